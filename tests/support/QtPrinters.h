#pragma once

#include <QByteArray>
#include <QString>
#include <ostream>

// Readable Qt strings in GoogleTest's failure messages (lists of them print element-wise).
// Internal linkage, so a test file's own printer elsewhere cannot clash with these.
static inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
static inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
    *os << '"' << bytes.toStdString() << '"';
}
