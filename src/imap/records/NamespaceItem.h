#pragma once

#include "imap/engine/IMAPAtom.h"

#include <QByteArray>
#include <memory>

class NamespaceItem;
using NamespaceItemPtr = std::shared_ptr<NamespaceItem>;

// One namespace of a NAMESPACE answer: its mailbox prefix and hierarchy delimiter.
class NamespaceItem {
public:
    explicit NamespaceItem(const IMAPAtomPtr& space);
    ~NamespaceItem();
    NamespaceItem(const NamespaceItem&) = delete;
    NamespaceItem& operator=(const NamespaceItem&) = delete;

    QByteArray MailboxRoot() const { return myRoot; }
    QByteArray MailboxDelimiter() const { return myDelimiter; } // "" for NIL

private:
    QByteArray myRoot;
    QByteArray myDelimiter;
};
