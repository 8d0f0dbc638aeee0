/*
 * Splits raw server bytes into IMAPResponse objects, feeding each its literals the way a receive
 * loop would.
 */
#include "ResponseFeed.h"

namespace {

// Returns the bytes up to the next CR LF and moves at past it; without one, the rest. For
// "A\r\nB": "A" with at 3, then "B" with at 4.
QByteArray nextLine(const QByteArray& wire, qsizetype& at) {
    qsizetype end = wire.indexOf("\r\n", at);
    if (end < 0)
        end = wire.size();
    const QByteArray line = wire.mid(at, end - at);
    at = qMin(end + 2, wire.size());
    return line;
}

} // namespace

QList<IMAPResponsePtr> ResponseFeed::All(const QByteArray& wire, qsizetype limit) {
    QList<IMAPResponsePtr> out;
    qsizetype at = 0;
    while (at < wire.size() && (limit < 0 || out.size() < limit)) {
        auto response = std::make_shared<IMAPResponse>(nextLine(wire, at));
        while (response->Incomplete() && !response->Refused() && at <= wire.size()) {
            const QByteArray literal = wire.mid(at, response->Length());
            at += literal.size();
            const QByteArray rest = nextLine(wire, at);
            response->Add(literal, rest);
            // At the end of input the response is kept even if it is still incomplete.
            if (at >= wire.size())
                break;
        }
        out.append(response);
    }
    return out;
}

IMAPResponsePtr ResponseFeed::One(const QByteArray& wire) {
    const QList<IMAPResponsePtr> all = All(wire);
    return all.isEmpty() ? nullptr : all.first();
}

QByteArray ResponseFeed::Lines(const QList<QByteArray>& lines) {
    QByteArray wire;
    for (const QByteArray& line : lines)
        wire += line + "\r\n";
    return wire;
}
