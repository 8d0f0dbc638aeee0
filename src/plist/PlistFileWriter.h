#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// Writes a property-list file whole or not at all: the bytes go into a new hidden file beside
// the target (".<name>.saving.XXXXXX", made with mode 0600), are flushed to the disk, and the
// file is then renamed over the target. A crash, a kill or a full disk leaves the old file as
// it was; a kill leaves the hidden file, which RemoveLeftovers takes away at the next load.
// A target that is a symbolic link stays a link: the file it leads to is replaced.
class PlistFileWriter {
public:
    enum class Result { Written, NotOpened, NotWritten };

    virtual ~PlistFileWriter();

    // Writes bytes to path; a new file gets newFileMode, an existing one keeps its mode.
    // Anything but Written leaves path as it was, with the system's reason in why.
    Result Write(const QString& path, const QByteArray& bytes, QFileDevice::Permissions newFileMode,
                 QString& why) const;

    // Removes the hidden files of saves to path that were cut off (exactly those names, and
    // only plain files). Returns how many were removed.
    static int RemoveLeftovers(const QString& path);

protected:
    // Writes up to size bytes to the open file fd, as write(2) does: the count written, or -1
    // with errno set.
    virtual qint64 WriteSome(int fd, const char* data, qint64 size) const;
};
