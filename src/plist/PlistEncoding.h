#pragma once

#include <QByteArray>
#include <QString>

// The text encoding of an XML property-list file: the one its XML declaration names, UTF-8 when
// it names none. The store reads and writes UTF-8, so a file in another encoding is decoded
// once, whole, and its declaration then names UTF-8; a file whose bytes are not valid in its
// encoding is not read at all (a save would otherwise write replacement characters over them).
class PlistEncoding {
public:
    // The encoding named by the XML declaration at the start of bytes, or empty.
    static QByteArray Declared(const QByteArray& bytes);
    // Whether name has the form of an encoding name (letters, digits, ".", "_", "-", ":").
    static bool IsEncodingName(const QByteArray& name);
    // The file's text as UTF-8, its declaration naming UTF-8. False, with the reason in why, when
    // the encoding is unknown, the bytes are not valid in it, or the decoded text no longer
    // starts with the declaration that named it.
    static bool ToUtf8(const QByteArray& bytes, QByteArray& utf8, QString& why);
};
