/*
 * Integration tests that drive IMAPSocket against a shared Dovecot server through plain
 * connections, STARTTLS and implicit TLS, using either LOGIN or AUTHENTICATE PLAIN. The suite
 * setup registers two extra users and trusts the server's CA once, and each test skips when the
 * server is not running. The LogIn helper wires the socket's signals into an ordered event list,
 * connects, and waits for a login, failure or TCP error before returning. Tests compare that exact
 * list and the encryption flag, and scan captured log lines to check the password never appears.
 */
#include "imap/engine/IMAPSocket.h"
#include "platform/SecureSocket.h"
#include "support/DovecotServer.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Assigned before the running check in SetUpTestSuite, so SetUp can tell "no server object" from
// "server not running" and skip in both cases.
DovecotServer* server = nullptr;

class IMAPSocketLogin : public testing::Test {
public:
    // Runs once before any test, and the CA path is exported before any connection is made. An
    // ASSERT failure here returns early, leaving the users unregistered.
    static void SetUpTestSuite() {
        server = &DovecotServer::Shared();
        ASSERT_TRUE(server->IsRunning()) << server->ErrorText().toStdString();
        // These passwords hold a double quote, a backslash, blanks and non-ASCII UTF-8 bytes. They
        // must match the rows of the password test byte for byte.
        ASSERT_TRUE(server->AddUser("bob", "p\"w\\ d x"));
        ASSERT_TRUE(server->AddUser("carla", "p\xc3\xa4ss w\xc3\xb6rd \xe2\x82\xac"));
        // The documented way to trust a private CA: widens the trust store, verification stays on.
        qputenv("SSL_CERT_FILE", QFile::encodeName(server->CaFile()));
    }

protected:
    void SetUp() override {
        if (!server || !server->IsRunning())
            GTEST_SKIP() << "no Dovecot";
    }
};

// Holds the socket's signals in arrival order. encrypted is set only inside the LoggedIn handler
// and stays false on any failure.
struct Outcome {
    QStringList events;
    bool encrypted = false;
};

// Connects, waits for the end of the login (or a failure), then logs out.
Outcome LogIn(const QString& address, quint16 port, const QString& user, const QString& password,
              bool authenticate = false, bool secure = false) {
    IMAPSocket s;
    Outcome out;
    // A successful login triggers the logout itself, so a good run ends with exactly LoggedIn
    // followed by Disconnected.
    QObject::connect(&s, &IMAPSocket::LoggedIn, [&] {
        out.events << "LoggedIn";
        out.encrypted = s.IsEncrypted();
        s.DisconnectFromServer();
    });
    QObject::connect(&s, &IMAPSocket::LoginFailed,
                     [&](const QString& t) { out.events << "LoginFailed: " + t; });
    QObject::connect(&s, &IMAPSocket::TCPError, [&](int c) { out.events << QString("TCPError: %1").arg(c); });
    QObject::connect(&s, &IMAPSocket::Disconnected, [&] { out.events << "Disconnected"; });
    s.SetAddress(address);
    s.SetPort(port);
    s.SetSecure(secure);
    s.SetUsername(user);
    s.SetPassword(password);
    s.SetEncryptPassword(authenticate);
    s.Connect();
    // Stops at the first terminating event. LoginFailed and TCPError are matched by prefix because
    // their text varies.
    WaitUntil([&] {
        return out.events.contains("Disconnected") || out.events.filter("LoginFailed").size() ||
               out.events.filter("TCPError").size();
    });
    // A clean logout: the server's close after the reply is not reported.
    if (out.events.contains("Disconnected"))
        WaitUntil([&] { return !s.IsConnected(); });
    // Keeps the event loop running briefly so any signal emitted after the stopping event still
    // lands in events and breaks the exact-list comparisons.
    SpinEventLoop(20);
    return out;
}

} // namespace

// Uses its own socket instead of LogIn so it can inspect the state left after login: delimiter,
// namespaces and capabilities. The plain-only address advertises no STARTTLS.
TEST_F(IMAPSocketLogin, PlainLoginToALoopbackServerWithoutTLS) {
    LogCapture log;
    IMAPSocket s;
    bool loggedIn = false;
    QObject::connect(&s, &IMAPSocket::LoggedIn, [&] { loggedIn = true; });
    s.SetAddress(DovecotServer::PlainOnlyAddress());
    s.SetPort(server->PlainPort());
    s.SetUsername("alice");
    s.SetPassword("secret");
    s.Connect();
    ASSERT_TRUE(WaitUntil([&] { return loggedIn; })) << server->Log().toStdString();
    EXPECT_FALSE(s.IsEncrypted());
    EXPECT_EQ(s.MailboxDelimiter(), ".");
    ASSERT_TRUE(s.Namespaces());
    ASSERT_EQ(s.Namespaces()->Personal().size(), 1);
    EXPECT_FALSE(s.Capabilities().contains("STARTTLS"));
    // The password "secret" must appear in no captured log line.
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains("secret")) << line.toStdString();
}

// The table covers three connection kinds times two login methods. The STARTTLS rows use the plain
// port with secure off, yet still expect an encrypted session, so the socket upgrades on its own
// there.
TEST_F(IMAPSocketLogin, EachRoadLogsIn) {
    const struct {
        const char* name;
        QString address;
        bool tlsPort;
        bool authenticate;
        bool encrypted;
    } rows[] = {
        {"plain, loopback, LOGIN", DovecotServer::PlainOnlyAddress(), false, false, false},
        {"plain, loopback, AUTHENTICATE PLAIN", DovecotServer::PlainOnlyAddress(), false, true, false},
        {"STARTTLS, LOGIN", DovecotServer::Address(), false, false, true},
        {"STARTTLS, AUTHENTICATE PLAIN", DovecotServer::Address(), false, true, true},
        {"implicit TLS, LOGIN", DovecotServer::Address(), true, false, true},
        {"implicit TLS, AUTHENTICATE PLAIN", DovecotServer::Address(), true, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // tlsPort picks both the TLS port and secure mode, so implicit TLS always pairs the two.
        const Outcome out = LogIn(row.address, row.tlsPort ? server->TlsPort() : server->PlainPort(), "alice",
                                  "secret", row.authenticate, row.tlsPort);
        EXPECT_EQ(out.events, QStringList({"LoggedIn", "Disconnected"})) << server->Log().toStdString();
        EXPECT_EQ(out.encrypted, row.encrypted);
    }
}

// Each awkward password is tried with both login methods over implicit TLS. carla's password is
// built from the same UTF-8 bytes registered in SetUpTestSuite.
TEST_F(IMAPSocketLogin, PasswordWithQuoteBackslashBlankOrNonAsciiLogsIn) {
    const struct {
        const char* user;
        QString password;
    } rows[] = {{"bob", "p\"w\\ d x"}, {"carla", QString::fromUtf8("p\xc3\xa4ss w\xc3\xb6rd \xe2\x82\xac")}};
    for (const auto& row : rows) {
        for (bool authenticate : {false, true}) {
            SCOPED_TRACE(std::string(row.user) + (authenticate ? ", AUTHENTICATE PLAIN" : ", LOGIN"));
            const Outcome out = LogIn(DovecotServer::Address(), server->TlsPort(), row.user, row.password,
                                      authenticate, true);
            EXPECT_EQ(out.events, QStringList({"LoggedIn", "Disconnected"})) << server->Log().toStdString();
        }
    }
}

// Only LoginFailed is expected, with no Disconnected, because LogIn logs out only after LoggedIn.
// The text comes from the server's reply.
TEST_F(IMAPSocketLogin, WrongPasswordGivesTheServersText) {
    for (bool authenticate : {false, true}) {
        SCOPED_TRACE(authenticate ? "AUTHENTICATE PLAIN" : "LOGIN");
        const Outcome out =
            LogIn(DovecotServer::Address(), server->TlsPort(), "alice", "wrong", authenticate, true);
        EXPECT_EQ(out.events, QStringList({"LoginFailed: Authentication failed."}));
    }
}

// Each bad certificate is tried with implicit TLS (TLS port, secure) and with STARTTLS (plain
// port, not secure). The outcome must be the single TCPError code 103, with no login attempt
// reported.
TEST_F(IMAPSocketLogin, CertificateProblemsAreRefusedWith103) {
    const struct {
        const char* name;
        QString address;
        bool implicit;
        const char* reason;
    } rows[] = {
        {"certificate for another host name, implicit TLS", DovecotServer::WrongHostAddress(), true,
         "host name did not match"},
        {"certificate for another host name, STARTTLS", DovecotServer::WrongHostAddress(), false,
         "host name did not match"},
        {"self-signed certificate, implicit TLS", DovecotServer::UntrustedAddress(), true, "self-signed"},
        {"self-signed certificate, STARTTLS", DovecotServer::UntrustedAddress(), false, "self-signed"},
        {"expired certificate from the trusted CA, implicit TLS", DovecotServer::ExpiredAddress(), true,
         "has expired"},
        {"expired certificate from the trusted CA, STARTTLS", DovecotServer::ExpiredAddress(), false,
         "has expired"},
        {"certificate for TLS clients only, implicit TLS", DovecotServer::ClientOnlyAddress(), true,
         "unsuitable for this purpose"},
        {"certificate for TLS clients only, STARTTLS", DovecotServer::ClientOnlyAddress(), false,
         "unsuitable for this purpose"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        const Outcome out = LogIn(row.address, row.implicit ? server->TlsPort() : server->PlainPort(),
                                  "alice", "secret", false, row.implicit);
        EXPECT_EQ(out.events, QStringList({"TCPError: 103"}));
        // The reason, the certificate's own error, goes to the log.
        EXPECT_TRUE(log.contains(row.reason)) << log.lines().join("\n").toStdString();
        // Even when the connection is refused, the password must not appear in the log.
        for (const QString& line : log.lines())
            EXPECT_FALSE(line.contains("secret")) << line.toStdString();
    }
}

TEST_F(IMAPSocketLogin, ServerLogShowsTheUpgradeAndNoPlainPasswordOverTheWire) {
    // With the default arguments (plain port, LOGIN, secure off), this login goes through
    // STARTTLS.
    const Outcome out = LogIn(DovecotServer::Address(), server->PlainPort(), "alice", "secret");
    ASSERT_EQ(out.events, QStringList({"LoggedIn", "Disconnected"}));
    // Dovecot marks a login made over TLS; on 127.0.0.1 every login went through TLS.
    const QStringList logins =
        server->Log().split('\n').filter("Login: user=<alice>").filter("lip=127.0.0.1,");
    ASSERT_FALSE(logins.isEmpty());
    for (const QString& line : logins)
        EXPECT_TRUE(line.contains("TLS")) << line.toStdString();
}
