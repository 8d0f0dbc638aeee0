// A check's error notice on the private desktop's notification server, as the program posts it:
// a server at its connection limit is a connection that failed, told in a notice with the
// server's words and taken off by the next good check, never a message box left behind.
#include "../checker/CheckScript.h"
#include "app/App.h"
#include "app/MyGrowlMBS.h"
#include "app/Notifier.h"
#include "app/NotifyWindow.h"
#include "checker/IMAPWin.h"
#include "platform/desktop/DesktopNotifications.h"
#include "settings/MyPref.h"
#include "settings/Tranlation.h"
#include "support/DesktopSession.h"
#include "support/FrozenNotificationServer.h"
#include "support/ScriptedServer.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QJsonObject>
#include <QMessageBox>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <utility>

namespace {

QString Field(const QJsonObject& notice, const char* name) {
    return notice.value(name).toObject().value("data").toVariant().toString();
}

// What the notification server keeps of a closed notice, by id; empty while it is on the screen.
QJsonObject FromHistory(uint id) {
    for (const QJsonObject& n : DesktopSession::NotificationHistory())
        if (Field(n, "id").toUInt() == id)
            return n;
    return {};
}

QList<QMessageBox*> OpenBoxes() {
    QList<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            boxes << box;
    return boxes;
}

QList<NotifyWindow*> NoticeWindows() {
    QList<NotifyWindow*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* n = qobject_cast<NotifyWindow*>(w); n && n->isVisible())
            windows << n;
    return windows;
}

class CheckNotices : public ::testing::Test {
protected:
    void SetUp() override {
        if (!DesktopSession::Available())
            GTEST_SKIP() << "needs the private desktop";
        ASSERT_TRUE(config.isValid());
        QApplication::setQuitOnLastWindowClosed(false);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        ASSERT_TRUE(DesktopSession::StartNotificationServer());
        DesktopSession::NotificationControl({"close-all"});
        MyPref::Release();
    }
    // The server at its connection limit (it says so and keeps the connection open) for the
    // first check, recovered with an empty mailbox for the next; the account opened on it.
    void BusyThenRecovered(ScriptedServer& server) {
        server.Send("* BYE too busy\r\n").ExpectClose();
        CheckScript::LogIn(server, "* LIST () \"/\" \"INBOX\"\r\n");
        server.Expect("5 EXAMINE \"INBOX\"\r\n")
            .Send("* 0 EXISTS\r\n5 OK done\r\n")
            .Expect("6 CLOSE\r\n")
            .Send("6 OK done\r\n");
        CheckScript::LogOut(server, 7);
        Open(server.Port());
    }
    void TearDown() override {
        for (QMessageBox* box : OpenBoxes())
            delete box;
        for (NotifyWindow* n : NoticeWindows())
            n->close();
        app.reset();
        DesktopSession::NotificationControl({"close-all"});
        MyPref::Release();
    }
    // The program, open, with one account on this server; no check has run yet.
    void Open(quint16 port) {
        auto a = std::make_shared<Account>();
        a->Email = QStringLiteral("busy@example.org");
        a->MailServer = ScriptedServer::Address();
        a->Port = port;
        a->Gebruikersnaam = QStringLiteral("alice");
        a->Wachtwoord = QStringLiteral("secret");
        a->Interval = 60;
        a->NotifyType = 0;
        MyPref::Accounts = {a};
        ASSERT_TRUE(MyPref::WritePreferences().Written());
        MyPref::Release();
        app = std::make_unique<App>();
        app->Event_Open();
        ASSERT_TRUE(WaitUntil([&] { return app->IsOpen(); }, 20000));
        ASSERT_NE(app->Notices()->Binding(), nullptr);
        ASSERT_EQ(app->IMAPWindows().size(), 1);
        DesktopNotifications* service = app->Notices()->Binding()->Service();
        QObject::connect(service, &DesktopNotifications::Posted, [this](uint id) { posted << id; });
        QObject::connect(service, &DesktopNotifications::Closed,
                         [this](uint id, uint reason) { closed << qMakePair(id, reason); });
        // The start notice is cleared away, so that only the checks' notices are counted.
        const auto displayed = [] {
            return DesktopSession::NotificationControl({"count", "displayed"}).toInt();
        };
        ASSERT_TRUE(WaitUntil([&] { return displayed() >= 1; }, 10000));
        SpinEventLoop(300);
        DesktopSession::NotificationControl({"close-all"});
        ASSERT_TRUE(WaitUntil([&] { return displayed() == 0; }, 10000));
        SpinEventLoop(300);
        posted.clear();
        closed.clear();
    }
    // Checks the account now (the clock's first turn is seconds away) and waits for its end.
    bool Check(bool* ok) {
        IMAPWin* win = app->IMAPWindows().first();
        int ended = 0;
        auto connection = QObject::connect(win, &IMAPWin::CheckFinished, [&](bool good) {
            ++ended;
            *ok = good;
        });
        win->RequestCheck(true);
        const bool done = WaitUntil([&] { return ended > 0; }, 30000);
        QObject::disconnect(connection);
        return done;
    }

    QTemporaryDir config;
    std::unique_ptr<App> app;
    QList<uint> posted;
    QList<QPair<uint, uint>> closed; // id, reason
};

} // namespace

TEST_F(CheckNotices, AServerTooBusyToGreetIsToldInANoticeThatTheNextGoodCheckTakesOff) {
    ScriptedServer server;
    // First check: the server is at its connection limit and keeps the connection open.
    // First check: the server is at its connection limit; the next: it has recovered.
    BusyThenRecovered(server);

    bool ok = true;
    ASSERT_TRUE(Check(&ok));
    EXPECT_FALSE(ok);
    ASSERT_TRUE(WaitUntil([&] { return posted.size() == 1; }, 10000)) << "the failure is told in a notice";
    const uint notice = posted.first();
    SpinEventLoop(300);
    EXPECT_TRUE(OpenBoxes().isEmpty()) << "no message box: no password was refused";
    EXPECT_TRUE(FromHistory(notice).isEmpty()) << "it stays on the screen until the server is back";

    ASSERT_TRUE(Check(&ok));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(server.WaitDone()) << server.Failure().toStdString();
    EXPECT_EQ(server.Failure(), "");
    EXPECT_TRUE(WaitUntil([&] { return closed.contains(qMakePair(notice, 3u)); }, 10000))
        << "the good check took the notice off (closed by call)";
    QJsonObject told;
    ASSERT_TRUE(WaitUntil([&] { return !(told = FromHistory(notice)).isEmpty(); }, 10000));
    EXPECT_EQ(Field(told, "summary"), Tranlation::_ServerError());
    const QString body = Field(told, "body");
    EXPECT_TRUE(body.startsWith(Tranlation::_Error103() + '\n')) << body.toStdString();
    EXPECT_TRUE(body.contains("too busy")) << "the server's own words: " << body.toStdString();
    EXPECT_TRUE(body.contains("Account: busy@example.org")) << body.toStdString();
    EXPECT_TRUE(OpenBoxes().isEmpty());
}

// A notification server frozen for longer than the program waits (a desktop shell under load):
// the failure shows in a window of the program's own, the next good check takes that off, and
// the copy the server shows once it goes on is closed at once rather than left for good.
TEST_F(CheckNotices, AFailureToldWhileTheNotificationServerIsFrozenLeavesNothingOnItOnceAGoodCheckTookItOff) {
    ScriptedServer server;
    BusyThenRecovered(server);

    const qsizetype before = DesktopSession::ClosedNotices(Tranlation::_ServerError()).size();
    FrozenNotificationServer frozen;
    ASSERT_TRUE(frozen.Frozen());
    bool ok = true;
    ASSERT_TRUE(Check(&ok));
    EXPECT_FALSE(ok);
    ASSERT_TRUE(WaitUntil([] { return NoticeWindows().size() == 1; }, 10000)) << "told in a window instead";
    EXPECT_EQ(NoticeWindows().first()->WindowTitle, Tranlation::_ServerError());

    ASSERT_TRUE(Check(&ok));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(server.WaitDone()) << server.Failure().toStdString();
    EXPECT_TRUE(WaitUntil([] { return NoticeWindows().isEmpty(); })) << "the good check took the window off";

    frozen.Resume();
    QList<QJsonObject> told;
    ASSERT_TRUE(WaitUntil(
        [&] {
            return (told = DesktopSession::ClosedNotices(Tranlation::_ServerError())).size() == before + 1;
        },
        10000))
        << "the withdrawn failure stays on the server's screen";
    EXPECT_TRUE(Field(told.first(), "body").contains("too busy"))
        << Field(told.first(), "body").toStdString();
}

// The failure notice stays until a good check: a quit ends every check, so it takes this run's
// failure notices off the screen (also one whose id is still on its way), and leaves no stale
// "Server Error" for after a restart or once the account is gone.
TEST_F(CheckNotices, TheQuitTakesThisRunsFailureNoticeOffTheServer) {
    const struct Row {
        const char* fault;
        bool answered; // the server's id is in before the quit
    } rows[] = {
        {"shown_failure_outlives_the_program", true},
        {"failure_on_its_way_outlives_the_program", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        ScriptedServer server;
        server.Send("* BYE too busy\r\n").ExpectClose();
        Open(server.Port());
        bool ok = true;
        ASSERT_TRUE(Check(&ok));
        EXPECT_FALSE(ok);
        const auto closedFailures = [] {
            return DesktopSession::ClosedNotices(Tranlation::_ServerError()).size();
        };
        const qsizetype before = closedFailures();
        if (row.answered) {
            ASSERT_TRUE(WaitUntil([&] { return posted.size() == 1; }, 10000));
            SpinEventLoop(300);
            ASSERT_TRUE(FromHistory(posted.first()).isEmpty()) << "on the screen";
        }
        app->Event_Close();
        EXPECT_TRUE(WaitUntil([&] { return closedFailures() == before + 1; }, 5000))
            << "the failure notice stays after the quit";
        app.reset();
        DesktopSession::NotificationControl({"close-all"});
        MyPref::Release();
    }
}
