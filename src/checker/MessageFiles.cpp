#include "checker/MessageFiles.h"

#include "platform/PosixFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

// Opens the folder, made when missing, as a real folder of ours (a link is not followed) and
// private to us; -1 when it cannot be had so. Later steps work through the open folder, so a
// path swapped for a link meanwhile changes nothing.
int OpenPrivate(const QString& path, QString* error) {
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        Tell(error,
             QStringLiteral("The folder %1 cannot be made: %2.").arg(path, PosixFile::ErrorText(errno)));
        return -1;
    }
    Descriptor folder(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.Fd() < 0) {
        const int why = errno;
        struct stat st {};
        if (::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            Tell(error, QStringLiteral("%1 is a link, not a folder: it is not used.").arg(path));
        else if (why == ENOTDIR)
            Tell(error, QStringLiteral("%1 is not a folder: it is not used.").arg(path));
        else
            Tell(error,
                 QStringLiteral("The folder %1 cannot be opened: %2.").arg(path, PosixFile::ErrorText(why)));
        return -1;
    }
    struct stat st {};
    if (::fstat(folder.Fd(), &st) != 0) {
        Tell(error,
             QStringLiteral("The folder %1 cannot be read: %2.").arg(path, PosixFile::ErrorText(errno)));
        return -1;
    }
    if (st.st_uid != ::geteuid()) {
        Tell(error, QStringLiteral("The folder %1 belongs to another user: it is not used.").arg(path));
        return -1;
    }
    // A folder others could write to would let them plant entries between our steps.
    if ((st.st_mode & 07777) != 0700 && ::fchmod(folder.Fd(), 0700) != 0 && (st.st_mode & 022) != 0) {
        Tell(error, QStringLiteral("The folder %1 can be written by other users and its mode cannot be "
                                   "changed (%2): it is not used.")
                        .arg(path, PosixFile::ErrorText(errno)));
        return -1;
    }
    return folder.Release();
}

} // namespace

QString MessageFiles::Folder(QString* error) {
    const QString path = FolderPath();
    const Descriptor folder(OpenPrivate(path, error));
    return folder.Fd() >= 0 ? path : QString();
}

void MessageFiles::SetFolderForTests(const QString& folder) {
    TestFolder() = folder;
}

QString MessageFiles::NameFor(quint32 uid) {
    return QStringLiteral("Message_") + QString::number(uid) + QStringLiteral(".eml");
}

QString MessageFiles::Write(quint32 uid, const QByteArray& bytes, QString* error) {
    const QString folderPath = FolderPath();
    const Descriptor folder(OpenPrivate(folderPath, error));
    if (folder.Fd() < 0)
        return {};
    const QString name = NameFor(uid);
    const QByteArray native = QFile::encodeName(name);
    const QString path = folderPath + u'/' + name;
    // Whatever has the name (an older file, a link, a planted file) goes; the new file is made
    // afresh, so nothing that was there receives the message.
    if (::unlinkat(folder.Fd(), native.constData(), 0) != 0 && errno != ENOENT) {
        Tell(error, QStringLiteral("%1 cannot be replaced: %2.").arg(path, PosixFile::ErrorText(errno)));
        return {};
    }
    const Descriptor file(::openat(folder.Fd(), native.constData(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.Fd() < 0) {
        Tell(error, QStringLiteral("%1 cannot be made: %2.").arg(path, PosixFile::ErrorText(errno)));
        return {};
    }
    if (!PosixFile::WriteAll(file.Fd(), bytes.constData(), bytes.size())) {
        const int why = errno;
        ::unlinkat(folder.Fd(), native.constData(), 0);
        Tell(error, QStringLiteral("%1 cannot be written: %2.").arg(path, PosixFile::ErrorText(why)));
        return {};
    }
    return path;
}

int MessageFiles::RemoveOlderThan(qint64 seconds) {
    const QString folder = Folder();
    if (folder.isEmpty())
        return 0;
    const QDateTime limit = QDateTime::currentDateTimeUtc().addSecs(-seconds);
    int removed = 0;
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("Message_*.eml")}, QDir::Files);
    for (const QFileInfo& info : files)
        if (info.lastModified().toUTC() < limit && QFile::remove(info.absoluteFilePath()))
            ++removed;
    return removed;
}
