// imap-list run as a program against a private Dovecot: its output lines, the unseen road,
// TLS through STARTTLS, and how each failure is reported.

#include "support/DovecotServer.h"
#include "support/ImaplibMailboxes.h"

#include <QDateTime>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Shared by every test here and set in SetUpTestSuite; ListWith and Args dereference it, so
// neither may run before the suite setup has assigned it.
DovecotServer* server = nullptr;

// Result of one run. The code stays -1 when the tool did not finish in time or did not exit
// normally, and out and err stay empty on a timeout.
struct ToolRun {
    int code = -1;
    QString out;
    QString err;
};

// Runs the tool with the given arguments; the password goes in the environment only. The tool
// trusts the test CA through SSL_CERT_FILE unless caFile names another file ("" leaves it unset).
ToolRun ListWith(const QStringList& arguments, const QString& password = QStringLiteral("secret"),
                 int timeoutMs = 60000, const std::optional<QString>& caFile = std::nullopt) {
    // The child gets a copy of this process's environment, changed only in the two variables
    // below, so IMAP_PASSWORD and SSL_CERT_FILE set in the test runner's own environment never
    // reach the tool unchanged.
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("IMAP_PASSWORD"));
    // A null QString (QString()) leaves the variable absent altogether, which the "no password"
    // failure case relies on; an empty but non-null string would still set it.
    if (!password.isNull())
        env.insert(QStringLiteral("IMAP_PASSWORD"), password);
    env.remove(QStringLiteral("SSL_CERT_FILE"));
    // nullopt means the server's CA file, a non-empty string means that file, and an empty string
    // means the variable stays unset (used for "nothing named").
    const QString trusted = caFile.value_or(server->CaFile());
    if (!trusted.isEmpty())
        env.insert(QStringLiteral("SSL_CERT_FILE"), trusted);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(IMAP_LIST_PATH), arguments);
    ToolRun run;
    // On a timeout the child is killed and waited for so it does not outlive the test; the
    // returned run then has code -1 and no output.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash or signal counts as -1, so it can never match an expected 0, 1 or 2.
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Arguments in the tool's positional order: host, port, user, mailbox. The port is always
// PlainPort(); only the address varies, and the default is the plain-only address rather than
// DovecotServer::Address().
QStringList Args(const QString& user, const QString& mailbox,
                 const QString& address = DovecotServer::PlainOnlyAddress()) {
    return {address, QString::number(server->PlainPort()), user, mailbox};
}

class ImapListTest : public ::testing::Test {
protected:
    // Reuses the shared server if another suite already started it. ASSERT_TRUE in a static setup
    // stops the suite's setup at the first failure, with the server's error text.
    static void SetUpTestSuite() {
        server = &DovecotServer::Shared();
        ASSERT_TRUE(server->IsRunning() || server->Start()) << server->ErrorText().toStdString();
        ASSERT_TRUE(server->AddUser("lister", "secret"));
        ASSERT_TRUE(server->CreateMailbox("lister", "Work"));
        ASSERT_TRUE(server->CreateMailbox("lister", "Empty"));
        // Fixed UTC time, so the internal date field is predictable: the first message's is
        // checked as "01-Dec-2026 08:30:00 +0000", and the other two are 60 and 120 seconds later.
        const QDateTime when(QDate(2026, 12, 1), QTime(8, 30, 0), QTimeZone::utc());
        // Seen, plain.
        ASSERT_FALSE(
            server
                ->AddMessage("lister", "Work",
                             DovecotServer::MakeMessage("\"Ann Example\" <ann@example.org>", "Plain", "one"),
                             "S", when)
                .isEmpty());
        // Unseen, encoded-word name; the subject decodes to text with a tab and a line break,
        // which must not split the output line.
        ASSERT_FALSE(
            server
                ->AddMessage("lister", "Work",
                             DovecotServer::MakeMessage("=?UTF-8?B?SsO8cmdlbiBNw7xsbGVy?= <jm@example.org>",
                                                        "=?UTF-8?Q?a=09b=0D=0Ac?=", "two"),
                             "", when.addSecs(60))
                .isEmpty());
        // Unseen, flagged, address without a name.
        ASSERT_FALSE(
            server
                ->AddMessage("lister", "Work",
                             DovecotServer::MakeMessage("bob@example.net", "Re: \"quoted\" words", "three"),
                             "F", when.addSecs(120))
                .isEmpty());
    }
};

// Three messages in Work give three tab-separated lines plus a summary line. Fields in order are
// UID, flags, size, internal date, sender and subject.
TEST_F(ImapListTest, ListsEveryMessageAsOneLineEach) {
    const ToolRun run = ListWith(Args("lister", "Work"));
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, "");
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << run.out.toStdString();
    const QStringList first = lines[0].split('\t');
    // Exactly six fields proves no tab from a header leaked into the line.
    ASSERT_EQ(first.size(), 6) << lines[0].toStdString();
    EXPECT_EQ(first[0], "1");
    EXPECT_TRUE(first[1].contains("\\Seen")) << first[1].toStdString();
    // The size is only checked to be positive, since its exact value depends on how the server
    // stores the message.
    EXPECT_GT(first[2].toInt(), 0);
    EXPECT_EQ(first[3], "01-Dec-2026 08:30:00 +0000");
    EXPECT_EQ(first[4], "\"Ann Example\" <ann@example.org>");
    EXPECT_EQ(first[5], "Plain");

    const QStringList second = lines[1].split('\t');
    ASSERT_EQ(second.size(), 6) << lines[1].toStdString();
    EXPECT_EQ(second[0], "2");
    EXPECT_FALSE(second[1].contains("\\Seen"));
    // The encoded-word name is decoded and written in quotes before the address.
    EXPECT_EQ(second[4], QString::fromUtf8("\"Jürgen Müller\" <jm@example.org>"));
    EXPECT_EQ(second[5], "a b  c"); // tab, CR and LF each became a blank

    const QStringList third = lines[2].split('\t');
    ASSERT_EQ(third.size(), 6) << lines[2].toStdString();
    EXPECT_TRUE(third[1].contains("\\Flagged"));
    // An address with no display name is printed bare, without quotes or angle brackets.
    EXPECT_EQ(third[4], "bob@example.net");
    EXPECT_EQ(third[5], "Re: \"quoted\" words");

    EXPECT_EQ(lines[3], "3 messages listed in Work");
}

// Message 1 carries \Seen, while 2 (no flags) and 3 (only \Flagged) do not. So --unseen yields two
// lines and a summary counting 2.
TEST_F(ImapListTest, UnseenListsOnlyTheUnseen) {
    const ToolRun run = ListWith(Args("lister", "Work") << "--unseen");
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << run.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("2\t"));
    EXPECT_TRUE(lines[1].startsWith("3\t"));
    EXPECT_EQ(lines[2], "2 messages listed in Work");
}

TEST_F(ImapListTest, EncryptsThroughStartTlsWhereOffered) {
    // Same port, but DovecotServer::Address() instead of the plain-only address. A complete
    // listing shows the session went through STARTTLS successfully.
    const ToolRun run = ListWith(Args("lister", "Work", DovecotServer::Address()));
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.endsWith("3 messages listed in Work\n")) << run.out.toStdString();
}

// A CA named by SSL_CERT_FILE is trusted in a process of its own: for the chains it signed,
// and only for those; without it the test CA's server is refused like any unknown one.
TEST_F(ImapListTest, TrustFollowsTheCasNamedBySslCertFile) {
    // Path of the self-signed certificate file in the server's directory. It is used both as the
    // CA file to trust and for the server at UntrustedAddress().
    const QString selfSigned = server->Dir() + QStringLiteral("/untrusted.pem");
    const struct {
        const char* name;
        QString address;
        QString caFile;
        bool lists;
    } rows[] = {
        {"test CA named, its server", DovecotServer::Address(), server->CaFile(), true},
        {"nothing named, the test CA's server", DovecotServer::Address(), "", false},
        {"the system's bundle named, the test CA's server", DovecotServer::Address(),
         "/etc/ssl/certs/ca-certificates.crt", false},
        {"a self-signed certificate named, its own server", DovecotServer::UntrustedAddress(), selfSigned,
         true},
        {"a self-signed certificate named, the test CA's server", DovecotServer::Address(), selfSigned,
         false},
        {"test CA named, a self-signed server", DovecotServer::UntrustedAddress(), server->CaFile(), false},
        {"a file without certificates named, the test CA's server", DovecotServer::Address(),
         server->Dir() + QStringLiteral("/dovecot.conf"), false},
    };
    // Every row connects through Address() or UntrustedAddress() on the same port. Only the
    // trusted CA file changes the outcome from a full listing to a refusal.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ToolRun run = ListWith({row.address, QString::number(server->PlainPort()), "lister", "Work"},
                                     QStringLiteral("secret"), 60000, row.caFile);
        if (row.lists) {
            EXPECT_EQ(run.code, 0) << run.err.toStdString();
            EXPECT_TRUE(run.out.endsWith("3 messages listed in Work\n")) << run.out.toStdString();
        } else {
            EXPECT_EQ(run.code, 1) << run.err.toStdString();
            // Each refusal is reported on stderr with the same error text, exit code 1 and nothing
            // on stdout.
            EXPECT_TRUE(run.err.contains("imap-list: TCPError: 103")) << run.err.toStdString();
            EXPECT_EQ(run.out, "");
        }
    }
}

// INBOX holds nothing, because setup put every message into Work. The lowercase "inbox" is
// accepted, and the summary names the mailbox as INBOX.
TEST_F(ImapListTest, EmptyMailboxAndInboxInAnyCase) {
    ToolRun run = ListWith(Args("lister", "Empty"));
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "0 messages listed in Empty\n");
    run = ListWith(Args("lister", "inbox"));
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "0 messages listed in INBOX\n");
}

// Exit code 1 covers failures reported by the server or the connection. Exit code 2 covers bad
// arguments or a missing IMAP_PASSWORD, which are refused before any listing. The error text only
// has to appear within stderr.
TEST_F(ImapListTest, FailuresNameTheEventAndExitNonZero) {
    struct Case {
        const char* name;
        QStringList arguments;
        QString password;
        int code;
        QString error;
    };
    // The real port, so the "missing mailbox argument" case fails on the argument count alone.
    const QString port = QString::number(server->PlainPort());
    const Case cases[] = {
        {"wrong password", Args("lister", "Work"), "wrong", 1,
         "imap-list: LoginFailed: Authentication failed."},
        {"no such mailbox", Args("lister", "Nowhere"), "secret", 1,
         "imap-list: MailboxNotFound: the server lists no mailbox Nowhere"},
        {"nothing listening",
         {DovecotServer::PlainOnlyAddress(), "1", "lister", "Work"},
         "secret",
         1,
         "imap-list: TCPError: 103"},
        {"no password in the environment", Args("lister", "Work"), QString(), 2, "IMAP_PASSWORD"},
        {"port not a number",
         {DovecotServer::PlainOnlyAddress(), "x", "lister", "Work"},
         "secret",
         2,
         "usage:"},
        {"missing mailbox argument",
         {DovecotServer::PlainOnlyAddress(), port, "lister"},
         "secret",
         2,
         "usage:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = ListWith(c.arguments, c.password);
        EXPECT_EQ(run.code, c.code) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.error)) << run.err.toStdString();
        EXPECT_EQ(run.out, "");
    }
}

// Big mailboxes through --unseen: the unseen UIDs, scattered between seen ones, go out as
// ranges and, where the set is still too long for one line, in several commands; every unseen
// message is listed once, in order, and nothing else.
TEST_F(ImapListTest, UnseenOfBigMailboxesListsEachUnseenMessageOnce) {
    // Rows sized so seen messages are spread evenly among the unseen ones. 24,000 with every 6th
    // seen leaves 24,000 - 4,000 = 20,000 unseen. 101,000 with every 101st seen leaves 101,000 -
    // 1,000 = 100,000 unseen.
    const struct {
        const char* name;
        QByteArray user;
        int messages;
        int seenEvery; // every n-th message written is seen
        int unseen;
    } rows[] = {
        {"20,000 unseen among 24,000", "unseen20k", 24000, 6, 20000},
        {"100,000 unseen among 101,000", "unseen100k", 101000, 101, 100000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh user, so its Big mailbox holds only the messages written here.
        ASSERT_TRUE(server->AddUser(row.user, "secret"));
        ASSERT_TRUE(server->CreateMailbox(row.user, "Big"));
        QList<QByteArray> messages, flags;
        for (int i = 1; i <= row.messages; ++i) {
            const QByteArray n = QByteArray::number(i);
            messages << DovecotServer::MakeMessage("s" + n + "@example.org", "m" + n, "b");
            // Flags run parallel to messages, index for index; i = 6 in the first row gets "S",
            // while i = 1 to 5 get none.
            flags << (i % row.seenEvery == 0 ? "S" : "");
        }
        ASSERT_TRUE(server->AddMessages(row.user, "Big", messages, flags));
        const ToolRun run =
            ListWith(Args(QString::fromLatin1(row.user), "Big") << "--unseen", "secret", 300000);
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_EQ(run.err, "");
        QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        // One line per unseen message plus the summary. A message listed twice or missed changes
        // this count.
        ASSERT_EQ(lines.size(), row.unseen + 1);
        EXPECT_EQ(lines.takeLast(), QString("%1 messages listed in Big").arg(row.unseen));
        // UIDs are above zero, so starting at 0 makes the strictly-increasing check apply to the
        // first line too.
        qulonglong previous = 0;
        for (const QString& line : lines) {
            const QStringList fields = line.split('\t');
            ASSERT_EQ(fields.size(), 6) << line.toStdString();
            const qulonglong uid = fields[0].toULongLong();
            ASSERT_GT(uid, previous) << line.toStdString(); // ascending: none twice
            previous = uid;
            ASSERT_FALSE(fields[1].contains("\\Seen")) << line.toStdString();
        }
    }
}

} // namespace

// Mailboxes made by imaplib under their modified UTF-7 names are found by the names as typed,
// and by the names as the server lists them.
TEST_F(ImapListTest, MailboxesNamedOutsideAsciiAreFoundByTheirNamesAsTyped) {
    ASSERT_TRUE(server->AddUser("names", "secret"));
    // The mailboxes are created through imaplib under these encoded names, and an empty result
    // from the helper is required.
    ASSERT_EQ(ImaplibCreateMailboxes(DovecotServer::PlainOnlyAddress(), server->PlainPort(), "names",
                                     "secret", {"Entw&APw-rfe", "A&-B", "&ZeVnLIqe-"}),
              "");
    const struct {
        QString mailbox;
        QString subject;
        QString shown;
    } rows[] = {
        {QString::fromUtf8("Entwürfe"), "in Entw&APw-rfe", QString::fromUtf8("Entwürfe")},
        {"A&B", "in A&-B", "A&B"},
        {QString::fromUtf8("日本語"), "in &ZeVnLIqe-", QString::fromUtf8("日本語")},
        {"Entw&APw-rfe", "in Entw&APw-rfe", QString::fromUtf8("Entwürfe")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mailbox.toStdString());
        const ToolRun run = ListWith(Args("names", row.mailbox));
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2) << run.out.toStdString();
        // section('\t', 5) takes everything from the sixth field onward, which is the subject.
        EXPECT_EQ(lines[0].section('\t', 5), row.subject);
        EXPECT_EQ(lines[1], "1 messages listed in " + row.shown);
    }
    // A name that was never created is refused with exit code 1.
    const ToolRun missing = ListWith(Args("names", "A&-B&-"));
    EXPECT_EQ(missing.code, 1);
}
