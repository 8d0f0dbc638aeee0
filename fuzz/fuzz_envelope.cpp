// The envelope reader on one element: the input stands where an ENVELOPE value does.
#include "support/ResponseFeed.h"

#include "imap/records/MessageEnvelope.h"
#include "platform/SystemLog.h"

// Logging is switched off and every line goes to a sink that drops it, so a run writes nothing for
// each input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SystemLog::SetSyslogEnabled(false);
    SystemLog::SetSink([](const QString&) {});
    return 0;
}

namespace {

// Reads each text form of an address and the personal name of each member. A null address is
// skipped because any envelope field can be absent.
void touch(const MessageAddressPtr& address) {
    if (!address)
        return;
    (void)address->Text();
    (void)address->EmailAddress();
    for (const MessageAddressPtr& member : address->Addresses())
        (void)member->PersonalName();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // With this prefix the input reads as the data of an untagged FETCH response. With a limit of
    // 1, only the first response cut from it is read.
    const QByteArray wire = "* 1 FETCH " + QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<IMAPResponsePtr> responses = ResponseFeed::All(wire, 1);
    if (responses.isEmpty())
        return 0;
    const QList<IMAPAtomPtr> elements = responses.first()->Children();
    // Every top-level element is handed to MessageEnvelope, whatever its kind.
    for (const IMAPAtomPtr& element : elements) {
        MessageEnvelope envelope(element);
        (void)envelope.Subject();
        touch(envelope.FromAddress());
        touch(envelope.SenderAddress());
        touch(envelope.ReplyAddress());
        touch(envelope.ToAddress());
        touch(envelope.CCAddress());
        touch(envelope.BCCAddress());
    }
    return 0;
}
