#include "checker/MessageFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {
QString& TestFolder() {
    static QString folder;
    return folder;
}

// The folder must be a real folder of ours (not a link), readable by us alone.
bool MakePrivate(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    ::mkdir(native.constData(), 0700);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}
} // namespace

QString MessageFiles::Folder() {
    const QString path = TestFolder().isEmpty() ? QDir::tempPath() + QStringLiteral("/vantler-messages-") +
                                                      QString::number(::geteuid())
                                                : TestFolder();
    return MakePrivate(path) ? path : QString();
}

void MessageFiles::SetFolderForTests(const QString& folder) {
    TestFolder() = folder;
}

QString MessageFiles::NameFor(quint32 uid) {
    return QStringLiteral("Message_") + QString::number(uid) + QStringLiteral(".eml");
}

QString MessageFiles::Write(quint32 uid, const QByteArray& bytes) {
    const QString folder = Folder();
    if (folder.isEmpty())
        return {};
    const QString path = folder + u'/' + NameFor(uid);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size() || !file.commit())
        return {};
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
