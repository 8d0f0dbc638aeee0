// The summary reader (MessageInfo with flags, envelope and addresses) on untagged FETCH
// responses, and the text forms a listing shows.
#include "support/ResponseFeed.h"

#include "imap/records/MessageInfo.h"
#include "platform/SystemLog.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SystemLog::SetSyslogEnabled(false);
    SystemLog::SetSink([](const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray wire(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const IMAPResponsePtr& response : ResponseFeed::All(wire, 64)) {
        MessageInfo info(response);
        if (const MessageFlagsPtr flags = info.Flags())
            (void)flags->Text();
        if (const MessageEnvelopePtr envelope = info.Envelope()) {
            (void)envelope->Subject();
            if (const MessageAddressPtr from = envelope->FromAddress()) {
                (void)from->Text();
                (void)from->EmailAddress();
            }
        }
    }
    return 0;
}
