#include "imap/records/MessageEnvelope.h"

#include "imap/engine/IMAPErrors.h"
#include "imap/engine/IMAPModule.h"
#include "imap/records/RecordReader.h"

using IMAPModule::Guard;
using R = RecordReader;

MessageEnvelope::MessageEnvelope(const IMAPAtomPtr& envelope) {
    Guard("MessageEnvelope.Constructor", [&] {
        if (!envelope)
            throw NilObjectException(QStringLiteral("no envelope element"));
        myDate = R::TextOf(R::Take(envelope));
        const QByteArray subject = R::TextOf(R::Take(envelope));
        mySubject = subject.isEmpty() ? QString() : IMAPModule::DecodeHeader(subject);
        // A missing address element is logged by the address record, which stays empty;
        // reading goes on with the next field.
        myFrom = std::make_shared<MessageAddress>(envelope->Pop(), false);
        mySender = std::make_shared<MessageAddress>(envelope->Pop(), false);
        myReplyTo = std::make_shared<MessageAddress>(envelope->Pop(), false);
        myTo = std::make_shared<MessageAddress>(envelope->Pop(), false);
        myCC = std::make_shared<MessageAddress>(envelope->Pop(), false);
        myBCC = std::make_shared<MessageAddress>(envelope->Pop(), false);
        myReplyID = R::TextOf(R::Take(envelope));
        myMessageID = R::TextOf(R::Take(envelope));
    });
}

MessageEnvelope::~MessageEnvelope() = default;
