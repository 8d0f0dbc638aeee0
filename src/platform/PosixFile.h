#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// What the file code of several subsystems needs of the system's calls, said once.
namespace PosixFile {

// The system's text for an errno value.
QString ErrorText(int error);

// Writes one piece of at most size bytes; what write(2) returns (errno set on -1).
using WriteFunction = std::function<qint64(int fd, const char* data, qint64 size)>;

// Writes all size bytes, in as many pieces as the system takes, going on after an interrupted
// call. False when a piece fails (errno as it left it) or writes nothing (errno EIO).
bool WriteAll(int fd, const char* data, qint64 size, const WriteFunction& write = {});

} // namespace PosixFile
