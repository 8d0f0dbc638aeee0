/*
 * Builds a 16-byte MD5 key for each message and keeps it as two 64-bit halves in a set, so Add
 * tells first sightings from repeats.
 */
#include "checker/SeenKeys.h"

#include <QCryptographicHash>

QByteArray SeenKeys::KeyOf(const QByteArray& messageId, const QByteArray& date, quint32 uid) {
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(messageId);
    hash.addData(date);
    // Two messages with neither field, UIDs 3 and 4, get different keys.
    if (messageId.isEmpty() && date.isEmpty())
        hash.addData(QByteArray::number(uid));
    return hash.result();
}

SeenKeys::Digest SeenKeys::DigestOf(const QByteArray& key) {
    // Keys come from KeyOf, 16 bytes; any other is brought to 16 by the same hash.
    const QByteArray bytes = key.size() == 16 ? key : QCryptographicHash::hash(key, QCryptographicHash::Md5);
    Digest digest;
    for (int i = 0; i < 8; ++i) {
        // Bytes 0–7 fill high and bytes 8–15 fill low, first byte most significant.
        digest.high = digest.high << 8 | uchar(bytes.at(i));
        digest.low = digest.low << 8 | uchar(bytes.at(8 + i));
    }
    return digest;
}

bool SeenKeys::Add(const QByteArray& key) {
    const qsizetype before = myKeys.size();
    myKeys.insert(DigestOf(key));
    // A duplicate leaves the size unchanged, so Add returns false.
    return myKeys.size() != before;
}
