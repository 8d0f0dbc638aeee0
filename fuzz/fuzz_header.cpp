// Arbitrary bytes as a header text for encoded-word decoding.
#include "imap/engine/IMAPModule.h"
#include "platform/SystemLog.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SystemLog::SetSyslogEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray header(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)IMAPModule::DecodeHeader(header);
    (void)IMAPModule::FormatCharset(header);
    return 0;
}
