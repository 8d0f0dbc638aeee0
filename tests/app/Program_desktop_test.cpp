#include "settings/MyPref.h"
#include "settings/SettingsTrouble.h"
#include "settings/Tranlation.h"
#include "support/DesktopSession.h"
#include "support/FrozenNotificationServer.h"
#include "support/NoticeMonitor.h"
#include "support/PlistlibView.h"
#include "support/TrayMenu.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

// The real program on the private desktop: its icon in the tray host, its menu read and clicked
// through the status-notifier protocol, and the ways it ends.
namespace {

using TrayMenu::RunTool;

// Visible windows of the program, as "id WxH".
QStringList ProgramWindows() {
    QStringList result;
    const QString ids =
        RunTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                            QStringLiteral("--classname"), QStringLiteral("vantler")});
    static const QRegularExpression size(QStringLiteral("Geometry: (\\d+)x(\\d+)"));
    for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto m =
            size.match(RunTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), id}));
        if (m.hasMatch())
            result << id + QLatin1Char(' ') + m.captured(1) + QLatin1Char('x') + m.captured(2);
    }
    return result;
}

// The icon the tray host embeds is the program's only small window.
bool IconInTray() {
    for (const QString& w : ProgramWindows()) {
        const QStringList wh = w.section(QLatin1Char(' '), 1).split(QLatin1Char('x'));
        if (wh[0].toInt() <= 48 && wh[1].toInt() <= 48)
            return true;
    }
    return false;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DesktopSession::Available());
        ASSERT_TRUE(config.isValid());
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        MyPref::Release();
    }
    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
        MyPref::Release();
    }
    void SaveAccounts(const QList<std::pair<QString, QString>>& accounts) {
        for (const auto& [address, server] : accounts) {
            auto a = std::make_shared<Account>();
            a->Email = address;
            a->MailServer = server;
            a->Interval = 60; // no check comes due while a test runs
            a->Port = 1;      // and a forced one is refused at once, on this machine
            MyPref::Accounts.append(a);
        }
        MyPref::WritePreferences();
        MyPref::Release();
    }
    // adjust changes the program's environment after the configuration folder is set.
    void Start(const std::function<void(QProcessEnvironment&)>& adjust = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        if (adjust)
            adjust(env);
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::SeparateChannels);
        program.start(QStringLiteral(VANTLER_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted(10000));
    }
    // Waits for the program to end on its own; its exit code, or -1.
    int Finished(int timeoutMs = 30000) {
        if (!WaitUntil([this] { return program.state() == QProcess::NotRunning; }, timeoutMs))
            return -1;
        const int code = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
        if (code != 0) // what the program said (a sanitizer's report, say) explains the failure
            std::fprintf(stderr, "vantler ended with %d:\n%s\n", code,
                         program.readAllStandardError().constData());
        return code;
    }
    QByteArray SettingsFile() {
        QFile f(config.filePath(QStringLiteral("Vantler Voorkeuren.plist")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir config;
    QProcess program;
};

} // namespace

// Runs first, before a status-notifier watcher gives the program a second kind of tray.
// A start that failed ends with a failure code however it ends: the message read, or a quit
// signal while the message is up.
TEST_F(ProgramTest, WithoutATrayHostTheProgramSaysSoAndEndsWithAFailureCodeHoweverItEnds) {
    ASSERT_FALSE(DesktopSession::StatusNotifierWatcherRunning());
    ASSERT_TRUE(DesktopSession::StopTrayHost());
    for (const char* end : {"message closed", "SIGTERM", "SIGINT"}) {
        Start();
        QString box;
        QByteArray said;
        // About ten seconds of waiting for a tray host come first.
        ASSERT_TRUE(WaitUntil(
            [&] {
                said += program.readAllStandardError();
                box = RunTool(QStringLiteral("xdotool"),
                              {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                               QStringLiteral("--name"), QStringLiteral("^Vantler$")})
                          .section(QLatin1Char('\n'), 0, 0);
                return !box.isEmpty() && said.contains("NSStatusItem not available.");
            },
            30000))
            << end;
        EXPECT_EQ(program.state(), QProcess::Running)
            << end << ": the program waits until the message is read";
        const QString how = QString::fromLatin1(end);
        if (how == QStringLiteral("SIGTERM"))
            ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        else if (how == QStringLiteral("SIGINT"))
            ::kill(static_cast<pid_t>(program.processId()), SIGINT);
        else
            RunTool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), box,
                                                QStringLiteral("key"), QStringLiteral("Return")});
        EXPECT_EQ(Finished(), 1) << end;
    }
    ASSERT_TRUE(DesktopSession::StartTrayHost());
}

TEST_F(ProgramTest, ATrayHostStartedAfterTheProgramStillGetsItsIcon) {
    ASSERT_TRUE(DesktopSession::StopTrayHost());
    Start();
    SpinEventLoop(2000);
    ASSERT_TRUE(DesktopSession::StartTrayHost());
    EXPECT_TRUE(WaitUntil(IconInTray, 20000));
    EXPECT_EQ(program.state(), QProcess::Running);
}

TEST_F(ProgramTest, ALeftClickOnTheIconOpensItsMenu) {
    Start();
    ASSERT_TRUE(WaitUntil(IconInTray, 20000));
    // The splash (the program's large window) closes by itself.
    ASSERT_TRUE(WaitUntil([] { return ProgramWindows().size() == 1; }, 20000));
    RunTool(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
             QStringLiteral("vantler"), QStringLiteral("mousemove"), QStringLiteral("--window"),
             QStringLiteral("%1"), QStringLiteral("8"), QStringLiteral("8"), QStringLiteral("click"),
             QStringLiteral("1")});
    EXPECT_TRUE(WaitUntil([] { return ProgramWindows().size() == 2; }, 10000)) << "a menu opened";
    RunTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
}

TEST_F(ProgramTest, TerminationSignalRunsTheCloseEventAndEndsCleanly) {
    for (int signo : {SIGTERM, SIGINT}) {
        QFile::remove(config.filePath(QStringLiteral("Vantler Voorkeuren.plist")));
        NoticeMonitor notices;
        Start();
        ASSERT_TRUE(WaitUntil(IconInTray, 20000));
        EXPECT_TRUE(SettingsFile().isEmpty());
        ::kill(static_cast<pid_t>(program.processId()), signo);
        EXPECT_EQ(Finished(), 0) << signo;
        EXPECT_TRUE(SettingsFile().contains("<plist")) << signo << ": the settings were written at quit";
        EXPECT_TRUE(WaitUntil([&] { return notices.Saw(QStringLiteral("Vantler gestopt")); }, 5000)) << signo;
        // The desktop shows the program's name as it is spelled.
        EXPECT_EQ(notices.Apps(), (QStringList{"Vantler", "Vantler"})) << signo;
    }
}

namespace {
// Visible windows of a process, by its pid.
QStringList WindowsOf(qint64 pid) {
    return RunTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                               QStringLiteral("--pid"), QString::number(pid)})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
} // namespace

// A notification server that takes calls and never answers holds neither a second start nor the
// quit: each waits a few seconds for its answers. The second start then shows its notice in a
// window of its own (and on standard error) and ends; the quit still writes the settings.
TEST_F(ProgramTest, AHungNotificationServerHoldsNeitherASecondStartNorTheQuit) {
    NoticeMonitor notices;
    Start();
    ASSERT_TRUE(WaitUntil(IconInTray, 20000));
    ASSERT_TRUE(WaitUntil([&] { return notices.Saw(QStringLiteral("Vantler gestart")); }, 10000));
    FrozenNotificationServer hung;
    ASSERT_TRUE(hung.Frozen());

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(VANTLER_PROGRAM), {});
    ASSERT_TRUE(second.waitForStarted(10000));
    QByteArray said;
    bool windowSeen = false;
    // Generous: the old wait for the server's answer alone was 25 s, and 30 s in all.
    const bool ended = WaitUntil(
        [&] {
            said += second.readAllStandardError();
            windowSeen = windowSeen || !WindowsOf(second.processId()).isEmpty();
            return second.state() == QProcess::NotRunning;
        },
        25000);
    if (!ended) {
        second.kill();
        second.waitForFinished(5000);
    }
    said += second.readAllStandardError();
    EXPECT_TRUE(ended) << "the second start waits a few seconds for the server, not its time-out";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(said.contains("Vantler is already running.\n")) << said.constData();
    EXPECT_TRUE(windowSeen) << "the notice the server did not take shows in a window";
    EXPECT_TRUE(notices.Saw(QStringLiteral("Vantler is already running."))) << "it was offered to the server";

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    // Generous: the old wait for the stop notice's answer was 25 s.
    EXPECT_EQ(Finished(15000), 0) << "the quit waits a few seconds for the server, not its time-out";
    EXPECT_TRUE(SettingsFile().contains("<plist")) << "the settings were written at quit";
    EXPECT_TRUE(notices.Saw(QStringLiteral("Vantler gestopt"))) << "the stop notice was offered";
}

// Without a display the program says in one line that it needs a graphical session and ends
// with a failure code (Qt alone would abort). A platform asked for that needs no display is
// still used.
TEST_F(ProgramTest, WithoutADisplayTheProgramSaysItNeedsAGraphicalSessionAndEnds) {
    QString dead;
    for (int n = 90; n < 200 && dead.isEmpty(); ++n) {
        QProcess probe;
        probe.setStandardOutputFile(QProcess::nullDevice());
        probe.setStandardErrorFile(QProcess::nullDevice());
        probe.start(QStringLiteral("xdpyinfo"), {QStringLiteral("-display"), QStringLiteral(":%1").arg(n)});
        if (probe.waitForFinished(10000) && probe.exitCode() != 0)
            dead = QStringLiteral(":%1").arg(n);
    }
    ASSERT_FALSE(dead.isEmpty()) << "a display number nobody serves";
    auto without = [](QProcessEnvironment& env) {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
    };
    struct Case {
        const char* name;
        std::function<void(QProcessEnvironment&)> environment;
    } cases[] = {
        {"no_display_named", without},
        {"a_display_nobody_serves",
         [&](QProcessEnvironment& env) {
             without(env);
             env.insert(QStringLiteral("DISPLAY"), dead);
         }},
        {"x11_asked_for_on_a_display_nobody_serves",
         [&](QProcessEnvironment& env) {
             without(env);
             env.insert(QStringLiteral("DISPLAY"), dead);
             env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
         }},
        {"a_wayland_socket_nobody_serves",
         [&](QProcessEnvironment& env) {
             without(env);
             env.insert(QStringLiteral("WAYLAND_DISPLAY"), config.filePath(QStringLiteral("no-such-socket")));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.environment);
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "no abort";
        EXPECT_EQ(program.exitCode(), 1);
        EXPECT_EQ(program.readAllStandardError(),
                  "Vantler: needs a graphical desktop session; no display could be opened.\n");
    }

    // Offscreen needs no display: the program runs (and then waits for a tray in vain).
    Start([&](QProcessEnvironment& env) {
        without(env);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    });
    SpinEventLoop(2000);
    EXPECT_EQ(program.state(), QProcess::Running);
    EXPECT_FALSE(program.readAllStandardError().contains("graphical"));
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    EXPECT_EQ(Finished(), 0);
}

namespace {
// Visible windows titled with the program's name alone: its message boxes (and the splash).
QStringList MessageWindows() {
    return RunTool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                               QStringLiteral("--name"), QStringLiteral("^Vantler$")})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
} // namespace

// The real program with a settings file it cannot use as it stands: a cut-off file, and a file
// whose alerts are one dict and whose password was saved with another key. (Before the test that
// starts a status-notifier watcher: the icon is looked for in the tray host.) The user is told on
// the desktop, the program runs on, and at quit the file goes aside untouched and a new one is
// written; the stored password is written back as it was.
TEST_F(ProgramTest, ASettingsFileItCannotUseIsToldOnTheDesktopAndKeptAside) {
    const QString path = config.filePath(QStringLiteral("Vantler Voorkeuren.plist"));
    struct Case {
        const char* name;
        bool cutOff;
    } cases[] = {{"cut_off", true}, {"alerts_a_dict_and_another_key", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& e : QDir(config.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(config.filePath(e));
        qputenv("VANTLER_PASSWORD_KEY", "First key");
        auto ann = std::make_shared<Account>();
        ann->Email = QStringLiteral("ann@example.org");
        ann->MailServer = QStringLiteral("127.0.0.1");
        ann->Port = 1;
        ann->Interval = 0; // due at every tick: were it checked, a failure notice would follow
        ann->Wachtwoord = QStringLiteral("ann-secret");
        MyPref::Accounts = {ann};
        MyPref::WritePreferences();
        MyPref::Release();
        qputenv("VANTLER_PASSWORD_KEY", "Second key");
        QByteArray bytes = SettingsFile();
        if (c.cutOff)
            bytes.truncate(bytes.indexOf("<key>Alerts</key>"));
        else
            bytes.replace("<key>Alerts</key>\n\t<array/>", "<key>Alerts</key>\n\t<dict>\n\t</dict>");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        }
        const QByteArray before = PlistlibView(path);
        EXPECT_EQ(before.startsWith("unreadable"), c.cutOff) << before.toStdString();

        NoticeMonitor notices;
        Start();
        ASSERT_TRUE(WaitUntil(IconInTray, 20000));
        SpinEventLoop(5000); // the splash has closed itself: what is left is the message
        EXPECT_EQ(MessageWindows().size(), 1) << "the message about the file is on the screen";
        DesktopSession::Screenshot(QDir::tempPath() + QStringLiteral("/vantler-settings-message-") +
                                   QString::fromLatin1(c.name) + QStringLiteral(".png"));
        if (!c.cutOff) {
            SettingsTrouble told;
            told.needPassword = QStringList{QStringLiteral("ann@example.org")};
            EXPECT_TRUE(WaitUntil([&] { return notices.Saw(QStringLiteral("Password needed")); }, 10000));
            EXPECT_TRUE(notices.Saw(told.PasswordNotice()));
        }
        EXPECT_EQ(program.state(), QProcess::Running) << "nothing waits for the message";
        EXPECT_EQ(SettingsFile(), bytes) << "not written over while it runs";

        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        EXPECT_EQ(Finished(), 0);
        const QStringList aside =
            QDir(config.path()).entryList({QStringLiteral("*.unreadable-*")}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        QFile kept(config.filePath(aside[0]));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), bytes) << "the file as it was, aside";
        const QByteArray now = PlistlibView(path);
        EXPECT_TRUE(now.contains("\"Email\": \"ann@example.org\"")) << now.toStdString();
        if (!c.cutOff) {
            const QByteArray stored = before.mid(before.indexOf("\"Wachtwoord\""));
            EXPECT_TRUE(now.contains(stored.left(stored.indexOf(',')))) << "the stored password, as it was";
        }
    }
    qunsetenv("VANTLER_PASSWORD_KEY");
}

// Settings that cannot be kept: a configuration folder that cannot be made (XDG_CONFIG_HOME
// below a file, as root cannot be kept out of a read-only folder), and no folder at all. At quit
// the user is told once, in a notice that reaches the notification server before the program has
// ended, and nothing is written in the place of the folder (nor under "/").
TEST_F(ProgramTest, ASaveThatFailsAtQuitIsToldOnceAsANotice) {
    const QString aFile = config.filePath(QStringLiteral("a-file"));
    {
        QFile f(aFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a folder\n");
    }
    const bool rootConfigThere = QFileInfo::exists(QStringLiteral("/.config"));
    struct Case {
        const char* name;
        std::function<void(QProcessEnvironment&)> environment;
        QString told;
    } cases[] = {
        {"xdg_config_home_below_a_file",
         [&](QProcessEnvironment& env) { env.insert(QStringLiteral("XDG_CONFIG_HOME"), aFile + "/config"); },
         Tranlation::_SaveFailed().arg(aFile + QStringLiteral("/config/Vantler Voorkeuren.plist"),
                                       aFile + QStringLiteral(" is not a folder"))},
        {"no_home_and_no_xdg_config_home",
         [](QProcessEnvironment& env) {
             env.remove(QStringLiteral("XDG_CONFIG_HOME"));
             env.remove(QStringLiteral("HOME"));
         },
         Tranlation::_NoSettingsFolder().arg(QStringLiteral("Vantler Voorkeuren.plist"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NoticeMonitor notices;
        Start(c.environment);
        ASSERT_TRUE(WaitUntil([&] { return notices.Saw(QStringLiteral("Vantler gestart")); }, 20000));
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        EXPECT_EQ(Finished(), 0);
        // Sent before the end: what the monitor has not seen by now never comes.
        SpinEventLoop(1000);
        EXPECT_EQ(notices.Count(c.told), 1) << c.told.toStdString();
        EXPECT_TRUE(notices.Saw(QStringLiteral("Vantler gestopt")));
        EXPECT_TRUE(QFileInfo(aFile).isFile()) << "the file where the folder would be, untouched";
        if (!rootConfigThere) {
            EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/.config")));
        }
    }
}

TEST_F(ProgramTest, TheMenuReadThroughTheTrayProtocolAndQuitFromIt) {
    ASSERT_TRUE(DesktopSession::StartStatusNotifierWatcher());
    SaveAccounts({{"ann&co@example.org", "127.0.0.1"},
                  {"bob@example.org", " "},
                  {"cy@example.org", "127.0.0.1"},
                  {"ci_bot@example.org", "127.0.0.1"}});
    NoticeMonitor notices;
    Start();
    QStringList menu;
    ASSERT_TRUE(WaitUntil([&] { return (menu = TrayMenu::Layout()).size() >= 7; }, 20000));
    const QStringList expected = {
        "About Vantler...\tTrue",
        "-",
        "Check Now\tTrue",
        "-",
        "ann&co@example.org\tTrue", // a literal '&', not a shortcut mark
        "cy@example.org\tTrue",
        "ci_bot@example.org\tTrue", // '_' shown, not taken as a shortcut mark
        "-",
        "Preferences...\tTrue",
        "-",
        "Quit Vantler\tTrue",
    };
    EXPECT_EQ(menu, expected);

    ASSERT_TRUE(TrayMenu::Click(QStringLiteral("Check Now")));
    EXPECT_TRUE(WaitUntil([&] { return notices.Saw(QStringLiteral("Forcing Mail Check")); }, 10000));

    ASSERT_TRUE(TrayMenu::Click(QStringLiteral("Quit Vantler")));
    EXPECT_EQ(Finished(), 0);
    EXPECT_TRUE(WaitUntil([&] { return notices.Saw(QStringLiteral("Vantler gestopt")); }, 5000));
    EXPECT_TRUE(SettingsFile().contains("cy@example.org"));
}

namespace {
// Counts the tray items registered with the status-notifier watcher (every registration, also
// of a program that ended since).
class TrayRegistrations {
public:
    TrayRegistrations() {
        monitor.start(
            QStringLiteral("dbus-monitor"),
            {QStringLiteral("interface=org.kde.StatusNotifierWatcher,member=RegisterStatusNotifierItem")});
        monitor.waitForStarted(10000);
        SpinEventLoop(300); // its match rule is in place
    }
    ~TrayRegistrations() {
        monitor.kill();
        monitor.waitForFinished(5000);
    }
    int Count() {
        seen += monitor.readAllStandardOutput();
        return int(seen.count("member=RegisterStatusNotifierItem"));
    }

private:
    QProcess monitor;
    QByteArray seen;
};

// Starts the real program with its settings in configHome.
void StartProgram(QProcess& process, const QString& configHome) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VANTLER_PROGRAM), {});
}

// The exit code of a program that ended on its own within the time, or -1.
int EndedWith(QProcess& process, int timeoutMs) {
    if (!WaitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}
} // namespace

// Runs last: it needs a status-notifier watcher, to count tray items over the bus. A second
// start on the same settings folder tells the user and ends with code 0, with no tray item and
// nothing written; one on another folder runs beside it; and a first program killed outright
// leaves nothing that keeps the next start out.
TEST_F(ProgramTest, ASecondStartOnTheSameSettingsSaysSoAndEndsAndAKilledFirstLeavesNoLockBehind) {
    ASSERT_TRUE(DesktopSession::StartStatusNotifierWatcher());
    SaveAccounts({{"ann@example.org", "127.0.0.1"}});
    TrayRegistrations items;
    NoticeMonitor notices;
    const QString started = QStringLiteral("Vantler gestart");
    Start();
    ASSERT_TRUE(WaitUntil([&] { return items.Count() == 1 && notices.Count(started) == 1; }, 20000));
    const QByteArray saved = SettingsFile();

    QProcess second;
    StartProgram(second, config.path());
    EXPECT_EQ(EndedWith(second, 30000), 0) << second.readAllStandardError().constData();
    // Seen after the second ended: it was sent before the process went.
    EXPECT_TRUE(WaitUntil([&] { return notices.Saw(QStringLiteral("Vantler is already running.")); }, 5000));
    SpinEventLoop(1000);
    EXPECT_EQ(items.Count(), 1) << "no tray item of the second";
    EXPECT_EQ(notices.Count(started), 1);
    EXPECT_FALSE(notices.Saw(QStringLiteral("Vantler gestopt")));
    EXPECT_EQ(program.state(), QProcess::Running);
    EXPECT_EQ(SettingsFile(), saved);

    QTemporaryDir otherConfig;
    ASSERT_TRUE(otherConfig.isValid());
    QProcess beside;
    StartProgram(beside, otherConfig.path());
    EXPECT_TRUE(WaitUntil([&] { return items.Count() == 2 && notices.Count(started) == 2; }, 20000))
        << "a program on another settings folder runs";
    ::kill(static_cast<pid_t>(beside.processId()), SIGTERM);
    EXPECT_EQ(EndedWith(beside, 30000), 0);

    ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
    ASSERT_TRUE(program.waitForFinished(10000));
    Start();
    EXPECT_TRUE(WaitUntil([&] { return items.Count() == 3 && notices.Count(started) == 3; }, 20000))
        << "the next start after kill -9 runs normally";
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    EXPECT_EQ(Finished(), 0);
}
