/*
 * Keeps a message's flags as an ordered list of the texts given, with no empty text and no two
 * equal once ASCII letters are lower-cased. Single changes go through AddOne and RemoveOne, which
 * keep that rule; the QList fast path and Parse replace the whole table and keep it by their own
 * checks. The public methods do their work inside Guard under a named context, and their null and
 * range checks throw IMAPErrors exceptions there. Lookups scan the list while it is short; once
 * the set reaches IndexFrom flags, AddOne builds myFolded, and from then on Contain and Find
 * consult it.
 */
#include "imap/records/MessageFlags.h"

#include "imap/engine/IMAPErrors.h"
#include "imap/engine/IMAPModule.h"

#include <cstring>

using IMAPModule::Guard;

namespace {
// Used by the Is… getters and setters, so these flags are stored with this exact spelling unless
// the set already holds them in another case.
const QByteArray kSeen = QByteArrayLiteral("\\Seen");
const QByteArray kAnswered = QByteArrayLiteral("\\Answered");
const QByteArray kFlagged = QByteArrayLiteral("\\Flagged");
const QByteArray kDeleted = QByteArrayLiteral("\\Deleted");
const QByteArray kDraft = QByteArrayLiteral("\\Draft");

// Past this many flags, lookups go through the lower-cased index.
constexpr qsizetype IndexFrom = 16;

// Folds only ASCII letters; every other byte, including bytes of 0x80 and above, compares as it
// stands.
char folded(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

// Equal once ASCII letters are lower-cased, as QByteArray::toLower does.
bool sameFlag(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    const char* x = a.constData();
    const char* y = b.constData();
    // The raw bytes are compared first, so folding runs only where they differ, as in "\SEEN"
    // against "\Seen".
    for (qsizetype i = 0; i < a.size(); ++i)
        if (x[i] != y[i] && folded(x[i]) != folded(y[i]))
            return false;
    return true;
}

// No empty text and no flag twice, compared as AddOne compares them.
bool distinctFlags(const QList<QByteArray>& flags) {
    // This is quadratic, but the only caller runs it on fewer than IndexFrom entries.
    for (qsizetype i = 0; i < flags.size(); ++i) {
        if (flags.at(i).isEmpty())
            return false;
        for (qsizetype j = 0; j < i; ++j)
            if (sameFlag(flags.at(i), flags.at(j)))
                return false;
    }
    return true;
}
} // namespace

MessageFlags::MessageFlags() = default;

MessageFlags::MessageFlags(const QByteArray& flags) {
    Guard("MessageFlags.Constructor", [&] { Parse(flags); });
}

MessageFlags::MessageFlags(std::initializer_list<QByteArray> flags) {
    Guard("MessageFlags.Constructor", [&] {
        // {"\\Seen \\Draft"} gives two flags, while {"\\Seen \\Draft", "\\Flagged"} adds "\\Seen
        // \\Draft" as one flag.
        if (flags.size() == 1)
            Parse(*flags.begin());
        else
            Add(flags);
    });
}

MessageFlags::MessageFlags(const QList<QByteArray>& flags) {
    Guard("MessageFlags.Constructor", [&] { Add(flags); });
}

MessageFlags::MessageFlags(const MessageFlags& other) : myTable(other.myTable), myFolded(other.myFolded) {}

MessageFlags::MessageFlags(const MessageFlagsPtr& other) {
    Guard("MessageFlags.Constructor", [&] {
        // The throw leaves myTable and myFolded empty.
        if (!other)
            throw NilObjectException(QStringLiteral("no flag set to copy"));
        myTable = other->myTable;
        myFolded = other->myFolded;
    });
}

MessageFlags::~MessageFlags() = default;

bool MessageFlags::Contain(const QByteArray& flag) const {
    if (flag.isEmpty())
        return false;
    // Once indexed, a hash lookup answers without scanning myTable.
    return Indexed() ? myFolded.contains(flag.toLower()) : Find(flag) >= 0;
}

qsizetype MessageFlags::Find(const QByteArray& flag) const {
    // An indexed set rejects an absent flag without a scan; a flag it holds still needs the scan
    // to find its position.
    if (Indexed() && !myFolded.contains(flag.toLower()))
        return -1;
    for (qsizetype i = 0; i < myTable.size(); ++i)
        if (sameFlag(myTable.at(i), flag))
            return i;
    return -1;
}

bool MessageFlags::IsFlagged() const {
    return Contain(kFlagged);
}
bool MessageFlags::IsDeleted() const {
    return Contain(kDeleted);
}
bool MessageFlags::IsSeen() const {
    return Contain(kSeen);
}
bool MessageFlags::IsDraft() const {
    return Contain(kDraft);
}
bool MessageFlags::IsAnswered() const {
    return Contain(kAnswered);
}

void MessageFlags::IsFlagged(bool value) {
    Guard("MessageFlags.IsFlagged", [&] { value ? AddOne(kFlagged) : RemoveOne(kFlagged); });
}
void MessageFlags::IsDeleted(bool value) {
    Guard("MessageFlags.IsDeleted", [&] { value ? AddOne(kDeleted) : RemoveOne(kDeleted); });
}
void MessageFlags::IsSeen(bool value) {
    Guard("MessageFlags.IsSeen", [&] { value ? AddOne(kSeen) : RemoveOne(kSeen); });
}
void MessageFlags::IsDraft(bool value) {
    Guard("MessageFlags.IsDraft", [&] { value ? AddOne(kDraft) : RemoveOne(kDraft); });
}
void MessageFlags::IsAnswered(bool value) {
    Guard("MessageFlags.IsAnswered", [&] { value ? AddOne(kAnswered) : RemoveOne(kAnswered); });
}

int MessageFlags::Count() const {
    return int(myTable.size());
}

QByteArray MessageFlags::Item(int index) const {
    return Guard("MessageFlags.Item", [&] {
        // This check turns a bad index into a thrown exception instead of an out-of-range access
        // on myTable.
        if (index < 0 || index >= myTable.size())
            throw OutOfBoundsException();
        return myTable.at(index);
    });
}

void MessageFlags::Add(const QByteArray& flag) {
    Guard("MessageFlags.Add", [&] { AddOne(flag); });
}

void MessageFlags::Add(std::initializer_list<QByteArray> flags) {
    Guard("MessageFlags.Add", [&] {
        for (const QByteArray& flag : flags)
            AddOne(flag);
    });
}

void MessageFlags::Add(const QList<QByteArray>& flags) {
    Guard("MessageFlags.Add", [&] {
        // A message's flags come as a short list of distinct texts: an empty set takes the list
        // itself, which shares its entries instead of copying them one by one.
        if (myTable.isEmpty() && flags.size() < IndexFrom && distinctFlags(flags)) {
            // Assigning the list keeps the set unindexed, which holds because it has fewer than
            // IndexFrom entries.
            myTable = flags;
            return;
        }
        for (const QByteArray& flag : flags)
            AddOne(flag);
    });
}

void MessageFlags::Add(const MessageFlags& other) {
    Guard("MessageFlags.Add", [&] {
        const QList<QByteArray> flags = other.myTable; // the other set may be this one
        for (const QByteArray& flag : flags)
            AddOne(flag);
    });
}

void MessageFlags::Add(const MessageFlagsPtr& other) {
    Guard("MessageFlags.Add", [&] {
        if (!other)
            throw NilObjectException(QStringLiteral("no flag set to add"));
        Add(*other);
    });
}

void MessageFlags::Remove(int index) {
    Guard("MessageFlags.Remove", [&] {
        if (index < 0 || index >= myTable.size())
            throw OutOfBoundsException();
        // RemoveOne receives a reference into myTable itself; see RemoveOne for why its steps run
        // in that order.
        RemoveOne(myTable.at(index));
    });
}

void MessageFlags::Remove(const QByteArray& flag) {
    Guard("MessageFlags.Remove", [&] { RemoveOne(flag); });
}

void MessageFlags::Remove(std::initializer_list<QByteArray> flags) {
    Guard("MessageFlags.Remove", [&] {
        for (const QByteArray& flag : flags)
            RemoveOne(flag);
    });
}

void MessageFlags::Remove(const QList<QByteArray>& flags) {
    Guard("MessageFlags.Remove", [&] {
        for (const QByteArray& flag : flags)
            RemoveOne(flag);
    });
}

void MessageFlags::Remove(const MessageFlags& other) {
    Guard("MessageFlags.Remove", [&] {
        // Without this copy, RemoveOne would shift the entries of the list this loop walks over.
        const QList<QByteArray> flags = other.myTable; // the other set may be this one
        for (const QByteArray& flag : flags)
            RemoveOne(flag);
    });
}

void MessageFlags::Remove(const MessageFlagsPtr& other) {
    Guard("MessageFlags.Remove", [&] {
        if (!other)
            throw NilObjectException(QStringLiteral("no flag set to remove"));
        Remove(*other);
    });
}

void MessageFlags::Parse(const QByteArray& text) {
    Guard("MessageFlags.Parse", [&] {
        // Both are cleared so that a leftover index cannot keep Indexed() true while the new table
        // fills. Example: "\\Seen  \\Draft" splits into "\\Seen", "" and "\\Draft" and gives two
        // flags.
        myTable.clear();
        myFolded.clear();
        // Only the space separates flags; runs of spaces give empty pieces, which are skipped.
        for (const QByteArray& flag : text.split(' '))
            AddOne(flag);
    });
}

QByteArray MessageFlags::Text() const {
    return Guard("MessageFlags.Text", [&] {
        // With one flag there is nothing to join, so the entry is returned as it stands.
        if (myTable.size() == 1)
            return myTable.first(); // a single flag is its own text, shared
        QByteArray text;
        AppendText(text);
        return text;
    });
}

void MessageFlags::AppendText(QByteArray& to) const {
    Guard("MessageFlags.AppendText", [&] {
        if (myTable.isEmpty())
            return;
        // The size is one space between each pair of flags plus their lengths. For "\\Seen" and
        // "\\Draft" that is 1 + 5 + 6 = 12, so `to` grows once and the loop fills it in place.
        qsizetype size = myTable.size() - 1;
        for (const QByteArray& flag : myTable)
            size += flag.size();
        const qsizetype from = to.size();
        to.resize(from + size);
        char* at = to.data() + from;
        for (qsizetype i = 0; i < myTable.size(); ++i) {
            if (i > 0)
                *at++ = ' ';
            const QByteArray& flag = myTable.at(i);
            std::memcpy(at, flag.constData(), size_t(flag.size())); // flags are never empty
            at += flag.size();
        }
    });
}

QList<QByteArray> MessageFlags::List() const {
    return Guard("MessageFlags.List", [&] { return myTable; });
}

void MessageFlags::AddOne(const QByteArray& flag) {
    if (flag.isEmpty())
        return;
    // Once built, the index is kept as the set shrinks; it lapses only when the last flag is
    // removed and myFolded empties.
    if (Indexed()) {
        const QByteArray lower = flag.toLower();
        if (myFolded.contains(lower))
            return;
        myFolded.insert(lower);
    } else {
        for (const QByteArray& have : std::as_const(myTable))
            if (sameFlag(have, flag))
                return;
        // The index is built when this flag will be the IndexFrom-th. With 15 flags held, 15 + 1
        // >= 16, so myFolded gets all 16 lower-cased texts, the new one included.
        if (myTable.size() + 1 >= IndexFrom) {
            myFolded.reserve(2 * IndexFrom);
            for (const QByteArray& have : std::as_const(myTable))
                myFolded.insert(have.toLower());
            myFolded.insert(flag.toLower());
        }
    }
    // The text is kept as given, so the first spelling added is the one the set keeps.
    myTable.append(flag);
}

void MessageFlags::RemoveOne(const QByteArray& flag) {
    if (flag.isEmpty())
        return;
    const qsizetype at = Find(flag);
    if (at < 0)
        return;
    // This runs before removeAt because `flag` may refer to the very entry being removed when
    // called from Remove(int); after removeAt that reference would no longer hold the flag.
    if (Indexed())
        myFolded.remove(flag.toLower());
    myTable.removeAt(at);
}
