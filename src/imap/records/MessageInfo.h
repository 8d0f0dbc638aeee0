#pragma once

#include "imap/engine/IMAPResponse.h"
#include "imap/records/MessageEnvelope.h"
#include "imap/records/MessageFlags.h"

#include <QByteArray>
#include <memory>

class MessageInfo;
using MessageInfoPtr = std::shared_ptr<MessageInfo>;

// What one untagged FETCH line says about a message: sequence number, UID, flags, internal
// date, size and envelope. Items it does not know are passed over with their values.
class MessageInfo {
public:
    explicit MessageInfo(const IMAPResponsePtr& response);
    ~MessageInfo();
    MessageInfo(const MessageInfo&) = delete;
    MessageInfo& operator=(const MessageInfo&) = delete;

    QByteArray InternalDate() const { return myInternal; } // as sent, not parsed
    double Size() const { return mySize; }
    MessageFlagsPtr Flags() const { return myFlags; }          // nullptr without a FLAGS item
    MessageEnvelopePtr Envelope() const { return myEnvelope; } // nullptr without an ENVELOPE item
    qint32 Number() const { return myNumber; }
    quint32 UID() const { return myUID; } // 0 without a UID item

private:
    // A plain answer read from its tokens; false, with nothing changed, when an item is unusual
    // in a way the element walk would log or read differently: the walk then reads it.
    bool ReadFlat(const FetchTokens& tokens);

    MessageFlagsPtr myFlags;
    double mySize = 0;
    MessageEnvelopePtr myEnvelope;
    QByteArray myInternal;
    qint32 myNumber = 0;
    quint32 myUID = 0;
};
