#include "checker/MessageFiles.h"

#include "platform/PosixFile.h"
#include "settings/Account.h"
#include "settings/Tranlation.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {
QString& TestFolder() {
    static QString folder;
    return folder;
}

QString FolderPath() {
    if (!TestFolder().isEmpty())
        return TestFolder();
    return QDir::tempPath() + QStringLiteral("/vantler-messages-") + QString::number(::geteuid());
}

void Tell(QString* error, const QString& text) {
    if (error)
        *error = text;
}

// A descriptor closed with its owner.
class Descriptor {
public:
    explicit Descriptor(int fd) : myFd(fd) {}
    ~Descriptor() {
        if (myFd >= 0)
            ::close(myFd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Fd() const { return myFd; }
    int Release() { return std::exchange(myFd, -1); }

private:
    int myFd;
};

// One of the table's texts about path with the system's reason for code, taken first: looking
// up the text may change errno.
QString WithReason(QString (*text)(), const QString& path, int code) {
    const QString reason = PosixFile::ErrorText(code);
    return text().arg(path, reason);
}

// Opens the folder "name" under the open folder parent (AT_FDCWD with a whole path), made when
// missing, as a real folder of ours (a link is not followed) and private to us; -1 when it cannot
// be had so. Later steps work through the open folder, so a path swapped for a link meanwhile
// changes nothing. path is the folder's whole path, for the error texts.
int OpenPrivate(int parent, const QByteArray& name, const QString& path, QString* error) {
    if (::mkdirat(parent, name.constData(), 0700) != 0 && errno != EEXIST) {
        Tell(error, WithReason(Tranlation::_FolderNotMade, path, errno));
        return -1;
    }
    Descriptor folder(::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.Fd() < 0) {
        const int why = errno;
        struct stat st {};
        if (::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            Tell(error, Tranlation::_FolderIsLink().arg(path));
        else if (why == ENOTDIR)
            Tell(error, Tranlation::_NotAFolder().arg(path));
        else
            Tell(error, WithReason(Tranlation::_FolderNotOpened, path, why));
        return -1;
    }
    struct stat st {};
    if (::fstat(folder.Fd(), &st) != 0) {
        Tell(error, WithReason(Tranlation::_FolderNotRead, path, errno));
        return -1;
    }
    if (st.st_uid != ::geteuid()) {
        Tell(error, Tranlation::_FolderOtherUser().arg(path));
        return -1;
    }
    // A folder others could write to would let them plant entries between our steps.
    if ((st.st_mode & 07777) != 0700 && ::fchmod(folder.Fd(), 0700) != 0 && (st.st_mode & 022) != 0) {
        Tell(error, WithReason(Tranlation::_FolderOpenToOthers, path, errno));
        return -1;
    }
    return folder.Release();
}

int OpenRoot(QString* error) {
    const QString path = FolderPath();
    return OpenPrivate(AT_FDCWD, QFile::encodeName(path), path, error);
}

// A place is one entry of the private folder: never a path, a way up, or a hidden name.
bool IsPlace(const QString& place) {
    if (place.isEmpty() || place.startsWith(u'.') || QFile::encodeName(place).size() > 255)
        return false;
    for (const QChar c : place)
        if (c == u'/' || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
    return true;
}

bool IsMessageName(const QByteArray& name) {
    return name.startsWith("Message_") && name.endsWith(".eml");
}

// The names in an open folder, read before any is removed.
std::vector<QByteArray> Names(int folder) {
    std::vector<QByteArray> names;
    const int copy = ::dup(folder);
    if (copy < 0)
        return names;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// Removes the message files in the open folder last changed before limit (seconds since the
// epoch); with places, also those in the places' folders, and a place's folder that this empties.
int RemoveOld(int folder, qint64 limit, bool places) {
    int removed = 0;
    for (const QByteArray& name : Names(folder)) {
        struct stat st {};
        if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if ((S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) && IsMessageName(name)) {
            if (st.st_mtime < limit && ::unlinkat(folder, name.constData(), 0) == 0)
                ++removed;
        } else if (places && S_ISDIR(st.st_mode)) {
            const Descriptor place(
                ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat own {};
            if (place.Fd() < 0 || ::fstat(place.Fd(), &own) != 0 || own.st_uid != ::geteuid())
                continue;
            const int gone = RemoveOld(place.Fd(), limit, false);
            removed += gone;
            // Only an empty folder can be removed, so a file written meanwhile keeps it.
            if (gone > 0)
                ::unlinkat(folder, name.constData(), AT_REMOVEDIR);
        }
    }
    return removed;
}

} // namespace

QString MessageFiles::Folder(QString* error) {
    const Descriptor folder(OpenRoot(error));
    return folder.Fd() >= 0 ? FolderPath() : QString();
}

void MessageFiles::SetFolderForTests(const QString& folder) {
    TestFolder() = folder;
}

QString MessageFiles::PlaceName(const QString& user, const QString& server, int port,
                                const QString& mailbox) {
    // Each field with its length, so no two different accounts give the same bytes.
    QByteArray identity;
    for (const QByteArray& field :
         {user.toUtf8(), server.toUtf8(), QByteArray::number(port), mailbox.toUtf8()})
        identity += QByteArray::number(field.size()) + ':' + field + ';';
    const QByteArray hash = QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex().left(16);
    QString readable = user + u'@' + server + u'-' + QString::number(port) + u'-' + mailbox;
    for (QChar& c : readable)
        if (!(c.unicode() < 0x80 &&
              (c.isLetterOrNumber() || c == u'.' || c == u'_' || c == u'-' || c == u'@' || c == u'+')))
            c = u'_';
    readable.truncate(48);
    if (readable.startsWith(u'.'))
        readable[0] = u'_';
    return readable + u'-' + QString::fromLatin1(hash);
}

QString MessageFiles::PlaceName(const Account& account) {
    return PlaceName(account.Gebruikersnaam, account.MailServer.trimmed(), account.Port, account.Boxname);
}

QString MessageFiles::NameFor(quint32 uid) {
    return QStringLiteral("Message_") + QString::number(uid) + QStringLiteral(".eml");
}

QString MessageFiles::Write(const QString& place, quint32 uid, const QByteArray& bytes, QString* error) {
    if (!IsPlace(place)) {
        Tell(error, Tranlation::_NoFolderName());
        return {};
    }
    const Descriptor root(OpenRoot(error));
    if (root.Fd() < 0)
        return {};
    const QString folderPath = FolderPath() + u'/' + place;
    const Descriptor folder(OpenPrivate(root.Fd(), QFile::encodeName(place), folderPath, error));
    if (folder.Fd() < 0)
        return {};
    const QString name = NameFor(uid);
    const QByteArray native = QFile::encodeName(name);
    const QString path = folderPath + u'/' + name;
    // Whatever has the name (an older file, a link, a planted file) goes; the new file is made
    // afresh, so nothing that was there receives the message.
    if (::unlinkat(folder.Fd(), native.constData(), 0) != 0 && errno != ENOENT) {
        Tell(error, WithReason(Tranlation::_FileNotReplaced, path, errno));
        return {};
    }
    const Descriptor file(::openat(folder.Fd(), native.constData(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.Fd() < 0) {
        Tell(error, WithReason(Tranlation::_FileNotMade, path, errno));
        return {};
    }
    if (!PosixFile::WriteAll(file.Fd(), bytes.constData(), bytes.size())) {
        const int why = errno;
        ::unlinkat(folder.Fd(), native.constData(), 0);
        Tell(error, WithReason(Tranlation::_FileNotWritten, path, why));
        return {};
    }
    return path;
}

int MessageFiles::RemoveOlderThan(qint64 seconds) {
    const Descriptor root(OpenRoot(nullptr));
    if (root.Fd() < 0)
        return 0;
    return RemoveOld(root.Fd(), QDateTime::currentSecsSinceEpoch() - seconds, true);
}
