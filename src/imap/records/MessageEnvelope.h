#pragma once

#include "imap/engine/IMAPAtom.h"
#include "imap/records/MessageAddress.h"

#include <QByteArray>
#include <QString>
#include <memory>

class MessageEnvelope;
using MessageEnvelopePtr = std::shared_ptr<MessageEnvelope>;

// The ten fields of an IMAP ENVELOPE. Texts stay as sent except the subject, whose encoded
// words are decoded. An address field the server sent as NIL is an empty record, not nullptr.
class MessageEnvelope {
public:
    explicit MessageEnvelope(const IMAPAtomPtr& envelope);
    ~MessageEnvelope();
    MessageEnvelope(const MessageEnvelope&) = delete;
    MessageEnvelope& operator=(const MessageEnvelope&) = delete;

    QByteArray Date() const { return myDate; }
    QString Subject() const { return mySubject; }
    MessageAddressPtr FromAddress() const { return myFrom; }
    MessageAddressPtr SenderAddress() const { return mySender; }
    MessageAddressPtr ReplyAddress() const { return myReplyTo; }
    MessageAddressPtr ToAddress() const { return myTo; }
    MessageAddressPtr CCAddress() const { return myCC; }
    MessageAddressPtr BCCAddress() const { return myBCC; }
    QByteArray InReplyTo() const { return myReplyID; }
    QByteArray MessageID() const { return myMessageID; }

private:
    QByteArray myDate;
    MessageAddressPtr myFrom;
    MessageAddressPtr myTo;
    MessageAddressPtr mySender;
    MessageAddressPtr myCC;
    MessageAddressPtr myBCC;
    QString mySubject;
    QByteArray myMessageID;
    QByteArray myReplyID;
    MessageAddressPtr myReplyTo;
};
