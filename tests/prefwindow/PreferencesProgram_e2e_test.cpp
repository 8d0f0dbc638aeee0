#include "support/DesktopSession.h"
#include "support/DovecotServer.h"
#include "support/QtPrinters.h"
#include "support/TrayMenu.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The real program on the private desktop: Preferences from its tray menu opens the window, an
// account typed there reaches the settings file when the window closes, and after a restart the
// program checks that account on the private Dovecot.
namespace {

using TrayMenu::RunTool;

QString PreferencesWindowId() {
    return RunTool(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Vantler Setup$"})
        .section(QLatin1Char('\n'), 0, 0)
        .trimmed();
}

// Mouse and keyboard as the user has them, at window coordinates of the preferences window.
class Hands {
public:
    explicit Hands(const QString& window) : myWindow(window) {}
    void Click(int x, int y) {
        RunTool("xdotool",
                {"mousemove", "--window", myWindow, QString::number(x), QString::number(y), "click", "1"});
        SpinEventLoop(300);
    }
    // Clicks into a text field, replaces its text.
    void Type(int x, int y, const QString& text) {
        Click(x, y);
        RunTool("xdotool", {"key", "ctrl+a"});
        RunTool("xdotool", {"type", "--delay", "20", text});
    }

private:
    QString myWindow;
};

class PreferencesProgram : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DesktopSession::Available());
        ASSERT_TRUE(DesktopSession::StartStatusNotifierWatcher());
        server = &DovecotServer::Shared();
        ASSERT_TRUE(server->IsRunning()) << server->ErrorText().toStdString();
        ASSERT_TRUE(server->AddUser("erin", "pw e"));
        ASSERT_TRUE(config.isValid());
    }
    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
    }
    void Start() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config.path());
        env.insert("SSL_CERT_FILE", server->CaFile());
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(VANTLER_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted(10000));
        ASSERT_TRUE(WaitUntil([] { return TrayMenu::Layout().contains("Preferences...\tTrue"); }, 30000));
    }
    void Quit() {
        ASSERT_TRUE(TrayMenu::Click("Quit Vantler"));
        ASSERT_TRUE(WaitUntil([this] { return program.state() == QProcess::NotRunning; }, 30000));
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    }
    QByteArray SettingsFile() {
        QFile f(config.filePath("Vantler Voorkeuren.plist"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    DovecotServer* server = nullptr;
    QTemporaryDir config;
    QProcess program;
};

} // namespace

TEST_F(PreferencesProgram, AnAccountAddedInThePreferencesIsSavedAndCheckedAfterARestart) {
    Start();
    ASSERT_TRUE(TrayMenu::Click("Preferences..."));
    QString window;
    ASSERT_TRUE(WaitUntil([&] { return !(window = PreferencesWindowId()).isEmpty(); }, 10000));
    Hands hands(window);
    hands.Click(27 + 45, 315 + 10); // New
    hands.Type(144 + 100, 63 + 11, "erin@example.org");
    hands.Type(144 + 100, 87 + 11, DovecotServer::Address());
    hands.Type(447 + 17, 87 + 11, QString::number(server->PlainPort()));
    hands.Type(144 + 100, 112 + 11, "erin");
    hands.Type(144 + 100, 135 + 11, "pw e");
    hands.Click(402 + 40, 315 + 10); // Save
    EXPECT_TRUE(SettingsFile().isEmpty() || !SettingsFile().contains("erin@example.org"));
    hands.Click(401 + 45, 315 + 10); // Done: the window closes and writes the settings
    ASSERT_TRUE(WaitUntil([&] { return SettingsFile().contains("erin@example.org"); }, 10000));
    EXPECT_TRUE(SettingsFile().contains(QByteArray::number(server->PlainPort())));
    EXPECT_FALSE(SettingsFile().contains("pw e")); // the password is stored enciphered
    EXPECT_TRUE(PreferencesWindowId().isEmpty());
    Quit();

    const qsizetype logBefore = server->Log().size();
    Start();
    EXPECT_TRUE(TrayMenu::Layout().contains("erin@example.org\tTrue"))
        << TrayMenu::Layout().join('\n').toStdString();
    // The first tick of the check clock checks the new account.
    EXPECT_TRUE(WaitUntil([&] { return server->Log().mid(logBefore).contains("user=<erin>"); }, 60000))
        << server->Log().mid(logBefore).toStdString();
    Quit();
}
