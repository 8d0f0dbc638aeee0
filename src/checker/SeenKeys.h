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
    bool Contains(const QByteArray& key) const { return myKeys.contains(DigestOf(key)); }
    qsizetype Count() const { return myKeys.size(); }
    // Makes room for this many keys in all: a listing of many new messages then adds its keys
    // without the set growing step by step.
    void Reserve(qsizetype count) { myKeys.reserve(count); }

private:
    // A key (16 bytes) kept by value: a set of a hundred thousand keys allocates nothing per key
    // and compares them without following pointers.
    struct Digest {
        quint64 high = 0;
        quint64 low = 0;
        friend bool operator==(const Digest& a, const Digest& b) {
            return a.high == b.high && a.low == b.low;
        }
        friend size_t qHash(const Digest& d, size_t seed = 0) { return qHashMulti(seed, d.high, d.low); }
    };
    static Digest DigestOf(const QByteArray& key);

    QSet<Digest> myKeys;
};
