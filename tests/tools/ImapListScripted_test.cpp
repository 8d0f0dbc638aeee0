// imap-list run as a program against a scripted server: what it prints for server values out
// of range or holding line breaks, and how it ends when the server ends the session oddly.

#include "support/QtPrinters.h"
#include "support/ScriptedServer.h"
#include "support/WaitUntil.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The session up to the listing's tagged reply; %ROWS stands for the untagged FETCH lines.
void ScriptSession(ScriptedServer& server, const QByteArray& rows) {
    // Each Expect compares bytes exactly, so the tags 1 to 8 and the quoting of every command are
    // part of what is tested. The LIST of the empty name and the NAMESPACE come before the full
    // LIST. The script stops after expecting LOGOUT, so each case appends its own reply and its
    // own way of ending.
    server.Send("* OK [CAPABILITY IMAP4rev1] hi\r\n")
        .Expect("1 LOGIN \"u\" \"p\"\r\n")
        .Send("1 OK done\r\n")
        .Expect("2 LIST \"\" \"\"\r\n")
        .Send("* LIST (\\Noselect) \"/\" \"\"\r\n2 OK done\r\n")
        .Expect("3 NAMESPACE\r\n")
        .Send("3 OK done\r\n")
        .Expect("4 LIST \"\" \"*\"\r\n")
        .Send("* LIST () \"/\" INBOX\r\n4 OK done\r\n")
        .Expect("5 EXAMINE \"INBOX\"\r\n")
        .Send("* 1 EXISTS\r\n5 OK [READ-ONLY] done\r\n")
        .Expect("6 UID FETCH 1:* (UID FLAGS INTERNALDATE RFC822.SIZE ENVELOPE)\r\n")
        .Send(rows + "6 OK done\r\n")
        .Expect("7 CLOSE\r\n")
        .Send("7 OK done\r\n")
        .Expect("8 LOGOUT\r\n");
}

QByteArray Row(const QByteArray& uid, const QByteArray& flags, const QByteArray& date,
               const QByteArray& size) {
    return "* 1 FETCH (UID " + uid + " FLAGS (" + flags + ") INTERNALDATE \"" + date + "\" RFC822.SIZE " +
           size + " ENVELOPE (NIL \"Hi\" ((NIL NIL \"a\" \"example.org\")) NIL NIL NIL NIL NIL NIL NIL))\r\n";
}

// A listing row whose subject is sent as a literal.
QByteArray LiteralSubjectRow(const QByteArray& subject) {
    // The literal's length is the subject's size in bytes, so for LongSubject the brace holds
    // 135540 (65535 + 4 + 1 + 70000).
    return "* 1 FETCH (UID 9 FLAGS () INTERNALDATE \"d\" RFC822.SIZE 5 ENVELOPE (NIL {" +
           QByteArray::number(subject.size()) + "}\r\n" + subject +
           " ((NIL NIL \"a\" \"example.org\")) NIL NIL NIL NIL NIL NIL NIL))\r\n";
}

// Longer than one piece of output, with a character beyond the BMP across the first border
// and a tab after it.
const QByteArray LongSubject = QByteArray(65535, 'a') + "\xf0\x9f\x98\x80\t" + QByteArray(70000, 'b');

// Starts imap-list with these arguments and the password "p" in its environment.
void StartImapList(QProcess& tool, const QStringList& args) {
    // The test's own environment is copied and only IMAP_PASSWORD is added; its value must match
    // the "p" that ScriptSession expects in LOGIN.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("IMAP_PASSWORD"), QStringLiteral("p"));
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(IMAP_LIST_PATH), args);
}

} // namespace

TEST(ImapListScripted, OutputColumnsAndEndsOfTheSession) {
    // Each row is one whole session. rows is what the FETCH sends, and logoutAnswer is what the
    // server writes after LOGOUT ("" for nothing). serverCloses chooses between Close and
    // ExpectClose, and code and out are the expected exit code and standard output.
    const struct {
        const char* name;
        QByteArray rows;
        QByteArray logoutAnswer;
        bool serverCloses;
        int code;
        QString out;
    } cases[] = {
        {"size of twenty digits is read as 0", Row("1", "\\Seen", "d", "99999999999999999999"),
         "* BYE\r\n8 OK done\r\n", true, 0,
         "1\t\\Seen\t0\td\ta@example.org\tHi\n1 messages listed in INBOX\n"},
        {"line and C1 separators in the flags and date columns",
         Row("1", "\\Seen x\xe2\x80\xa8y",
             "a\xc2\x85"
             "b\xe2\x80\xa9",
             "5"),
         "* BYE\r\n8 OK done\r\n", true, 0,
         "1\t\\Seen x y\t5\ta b \ta@example.org\tHi\n1 messages listed in INBOX\n"},
        {"BYE then close after LOGOUT is a normal end", Row("2", "", "d", "5"), "* BYE logging out\r\n", true,
         0, "2\t\t5\td\ta@example.org\tHi\n1 messages listed in INBOX\n"},
        {"close right after the LOGOUT reply without BYE is a normal end", Row("2", "", "d", "5"),
         "8 OK done\r\n", true, 0, "2\t\t5\td\ta@example.org\tHi\n1 messages listed in INBOX\n"},
        {"subject longer than an output piece", LiteralSubjectRow(LongSubject), "* BYE\r\n8 OK done\r\n",
         true, 0,
         "9\t\t5\td\ta@example.org\t" + QString::fromUtf8(QByteArray(LongSubject).replace('\t', ' ')) +
             "\n1 messages listed in INBOX\n"},
        {"UID with a plus sign is no UID", Row("+12", "", "d", "5") + Row("13", "", "d", "5"),
         "* BYE\r\n8 OK done\r\n", true, 0, "13\t\t5\td\ta@example.org\tHi\n1 messages listed in INBOX\n"},
        {"an alert ending in braces amid the listing is text, not a literal",
         Row("1", "", "d", "5") + "* OK [ALERT] mailbox 95% full {5}\r\n" + Row("2", "", "d", "5") +
             Row("3", "", "d", "5"),
         "* BYE\r\n8 OK done\r\n", true, 0,
         "1\t\t5\td\ta@example.org\tHi\n2\t\t5\td\ta@example.org\tHi\n3\t\t5\td\ta@example.org\tHi\n"
         "3 messages listed in INBOX\n"},
        {"an alert code never closed, ending in braces, amid the listing is text",
         Row("1", "", "d", "5") + "* OK [ALERT mailbox 95% full {5}\r\n" + Row("2", "", "d", "5") +
             Row("3", "", "d", "5"),
         "* BYE\r\n8 OK done\r\n", true, 0,
         "1\t\t5\td\ta@example.org\tHi\n2\t\t5\td\ta@example.org\tHi\n3\t\t5\td\ta@example.org\tHi\n"
         "3 messages listed in INBOX\n"},
        {"LOGOUT answered, connection left open", Row("2", "", "d", "5"), "* BYE\r\n8 OK done\r\n", false, 0,
         "2\t\t5\td\ta@example.org\tHi\n1 messages listed in INBOX\n"},
        {"LOGOUT never answered", Row("2", "", "d", "5"), "", false, 0,
         "2\t\t5\td\ta@example.org\tHi\n1 messages listed in INBOX\n"},
        {"envelope wrapped in an extra pair of parentheses",
         "* 1 FETCH (UID 14935 (ENVELOPE (\"Mon, 7 Dec 2026 10:00:00 +0000\" \"subject\" "
         "((NIL NIL \"a\" \"example.org\")) NIL NIL NIL NIL NIL NIL NIL)) FLAGS () "
         "INTERNALDATE \"07-Dec-2026 10:00:00 +0000\" RFC822.SIZE 1234)\r\n" +
             Row("14936", "", "d", "5"),
         "* BYE\r\n8 OK done\r\n", true, 0,
         "14935\t\t1234\t07-Dec-2026 10:00:00 +0000\ta@example.org\tsubject\n"
         "14936\t\t5\td\ta@example.org\tHi\n2 messages listed in INBOX\n"},
        {"subject with a character split between encoded words and a charset with a language",
         "* 1 FETCH (UID 3 FLAGS () INTERNALDATE \"d\" RFC822.SIZE 5 ENVELOPE (NIL "
         "\"=?UTF-8?Q?pasi=C5=BEad=C4?= =?UTF-8?Q?=97jim=C5=B3?= =?ISO-8859-2*CS?Q?=A9=C8?=\" "
         "((\"=?ISO-8859-2*CS?Q?=A9?=\" NIL \"a\" \"example.org\")) NIL NIL NIL NIL NIL NIL NIL))\r\n",
         "* BYE\r\n8 OK done\r\n", true, 0,
         QString::fromUtf8("3\t\t5\td\t\"\u0160\" <a@example.org>\tpasi\u017Ead\u0117jim\u0173\u0160\u010C\n"
                           "1 messages listed in INBOX\n")},
        {"control characters and line separators in the sender and subject columns",
         "* 1 FETCH (UID 4 FLAGS () INTERNALDATE \"d\" RFC822.SIZE 5 ENVELOPE (NIL {3}\r\na\tb "
         "(({3}\r\nA\tB NIL \"a\" \"example.org\")(NIL NIL \"b\" \"example.org\")) "
         "NIL NIL NIL NIL NIL NIL NIL))\r\n"
         "* 2 FETCH (UID 5 FLAGS () INTERNALDATE \"d\" RFC822.SIZE 5 ENVELOPE (NIL \"=?UTF-8?Q?x=C2=85y?=\" "
         "((NIL NIL \"b\" {13}\r\nh\xe2\x80\xa8x.example)) NIL NIL NIL NIL NIL NIL NIL))\r\n",
         "* BYE\r\n8 OK done\r\n", true, 0,
         "4\t\t5\td\t\"A B\" <a@example.org>, b@example.org\ta b\n"
         "5\t\t5\td\tb@h x.example\tx y\n2 messages listed in INBOX\n"},
        {"byte-order mark before the date, bytes not UTF-8 and a C1 control in the sender",
         "* 1 FETCH (UID 6 FLAGS () INTERNALDATE {4}\r\n\xef\xbb\xbf"
         "d RFC822.SIZE 5 ENVELOPE (NIL \"s\" ((NIL NIL \"b\" {3}\r\nh\xffx)) NIL NIL NIL NIL NIL NIL "
         "NIL))\r\n"
         "* 2 FETCH (UID 7 FLAGS () INTERNALDATE \"d\" RFC822.SIZE 5 ENVELOPE (NIL \"s\" "
         "((\"=?UTF-8?Q?A=C2=85B_=E2=80=A9_=C3=A9?=\" NIL \"a\" \"b\")) NIL NIL NIL NIL NIL NIL NIL))\r\n",
         "* BYE\r\n8 OK done\r\n", true, 0,
         QString::fromUtf8("6\t\t5\td\tb@h\ufffdx\ts\n"
                           "7\t\t5\td\t\"A B   \u00e9\" <a@b>\ts\n2 messages listed in INBOX\n")},
    };
    // A fresh server per row gives each row its own port and script, so no row sees bytes left
    // from another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server;
        ScriptSession(server, c.rows);
        // An empty logoutAnswer writes nothing, so the tool's LOGOUT is never answered and the
        // tool must still end with code 0.
        if (!c.logoutAnswer.isEmpty())
            server.Send(c.logoutAnswer);
        // Close has the server end the connection itself; ExpectClose instead holds it open until
        // the tool closes it, covering a server that leaves the session open.
        if (c.serverCloses)
            server.Close();
        else
            server.ExpectClose();
        QProcess tool;
        // Arguments are host, port, user and mailbox; the password reaches the tool only through
        // its environment.
        StartImapList(tool, {ScriptedServer::Address(), QString::number(server.Port()), "u", "INBOX"});
        // Only the tool's end is awaited. Any byte it sent that differed from an Expect has
        // already been recorded in Failure.
        ASSERT_TRUE(WaitUntil([&] { return tool.state() == QProcess::NotRunning; }, 30000));
        EXPECT_EQ(server.Failure(), "");
        // Standard error is printed only when the exit code differs, to show the tool's own
        // reason.
        EXPECT_EQ(tool.exitCode(), c.code) << tool.readAllStandardError().toStdString();
        // Output is compared as decoded text, so each replaced separator, tab turned to a blank
        // and U+FFFD in the expected strings must match exactly.
        EXPECT_EQ(QString::fromUtf8(tool.readAllStandardOutput()), c.out);
    }
}

// A run ends on its own: at once when the server refuses at its greeting (and keeps the
// connection open), and at the silence limit when the server says nothing.
TEST(ImapListScripted, ARefusedGreetingOrASilentServerEndsTheRun) {
    // A greeting of "" sends nothing at all. The options come after the four usual arguments, and
    // the rows that must wait for silence use --silence 1 to keep that wait at one second.
    const struct {
        const char* name;
        QByteArray greeting; // "" for none
        bool loginAnswered;  // the LOGIN is awaited, then nothing is answered
        QStringList options;
        QString err;
    } cases[] = {
        {"BYE from a server at its connection limit",
         "* BYE too busy\r\n",
         false,
         {},
         "imap-list: GreetingRefused: too busy\n"},
        {"NO",
         "* NO [UNAVAILABLE] closed for maintenance\r\n",
         false,
         {},
         "imap-list: GreetingRefused: closed for maintenance\n"},
        {"no greeting",
         "",
         false,
         {"--silence", "1"},
         "imap-list: Timeout: no answer from the server for 1 s or more\n"},
        {"no reply to the login",
         "* OK [CAPABILITY IMAP4rev1] hi\r\n",
         true,
         {"--silence", "1"},
         "imap-list: Timeout: no answer from the server for 1 s or more\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server;
        // Without a greeting the script is only ExpectClose, so the server stays silent until the
        // tool gives up and closes.
        if (!c.greeting.isEmpty())
            server.Send(c.greeting);
        // The LOGIN is matched but never answered, so the silence limit is what ends this row.
        if (c.loginAnswered)
            server.Expect("1 LOGIN \"u\" \"p\"\r\n");
        server.ExpectClose();
        QProcess tool;
        StartImapList(tool,
                      QStringList{ScriptedServer::Address(), QString::number(server.Port()), "u", "INBOX"} +
                          c.options);
        ASSERT_TRUE(WaitUntil([&] { return tool.state() == QProcess::NotRunning; }, 20000));
        // WaitDone turns true once ExpectClose saw the tool close, or a step failed; on a time-out
        // the Failure text is printed.
        EXPECT_TRUE(server.WaitDone()) << server.Failure().toStdString();
        // A refused greeting and a silent server both give exit code 1, told apart only by the
        // text on standard error.
        EXPECT_EQ(tool.exitCode(), 1);
        EXPECT_EQ(QString::fromUtf8(tool.readAllStandardError()), c.err);
        EXPECT_EQ(tool.readAllStandardOutput(), "");
    }
}

TEST(ImapListScripted, ASilenceLimitThatIsNoNumberIsRefused) {
    // The four lists are a missing value, a non-number, 0 and 301.
    for (const QStringList& options : {QStringList{"--silence"}, QStringList{"--silence", "x"},
                                       QStringList{"--silence", "0"}, QStringList{"--silence", "301"}}) {
        QProcess tool;
        // Exit code 2 must come before any connection is tried, so the unused port 1 is never
        // reached.
        StartImapList(tool, QStringList{"127.0.0.1", "1", "u", "INBOX"} + options);
        // waitForFinished blocks without the event loop, which suffices because no scripted server
        // takes part here.
        ASSERT_TRUE(tool.waitForFinished(20000));
        EXPECT_EQ(tool.exitCode(), 2) << options.join(' ').toStdString();
    }
}

// A silence given above the greeting's default limit (30 s) holds for the greeting too: a late
// greeting is waited for, and a server that never greets is told as silent, not as one that
// could not be reached. The rows run side by side, each past 30 s.
TEST(ImapListScripted, ASilenceLongerThanTheDefaultGreetingLimitCoversTheGreeting) {
    const struct {
        const char* name;
        int greetAfterMs; // 0: never
        QStringList options;
        QString err;
    } cases[] = {
        {"greeting after 31 s under a silence of 40 s is waited for",
         31000,
         {"--silence", "40"},
         "imap-list: GreetingRefused: too busy\n"},
        {"no greeting under a silence of 31 s is told as the silence",
         0,
         {"--silence", "31"},
         "imap-list: Timeout: no answer from the server for 31 s or more\n"},
    };
    // Rows counts the cases, here 2, and sizes the arrays of servers and tools below.
    constexpr qsizetype Rows = sizeof cases / sizeof cases[0];
    std::unique_ptr<ScriptedServer> servers[Rows];
    std::unique_ptr<QProcess> tools[Rows];
    // Every row is started before any is awaited, so the two waits of over 30 s overlap instead of
    // adding up.
    for (qsizetype i = 0; i < Rows; ++i) {
        servers[i] = std::make_unique<ScriptedServer>();
        ScriptedServer& server = *servers[i];
        // The greeting is delayed through a Run step: the timer starts when the script reaches
        // that step, and only when it fires are the Send and the ExpectClose appended. Until then
        // the connection stays silent.
        if (cases[i].greetAfterMs > 0)
            server.Run([&server, after = cases[i].greetAfterMs] {
                // With the server as the timer's context, the call is dropped if the server is
                // destroyed first, so the captured reference is not used after that.
                QTimer::singleShot(after, &server,
                                   [&server] { server.Send("* BYE too busy\r\n").ExpectClose(); });
            });
        else
            server.ExpectClose();
        tools[i] = std::make_unique<QProcess>();
        StartImapList(*tools[i],
                      QStringList{ScriptedServer::Address(), QString::number(server.Port()), "u", "INBOX"} +
                          cases[i].options);
    }
    for (qsizetype i = 0; i < Rows; ++i) {
        SCOPED_TRACE(cases[i].name);
        QProcess& tool = *tools[i];
        // 45 s leaves room above the longest silence given, 40 s.
        ASSERT_TRUE(WaitUntil([&] { return tool.state() == QProcess::NotRunning; }, 45000));
        EXPECT_TRUE(servers[i]->WaitDone()) << servers[i]->Failure().toStdString();
        EXPECT_EQ(tool.exitCode(), 1);
        // For the first row the refusal text proves the greeting was still awaited at 31 s, past
        // the 30 s default. For the second, the text must name the silence of 31 s, not a failed
        // connection.
        EXPECT_EQ(QString::fromUtf8(tool.readAllStandardError()), cases[i].err);
        EXPECT_EQ(tool.readAllStandardOutput(), "");
    }
}
