#pragma once

#include <QByteArray>
#include <QString>

// Base64 with the standard alphabet.
class Base64 {
public:
    // Lines of lineLength characters joined by LF (one line when lineLength <= 0).
    static QString Encode(const QByteArray& bytes, int lineLength);
    // White space anywhere is ignored; text that is not Base64 gives an empty result.
    static QByteArray Decode(const QString& text);
};
