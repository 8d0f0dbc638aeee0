#pragma once

#include "imap/engine/IMAPAtom.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

class MessageAddress;
using MessageAddressPtr = std::shared_ptr<MessageAddress>;

// One address of an envelope (personal name, mailbox, host) or a list of such addresses.
// Mailbox and host stay separate fields, so the address itself never has to be taken back
// out of the display text, where a personal name could pose as another address.
class MessageAddress {
public:
    // single false: a list of addresses (NIL gives an empty record); true: one address.
    MessageAddress(const IMAPAtomPtr& element, bool single);
    ~MessageAddress();
    MessageAddress(const MessageAddress&) = delete;
    MessageAddress& operator=(const MessageAddress&) = delete;

    // Addresses read one after another share equal short texts; this forgets the ones kept for
    // that, so nothing of a check stays in memory after it (the connection calls it when a
    // command ends).
    static void ForgetRecentTexts();

    bool IsContainer() const { return !myAddresses.isEmpty(); }
    const QList<MessageAddressPtr>& Addresses() const { return myAddresses; }
    QString PersonalName() const { return myName; } // encoded words decoded
    QByteArray Mailbox() const { return myMailbox; }
    QByteArray Host() const { return myHost; }

    // mailbox "@" host of a single address; "" when either part is missing (group markers,
    // NIL). For a list, that of its first member that has one.
    QByteArray EmailAddress() const;

    // Display text: members joined by ", "; "name" <mailbox@host> or mailbox@host.
    QString Text() const;
    operator QString() const { return Text(); }

private:
    void Parse(const IMAPAtomPtr& element);

    QList<MessageAddressPtr> myAddresses;
    QByteArray myMailbox;
    QString myName;
    QByteArray myHost;
};
