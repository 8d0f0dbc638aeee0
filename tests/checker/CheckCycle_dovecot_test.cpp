// Whole checks of a mail window against a private Dovecot: the silent first check and its
// summary, a new message announced once with its sound and alert, unseen counts, opening a
// chosen message, deleting, and the failures (wrong password, missing mailbox, empty mailbox,
// a server that stops in the middle of a check).

#include "CheckerFixture.h"
#include "checker/AlternatingList.h"
#include "checker/CheckCycle.h"
#include "settings/Tranlation.h"
#include "support/DovecotServer.h"

#include <QApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

namespace {

DovecotServer* server = nullptr;

class Dovecot : public CheckerFixture {
public:
    static void SetUpTestSuite() {
        server = &DovecotServer::Shared();
        ASSERT_TRUE(server->IsRunning()) << server->ErrorText().toStdString();
    }

protected:
    void SetUp() override {
        CheckerFixture::SetUp();
        ASSERT_TRUE(server && server->IsRunning());
        user = QByteArray(::testing::UnitTest::GetInstance()->current_test_info()->name()).toLower();
        ASSERT_TRUE(server->AddUser(user, "pw"));
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w))
                delete w;
        CheckerFixture::TearDown();
    }
    IMAPWin* Window(const QByteArray& password = "pw") {
        return MakeWindow(DovecotServer::PlainOnlyAddress(), server->PlainPort(), QString::fromUtf8(user),
                          QString::fromUtf8(password));
    }
    void Add(const QByteArray& from, const QByteArray& subject, const QByteArray& id,
             const QByteArray& flags = {}) {
        ASSERT_FALSE(
            server
                ->AddMessage(user, "INBOX", DovecotServer::MakeMessage(from, subject, "body\r\n", id), flags)
                .isEmpty());
    }
    QList<quint32> RowUids() {
        win->Rows->Flush();
        QList<quint32> uids;
        for (int i = 0; i < win->Rows->rowCount(); ++i)
            uids << win->Rows->At(i).uid;
        return uids;
    }
    // The mail window made and put in the cycle, then checked once.
    bool CheckInCycle(CheckCycle& cycle) {
        Window();
        cycle.IMAPWindows.append(win.get());
        return Check();
    }
    // A subject item chosen as from the tray; true once the check that fetches it has ended.
    bool Choose(CheckCycle& cycle, MyCocoaMenuItemMBS* subject) {
        CheckEnds ended(win.get());
        cycle.FetchChosen(subject);
        return WaitUntil([&] { return ended.Count() == 1; });
    }
    // The first sender's first subject item of the account submenu.
    MyCocoaMenuItemMBS* FirstSubject() {
        emit win->Submenu->m->aboutToShow();
        QMenu* sender = win->Submenu->Menus.value(0);
        if (!sender)
            return nullptr;
        emit sender->aboutToShow();
        return qobject_cast<MyCocoaMenuItemMBS*>(sender->actions().value(0));
    }
    bool HasBox() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w) && w->isVisible())
                return true;
        return false;
    }

    QByteArray user;
};

TEST_F(Dovecot, FirstCheckIsSummarisedAndALaterMessageIsAnnouncedOnce) {
    Add("Ann Lee <ann@example.org>", "Re: first", "<1@t>");
    Add("bob@example.org", "second", "<2@t>");
    Window();
    auto alert = std::make_shared<Alert>();
    alert->Email = "CAROL@";
    alert->Geluid = 6; // sound 5
    MyPref::Alerts = {alert};

    ASSERT_TRUE(Check());
    ASSERT_EQ(app.notices.size(), 1);
    EXPECT_EQ(app.notices[0].name, Tranlation::_Algemeen());
    EXPECT_EQ(app.notices[0].title, "alice@example.org");
    EXPECT_EQ(app.notices[0].description, "2" + Tranlation::_MsgsOnServer());
    EXPECT_TRUE(sounds.isEmpty());
    EXPECT_FALSE(win->FirstTime);
    EXPECT_EQ(account->MsgCount, 2);
    EXPECT_EQ(RowUids(), (QList<quint32>{1, 2}));
    EXPECT_EQ(win->Rows->At(0).name, "Ann Lee");
    EXPECT_EQ(win->Rows->At(0).address, "ann@example.org");
    EXPECT_EQ(win->Rows->At(0).subject, "first");

    app.notices.clear();
    Add("Carol <carol@example.org>", "third", "<3@t>");
    ASSERT_TRUE(Check());
    // The account's notice, its sound (3), then the alert's sticky notice and sound (5).
    ASSERT_EQ(app.notices.size(), 2);
    const QString text = Tranlation::_From() + ": " + ShownText::Of("Carol") + "\n" + Tranlation::_Sub() +
                         ShownText::Of("third");
    EXPECT_EQ(app.notices[0].name, "alice@example.org");
    EXPECT_EQ(app.notices[0].description, text);
    EXPECT_FALSE(app.notices[0].sticky);
    EXPECT_EQ(app.notices[1].name, Tranlation::XAlerts());
    EXPECT_EQ(app.notices[1].title, "alice@example.org");
    EXPECT_TRUE(app.notices[1].sticky);
    EXPECT_EQ(sounds, (QStringList{"Geluid03.wav", "Geluid05.wav"}));
    EXPECT_EQ(account->MsgCount, 3);
    EXPECT_EQ(item->text(), "alice@example.org (3)");

    // Nothing new: nothing announced.
    app.notices.clear();
    ASSERT_TRUE(Check());
    EXPECT_TRUE(app.notices.isEmpty());
    EXPECT_EQ(sounds.size(), 2);
}

TEST_F(Dovecot, UnseenOnlyCountsTheUnseen) {
    Add("a@example.org", "read", "<1@u>", "S");
    Add("b@example.org", "new", "<2@u>");
    Add("c@example.org", "new too", "<3@u>");
    Window();
    account->UNSeen = true;
    ASSERT_TRUE(Check());
    EXPECT_EQ(account->MsgCount, 2);
    EXPECT_EQ(RowUids(), (QList<quint32>{2, 3}));
    ASSERT_EQ(app.notices.size(), 2);
    EXPECT_EQ(app.notices[1].description, "2 " + Tranlation::XUnseen() + Tranlation::_MsgsOnServer());

    // Opening a message (the fetch road) and deleting one leave the unseen count showing.
    win->Msgs2Fetch = {2};
    ASSERT_TRUE(Check());
    EXPECT_EQ(account->MsgCount, 2);
    EXPECT_EQ(item->text(), account->Email + " (2)");
    win->Msgs2Delete = {1};
    ASSERT_TRUE(Check());
    EXPECT_EQ(account->MsgCount, 2);
}

TEST_F(Dovecot, AChosenSubjectIsFetchedWrittenExactlyAndOpened) {
    const QByteArray message =
        DovecotServer::MakeMessage("ann@example.org", "open me", "caf\xc3\xa9\r\n\r\nend\r\n", "<o@t>");
    ASSERT_FALSE(server->AddMessage(user, "INBOX", message).isEmpty());
    CheckCycle cycle;
    ASSERT_TRUE(CheckInCycle(cycle));
    MyCocoaMenuItemMBS* subject = FirstSubject();
    ASSERT_NE(subject, nullptr);
    EXPECT_EQ(subject->text(), ShownText::Of("open me"));
    ASSERT_TRUE(Choose(cycle, subject));
    cycle.IMAPWindows.clear();

    QFile file(MessageFiles::Folder() + "/" + MessageFiles::PlaceName(*account) + "/Message_1.eml");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), message);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].join(' ').contains("Message_1.eml"));
    EXPECT_TRUE(win->Msgs2Fetch.isEmpty());
}

TEST_F(Dovecot, AChosenMessageAnotherProgramRemovedIsToldAndTakenOut) {
    Add("ann@example.org", "gone soon", "<g1@t>");
    Add("bob@example.org", "stays", "<g2@t>");
    CheckCycle cycle;
    ASSERT_TRUE(CheckInCycle(cycle));
    MyCocoaMenuItemMBS* subject = FirstSubject();
    ASSERT_NE(subject, nullptr);
    ASSERT_EQ(subject->text(), ShownText::Of("gone soon"));
    server->Transcript(user, "pw", {"SELECT INBOX", "UID STORE 1 +FLAGS (\\Deleted)", "EXPUNGE"});

    app.notices.clear();
    ASSERT_TRUE(Choose(cycle, subject));
    cycle.IMAPWindows.clear();
    ASSERT_EQ(app.notices.size(), 1);
    EXPECT_EQ(app.notices[0].description, "The message is no longer on the server.");
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(RowUids(), (QList<quint32>{2}));
    emit win->Submenu->m->aboutToShow();
    ASSERT_EQ(win->Submenu->Menus.size(), 1);
    emit win->Submenu->Menus.value(0)->aboutToShow();
    EXPECT_EQ(win->Submenu->Menus.value(0)->actions().value(0)->text(), ShownText::Of("stays"));

    // No program for mail messages: the user is told where the message was saved.
    Write("config/mimeapps.list", "[Default Applications]\n");
    QFile::remove(root.filePath("data/applications/reader.desktop"));
    win->Msgs2Fetch = {2};
    ASSERT_TRUE(Check());
    ASSERT_EQ(app.notices.size(), 2);
    EXPECT_TRUE(app.notices[1].description.startsWith("No program to open mail messages was found"))
        << app.notices[1].description.toStdString();
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(Dovecot, DeleteRemovesTheMessageOnTheServerAndTheRowsFollow) {
    Add("a@example.org", "keep", "<1@d>");
    Add("b@example.org", "drop", "<2@d>");
    Add("c@example.org", "keep too", "<3@d>");
    Window();
    ASSERT_TRUE(Check());
    ASSERT_EQ(RowUids(), (QList<quint32>{1, 2, 3}));
    win->MessageList->selectRow(1);
    CheckEnds ended(win.get());
    win->DeleteButton_Action();
    EXPECT_EQ(RowUids(), (QList<quint32>{1, 3}));
    ASSERT_TRUE(WaitUntil([&] { return ended.Count() == 1; }));
    EXPECT_EQ(RowUids(), (QList<quint32>{1, 3}));
    EXPECT_EQ(account->MsgCount, 2);
    EXPECT_EQ(server->MessageFiles(user, "INBOX").size(), 2);
    const QByteArray listing = server->Transcript(user, "pw", {"SELECT INBOX", "UID SEARCH ALL"});
    EXPECT_TRUE(listing.contains("* SEARCH 1 3\r\n")) << listing.toStdString();
}

TEST_F(Dovecot, DeleteLeavesAMessageAnotherProgramFlaggedDeleted) {
    Add("a@example.org", "keep", "<1@e>");
    Add("b@example.org", "drop", "<2@e>");
    Add("c@example.org", "flagged elsewhere", "<3@e>", "T"); // flagged \Deleted elsewhere, not expunged yet
    Window();
    ASSERT_TRUE(Check());
    ASSERT_EQ(RowUids(), (QList<quint32>{1, 2, 3}));
    win->MessageList->selectRow(1);
    CheckEnds ended(win.get());
    win->DeleteButton_Action();
    ASSERT_TRUE(WaitUntil([&] { return ended.Count() == 1; }));
    EXPECT_EQ(server->MessageFiles(user, "INBOX").size(), 2);
    const QByteArray listing = server->Transcript(user, "pw", {"SELECT INBOX", "UID SEARCH ALL"});
    EXPECT_TRUE(listing.contains("* SEARCH 1 3\r\n")) << listing.toStdString();
}

// The mailbox removed and made again between two checks: Dovecot gives it a new UID validity,
// and the UIDs the window shows now name other messages. Neither Delete nor a subject chosen
// from the tray acts on them: the user is told, and the same check lists the mailbox afresh.
TEST_F(Dovecot, AfterTheMailboxWasRenumberedNothingChosenBeforeIsDeletedOrOpened) {
    ASSERT_TRUE(server->CreateMailbox(user, "Archive"));
    for (const QByteArray& subject : {QByteArray("old one"), QByteArray("old two")})
        ASSERT_FALSE(
            server->AddMessage(user, "Archive", DovecotServer::MakeMessage("a@example.org", subject, "b\r\n"))
                .isEmpty());
    CheckCycle cycle;
    Window();
    account->Boxname = "Archive";
    cycle.IMAPWindows.append(win.get());
    // The fixture owns the window, not the cycle, however the test ends.
    const std::unique_ptr<CheckCycle, void (*)(CheckCycle*)> release(
        &cycle, [](CheckCycle* c) { c->IMAPWindows.clear(); });
    ASSERT_TRUE(Check());
    ASSERT_EQ(RowUids(), (QList<quint32>{1, 2}));
    MyCocoaMenuItemMBS* chosen = FirstSubject();
    ASSERT_NE(chosen, nullptr);
    ASSERT_EQ(chosen->text(), ShownText::Of("old one"));
    const auto renumber = [&](const QList<QByteArray>& subjects) {
        const QByteArray said = server->Transcript(user, "pw", {"DELETE Archive", "CREATE Archive"});
        ASSERT_FALSE(said.contains(" NO ") || said.contains(" BAD ")) << said.toStdString();
        for (const QByteArray& subject : subjects)
            ASSERT_FALSE(server
                             ->AddMessage(user, "Archive",
                                          DovecotServer::MakeMessage("n@example.org", subject, "b\r\n"))
                             .isEmpty());
    };
    renumber({"new one", "new two"});
    const QString told = Tranlation::_ListChanged().arg(account->Email);

    // Delete on the old first row (UID 1): the new UID 1 stays, nothing is flagged.
    app.notices.clear();
    win->MessageList->selectRow(0);
    CheckEnds ended(win.get());
    win->DeleteButton_Action();
    ASSERT_TRUE(WaitUntil([&] { return ended.Count() == 1; }));
    // Told once; the fresh listing's messages are new to the window and announced as such.
    const auto toldCount = [&] {
        QStringList notices;
        for (const Notice& n : app.notices)
            notices << n.description;
        EXPECT_FALSE(notices.join('\n').contains("no longer on the server"))
            << notices.join('\n').toStdString();
        return notices.count(told);
    };
    EXPECT_EQ(toldCount(), 1);
    EXPECT_TRUE(win->Msgs2Delete.isEmpty());
    const QByteArray state =
        server->Transcript(user, "pw", {"EXAMINE Archive", "UID SEARCH ALL", "UID SEARCH DELETED"});
    EXPECT_TRUE(state.contains("* SEARCH 1 2\r\n")) << state.toStdString();
    EXPECT_TRUE(state.contains("* SEARCH\r\n")) << state.toStdString();
    // The same check listed the mailbox afresh.
    ASSERT_EQ(RowUids(), (QList<quint32>{1, 2}));
    EXPECT_EQ(win->Rows->At(0).subject, "new one");

    // A subject of the submenu, chosen after another renumbering: nothing is fetched or opened.
    chosen = FirstSubject();
    ASSERT_NE(chosen, nullptr);
    ASSERT_EQ(chosen->text(), ShownText::Of("new one"));
    renumber({"newest"});
    app.notices.clear();
    ASSERT_TRUE(Choose(cycle, chosen));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(
        QFile::exists(MessageFiles::Folder() + "/" + MessageFiles::PlaceName(*account) + "/Message_1.eml"));
    EXPECT_EQ(toldCount(), 1);
    EXPECT_TRUE(win->Msgs2Fetch.isEmpty());
    ASSERT_EQ(RowUids(), (QList<quint32>{1}));
    EXPECT_EQ(win->Rows->At(0).subject, "newest");
}

TEST_F(Dovecot, WrongPasswordMissingMailboxAndEmptyMailbox) {
    Window("wrong");
    ASSERT_TRUE(Check());
    EXPECT_TRUE(HasBox());
    EXPECT_TRUE(win->FirstTime);
    EXPECT_TRUE(app.notices.isEmpty());

    account->Wachtwoord = "pw";
    account->Boxname = "Nowhere";
    ASSERT_TRUE(Check());
    ASSERT_EQ(app.notices.size(), 1);
    EXPECT_TRUE(app.notices[0].description.contains("Nowhere"));
    EXPECT_TRUE(win->FirstTime);

    account->Boxname = "INBOX";
    ASSERT_TRUE(Check());
    EXPECT_FALSE(win->FirstTime);
    EXPECT_EQ(account->MsgCount, 0);
    EXPECT_EQ(item->text(), "alice@example.org (0)");
    EXPECT_EQ(item->menu(), nullptr);
    ASSERT_EQ(app.notices.size(), 2);
    EXPECT_EQ(app.notices[1].description, "0" + Tranlation::_MsgsOnServer());
}

TEST_F(Dovecot, ServerStoppedMidCheckIsReportedOnceAndTheNextCheckWorks) {
    DovecotServer own;
    ASSERT_TRUE(own.Start()) << own.ErrorText().toStdString();
    ASSERT_TRUE(own.AddUser("dora", "pw"));
    ASSERT_FALSE(
        own.AddMessage("dora", "INBOX", DovecotServer::MakeMessage("a@b.org", "s", "b\r\n")).isEmpty());
    MakeWindow(DovecotServer::PlainOnlyAddress(), own.PlainPort(), "dora", "pw");
    win->RequestCheck(true);
    // Stop the server once the check has logged in.
    ASSERT_TRUE(WaitUntil([&] {
        return win->StatusLabel->text() != "Logging In..." && win->StatusLabel->text() != "Connecting...";
    }));
    CheckEnds ended(win.get());
    own.Stop();
    ASSERT_TRUE(WaitUntil([&] { return ended.Count() == 1; }, 30000));
    ASSERT_EQ(app.notices.size(), 1);
    EXPECT_TRUE(app.notices[0].description.startsWith(Tranlation::_Error103()));
    EXPECT_EQ(app.notices[0].name, Tranlation::_Alerts());
    // While the server is away the error is not repeated.
    ASSERT_TRUE(Check());
    EXPECT_EQ(app.notices.size(), 1);

    ASSERT_TRUE(own.Start());
    account->Port = own.PlainPort();
    ASSERT_TRUE(Check());
    EXPECT_FALSE(win->FirstTime);
    EXPECT_EQ(account->MsgCount, 1);
    // The check went well: the error notice is taken off the screen.
    ASSERT_FALSE(app.notices[0].key.isEmpty());
    EXPECT_EQ(app.withdrawn, QStringList{app.notices[0].key});

    // The server goes away again: the new notice takes the place of the old one.
    own.Stop();
    ASSERT_TRUE(Check());
    ASSERT_EQ(app.notices.size(), 3); // the error, the first good check's summary, the error
    EXPECT_EQ(app.notices[2].key, app.notices[0].key);
}

} // namespace

namespace {

// Sits between the program and the server: counts the connections open at once and notes the
// user of each LOGIN in the order they come.
class CountingRelay : public QObject {
public:
    CountingRelay(const QString& host, quint16 port) : myHost(host), myPort(port) {
        listening = myServer.listen(QHostAddress::LocalHost, 0);
        connect(&myServer, &QTcpServer::newConnection, this, &CountingRelay::Accept);
    }
    quint16 Port() const { return myServer.serverPort(); }

    bool listening = false;
    int open = 0;
    int most = 0;
    QStringList logins;

private:
    void Accept() {
        while (QTcpSocket* client = myServer.nextPendingConnection()) {
            auto* upstream = new QTcpSocket(client);
            auto closed = std::make_shared<bool>(false);
            most = qMax(most, ++open);
            auto end = [this, closed, client, upstream] {
                if (!*closed) {
                    *closed = true;
                    --open;
                }
                client->disconnectFromHost();
                upstream->disconnectFromHost();
            };
            connect(client, &QTcpSocket::readyRead, this, [this, client, upstream] {
                const QByteArray bytes = client->readAll();
                static const QRegularExpression login(QStringLiteral("LOGIN \"([^\"]+)\""));
                const auto m = login.match(QString::fromLatin1(bytes));
                if (m.hasMatch())
                    logins << m.captured(1);
                upstream->write(bytes);
            });
            connect(upstream, &QTcpSocket::readyRead, this,
                    [client, upstream] { client->write(upstream->readAll()); });
            connect(client, &QTcpSocket::disconnected, this, end);
            connect(upstream, &QTcpSocket::disconnected, this, end);
            connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            upstream->connectToHost(myHost, myPort);
        }
    }

    QTcpServer myServer;
    QString myHost;
    quint16 myPort;
};

} // namespace

// Thirty accounts checked at once (Check Now) and the clock firing meanwhile: never more than
// eight connections are open together, every account is checked once, in account order.
TEST_F(Dovecot, ManyAccountsTakeTurnsAtMostEightConnectionsAtOnceInOrder) {
    CountingRelay relay(DovecotServer::PlainOnlyAddress(), server->PlainPort());
    ASSERT_TRUE(relay.listening);
    CheckServices services;
    services.app = &app;
    services.playSound = [](qint32, const QString&) {};
    services.openFile = [](const QString&) { return true; };
    CheckCycle cycle(services);
    QStringList users;
    for (int i = 0; i < 30; ++i) {
        const QByteArray name = user + "-" + QByteArray::number(i).rightJustified(2, '0');
        ASSERT_TRUE(server->AddUser(name, "pw"));
        ASSERT_FALSE(
            server->AddMessage(name, "INBOX", DovecotServer::MakeMessage("ann@example.org", "hi", "b\r\n"))
                .isEmpty());
        auto a = std::make_shared<Account>();
        a->Email = QString::fromUtf8(name) + "@example.org";
        a->MailServer = "127.0.0.1";
        a->Port = relay.Port();
        a->Gebruikersnaam = QString::fromUtf8(name);
        a->Wachtwoord = "pw";
        a->Interval = 60;
        cycle.AddWindow(a);
        users << QString::fromUtf8(name);
    }
    cycle.update(true);
    EXPECT_EQ(cycle.Gate().Running(), 8);
    EXPECT_EQ(cycle.Gate().Waiting(), 22);
    cycle.update(false); // the clock: accounts already waiting keep their one place
    EXPECT_EQ(cycle.Gate().Waiting(), 22);
    const bool done = WaitUntil(
        [&] {
            for (IMAPWin* w : cycle.IMAPWindows)
                if (w->FirstTime)
                    return false;
            return cycle.Gate().Running() == 0;
        },
        120000);
    ASSERT_TRUE(done) << relay.logins.size() << " of 30 checked";
    EXPECT_LE(relay.most, 8);
    EXPECT_EQ(relay.most, 8) << "eight checks do run side by side";
    EXPECT_EQ(relay.logins, users);
    for (IMAPWin* w : cycle.IMAPWindows)
        EXPECT_EQ(w->CNF->MsgCount, 1) << w->CNF->Email.toStdString();
}
