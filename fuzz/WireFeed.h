#pragma once

#include "imap/engine/IMAPResponse.h"

#include <QByteArray>
#include <QList>

// Cuts server bytes into responses the way the receive loop does: the first line without its
// CR LF, then while a literal is awaited its bytes and the line after it. Stops after `limit`
// responses so one input cannot run long.
inline QList<IMAPResponsePtr> FeedWire(const QByteArray& wire, int limit = 64) {
    QList<IMAPResponsePtr> out;
    qsizetype at = 0;
    auto nextLine = [&] {
        qsizetype end = wire.indexOf("\r\n", at);
        if (end < 0)
            end = wire.size();
        const QByteArray line = wire.mid(at, end - at);
        at = qMin(end + 2, wire.size());
        return line;
    };
    while (at < wire.size() && out.size() < limit) {
        auto response = std::make_shared<IMAPResponse>(nextLine());
        while (response->Incomplete() && !response->Refused()) {
            const QByteArray literal = wire.mid(at, response->Length());
            at += literal.size();
            response->Add(literal, nextLine());
            if (at >= wire.size())
                break;
        }
        out.append(response);
    }
    return out;
}
