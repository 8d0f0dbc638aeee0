/*
 * Tests SecureSocket, which connects plainly or with TLS and reports through Connected,
 * DataAvailable and Error signals with numeric codes. The tests drive it against ScriptedServer or
 * Qt servers, watch its signals with Recorder and let the event loop run with WaitUntil. They
 * cover peeking and exact-size reads, coded and logged connect failures, and TLS trouble. They
 * also cover close and abort by the owner, CA files from a call or from SSL_CERT_FILE, and the
 * order of data and close notices.
 */
#include "platform/SecureSocket.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/ScriptedServer.h"
#include "support/WaitUntil.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Counts Connected and DataAvailable emissions and lists Error codes in order, so a test can check
// both which errors came and that no others came.
struct Recorder {
    explicit Recorder(SecureSocket& s) {
        QObject::connect(&s, &SecureSocket::Connected, [this] { ++connected; });
        QObject::connect(&s, &SecureSocket::DataAvailable, [this] { ++data; });
        QObject::connect(&s, &SecureSocket::Error, [this](int code) { errors.append(code); });
    }
    int connected = 0;
    int data = 0;
    QList<int> errors;
};

// Returns a free loopback port. The listener closes when probe goes out of scope, so a connect to
// that port is refused.
quint16 ClosedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

TEST(SecureSocket, PeekLeavesBytesAndReadTakesExactlyN) {
    ScriptedServer server;
    server.Send("hello world\r\n").Expect("ping\r\n").Close();
    SecureSocket s;
    Recorder r(s);
    s.SetAddress(ScriptedServer::Address());
    s.SetPort(server.Port());
    s.Connect();
    // 13 is the length of "hello world\r\n"; waiting for all of it makes the reads below
    // deterministic.
    ASSERT_TRUE(WaitUntil([&] { return s.BytesAvailable() == 13; }));
    EXPECT_TRUE(s.IsConnected());
    EXPECT_FALSE(s.IsEncrypted());
    EXPECT_TRUE(s.PeerIsLoopback());
    EXPECT_EQ(s.Peek(5), "hello");
    EXPECT_EQ(s.BytesAvailable(), 13);
    EXPECT_EQ(s.Read(20), ""); // fewer buffered than asked: nothing taken
    // Reads take exactly n bytes: 6, then 7, together consume all 13.
    EXPECT_EQ(s.Read(6), "hello ");
    EXPECT_EQ(s.Read(7), "world\r\n");
    EXPECT_EQ(s.Write("ping\r\n"), 6);
    ASSERT_TRUE(server.WaitDone()) << server.Failure().toStdString();
    // After the server's script closes, the socket reports ConnectionLost as its only error.
    ASSERT_TRUE(WaitUntil([&] { return !r.errors.isEmpty(); }));
    EXPECT_EQ(r.errors, QList<int>({SecureSocket::ConnectionLost}));
    EXPECT_EQ(r.connected, 1);
    EXPECT_GE(r.data, 1);
}

TEST(SecureSocket, FailuresToConnectAreCodedAndLogged) {
    const struct {
        const char* name;
        QString address;
        int port;
        int code;
        const char* logged;
    } rows[] = {
        {"connection refused", "127.0.0.1", ClosedPort(), SecureSocket::CannotConnect,
         "SecureSocket error 103"},
        {"host name not found", "no-such-host.invalid", 143, SecureSocket::CannotConnect,
         "SecureSocket error 103"},
        {"port out of range", "127.0.0.1", 70000, SecureSocket::InvalidPort, "SecureSocket error 107"},
        {"port zero", "127.0.0.1", 0, SecureSocket::InvalidPort, "SecureSocket error 107"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        SecureSocket s;
        Recorder r(s);
        s.SetAddress(row.address);
        s.SetPort(row.port);
        s.SetConnectTimeout(5000); // a slow resolver still ends in 103
        s.Connect();
        ASSERT_TRUE(WaitUntil([&] { return !r.errors.isEmpty(); }));
        EXPECT_EQ(r.errors, QList<int>({row.code}));
        EXPECT_EQ(s.LastErrorCode(), row.code);
        EXPECT_FALSE(s.LastErrorText().isEmpty());
        EXPECT_TRUE(log.contains(row.logged));
        EXPECT_FALSE(s.IsConnected());
    }
}

TEST(SecureSocket, HandshakeWithoutAnswerTimesOut) {
    ScriptedServer server; // accepts and stays silent
    SecureSocket s;
    Recorder r(s);
    s.SetAddress(ScriptedServer::Address());
    s.SetPort(server.Port());
    s.SetSecure(true);
    // 200 ms keeps the test short; a handshake cut off by this timeout ends as CannotConnect, not
    // as a code of its own.
    s.SetConnectTimeout(200);
    s.Connect();
    ASSERT_TRUE(WaitUntil([&] { return !r.errors.isEmpty(); }));
    EXPECT_EQ(r.errors, QList<int>({SecureSocket::CannotConnect}));
    EXPECT_EQ(r.connected, 0);
}

TEST(SecureSocket, PlainPeerOnATLSConnectionIs103) {
    LogCapture log;
    ScriptedServer server;
    // The server waits until the client's first bytes start with the given prefix, then answers in
    // plain text instead of a TLS reply.
    server.ExpectPrefix(QByteArray("\x16\x03", 2)).Send("* OK plain text here\r\n");
    SecureSocket s;
    Recorder r(s);
    s.SetAddress(ScriptedServer::Address());
    s.SetPort(server.Port());
    s.SetSecure(true);
    s.Connect();
    ASSERT_TRUE(WaitUntil([&] { return !r.errors.isEmpty(); }));
    EXPECT_EQ(r.errors, QList<int>({SecureSocket::CannotConnect}));
    EXPECT_EQ(r.data, 0); // nothing of the plain peer reaches the reader
}

TEST(SecureSocket, WriteWhenNotConnectedIs106) {
    SecureSocket s;
    Recorder r(s);
    // Write returns -1 at once, but the error comes through the signal, hence the wait.
    EXPECT_EQ(s.Write("x"), -1);
    ASSERT_TRUE(WaitUntil([&] { return !r.errors.isEmpty(); }));
    EXPECT_EQ(r.errors, QList<int>({SecureSocket::InvalidState}));
}

TEST(SecureSocket, CloseAndAbortByTheOwner) {
    ScriptedServer server;
    server.Send("hi\r\n");
    SecureSocket s;
    Recorder r(s);
    s.SetAddress(ScriptedServer::Address());
    s.SetPort(server.Port());
    s.Connect();
    ASSERT_TRUE(WaitUntil([&] { return s.BytesAvailable() > 0; }));
    s.Close(); // our own close is no error
    // Gives any late error signal a chance to arrive before the check.
    SpinEventLoop(20);
    EXPECT_TRUE(r.errors.isEmpty());
    EXPECT_FALSE(s.IsConnected());

    // The same object connects again after Close, so Close leaves it reusable.
    s.Connect();
    ASSERT_TRUE(WaitUntil([&] { return s.IsConnected(); }));
    // Abort emits its error before returning, so the check right after needs no wait.
    s.Abort(SecureSocket::ProtocolViolation, "too much");
    EXPECT_EQ(r.errors, QList<int>({SecureSocket::ProtocolViolation}));
    EXPECT_EQ(s.LastErrorText(), "too much");
    EXPECT_FALSE(s.IsConnected());
}

TEST(SecureSocket, TrustedCaFileMustHoldACertificate) {
    LogCapture log;
    // A path that cannot be read counts as a file without certificates: it is refused and logged.
    EXPECT_FALSE(SecureSocket::AddTrustedCaFile("/nonexistent/ca.pem"));
    EXPECT_TRUE(log.contains("no CA certificate could be read"));
}

// SSL_CERT_FILE is read when TLS starts, not on a plain connect, and read again only when the
// variable or the file changed. A file without certificates logs a line each time it is read.
TEST(SecureSocket, CaFileFromTheEnvironmentIsReadOnlyWhenTLSStarts) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("no-certificate.pem");
    // The modification time is set explicitly, so change detection does not rest on clock
    // resolution. start lies 100 s back, so the later +50 s is still in the past.
    auto writeFile = [&](const QByteArray& text, const QDateTime& when) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    };
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-100);
    writeFile("not a certificate\n", start);
    qputenv("SSL_CERT_FILE", QFile::encodeName(path));

    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    LogCapture log;
    // Counts logged failed CA reads, the only visible sign that the file was read.
    auto reads = [&] { return log.lines().filter("no CA certificate could be read").size(); };
    // Each call builds and closes its own socket. Only a plain connect waits for Connected, since
    // the listener never answers a TLS handshake.
    auto connect = [&](bool secure) {
        SecureSocket s;
        Recorder r(s);
        s.SetAddress(ScriptedServer::Address());
        s.SetPort(listener.serverPort());
        s.SetSecure(secure);
        s.Connect();
        if (!secure) {
            EXPECT_TRUE(WaitUntil([&] { return r.connected > 0; }));
        }
        s.Close();
    };

    connect(false);
    EXPECT_EQ(reads(), 0) << "a plain connect read the CA file";
    connect(true);
    EXPECT_EQ(reads(), 1);
    connect(true);
    EXPECT_EQ(reads(), 1) << "an unchanged file was read again";
    // Both the content and the modification time change here, so the file counts as changed and is
    // read again.
    writeFile("still not a certificate\n", start.addSecs(50));
    connect(true);
    EXPECT_EQ(reads(), 2) << "a changed file was not read again";
    qunsetenv("SSL_CERT_FILE");
}

namespace {

// A certificate for 127.0.0.1 that signs itself, made by openssl in dir; empty when that failed.
bool MakeSelfSignedCertificate(const QTemporaryDir& dir) {
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("openssl",
            {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
             "key.pem", "-out", "cert.pem", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
             "subjectAltName=IP:127.0.0.1", "-addext", "basicConstraints=critical,CA:TRUE"});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

// A TLS peer writes many small records at once and hangs up. The socket announces what it
// decrypted once it has worked through everything one read brought (not once per record), and
// every byte the peer wrote is announced before the close is reported.
TEST(SecureSocket, RecordsReadTogetherAndBeforeTheClose) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(MakeSelfSignedCertificate(dir));
    ASSERT_TRUE(SecureSocket::AddTrustedCaFile(dir.filePath("cert.pem")));
    QFile certFile(dir.filePath("cert.pem"));
    QFile keyFile(dir.filePath("key.pem"));
    ASSERT_TRUE(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(certFile.readAll()));
    config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
    // The server asks the client for no certificate.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);

    constexpr int Records = 200;
    const QByteArray record(1000, 'r');
    QSslServer server;
    server.setSslConfiguration(config);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // Runs once the TLS server has a connection ready, writes every record and hangs up at once,
    // so data and close arrive close together.
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [&] {
        QTcpSocket* peer = server.nextPendingConnection();
        ASSERT_NE(peer, nullptr);
        for (int i = 0; i < Records; ++i) {
            peer->write(record);
            peer->flush(); // a record of its own
        }
        peer->disconnectFromHost();
    });

    SecureSocket s;
    qint64 received = 0;
    qint64 receivedAtError = -1;
    int notices = 0;
    QList<int> errors;
    QObject::connect(&s, &SecureSocket::DataAvailable, [&] {
        ++notices;
        QByteArray buffer;
        // Each notice drains everything buffered, so received counts all decrypted bytes announced
        // so far.
        received += s.ReadAppend(buffer);
    });
    QObject::connect(&s, &SecureSocket::Error, [&](int code) {
        errors.append(code);
        // The total at the moment of the error shows whether any bytes were still unannounced when
        // the close was reported.
        receivedAtError = received;
    });
    s.SetAddress(ScriptedServer::Address());
    s.SetPort(server.serverPort());
    s.SetSecure(true);
    s.Connect();
    ASSERT_TRUE(WaitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors, QList<int>({SecureSocket::ConnectionLost}));
    // Example: 200 records of 1000 bytes make 200000 bytes, all of which must be counted before
    // ConnectionLost.
    EXPECT_EQ(receivedAtError, qint64(Records) * record.size());
    // Fewer than 20 notices for 200 records shows notices come once per read, not once per record.
    EXPECT_LT(notices, Records / 10) << "one notice for each record";
}
