/*
 * Keeps one node of a mailbox tree. The path is stored as the first myPathSize bytes of myOwner,
 * so a made-up parent built by MailboxList can share its child's bytes. The leaf name is computed
 * once in the constructor and serves as the key under which a parent stores the node. Children
 * live in a hash by leaf name, with a key list giving index order and a flat list recording every
 * Add.
 */
#include "imap/records/MailboxItem.h"

#include "imap/engine/IMAPErrors.h"
#include "imap/engine/IMAPModule.h"
#include "imap/records/RecordReader.h"

#include <algorithm>

using IMAPModule::Guard;

namespace {

// The leaf name of a path, as IMAPModule::NameFromPath gives it, read in place.
QByteArray nameOf(QByteArrayView path, const QByteArray& delimiter) {
    // With no delimiter, the whole path is the name.
    if (delimiter.isEmpty())
        return path.toByteArray();
    // A trailing delimiter is dropped: with "/", "a/b/" gives "b", and a path with no delimiter
    // inside is its own name.
    if (path.endsWith(delimiter))
        path.chop(delimiter.size());
    const qsizetype at = RecordReader::LastPlace(path, delimiter);
    return (at < 0 ? path : path.sliced(at + delimiter.size())).toByteArray();
}

} // namespace

MailboxItem::MailboxItem(const QByteArray& path, const QByteArray& delimiter)
    : MailboxItem(path, path.size(), delimiter) {}

MailboxItem::MailboxItem(const QByteArray& owner, qsizetype pathSize, const QByteArray& delimiter)
    : myOwner(owner), myPathSize(std::clamp<qsizetype>(pathSize, 0, owner.size())), myDelimeter(delimiter) {
    Guard("MailboxItem.Constructor", [&] { myName = nameOf(PathView(), delimiter); });
}

MailboxItem::~MailboxItem() = default;

void MailboxItem::Parse(const IMAPAtomPtr& attributes) {
    Guard("MailboxItem.Parse", [&] {
        // The flag is set before the null check, so even a call with no list marks the node as
        // listed.
        myParsed = true;
        if (!attributes)
            throw NilObjectException(QStringLiteral("no attribute list"));
        myFlags = attributes->Fields();
    });
}

void MailboxItem::Add(const MailboxItemPtr& child) {
    Guard("MailboxItem.Add", [&] {
        if (!child)
            throw NilObjectException(QStringLiteral("no child"));
        const QByteArray name = child->Name();
        // A name gets its key entry only once, so a replaced child keeps its old index. myFlat
        // still gets one entry per call.
        if (!myItems.contains(name))
            myKeys.append(name);
        myItems.insert(name, child);
        myFlat.append(child);
    });
}

MailboxItemPtr MailboxItem::Child(const QByteArray& name) const {
    return Guard("MailboxItem.Child", [&] { return myItems.value(name); });
}

bool MailboxItem::HasChild(const QByteArray& name) const {
    return Guard("MailboxItem.HasChild", [&] { return myItems.contains(name); });
}

int MailboxItem::Count() const {
    return int(myItems.size());
}

MailboxItemPtr MailboxItem::Item(int index) const {
    return Guard("MailboxItem.Item", [&] {
        if (index < 0 || index >= myKeys.size())
            throw OutOfBoundsException();
        return myItems.value(myKeys.at(index));
    });
}

bool MailboxItem::HasFlag(const QByteArray& flag) const {
    return Guard("MailboxItem.HasFlags", [&] {
        // This is a linear scan over the attribute texts.
        for (const QByteArray& f : myFlags)
            if (RecordReader::SameName(f, flag))
                return true;
        return false;
    });
}

bool MailboxItem::NoSelect() const {
    return HasFlag("\\NoSelect");
}
bool MailboxItem::Marked() const {
    return HasFlag("\\Marked");
}
bool MailboxItem::Unmarked() const {
    return HasFlag("\\Unmarked");
}
bool MailboxItem::NoInferiors() const {
    return HasFlag("\\NoInferiors");
}
