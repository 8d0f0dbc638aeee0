// The real program, installed into a temporary prefix, on a private desktop (Xvfb, session bus,
// dunst, trayer, null sound sink) against the private Dovecot: what a user sees and does, from
// start to quit. Screenshots and the program's output are kept in the build folder under
// e2e-artifacts/.

#include "platform/desktop/StatusItem.h"
#include "settings/MyPref.h"
#include "support/DesktopSession.h"
#include "support/DovecotServer.h"
#include "support/WaitUntil.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

const QByteArray kUser = "erin";
const QByteArray kPassword = "e2e pass \"quoted\"";
const QString kAddress = QStringLiteral("erin@vantler.test");

QString ArtifactDir() {
    const QString dir = QStringLiteral(VANTLER_BUILD_DIR "/e2e-artifacts");
    QDir().mkpath(dir);
    return dir;
}

// Runs a command to its end; its standard output, or nothing when it failed.
std::optional<QByteArray> RunCommand(const QString& program, const QStringList& arguments, int ms = 60000) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(ms) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

struct Notice {
    QString summary;
    QString body;
    int expire = -1;
};

// Every notification posted on the bus, read by a small monitor (it sees the calls, so a
// notice counts even when the server shows it only briefly).
class NoticeMonitor {
public:
    bool Start() {
        myProcess.start("/usr/bin/python3", {VANTLER_SOURCE_DIR "/tests/support/notification-monitor.py"});
        return WaitUntil(
            [this] {
                myBuffer += myProcess.readAllStandardOutput();
                return myBuffer.contains("ready\n");
            },
            10000);
    }
    ~NoticeMonitor() {
        myProcess.kill();
        myProcess.waitForFinished(2000);
    }
    // The first notice after the ones already taken that matches; waits for it.
    std::optional<Notice> WaitFor(const std::function<bool(const Notice&)>& match, int ms = 30000) {
        std::optional<Notice> found;
        WaitUntil(
            [&] {
                Read();
                while (myNext < myNotices.size()) {
                    const Notice& n = myNotices[myNext++];
                    if (match(n)) {
                        found = n;
                        return true;
                    }
                }
                return false;
            },
            ms);
        return found;
    }
    QString Seen() const {
        QStringList lines;
        for (const Notice& n : myNotices)
            lines << n.summary + " | " + n.body;
        return lines.join('\n');
    }

private:
    void Read() {
        myBuffer += myProcess.readAllStandardOutput();
        int end;
        while ((end = myBuffer.indexOf('\n')) >= 0) {
            const QByteArray line = myBuffer.left(end);
            myBuffer.remove(0, end + 1);
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (!o.isEmpty())
                myNotices.append({o["summary"].toString(), o["body"].toString(), o["expire"].toInt()});
        }
    }
    QProcess myProcess;
    QByteArray myBuffer;
    QList<Notice> myNotices;
    qsizetype myNext = 0;
};

struct MenuNode {
    int id = 0;
    QString label;
    QString type;
    QList<MenuNode> children;

    const MenuNode* Find(const std::function<bool(const MenuNode&)>& match) const {
        if (match(*this))
            return this;
        for (const MenuNode& child : children)
            if (const MenuNode* found = child.Find(match))
                return found;
        return nullptr;
    }
    QString Dump(int depth = 0) const {
        QString text = QString(depth * 2, ' ') + (type == "separator" ? "----" : label) + '\n';
        for (const MenuNode& child : children)
            text += child.Dump(depth + 1);
        return text;
    }
};

void ReadNode(const QDBusArgument& arg, MenuNode& node) {
    QVariantMap properties;
    arg.beginStructure();
    arg >> node.id >> properties;
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        MenuNode childNode;
        ReadNode(qvariant_cast<QDBusArgument>(child.variant()), childNode);
        node.children.append(childNode);
    }
    arg.endArray();
    arg.endStructure();
    // As a host shows it: "_x" is x marked as the shortcut key, "__" one '_'.
    static const QRegularExpression mark("_(.)");
    node.label = properties.value("label").toString().replace(mark, "\\1");
    node.type = properties.value("type").toString();
}

// The program's tray icon and menu as a tray host sees them over D-Bus.
class StatusNotifierClient {
public:
    bool Find(int ms = 20000) {
        return WaitUntil(
            [this] {
                QDBusInterface watcher("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                       "org.kde.StatusNotifierWatcher");
                const QStringList items = watcher.property("RegisteredStatusNotifierItems").toStringList();
                if (items.isEmpty())
                    return false;
                const QString item = items.last();
                const int slash = item.indexOf('/');
                myService = item.left(slash);
                myPath = item.mid(slash);
                const QVariant menu = Property("Menu");
                myMenuPath = qvariant_cast<QDBusObjectPath>(menu).path();
                return !myMenuPath.isEmpty();
            },
            ms);
    }

    MenuNode Layout() {
        QDBusInterface menu(myService, myMenuPath, "com.canonical.dbusmenu");
        // Submenus are filled when a host says it opens them.
        const QDBusMessage reply = menu.call("GetLayout", 0, -1, QStringList());
        MenuNode root;
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2)
            ReadNode(qvariant_cast<QDBusArgument>(reply.arguments().at(1)), root);
        return root;
    }

    void Opened(int id) {
        QDBusInterface menu(myService, myMenuPath, "com.canonical.dbusmenu");
        menu.call("AboutToShow", id);
        menu.call("Event", id, QStringLiteral("opened"), QVariant::fromValue(QDBusVariant(QVariant(0))), 0u);
    }

    bool Click(int id) {
        QDBusInterface menu(myService, myMenuPath, "com.canonical.dbusmenu");
        const QDBusMessage reply = menu.call("Event", id, QStringLiteral("clicked"),
                                             QVariant::fromValue(QDBusVariant(QVariant(0))), 0u);
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    // The tool tip's title (where the program puts its count).
    QString ToolTipTitle() {
        const QVariant value = Property("ToolTip");
        const QDBusArgument arg = qvariant_cast<QDBusArgument>(value);
        QString iconName, title, text;
        arg.beginStructure();
        arg >> iconName;
        arg.beginArray();
        while (!arg.atEnd()) {
            int w, h;
            QByteArray bytes;
            arg.beginStructure();
            arg >> w >> h >> bytes;
            arg.endStructure();
        }
        arg.endArray();
        arg >> title >> text;
        arg.endStructure();
        return title;
    }

    // The largest icon picture the program offers (ARGB32 in network byte order).
    QImage Icon() {
        const QDBusArgument arg = qvariant_cast<QDBusArgument>(Property("IconPixmap"));
        QImage best;
        arg.beginArray();
        while (!arg.atEnd()) {
            int w = 0, h = 0;
            QByteArray bytes;
            arg.beginStructure();
            arg >> w >> h >> bytes;
            arg.endStructure();
            if (w <= 0 || h <= 0 || bytes.size() < w * h * 4 || w <= best.width())
                continue;
            QImage image(w, h, QImage::Format_ARGB32);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uchar* p = reinterpret_cast<const uchar*>(bytes.constData()) + (y * w + x) * 4;
                    image.setPixel(x, y, qRgba(p[1], p[2], p[3], p[0]));
                }
            best = image;
        }
        arg.endArray();
        return best;
    }

    // Opens the submenu of the account whose item starts with address and its senders' submenus,
    // as a host does when it shows them, until an item containing text is there; the menu read
    // last goes to menu and to the artifact file named dumpName.
    const MenuNode* OpenAccount(const QString& address, const QString& text, MenuNode& menu,
                                const QString& dumpName) {
        const MenuNode* account = nullptr;
        WaitUntil(
            [&] {
                menu = Layout();
                account = menu.Find([&](const MenuNode& n) { return n.label.startsWith(address); });
                if (!account)
                    return false;
                Opened(account->id);
                for (const MenuNode& sender : account->children)
                    Opened(sender.id);
                return account->Find([&](const MenuNode& n) { return n.label.contains(text); }) != nullptr;
            },
            10000);
        QFile dump(ArtifactDir() + "/" + dumpName);
        if (dump.open(QIODevice::WriteOnly))
            dump.write(menu.Dump().toUtf8());
        const bool found =
            account && account->Find([&](const MenuNode& n) { return n.label.contains(text); }) != nullptr;
        return found ? account : nullptr;
    }

private:
    QVariant Property(const QString& name) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(myService, myPath, "org.freedesktop.DBus.Properties", "Get");
        call << QStringLiteral("org.kde.StatusNotifierItem") << name;
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
    }
    QString myService, myPath, myMenuPath;
};

// One run of the installed program with its own configuration and data folders.
class ProgramRun {
public:
    explicit ProgramRun(const QString& program, const QString& home, const QString& name)
        : myProgram(program), myHome(home), myLog(ArtifactDir() + "/" + name + ".log") {}
    ~ProgramRun() {
        if (myProcess.state() != QProcess::NotRunning) {
            myProcess.kill();
            myProcess.waitForFinished(5000);
        }
    }
    void Start() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", myHome + "/config");
        env.insert("XDG_DATA_HOME", myHome + "/data");
        env.insert("TMPDIR", myHome + "/tmp");
        env.insert("SSL_CERT_FILE", DovecotServer::Shared().CaFile());
        myProcess.setProcessEnvironment(env);
        myProcess.setProcessChannelMode(QProcess::MergedChannels);
        myProcess.setStandardOutputFile(myLog);
        myProcess.start(myProgram, {});
    }
    bool Stop(int signal) { return ::kill(myProcess.processId(), signal) == 0; }
    bool WaitForExit(int ms) {
        return WaitUntil([this] { return myProcess.state() == QProcess::NotRunning; }, ms);
    }
    int ExitCode() const {
        return myProcess.exitStatus() == QProcess::NormalExit ? myProcess.exitCode() : -1;
    }
    QString Log() const {
        QFile f(myLog);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    QString myProgram, myHome, myLog;
    QProcess myProcess;
};

QString SettingsPath(const QString& home) {
    return home + "/config/Vantler Voorkeuren.plist";
}

// The settings file a user would have made: one account on the private server, checked every
// minute, announced by notification and sound, counted in the tray.
void WriteSettings(const QString& home, const QString& address = kAddress, const QByteArray& user = kUser) {
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/config"));
    MyPref::ReadPreferences();
    auto account = std::make_shared<Account>();
    account->Email = address;
    account->MailServer = DovecotServer::Address();
    account->Port = DovecotServer::Shared().PlainPort();
    account->Gebruikersnaam = QString::fromUtf8(user);
    account->Wachtwoord = QString::fromUtf8(kPassword);
    account->Interval = 1;
    account->NotifyType = 3;
    account->Geluid = 3;
    account->Sticky = false;
    account->UseMsgCount = true;
    MyPref::Accounts = {account};
    MyPref::WritePreferences();
    MyPref::Release();
}

// Stand-in default programs: the message opener copies the file it is given (its bytes are
// what the program fetched), the mail program only notes that it ran.
void InstallStandInHandlers(const QString& home) {
    QDir().mkpath(home + "/data/applications");
    QDir().mkpath(home + "/opened");
    QFile script(home + "/open-message.sh");
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\ncp \"$1\" \"" + QFile::encodeName(home) + "/opened/$(basename \"$1\")\"\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    QFile entry(home + "/data/applications/vantler-e2e-opener.desktop");
    entry.open(QIODevice::WriteOnly);
    entry.write("[Desktop Entry]\nType=Application\nName=Opener\nExec=" + QFile::encodeName(home) +
                "/open-message.sh %f\nMimeType=message/rfc822;\n");
    entry.close();
    QFile mimeapps(home + "/config/mimeapps.list");
    mimeapps.open(QIODevice::WriteOnly);
    mimeapps.write("[Default Applications]\nmessage/rfc822=vantler-e2e-opener.desktop\n");
}

QByteArray ServerSays(const QList<QByteArray>& commands) {
    return DovecotServer::Shared().Transcript(kUser, kPassword, commands);
}

// Appends a message over IMAP, as another mail program or a delivery would.
bool AppendOverImap(const QByteArray& message) {
    QTemporaryDir dir;
    QFile file(dir.filePath("m.eml"));
    file.open(QIODevice::WriteOnly);
    file.write(message);
    file.close();
    const QString url =
        QString("imap://%1:%2/INBOX").arg(DovecotServer::Address()).arg(DovecotServer::Shared().PlainPort());
    return RunCommand("curl", {"-sS", "--url", url, "--user", QString::fromUtf8(kUser + ":" + kPassword),
                               "-T", file.fileName()})
        .has_value();
}

int ServerMessageCount() {
    const QByteArray said = ServerSays({"EXAMINE INBOX"});
    const QRegularExpressionMatch m =
        QRegularExpression(R"(\* (\d+) EXISTS)").match(QString::fromLatin1(said));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

class VantlerEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(DesktopSession::Available());
        DovecotServer& server = DovecotServer::Shared();
        ASSERT_TRUE(server.IsRunning() || server.Start()) << server.ErrorText().toStdString();
        ASSERT_TRUE(server.AddUser(kUser, kPassword));
        ASSERT_FALSE(server.AddMessage(kUser, "INBOX", First()).isEmpty());
        ASSERT_FALSE(server.AddMessage(kUser, "INBOX", Second()).isEmpty());
        // The program as a user gets it: installed, finding its resources beside its bin/.
        ASSERT_TRUE(thePrefix.isValid());
        ASSERT_TRUE(
            RunCommand("cmake", {"--install", VANTLER_BUILD_DIR, "--prefix", thePrefix.path()}, 120000))
            << "cmake --install failed";
    }

    static QByteArray First() {
        return DovecotServer::MakeMessage("Alice Example <alice@example.org>", "Welcome aboard", "first body",
                                          "<e2e-1@vantler.test>");
    }
    static QByteArray Second() {
        return DovecotServer::MakeMessage("Bob <bob@example.com>", "Lunch & <plans>", "second body",
                                          "<e2e-2@vantler.test>");
    }
    static QString Program() { return thePrefix.path() + "/bin/vantler"; }

    void SetUp() override {
        ASSERT_TRUE(myHome.isValid());
        for (const char* sub : {"config", "data", "tmp"})
            QDir().mkpath(myHome.filePath(sub));
        WriteSettings(myHome.path());
        InstallStandInHandlers(myHome.path());
        ASSERT_TRUE(myNotices.Start());
    }

    static QTemporaryDir thePrefix;
    QTemporaryDir myHome;
    NoticeMonitor myNotices;
};
QTemporaryDir VantlerEndToEnd::thePrefix;

// A text of the server as menus and notices show it: set apart from what follows (FSI ... PDI).
QString Isolated(const QString& text) {
    return QChar(0x2068) + text + QChar(0x2069);
}

auto Summary(const QString& text) {
    return [text](const Notice& n) { return n.summary.contains(text) || n.body.contains(text); };
}

TEST_F(VantlerEndToEnd, InstalledLayoutHasTheProgramItsResourcesAndDesktopEntries) {
    for (const char* path : {"bin/vantler", "share/vantler/Geluid01.wav", "share/vantler/Geluid12.wav",
                             "share/vantler/Vantler.png", "share/applications/vantler.desktop",
                             "etc/xdg/autostart/vantler.desktop"})
        EXPECT_TRUE(QFileInfo::exists(thePrefix.filePath(path))) << path;
}

// Docked in the tray host (no status-notifier watcher yet): the icon and its menu on screen,
// then SIGTERM ends the program cleanly.
TEST_F(VantlerEndToEnd, IconAndMenuOnScreenThenTermQuitsCleanly) {
    ASSERT_FALSE(DesktopSession::StatusNotifierWatcherRunning()) << "run this test before the D-Bus one";
    ProgramRun run(Program(), myHome.path(), "docked");
    run.Start();
    ASSERT_TRUE(myNotices.WaitFor(Summary("Vantler gestart"), 20000)) << myNotices.Seen().toStdString();
    ASSERT_TRUE(myNotices.WaitFor(Summary("berichten op server"), 40000))
        << myNotices.Seen().toStdString() << run.Log().toStdString();
    SpinEventLoop(1000);
    EXPECT_TRUE(DesktopSession::Screenshot(ArtifactDir() + "/tray-icon.png"));

    // The menu opens on a left click on the icon in the tray host's panel.
    const auto geometry =
        RunCommand("xdotool", {"search", "--name", "^panel$", "getwindowgeometry", "--shell"});
    ASSERT_TRUE(geometry);
    const QString g = QString::fromLatin1(*geometry);
    auto value = [&](const char* key) {
        return QRegularExpression(QString("%1=(\\d+)").arg(key)).match(g).captured(1).toInt();
    };
    const int x = value("X") + value("WIDTH") - 16, y = value("Y") + value("HEIGHT") / 2;
    RunCommand("xdotool", {"mousemove", QString::number(x), QString::number(y), "click", "1"});
    SpinEventLoop(1500);
    EXPECT_TRUE(DesktopSession::Screenshot(ArtifactDir() + "/tray-menu.png"));
    RunCommand("xdotool", {"key", "Escape"});

    const QDateTime before = QFileInfo(SettingsPath(myHome.path())).lastModified();
    SpinEventLoop(1100);
    ASSERT_TRUE(run.Stop(SIGTERM));
    EXPECT_TRUE(myNotices.WaitFor(Summary("Vantler gestopt"), 15000)) << myNotices.Seen().toStdString();
    ASSERT_TRUE(run.WaitForExit(20000));
    EXPECT_EQ(run.ExitCode(), 0) << run.Log().toStdString();
    EXPECT_GT(QFileInfo(SettingsPath(myHome.path())).lastModified(), before)
        << "settings not written at quit";
}

// Exported over D-Bus (a status-notifier watcher runs): the whole road of a user's session.
TEST_F(VantlerEndToEnd, CheckAnnounceBrowseOpenDeleteAndQuit) {
    ASSERT_TRUE(DesktopSession::StartStatusNotifierWatcher());
    const int before = ServerMessageCount();
    ASSERT_GE(before, 2);
    ProgramRun run(Program(), myHome.path(), "session");
    run.Start();
    StatusNotifierClient tray;
    ASSERT_TRUE(myNotices.WaitFor(Summary("Vantler gestart"), 20000)) << myNotices.Seen().toStdString();
    ASSERT_TRUE(tray.Find()) << run.Log().toStdString();

    // The first check, at the first clock tick: a summary, and the count on the icon.
    const auto summary = myNotices.WaitFor(Summary("berichten op server"), 40000);
    ASSERT_TRUE(summary) << myNotices.Seen().toStdString() << run.Log().toStdString();
    EXPECT_EQ(summary->summary, kAddress);
    EXPECT_TRUE(summary->body.startsWith(QString::number(before))) << summary->body.toStdString();
    EXPECT_TRUE(WaitUntil([&] { return tray.ToolTipTitle().contains(QString::number(before)); }, 5000))
        << tray.ToolTipTitle().toStdString();
    const QImage icon = tray.Icon();
    EXPECT_FALSE(icon.isNull());
    icon.save(ArtifactDir() + "/tray-icon-dbus.png");

    // A message arrives; Check Now finds it and announces it with its sender and subject as text.
    ASSERT_TRUE(AppendOverImap(DovecotServer::MakeMessage("Carol <carol@example.net>", "Fresh <news> & more",
                                                          "third body", "<e2e-3@vantler.test>")));
    MenuNode menu = tray.Layout();
    const MenuNode* checkNow = menu.Find([](const MenuNode& n) { return n.label == "Check Now"; });
    ASSERT_TRUE(checkNow) << menu.Dump().toStdString();
    ASSERT_TRUE(tray.Click(checkNow->id));
    const auto fresh = myNotices.WaitFor([](const Notice& n) { return n.body.contains("Fresh"); }, 30000);
    ASSERT_TRUE(fresh) << myNotices.Seen().toStdString() << run.Log().toStdString();
    EXPECT_TRUE(fresh->body.contains("Fresh &lt;news&gt; &amp; more")) << fresh->body.toStdString();
    EXPECT_TRUE(WaitUntil([&] { return tray.ToolTipTitle().contains(QString::number(before + 1)); }, 5000))
        << tray.ToolTipTitle().toStdString();

    // The account's submenu: senders, each with their subjects.
    // A host opens the submenus it shows; the senders' subjects are filled then.
    const MenuNode* accountItem = tray.OpenAccount(kAddress, "Fresh", menu, "tray-menu.txt");
    ASSERT_NE(accountItem, nullptr) << menu.Dump().toStdString();
    for (const char* text :
         {"Alice", "Bob", "Carol", "Welcome aboard", "Lunch & <plans>", "Fresh <news> & more"})
        EXPECT_TRUE(accountItem->Find([&](const MenuNode& n) { return n.label.contains(text); })) << text;

    // Choosing a subject fetches that message and opens it with the default program: the bytes
    // it is given are the server's.
    const MenuNode* subject =
        accountItem->Find([](const MenuNode& n) { return n.label == Isolated("Welcome aboard"); });
    ASSERT_TRUE(subject);
    ASSERT_TRUE(tray.Click(subject->id));
    QString opened;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const QStringList files = QDir(myHome.filePath("opened")).entryList(QDir::Files);
            if (files.isEmpty())
                return false;
            opened = myHome.filePath("opened/" + files.first());
            return QFileInfo(opened).size() > 0;
        },
        30000))
        << run.Log().toStdString();
    SpinEventLoop(300);
    QFile openedFile(opened);
    ASSERT_TRUE(openedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(openedFile.readAll(), First());

    // Browse shows the mail window; Delete on its first row deletes that message on the server.
    const MenuNode* browse = accountItem->children.isEmpty() ? nullptr : &accountItem->children.first();
    ASSERT_TRUE(browse);
    ASSERT_TRUE(tray.Click(browse->id));
    std::optional<QByteArray> window;
    ASSERT_TRUE(WaitUntil(
        [&] {
            window = RunCommand("xdotool", {"search", "--onlyvisible", "--name",
                                            "^" + QRegularExpression::escape(kAddress) + "$"});
            return window && !window->trimmed().isEmpty();
        },
        10000));
    const QString id = QString::fromLatin1(window->trimmed().split('\n').first());
    SpinEventLoop(1000);
    DesktopSession::Screenshot(ArtifactDir() + "/mail-window.png");
    // First row (below the heading), then the Delete button at the window's top right.
    RunCommand("xdotool", {"mousemove", "--window", id, "150", "62", "click", "1"});
    SpinEventLoop(500);
    RunCommand("xdotool", {"mousemove", "--window", id, "472", "14", "click", "1"});
    EXPECT_TRUE(WaitUntil([&] { return ServerMessageCount() == before; }, 30000))
        << "messages on the server: " << ServerMessageCount() << '\n'
        << run.Log().toStdString();
    const QString search =
        QString::fromLatin1(ServerSays({"EXAMINE INBOX", "SEARCH SUBJECT \"Welcome aboard\""}));
    EXPECT_FALSE(QRegularExpression(R"(\* SEARCH \d)").match(search).hasMatch()) << search.toStdString();

    // Quit from the menu: the stop notice, then the settings file written, and a clean exit.
    menu = tray.Layout();
    const MenuNode* quit = menu.Find([](const MenuNode& n) { return n.label.startsWith("Quit"); });
    ASSERT_TRUE(quit) << menu.Dump().toStdString();
    QFile::remove(SettingsPath(myHome.path()));
    ASSERT_TRUE(tray.Click(quit->id));
    EXPECT_TRUE(myNotices.WaitFor(Summary("Vantler gestopt"), 15000)) << myNotices.Seen().toStdString();
    ASSERT_TRUE(run.WaitForExit(20000));
    EXPECT_EQ(run.ExitCode(), 0) << run.Log().toStdString();
    QFile settings(SettingsPath(myHome.path()));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly)) << "settings not written at quit";
    const QByteArray written = settings.readAll();
    EXPECT_TRUE(written.contains(kAddress.toUtf8()));
    EXPECT_FALSE(written.contains(kPassword)) << "password stored in the clear";
}

// Senders and subjects that try to forge what the user reads: a right-to-left override that
// turns "ecilA" into "Alice", a line break that adds a "From:" line, a NUL that would hide the
// rest and a 10 KB name. On the bus and in the tray menu each shows as one plain line, in its
// own order, set apart from what follows, and short.
TEST_F(VantlerEndToEnd, ForgedSendersAndSubjectsShowPlainInNoticesAndTheTrayMenu) {
    ASSERT_TRUE(DesktopSession::StartStatusNotifierWatcher());
    ProgramRun run(Program(), myHome.path(), "forged");
    run.Start();
    StatusNotifierClient tray;
    ASSERT_TRUE(myNotices.WaitFor(Summary("Vantler gestart"), 20000)) << myNotices.Seen().toStdString();
    ASSERT_TRUE(tray.Find()) << run.Log().toStdString();
    ASSERT_TRUE(myNotices.WaitFor(Summary("berichten op server"), 40000))
        << myNotices.Seen().toStdString() << run.Log().toStdString();

    const QByteArray rlo = "=?UTF-8?B?" +
                           QByteArray("\xE2\x80\xAE"
                                      "ecilA")
                               .toBase64() +
                           "?=";
    const QByteArray longName(10240, 'N');
    const QList<QByteArray> forged = {
        DovecotServer::MakeMessage(rlo + " <mallory@evil.example>", "invoice", "1",
                                   "<forged-1@vantler.test>"),
        DovecotServer::MakeMessage("Bob <bob@example.com>", "=?UTF-8?Q?Hi=0AFrom:_boss@bank.example?=", "2",
                                   "<forged-2@vantler.test>"),
        DovecotServer::MakeMessage("Carol <carol@example.net>", "=?UTF-8?Q?safe=00hidden?=", "3",
                                   "<forged-3@vantler.test>"),
        DovecotServer::MakeMessage(longName + " <dave@example.org>", "long", "4", "<forged-4@vantler.test>")};
    for (const QByteArray& message : forged)
        ASSERT_TRUE(AppendOverImap(message));
    MenuNode menu = tray.Layout();
    const MenuNode* checkNow = menu.Find([](const MenuNode& n) { return n.label == "Check Now"; });
    ASSERT_TRUE(checkNow) << menu.Dump().toStdString();
    ASSERT_TRUE(tray.Click(checkNow->id));

    // What is wrong with a text as shown: empty when nothing is.
    auto fault = [](const QString& shown) -> QString {
        if (!shown.startsWith(QChar(0x2068)) || !shown.endsWith(QChar(0x2069)))
            return "not isolated: " + shown.left(60);
        for (const QChar c : shown.mid(1, shown.size() - 2)) {
            const char16_t u = c.unicode();
            if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029 ||
                (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
                return QString("U+%1 in %2").arg(u, 4, 16, QChar('0')).arg(shown.left(60));
        }
        return shown.size() > 2 + 200 + 2 ? QString("%1 long").arg(shown.size()) : QString();
    };
    // The notices come in the order the messages were appended: From line, subject line.
    const char* subjects[] = {"invoice", "boss@bank.example", "safe", "long"};
    QList<Notice> notices;
    for (const char* subject : subjects) {
        const auto notice = myNotices.WaitFor(
            [&](const Notice& n) { return n.summary == kAddress && n.body.contains(subject); }, 30000);
        ASSERT_TRUE(notice) << subject << '\n' << myNotices.Seen().toStdString() << run.Log().toStdString();
        const QStringList lines = notice->body.split('\n');
        ASSERT_EQ(lines.size(), 2) << notice->body.toStdString();
        EXPECT_TRUE(lines[0].startsWith("From: ")) << lines[0].toStdString();
        EXPECT_TRUE(lines[1].startsWith("Ond: ")) << lines[1].toStdString();
        EXPECT_EQ(fault(lines[0].mid(6)), "");
        EXPECT_EQ(fault(lines[1].mid(5)), "");
        notices << *notice;
    }
    EXPECT_TRUE(notices[0].body.startsWith("From: " + Isolated("ecilA"))) << notices[0].body.toStdString();
    EXPECT_TRUE(notices[1].body.endsWith(Isolated("Hi From: boss@bank.example")));
    EXPECT_TRUE(notices[2].body.endsWith(Isolated("safe hidden")));
    EXPECT_TRUE(notices[3].body.startsWith("From: " + Isolated(QString(199, 'N') + QChar(0x2026))));

    // The tray menu: the same texts as the senders' and subjects' titles.
    const MenuNode* accountItem = tray.OpenAccount(kAddress, "hidden", menu, "tray-menu-forged.txt");
    ASSERT_NE(accountItem, nullptr) << menu.Dump().toStdString();
    int titles = 0;
    for (const MenuNode& sender : accountItem->children) {
        if (sender.type == "separator" || sender.children.isEmpty())
            continue; // Browse
        EXPECT_EQ(fault(sender.label), "");
        for (const MenuNode& subject : sender.children) {
            EXPECT_EQ(fault(subject.label), "");
            ++titles;
        }
    }
    EXPECT_GE(titles, 4);
    for (const QString& shown : {Isolated("ecilA"), Isolated("Hi From: boss@bank.example"),
                                 Isolated("safe hidden"), Isolated(QString(199, 'N') + QChar(0x2026))})
        EXPECT_TRUE(accountItem->Find([&](const MenuNode& n) { return n.label == shown; }))
            << shown.toStdString();

    ASSERT_TRUE(run.Stop(SIGTERM));
    ASSERT_TRUE(run.WaitForExit(20000));
}

// A mailbox of 12,345 messages: the tray's picture says "12k", whole inside the picture, and
// its tool tip the exact count.
TEST_F(VantlerEndToEnd, ALargeCountShowsInShortOnTheIconAndExactlyInTheToolTip) {
    const QByteArray user = "badge";
    const QString address = QStringLiteral("badge@vantler.test");
    DovecotServer& server = DovecotServer::Shared();
    ASSERT_TRUE(server.AddUser(user, kPassword));
    QList<QByteArray> messages, flags;
    for (int i = 0; i < 12345; ++i) {
        messages << DovecotServer::MakeMessage("Dana <dana@example.org>", "Note " + QByteArray::number(i),
                                               "body", "<badge-" + QByteArray::number(i) + "@vantler.test>");
        flags << QByteArray("S");
    }
    ASSERT_TRUE(server.AddMessages(user, "INBOX", messages, flags));
    WriteSettings(myHome.path(), address, user);
    ASSERT_TRUE(DesktopSession::StartStatusNotifierWatcher());

    ProgramRun run(Program(), myHome.path(), "badge");
    run.Start();
    StatusNotifierClient tray;
    ASSERT_TRUE(tray.Find()) << run.Log().toStdString();
    const auto summary = myNotices.WaitFor(Summary("berichten op server"), 60000);
    ASSERT_TRUE(summary) << myNotices.Seen().toStdString() << run.Log().toStdString();
    EXPECT_TRUE(summary->body.startsWith("12345")) << summary->body.toStdString();
    EXPECT_TRUE(WaitUntil([&] { return tray.ToolTipTitle().contains("12345"); }, 10000))
        << tray.ToolTipTitle().toStdString();

    // The picture the host is given is the installed picture with the "12k" badge.
    const QImage icon = tray.Icon().convertToFormat(QImage::Format_ARGB32);
    icon.save(ArtifactDir() + "/tray-icon-12345.png");
    const QImage expected =
        StatusItem::Compose(QImage(thePrefix.filePath("share/vantler/Vantler_22.png")), "12345")
            .scaled(icon.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(icon.size(), expected.size());
    int differ = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
            const QRgb a = icon.pixel(x, y), b = expected.pixel(x, y);
            differ += qAbs(qRed(a) - qRed(b)) > 8 || qAbs(qGreen(a) - qGreen(b)) > 8 ||
                      qAbs(qBlue(a) - qBlue(b)) > 8 || qAbs(qAlpha(a) - qAlpha(b)) > 8;
        }
    EXPECT_LE(differ, icon.width() * icon.height() / 100) << differ << " pixels differ from the 12k badge";
    EXPECT_NE(icon, StatusItem::Compose(QImage(thePrefix.filePath("share/vantler/Vantler_22.png")), QString())
                        .scaled(icon.size())
                        .convertToFormat(QImage::Format_ARGB32))
        << "the badge is drawn";

    ASSERT_TRUE(run.Stop(SIGTERM));
    ASSERT_TRUE(run.WaitForExit(20000));
    EXPECT_EQ(run.ExitCode(), 0) << run.Log().toStdString();
}

} // namespace
