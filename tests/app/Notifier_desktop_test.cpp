/*
 * Runs the notifier against a real notification server on the private desktop and checks what
 * reaches it. It covers escaped and sticky notices, a click that starts the default mail program,
 * and windows while the server is stopped, refuses or is frozen. It also covers keyed notices that
 * replace and withdraw, name registration, a server started by bus activation, and sounds. The
 * fixture points the XDG homes at a temporary folder whose mimeapps.list makes a small shell
 * script the mailto: handler. TearDown closes all windows and server notices and restores the
 * environment.
 */
#include "app/MyGrowlMBS.h"
#include "app/MyGrowlNotificationMBS.h"
#include "app/Notifier.h"
#include "app/NotifyWindow.h"
#include "platform/ProjectSounds.h"
#include "platform/ResourceFolder.h"
#include "platform/desktop/DesktopNotifications.h"
#include "settings/MyPref.h"
#include "support/DesktopSession.h"
#include "support/FrozenNotificationServer.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <utility>

namespace {

// A notification server that refuses every notification.
class RefusingServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public slots:
    // Reports only the body capability; the refusal comes from Notify alone.
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    uint Notify(const QString&, uint, const QString&, const QString&, const QString&, const QStringList&,
                const QVariantMap&, int) {
        ++refused;
        // sendErrorReply answers the caller with a D-Bus error in place of the return value, which
        // Qt then ignores. refused counts the attempts, so the test can check that the notifier
        // tried exactly once.
        sendErrorReply(QDBusError::Failed, QStringLiteral("too many notifications"));
        return 0;
    }

public:
    int refused = 0;
};

// Waits up to 10 seconds and returns standard output only, so a program that is missing or fails
// to start gives an empty result.
QByteArray run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return p.readAllStandardOutput();
}

// What the notification server keeps of a closed notification, by id.
QJsonObject fromHistory(uint id) {
    // The history gives each field as an object whose data holds the value, hence the nested
    // lookups. An id not in the history yields an empty object.
    for (const QJsonObject& n : DesktopSession::NotificationHistory())
        if (n.value("id").toObject().value("data").toInt() == int(id))
            return n;
    return {};
}
QString field(const QJsonObject& n, const char* name) {
    return n.value(name).toObject().value("data").toVariant().toString();
}

class NotifierDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!DesktopSession::Available())
            GTEST_SKIP() << "needs the private desktop";
        ASSERT_TRUE(xdg.isValid());
        // A stand-in mail program, the desktop's default for mailto: links.
        const QString marker = xdg.filePath("mailer-ran");
        QDir().mkpath(xdg.filePath("data/applications"));
        QDir().mkpath(xdg.filePath("config"));
        // The script writes its argument count to the marker, so the test can tell both that it
        // ran and whether it got a link.
        write("mailer", "#!/bin/sh\necho \"$#\" > \"" + marker.toUtf8() + "\"\n");
        QFile::setPermissions(xdg.filePath("mailer"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Exec with %u passes the link as one argument when there is one.
        write("data/applications/standin-mail.desktop",
              "[Desktop Entry]\nType=Application\nName=Mail\nExec=" + xdg.filePath("mailer").toUtf8() +
                  " %u\n");
        // With XDG_DATA_HOME and XDG_CONFIG_HOME pointed here, this list makes the script's
        // desktop entry the handler for mailto:.
        write("config/mimeapps.list",
              "[Default Applications]\nx-scheme-handler/mailto=standin-mail.desktop\n");
        // qgetenv gives a null array for an unset variable, and TearDown then unsets it rather
        // than setting it empty.
        savedData = qgetenv("XDG_DATA_HOME");
        savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_DATA_HOME", xdg.filePath("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", xdg.filePath("config").toUtf8());
        // Tests that stop the server start it again only at their end, so one that failed midway
        // is covered here.
        if (!DesktopSession::NotificationServerRunning()) {
            ASSERT_TRUE(DesktopSession::StartNotificationServer());
        }
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<NotifyWindow*>(w))
                w->close();
        DesktopSession::NotificationControl({"close-all"});
        MyPref::Release();
        for (const auto& [name, value] :
             {std::pair{"XDG_DATA_HOME", savedData}, {"XDG_CONFIG_HOME", savedConfig}}) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    void write(const QString& rel, const QByteArray& text) {
        QFile f(xdg.filePath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QList<NotifyWindow*> notices() const {
        QList<NotifyWindow*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* n = qobject_cast<NotifyWindow*>(w); n && n->isVisible())
                out << n;
        return out;
    }
    // Removed when the fixture is destroyed, after TearDown has restored the variables that
    // pointed into it.
    QTemporaryDir xdg;
    QByteArray savedData, savedConfig;
};

TEST_F(NotifierDesktop, NoticeReachesTheServerEscapedAndStickyAndAClickStartsTheMailProgram) {
    Notifier notifier;
    MyPref::GrowlRunning = notifier.OpenGrowl();
    ASSERT_TRUE(MyPref::GrowlRunning);
    notifier.OpenNotification();
    QList<uint> posted;
    // Collects each id that Posted reports, for the waits below.
    QObject::connect(notifier.Binding()->Service(), &DesktopNotifications::Posted,
                     [&](uint id) { posted << id; });

    // The subject has angle brackets, an ampersand and quotes. The body the server keeps must show
    // the first three escaped and the quotes as they are, so no markup is read from a subject.
    const QString subject = QStringLiteral("Alice <alice@example.org> & \"Bob\": <b>not bold</b>");
    notifier.GrowlNotify(QStringLiteral("bob@example.org"), QStringLiteral("bob@example.org"), subject, true);
    // Posted before the bus had answered: it waited, then went to the server.
    ASSERT_TRUE(WaitUntil([&] { return posted.size() == 1; }));
    // A notice that reached the server opens no window of the program's own.
    EXPECT_TRUE(notices().isEmpty());
    ASSERT_NE(notifier.Noti(), nullptr);

    // The user clicks it.
    ASSERT_TRUE(WaitUntil([] {
        // The action is taken only once the server shows exactly one notice, the one posted above.
        return DesktopSession::NotificationControl({"count", "displayed"}).trimmed() == "1";
    }));
    DesktopSession::NotificationControl({"action", "0"});
    const QString marker = xdg.filePath("mailer-ran");
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(marker) && QFileInfo(marker).size() > 0; }))
        << "the default mail program did not start";
    QFile m(marker);
    ASSERT_TRUE(m.open(QIODevice::ReadOnly));
    // This is the argument count the script wrote: 0 means it was started without the mailto:
    // link.
    EXPECT_EQ(m.readAll().trimmed(), "0") << "the mail program gets no link";

    // Only closed notices appear in the history fromHistory reads, so the notice is closed before
    // it is looked up.
    DesktopSession::NotificationControl({"close-all"});
    QJsonObject kept;
    ASSERT_TRUE(WaitUntil([&] { return !(kept = fromHistory(posted[0])).isEmpty(); }));
    EXPECT_EQ(field(kept, "summary"), QStringLiteral("bob@example.org"));
    EXPECT_EQ(field(kept, "body"),
              QStringLiteral("Alice &lt;alice@example.org&gt; &amp; \"Bob\": &lt;b&gt;not bold&lt;/b&gt;"));
    EXPECT_EQ(field(kept, "timeout"), QStringLiteral("0")) << "sticky: kept until dismissed";
    EXPECT_EQ(field(kept, "appname"), notifier.Binding()->ApplicationName());
}

TEST_F(NotifierDesktop, ReadingTheSettingsRegistersTheNoticeNamesWithTheBinding) {
    Notifier notifier;
    MyPref::GrowlRunning = notifier.OpenGrowl();
    notifier.OpenNotification();
    MyPref::ReadPreferences();
    const QStringList names = notifier.Binding()->RegisteredNames();
    // The binding holds exactly the names MyPref gives, in the same order.
    EXPECT_EQ(names, MyPref::NotificationNames());
    EXPECT_EQ(names.size(), 3) << names.join(", ").toStdString();
}

TEST_F(NotifierDesktop, WithoutAServerNoticesStackInWindowsAndReachTheServerOnceItIsBack) {
    // Stopped before the notifier is made, so it starts without a service.
    ASSERT_TRUE(DesktopSession::StopNotificationServer());
    Notifier notifier;
    MyPref::GrowlRunning = notifier.OpenGrowl();
    // IsKnown waits until the bus has answered about the service. Until then, ChooseRoute's cases
    // show that a notice would wait rather than open a window.
    ASSERT_TRUE(WaitUntil([&] { return notifier.Binding()->Service()->IsKnown(); }));
    notifier.OpenNotification();
    EXPECT_EQ(notifier.Noti(), nullptr) << "no notification object while the service does not run";
    MyPref::ReadPreferences();
    EXPECT_TRUE(notifier.Binding()->RegisteredNames().isEmpty()) << "nothing registered without a server";

    notifier.GrowlNotify(QStringLiteral("(Algemeen)"), QStringLiteral("Vantler"),
                         QStringLiteral("Vantler gestart"), false);
    notifier.GrowlNotify(QStringLiteral("(Algemeen)"), QString(), QStringLiteral("Forcing Mail Check"),
                         false);
    QList<NotifyWindow*> shown = notices();
    ASSERT_EQ(shown.size(), 2);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Sorted by height, so the checks do not depend on the order topLevelWidgets returns.
    std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
    // This is the placement NoticeStack::Place gives: 232 in from the right border, right() + 1,
    // and 15 below the top, with the second notice 84 lower.
    EXPECT_EQ(shown[0]->geometry().topLeft(), QPoint(available.right() + 1 - 232, available.top() + 15));
    EXPECT_EQ(shown[1]->geometry().top(), available.top() + 15 + 84);
    EXPECT_TRUE(shown[0]->isVisible());

    ASSERT_TRUE(DesktopSession::StartNotificationServer());
    ASSERT_TRUE(WaitUntil([&] { return notifier.Binding()->Service()->IsRunning(); }));
    QList<uint> posted;
    QObject::connect(notifier.Binding()->Service(), &DesktopNotifications::Posted,
                     [&](uint id) { posted << id; });
    notifier.GrowlNotify(QStringLiteral("(Algemeen)"), QStringLiteral("Vantler"), QStringLiteral("back"),
                         false);
    ASSERT_TRUE(WaitUntil([&] { return posted.size() == 1; }));
    EXPECT_NE(notifier.Noti(), nullptr) << "made when the service became usable";
    // The two earlier windows stay open; they are not moved to the server.
    EXPECT_EQ(notices().size(), 2);
}

// A flapping server: each failure's notice takes the place of the last, a good check takes it off.
TEST_F(NotifierDesktop, AKeyedNoticeReplacesItsPredecessorAndIsWithdrawnOnBothRoutes) {
    const auto displayed = [] {
        return DesktopSession::NotificationControl({"count", "displayed"}).trimmed();
    };
    {
        Notifier notifier;
        MyPref::GrowlRunning = notifier.OpenGrowl();
        notifier.OpenNotification();
        QList<uint> posted;
        QObject::connect(notifier.Binding()->Service(), &DesktopNotifications::Posted,
                         [&](uint id) { posted << id; });
        // Each post is awaited before the next notice, so the ids line up with the three failures
        // in order.
        for (int i = 0; i < 3; ++i) {
            notifier.KeyedNotify("error-a", "(Foutmeldingen)", "Server error", QString("failure %1").arg(i),
                                 true);
            ASSERT_TRUE(WaitUntil([&] { return posted.size() == i + 1; }));
        }
        notifier.KeyedNotify("error-b", "(Foutmeldingen)", "Server error", "other account", true);
        ASSERT_TRUE(WaitUntil([&] { return posted.size() == 4; }));
        // Same key, same id: the server replaced the notice rather than adding one, leaving
        // error-a and error-b displayed.
        EXPECT_EQ(posted[1], posted[0]) << "replaced in place";
        EXPECT_EQ(posted[2], posted[0]);
        ASSERT_TRUE(WaitUntil([&] { return displayed() == "2"; })) << displayed().toStdString();
        notifier.Withdraw("error-a");
        ASSERT_TRUE(WaitUntil([&] { return displayed() == "1"; })) << displayed().toStdString();
        // Withdrawn before the server answered: it goes as soon as its id comes back.
        notifier.KeyedNotify("error-c", "(Foutmeldingen)", "Server error", "flapping", true);
        notifier.Withdraw("error-c");
        // The notice still gets its id from the server. The history then shows it closed, with
        // error-b the only one remaining.
        ASSERT_TRUE(WaitUntil([&] { return posted.size() == 5; }));
        ASSERT_TRUE(WaitUntil([&] { return !fromHistory(posted[4]).isEmpty(); })) << "still on the screen";
        ASSERT_TRUE(WaitUntil([&] { return displayed() == "1"; })) << displayed().toStdString();
        MyPref::Release();
    }
    DesktopSession::NotificationControl({"close-all"});

    ASSERT_TRUE(DesktopSession::StopNotificationServer());
    {
        Notifier notifier;
        MyPref::GrowlRunning = notifier.OpenGrowl();
        ASSERT_TRUE(WaitUntil([&] { return notifier.Binding()->Service()->IsKnown(); }));
        // Five notices under one key with no server: the single window shows only the last text,
        // "failure 4" since i runs 0 to 4.
        for (int i = 0; i < 5; ++i)
            notifier.KeyedNotify("error-a", "(Foutmeldingen)", "Server error", QString("failure %1").arg(i),
                                 true);
        ASSERT_TRUE(WaitUntil([&] { return notices().size() == 1; }));
        EXPECT_EQ(notices().first()->Description->text(), "failure 4");
        notifier.Withdraw("error-a");
        ASSERT_TRUE(WaitUntil([&] { return notices().isEmpty(); }));
        MyPref::Release();
    }
    ASSERT_TRUE(DesktopSession::StartNotificationServer());
}

// A server frozen for longer than the program waits for it: the notice shows in a window of the
// program's own, and the copy the server shows once it goes on is closed at once, so the notice
// is seen once; one withdrawn meanwhile does not stay on the server either.
TEST_F(NotifierDesktop, ANoticeAnsweredLateIsClosedOnTheServerWhenAWindowShowedItOrItWasWithdrawn) {
    const struct Row {
        const char* fault;
        const char* key; // "" for a plain notice
        bool withdraw;
    } rows[] = {
        {"mail_notice_seen_twice", "", false},
        {"keyed_notice_seen_twice", "error-late", false},
        {"withdrawn_notice_stays_sticky", "error-late", true},
    };
    // Each row makes its own notifier and frozen server. The summary names the row, so the closed
    // copy looked for at the end is that row's own.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        ASSERT_TRUE(DesktopSession::StartNotificationServer());
        Notifier notifier;
        MyPref::GrowlRunning = notifier.OpenGrowl();
        notifier.OpenNotification();
        ASSERT_TRUE(WaitUntil([&] { return notifier.Binding()->Service()->IsRunning(); }));
        const QString summary = QStringLiteral("late: ") + row.fault;
        FrozenNotificationServer frozen;
        ASSERT_TRUE(frozen.Frozen());
        // Sticky: a copy on the server stays until someone closes it.
        notifier.KeyedNotify(row.key, QStringLiteral("(Foutmeldingen)"), summary, QStringLiteral("body"),
                             true);
        // Allows up to 10 seconds for the notifier to stop waiting on the frozen server and open
        // its own window.
        ASSERT_TRUE(WaitUntil([&] { return notices().size() == 1; }, 10000)) << "shown in a window instead";
        if (row.withdraw) {
            notifier.Withdraw(row.key);
            ASSERT_TRUE(WaitUntil([&] { return notices().isEmpty(); }));
        }
        SpinEventLoop(1500); // frozen well past the wait
        // Once resumed, the server handles the notice it held back.
        frozen.Resume();
        EXPECT_TRUE(WaitUntil([&] { return !DesktopSession::ClosedNotices(summary).isEmpty(); }, 10000))
            << "the server's late copy stays on the screen";
        // A withdrawn notice leaves no window; otherwise the window shown in its place stays until
        // it is closed here.
        EXPECT_EQ(notices().size(), row.withdraw ? 0 : 1);
        for (NotifyWindow* n : notices())
            n->close();
        DesktopSession::NotificationControl({"close-all"});
        MyPref::Release();
    }
}

TEST_F(NotifierDesktop, WillRegisterWhenGrowlIsReadyRegistersTheNamesOnceTheServiceStarts) {
    ASSERT_TRUE(DesktopSession::StopNotificationServer());
    const QStringList names{QStringLiteral("(Algemeen)"), QStringLiteral("ann@example.org")};
    // Both bindings get the same names. Only waiting is told to register once the service is
    // there; plain is the control.
    MyGrowlMBS waiting, plain;
    for (MyGrowlMBS* binding : {&waiting, &plain}) {
        // IsKnown is awaited so that both bindings start out knowing the service is absent.
        ASSERT_TRUE(WaitUntil([&] { return binding->Service()->IsKnown(); }));
        binding->SetApplicationName(QStringLiteral("Vantler"));
        binding->SetAllNotificationArray(names);
        binding->SetDefaultNotificationArray(names);
    }
    EXPECT_FALSE(waiting.WillRegisterWhenGrowlIsReady()) << "off until set";
    waiting.WillRegisterWhenGrowlIsReady(true);
    EXPECT_TRUE(waiting.WillRegisterWhenGrowlIsReady());
    // Spins 200 ms, so a registration wrongly made without the service would show.
    SpinEventLoop(200);
    EXPECT_TRUE(waiting.RegisteredNames().isEmpty()) << "nothing registers while the service is away";

    ASSERT_TRUE(DesktopSession::StartNotificationServer());
    EXPECT_TRUE(WaitUntil([&] { return waiting.RegisteredNames() == names; }));
    EXPECT_EQ(waiting.ApplicationName(), QStringLiteral("Vantler"));
    SpinEventLoop(200);
    EXPECT_TRUE(plain.RegisteredNames().isEmpty()) << "without it, only Register registers";
}

TEST_F(NotifierDesktop, ANoticeTheServerRefusesShowsInANoticeWindow) {
    ASSERT_TRUE(DesktopSession::StopNotificationServer());
    // A separate named connection to the session bus, so this process can own the service name
    // while the notifier's connection is a client of it.
    QDBusConnection serverBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "refusing");
    RefusingServer server;
    ASSERT_TRUE(
        serverBus.registerObject("/org/freedesktop/Notifications", &server, QDBusConnection::ExportAllSlots));
    // Registered only after the real server was stopped, so the name is free for it.
    ASSERT_TRUE(serverBus.registerService(DesktopNotifications::ServiceName));
    {
        Notifier notifier;
        MyPref::GrowlRunning = notifier.OpenGrowl();
        notifier.OpenNotification();
        notifier.GrowlNotify(QStringLiteral("(Foutmeldingen)"), QStringLiteral("Server error"),
                             QStringLiteral("Connection refused\nAccount: a@example.org"), true);
        ASSERT_TRUE(WaitUntil([&] { return !notices().isEmpty(); }));
        // One refusal: the notifier does not retry before showing the window.
        EXPECT_EQ(server.refused, 1);
        EXPECT_EQ(notices().first()->WindowTitle, QStringLiteral("Server error"));
        EXPECT_TRUE(notices().first()->Sticky());
        MyPref::Release();
    }
    // The name is given up before the server is started again, so the server can take it.
    serverBus.unregisterService(DesktopNotifications::ServiceName);
    ASSERT_TRUE(DesktopSession::StartNotificationServer());
}

// A bus of the test's own that can start a notification server on demand, as desktop buses do.
TEST_F(NotifierDesktop, AnInstalledServerIsStartedWhileTheSettingsAreReadAndThenTakesTheNotices) {
    const QString dir = xdg.filePath("bus");
    QDir().mkpath(dir + "/services");
    const QString address = "unix:path=" + dir + "/socket";
    // The service file lets this bus start the server program with the desktop's config when
    // something first asks for the notification name.
    write("bus/services/notifications.service",
          "[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=/usr/bin/dunst -config " +
              DesktopSession::Dir().toUtf8() + "/dunstrc\n");
    // A session bus listening on its own socket, with EXTERNAL authentication, the service folder
    // above, and a policy that allows any send, receive and name ownership.
    write("bus/bus.conf",
          "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
          "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig><type>session</type>"
          "<listen>" +
              address.toUtf8() + "</listen><auth>EXTERNAL</auth><servicedir>" + dir.toUtf8() +
              "/services</servicedir><policy context=\"default\"><allow send_destination=\"*\"/>"
              "<allow receive_sender=\"*\"/>"
              "<allow own=\"*\"/></policy></busconfig>\n");
    QProcess daemon;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The server it starts finds this bus as its session bus.
    env.insert("DBUS_SESSION_BUS_ADDRESS", address);
    daemon.setProcessEnvironment(env);
    // --nofork keeps the daemon as this QProcess, so terminate at the end stops it.
    daemon.start("dbus-daemon", {"--config-file=" + dir + "/bus.conf", "--nofork", "--nopidfile"});
    ASSERT_TRUE(daemon.waitForStarted());
    // The socket file appears once the daemon listens; connecting earlier would fail.
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(dir + "/socket"); }));
    {
        const QDBusConnection bus = QDBusConnection::connectToBus(address, "activating");
        ASSERT_TRUE(bus.isConnected());
        Notifier notifier;
        MyPref::GrowlRunning = notifier.OpenGrowl(bus);
        notifier.OpenNotification();
        QList<uint> posted;
        QObject::connect(notifier.Binding()->Service(), &DesktopNotifications::Posted,
                         [&](uint id) { posted << id; });
        // Reading the settings asks for the server before the bus has said whether it can start one.
        MyPref::ReadPreferences();
        // The names are already in place when ReadPreferences returns, though the server may still
        // be starting.
        EXPECT_EQ(notifier.Binding()->RegisteredNames().size(), 3);
        ASSERT_TRUE(WaitUntil([&] { return notifier.Binding()->Service()->IsRunning(); }))
            << "the installed server was not started";
        notifier.GrowlNotify(QStringLiteral("(Algemeen)"), QStringLiteral("Vantler"),
                             QStringLiteral("gestart"), false);
        ASSERT_TRUE(WaitUntil([&] { return posted.size() == 1; }));
        // The notice went to the activated server, so no window opened.
        EXPECT_TRUE(notices().isEmpty());
        MyPref::Release();
    }
    daemon.terminate();
    daemon.waitForFinished(5000);
}

TEST_F(NotifierDesktop, AProjectSoundPlaysOnTheSoundServer) {
    // pactl prints nothing when it cannot reach a sound server or is not installed.
    if (run("pactl", {"info"}).isEmpty())
        GTEST_SKIP() << "no sound server in this session";
    // True while the sound server lists any playback stream.
    const auto streams = [] { return !run("pactl", {"list", "short", "sink-inputs"}).trimmed().isEmpty(); };
    // Reset before and after each play, so a stream from one step is not counted for the next.
    ProjectSounds::ResetForTests();
    ProjectSounds::Play(7, {});
    EXPECT_TRUE(WaitUntil(streams)) << "no playback stream reached the sound server";
    ProjectSounds::ResetForTests();
    // No stream may remain before the user's file plays, or the next wait would pass at once.
    ASSERT_TRUE(WaitUntil([&] { return !streams(); }));

    // The user's own file, by a plain path with characters a shell would act on.
    const QString own = xdg.filePath("my sound; $(echo x) 'one'.wav");
    ASSERT_TRUE(QFile::copy(ResourceFolder::File("Geluid03.wav"), own));
    // The user's file is played by its path, and the test passes only if a new stream appears.
    ProjectSounds::Play(14, own);
    EXPECT_TRUE(WaitUntil(streams)) << "the user's sound did not play";
    ProjectSounds::ResetForTests();
}

} // namespace

#include "Notifier_desktop_test.moc"
