/*
 * Takes a non-blocking exclusive flock on a lock file in an absolute settings folder and records
 * the result as Held, HeldElsewhere, or an error text. Only a held lock keeps its descriptor open,
 * and the destructor closes it, which releases the lock. openLockFile retries open after each
 * signal interruption.
 */
#include "platform/InstanceLock.h"

#include "platform/PosixFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
int openLockFile(const QByteArray& path, int access) {
    // No link is followed, no child inherits the lock, and a fifo put there does not block.
    const int flags = access | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int fd;
    do
        fd = ::open(path.constData(), flags, 0600);
    while (fd < 0 && errno == EINTR);
    return fd;
}
} // namespace

QString InstanceLock::FileName() {
    return QStringLiteral("Vantler.lock");
}

InstanceLock::InstanceLock(const QString& folder) {
    if (folder.isEmpty() || QDir::isRelativePath(folder)) {
        myError = QStringLiteral("no settings folder");
        return;
    }
    myPath = QDir::cleanPath(folder) + QLatin1Char('/') + FileName();
    const QByteArray path = QFile::encodeName(myPath);
    // Read-write with create comes first; the read-only retry below covers an existing file in an
    // unwritable folder, since flock does not need write access.
    myFd = openLockFile(path, O_RDWR | O_CREAT);
    // A lock file left in a folder that became read-only still locks.
    if (myFd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        myFd = openLockFile(path, O_RDONLY);
    if (myFd < 0) {
        myError = PosixFile::ErrorText(errno);
        return;
    }
    struct stat info {};
    // A directory, fifo or any other non-regular file at that path is refused, so the lock always
    // sits on an ordinary file.
    if (::fstat(myFd, &info) != 0 || !S_ISREG(info.st_mode)) {
        myError = QStringLiteral("not a regular file");
        ::close(myFd);
        myFd = -1;
        return;
    }
    int locked;
    do
        locked = ::flock(myFd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked == 0) {
        myOutcome = Outcome::Held;
        return;
    }
    // EWOULDBLOCK means another open file holds the lock; on either failure the descriptor is
    // closed here, so the destructor has nothing to release.
    if (errno == EWOULDBLOCK)
        myOutcome = Outcome::HeldElsewhere;
    else
        myError = PosixFile::ErrorText(errno);
    ::close(myFd);
    myFd = -1;
}

InstanceLock::~InstanceLock() {
    if (myFd >= 0)
        ::close(myFd);
}
