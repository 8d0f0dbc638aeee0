// Which certificate files are read at all: only a regular file of bounded size, opened without
// waiting, so a FIFO, a device or a huge file named by SSL_CERT_FILE can neither stall nor fill
// memory; each is logged and ignored.

#include "platform/AddedCaTrust.h"
#include "platform/SecureSocket.h"
#include "support/LogCapture.h"
#include "support/ScriptedServer.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const QByteArray Certificate = "-----BEGIN CERTIFICATE-----\n"
                               "MIIBezCCASGgAwIBAgIUQ+AqkyY65xuTq+zBhWvIHm+tyWIwCgYIKoZIzj0EAwIw\n"
                               "EjEQMA4GA1UEAwwHVGVzdCBDQTAgFw0yNjEyMTMwNzE1MTRaGA8yMTI2MTExOTA3\n"
                               "MTUxNFowEjEQMA4GA1UEAwwHVGVzdCBDQTBZMBMGByqGSM49AgEGCCqGSM49AwEH\n"
                               "A0IABB4FrrkZk8XBUlNt011QekDsccYnNIZ9/vc3gz2IJEufQ0s1oVVZld2nwiIA\n"
                               "ujixO4cKR3Bg3O9HliCZNzT//w6jUzBRMB0GA1UdDgQWBBQy+XxbdnW+RP4gtoaL\n"
                               "xoUxBn1HNDAfBgNVHSMEGDAWgBQy+XxbdnW+RP4gtoaLxoUxBn1HNDAPBgNVHRMB\n"
                               "Af8EBTADAQH/MAoGCCqGSM49BAMCA0gAMEUCIQDw0fM6dtB2jHGu+8cua+g6HDup\n"
                               "7xpUjeWte6NvJ6HezgIgMhoWHRxwP5otW9YLRPGHALVvK/bFQyp0WBOJG/7IcBs=\n"
                               "-----END CERTIFICATE-----\n";

// A file holding the certificate, then zero bytes up to `size` (a sparse file: no disk used).
QString WriteFile(const QTemporaryDir& dir, const QString& name, qint64 size) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(Certificate) != Certificate.size() ||
        !file.resize(std::max<qint64>(size, Certificate.size())))
        return {};
    return path;
}

// Runs `read`; should it block on the FIFO at `fifo`, a writer opens and closes it after a few
// seconds so the test ends (with the old behaviour seen as a failure, not a hang).
template <class Read> int WithFifoRescue(const QString& fifo, Read&& read) {
    std::atomic<bool> done{false};
    std::thread rescue([&] {
        for (int i = 0; i < 100 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!done && !fifo.isEmpty()) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });
    const int result = read();
    done = true;
    rescue.join();
    return result;
}

} // namespace

TEST(AddedCaTrust, OnlyARegularFileOfBoundedSizeIsRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString atLimit = WriteFile(dir, "at-limit.pem", AddedCaTrust::MaxFileSize);
    const QString pastLimit = WriteFile(dir, "past-limit.pem", AddedCaTrust::MaxFileSize + 1);
    const QString plain = WriteFile(dir, "ca.pem", 0);
    ASSERT_FALSE(atLimit.isEmpty());
    ASSERT_FALSE(pastLimit.isEmpty());
    ASSERT_FALSE(plain.isEmpty());
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    const struct {
        const char* name;
        QString path;
        int read;
        QString logged; // "" for nothing logged
    } rows[] = {
        {"regular file with one certificate", plain, 1, ""},
        {"regular file of exactly the limit", atLimit, 1, ""},
        {"regular file one byte past the limit", pastLimit, 0, "is larger than 16777216 bytes; ignored"},
        {"FIFO without a writer does not block", fifo, 0, "is not a regular file; ignored"},
        {"endless device is not read", "/dev/zero", 0, "is not a regular file; ignored"},
        {"folder", dir.filePath("folder"), 0, "is not a regular file; ignored"},
        {"missing file", dir.filePath("missing.pem"), 0, "could not be opened"},
    };
    for (const auto& row : rows) {
        for (bool whenNeeded : {false, true}) {
            SCOPED_TRACE(std::string(row.name) +
                         (whenNeeded ? ", decoded when needed" : ", decoded at once"));
            LogCapture log;
            AddedCaTrust trust;
            const int read = WithFifoRescue(row.path == fifo ? fifo : QString(), [&] {
                return whenNeeded ? trust.AddPemFileWhenNeeded(row.path) : trust.AddPemFile(row.path);
            });
            EXPECT_EQ(read, row.read);
            EXPECT_EQ(trust.IsEmpty(), row.read == 0);
            if (row.logged.isEmpty()) {
                EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
            } else {
                EXPECT_TRUE(log.contains(row.path + QLatin1Char(' ') + row.logged))
                    << log.lines().join('\n').toStdString();
            }
        }
    }
}

// SSL_CERT_FILE naming a FIFO: a TLS start goes on (and fails for want of a server's answer)
// instead of waiting for a writer that never comes.
TEST(AddedCaTrust, CaFileFromTheEnvironmentNamingAFifoDoesNotStallTls) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    qputenv("SSL_CERT_FILE", QFile::encodeName(fifo));
    LogCapture log;
    WithFifoRescue(fifo, [&] {
        SecureSocket s;
        s.SetAddress(ScriptedServer::Address());
        s.SetPort(listener.serverPort());
        s.SetSecure(true);
        s.Connect();
        s.Close();
        return 0;
    });
    qunsetenv("SSL_CERT_FILE");
    EXPECT_TRUE(log.contains(fifo + QStringLiteral(" is not a regular file; ignored")))
        << log.lines().join('\n').toStdString();
}
