// The real program on the private desktop: the sticky failure notice a check left on the
// notification server goes when a quit signal ends the program, so no run leaves a stale one.
#include "settings/Account.h"
#include "settings/MyPref.h"
#include "settings/Tranlation.h"
#include "support/DesktopSession.h"
#include "support/NoticeMonitor.h"
#include "support/WaitUntil.h"

#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

TEST(QuitNotices, AQuitSignalTakesTheProgramsFailureNoticeOffTheServer) {
    ASSERT_TRUE(DesktopSession::Available());
    ASSERT_TRUE(DesktopSession::StartNotificationServer());
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    MyPref::Release();
    auto a = std::make_shared<Account>();
    a->Email = QStringLiteral("down@example.org");
    a->MailServer = QStringLiteral("127.0.0.1");
    a->Port = 1; // refused at once: the first check fails
    a->Gebruikersnaam = QStringLiteral("alice");
    a->Wachtwoord = QStringLiteral("secret");
    a->Interval = 60;
    MyPref::Accounts = {a};
    ASSERT_TRUE(MyPref::WritePreferences().Written());
    MyPref::Release();
    qputenv("XDG_CONFIG_HOME", savedConfig);

    for (int signo : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signo);
        DesktopSession::NotificationControl({"close-all"});
        NoticeMonitor offered;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(VANTLER_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted(10000));
        // The clock's first turn checks the account some seconds after the start.
        ASSERT_TRUE(WaitUntil([&] { return offered.Saw(Tranlation::_ServerError()); }, 40000));
        SpinEventLoop(1000); // on the server's screen
        const qsizetype before = DesktopSession::ClosedNotices(Tranlation::_ServerError()).size();

        ::kill(static_cast<pid_t>(program.processId()), signo);
        ASSERT_TRUE(program.waitForFinished(15000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().constData();
        EXPECT_TRUE(WaitUntil(
            [&] { return DesktopSession::ClosedNotices(Tranlation::_ServerError()).size() == before + 1; },
            5000))
            << "the failure notice stays on the screen after the program ended";
    }
    DesktopSession::NotificationControl({"close-all"});
}
