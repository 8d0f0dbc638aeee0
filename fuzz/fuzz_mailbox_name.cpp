// Arbitrary bytes as a mailbox name a server listed, and as a name a user typed: decoding never
// fails hard, and whatever is encoded decodes to itself in printable ASCII.
#include "imap/records/MailboxName.h"
#include "platform/SystemLog.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace {
void RoundTrip(const QString& name) {
    const QByteArray wire = MailboxName::Encode(name);
    for (char c : wire)
        if (c < 0x20 || c > 0x7e)
            __builtin_trap();
    const std::optional<QString> back = MailboxName::Decode(wire);
    if (!back || *back != name)
        __builtin_trap();
    if (!MailboxName::Matches(wire, name))
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SystemLog::SetSyslogEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<QString> name = MailboxName::Decode(bytes))
        RoundTrip(*name);
    (void)MailboxName::Shown(bytes);
    RoundTrip(QString::fromUtf8(bytes));
    return 0;
}
