#include "imap/engine/IMAPResponseShape.h"

namespace {

qsizetype skipBlanks(QByteArrayView text, qsizetype at) {
    while (at < text.size() && text.at(at) == ' ')
        ++at;
    return at;
}

} // namespace

bool IMAPResponseShape::IsStatusKey(QByteArrayView key) {
    for (const char* status : {"OK", "NO", "BAD", "BYE", "PREAUTH"})
        if (key.compare(QByteArrayView(status), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

qsizetype IMAPResponseShape::AfterStatusKey(QByteArrayView line) {
    // A tag never starts with "+": such a line is a continuation request.
    if (line.startsWith('+'))
        return -1;
    const qsizetype afterTag = line.indexOf(' ');
    if (afterTag < 0)
        return -1;
    const qsizetype key = skipBlanks(line, afterTag);
    // No key is longer than PREAUTH: a long first word is data, read no further.
    constexpr qsizetype Longest = 7;
    qsizetype end = key;
    while (end < line.size() && end - key <= Longest && line.at(end) != ' ' && line.at(end) != '[')
        ++end;
    if (!IsStatusKey(line.sliced(key, end - key)))
        return -1;
    return skipBlanks(line, end);
}

bool IMAPResponseShape::CarriesLiterals(QByteArrayView text, qsizetype open) {
    static constexpr QByteArrayView name("BADCHARSET");
    const qsizetype end = open + 1 + name.size();
    if (end > text.size() || text.sliced(open + 1, name.size()).compare(name, Qt::CaseInsensitive) != 0)
        return false;
    return end == text.size() || text.at(end) == ' ' || text.at(end) == ']';
}

qsizetype IMAPResponseShape::LiteralCodeEnd(QByteArrayView text, qsizetype from,
                                            const QList<qsizetype>& literalAt) {
    qsizetype next = 0;
    while (next < literalAt.size() && literalAt.at(next) < from)
        ++next;
    bool quoted = false;
    for (qsizetype i = from; i < text.size(); ++i) {
        if (next < literalAt.size() && i >= literalAt.at(next)) {
            // The announcement ends its line: a string left open ends with it.
            quoted = false;
            const qsizetype close = text.indexOf('}', literalAt.at(next));
            if (close < 0)
                return -1;
            i = close;
            ++next;
            continue;
        }
        const char c = text.at(i);
        if (quoted) {
            if (c == '\\')
                ++i; // the byte after a backslash never ends the string
            else if (c == '"')
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ']') {
            return i;
        }
    }
    return -1;
}

IMAPResponseShape::Place IMAPResponseShape::After(QByteArrayView line, Place from) {
    qsizetype codeFrom = 0;
    switch (from) {
    case Place::Data:
    case Place::Words:
        return from;
    case Place::Code:
        break;
    case Place::Start: {
        if (line.startsWith('+'))
            return Place::Words;
        const qsizetype at = AfterStatusKey(line);
        if (at < 0)
            return Place::Data;
        if (at >= line.size() || line.at(at) != '[' || !CarriesLiterals(line, at))
            return Place::Words;
        codeFrom = at + 1;
        break;
    }
    }
    // A quoted string never runs past its line, so the line alone says whether the code ended.
    return LiteralCodeEnd(line, codeFrom, {}) < 0 ? Place::Code : Place::Words;
}

qsizetype IMAPResponseShape::CodeAt(QByteArrayView text) {
    return text.startsWith('+') ? skipBlanks(text, 1) : AfterStatusKey(text);
}

qsizetype IMAPResponseShape::TextAt(QByteArrayView text, const QList<qsizetype>& literalAt) {
    const qsizetype at = CodeAt(text);
    if (at < 0 || at >= text.size() || text.at(at) != '[' || text.startsWith('+'))
        return at;
    // Any code but BADCHARSET is an atom and text, which holds no "]".
    const qsizetype close =
        CarriesLiterals(text, at) ? LiteralCodeEnd(text, at + 1, literalAt) : text.indexOf(']', at + 1);
    return close < 0 ? at : skipBlanks(text, close + 1);
}
