#include "imap/records/MessageEnvelope.h"

#include "imap/engine/IMAPErrors.h"
#include "imap/engine/IMAPModule.h"
#include "imap/records/RecordReader.h"

using IMAPModule::Guard;
using R = RecordReader;

namespace {

// An address field; those the server sent as NIL or as an empty list hold nothing and cannot
// change, so one empty record serves them all.
MessageAddressPtr AddressField(const IMAPAtomPtr& element) {
    if (element && element->Count() == 0) {
        thread_local const MessageAddressPtr empty = std::make_shared<MessageAddress>(element, false);
        return empty;
    }
    return std::make_shared<MessageAddress>(element, false);
}

} // namespace

MessageEnvelope::MessageEnvelope(const IMAPAtomPtr& envelope) {
    Guard("MessageEnvelope.Constructor", [&] {
        if (!envelope)
            throw NilObjectException(QStringLiteral("no envelope element"));
        myDate = R::TextOf(R::Take(envelope));
        // The decoder reads the subject in place, while its element is held here.
        const IMAPAtomPtr subject = R::Take(envelope);
        const QByteArrayView text = subject->View();
        mySubject = text.isEmpty()
                        ? QString()
                        : IMAPModule::DecodeHeader(QByteArray::fromRawData(text.data(), text.size()));
        // A missing address element is logged by the address record, which stays empty;
        // reading goes on with the next field.
        myFrom = AddressField(envelope->Pop());
        mySender = AddressField(envelope->Pop());
        myReplyTo = AddressField(envelope->Pop());
        myTo = AddressField(envelope->Pop());
        myCC = AddressField(envelope->Pop());
        myBCC = AddressField(envelope->Pop());
        myReplyID = R::TextOf(R::Take(envelope));
        myMessageID = R::TextOf(R::Take(envelope));
    });
}

MessageEnvelope::~MessageEnvelope() = default;
