#include "imap/records/MailboxList.h"

#include "imap/engine/IMAPErrors.h"
#include "imap/engine/IMAPModule.h"
#include "imap/records/RecordReader.h"

using IMAPModule::Guard;
using R = RecordReader;

MailboxList::MailboxList() = default;

MailboxList::~MailboxList() = default;

namespace {

// The length of the parent path that IMAPModule::ParentMailbox gives for the first `size`
// bytes of path, found in place; -1 when there is none.
qsizetype parentLength(const QByteArray& path, qsizetype size, const QByteArray& delimiter) {
    if (delimiter.isEmpty())
        return -1;
    QByteArrayView rest(path.constData(), size);
    if (rest.endsWith(delimiter))
        rest.chop(delimiter.size());
    const qsizetype at = RecordReader::LastPlace(rest, delimiter);
    // No delimiter, or only one in front of the leaf: no parent.
    return at <= 0 ? -1 : at;
}

} // namespace

void MailboxList::Parse(const IMAPAtomPtr& response) {
    Guard("MailboxList.Parse", [&] {
        // Read all three elements before touching the tree, so a short line changes nothing.
        const IMAPAtomPtr attributes = R::Take(response);
        const QByteArray delimiter = R::TextOf(R::Take(response));
        const QByteArray path = R::TextOf(R::Take(response));

        MailboxItemPtr node = myTable.value(QByteArrayView(path));
        if (!node) {
            // The parents this path lacks, nearest first, up to one that is known. Each is a
            // prefix of the path and shares its bytes, so a deep path costs no copy per level.
            // A parent is always a shorter path; anything else makes a root, so the climb ends.
            QList<qsizetype> missing;
            MailboxItemPtr known;
            for (qsizetype size = parentLength(path, path.size(), delimiter); size > 0;
                 size = parentLength(path, size, delimiter)) {
                known = myTable.value(QByteArrayView(path.constData(), size));
                if (known)
                    break;
                if (missing.size() == MaxLevels)
                    throw OutOfBoundsException(
                        QStringLiteral("mailbox path deeper than %1 levels passed over: ").arg(MaxLevels) +
                        IMAPModule::Loggable(path));
                missing.append(size);
            }
            myKeptBytes += path.size() + delimiter.size() + NodeBytes * (1 + missing.size());
            node = std::make_shared<MailboxItem>(path, delimiter);
            myTable.insert(node->PathView(), node);
            MailboxItemPtr child = node;
            for (const qsizetype size : std::as_const(missing)) {
                MailboxItemPtr parent(new MailboxItem(path, size, delimiter));
                myTable.insert(parent->PathView(), parent);
                parent->Add(child);
                child = parent;
            }
            if (known)
                known->Add(child);
            else
                myItems.append(child);
        }
        node->Parse(attributes);
        myKeptBytes += NodeBytes; // its entry in the flat list, its attributes
        myFlat.append(node);
        if (node->Marked())
            myMarked.append(node);
    });
}

int MailboxList::Count() const {
    return int(myItems.size());
}

MailboxItemPtr MailboxList::Mailbox(int index) const {
    return Guard("MailboxList.Mailbox", [&] {
        if (index < 0 || index >= myItems.size())
            throw OutOfBoundsException();
        return myItems.at(index);
    });
}

MailboxItemPtr MailboxList::Mailbox(const QByteArray& path) const {
    return Guard("MailboxList.Mailbox", [&] { return myTable.value(QByteArrayView(path)); });
}

bool MailboxList::HasMailbox(const QByteArray& path) const {
    return Guard("MailboxList.HasMailbox", [&] { return myTable.contains(QByteArrayView(path)); });
}
