/*
 * Runs MailboxLookup against a shared Dovecot server through its plain port, where the tests
 * expect STARTTLS. The suite setup adds the users and their nested mailboxes once. Each test's
 * fixture connects Completed and Failed to record the rows, the inbox row and the failures, and
 * counts every end in ends, which Run waits on. The tests check which mailboxes are offered, that
 * a failure carries its reason, and that a second Start after a failure completes.
 */
#include "prefwindow/MailboxLookup.h"

#include "imap/engine/IMAPSocket.h"
#include "support/DovecotServer.h"
#include "support/ImaplibMailboxes.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

// Set once for the whole suite; SetUp skips every test when it is null or when the server is not
// running.
DovecotServer* server = nullptr;

class MailboxLookupDovecot : public testing::Test {
public:
    static void SetUpTestSuite() {
        server = &DovecotServer::Shared();
        ASSERT_TRUE(server->IsRunning()) << server->ErrorText().toStdString();
        // Names the server's CA file in SSL_CERT_FILE before any lookup connects, so the TLS
        // connection can check the server's certificate against it.
        qputenv("SSL_CERT_FILE", QFile::encodeName(server->CaFile()));
        ASSERT_TRUE(server->AddUser("dora", "pw"));
        ASSERT_TRUE(server->CreateMailbox("dora", "Drafts"));
        ASSERT_TRUE(server->CreateMailbox("dora", "Sent"));
        ASSERT_TRUE(server->CreateMailbox("dora", "Archive"));
        // A child of Archive, which must stay out of the top-level rows.
        ASSERT_TRUE(server->CreateMailbox("dora", "Archive.2024"));
        // A server that keeps every mailbox below the inbox.
        ASSERT_TRUE(server->AddUser("ines", "pw"));
        ASSERT_TRUE(server->CreateMailbox("ines", "INBOX.Sent"));
        ASSERT_TRUE(server->CreateMailbox("ines", "INBOX.Drafts"));
    }

protected:
    void SetUp() override {
        if (!server || !server->IsRunning())
            GTEST_SKIP() << "no Dovecot";
        QObject::connect(&lookup, &MailboxLookup::Completed, [this](const QStringList& rows, int inbox) {
            completed << rows;
            inboxRow = inbox;
            ++ends;
        });
        QObject::connect(&lookup, &MailboxLookup::Failed, [this](const QString& text) {
            failures << text;
            ++ends;
        });
    }

    // Takes the count of ends before Start, so the wait finishes only at this run's Completed or
    // Failed; returns false after 20 seconds.
    bool Run(const QString& address, int port, const QString& user, const QString& password) {
        const int before = ends;
        lookup.Start(address, port, user, password);
        return WaitUntil([&] { return ends > before; }, 20000);
    }

    MailboxLookup lookup;
    QList<QStringList> completed;
    QStringList failures;
    // Stays -2 until Completed reports, which tells an unreported inbox apart from -1.
    int inboxRow = -2;
    int ends = 0;
};

} // namespace

TEST_F(MailboxLookupDovecot, OffersTheTopLevelMailboxesOverSTARTTLSAndSelectsTheInbox) {
    ASSERT_TRUE(Run(DovecotServer::Address(), server->PlainPort(), "dora", "pw"));
    ASSERT_EQ(completed.size(), 1) << failures.join('\n').toStdString();
    QStringList rows = completed[0];
    ASSERT_GE(inboxRow, 0);
    EXPECT_EQ(rows[inboxRow], "INBOX");
    rows.sort();
    EXPECT_EQ(rows, QStringList({"Archive", "Drafts", "INBOX", "Sent"})); // no Archive.2024
    // After the result is in, the lookup's socket ends up disconnected.
    EXPECT_TRUE(WaitUntil([&] { return !lookup.Socket()->IsConnected(); }));
}

TEST_F(MailboxLookupDovecot, AServerThatKeepsEverythingBelowTheInboxOffersTheInboxAlone) {
    ASSERT_TRUE(Run(DovecotServer::Address(), server->PlainPort(), "ines", "pw"));
    ASSERT_EQ(completed.size(), 1) << failures.join('\n').toStdString();
    EXPECT_EQ(completed[0], QStringList({"INBOX"}));
    EXPECT_EQ(inboxRow, 0);
}

TEST_F(MailboxLookupDovecot, AWrongPasswordShowsTheServersTextAndARetryThenWorks) {
    ASSERT_TRUE(Run(DovecotServer::Address(), server->PlainPort(), "dora", "wrong"));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains("Authentication failed")) << failures[0].toStdString();
    EXPECT_FALSE(lookup.IsRunning());

    ASSERT_TRUE(Run(DovecotServer::Address(), server->PlainPort(), "dora", "pw"));
    ASSERT_EQ(completed.size(), 1) << failures.join('\n').toStdString();
    EXPECT_TRUE(completed[0].contains("INBOX"));
    // Waits a while longer, so that a late second report from either run would raise ends above 2.
    SpinEventLoop(300);
    EXPECT_EQ(ends, 2);
}

TEST_F(MailboxLookupDovecot, AClosedPortIsATCPErrorAndARetryThenWorks) {
    quint16 closed = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closed = probe.serverPort();
    }
    ASSERT_TRUE(Run(DovecotServer::Address(), closed, "dora", "pw"));
    EXPECT_EQ(failures, QStringList({"TCP Error: 103"}));

    ASSERT_TRUE(Run(DovecotServer::Address(), server->PlainPort(), "dora", "pw"));
    EXPECT_EQ(completed.size(), 1) << failures.join('\n').toStdString();
}

// The server lists these names in modified UTF-7; they are offered as they read, and that is
// what the form stores.
TEST_F(MailboxLookupDovecot, OffersNamesOutsideAsciiAsTheyRead) {
    ASSERT_TRUE(server->AddUser("uma", "pw"));
    // Creates three mailboxes, whose names are given in modified UTF-7, through a separate client
    // on the plain-only address; an empty return means success.
    ASSERT_EQ(ImaplibCreateMailboxes(DovecotServer::PlainOnlyAddress(), server->PlainPort(), "uma", "pw",
                                     {"Entw&APw-rfe", "A&-B", "&ZeVnLIqe-"}),
              "");
    ASSERT_TRUE(Run(DovecotServer::Address(), server->PlainPort(), "uma", "pw"));
    ASSERT_EQ(completed.size(), 1) << failures.join('\n').toStdString();
    QStringList rows = completed[0];
    ASSERT_GE(inboxRow, 0);
    EXPECT_EQ(rows[inboxRow], "INBOX");
    rows.sort();
    EXPECT_EQ(rows,
              QStringList({"A&B", QString::fromUtf8("Entwürfe"), "INBOX", QString::fromUtf8("日本語")}));
}
