#include "checker/SeenKeys.h"

#include <QCryptographicHash>

QByteArray SeenKeys::KeyOf(const QByteArray& messageId, const QByteArray& date, quint32 uid) {
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(messageId);
    hash.addData(date);
    if (messageId.isEmpty() && date.isEmpty())
        hash.addData(QByteArray::number(uid));
    return hash.result();
}

bool SeenKeys::Add(const QByteArray& key) {
    const qsizetype before = myKeys.size();
    myKeys.insert(key);
    return myKeys.size() != before;
}
