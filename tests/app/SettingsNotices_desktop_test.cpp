// The notice asking for passwords, on the private desktop's notification server: it stays while
// an account it named waits for its password, and goes once the password is saved in Preferences.
#include "app/App.h"
#include "app/MakeAccount.h"
#include "app/MyGrowlMBS.h"
#include "app/Notifier.h"
#include "checker/MyCocoaMenuItemMBS.h"
#include "platform/desktop/DesktopNotifications.h"
#include "prefwindow/PrefWindow.h"
#include "settings/MyPref.h"
#include "settings/SettingsTrouble.h"
#include "support/DesktopSession.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Fixture that gives each test an empty temporary settings folder and a running notification
// server on the private desktop, and skips the test without that desktop; TearDown deletes the
// Preferences window if one is still open, drops the app, closes every notice on the server and
// releases the loaded settings and the password key, so the next test starts empty.
class PasswordNotice : public ::testing::Test {
protected:
    void SetUp() override {
        if (!DesktopSession::Available())
            GTEST_SKIP() << "needs the private desktop";
        ASSERT_TRUE(config.isValid());
        QApplication::setQuitOnLastWindowClosed(false);
        // Set before MyPref::Release, so every later read and write of the settings uses the
        // temporary folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        if (!DesktopSession::NotificationServerRunning()) {
            ASSERT_TRUE(DesktopSession::StartNotificationServer());
        }
        MyPref::Release();
    }
    void TearDown() override {
        // The QPointer is null once the window has deleted itself, and deleting null does nothing.
        delete window.data();
        app.reset();
        DesktopSession::NotificationControl({"close-all"});
        MyPref::Release();
        qunsetenv("VANTLER_PASSWORD_KEY");
    }

    QTemporaryDir config;
    std::unique_ptr<App> app;
    QPointer<PrefWindow> window;
};

} // namespace

TEST_F(PasswordNotice, IsWithdrawnFromTheServerOnceThePasswordIsSavedInPreferences) {
    qputenv("VANTLER_PASSWORD_KEY", "First key");
    MyPref::Accounts = {MakeAccount("ann@example.org", "ann-1")};
    ASSERT_TRUE(MyPref::WritePreferences().Written());
    MyPref::Release();
    // The program now starts with another key than the one ann's password was saved with, so it
    // has to ask for that password.
    qputenv("VANTLER_PASSWORD_KEY", "Second key");
    const QString title = SettingsTrouble::PasswordNoticeTitle();
    // The server outlives each test, so closes are counted from this baseline rather than from
    // zero.
    const qsizetype closedBefore = DesktopSession::ClosedNotices(title).size();

    app = std::make_unique<App>();
    app->Event_Open();
    ASSERT_TRUE(WaitUntil([&] { return app->IsOpen(); }, 20000));
    ASSERT_NE(app->Notices()->Binding(), nullptr);
    int posted = 0;
    QObject::connect(app->Notices()->Binding()->Service(), &DesktopNotifications::Posted, [&] { ++posted; });
    // The start notice and the one asking for the password are on the server.
    ASSERT_TRUE(WaitUntil(
        [&] {
            // Either sign is enough: two Posted signals, or two notices the server reports as
            // displayed.
            return posted >= 2 || DesktopSession::NotificationControl({"count", "displayed"}).toInt() >= 2;
        },
        10000));
    SpinEventLoop(500);
    EXPECT_EQ(DesktopSession::ClosedNotices(title).size(), closedBefore)
        << "it stays until the password is saved";

    for (MyCocoaMenuItemMBS* item : app->NSMenuitem())
        if (item && !item->isSeparator() && item->Tag == 3)
            item->trigger(); // Preferences
    window = PrefWindow::Instance();
    ASSERT_TRUE(window);
    // Closed without a password typed: still asked for.
    window->ExitButton[0]->click();
    SpinEventLoop(1000);
    EXPECT_EQ(DesktopSession::ClosedNotices(title).size(), closedBefore);

    for (MyCocoaMenuItemMBS* item : app->NSMenuitem())
        if (item && !item->isSeparator() && item->Tag == 3)
            item->trigger();
    window = PrefWindow::Instance();
    // Row 0 is ann's account, the only one saved; saving the form and closing the window should
    // close exactly one more notice with this title.
    window->AccountList->selectRow(0);
    window->EditButton_Action();
    window->Password->setText(QStringLiteral("ann-2"));
    window->AccountSave_Action();
    window->ExitButton[0]->click();
    EXPECT_TRUE(
        WaitUntil([&] { return DesktopSession::ClosedNotices(title).size() == closedBefore + 1; }, 10000))
        << "taken off the server";
}
