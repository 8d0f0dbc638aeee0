/*
 * Converts bytes to standard Base64 text, optionally broken into LF-separated lines, and back.
 * Decoding drops white space first and returns an empty array on any non-ASCII character or
 * invalid Base64.
 */
#include "platform/Base64.h"

QString Base64::Encode(const QByteArray& bytes, int lineLength) {
    const QByteArray plain = bytes.toBase64();
    if (lineLength <= 0 || plain.size() <= lineLength)
        return QString::fromLatin1(plain);
    QByteArray out;
    // Reserves one LF per lineLength characters, which is at least as many as get inserted: 152
    // characters at 76 a line reserve 2 and use 1.
    out.reserve(plain.size() + plain.size() / lineLength);
    for (qsizetype at = 0; at < plain.size(); at += lineLength) {
        if (at > 0)
            out.append('\n');
        out.append(plain.mid(at, lineLength));
    }
    return QString::fromLatin1(out);
}

QByteArray Base64::Decode(const QString& text) {
    QByteArray compact;
    compact.reserve(text.size());
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        if (c.unicode() > 0x7f)
            return {};
        compact.append(char(c.unicode()));
    }
    auto result = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return {};
    return *result;
}
