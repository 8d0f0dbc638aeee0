#pragma once

#include <QByteArray>
#include <QString>

// Enciphers stored passwords: AES-128-GCM with a fresh random 12-byte nonce per call and no
// additional data; the result is nonce || ciphertext || 16-byte tag. The key is the key text's
// UTF-8 bytes when there are exactly 16 of them, else the first 16 bytes of their SHA-256.
// Only offset 0 is supported (anything else gives the empty result and a log line).
class PasswordCipher {
public:
    static QByteArray Encrypt(const QByteArray& data, const QString& key, int offset);
    // The deciphered text; the empty text (and one log line without any secret) when the tag
    // does not verify (wrong key, changed bytes) or the input is too short. Empty input gives
    // the empty text without a log line. With ok, a failure sets *ok false and logs nothing:
    // the caller, who knows whose password it was, says so.
    static QByteArray Decrypt(const QByteArray& data, const QString& key, int offset, bool* ok = nullptr);
};
