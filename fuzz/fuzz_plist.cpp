// The XML property-list reader, and its writer on what it read: reading, saving, reading the
// saved file and saving again must give the same file twice (a value that changes on every
// load and save would slowly corrupt the settings). Binary inputs go through an outside
// converter and are passed over here.
#include "platform/PlistConverter.h"
#include "platform/SystemLog.h"
#include "plist/plist.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace {

QTemporaryDir* scratch = nullptr;

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SystemLog::SetSyslogEnabled(false);
    SystemLog::SetSink([](const QString&) {});
    // Memory-backed when /dev/shm is there: one file written per input. Removed at exit.
    scratch = QDir(QStringLiteral("/dev/shm")).exists()
                  ? new QTemporaryDir(QStringLiteral("/dev/shm/plist-fuzz-XXXXXX"))
                  : new QTemporaryDir();
    std::atexit([] { delete scratch; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (PlistConverter::IsBinary(bytes))
        return 0;
    const QString path = scratch->filePath(QStringLiteral("in.plist"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(bytes);
    }
    QByteArray first;
    {
        plist file(path);
        if (file.error || !file.CanSave())
            return 0;
        if (!file.Save())
            return 0;
        first = readAll(path);
    }
    plist again(path);
    if (again.error || !again.Save()) {
        std::fprintf(stderr, "a saved file does not read back\n");
        std::abort();
    }
    if (readAll(path) != first) {
        std::fprintf(stderr, "load and save are not stable:\n--- first save\n%s\n--- second save\n%s\n",
                     first.constData(), readAll(path).constData());
        std::abort();
    }
    return 0;
}
