#pragma once

#include "imap/engine/IMAPAtom.h"
#include "imap/records/MailboxItem.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <memory>

class MailboxList;
using MailboxListPtr = std::shared_ptr<MailboxList>;

// The mailbox tree of one LIST or LSUB answer. Parents that the server has not listed (yet)
// are made up so the tree is complete from the roots down.
class MailboxList {
public:
    // Parents made up for one listed path at most; a path nested deeper is passed over with a
    // log line (each made-up parent is a node of its own).
    static constexpr int MaxLevels = 100;

    MailboxList();
    ~MailboxList();
    MailboxList(const MailboxList&) = delete;
    MailboxList& operator=(const MailboxList&) = delete;

    // Adds one untagged LIST or LSUB line; the key word has already been taken off.
    void Parse(const IMAPAtomPtr& response);

    int Count() const;                       // number of roots
    MailboxItemPtr Mailbox(int index) const; // the roots in the order made; nullptr and a log line outside
    MailboxItemPtr Mailbox(const QByteArray& path) const; // listed or made up; nullptr when unknown
    bool HasMailbox(const QByteArray& path) const;
    const QList<MailboxItemPtr>& Children() const { return myItems; }
    const QList<MailboxItemPtr>& UnsortedList() const { return myFlat; } // one entry per line read
    const QList<MailboxItemPtr>& MarkedFolders() const { return myMarked; }
    // About what the tree holds in memory: path bytes and a share per node, made-up ones too.
    qint64 KeptBytes() const { return myKeptBytes; }

private:
    static constexpr qint64 NodeBytes = 256; // a node, its table entry and its place in the lists
    qint64 myKeptBytes = 0;
    QList<MailboxItemPtr> myItems;
    // Every node by its path; the keys are the nodes' own path bytes, which they keep alive.
    QHash<QByteArrayView, MailboxItemPtr> myTable;
    QList<MailboxItemPtr> myFlat;
    QList<MailboxItemPtr> myMarked;
};
