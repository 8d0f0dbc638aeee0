// The body-structure reader on one element: the input stands where a BODY or BODYSTRUCTURE
// value does. The part tree is walked with every accessor.
#include "support/ResponseFeed.h"

#include "imap/records/MessageStructure.h"
#include "platform/SystemLog.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SystemLog::SetSyslogEnabled(false);
    SystemLog::SetSink([](const QString&) {});
    return 0;
}

namespace {

void walk(const MessageStructure& part) {
    (void)part.ContentType();
    (void)part.BodyParameter("charset");
    (void)part.BodySection();
    (void)part.BodySize();
    for (int i = 0; i < part.Count(); ++i)
        if (const MessageStructurePtr child = part.Parts(i))
            walk(*child);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray wire = "* 1 FETCH " + QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<IMAPResponsePtr> responses = ResponseFeed::All(wire, 1);
    if (responses.isEmpty())
        return 0;
    const QList<IMAPAtomPtr> elements = responses.first()->Children();
    for (const IMAPAtomPtr& element : elements)
        walk(MessageStructure(element, QByteArray()));
    return 0;
}
