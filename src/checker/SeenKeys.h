#pragma once

#include <QByteArray>
#include <QSet>

// The keys of the messages a mail window has met: the MD5 of the Message-ID followed by the
// date; when a message has neither, its UID is added so such messages stay apart.
class SeenKeys {
public:
    static QByteArray KeyOf(const QByteArray& messageId, const QByteArray& date, quint32 uid);
    // Adds the key; true when it was not there yet.
    bool Add(const QByteArray& key);
    bool Contains(const QByteArray& key) const { return myKeys.contains(key); }
    qsizetype Count() const { return myKeys.size(); }

private:
    QSet<QByteArray> myKeys;
};
