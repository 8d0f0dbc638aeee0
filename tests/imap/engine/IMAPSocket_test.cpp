/*
 * Exercises IMAPSocket against a ScriptedServer that plays one side of an IMAP exchange from a
 * script of Send, Expect, ExpectPrefix, ExpectClose, Close and Run steps, and checks what the
 * client writes against it. Every test scripts the server first, then builds a socket, attaches an
 * Events log to record its signals as text, points the socket at the server with Prepare and calls
 * Connect. Most tests then wait for the script to finish and for a named event, and compare the
 * recorded lines. An empty server.Failure() means every byte the client wrote matched an Expect
 * step. The tests rely on the client numbering its tags from 1: LOGIN takes 1, LIST 2, NAMESPACE
 * 3, and the first command after the login 4.
 */
#include "imap/engine/IMAPSocket.h"
#include "platform/SecureSocket.h"
#include "support/IMAPEventLog.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/ScriptedServer.h"
#include "support/WaitUntil.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Every event of a connection, in order, as readable text.
// Every connection event, progress texts included, as readable lines.
struct Events : IMAPEventLog {
    // The tests compare whole event lists that start with "Progress: Connecting...", so this log
    // must record progress lines as well as the other signals.
    explicit Events(IMAPSocket& s) : IMAPEventLog(s, true) {}
};

// The greeting carries its capabilities in the OK response code, so the client can send LOGIN
// straight away under tag 1. The test at 227 shows that a bare greeting costs an extra CAPABILITY
// round trip and moves every later tag up by one.
const QByteArray Greeting = "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready\r\n";
// Both credentials go out as quoted strings. The defaults in Prepare produce exactly this line.
const QByteArray Login = "1 LOGIN \"alice\" \"secret\"\r\n";
// LIST with two empty arguments asks only for the hierarchy delimiter and the root. It follows a
// successful LOGIN under the next tag.
const QByteArray List = "2 LIST \"\" \"\"\r\n";
// NAMESPACE is the last step of a login, under the tag after LIST's.
const QByteArray Namespace = "3 NAMESPACE\r\n";

// The port comes from the running ScriptedServer and the address from its static Address(). The
// default credentials are the ones encoded in Login and in the PLAIN answers below, so changing
// them here means changing those constants too.
void Prepare(IMAPSocket& s, const ScriptedServer& server, const QString& user = "alice",
             const QString& password = "secret") {
    s.SetAddress(ScriptedServer::Address());
    s.SetPort(server.Port());
    s.SetUsername(user);
    s.SetPassword(password);
}

// The rest of a login after LOGIN has been answered with OK.
void ScriptLoginTail(ScriptedServer& server, int firstTag = 2) {
    // The LIST and NAMESPACE tags follow the tag that ended the login. After LOGIN as tag 1 they
    // are 2 and 3. After PREAUTH, which sends no LOGIN, they are 1 and 2. After a CAPABILITY round
    // trip they are 3 and 4. The scripted LIST gives the delimiter "/" and an empty root, and
    // NAMESPACE gives one personal namespace.
    const QByteArray list = QByteArray::number(firstTag);
    const QByteArray ns = QByteArray::number(firstTag + 1);
    server.Expect(list + " LIST \"\" \"\"\r\n")
        .Send("* LIST (\\Noselect) \"/\" \"\"\r\n" + list + " OK LIST completed\r\n")
        .Expect(ns + " NAMESPACE\r\n")
        .Send("* NAMESPACE ((\"\" \"/\")) NIL NIL\r\n" + ns + " OK NAMESPACE completed\r\n");
}

// A connection that takes its server for one elsewhere on the network.
class RemoteIMAPSocket : public IMAPSocket {
protected:
    // The other tests log in over plain text to the loopback ScriptedServer and succeed. Only this
    // subclass gets the password refused in the test at 244, so this override is what makes the
    // socket apply its rule for remote servers.
    bool PeerIsLoopback() const override { return false; }
};

} // namespace

// In the full happy path the progress texts come before LoggedIn, and the results of LIST and
// NAMESPACE can be read from the socket afterwards.
TEST(IMAPSocket, LogsInWithLoginListAndNamespace) {
    LogCapture log;
    ScriptedServer server;
    server.Send(Greeting).Expect(Login).Send("1 OK LOGIN completed\r\n");
    ScriptLoginTail(server);
    IMAPSocket s;
    Events events(s);
    Prepare(s, server);
    s.Connect();
    ASSERT_TRUE(server.WaitDone()) << server.Failure().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return events.Has("LoggedIn"); }));
    EXPECT_EQ(events.events, QStringList({"Progress: Connecting...", "Progress: Logging In...", "LoggedIn"}));
    EXPECT_EQ(s.MailboxDelimiter(), "/");
    EXPECT_EQ(s.MailboxRoot(), "");
    ASSERT_TRUE(s.Namespaces());
    EXPECT_EQ(s.Namespaces()->Personal().size(), 1);
    // Capability names are stored in upper case: "IMAP4rev1" from the greeting comes back as
    // "IMAP4REV1".
    EXPECT_EQ(s.Capabilities(), QByteArrayList({"IMAP4REV1", "AUTH=PLAIN"}));
    // Every captured log line is searched, so no path through a successful login may write the
    // password to the log.
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains("secret")) << line.toStdString();
}

// Quotes in the user name are escaped with a backslash: al "ice" becomes "al \"ice\"". A backslash
// in the password is doubled as well: p\w "x" becomes "p\\w \"x\"". The script ends at
// Expect(List), so the test checks only the escaping and that the login then carries on.
TEST(IMAPSocket, CredentialsGoOutAsEscapedQuotedStrings) {
    ScriptedServer server;
    server.Send(Greeting)
        .Expect("1 LOGIN \"al \\\"ice\\\"\" \"p\\\\w \\\"x\\\"\"\r\n")
        .Send("1 OK done\r\n")
        .Expect(List);
    IMAPSocket s;
    Prepare(s, server, "al \"ice\"", "p\\w \"x\"");
    s.Connect();
    EXPECT_TRUE(server.WaitDone()) << server.Failure().toStdString();
}

// A CR, an LF or a NUL would end or corrupt a protocol line. The socket must raise LoginFailed
// before it writes anything, on both the LOGIN path and the AUTHENTICATE path.
TEST(IMAPSocket, LineBreaksAndNulInCredentialsAreRefusedUnsent) {
    const struct {
        const char* name;
        QString user;
        QString password;
    } rows[] = {
        {"CR in the password", "alice", "sec\rret"},
        {"LF in the password", "alice", "sec\nret"},
        {"NUL in the password", "alice", QString("sec") + QChar(0) + "ret"},
        {"CR LF in the user name", "ali\r\nce", "secret"},
    };
    // Each row runs twice, once with a plain LOGIN and once with AUTHENTICATE PLAIN chosen through
    // SetEncryptPassword.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (bool authenticate : {false, true}) {
            ScriptedServer server;
            // The script only greets and has no Expect step, so any byte the client writes shows
            // up as a failure or in Received().
            server.Send(Greeting);
            IMAPSocket s;
            Events events(s);
            Prepare(s, server, row.user, row.password);
            s.SetEncryptPassword(authenticate);
            s.Connect();
            ASSERT_TRUE(WaitUntil([&] { return events.Has("LoginFailed"); }));
            EXPECT_TRUE(events.events.last().contains("password was not sent"));
            // This gives a write that comes late time to reach the server before the two checks
            // below.
            SpinEventLoop(20);
            // Anything the client had written would show as unexpected bytes.
            EXPECT_EQ(server.Failure(), "");
            EXPECT_TRUE(server.Received().isEmpty());
        }
    }
}

// A PLAIN exchange answers exactly one continuation with the credentials. A second "+" challenge
// must get the cancel line "*", and the server's BAD then becomes the LoginFailed text.
TEST(IMAPSocket, AuthenticatePlainAnswersOneContinuationOnly) {
    LogCapture log;
    ScriptedServer server;
    // The explicit length of 13 is needed because the literal contains NULs: 1 + 5 + 1 + 6 bytes
    // for NUL, user, NUL, password. Built from the char pointer alone, the array would stop at the
    // first NUL.
    const QByteArray answer = QByteArray("\0alice\0secret", 13).toBase64();
    server.Send(Greeting)
        .Expect("1 AUTHENTICATE PLAIN\r\n")
        .Send("+ \r\n")
        .Expect(answer + "\r\n")
        .Send("+ again\r\n")
        .Expect("*\r\n") // a second challenge is cancelled, never answered with the credentials
        .Send("1 BAD cancelled\r\n");
    IMAPSocket s;
    Events events(s);
    Prepare(s, server);
    s.SetEncryptPassword(true);
    s.Connect();
    ASSERT_TRUE(server.WaitDone()) << server.Failure().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return events.Has("LoginFailed"); }));
    // The event carries only the words after the tag and the status, so "1 BAD cancelled" yields
    // "cancelled".
    EXPECT_EQ(events.events.last(), "LoginFailed: cancelled");
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains("secret")) << line.toStdString();
        // The base64 answer encodes the password, so it must stay out of the log as well as the
        // plain text.
        EXPECT_FALSE(line.contains(QString::fromLatin1(answer))) << line.toStdString();
    }
}

// The continuation here is "+" with no trailing space, unlike the "+ " in the test above, and the
// socket must take both forms.
TEST(IMAPSocket, AuthenticatePlainLogsIn) {
    ScriptedServer server;
    server.Send(Greeting)
        .Expect("1 AUTHENTICATE PLAIN\r\n")
        .Send("+\r\n")
        .Expect(QByteArray("\0alice\0secret", 13).toBase64() + "\r\n")
        .Send("1 OK done\r\n");
    ScriptLoginTail(server);
    IMAPSocket s;
    Events events(s);
    Prepare(s, server);
    s.SetEncryptPassword(true);
    s.Connect();
    ASSERT_TRUE(server.WaitDone()) << server.Failure().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return events.Has("LoggedIn"); }));
}

// 300 characters each give a PLAIN string of 602 bytes, which base64 turns into 804 characters
// (201 groups of 4). The script expects them as one line ending in CR LF, so the client must not
// wrap the answer.
TEST(IMAPSocket, LongPlainAnswerStaysOneLine) {
    const QString user(300, QChar('u'));
    const QString password(300, QChar('p'));
    // Each credential is encoded to UTF-8 before it goes between the NUL separators.
    const QByteArray plain = '\0' + user.toUtf8() + '\0' + password.toUtf8();
    ScriptedServer server;
    server.Send(Greeting)
        .Expect("1 AUTHENTICATE PLAIN\r\n")
        .Send("+\r\n")
        .Expect(plain.toBase64() + "\r\n")
        .Send("1 OK done\r\n")
        .Expect(List);
    IMAPSocket s;
    Prepare(s, server, user, password);
    s.SetEncryptPassword(true);
    s.Connect();
    EXPECT_TRUE(server.WaitDone()) << server.Failure().toStdString();
}

// A NO to LIST and a BAD to NAMESPACE each complete their command without stopping the login. The
// untagged LIST sent before the NO is still used.
TEST(IMAPSocket, FailingListAndNamespaceStillEndInLoggedIn) {
    ScriptedServer server;
    server.Send(Greeting)
        .Expect(Login)
        .Send("1 OK done\r\n")
        .Expect(List)
        .Send("* LIST () NIL \"\"\r\n2 NO no list for you\r\n")
        .Expect(Namespace)
        .Send("3 BAD unknown command\r\n");
    IMAPSocket s;
    Events events(s);
    Prepare(s, server);
    s.Connect();
    ASSERT_TRUE(server.WaitDone()) << server.Failure().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return events.Has("LoggedIn"); }));
    // The NIL delimiter in the untagged LIST is stored as an empty delimiter.
    EXPECT_EQ(s.MailboxDelimiter(), ""); // NIL: a server without hierarchy
    // A failed NAMESPACE leaves no namespaces set.
    EXPECT_FALSE(s.Namespaces());
    EXPECT_FALSE(events.Has("ProtocolError"));
}

// During LOGIN a "+" continuation and an extra untagged OK get no reply. Only the tagged "1 OK"
// moves on to LIST, and anything the client wrote in between would break the Expect(List) step.
TEST(IMAPSocket, ContinuationOrSecondOkDuringLoginIsNotAnswered) {
    ScriptedServer server;
    server.Send(Greeting)
        .Expect(Login)
        .Send("+ send me more\r\n* OK still here\r\n1 OK done\r\n")
        .Expect(List);
    IMAPSocket s;
    Prepare(s, server);
    s.Connect();
    EXPECT_TRUE(server.WaitDone()) << server.Failure().toStdString();
}

// A refused login raises LoginFailed with the tag, the status and the response code stripped, and
// leaves the connection open.
TEST(IMAPSocket, RefusedLoginRaisesLoginFailedWithServerText) {
    ScriptedServer server;
    server.Send(Greeting).Expect(Login).Send("1 NO [AUTHENTICATIONFAILED] Authentication failed.\r\n");
    IMAPSocket s;
    Events events(s);
    Prepare(s, server);
    s.Connect();
    ASSERT_TRUE(WaitUntil([&] { return events.Has("LoginFailed"); }));
    // This gives time for a wrongly sent LIST to reach the server and set Failure.
    SpinEventLoop(20);
    EXPECT_EQ(events.events.last(), "LoginFailed: Authentication failed.");
    EXPECT_EQ(server.Failure(), ""); // neither LIST nor NAMESPACE followed
    EXPECT_TRUE(s.IsConnected());
}

// A greeting without a CAPABILITY code makes the client ask with tag 1, so LOGIN moves to tag 2
// and the login tail starts at 3.
TEST(IMAPSocket, GreetingWithoutCapabilitiesAsksForThem) {
    ScriptedServer server;
    server.Send("* OK ready\r\n")
        .Expect("1 CAPABILITY\r\n")
        .Send("* CAPABILITY IMAP4rev1 IDLE\r\n1 OK done\r\n")
        .Expect("2 LOGIN \"alice\" \"secret\"\r\n")
        .Send("2 OK done\r\n");
    ScriptLoginTail(server, 3);
    IMAPSocket s;
    Events events(s);
    Prepare(s, server);
    s.Connect();
    ASSERT_TRUE(server.WaitDone()) << server.Failure().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return events.Has("LoggedIn"); }));
    // The capabilities come from the untagged CAPABILITY response, in upper case.
    EXPECT_EQ(s.Capabilities(), QByteArrayList({"IMAP4REV1", "IDLE"}));
}

// For a remote peer the password is held back whenever no encrypted channel results: when STARTTLS
// is not offered, when it is refused, or when CAPABILITY does not list it.
TEST(IMAPSocket, PasswordIsNotSentInTheClearToARemoteServer) {
    const struct {
        const char* name;
        QByteArray greeting;
        QList<QPair<QByteArray, QByteArray>> exchange; // client line, server answer
    } rows[] = {
        {"no STARTTLS offered", Greeting, {}},
        {"STARTTLS refused",
         "* OK [CAPABILITY IMAP4rev1 STARTTLS] hi\r\n",
         {{"1 STARTTLS\r\n", "1 NO not now\r\n"}}},
        {"capabilities without STARTTLS",
         "* OK hi\r\n",
         {{"1 CAPABILITY\r\n", "* CAPABILITY IMAP4rev1 LOGINDISABLED\r\n1 OK\r\n"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedServer server;
        server.Send(row.greeting);
        // Each pair becomes an Expect step followed by a Send, in the order listed.
        for (const auto& [line, answer] : row.exchange)
            server.Expect(line).Send(answer);
        RemoteIMAPSocket s;
        Events events(s);
        Prepare(s, server);
        s.Connect();
        // The rows end on LoginFailed, not on a closed connection.
        ASSERT_TRUE(WaitUntil([&] { return events.Has("LoginFailed"); }));
        EXPECT_TRUE(events.events.last().startsWith("LoginFailed: The password was not sent"));
        SpinEventLoop(20);
        // An empty failure together with the check below shows that no LOGIN or AUTHENTICATE line
        // went out after the scripted exchange.
        EXPECT_EQ(server.Failure(), "");
        EXPECT_FALSE(server.Received().contains("secret"));
    }
}

// After the tagged OK to STARTTLS, any plain bytes that came in the same read are dropped and
// logged, not parsed. The handshake then meets plain text and a closed connection, and this ends
// in TCPError 103 rather than a failed login.
TEST(IMAPSocket, StartTLSDropsPlainBytesAfterTheReplyAndFailsWith103OnBadHandshake) {
    LogCapture log;
    ScriptedServer server;
    server.Send("* OK [CAPABILITY IMAP4rev1 STARTTLS] hi\r\n")
        .Expect("1 STARTTLS\r\n")
        // An attacker's line right behind the yes must not be read as if it came encrypted.
        .Send("1 OK begin TLS\r\n* CAPABILITY IMAP4rev1 INJECTED\r\n")
        .ExpectPrefix(QByteArray("\x16\x03", 2)) // the TLS hello
        .Send("this is no TLS\r\n")
        .Close();
    IMAPSocket s;
    Events events(s);
    Prepare(s, server);
    s.Connect();
    ASSERT_TRUE(server.WaitDone()) << server.Failure().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return events.Has("TCPError"); }));
    EXPECT_EQ(events.events.last(), "TCPError: 103");
    // The capability sent after the OK would have been added if those bytes had been parsed.
    EXPECT_FALSE(s.Capabilities().contains("INJECTED"));
    EXPECT_TRUE(log.contains("unencrypted bytes after the STARTTLS reply were dropped"));
    EXPECT_FALSE(events.Has("LoginFailed"));
}

// PREAUTH skips LOGIN, so LIST goes out as tag 1, yet the progress texts are the same as for a
// normal login.
TEST(IMAPSocket, PreauthSkipsTheLogin) {
    ScriptedServer server;
    server.Send("* PREAUTH [CAPABILITY IMAP4rev1] welcome back\r\n");
    ScriptLoginTail(server, 1);
    IMAPSocket s;
    Events events(s);
    Prepare(s, server);
    s.Connect();
    ASSERT_TRUE(server.WaitDone()) << server.Failure().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return events.Has("LoggedIn"); }));
    EXPECT_EQ(events.events, QStringList({"Progress: Connecting...", "Progress: Logging In...", "LoggedIn"}));
}

// A PREAUTH greeting that offers STARTTLS makes the client send nothing and close the connection.
// ExpectClose waits for the client to close, and the result is LoginFailed, not TCPError.
TEST(IMAPSocket, PreauthWhereTLSWasOfferedSendsNothing) {
    ScriptedServer server;
    server.Send("* PREAUTH [CAPABILITY IMAP4rev1 STARTTLS] trust me\r\n").ExpectClose();
    IMAPSocket s;
    Events events(s);
    Prepare(s, server);
    s.Connect();
    ASSERT_TRUE(server.WaitDone()) << server.Failure().toStdString();
    ASSERT_TRUE(events.Has("LoginFailed"));
    EXPECT_TRUE(server.Received().isEmpty());
    EXPECT_FALSE(events.Has("TCPError"));
}

// A tagged reply completes LOGIN only when its tag is exactly the command's tag and it is the
// first such reply. Each row would otherwise make the client send a LIST too early or a second
// time.
TEST(IMAPSocket, OnlyTheReplyWithTheCommandsTagCompletesIt) {
    const struct {
        const char* name;
        QByteArray replies;
    } rows[] = {
        {"reply of another tag first", "7 OK not yours\r\n1 OK done\r\n"},
        {"untagged-looking tag", "* 1 OK no\r\n1 OK done\r\n"},
        {"the right reply twice", "1 OK done\r\n1 OK done again\r\n"},
        {"tag in lower case letters", "a1 OK no\r\n1 OK done\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        ScriptedServer server;
        server.Send(Greeting).Expect(Login).Send(row.replies).Expect(List);
        IMAPSocket s;
        Prepare(s, server);
        s.Connect();
        ASSERT_TRUE(server.WaitDone()) << server.Failure().toStdString();
        // A second LIST sent late would only show up after this pause.
        SpinEventLoop(20);
        // A second LIST would show as unexpected bytes.
        EXPECT_EQ(server.Failure(), "");
    }
}

// A tagged reply that matches no command is written to the log with the tag and the name of the
// handler.
TEST(IMAPSocket, ReplyWithAWrongTagIsLogged) {
    LogCapture log;
    ScriptedServer server;
    server.Send(Greeting).Expect(Login).Send("9 OK stray\r\n");
    IMAPSocket s;
    Prepare(s, server);
    s.Connect();
    ASSERT_TRUE(server.WaitDone()) << server.Failure().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return log.contains("tag 9"); }));
    EXPECT_TRUE(log.contains("IMAPSocket.HandleTagged"));
}

// Disconnect after LoggedIn sends LOGOUT as tag 4. Neither the BYE, nor the tagged OK, nor the
// server's close adds an event.
TEST(IMAPSocket, DisconnectSendsLogoutThatCompletesNothing) {
    ScriptedServer server;
    server.Send(Greeting).Expect(Login).Send("1 OK done\r\n");
    ScriptLoginTail(server);
    IMAPSocket s;
    Events events(s);
    // The disconnect is started from inside the LoggedIn handler, so it runs while the login reply
    // is still being handled.
    QObject::connect(&s, &IMAPSocket::LoggedIn, [&] { s.Disconnect(); });
    server.Expect("4 LOGOUT\r\n").Send("* BYE logging out\r\n4 OK LOGOUT completed\r\n").Close();
    Prepare(s, server);
    s.Connect();
    ASSERT_TRUE(server.WaitDone()) << server.Failure().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !s.IsConnected(); }));
    SpinEventLoop(20);
    // No second LoggedIn, no Disconnected (that belongs to DisconnectFromServer), no TCPError.
    EXPECT_EQ(events.events, QStringList({"Progress: Connecting...", "Progress: Logging In...", "LoggedIn"}));
}

// DisconnectFromServer adds a "Logging Out" progress line and then Disconnected. The server's
// close after the LOGOUT reply is expected and raises no TCPError.
TEST(IMAPSocket, DisconnectFromServerRaisesDisconnectedAndMutesTheClose) {
    ScriptedServer server;
    server.Send(Greeting).Expect(Login).Send("1 OK done\r\n");
    ScriptLoginTail(server);
    IMAPSocket s;
    Events events(s);
    QObject::connect(&s, &IMAPSocket::LoggedIn, [&] { s.DisconnectFromServer(); });
    server.Expect("4 LOGOUT\r\n").Send("* BYE\r\n4 OK LOGOUT completed\r\n").Close();
    Prepare(s, server);
    s.Connect();
    ASSERT_TRUE(server.WaitDone()) << server.Failure().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !s.IsConnected() && events.Has("Disconnected"); }));
    SpinEventLoop(20);
    // mid(2) skips the two progress lines of the login.
    EXPECT_EQ(events.events.mid(2), QStringList({"LoggedIn", "Progress: Logging Out...", "Disconnected"}));
}

// If the server closes before answering LOGOUT, the socket reports TCPError 102 instead of
// Disconnected.
TEST(IMAPSocket, CloseBeforeTheLogoutReplyIsReported) {
    ScriptedServer server;
    server.Send(Greeting).Expect(Login).Send("1 OK done\r\n");
    ScriptLoginTail(server);
    IMAPSocket s;
    Events events(s);
    QObject::connect(&s, &IMAPSocket::LoggedIn, [&] { s.DisconnectFromServer(); });
    server.Expect("4 LOGOUT\r\n").Close();
    Prepare(s, server);
    s.Connect();
    ASSERT_TRUE(server.WaitDone()) << server.Failure().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return events.Has("TCPError"); }));
    EXPECT_EQ(events.events.last(), "TCPError: 102");
}

// With no connection there is no LOGOUT to send, so the call changes nothing and raises no event.
TEST(IMAPSocket, DisconnectOnAnUnconnectedSocketWritesNothing) {
    IMAPSocket s;
    Events events(s);
    s.Disconnect();
    EXPECT_FALSE(s.IsConnected());
    EXPECT_TRUE(events.events.isEmpty());
}

// The server announces a 10-byte literal, sends 3 bytes and closes. Reusing the same socket must
// throw away that half-read literal and the tag count, so the second LOGIN goes out again as "1
// LOGIN".
TEST(IMAPSocket, DisconnectMidLiteralThenReconnectStartsAfreshAtTagOne) {
    ScriptedServer server;
    // First connection: the server goes away in the middle of a literal.
    server.Send(Greeting).Expect(Login).Send("* LIST () \"/\" {10}\r\nabc").Close();
    // Second connection: nothing of the first may linger; tags start at 1 again.
    server.Send(Greeting).Expect(Login).Send("1 OK done\r\n");
    ScriptLoginTail(server);
    IMAPSocket s;
    Events events(s);
    Prepare(s, server);
    s.Connect();
    ASSERT_TRUE(WaitUntil([&] { return events.Has("TCPError"); }));
    EXPECT_EQ(events.events.last(), "TCPError: 102");
    // Connect is called again on the same object once the first connection has failed.
    s.Connect();
    ASSERT_TRUE(server.WaitDone()) << server.Failure().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return events.Has("LoggedIn"); }));
    // Connections() counts the connections the server accepted, one for each Connect.
    EXPECT_EQ(server.Connections(), 2);
}

// Only OK or PREAUTH opens a session. Any other first line ends it at once: nothing is sent,
// the connection is closed, and the server's words come as a refused greeting, not as a
// refused login (no credentials went out); a LOGOUT asked for afterwards ends at once too.
TEST(IMAPSocket, AGreetingOtherThanOkOrPreauthEndsTheSessionAtOnce) {
    const struct {
        const char* name;
        QByteArray greeting;
        QString told; // "" for a greeting that logs in
    } rows[] = {
        {"BYE from a server at its connection limit", "* BYE too busy\r\n", "too busy"},
        {"NO with a response code", "* NO [UNAVAILABLE] down for maintenance\r\n", "down for maintenance"},
        {"BAD", "* BAD what\r\n", "what"},
        {"BYE without words", "* BYE\r\n", "* BYE"},
        {"a long refusal is cut", "* BYE " + QByteArray(1000, 'x') + "\r\n", QString(300, u'x')},
        {"a long refusal is cut before a character it cannot hold whole",
         "* BYE " + QByteArray(299, 'x') + "\xc3\xa9 and more\r\n", QString(299, u'x')},
        {"a long line of another kind is cut before a character it cannot hold whole",
         QByteArray(298, 'y') + "\xe2\x82\xac tail\r\n", QString(298, u'y')},
        {"an untagged response of another kind", "* 3 EXISTS\r\n", "* 3 EXISTS"},
        {"BYE followed by OK in the same write", "* BYE busy\r\n" + Greeting, "busy"},
        {"bytes of another protocol", "HTTP/1.1 400 Bad Request\r\n", "HTTP/1.1 400 Bad Request"},
        {"a tagged reply first", "1 OK LOGIN completed\r\n", "1 OK LOGIN completed"},
        {"a continuation first", "+ go ahead\r\n", "+ go ahead"},
        {"an unterminated quoted string", "\"unterminated\r\n", "\"unterminated"},
        {"an empty line", "\r\n", "The server greeted with an empty line."},
        {"binary bytes", QByteArray("\0\xff\x01 x\r\n", 7), QString::fromUtf8(QByteArray("\0\xff\x01 x", 5))},
        {"OK still logs in", Greeting, ""},
        {"ok in small letters still logs in", "* ok [CAPABILITY IMAP4rev1 AUTH=PLAIN] hi\r\n", ""},
        {"PREAUTH still skips the login", "* PREAUTH [CAPABILITY IMAP4rev1] welcome back\r\n", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedServer server;
        // PREAUTH rows send no LOGIN, so their login tail starts at tag 1 instead of 2.
        const bool preauth = row.greeting.startsWith("* PREAUTH");
        server.Send(row.greeting);
        if (row.told.isEmpty()) {
            if (!preauth)
                server.Expect(Login).Send("1 OK done\r\n");
            ScriptLoginTail(server, preauth ? 1 : 2);
        } else {
            server.ExpectClose(); // the server keeps the connection open; the client closes it
        }
        IMAPSocket s;
        Events events(s);
        Prepare(s, server);
        // The watchdog would end the session too, but much later.
        s.SetSilenceTimeout(60000);
        s.SetDeadline(600000);
        s.Connect();
        ASSERT_TRUE(server.WaitDone()) << server.Failure().toStdString();
        if (row.told.isEmpty()) {
            ASSERT_TRUE(WaitUntil([&] { return events.Has("LoggedIn"); }));
            EXPECT_EQ(events.events,
                      QStringList({"Progress: Connecting...", "Progress: Logging In...", "LoggedIn"}));
            continue;
        }
        ASSERT_TRUE(WaitUntil([&] { return events.Has("GreetingRefused"); }));
        // No "Logging In" progress line appears, because the greeting was refused before any
        // credentials were needed.
        EXPECT_EQ(events.events, QStringList({"Progress: Connecting...", "GreetingRefused: " + row.told}));
        EXPECT_FALSE(s.IsConnected());
        EXPECT_TRUE(server.Received().isEmpty()) << server.Received().toStdString();
        // What a check does next: log out. It ends without a word to the server.
        s.DisconnectFromServer();
        ASSERT_TRUE(WaitUntil([&] { return events.Has("Disconnected"); }));
        SpinEventLoop(50);
        // Logging out after a refused greeting still gives its progress line and Disconnected, but
        // no LOGOUT goes out.
        EXPECT_EQ(events.events, QStringList({"Progress: Connecting...", "GreetingRefused: " + row.told,
                                              "Progress: Logging Out...", "Disconnected"}));
        EXPECT_TRUE(server.Received().isEmpty());
    }
}

// A status response's words (OK, NO, BAD, BYE; tagged or not) are text for a person: a "{n}"
// ending them announces no literal, so the line after it is the next response and the server's
// words come at once. Inside the code's brackets a literal is still read as part of the code.
TEST(IMAPSocket, BracesEndingAStatusLineAreTextNotALiteral) {
    // ListMessages on UIDs 1, 2 and 3 is sent as the range 1:3, under tag 4 after the login tail.
    const QByteArray listingLine = "4 UID FETCH 1:3 (UID FLAGS INTERNALDATE RFC822.SIZE ENVELOPE)\r\n";
    // Each FETCH row uses the UID as its sequence number too.
    const auto row = [](int uid) {
        return "* " + QByteArray::number(uid) + " FETCH (UID " + QByteArray::number(uid) +
               " FLAGS () INTERNALDATE \"d\" RFC822.SIZE 5 ENVELOPE (NIL \"s\" NIL NIL NIL NIL NIL NIL NIL "
               "NIL))\r\n";
    };
    // The 2 passed here comes back as the last number of every MessageListed event and of
    // ListingCompleted.
    const auto listing = [](IMAPSocket& s) { s.ListMessages(QList<quint32>{1, 2, 3}, 2, true); };
    const QStringList listed = {"MessageListed 1 1 2", "MessageListed 2 2 2", "MessageListed 3 3 2",
                                "ListingCompleted 2"};
    const struct {
        const char* name;
        QByteArray greeting;
        QByteArray loginReply;                    // "" when the greeting ends the session
        std::function<void(IMAPSocket&)> command; // after the login
        QByteArray line;                          // the command's line, tag 4
        QByteArray answer;
        QStringList ending; // the events, progress texts aside
    } rows[] = {
        {"an alert ending in {5} amid a listing keeps every message", Greeting, "1 OK done\r\n", listing,
         listingLine, row(1) + "* OK [ALERT] mailbox 95% full {5}\r\n" + row(2) + row(3) + "4 OK done\r\n",
         QStringList{"LoggedIn"} + listed},
        {"an alert ending in {0} amid a listing keeps every message", Greeting, "1 OK done\r\n", listing,
         listingLine, row(1) + "* OK [ALERT] full {0}\r\n" + row(2) + row(3) + "4 OK done\r\n",
         QStringList{"LoggedIn"} + listed},
        {"an untagged NO ending in {5} amid a listing keeps every message", Greeting, "1 OK done\r\n",
         listing, listingLine, row(1) + row(2) + "* NO busy {5}\r\n" + row(3) + "4 OK done\r\n",
         QStringList{"LoggedIn"} + listed},
        {"LOGIN refused with words ending in {5}",
         Greeting,
         "1 NO [UNAVAILABLE] retry in {5}\r\n",
         nullptr,
         "",
         "",
         {"LoginFailed: retry in {5}"}},
        {"LOGIN refused by a BAD ending in {12}",
         Greeting,
         "1 BAD what is {12}\r\n",
         nullptr,
         "",
         "",
         {"LoginFailed: what is {12}"}},
        {"EXAMINE refused with words ending in {5}",
         Greeting,
         "1 OK done\r\n",
         [](IMAPSocket& s) { s.SelectMailbox("INBOX", true); },
         "4 EXAMINE \"INBOX\"\r\n",
         "4 NO [UNAVAILABLE] retry in {5}\r\n",
         {"LoggedIn", "ProtocolError: EXAMINE \"INBOX\" / retry in {5}"}},
        {"a greeting BYE ending in {5}",
         "* BYE busy {5}\r\n",
         "",
         nullptr,
         "",
         "",
         {"GreetingRefused: busy {5}"}},
        {"a greeting OK ending in {5} still logs in",
         "* OK [CAPABILITY IMAP4rev1] hi {5}\r\n",
         "1 OK done\r\n",
         nullptr,
         "",
         "",
         {"LoggedIn"}},
        {"alert code never closed mid-listing", Greeting, "1 OK done\r\n", listing, listingLine,
         row(1) + "* OK [ALERT mailbox 95% full {5}\r\n" + row(2) + row(3) + "4 OK done\r\n",
         QStringList{"LoggedIn"} + listed},
        {"LOGIN refusal with an unclosed code ending in braces",
         Greeting,
         "1 NO [ALERT account locked {5}\r\n",
         nullptr,
         "",
         "",
         {"LoginFailed: [ALERT account locked {5}"}},
        {"greeting BYE with an unclosed code",
         "* BYE [ALERT too busy {5}\r\n",
         "",
         nullptr,
         "",
         "",
         {"GreetingRefused: [ALERT too busy {5}"}},
        {"bracket inside a quoted charset",
         Greeting,
         "1 OK done\r\n",
         [](IMAPSocket& s) { s.SearchMailbox("UNSEEN", false); },
         "4 SEARCH UNSEEN\r\n",
         // Taken for the code's end, the quoted "]" would let the literal pass for the reply.
         "* NO [BADCHARSET (\"a]b\" {13}\r\n4 OK searched)] unknown\r\n"
         "4 NO [BADCHARSET (\"x\\\"]\" {5}\r\nUTF-8)] no {7}\r\n",
         {"LoggedIn", "ProtocolError: SEARCH UNSEEN / no {7}"}},
        {"refusal with 101 parentheses",
         Greeting,
         "1 NO locked " + QByteArray(101, '(') + "\r\n",
         nullptr,
         "",
         "",
         {"LoginFailed: locked " + QString(101, u'(')}},
        {"refusal with 101 brackets",
         Greeting,
         "1 NO locked " + QByteArray(101, '[') + "\r\n",
         nullptr,
         "",
         "",
         {"LoginFailed: locked " + QString(101, u'[')}},
        {"refusal with an unknown code nested 101 deep",
         Greeting,
         "1 OK done\r\n",
         [](IMAPSocket& s) { s.SelectMailbox("INBOX", true); },
         "4 EXAMINE \"INBOX\"\r\n",
         "4 NO [X " + QByteArray(101, '(') + "] busy\r\n",
         {"LoggedIn", "ProtocolError: EXAMINE \"INBOX\" / busy"}},
        {"greeting BYE with 101 parentheses",
         "* BYE busy " + QByteArray(101, '(') + "\r\n",
         "",
         nullptr,
         "",
         "",
         {"GreetingRefused: busy " + QString(101, u'(')}},
        {"a literal inside BADCHARSET's brackets is still read",
         Greeting,
         "1 OK done\r\n",
         [](IMAPSocket& s) { s.SearchMailbox("UNSEEN", false); },
         "4 SEARCH UNSEEN\r\n",
         // Read as a line of its own, the literal's content would complete the search.
         "* NO [BADCHARSET ({13}\r\n4 OK searched)] unknown {3}\r\n4 NO [BADCHARSET ({5}\r\nUTF-8)] no "
         "{7}\r\n",
         {"LoggedIn", "ProtocolError: SEARCH UNSEEN / no {7}"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        ScriptedServer server;
        server.Send(row.greeting);
        if (row.loginReply.isEmpty()) {
            server.ExpectClose();
        } else {
            // Only an OK to LOGIN goes on to LIST and NAMESPACE. A NO or BAD ends the script at
            // the login.
            server.Expect(Login).Send(row.loginReply);
            if (row.loginReply.startsWith("1 OK"))
                ScriptLoginTail(server);
        }
        if (row.command)
            server.Expect(row.line).Send(row.answer);
        IMAPSocket s;
        Events events(s);
        Prepare(s, server);
        // What a check sets: were a "{n}" awaited as a literal, the silence limit would end it.
        s.SetSilenceTimeout(60000);
        if (row.command)
            QObject::connect(&s, &IMAPSocket::LoggedIn, [&] { row.command(s); });
        s.Connect();
        ASSERT_TRUE(server.WaitDone()) << server.Failure().toStdString();
        // The negative lookahead keeps every event except the progress lines.
        const auto told = [&] { return events.events.filter(QRegularExpression("^(?!Progress: )")); };
        ASSERT_TRUE(WaitUntil([&] { return told().size() >= row.ending.size(); }))
            << events.events.join('\n').toStdString();
        SpinEventLoop(20);
        EXPECT_EQ(told(), row.ending);
        // A refused EXAMINE or SEARCH becomes a ProtocolError but does not close the connection.
        if (row.ending.last().startsWith("ProtocolError")) {
            EXPECT_TRUE(s.IsConnected());
        }
    }
}

// A LOGOUT asked for while the connection is still being made ends it at once.
TEST(IMAPSocket, LogoutBeforeTheConnectionIsOpenEndsItAtOnce) {
    ScriptedServer server; // accepts, then says nothing
    IMAPSocket s;
    Events events(s);
    Prepare(s, server);
    s.Connect();
    s.DisconnectFromServer();
    ASSERT_TRUE(WaitUntil([&] { return events.Has("Disconnected"); }));
    // The long pause checks that no late event follows, such as a TCPError from the abandoned
    // connection.
    SpinEventLoop(100);
    EXPECT_EQ(events.events,
              QStringList({"Progress: Connecting...", "Progress: Logging Out...", "Disconnected"}));
    EXPECT_FALSE(s.IsConnected());
}

// Binary bytes, unbalanced parentheses and braces, an unterminated quote, an empty untagged line,
// a very long message number and text ending in a brace are all read past. The "+" before the
// LOGIN reply also gets no answer, and the login still completes.
TEST(IMAPSocket, GarbageLinesAfterTheGreetingAreSurvived) {
    LogCapture log;
    ScriptedServer server;
    server
        .Send(Greeting + QByteArray("\0\xff\x01", 3) +
              " binary\r\n)))\r\n{\r\n}\r\n((((\r\n\"unterminated\r\n* \r\n\r\n" +
              "* 12345678901234567890 EXISTS\r\n* NO text ends in a brace}\r\n")
        .Expect(Login)
        .Send("+\r\n1 OK done\r\n");
    ScriptLoginTail(server);
    IMAPSocket s;
    Events events(s);
    Prepare(s, server);
    s.Connect();
    ASSERT_TRUE(server.WaitDone()) << server.Failure().toStdString();
    EXPECT_TRUE(WaitUntil([&] { return events.Has("LoggedIn"); }));
}

// With a 300 ms connect time, a server that never greets, or never answers the TLS handshake when
// SetSecure is on, ends in TCPError 103 and a closed socket.
TEST(IMAPSocket, ServerThatNeverAnswersTimesOutWith103) {
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "TLS handshake unanswered" : "no greeting");
        ScriptedServer server; // accepts, then says nothing
        IMAPSocket s;
        Events events(s);
        Prepare(s, server);
        s.SetSecure(tls);
        s.SetConnectTimeout(300);
        s.Connect();
        ASSERT_TRUE(WaitUntil([&] { return events.Has("TCPError"); }));
        EXPECT_EQ(events.events.last(), "TCPError: 103");
        EXPECT_FALSE(s.IsConnected());
    }
}

// A greeting limit of its own replaces the connect time for the greeting, and is told when it
// strikes.
TEST(IMAPSocket, GreetingLimitOfItsOwnHolds) {
    const struct {
        const char* name;
        int greetAfterMs; // 0: never
        const char* outcome;
        IMAPSocket::Limit limit;
    } rows[] = {
        {"a greeting later than the connect time but within its limit is taken", 700, "GreetingRefused: busy",
         IMAPSocket::Limit::None},
        {"no greeting within its limit ends the connection", 0, "TCPError: 103", IMAPSocket::Limit::Greeting},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedServer server;
        // A greeting 700 ms after accepting is past the 300 ms connect time but inside the 1500 ms
        // greeting limit. A row with no greeting at all hits that limit.
        if (row.greetAfterMs > 0)
            server.Run([&server, after = row.greetAfterMs] {
                QTimer::singleShot(after, &server, [&server] { server.Send("* BYE busy\r\n"); });
            });
        IMAPSocket s;
        Events events(s);
        Prepare(s, server);
        s.SetConnectTimeout(300);
        s.SetGreetingTimeout(1500);
        s.Connect();
        // The wait is widened to 5000 ms because the greeting limit alone is 1500 ms.
        ASSERT_TRUE(WaitUntil([&] { return events.Has("TCPError") || events.Has("GreetingRefused"); }, 5000));
        EXPECT_EQ(events.events.last(), row.outcome);
        // LimitPassed names which limit ended the connection, and None when the greeting came in
        // time.
        EXPECT_EQ(int(s.LimitPassed()), int(row.limit));
    }
}

// The probe listens on port 0 to get a free port from the system and closes it when its scope
// ends. The later connection to that port is then refused and must be reported as 103.
TEST(IMAPSocket, RefusedConnectionIs103) {
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    LogCapture log;
    IMAPSocket s;
    Events events(s);
    s.SetAddress("127.0.0.1");
    s.SetPort(port);
    s.Connect();
    ASSERT_TRUE(WaitUntil([&] { return events.Has("TCPError"); }));
    EXPECT_EQ(events.events.last(), "TCPError: 103");
    EXPECT_EQ(s.LastErrorCode(), 103);
    // The refusal is also logged, under the underlying SecureSocket's error code.
    EXPECT_TRUE(log.contains("SecureSocket error 103"));
}

// Disconnect runs as soon as LOGIN has been received, before any reply, so the LOGOUT takes tag 2.
// The server's close without an answer must then raise no TCPError.
TEST(IMAPSocket, TCPErrorIsMutedAfterDisconnect) {
    ScriptedServer server;
    IMAPSocket s;
    Events events(s);
    // The server drops the line without answering the LOGOUT.
    server.Send(Greeting).Expect(Login).Run([&] { s.Disconnect(); }).Expect("2 LOGOUT\r\n").Close();
    Prepare(s, server);
    s.Connect();
    ASSERT_TRUE(server.WaitDone()) << server.Failure().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return !s.IsConnected(); }));
    SpinEventLoop(20);
    EXPECT_FALSE(events.Has("TCPError"));
}

// An exception thrown by a slot during the NAMESPACE reply is caught and logged with the handler's
// name. The CAPABILITY response behind it in the same read is still parsed, which the X-AFTER
// check proves.
TEST(IMAPSocket, ExceptionInAHandlerEndsOnlyThatResponse) {
    LogCapture log;
    ScriptedServer server;
    server.Send(Greeting).Expect(Login).Send("1 OK done\r\n");
    server.Expect(List)
        .Send("* LIST (\\Noselect) \"/\" \"\"\r\n2 OK LIST completed\r\n")
        .Expect(Namespace)
        // All in one write: the reply whose handler throws, and a response behind it.
        .Send("3 OK NAMESPACE completed\r\n* CAPABILITY IMAP4rev1 X-AFTER\r\n");
    IMAPSocket s;
    QObject::connect(&s, &IMAPSocket::LoggedIn, [] { throw std::runtime_error("handler failed"); });
    Prepare(s, server);
    s.Connect();
    ASSERT_TRUE(server.WaitDone()) << server.Failure().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return s.Capabilities().contains("X-AFTER"); }));
    // The log line joins the handler location and the exception's what() text.
    EXPECT_TRUE(log.contains("IMAPSocket.ProcessLogin. (handler failed)"));
}

// Each limit closes the connection with TCPError 104. The over-long line is rejected without a CR
// LF, because the limit is passed before any line end arrives.
TEST(IMAPSocket, ProtocolLimitsCloseTheConnectionWith104) {
    const struct {
        const char* name;
        QByteArray bytes;
    } rows[] = {
        {"line longer than the limit", QByteArray("* OK ") + QByteArray(IMAPAtom::MaxLineLength + 10, 'x')},
        {"literal announced beyond the limit", "* LIST () \"/\" {99999999999}\r\n"},
        {"literal just past the limit",
         "* LIST () \"/\" {" + QByteArray::number(IMAPAtom::MaxLiteralSize + 1) + "}\r\n"},
        {"literal beyond the limit inside a status code", "* NO [BADCHARSET ({99999999999}\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        ScriptedServer server;
        server.Send(row.bytes);
        IMAPSocket s;
        Events events(s);
        Prepare(s, server);
        s.Connect();
        ASSERT_TRUE(WaitUntil([&] { return events.Has("TCPError"); }));
        EXPECT_EQ(events.events.last(), "TCPError: 104");
        EXPECT_FALSE(s.IsConnected());
    }
}

// One stream with several responses, literals (empty, holding CR LF, two in one response, one
// inside a status code, one after a quoted "]" in that code), status words ending in braces, a
// code never closed and a tagged reply: however it is cut into reads, the connection must read
// the same responses.
TEST(IMAPSocket, EverySplitPointGivesTheSameResponses) {
    // The CAPABILITY line's empty literal {0} is followed by " IDLE", so the capabilities become
    // IMAP4REV1 and IDLE and replace the AUTH=PLAIN list from the greeting. The LIST line's
    // literals {1} and {4} give the delimiter "." and the root "root". Each BADCHARSET literal {6}
    // holds CR LF } CR LF {. The status lines that end in braces are plain text.
    const QByteArray stream = "* OK [ALERT] {3}\r\n"
                              "* OK [ALERT mailbox 95% full {5}\r\n"
                              "* LIST () {1}\r\n. {4}\r\nroot\r\n"
                              "* CAPABILITY IMAP4rev1 {0}\r\n IDLE\r\n"
                              "* NO [BADCHARSET ({6}\r\n\r\n}\r\n{ UTF-8)] {2}\r\n"
                              "* NO [BADCHARSET (\"a\\\"]b\" {6}\r\n\r\n}\r\n{ \"]\")] {2}\r\n"
                              "1 NO [ALERT] bad pass word {9}\r\n";
    struct Result {
        QStringList events;
        QByteArray delimiter, root;
        QByteArrayList capabilities;
    };
    auto run = [&](const QList<qsizetype>& cuts) {
        ScriptedServer server;
        server.Send(Greeting).Expect(Login).Send(stream, cuts);
        IMAPSocket s;
        Events events(s);
        Prepare(s, server);
        s.Connect();
        EXPECT_TRUE(server.WaitDone()) << server.Failure().toStdString();
        EXPECT_TRUE(WaitUntil([&] { return events.Has("LoginFailed"); }));
        return Result{events.events, s.MailboxDelimiter(), s.MailboxRoot(), s.Capabilities()};
    };
    // A run with no cuts sets the reference that every split must reproduce.
    const Result whole = run({});
    EXPECT_EQ(whole.events.last(), "LoginFailed: bad pass word {9}");
    EXPECT_EQ(whole.delimiter, ".");
    EXPECT_EQ(whole.root, "root");
    EXPECT_EQ(whole.capabilities, QByteArrayList({"IMAP4REV1", "IDLE"}));

    // This splits the stream once at every inner position, then once into single bytes.
    QList<QList<qsizetype>> cutsList;
    for (qsizetype at = 1; at < stream.size(); ++at)
        cutsList.append(QList<qsizetype>{at});
    cutsList.append(ScriptedServer::EveryByte(stream.size()));
    for (const auto& cuts : cutsList) {
        SCOPED_TRACE(cuts.size() == 1 ? "cut at " + std::to_string(cuts.first()) : std::string("every byte"));
        const Result r = run(cuts);
        EXPECT_EQ(r.events, whole.events);
        EXPECT_EQ(r.delimiter, whole.delimiter);
        EXPECT_EQ(r.root, whole.root);
        EXPECT_EQ(r.capabilities, whole.capabilities);
        // The loop stops at the first failing split so that one bug does not repeat for hundreds
        // of positions.
        if (testing::Test::HasFailure())
            break;
    }
}

// Port 0 becomes 143 for plain connections and 993 for secure ones, while an explicit port is kept
// either way. The ".invalid" name never resolves, so Connect only has to settle the port, which is
// read straight after it.
TEST(IMAPSocket, PortZeroBecomesTheProtocolsPort) {
    const struct {
        int port;
        bool secure;
        int expected;
    } rows[] = {{0, false, 143}, {0, true, 993}, {143, true, 143}, {1143, false, 1143}};
    for (const auto& row : rows) {
        IMAPSocket s;
        s.SetAddress("no-such-host.invalid"); // reaches no real server on those ports
        s.SetPort(row.port);
        s.SetSecure(row.secure);
        s.Connect();
        EXPECT_EQ(s.Port(), row.expected);
        s.Disconnect();
    }
}

// Port 993 makes the client open with TLS although SetSecure was never called. The peer's first
// two bytes are checked to be a handshake record, not an IMAP line.
TEST(IMAPSocket, Port993AlwaysSpeaksTLS) {
    QTcpServer server;
    // A port that is already taken, or needs privileges here, skips the test instead of failing
    // it.
    if (!server.listen(QHostAddress::LocalHost, 993))
        GTEST_SKIP() << "port 993 is not free here";
    IMAPSocket s;
    s.SetAddress("127.0.0.1");
    s.SetPort(993);
    s.SetConnectTimeout(2000);
    s.Connect();
    ASSERT_TRUE(WaitUntil([&] { return server.hasPendingConnections(); }));
    QTcpSocket* peer = server.nextPendingConnection();
    // The client assembles its trust store before its first record: slow under sanitizers on a
    // loaded machine, so the wait is generous.
    ASSERT_TRUE(WaitUntil([&] { return peer->bytesAvailable() >= 2; }, 90000));
    EXPECT_EQ(peer->peek(2), QByteArray("\x16\x03", 2)); // a TLS handshake record, not plain text
    s.Disconnect();
}

// The longest line allowed is read whole, however the reads cut it; one byte more closes the
// connection. Also catches a line end found in bytes already searched once.
TEST(IMAPSocket, LineLengthLimitHoldsAcrossReads) {
    const QByteArray head = "* CAPABILITY IMAP4rev1 ";
    // The line is built as head plus X's, so it holds exactly MaxLineLength bytes (or one more)
    // before its CR LF.
    const qsizetype longest = IMAPAtom::MaxLineLength;
    const struct {
        const char* name;
        qsizetype length; // of the line without CR LF
        bool cutInPieces;
        const char* outcome;
    } rows[] = {
        {"longest line in one read", longest, false, "LoginFailed: no"},
        {"longest line in many reads", longest, true, "LoginFailed: no"},
        {"one byte too long in one read", longest + 1, false, "TCPError: 104"},
        {"one byte too long in many reads", longest + 1, true, "TCPError: 104"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        // row.length - head.size() fills the rest, so the length without CR LF is exactly
        // row.length.
        const QByteArray line = head + QByteArray(row.length - head.size(), 'X') + "\r\n";
        const QByteArray bytes = line + "1 NO no\r\n";
        QList<qsizetype> cuts;
        if (row.cutInPieces) {
            // In the cut rows the bytes arrive in pieces of 100000, plus one cut between the
            // line's CR and its LF.
            for (qsizetype at = 100000; at < bytes.size(); at += 100000)
                cuts.append(at);
            cuts.append(line.size() - 1); // between CR and LF
        }
        // The CR LF cut is appended last, so the list is sorted before it is used as split points.
        std::sort(cuts.begin(), cuts.end());
        ScriptedServer server;
        server.Send(Greeting).Expect(Login).Send(bytes, cuts);
        IMAPSocket s;
        Events events(s);
        Prepare(s, server);
        s.Connect();
        ASSERT_TRUE(WaitUntil([&] { return events.Has("LoginFailed") || events.Has("TCPError"); }));
        // A line within the limit is read and followed by the "1 NO no" reply, which gives
        // LoginFailed. One byte over gives TCPError 104 whether it arrives whole or in pieces.
        EXPECT_EQ(events.events.last(), row.outcome);
    }
}

// A handler that runs an event loop of its own (a modal dialog, say) while more bytes arrive:
// those bytes are read once it returns, without waiting for yet more to come.
TEST(IMAPSocket, BytesArrivingWhileAHandlerRunsAnEventLoopAreRead) {
    ScriptedServer server;
    server.Send(Greeting).Expect(Login).Send("1 OK done\r\n");
    ScriptLoginTail(server);
    server.Expect("4 UID FETCH 1:* (UID RFC822.SIZE)\r\n").Send("* 1 FETCH (UID 1 RFC822.SIZE 5)\r\n");
    IMAPSocket s;
    Events events(s);
    QObject::connect(&s, &IMAPSocket::LoggedIn, [&] { s.ListMessages(QByteArray("1:*"), 0, true); });
    bool nested = false;
    QObject::connect(&s, &IMAPSocket::MessageListed, [&] {
        if (nested)
            return;
        nested = true;
        server.Send("* 2 FETCH (UID 2 RFC822.SIZE 5)\r\n4 OK done\r\n");
        WaitUntil([&] { return server.Done(); }); // the rest arrives inside this handler
        SpinEventLoop(50);
    });
    Prepare(s, server);
    s.Connect();
    ASSERT_TRUE(WaitUntil([&] { return events.Has("ListingCompleted"); }));
    // mid(3) skips the two progress lines and LoggedIn. The final 0 in each event is the 0 passed
    // to ListMessages.
    EXPECT_EQ(events.events.mid(3), QStringList({"Progress: Getting Message List...", "MessageListed 1 1 0",
                                                 "MessageListed 2 2 0", "ListingCompleted 0"}));
}

// Every way a server can end (or fail to end) a LOGOUT ends the connection, once, soon.
TEST(IMAPSocket, LogoutEndsTheConnectionWhateverTheServerDoes) {
    const struct {
        const char* name;
        QByteArray answer;    // to "4 LOGOUT"
        bool serverCloses;    // after the answer
        bool disconnectAgain; // the Disconnected handler calls Disconnect
        QStringList tail;     // events after LoggedIn
    } rows[] = {
        {"answered, left open, handler disconnects again",
         "* BYE bye\r\n4 OK done\r\n",
         false,
         true,
         {"Progress: Logging Out...", "Disconnected"}},
        {"BYE, then closed without the tagged reply",
         "* BYE bye\r\n",
         true,
         false,
         {"Progress: Logging Out...", "Disconnected"}},
        {"no answer at all", "", false, false, {"Progress: Logging Out...", "Disconnected"}},
        {"closed without BYE or reply", "", true, false, {"Progress: Logging Out...", "TCPError: 102"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        ScriptedServer server;
        server.Send(Greeting).Expect(Login).Send("1 OK done\r\n");
        ScriptLoginTail(server);
        server.Expect("4 LOGOUT\r\n");
        if (!row.answer.isEmpty())
            server.Send(row.answer);
        if (row.serverCloses)
            server.Close();
        else
            server.ExpectClose(); // the client closes; a second LOGOUT would show as unexpected bytes
        IMAPSocket s;
        // When the server never answers, the 300 ms logout limit ends the connection as
        // Disconnected.
        s.SetLogoutTimeout(300);
        Events events(s);
        QObject::connect(&s, &IMAPSocket::LoggedIn, [&] { s.DisconnectFromServer(); });
        QObject::connect(&s, &IMAPSocket::Disconnected, [&] {
            if (row.disconnectAgain)
                s.Disconnect();
        });
        Prepare(s, server);
        s.Connect();
        ASSERT_TRUE(server.WaitDone()) << server.Failure().toStdString();
        // Five events means the three of the login plus the two of the row's tail.
        ASSERT_TRUE(WaitUntil([&] { return !s.IsConnected() && events.events.size() >= 5; }));
        // This pause is longer than the logout limit, so a late second Disconnected or TCPError
        // would be caught.
        SpinEventLoop(400);
        EXPECT_EQ(events.events.mid(3), row.tail);
        // Even when the Disconnected handler calls Disconnect again, only one LOGOUT goes out.
        EXPECT_EQ(server.Received().count("LOGOUT"), 1);
    }
}

// A command's time limit holds however the server keeps the connection busy: rows trickling in
// forever, or a long run of responses in one read, each taking its handler a while.
TEST(IMAPSocket, CommandTimeLimitHoldsBetweenResponses) {
    const struct {
        const char* name;
        // Forty rows with a 50 ms sleep in each handler take about 2000 ms. That is far past the
        // 300 ms limit, so the limit must be checked between responses of the same read.
        bool trickle; // one row every 100 ms; else forty rows in one write
    } rows[] = {{"one row every 100 ms, never the tagged reply", true},
                {"forty rows in one write, each handled slowly", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        ScriptedServer server;
        server.Send(Greeting).Expect(Login).Send("1 OK done\r\n");
        ScriptLoginTail(server);
        QByteArray forty;
        for (int i = 1; i <= 40; ++i)
            forty +=
                "* " + QByteArray::number(i) + " FETCH (UID " + QByteArray::number(i) + " RFC822.SIZE 5)\r\n";
        server.Expect("4 UID FETCH 1:* (UID RFC822.SIZE)\r\n")
            .Send(row.trickle ? QByteArray("* 1 FETCH (UID 1 RFC822.SIZE 5)\r\n") : forty);
        IMAPSocket s;
        s.SetCommandTimeout(300);
        Events events(s);
        int listed = 0;
        QObject::connect(&s, &IMAPSocket::LoggedIn, [&] { s.ListMessages(QByteArray("1:*"), 0, true); });
        QObject::connect(&s, &IMAPSocket::MessageListed, [&] {
            ++listed;
            // In the trickle case each handled row schedules the next one 100 ms later, so bytes
            // keep arriving but the tagged reply never comes.
            if (row.trickle)
                QTimer::singleShot(100, &server, [&server, n = listed + 1] {
                    server.Send("* " + QByteArray::number(n) + " FETCH (UID " + QByteArray::number(n) +
                                " RFC822.SIZE 5)\r\n");
                });
            else
                QThread::msleep(50);
        });
        Prepare(s, server);
        s.Connect();
        ASSERT_TRUE(WaitUntil([&] { return events.Has("TCPError"); }, 5000));
        EXPECT_EQ(events.events.last(), "TCPError: 103");
        // At about 50 ms a row, the limit strikes after a handful of rows. Staying under 20 leaves
        // room for a slow machine while still catching a limit that was never checked.
        EXPECT_LT(listed, 20);
        EXPECT_FALSE(s.IsConnected());
        EXPECT_TRUE(log.contains("no reply to UID FETCH within 300 ms"));
    }
}

// The session's watchdog: silence counts only while the server owes an answer, bytes on their
// way count as an answer, the deadline holds however busy the server keeps the connection, and
// a command sent in parts has one time limit for all of them. The limit that struck is told.
TEST(IMAPSocket, WatchdogEndsSilentSlowAndEndlessSessionsOnly) {
    QList<quint32> odd;
    for (quint32 uid = 1; uid < 8000; uid += 2)
        odd.append(uid);
    // The odd UIDs from 1 to 7999 are 4000 numbers with no runs to compress into ranges. The set
    // is therefore too long for one line and is split into three pieces, which go out as three UID
    // FETCH commands.
    const QByteArrayList pieces = IMAPSocket::SplitMessageSet(IMAPSocket::NumberList(odd));
    ASSERT_EQ(pieces.size(), 3);
    // line(tag, piece) builds the command line for one piece. SlowParts expects the first piece as
    // tag 4 and the second as tag 5.
    const auto line = [&](int tag, int piece) {
        return QByteArray::number(tag) + " UID FETCH " + pieces[piece] + " (UID RFC822.SIZE)\r\n";
    };

    enum Case { SilentAfterLogin, Trickle, IdleBetweenCommands, LateCommand, SlowParts };
    using Limit = IMAPSocket::Limit;
    const struct {
        const char* name;
        Case what;
        int silenceMs, deadlineMs, commandMs;
        bool cut;
        Limit limit; // the one that struck
    } rows[] = {
        {"silent server after the login is cut at the silence limit", SilentAfterLogin, 300, 0, 0, true,
         Limit::Silence},
        {"a silence ending shortly before the deadline is told as the silence", SilentAfterLogin, 300, 400, 0,
         true, Limit::Silence},
        {"rows trickling in keep silence away but not the deadline", Trickle, 300, 900, 0, true,
         Limit::Deadline},
        {"a connection idle between commands is not cut for silence", IdleBetweenCommands, 200, 0, 0, false,
         Limit::None},
        {"a command sent late in an idle stretch has the whole silence time", LateCommand, 400, 0, 0, false,
         Limit::None},
        {"a command sent in parts has one time limit for all its parts", SlowParts, 0, 0, 700, true,
         Limit::Command},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedServer server;
        IMAPSocket s;
        s.SetSilenceTimeout(row.silenceMs);
        s.SetDeadline(row.deadlineMs);
        s.SetCommandTimeout(row.commandMs);
        Events events(s);
        int listed = 0;
        server.Send(Greeting).Expect(Login);
        if (row.what == SilentAfterLogin) {
            // and then nothing
        } else {
            server.Send("1 OK done\r\n");
            ScriptLoginTail(server);
        }
        switch (row.what) {
        case SilentAfterLogin:
            break;
        case Trickle:
            server.Expect("4 UID FETCH 1:* (UID RFC822.SIZE)\r\n")
                .Send("* 1 FETCH (UID 1 RFC822.SIZE 5)\r\n");
            QObject::connect(&s, &IMAPSocket::LoggedIn, [&] { s.ListMessages(QByteArray("1:*"), 0, true); });
            QObject::connect(&s, &IMAPSocket::MessageListed, [&] {
                ++listed;
                QTimer::singleShot(100, &server, [&server, n = listed + 1] {
                    server.Send("* " + QByteArray::number(n) + " FETCH (UID " + QByteArray::number(n) +
                                " RFC822.SIZE 5)\r\n");
                });
            });
            break;
        case IdleBetweenCommands:
            server.Expect("4 NOOP\r\n").Send("4 OK done\r\n");
            QObject::connect(&s, &IMAPSocket::LoggedIn,
                             [&] { QTimer::singleShot(600, &s, [&] { s.Noop(); }); });
            break;
        case LateCommand:
            // Sent 300 ms after the last bytes, answered 250 ms later: within the limit of its own.
            server.Expect("4 NOOP\r\n").Run([&] {
                QTimer::singleShot(250, &server, [&] { server.Send("4 OK done\r\n"); });
            });
            QObject::connect(&s, &IMAPSocket::LoggedIn,
                             [&] { QTimer::singleShot(300, &s, [&] { s.Noop(); }); });
            break;
        case SlowParts:
            // Each part is answered after 400 ms: every part is within the limit, the whole is not.
            server.Expect(line(4, 0)).Run([&] {
                QTimer::singleShot(400, &server, [&] {
                    server.Send("4 OK done\r\n").Expect(line(5, 1)).Run([&] {
                        QTimer::singleShot(400, &server, [&] { server.Send("5 OK done\r\n"); });
                    });
                });
            });
            QObject::connect(&s, &IMAPSocket::LoggedIn, [&] { s.ListMessages(odd, 0, true); });
            break;
        }
        Prepare(s, server);
        s.Connect();
        if (row.cut) {
            ASSERT_TRUE(WaitUntil([&] { return events.Has("TCPError"); }, 5000));
            EXPECT_EQ(events.events.last(), "TCPError: 103");
            EXPECT_FALSE(s.IsConnected());
            // A command limit ends the connection but is not counted as a session time-out, so
            // TimedOut stays false only for SlowParts.
            EXPECT_EQ(s.TimedOut(), row.what != SlowParts); // the command limit is no session time-out
            EXPECT_EQ(int(s.LimitPassed()), int(row.limit));
        } else {
            ASSERT_TRUE(WaitUntil([&] { return events.Has("NoopSuccessful"); }, 5000));
            EXPECT_TRUE(s.IsConnected());
            EXPECT_FALSE(s.TimedOut());
            EXPECT_EQ(int(s.LimitPassed()), int(row.limit));
        }
        if (row.what == Trickle) {
            // Rows every 100 ms are well inside the 300 ms silence limit, so several are listed
            // before the 900 ms deadline cuts the connection.
            EXPECT_GE(listed, 4); // silence never struck while rows came
        }
        if (row.what == SlowParts) {
            EXPECT_FALSE(server.Received().contains(line(6, 2))); // the third part never went out
        }
        // In no row does a listing reach its tagged end.
        EXPECT_FALSE(events.Has("ListingCompleted"));
    }
}

// A new socket starts with connection type 0, an empty certificate password and no TLS. Setting
// the values keeps them, and the certificate password never appears in the log.
TEST(IMAPSocket, SecureSocketSettingsOfTheContractAreKept) {
    IMAPSocket s;
    EXPECT_EQ(s.ConnectionType(), 0);
    EXPECT_EQ(s.CertificatePassword(), "");
    EXPECT_FALSE(s.Secure());
    LogCapture log;
    s.SetConnectionType(3);
    s.SetCertificatePassword("client secret");
    EXPECT_EQ(s.ConnectionType(), 3);
    EXPECT_EQ(s.CertificatePassword(), "client secret");
    EXPECT_FALSE(log.contains("client secret"));
}
