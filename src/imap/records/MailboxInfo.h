#pragma once

#include "imap/engine/IMAPResponse.h"
#include "imap/records/MessageFlags.h"

#include <QByteArray>
#include <memory>

class MailboxInfo;
using MailboxInfoPtr = std::shared_ptr<MailboxInfo>;

// What the server announces about a mailbox while SELECT or EXAMINE opens it: counts, the first
// unseen message, UID validity and next UID, the defined and the permanent flags, read-only.
// Fed every untagged response of the command and then the tagged OK.
class MailboxInfo {
public:
    MailboxInfo(const QByteArray& path, const QByteArray& delimiter);
    ~MailboxInfo();
    MailboxInfo(const MailboxInfo&) = delete;
    MailboxInfo& operator=(const MailboxInfo&) = delete;

    // Folds one response into the record; reads it destructively.
    void Parse(const IMAPResponsePtr& response);

    bool ReadOnly() const { return myOnly; }
    qint32 MessageCount() const { return myExists; }
    qint32 RecentCount() const { return myRecent; }
    // The sequence number of the first unseen message (UNSEEN response code), not a count.
    qint32 UnseenCount() const { return myUnseen; }
    quint32 UIDNext() const { return myNext; }
    quint32 UIDValidity() const { return myValid; }
    // nullptr until the server sent the list; an empty list gives an empty set.
    MessageFlagsPtr AvailableFlags() const { return myAvailable; }
    MessageFlagsPtr PermanentFlags() const { return myPermanent; }
    QByteArray Name() const { return myName; }
    QByteArray Path() const { return myPath; }
    // True when PERMANENTFLAGS holds "\*": new keywords can be stored.
    bool NewFlagsAllowed() const;

private:
    QByteArray myPath;
    QByteArray myName;
    qint32 myRecent = 0;
    qint32 myExists = 0;
    MessageFlagsPtr myAvailable;
    MessageFlagsPtr myPermanent;
    bool myOnly = false;
    qint32 myUnseen = 0;
    quint32 myValid = 0;
    quint32 myNext = 0;
};
