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
        if (at >= line.size() || line.at(at) != '[')
            return Place::Words;
        codeFrom = at + 1;
        break;
    }
    }
    // The code ends at its first "]"; its own text holds none.
    return line.indexOf(']', codeFrom) < 0 ? Place::Code : Place::Words;
}

qsizetype IMAPResponseShape::WordsAt(QByteArrayView text) {
    const qsizetype at = AfterStatusKey(text);
    if (at < 0 || at >= text.size() || text.at(at) != '[')
        return at;
    const qsizetype close = text.indexOf(']', at + 1);
    return close < 0 ? at : skipBlanks(text, close + 1);
}
