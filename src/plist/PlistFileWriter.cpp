/*
 * Saves bytes to a file so that it holds either its old contents or all the new ones, never a mix.
 * A link is followed to the file it ends at, the bytes go into a hidden file created in that
 * file's folder, are synced to disk, and the hidden file is then renamed over the target. An
 * existing target's permission bits carry over to the new file; a new file gets the mode the
 * caller passes. RemoveLeftovers deletes hidden files a save left behind, matched by the same
 * naming pattern.
 */
#include "plist/PlistFileWriter.h"

#include "platform/PosixFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Part of every hidden name and of the pattern RemoveLeftovers matches; changing it leaves earlier
// leftovers unmatched.
const QString kPurpose = QStringLiteral("saving");

// The file that a write to path replaces: path itself, or where its chain of links ends (also
// when that file does not exist yet).
QString finalPath(const QString& path) {
    QFileInfo info(QFileInfo(path).absoluteFilePath());
    // The cap stops a loop of links; a longer chain ends at whatever link it reached.
    for (int depth = 0; depth < 64 && info.isSymLink(); ++depth)
        info.setFile(QFileInfo(info.symLinkTarget()).absoluteFilePath());
    return info.absoluteFilePath();
}

QString hiddenTemplate(const QFileInfo& target) {
    // For /home/u/a.plist this gives /home/u/.a.plist.saving.XXXXXX, beside the target, so the
    // rename stays within one file system.
    return target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1Char('.') + kPurpose +
           QStringLiteral(".XXXXXX");
}
} // namespace

PlistFileWriter::~PlistFileWriter() = default;

qint64 PlistFileWriter::WriteSome(int fd, const char* data, qint64 size) const {
    // Each chunk of the write goes through here, returning what write returns: a count, possibly
    // short, or -1 with errno set.
    return ::write(fd, data, size_t(size));
}

PlistFileWriter::Result PlistFileWriter::Write(const QString& path, const QByteArray& bytes,
                                               QFileDevice::Permissions newFileMode, QString& why) const {
    const QFileInfo target(finalPath(path));
    if (target.isDir()) {
        why = QStringLiteral("%1 is a folder").arg(target.absoluteFilePath());
        return Result::NotOpened;
    }
    // A file made read-only is left alone, as before.
    if (target.exists() && !target.isWritable()) {
        why = QStringLiteral("%1 is not writable").arg(target.absoluteFilePath());
        return Result::NotOpened;
    }
    QByteArray name = QFile::encodeName(hiddenTemplate(target));
    // mkostemp fills the Xs in name itself, so name then holds the path that unlink and rename
    // use; O_CLOEXEC keeps the descriptor from child processes.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        why = PosixFile::ErrorText(errno);
        return Result::NotOpened;
    }
    // From here on any failure removes the hidden file and leaves the target alone.
    auto abandon = [&](int error) {
        ::close(fd);
        ::unlink(name.constData());
        why = PosixFile::ErrorText(error);
        return Result::NotWritten;
    };

    mode_t mode = 0;
    struct stat old {};
    if (::stat(QFile::encodeName(target.absoluteFilePath()).constData(), &old) == 0) {
        // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
        mode = old.st_mode & 07777;
    } else {
        const auto p = newFileMode;
        mode = (p & QFileDevice::ReadOwner ? S_IRUSR : 0) | (p & QFileDevice::WriteOwner ? S_IWUSR : 0) |
               (p & QFileDevice::ExeOwner ? S_IXUSR : 0) | (p & QFileDevice::ReadGroup ? S_IRGRP : 0) |
               (p & QFileDevice::WriteGroup ? S_IWGRP : 0) | (p & QFileDevice::ExeGroup ? S_IXGRP : 0) |
               (p & QFileDevice::ReadOther ? S_IROTH : 0) | (p & QFileDevice::WriteOther ? S_IWOTH : 0) |
               (p & QFileDevice::ExeOther ? S_IXOTH : 0);
    }
    // fchmod sets the mode exactly, without the umask, on a file mkostemp made readable by its
    // owner alone.
    if (::fchmod(fd, mode) != 0)
        return abandon(errno);

    if (!PosixFile::WriteAll(
            fd, bytes.constData(), bytes.size(),
            [this](int to, const char* data, qint64 size) { return WriteSome(to, data, size); }))
        return abandon(errno);
    // A full disk may show only when the data reach it.
    if (::fsync(fd) != 0)
        return abandon(errno);
    // A write error can first show at close; the descriptor is gone either way, so abandon, which
    // closes it again, is not used.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(name.constData());
        why = PosixFile::ErrorText(error);
        return Result::NotWritten;
    }
    // On failure the target keeps its old contents and only the hidden file is removed.
    if (std::rename(name.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        const int error = errno;
        ::unlink(name.constData());
        why = PosixFile::ErrorText(error);
        return Result::NotWritten;
    }
    return Result::Written;
}

int PlistFileWriter::RemoveLeftovers(const QString& path) {
    const QFileInfo target(finalPath(path));
    const QDir folder = target.absoluteDir();
    // A path ending in a slash has an empty file name and matches nothing.
    if (target.fileName().isEmpty() || !folder.exists())
        return 0;
    // mkostemp fills XXXXXX with six letters and digits.
    const QRegularExpression leftover(QStringLiteral("^\\.") + QRegularExpression::escape(target.fileName()) +
                                      QStringLiteral("\\.%1\\.[A-Za-z0-9]{6}$").arg(kPurpose));
    int removed = 0;
    // Hidden is needed for names starting with a dot; NoSymLinks leaves a link that happens to
    // match alone.
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        // Only files actually removed are counted.
        if (leftover.match(name).hasMatch() && QFile::remove(folder.filePath(name)))
            ++removed;
    }
    return removed;
}
