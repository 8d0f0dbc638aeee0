/*
 * Runs the application object with a temporary config folder as XDG_CONFIG_HOME and a tray
 * availability that the fixture can switch. A RecordingApp subclass keeps notices, keys,
 * withdrawals and quit codes in lists instead of acting on them. Each test stores accounts with
 * SaveAccounts and releases the in-memory lists, so Event_Open has to read them back from the
 * file. It then drives menu items, the tray title and Event_Close on a fresh RecordingApp. Every
 * account points at port 1, so a check that starts fails at once, and tests only look at whether a
 * window got a socket.
 */
#include "app/AboutWindow.h"
#include "app/App.h"
#include "checker/CheckCycle.h"
#include "checker/IMAPWin.h"
#include "checker/MyCocoaMenuItemMBS.h"
#include "checker/MyIMAPSocket.h"
#include "platform/InstanceLock.h"
#include "platform/ResourceFolder.h"
#include "platform/desktop/StatusItem.h"
#include "settings/MyPref.h"
#include "support/LogCapture.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// One posted notice together with a snapshot of the program at that moment, so a test can tell
// which start-up or shutdown steps came before the notice.
struct Notice {
    QString name, title, description;
    bool sticky;
    // What the program had done when the notice was posted.
    int accountsLoaded;
    bool splashOpen;
    bool menuBuilt;
    bool clockRunning;
    // The settings file as it was on disk when the notice was posted, used to show that a save
    // happened after the stop notice.
    QByteArray settingsFile;
};

// The application with its two ways out of the process recorded instead of taken.
class RecordingApp : public App {
public:
    QList<Notice> notices;
    QList<int> quits;

    void GrowlNotify(const QString& name, const QString& title, const QString& description,
                     bool sticky) override {
        QFile f(MyPref::SettingsFile());
        QByteArray content;
        if (f.open(QIODevice::ReadOnly))
            content = f.readAll();
        // clk may still be null before the start-up makes the clock, hence the check before
        // isActive.
        notices.append({name, title, description, sticky, int(MyPref::Accounts.size()),
                        AboutWindow::Current() != nullptr, StatusMenu() != nullptr, clk && clk->isActive(),
                        content});
    }
    // A keyed notice is recorded as a plain one, with its key; withdrawals by their keys.
    QStringList keys, withdrawn;
    void KeyedNotify(const QString& key, const QString& name, const QString& title,
                     const QString& description, bool sticky) override {
        keys << key;
        // Keyed notices go through GrowlNotify, so they land in the same list, in order with the
        // plain ones.
        GrowlNotify(name, title, description, sticky);
    }
    void Withdraw(const QString& key) override { withdrawn << key; }

protected:
    // Keeps the code instead of ending the process, so a test can see that Quit gives 0 and a
    // failed start gives 1 and still run on.
    void QuitProgram(int exitCode) override { quits.append(exitCode); }
};

// Builds the account in memory only; SaveAccounts writes it. The server string decides whether the
// account gets a menu item and a window.
std::shared_ptr<Account> MakeAccount(const QString& email, const QString& server) {
    auto a = std::make_shared<Account>();
    a->Email = email;
    a->MailServer = server;
    a->Gebruikersnaam = QStringLiteral("user");
    a->Port = 1; // nothing listens there: a check that starts fails at once
    return a;
}

class AppTest : public ::testing::Test {
protected:
    // The config lookup is pointed at this test's own folder before Release drops whatever an
    // earlier test left in memory. The tray hook captures this and reads trayThere on each call,
    // so a test can flip it later, even during the start-up's wait.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Vantler"));
        MyPref::Release();
        StatusItem::SetAvailabilityForTests([this] { return trayThere; });
    }
    // The app goes first, then any splash left open is closed and the loop runs, so deferred
    // deletes are done before the tray hook is reset and the preferences are released.
    void TearDown() override {
        app.reset();
        if (AboutWindow* w = AboutWindow::Current())
            w->close();
        SpinEventLoop(10);
        StatusItem::SetAvailabilityForTests({});
        MyPref::Release();
    }
    // Stores the accounts in the settings file and empties the lists, as a fresh start finds them.
    void SaveAccounts(const QList<std::shared_ptr<Account>>& accounts) {
        MyPref::Accounts = accounts;
        MyPref::WritePreferences();
        MyPref::Release();
    }
    // Each call builds a new RecordingApp and runs its open event, replacing whatever app the
    // fixture held.
    void Open() {
        app = std::make_unique<RecordingApp>();
        app->Event_Open();
    }
    // Tags 1 to 4 are the fixed items (About, Check Now, Preferences, Quit) and an account item
    // has its account's index plus 5. Null entries and separators are skipped, and null comes back
    // when no item has the tag.
    MyCocoaMenuItemMBS* ItemTagged(qint64 tag) {
        for (MyCocoaMenuItemMBS* item : app->NSMenuitem())
            if (item && !item->isSeparator() && item->Tag == tag)
                return item;
        return nullptr;
    }

    QTemporaryDir dir;
    bool trayThere = true;
    std::unique_ptr<RecordingApp> app;
};

} // namespace

TEST_F(AppTest, StartUpReadsSettingsShowsSplashAndNoticeBeforeTheMenuAndStartsTheClockLast) {
    SaveAccounts({MakeAccount("ann@example.org", "127.0.0.1")});
    Open();

    ASSERT_EQ(app->notices.size(), 1);
    const Notice& start = app->notices[0];
    EXPECT_EQ(start.name, QStringLiteral("(Algemeen)"));
    EXPECT_EQ(start.title, QStringLiteral("Vantler"));
    EXPECT_EQ(start.description, QStringLiteral("Vantler gestart"));
    EXPECT_FALSE(start.sticky);
    EXPECT_EQ(start.accountsLoaded, 1) << "settings are read before the start notice";
    EXPECT_TRUE(start.splashOpen) << "the splash shows before the start notice";
    EXPECT_FALSE(start.menuBuilt);
    EXPECT_FALSE(start.clockRunning);

    // With the tray available, Event_Open finishes the start-up before it returns; the no-tray
    // tests below cover the waiting path.
    ASSERT_TRUE(app->IsOpen());
    ASSERT_TRUE(app->clk);
    EXPECT_TRUE(app->clk->isActive());
    EXPECT_EQ(app->clk->interval(), 15000);
    EXPECT_FALSE(app->clk->isSingleShot());
    ASSERT_EQ(app->IMAPWindows().size(), 1);
    EXPECT_FALSE(app->IMAPWindows()[0]->MySocket) << "no check starts before the clock's first action";
    EXPECT_FALSE(app->IMAPWindows()[0]->isVisible());
    EXPECT_EQ(app->s->Title(), QString());
    EXPECT_EQ(app->s->Menu(), app->StatusMenu());

    AboutWindow* splash = AboutWindow::Current();
    ASSERT_TRUE(splash);
    EXPECT_TRUE(splash->Timer1->isActive());
    EXPECT_EQ(splash->Timer1->interval(), 4000);
    EXPECT_TRUE(splash->Timer1->isSingleShot());
}

namespace {
struct MenuCase {
    const char* name;
    QList<std::pair<QString, QString>> accounts; // address, server
    QStringList expected;                        // title/tag, "-" for a separator
    // How many IMAPWin objects Event_Open should make: one per account whose server is not blank.
    int windows;
};
} // namespace

TEST_F(AppTest, MenuHoldsFixedItemsAndOneItemPerAccountWithAServer) {
    // Tags follow the account's index, so when the middle account is skipped for its blank server
    // the items are tagged 5 and 7. A '&' in an address is doubled to "&&" so that Qt shows it and
    // does not read it as a shortcut marker. A lone account without a server still leaves both
    // separators in place.
    const QList<MenuCase> cases = {
        {"no accounts",
         {},
         {"About Vantler.../1", "-", "Check Now/2", "-", "Preferences.../3", "-", "Quit Vantler/4"},
         0},
        {"accounts 0 and 2 with a server, 1 with only blanks",
         {{"ann@example.org", "imap.example.org"}, {"bob@example.org", "  \t"}, {"a&b@example.org", "h"}},
         {"About Vantler.../1", "-", "Check Now/2", "-", "ann@example.org/5", "a&&b@example.org/7", "-",
          "Preferences.../3", "-", "Quit Vantler/4"},
         2},
        {"one account without a server keeps the separator",
         {{"ann@example.org", ""}},
         {"About Vantler.../1", "-", "Check Now/2", "-", "-", "Preferences.../3", "-", "Quit Vantler/4"},
         0},
    };
    for (const MenuCase& c : cases) {
        QList<std::shared_ptr<Account>> accounts;
        for (const auto& [address, server] : c.accounts)
            accounts.append(MakeAccount(address, server));
        SaveAccounts(accounts);
        Open();
        ASSERT_TRUE(app->IsOpen()) << c.name;

        const QList<MyCocoaMenuItemMBS*> items = app->NSMenuitem();
        ASSERT_FALSE(items.isEmpty()) << c.name;
        // Slot 0 of the item list is expected to be null, and the real items start at index 1,
        // which is why the loop starts there.
        EXPECT_EQ(items[0], nullptr) << c.name;
        QStringList seen;
        QList<QAction*> inMenu;
        for (int i = 1; i < items.size(); ++i) {
            seen << (items[i]->isSeparator()
                         ? QStringLiteral("-")
                         : items[i]->text() + QLatin1Char('/') + QString::number(items[i]->Tag));
            inMenu << items[i];
        }
        EXPECT_EQ(seen, c.expected) << c.name;
        // The shown menu must hold exactly the listed items in the same order, so the list and the
        // menu cannot drift apart.
        EXPECT_EQ(app->StatusMenu()->actions(), inMenu) << c.name;

        ASSERT_EQ(app->IMAPWindows().size(), c.windows) << c.name;
        for (IMAPWin* win : app->IMAPWindows()) {
            // The window holds the very account object of the settings, and knows its item.
            EXPECT_TRUE(MyPref::Accounts.contains(win->CNF)) << c.name;
            ASSERT_TRUE(win->AccountItem) << c.name;
            // Index plus 5: the third account sits at index 2 when the second is skipped, so its
            // window's item has tag 7.
            EXPECT_EQ(win->AccountItem->Tag, MyPref::Accounts.indexOf(win->CNF) + 5) << c.name;
        }
        // Check Now and Preferences carry a tool tip in every case, even with no accounts.
        EXPECT_FALSE(ItemTagged(2)->toolTip().isEmpty()) << c.name;
        EXPECT_FALSE(ItemTagged(3)->toolTip().isEmpty()) << c.name;
        // The app is destroyed before the next case saves its accounts and opens again.
        app.reset();
    }
}

TEST_F(AppTest, CheckNowPostsItsNoticeThenChecksEveryAccountAtOnce) {
    SaveAccounts({MakeAccount("ann@example.org", "127.0.0.1"), MakeAccount("bob@example.org", "127.0.0.1")});
    Open();
    // Drops the start notice, so that index 0 is whatever Check Now posts.
    app->notices.clear();
    ItemTagged(2)->trigger();

    // The Check Now notice must come first, ahead of anything the failing checks may post.
    ASSERT_FALSE(app->notices.isEmpty());
    EXPECT_EQ(app->notices[0].name, QStringLiteral("(Algemeen)"));
    EXPECT_EQ(app->notices[0].title, QString());
    EXPECT_EQ(app->notices[0].description, QStringLiteral("Forcing Mail Check"));
    EXPECT_FALSE(app->notices[0].sticky);
    for (IMAPWin* win : app->IMAPWindows())
        EXPECT_TRUE(win->MySocket) << "every window got a connection of its own";
}

TEST_F(AppTest, AChosenMessageGoesToTheWindowOfItsItemEvenWhenAddressesRepeat) {
    SaveAccounts({MakeAccount("ann@example.org", "127.0.0.1"), MakeAccount("ann@example.org", "127.0.0.1")});
    Open();
    ASSERT_EQ(app->IMAPWindows().size(), 2);
    IMAPWin* first = app->IMAPWindows()[0];
    IMAPWin* second = app->IMAPWindows()[1];

    // A subject item built by hand, as an account submenu holds them. Both accounts share one
    // address, so only MyWin can tell which window should fetch.
    MyCocoaMenuItemMBS subject(QStringLiteral("Quarterly figures"));
    subject.Account = QStringLiteral("ann@example.org");
    subject.MyWin = second;
    subject.Kind = MenuItemKind::Subject;
    subject.Tag = 4; // a UID that is also the Quit item's tag
    subject.trigger();

    // UID 4 goes only into the second window's fetch list and does not quit, even though 4 is
    // Quit's tag: the item's Kind decides, not its Tag.
    EXPECT_TRUE(first->Msgs2Fetch.isEmpty());
    EXPECT_EQ(second->Msgs2Fetch, QList<quint32>{4});
    EXPECT_TRUE(app->quits.isEmpty());
}

// Matches by the class name in the meta-object, so a visible preferences window is found without
// this file using that class.
bool PrefWindowOpen() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("PrefWindow") && w->isVisible())
            return true;
    return false;
}

TEST_F(AppTest, SubjectsOfAnAccountWithoutAnAddressFetchAndNeverActAsCommands) {
    SaveAccounts({MakeAccount("", "127.0.0.1")});
    Open();
    IMAPWin* win = app->IMAPWindows()[0];
    app->notices.clear();
    // UIDs 1 to 4 are the same numbers as the fixed items' tags; each must be fetched and none may
    // act as About, Check Now, Preferences or Quit.
    for (qint64 uid : {1, 2, 3, 4}) {
        MyCocoaMenuItemMBS subject(QStringLiteral("Subject %1").arg(uid));
        subject.MyWin = win; // the account's address, copied into its items, is empty
        subject.Kind = MenuItemKind::Subject;
        subject.Tag = uid;
        subject.trigger();
    }
    EXPECT_EQ(win->Msgs2Fetch, (QList<quint32>{1, 2, 3, 4}));
    EXPECT_TRUE(app->quits.isEmpty()) << "UID 4 is not Quit";
    EXPECT_TRUE(app->notices.isEmpty()) << "UID 2 is not Check Now";
    EXPECT_FALSE(PrefWindowOpen()) << "UID 3 is not Preferences";
}

TEST_F(AppTest, BrowseShowsItsAccountsWindowAndHidesTheOthers) {
    SaveAccounts({MakeAccount("ann@example.org", "127.0.0.1"), MakeAccount("bob@example.org", "127.0.0.1")});
    Open();
    ASSERT_EQ(app->IMAPWindows().size(), 2);
    IMAPWin* ann = app->IMAPWindows()[0];
    IMAPWin* bob = app->IMAPWindows()[1];
    // The second window is shown first, so that Browse has another window to hide.
    bob->show();

    MyCocoaMenuItemMBS browse(QStringLiteral("Browse"));
    browse.Kind = MenuItemKind::Browse;
    // Tag -1 matches no fixed item and no UID.
    browse.Tag = -1;
    browse.Account = QStringLiteral("ann@example.org");
    browse.MyWin = ann;
    browse.trigger();
    EXPECT_TRUE(ann->isVisible());
    EXPECT_FALSE(bob->isVisible());
    EXPECT_TRUE(ann->Msgs2Fetch.isEmpty());
    EXPECT_FALSE(ann->MySocket) << "browsing starts no check";
}

TEST_F(AppTest, AnAccountItemWithoutSubmenuDoesNothing) {
    SaveAccounts({MakeAccount("", "127.0.0.1")}); // an account without an address
    Open();
    app->notices.clear();
    // Tag 5 is the first account's item, index 0 plus 5. Without an address it has no submenu, and
    // triggering it must not fetch, connect, notify or quit.
    ItemTagged(5)->trigger();
    EXPECT_TRUE(app->IMAPWindows()[0]->Msgs2Fetch.isEmpty());
    EXPECT_FALSE(app->IMAPWindows()[0]->MySocket);
    EXPECT_TRUE(app->notices.isEmpty());
    EXPECT_TRUE(app->quits.isEmpty());
}

TEST_F(AppTest, QuitEndsTheProgramAndTheCloseEventPostsTheStopNoticeBeforeWritingTheSettings) {
    SaveAccounts({MakeAccount("ann@example.org", "127.0.0.1")});
    Open();
    // Quit only asks to end with code 0, which RecordingApp records; nothing is written until
    // Event_Close.
    ItemTagged(4)->trigger();
    EXPECT_EQ(app->quits, QList<int>{0});

    // A change made while the program ran reaches the file only after the stop notice.
    MyPref::Accounts.append(MakeAccount("late@example.org", "127.0.0.1"));
    app->Event_Close();
    ASSERT_EQ(app->notices.size(), 2);
    EXPECT_EQ(app->notices[1].description, QStringLiteral("Vantler gestopt"));
    // The snapshot taken inside GrowlNotify lacks the late account while the file read afterwards
    // has it, so the write came after the stop notice.
    EXPECT_FALSE(app->notices[1].settingsFile.contains("late@example.org"));
    QFile f(MyPref::SettingsFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("late@example.org"));
}

// What the settings file could not give is told at start, once, and the program goes on: a
// message box that blocks nothing for records it could not read, one notice naming the account
// whose password must be entered again; that account is not checked, its stored text is kept.
TEST_F(AppTest, SettingsTroubleIsToldOnceAtStartAndThePasswordOfAnotherKeyIsNeitherTriedNorLost) {
    // The first account's password is saved under one key, the preferences are read back under
    // another, and a second account is added and written under that second key. The file then
    // holds passwords stored under two keys.
    qputenv("VANTLER_PASSWORD_KEY", "First key");
    auto ann = MakeAccount("ann@example.org", "127.0.0.1");
    ann->Wachtwoord = QStringLiteral("ann-secret");
    SaveAccounts({ann});
    qputenv("VANTLER_PASSWORD_KEY", "Second key");
    MyPref::ReadPreferences();
    auto cy = MakeAccount("cy@example.org", "127.0.0.1");
    cy->Wachtwoord = QStringLiteral("cy-secret");
    MyPref::Accounts.append(cy);
    MyPref::WritePreferences();
    MyPref::Release();
    // Alerts written by another tool as one dict: not records.
    QFile f(MyPref::SettingsFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    // The empty Alerts array is replaced by an empty dict in the file's own tab indentation, so
    // the reader meets a wrong type; the assert after it proves the replacement took place.
    bytes.replace("<key>Alerts</key>\n\t<array/>", "<key>Alerts</key>\n\t<dict>\n\t</dict>");
    ASSERT_TRUE(bytes.contains("<key>Alerts</key>\n\t<dict>")) << bytes.toStdString();
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    // The first Wachtwoord entry in the file, up to its closing tag, belongs to the first account;
    // it is kept to compare byte for byte after the close.
    const qsizetype at = bytes.indexOf("<key>Wachtwoord</key>");
    const QByteArray annStored = bytes.mid(at, bytes.indexOf("</string>", at) - at);

    Open();
    QMessageBox* box = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("SettingsFileMessage") && w->isVisible())
            box = qobject_cast<QMessageBox*>(w);
    ASSERT_TRUE(box);
    // Not modal, so the start-up goes on past the box without waiting for it.
    EXPECT_FALSE(box->isModal());
    EXPECT_TRUE(box->text().contains(MyPref::SettingsFile()));
    EXPECT_TRUE(box->text().contains(QStringLiteral("\"Alerts\" is a dict, not a list of records")));
    // Trouble().aside names the copy of the file that was set aside, and the box must point the
    // user to it.
    EXPECT_TRUE(box->text().contains(MyPref::Trouble().aside)) << box->text().toStdString();
    EXPECT_TRUE(app->IsOpen()) << "the start-up went on";

    // Gathers the notices titled "Password needed"; it is called again after Check Now to show
    // that no second one was posted.
    const auto passwordNotices = [this] {
        QList<Notice> found;
        for (const Notice& n : app->notices)
            if (n.title == QStringLiteral("Password needed"))
                found << n;
        return found;
    };
    ASSERT_EQ(passwordNotices().size(), 1);
    EXPECT_TRUE(passwordNotices()[0].description.contains(QStringLiteral("ann@example.org")));
    EXPECT_FALSE(passwordNotices()[0].description.contains(QStringLiteral("cy@example.org")));
    EXPECT_TRUE(passwordNotices()[0].sticky);

    // Check Now connects only the second window. The first account's password could not be read
    // under the current key, so its window stays without a socket.
    ItemTagged(2)->trigger(); // Check Now
    ASSERT_EQ(app->IMAPWindows().size(), 2);
    EXPECT_FALSE(app->IMAPWindows()[0]->MySocket) << "no check with an empty password";
    EXPECT_TRUE(app->IMAPWindows()[1]->MySocket);
    EXPECT_EQ(passwordNotices().size(), 1) << "told once";

    app->Event_Close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The settings file keeps the unreadable password text unchanged, and the aside copy equals
    // the file as it stood before start-up, dict included.
    EXPECT_TRUE(f.readAll().contains(annStored)) << "the stored text, byte for byte";
    QFile aside(MyPref::Trouble().aside);
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), bytes) << "the file with the alerts as they were";
    // The box and the environment key are cleared here because TearDown handles neither.
    box->close();
    qunsetenv("VANTLER_PASSWORD_KEY");
}

TEST_F(AppTest, WithoutATrayTheStartUpWaitsThenSaysSoAndEndsWithAFailureCode) {
    trayThere = false;
    Open();
    // Set after Open has begun to wait, so the no-tray box appears within the 5000 ms that the
    // test allows.
    app->SetTrayWait(600);
    QMessageBox* box = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            box = qApp->findChild<QMessageBox*>(QStringLiteral("NoTrayMessage"));
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("NoTrayMessage") && w->isVisible())
                    box = qobject_cast<QMessageBox*>(w);
            return box != nullptr;
        },
        5000));
    EXPECT_EQ(box->text(), QStringLiteral("NSStatusItem not available."));
    EXPECT_FALSE(app->IsOpen());
    EXPECT_FALSE(app->StatusMenu());
    // The quit with code 1 comes only once the box's Ok is clicked.
    EXPECT_TRUE(app->quits.isEmpty()) << "the program waits until the message is read";
    box->button(QMessageBox::Ok)->click();
    EXPECT_EQ(app->quits, QList<int>{1});
    // A quit signal or the session's end gives the loop 0: the failed start still shows.
    EXPECT_TRUE(app->StartFailed());
    EXPECT_EQ(app->ExitCode(0), 1);
    EXPECT_EQ(app->ExitCode(3), 3);
}

TEST_F(AppTest, ATrayHostThatAppearsDuringTheWaitIsUsed) {
    trayThere = false;
    Open();
    EXPECT_FALSE(app->IsOpen());
    // The tray appears 300 ms into the wait; the program must then open as usual and keep no
    // failure.
    QTimer::singleShot(300, [this] { trayThere = true; });
    ASSERT_TRUE(WaitUntil([&] { return app->IsOpen(); }, 5000));
    EXPECT_TRUE(app->StatusMenu());
    EXPECT_TRUE(app->quits.isEmpty());
    EXPECT_FALSE(app->StartFailed());
    EXPECT_EQ(app->ExitCode(0), 0);
}

namespace {
struct SecondStartCase {
    const char* name;
    // Sets up what else is in or near the settings folder; may give another program's lock.
    std::function<std::unique_ptr<InstanceLock>(const QTemporaryDir& config, const QTemporaryDir& other)>
        other;
    // Whether this start must find another program on the folder and stop.
    bool refused;
    const char* logged; // a fragment of the log line, or nullptr
};
} // namespace

// Another program on the same settings folder: this start says so and ends with code 0, having
// made no tray item, started no check and written nothing, not even at its Close event. Another
// settings folder, or a lock that cannot be had at all, does not keep the program from running.
TEST_F(AppTest, ASecondStartOnTheSameSettingsFolderSaysSoAndEndsWithoutTrayCheckOrSave) {
    // same_folder locks the config folder itself and another_folder locks the second temporary
    // folder. lock_file_unusable puts a directory where the lock file belongs, so no lock can be
    // had, and the start goes on after logging the lock file's name.
    const QList<SecondStartCase> cases = {
        {"same_folder",
         [](const QTemporaryDir& config, const QTemporaryDir&) {
             return std::make_unique<InstanceLock>(config.path());
         },
         true, nullptr},
        {"another_folder",
         [](const QTemporaryDir&, const QTemporaryDir& other) {
             return std::make_unique<InstanceLock>(other.path());
         },
         false, nullptr},
        {"lock_file_unusable",
         [](const QTemporaryDir& config, const QTemporaryDir&) {
             // Returns null: no other program holds anything in this case.
             QDir(config.path()).mkdir(InstanceLock::FileName());
             return nullptr;
         },
         false, "Vantler.lock"},
    };
    for (const SecondStartCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir config, elsewhere;
        ASSERT_TRUE(config.isValid() && elsewhere.isValid());
        // Each case gets its own config folder, set before SaveAccounts, so that the settings and
        // the lock both live there.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        SaveAccounts({MakeAccount("ann@example.org", "127.0.0.1")});
        QFile file(MyPref::SettingsFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        // The lock held here plays the other program; it must really be held, or the refusal case
        // proves nothing.
        const std::unique_ptr<InstanceLock> running = c.other(config, elsewhere);
        if (running) {
            ASSERT_EQ(running->Result(), InstanceLock::Outcome::Held);
        }
        // Collects the log lines that the start-up writes from here on.
        LogCapture log;

        Open();
        ASSERT_FALSE(app->notices.isEmpty());
        EXPECT_EQ(app->AlreadyRunning(), c.refused);
        if (c.refused) {
            ASSERT_EQ(app->notices.size(), 1);
            EXPECT_EQ(app->notices[0].title, QStringLiteral("Vantler"));
            EXPECT_EQ(app->notices[0].description, QStringLiteral("Vantler is already running."));
            EXPECT_FALSE(app->notices[0].sticky);
            EXPECT_EQ(app->notices[0].accountsLoaded, 0) << "the settings are not even read";
            EXPECT_FALSE(AboutWindow::Current()) << "no splash";
            // The quit comes after Event_Open has returned, so the test waits up to 10 s for it.
            EXPECT_TRUE(WaitUntil([&] { return !app->quits.isEmpty(); }, 10000));
            EXPECT_EQ(app->quits, QList<int>{0});
            EXPECT_FALSE(app->s);
            EXPECT_FALSE(app->StatusMenu());
            EXPECT_FALSE(app->clk);
            EXPECT_TRUE(app->IMAPWindows().isEmpty());
            EXPECT_EQ(app->ExitCode(0), 0);
        } else {
            EXPECT_EQ(app->notices[0].description, QStringLiteral("Vantler gestart"));
            EXPECT_TRUE(app->IsOpen());
            EXPECT_TRUE(app->quits.isEmpty());
            if (c.logged) {
                EXPECT_TRUE(log.contains(QString::fromLatin1(c.logged)))
                    << log.lines().join('\n').toStdString();
            }
        }
        // A late account is added in memory to see whether Close writes it. A refused start must
        // post no stop notice and leave the file exactly as before.
        const qsizetype posted = app->notices.size();
        MyPref::Accounts.append(MakeAccount("late@example.org", "127.0.0.1"));
        app->Event_Close();
        if (c.refused) {
            EXPECT_EQ(app->notices.size(), posted) << "no stop notice";
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray after = file.readAll();
        if (c.refused)
            EXPECT_EQ(after, before) << "the settings are the other program's to write";
        else
            EXPECT_TRUE(after.contains("late@example.org"));
        file.close();
        // Per-case cleanup of the app, the splash and the preferences, since TearDown runs only
        // once after the whole loop.
        app.reset();
        if (AboutWindow* w = AboutWindow::Current())
            w->close();
        MyPref::Release();
    }
}

namespace {
// counts pairs each window's MsgCount with its UseMsgCount; title is the tray text the test
// expects, empty when the counting accounts sum to 0 or less.
struct CountCase {
    const char* name;
    QList<std::pair<int, bool>> counts; // MsgCount, UseMsgCount per account
    QString title;
};
} // namespace

TEST_F(AppTest, TheTrayShowsTheSumOfTheCountingAccountsDrawnOnItsPictureAndInItsToolTip) {
    SaveAccounts({MakeAccount("a@example.org", "h"), MakeAccount("b@example.org", "h"),
                  MakeAccount("c@example.org", "h")});
    Open();
    ASSERT_TRUE(app->IsOpen());
    // The picture with no count drawn on it, kept to compare each case against.
    const QImage bare = app->s->Rendered();
    ASSERT_FALSE(bare.isNull());
    EXPECT_NE(bare.pixel(bare.width() / 2, bare.height() / 2), 0u)
        << "a drawn picture when the file is missing";

    // Only accounts with UseMsgCount add in. 3 + 4 = 7 with the 10 left out; 0 + 0 shows nothing;
    // -5 + 3 + 0 = -2 shows nothing; 1200 + 34 = 1234.
    const QList<CountCase> cases = {
        {"two counting accounts, one not", {{3, true}, {4, true}, {10, false}}, "7"},
        {"counts that sum to 0", {{0, true}, {0, true}, {5, false}}, ""},
        {"a negative sum shows nothing", {{-5, true}, {3, true}, {0, true}}, ""},
        {"large counts", {{1200, true}, {34, true}, {0, false}}, "1234"},
    };
    for (const CountCase& c : cases) {
        for (int i = 0; i < 3; ++i) {
            app->IMAPWindows()[i]->CNF->MsgCount = c.counts[i].first;
            app->IMAPWindows()[i]->CNF->UseMsgCount = c.counts[i].second;
        }
        // Called by hand once the counts are set on each window's account, the same object the
        // settings list holds.
        app->DisplMsgCount();
        EXPECT_EQ(app->s->Title(), c.title) << c.name;
        // With no title, the tool tip is the bare program name and the picture equals bare;
        // otherwise the count is added in parentheses and drawn onto the picture.
        if (c.title.isEmpty()) {
            EXPECT_EQ(app->s->ToolTip(), QStringLiteral("Vantler")) << c.name;
            EXPECT_EQ(app->s->Rendered(), bare) << c.name;
        } else {
            EXPECT_EQ(app->s->ToolTip(), QStringLiteral("Vantler (") + c.title + QLatin1Char(')')) << c.name;
            EXPECT_NE(app->s->Rendered(), bare) << c.name << ": the count is drawn onto the picture";
        }
    }
}
