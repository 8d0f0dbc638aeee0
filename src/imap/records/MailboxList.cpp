#include "imap/records/MailboxList.h"

#include "imap/engine/IMAPErrors.h"
#include "imap/engine/IMAPModule.h"
#include "imap/records/RecordReader.h"

using IMAPModule::Guard;
using R = RecordReader;

MailboxList::MailboxList() = default;

MailboxList::~MailboxList() = default;

void MailboxList::Parse(const IMAPAtomPtr& response) {
    Guard("MailboxList.Parse", [&] {
        // Read all three elements before touching the tree, so a short line changes nothing.
        const IMAPAtomPtr attributes = R::Take(response);
        const QByteArray delimiter = R::TextOf(R::Take(response));
        const QByteArray path = R::TextOf(R::Take(response));

        MailboxItemPtr node = myTable.value(path);
        const bool found = bool(node);
        if (!found)
            node = std::make_shared<MailboxItem>(path, delimiter);
        node->Parse(attributes);
        myFlat.append(node);
        if (node->Marked())
            myMarked.append(node);
        if (found)
            return;

        myTable.insert(path, node);
        MailboxItemPtr current = node;
        for (;;) {
            const QByteArray currentPath = current->Path();
            const QByteArray parentPath =
                delimiter.isEmpty() ? QByteArray() : IMAPModule::ParentMailbox(currentPath, delimiter);
            // A parent is always a shorter path; anything else (no hierarchy, an odd delimiter)
            // makes the node a root, so the climb always ends.
            if (parentPath.isEmpty() || parentPath.size() >= currentPath.size()) {
                myItems.append(current);
                return;
            }
            MailboxItemPtr parent = myTable.value(parentPath);
            const bool parentKnown = bool(parent);
            if (!parentKnown) {
                parent = std::make_shared<MailboxItem>(parentPath, delimiter);
                myTable.insert(parentPath, parent);
            }
            parent->Add(current);
            if (parentKnown)
                return;
            current = parent;
        }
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
    return Guard("MailboxList.Mailbox", [&] { return myTable.value(path); });
}

bool MailboxList::HasMailbox(const QByteArray& path) const {
    return Guard("MailboxList.HasMailbox", [&] { return myTable.contains(path); });
}
