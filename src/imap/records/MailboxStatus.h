#pragma once

#include "imap/engine/IMAPAtom.h"

#include <QByteArray>
#include <memory>

class MailboxStatus;
using MailboxStatusPtr = std::shared_ptr<MailboxStatus>;

// The counters of one mailbox from an untagged STATUS line.
class MailboxStatus {
public:
    // The response with its key word taken off, and the connection's hierarchy delimiter.
    MailboxStatus(const IMAPAtomPtr& response, const QByteArray& delimiter);
    ~MailboxStatus();
    MailboxStatus(const MailboxStatus&) = delete;
    MailboxStatus& operator=(const MailboxStatus&) = delete;

    qint32 MessageCount() const { return myCount; }
    quint32 UIDNext() const { return myUIDNext; }
    quint32 UIDValidity() const { return myUIDValidity; }
    qint32 RecentCount() const { return myRecent; }
    qint32 UnseenCount() const { return myUnseen; } // a count here, as STATUS means it
    QByteArray Name() const { return myName; }
    QByteArray Path() const { return myPath; }

private:
    QByteArray myPath;
    QByteArray myName;
    qint32 myRecent = 0;
    qint32 myCount = 0;
    qint32 myUnseen = 0;
    quint32 myUIDNext = 0;
    quint32 myUIDValidity = 0;
};
