#pragma once

#include <QList>

// One queue of chosen messages. Each entry keeps the UID validity of the listing the user chose
// it from: after the server renumbered the mailbox the same UID names another message, so an
// entry whose validity the mailbox no longer has must never be acted on. 0 stands for a validity
// not known (a server that does not tell it); such an entry is not compared.
class UidQueue {
public:
    struct Entry {
        quint32 uid = 0;
        quint32 validity = 0;
    };

    // Appends a UID chosen from what the window shows now (see SetShownValidity).
    void append(quint32 uid) { myEntries.append({uid, myShown}); }
    // Appends a UID chosen from a listing of the given validity (an item that may show an older one).
    void append(quint32 uid, quint32 validity) { myEntries.append({uid, validity}); }
    UidQueue& operator=(const QList<quint32>& uids);
    bool isEmpty() const { return myEntries.isEmpty(); }
    qsizetype size() const { return myEntries.size(); }
    QList<quint32> Uids() const;
    const QList<Entry>& Entries() const { return myEntries; }
    // The validity of the listing the rows and the submenu show; later appends carry it. A listing
    // that names none leaves the last known one standing, so a later renumbering is still seen.
    void SetShownValidity(quint32 validity) {
        if (validity != 0)
            myShown = validity;
    }
    quint32 ShownValidity() const { return myShown; }

    // Takes each UID of sent out of the queue once (a UID queued twice stays queued once).
    void RemoveSent(const QList<quint32>& sent);
    // Takes out the entries chosen under another validity than the mailbox's; returns their UIDs.
    QList<quint32> DropOtherThan(quint32 validity);
    // Whether an entry was chosen under another validity than the mailbox's.
    bool HasOtherThan(quint32 validity) const;

    friend bool operator==(const UidQueue& queue, const QList<quint32>& uids) { return queue.Uids() == uids; }

private:
    QList<Entry> myEntries;
    quint32 myShown = 0;
};

// A mail window's two queues of UIDs: messages to fetch and open, messages to delete. The user's
// actions append; the window takes out what a check reports answered, whether the server carried
// it out or refused, so one failure never makes every later check retry it. The checking
// connection only reads them.
class CheckQueues {
public:
    UidQueue Msgs2Fetch;
    UidQueue Msgs2Delete;

    // The rows and the submenu now show a listing of this UID validity; 0 (not named) keeps the
    // last known one.
    void SetShownValidity(quint32 validity);
    // Whether a listing of this UID validity numbers the mailbox otherwise than the one the rows
    // and the submenu show (the last one known), so that a UID chosen there may name another
    // message in it. An unknown validity (0) on either side is not compared.
    bool Renumbers(quint32 validity) const;
};
