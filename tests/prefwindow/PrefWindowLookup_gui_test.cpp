/*
 * Tests the preference window's mailbox lookup button against a real Dovecot server when one is
 * running, and against scripted servers otherwise, checking what each outcome leaves in the form.
 * The fixture opens the window on an empty new-account form and collects every text the window
 * sends through MessageShown, so each test can compare that list. LookUp clicks the button, checks
 * that the lookup shows as busy, then waits for the progress wheel to hide. Dovecot sets up the
 * shared server once per process, and later tests reuse that setup.
 */
#include "PrefWindowFixture.h"

#include "platform/ShownText.h"
#include "prefwindow/MailboxLookup.h"
#include "prefwindow/ProgressWheel.h"
#include "support/DovecotServer.h"
#include "support/QtPrinters.h"
#include "support/ScriptedServer.h"
#include "support/WaitUntil.h"

#include <QLineEdit>
#include <QToolButton>

namespace {

class PrefWindowLookup : public PrefWindowTest {
protected:
    // Order matters: the window must be open before NewButton_Action can switch to the empty
    // account form, and the connection only catches messages shown after it is made.
    void SetUp() override {
        PrefWindowTest::SetUp();
        Open();
        window->NewButton_Action();
        QObject::connect(window, &PrefWindow::MessageShown,
                         [this](const QString& text) { messages << text; });
    }

    void Fill(const QString& server, int port, const QString& user, const QString& password) {
        window->MailServer->setText(server);
        window->Port->setText(QString::number(port));
        window->username->setText(user);
        window->Password->setText(password);
    }
    // The tests read busy only from the wheel; isHidden checks the wheel's own hidden flag, not
    // whether its parents are shown.
    bool Busy() const { return !window->ProgressWheel1->isHidden(); }
    // Clicks the lookup button and waits for the lookup to end.
    bool LookUp() {
        window->GetMailboxes->click();
        // Right after the click the lookup must already show as busy, with the button disabled so
        // a second lookup cannot start.
        EXPECT_TRUE(Busy());
        EXPECT_FALSE(window->GetMailboxes->isEnabled());
        // The callers assert on this result, so a lookup still busy after 20000 ms fails the test
        // instead of hanging it.
        return WaitUntil([&] { return !Busy(); }, 20000);
    }
    QStringList Rows() const {
        QStringList rows;
        for (int i = 0; i < window->Mailbox->count(); ++i)
            rows << window->Mailbox->itemText(i);
        return rows;
    }

    QStringList messages;
};

DovecotServer* Dovecot() {
    DovecotServer& server = DovecotServer::Shared();
    if (!server.IsRunning())
        return nullptr;
    // prepared is function-static, so the user and mailboxes are added only on the first call in
    // the process, and later tests reuse them.
    static bool prepared = false;
    if (!prepared) {
        prepared = true;
        // Points SSL_CERT_FILE at the server's CA file so that TLS connections to this server can
        // verify its certificate.
        qputenv("SSL_CERT_FILE", QFile::encodeName(server.CaFile()));
        server.AddUser("pia", "pw");
        server.CreateMailbox("pia", "Sent");
        server.CreateMailbox("pia", "Sent.2023");
    }
    return &server;
}

} // namespace

TEST_F(PrefWindowLookup, OffersTheServersMailboxesWithTheInboxChosenAndARetryAfterAFailureWorks) {
    DovecotServer* server = Dovecot();
    if (!server)
        GTEST_SKIP() << "no Dovecot";
    // The typed mailbox name must survive the failed lookup, which checks that a failure leaves
    // the form as it was.
    window->Mailbox->setEditText("Old name");
    Fill(DovecotServer::Address(), server->PlainPort(), "pia", "wrong");
    ASSERT_TRUE(LookUp());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("Authentication failed")) << messages[0].toStdString();
    EXPECT_TRUE(window->GetMailboxes->isEnabled());
    EXPECT_EQ(window->Mailbox->currentText(), "Old name");

    window->Password->setText("pw");
    ASSERT_TRUE(LookUp());
    // The successful retry adds no message: the count is still the one from the failure.
    EXPECT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    QStringList rows = Rows();
    // Sorted because the test is about which mailboxes are offered, not the order the server lists
    // them in.
    rows.sort();
    EXPECT_EQ(rows, QStringList({"INBOX", "Sent"}));
    EXPECT_EQ(window->Mailbox->currentText(), "INBOX");
    EXPECT_TRUE(window->GetMailboxes->isEnabled());

    // Saving stores the chosen mailbox; nothing else changed meanwhile.
    window->Email->setText("pia@x");
    window->AccountSave_Action();
    ASSERT_EQ(MyPref::Accounts.size(), 1);
    EXPECT_EQ(MyPref::Accounts[0]->Boxname, "INBOX");
}

TEST_F(PrefWindowLookup, AClosedPortShowsTheTCPErrorAndStopsTheWheel) {
    // Listening on port 0 lets the system pick a free port. Once the probe is destroyed at the end
    // of the block, nothing listens there, so the connect is refused.
    quint16 closed = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closed = probe.serverPort();
    }
    Fill("127.0.0.1", closed, "u", "p");
    ASSERT_TRUE(LookUp());
    // The socket error shows as its number after a fixed prefix, and it is the only message.
    EXPECT_EQ(messages, QStringList({"TCP Error: 103"}));
    EXPECT_TRUE(window->GetMailboxes->isEnabled());
}

TEST_F(PrefWindowLookup, TheServersTextIsShownAsPlainTextInABoxThatDoesNotBlock) {
    // The server greets, accepts the LOGIN and rejects it with a reply that holds markup, an
    // ampersand and control bytes.
    ScriptedServer server;
    server.Send("* OK [CAPABILITY IMAP4rev1] ready\r\n")
        .Expect("1 LOGIN \"u\" \"p\"\r\n")
        .Send("1 NO <b>Denied</b> & <i>see</i> \xe2\x80\xae\x01kcilc\r\n");
    Fill(ScriptedServer::Address(), server.Port(), "u", "p");
    ASSERT_TRUE(LookUp());
    // Markup stays text; a control goes blank and an override cannot turn what follows around.
    EXPECT_EQ(messages, QStringList({ShownText::Of("<b>Denied</b> & <i>see</i>  kcilc")}));
    // The message box is a child of the window. PlainText keeps the tags from being rendered, and
    // because the box is not modal the test goes on without anyone closing it.
    QMessageBox* box = window->findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), messages.value(0));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_FALSE(box->isModal());
}

TEST_F(PrefWindowLookup, AServerThatStopsAnsweringEndsInATimeOut) {
    ScriptedServer server;
    // The server takes the CAPABILITY command but never answers it, so only the timeout can end
    // the lookup.
    server.Send("* OK ready\r\n").Expect("1 CAPABILITY\r\n");
    // A 200 ms limit keeps the wait short.
    window->Lookup()->SetTimeout(200);
    Fill(ScriptedServer::Address(), server.Port(), "u", "p");
    ASSERT_TRUE(LookUp());
    EXPECT_EQ(messages, QStringList({MailboxLookup::TimeoutText()}));
    EXPECT_TRUE(window->GetMailboxes->isEnabled());
}

TEST_F(PrefWindowLookup, AnUnusablePortIsRefusedBeforeConnecting) {
    // The port 0 given to Fill is overwritten right away with 99999, which is above the 16-bit
    // port range.
    Fill("127.0.0.1", 0, "u", "p");
    window->Port->setText("99999");
    window->GetMailboxes->click();
    // The refusal happens inside the click itself: no wheel, the button stays enabled, and the
    // lookup never starts.
    EXPECT_FALSE(Busy());
    EXPECT_TRUE(window->GetMailboxes->isEnabled());
    EXPECT_EQ(messages, QStringList({AccountForm::PortError()}));
    EXPECT_FALSE(window->Lookup()->IsRunning());
}

TEST_F(PrefWindowLookup, ALookupUnderWayWhenTheWindowClosesReachesNoOne) {
    ScriptedServer server;
    server.Send("* OK ready\r\n").Expect("1 CAPABILITY\r\n");
    Fill(ScriptedServer::Address(), server.Port(), "u", "p");
    window->GetMailboxes->click();
    ASSERT_TRUE(window->Lookup()->IsRunning());
    // Waits until the server holds the connection, so the close interrupts a live session rather
    // than one still connecting.
    ASSERT_TRUE(WaitUntil([&] { return server.Connections() == 1; }));
    // Cancelling first leaves no unsaved entries, so close() is not held up by the question about
    // them.
    window->AccountCancel_Action(); // the form's entries are not the question here
    ASSERT_TRUE(window->close());
    // Closing the window must stop the lookup as well.
    EXPECT_FALSE(window->Lookup()->IsRunning());
    ASSERT_TRUE(Gone());
    // Gives the event loop 200 ms so that any late signal from the stopped socket would have time
    // to arrive.
    SpinEventLoop(200);
    EXPECT_TRUE(messages.isEmpty());
}
