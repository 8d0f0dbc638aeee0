#pragma once

#include "imap/engine/IMAPResponse.h"

#include <QByteArray>
#include <QList>

// Builds responses from server bytes as they come off the wire (CR LF line ends, literal
// contents after their announcement), the way the receive loop does: the first line, then
// while a literal is awaited its bytes and the next line.
class ResponseFeed {
public:
    // Every response in the bytes, in order; at most `limit` of them (so one fuzz input cannot
    // run long). A response the tokenizer refused takes no more literals.
    static QList<IMAPResponsePtr> All(const QByteArray& wire, qsizetype limit = -1);
    // The one response the bytes start with.
    static IMAPResponsePtr One(const QByteArray& wire);
    // Server lines joined with CR LF, for tables written one line per entry.
    static QByteArray Lines(const QList<QByteArray>& lines);
};
