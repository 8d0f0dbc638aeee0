/*
 * Turns errno values into text and writes a buffer through a loop that advances past each partial
 * write; the optional write function lets a caller supply its own write call.
 */
#include "platform/PosixFile.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

QString PosixFile::ErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool PosixFile::WriteAll(int fd, const char* data, qint64 size, const WriteFunction& write) {
    qint64 done = 0;
    while (done < size) {
        const qint64 n = write ? write(fd, data + done, size - done)
                               : qint64(::write(fd, data + done, size_t(size - done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A zero-byte write would repeat forever, so it ends the call with EIO.
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}
