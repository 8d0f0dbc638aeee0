#pragma once

#include "imap/engine/IMAPAtom.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <memory>

class MailboxItem;
using MailboxItemPtr = std::shared_ptr<MailboxItem>;

// One node of a mailbox tree: a path from a LIST or LSUB line with its attributes, or a parent
// made up for a mailbox listed below it ("generated" until its own line arrives).
// Nodes know their children, never their parent.
class MailboxItem {
public:
    MailboxItem(const QByteArray& path, const QByteArray& delimiter);
    ~MailboxItem();
    MailboxItem(const MailboxItem&) = delete;
    MailboxItem& operator=(const MailboxItem&) = delete;

    // Marks the node as listed and replaces its attributes with the list's texts.
    void Parse(const IMAPAtomPtr& attributes);

    // Children by leaf name; a child with the same name replaces the older entry.
    void Add(const MailboxItemPtr& child);
    MailboxItemPtr Child(const QByteArray& name) const; // nullptr when there is none
    bool HasChild(const QByteArray& name) const;
    int Count() const;
    MailboxItemPtr Item(int index) const; // nullptr and a log line outside 0..Count-1
    const QList<MailboxItemPtr>& Children() const { return myFlat; } // in the order added

    const QList<QByteArray>& Flags() const { return myFlags; }
    // Attribute names ignore letter case: "\Noselect" and "\NoSelect" are one attribute.
    bool HasFlag(const QByteArray& flag) const;
    bool NoSelect() const;
    bool Marked() const;
    bool Unmarked() const;
    bool NoInferiors() const;

    // A made-up parent shares the bytes of the path it was made for; its own path is copied
    // out only when asked for.
    QByteArray Path() const { return myPathSize == myOwner.size() ? myOwner : myOwner.left(myPathSize); }
    QByteArrayView PathView() const { return QByteArrayView(myOwner.constData(), myPathSize); }
    QByteArray Name() const { return myName; }
    QByteArray Delimeter() const { return myDelimeter; }
    bool IsGenerated() const { return !myParsed; }
    operator QByteArray() const { return Path(); } // the full path

private:
    friend class MailboxList;
    // A node whose path is the first pathSize bytes of owner.
    MailboxItem(const QByteArray& owner, qsizetype pathSize, const QByteArray& delimiter);

    QByteArray myOwner;
    qsizetype myPathSize = 0;
    QHash<QByteArray, MailboxItemPtr> myItems;
    QList<QByteArray> myKeys; // the dictionary's key order: first insertion
    QByteArray myName;
    QList<QByteArray> myFlags;
    QList<MailboxItemPtr> myFlat;
    bool myParsed = false;
    QByteArray myDelimeter;
};
