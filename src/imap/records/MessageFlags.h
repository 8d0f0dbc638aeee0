#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <initializer_list>
#include <memory>

class MessageFlags;
using MessageFlagsPtr = std::shared_ptr<MessageFlags>;

// A set of IMAP message flags ("\Seen", "\Deleted", keywords), each kept as the text it was
// given. Flag names compare without regard to letter case, as IMAP defines them, so "\SEEN"
// and "\Seen" are one flag; the set keeps the spelling that came first.
// Positions follow the order in which flags were added.
class MessageFlags {
public:
    MessageFlags();
    // One text is a space-separated flag list.
    explicit MessageFlags(const QByteArray& flags);
    // No argument or several: each added whole; exactly one: parsed like the text form.
    MessageFlags(std::initializer_list<QByteArray> flags);
    // Each entry added whole, also when there is only one.
    explicit MessageFlags(const QList<QByteArray>& flags);
    MessageFlags(const MessageFlags& other);
    // A copy of another set; an absent set gives an empty one and a log line.
    explicit MessageFlags(const MessageFlagsPtr& other);
    MessageFlags& operator=(const MessageFlags& other) = default;
    ~MessageFlags();

    bool Contain(const QByteArray& flag) const;

    bool IsFlagged() const;
    bool IsDeleted() const;
    bool IsSeen() const;
    bool IsDraft() const;
    bool IsAnswered() const;
    void IsFlagged(bool value);
    void IsDeleted(bool value);
    void IsSeen(bool value);
    void IsDraft(bool value);
    void IsAnswered(bool value);

    int Count() const;
    QByteArray Item(int index) const; // "" and a log line outside 0..Count-1

    void Add(const QByteArray& flag);
    void Add(std::initializer_list<QByteArray> flags);
    void Add(const QList<QByteArray>& flags);
    void Add(const MessageFlags& other);
    void Add(const MessageFlagsPtr& other); // absent: a log line, no change

    void Remove(int index); // a log line outside 0..Count-1
    void Remove(const QByteArray& flag);
    void Remove(std::initializer_list<QByteArray> flags);
    void Remove(const QList<QByteArray>& flags);
    void Remove(const MessageFlags& other);
    void Remove(const MessageFlagsPtr& other); // absent: a log line, no change

    // Replaces the whole set by the flags of a space-separated text.
    void Parse(const QByteArray& text);

    QByteArray Text() const;               // flags joined by one space; "" when empty
    void AppendText(QByteArray& to) const; // Text() appended to `to`, without a copy of its own
    QList<QByteArray> List() const;

private:
    void AddOne(const QByteArray& flag);
    void RemoveOne(const QByteArray& flag);
    qsizetype Find(const QByteArray& flag) const; // position in myTable, -1 when absent
    bool Indexed() const { return !myFolded.isEmpty(); }

    QList<QByteArray> myTable; // flags in the order added, as given
    // Lower-cased flags for lookups, kept only once a set grows large: a message has a handful
    // of flags, which a plain search finds faster than a hash.
    QSet<QByteArray> myFolded;
};
