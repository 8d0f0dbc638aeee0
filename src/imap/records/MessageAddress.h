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
    QString PersonalName() const; // encoded words decoded
    QByteArray Mailbox() const { return myMailbox; }
    QByteArray Host() const { return myHost; }

    // mailbox "@" host of a single address; "" when either part is missing (group markers,
    // NIL). For a list, that of its first member that has one.
    QByteArray EmailAddress() const;

    // Display text: members joined by ", "; "name" <mailbox@host> or mailbox@host.
    QString Text() const;
    operator QString() const { return Text(); }
    // Text() as UTF-8, appended to `to`. An ASCII address is copied from its bytes as sent.
    void AppendText(QByteArray& to) const;
    // AppendText of the single address these texts as sent make, without making it, when the
    // name decodes to its own bytes and mailbox and host are ASCII; false (nothing appended)
    // otherwise.
    static bool AppendPlainText(QByteArrayView name, QByteArrayView mailbox, QByteArrayView host,
                                QByteArray& to);

    // Only an envelope can name this key: the records it makes when a field is first asked for.
    class Key {
        friend class MessageEnvelope;
        Key() = default;
    };
    // An address from its texts as sent; the name is decoded here. `recent` false: texts are
    // copied, and nothing is looked up in or kept for the texts shared between envelopes.
    MessageAddress(Key, QByteArrayView name, QByteArrayView mailbox, QByteArrayView host, bool recent);
    // A list of addresses, or an empty record when there are none.
    MessageAddress(Key, QList<MessageAddressPtr> members);

private:
    friend class MessageEnvelope;
    // Counts the calls of ForgetRecentTexts: a record made before the last one shares nothing.
    static quint64 RecentTextsGeneration();

    void Parse(const IMAPAtomPtr& element);
    static void AppendPieces(QByteArrayView name, QByteArrayView mailbox, QByteArrayView host,
                             QByteArray& to);
    // No name, or one that decodes to its own bytes; mailbox and host ASCII.
    bool IsAscii() const;
    qsizetype AsciiTextSize() const; // of the text of an ASCII address

    QList<MessageAddressPtr> myAddresses;
    QByteArray myMailbox;
    // The name either decoded or, when decoding gives its own bytes back (ASCII without encoded
    // words, the common case), as sent; the other one stays empty.
    QString myName;
    QByteArray myPlainName;
    QByteArray myHost;
};
