#include "settings/SettingsFileAside.h"

#include "platform/PosixFile.h"
#include "settings/Tranlation.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// rename(2) without replacing an existing entry; a file system that cannot promise that gets a
// check first (a name made a moment before by someone else is the only loss, and it is ours).
int renameNoReplace(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat st {};
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}
} // namespace

QString SettingsFileAside::Name(const QString& file, const QDateTime& when) {
    return file + QStringLiteral(".unreadable-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

QString SettingsFileAside::ChangedName(const QString& file, const QDateTime& when) {
    return file + QStringLiteral(".changed-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

bool SettingsFileAside::Present(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool SettingsFileAside::CanMove(const QString& file, QString* why) {
    const QString folder = QFileInfo(file).absolutePath();
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0)
        return true;
    // The system's reason first: looking up the text may change errno.
    if (why) {
        const QString reason = PosixFile::ErrorText(errno);
        *why = Tranlation::_FolderNotWritable().arg(folder, reason);
    }
    return false;
}

bool SettingsFileAside::Move(const QString& file, const QString& aside, QString* movedTo, QString* why) {
    const QByteArray from = QFile::encodeName(file);
    int error = EEXIST;
    // A few tries are plenty: a taken name needs a move of the same second before.
    for (int n = 1; n <= 100 && error == EEXIST; ++n) {
        const QString to = n == 1 ? aside : aside + QLatin1Char('-') + QString::number(n);
        error = renameNoReplace(from, QFile::encodeName(to));
        if (error == 0) {
            if (movedTo)
                *movedTo = to;
            return true;
        }
    }
    if (why)
        *why = PosixFile::ErrorText(error);
    return false;
}
