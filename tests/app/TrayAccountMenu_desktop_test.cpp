// The real program's account submenus read and clicked as a status-notifier host does, against
// the private Dovecot: what each item does is what it stands for, and a long submenu ends in
// one item that shows the account's mail window. (This file sorts after Program_desktop_test:
// the watcher it starts stays for the rest of the run.)

#include "checker/AccountMenuModel.h"
#include "checker/MessageFiles.h"
#include "platform/ShownText.h"
#include "settings/MyPref.h"
#include "settings/Tranlation.h"
#include "support/DesktopSession.h"
#include "support/DovecotServer.h"
#include "support/QtPrinters.h"
#include "support/TrayMenu.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using TrayMenu::RunTool;

const QString kMany = QStringLiteral("many@example.org");
const int kSenders = AccountMenuModel::ShownMost + 5;

class TrayAccountMenu : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        DovecotServer& server = DovecotServer::Shared();
        ASSERT_TRUE(server.IsRunning() || server.Start()) << server.ErrorText().toStdString();
        // An account saved without an address: four messages, UIDs 1 to 4.
        ASSERT_TRUE(server.AddUser("noaddress", "pw"));
        const char* subjects[] = {"one", "two", "three", "four"};
        for (int i = 0; i < 4; ++i)
            ASSERT_FALSE(server
                             .AddMessage("noaddress", "INBOX",
                                         DovecotServer::MakeMessage("Sender " + QByteArray::number(i + 1) +
                                                                        " <s@example.org>",
                                                                    subjects[i], "body\r\n"))
                             .isEmpty());
        // An account with more senders than a submenu lists.
        ASSERT_TRUE(server.AddUser("many", "pw"));
        QList<QByteArray> messages, flags;
        for (int i = 1; i <= kSenders; ++i) {
            messages << DovecotServer::MakeMessage("s" + QByteArray::number(i) + "@example.org", "hi",
                                                   "b\r\n");
            flags << QByteArray("S");
        }
        ASSERT_TRUE(server.AddMessages("many", "INBOX", messages, flags));
    }

    void SetUp() override {
        ASSERT_TRUE(DesktopSession::Available());
        ASSERT_TRUE(DesktopSession::StartStatusNotifierWatcher());
        ASSERT_TRUE(home.isValid());
        for (const char* sub : {"config", "tmp"})
            QDir().mkpath(home.filePath(sub));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
        MyPref::Release();
        SaveAccounts({Account("", "noaddress"), Account(kMany, "many")});
    }
    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
        MyPref::Release();
    }
    static std::shared_ptr<::Account> Account(const QString& address, const QByteArray& user) {
        auto a = std::make_shared<::Account>();
        a->Email = address;
        a->MailServer = DovecotServer::PlainOnlyAddress();
        a->Port = DovecotServer::Shared().PlainPort();
        a->Gebruikersnaam = QString::fromUtf8(user);
        a->Wachtwoord = QStringLiteral("pw");
        a->Interval = 60;
        a->NotifyType = 0;
        return a;
    }
    // The settings file the program reads holds these accounts and no others.
    static void SaveAccounts(const QList<std::shared_ptr<::Account>>& accounts) {
        MyPref::ReadPreferences();
        MyPref::Accounts = accounts;
        MyPref::WritePreferences();
        MyPref::Release();
    }
    void Start() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath("config"));
        env.insert(QStringLiteral("TMPDIR"), home.filePath("tmp"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(VANTLER_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted(10000));
    }
    // A message of the account without an address, in its mailbox's folder.
    QString MessageFile(int uid) const {
        return home.filePath(QStringLiteral("tmp/vantler-messages-%1/%2/Message_%3.eml")
                                 .arg(geteuid())
                                 .arg(MessageFiles::PlaceName(*Account("", "noaddress")))
                                 .arg(uid));
    }
    static bool WindowShown(const QString& title) {
        return !RunTool(QStringLiteral("xdotool"),
                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                         QLatin1Char('^') + title + u'$'})
                    .trimmed()
                    .isEmpty();
    }

    QTemporaryDir home;
    QProcess program;
};

} // namespace

TEST_F(TrayAccountMenu, SubjectsOfAnAccountWithoutAnAddressFetchAndALongSubmenuEndsInMore) {
    Start();
    QStringList top;
    ASSERT_TRUE(WaitUntil([&] { return (top = TrayMenu::Layout()).contains("Check Now\tTrue"); }, 20000));
    ASSERT_TRUE(TrayMenu::Click(QStringLiteral("Check Now")));
    const QString noAddress = QStringLiteral(" (4)");
    const QString many = kMany + QStringLiteral(" (%1)").arg(kSenders);
    ASSERT_TRUE(WaitUntil(
        [&] {
            top = TrayMenu::Layout();
            return top.contains(noAddress + "\tTrue") && top.contains(many + "\tTrue");
        },
        30000))
        << top.join('\n').toStdString();

    // The account without an address: each subject fetches its own UID. UID 4 is not Quit, 3 not
    // Preferences, 2 not Check Now, 1 not About.
    const QStringList senders = TrayMenu::Layout({noAddress});
    ASSERT_EQ(senders.size(), 5) << senders.join('\n').toStdString();
    EXPECT_EQ(senders[0], Tranlation::XBrowse() + "\tTrue");
    const char* subjects[] = {"one", "two", "three", "four"};
    for (int uid = 4; uid >= 1; --uid) {
        // Senders and subjects show as the server's texts are shown: isolated.
        const QString sender = ShownText::Of(QStringLiteral("Sender %1").arg(uid));
        ASSERT_TRUE(
            TrayMenu::Click({noAddress, sender, ShownText::Of(QString::fromLatin1(subjects[uid - 1]))}))
            << uid;
        EXPECT_TRUE(WaitUntil([&] { return QFile::exists(MessageFile(uid)); }, 20000))
            << "message " << uid << " was fetched";
        EXPECT_EQ(program.state(), QProcess::Running) << "UID " << uid << " did not act as a command";
    }
    EXPECT_FALSE(WindowShown(QStringLiteral("Vantler Setup"))) << "UID 3 did not open Preferences";

    // The long one: Browse, the newest senders, then one item for the rest.
    const QStringList items = TrayMenu::Layout({many});
    ASSERT_EQ(items.size(), 1 + AccountMenuModel::ShownMost + 1);
    EXPECT_EQ(items.first(), Tranlation::XBrowse() + "\tTrue");
    EXPECT_EQ(items[1], ShownText::Of("s6@example.org") + "\tTrue")
        << "the five oldest senders are not listed";
    EXPECT_EQ(items.last(), "... 5 more\tTrue");
    EXPECT_FALSE(WindowShown(kMany));
    ASSERT_TRUE(TrayMenu::Click({many, QStringLiteral("... 5 more")}));
    EXPECT_TRUE(WaitUntil([&] { return WindowShown(kMany); }, 10000)) << "it shows the account's mail window";

    // Browse of the account without an address shows its own window and hides the other.
    ASSERT_TRUE(TrayMenu::Click({noAddress, Tranlation::XBrowse()}));
    EXPECT_TRUE(WaitUntil([&] { return !WindowShown(kMany); }, 10000));
    EXPECT_EQ(program.state(), QProcess::Running);
}

namespace {

// The whole exported menu after a host opened an account's submenu and all its sender menus.
struct Opening {
    QStringList lines;           // as tray-menu.py ids prints them
    QStringList submenu;         // the account submenu's labels
    QList<int> places;           // its items' ids, in menu order
    QList<QStringList> subjects; // the labels of each of its items' submenu
    QSet<int> ids;               // every exported id
    QString fault;               // an id given twice, or an answer that could not be read
};

Opening Open(TrayMenu::Session& tray, const QString& account) {
    Opening opened;
    int rc = 0;
    opened.lines = tray.Run({QStringLiteral("ids"), account}, &rc);
    if (rc != 0)
        opened.fault = QStringLiteral("tray-menu.py ids ended with %1").arg(rc);
    QHash<int, QString> byId;
    bool inAccount = false;
    for (const QString& line : std::as_const(opened.lines)) {
        const QStringList parts = line.split(QLatin1Char('\t'));
        if (parts.size() != 3) {
            opened.fault = QStringLiteral("unreadable line: ") + line;
            break;
        }
        const int id = parts[0].toInt();
        if (byId.contains(id) && opened.fault.isEmpty())
            opened.fault = QStringLiteral("id %1 is both %2 and %3").arg(id).arg(byId[id], parts[2]);
        byId.insert(id, parts[2]);
        opened.ids.insert(id);
        const int depth = parts[1].toInt();
        if (depth == 0) {
            inAccount = parts[2] == account;
        } else if (depth == 1 && inAccount) {
            opened.submenu << parts[2];
            opened.places << id;
            opened.subjects << QStringList();
        } else if (depth == 2 && inAccount && !opened.subjects.isEmpty()) {
            opened.subjects.last() << parts[2];
        }
    }
    return opened;
}

} // namespace

// A tray program runs for weeks: every check and every opening of a submenu must not make its
// items anew, or the ids Qt gives exported items wrap around and land on other items (Check
// Now, About and Quit among them). Each round a new sender's message arrives (the oldest listed
// sender makes way), Check Now is clicked and the submenu and all its sender menus are opened as
// a host opens them: once the menu stopped growing, no round exports an id not seen before.
TEST_F(TrayAccountMenu, ManyChecksAndOpeningsKeepEveryItemsIdAndCheckNowAnswers) {
    constexpr int kRounds = 300;
    const int shownMost = static_cast<int>(AccountMenuModel::ShownMost);
    const QString address = QStringLiteral("soak@example.org");
    DovecotServer& server = DovecotServer::Shared();
    ASSERT_TRUE(server.AddUser("soak", "pw"));
    auto from = [](int i) { return "s" + QByteArray::number(i) + "@example.org"; };
    // Message i (UID i) comes from sender i; the first ones say "hi i", those of the rounds "new".
    auto subject = [shownMost](int i) {
        return i <= shownMost ? QStringLiteral("hi %1").arg(i) : QStringLiteral("new");
    };
    QList<QByteArray> messages, flags;
    for (int i = 1; i <= shownMost; ++i) {
        messages << DovecotServer::MakeMessage(from(i), subject(i).toUtf8(), "b\r\n");
        flags << QByteArray("S");
    }
    ASSERT_TRUE(server.AddMessages("soak", "INBOX", messages, flags));
    SaveAccounts({Account(address, "soak")});
    Start();

    TrayMenu::Session tray;
    auto title = [&](int count) { return address + QStringLiteral(" (%1)").arg(count); };
    auto checkNowShows = [&](int count) {
        if (!tray.Run({QStringLiteral("click"), QStringLiteral("Check Now")}).isEmpty())
            return false;
        return WaitUntil(
            [&] { return tray.Run({QStringLiteral("layout")}).contains(title(count) + "\tTrue"); }, 30000);
    };
    ASSERT_TRUE(
        WaitUntil([&] { return tray.Run({QStringLiteral("layout")}).contains("Check Now\tTrue"); }, 20000));
    ASSERT_TRUE(checkNowShows(shownMost));

    QSet<int> seen;    // every id exported so far
    QList<int> places; // the submenu's ids in menu order, from the last opening
    int newIds = 0, movedIds = 0;
    for (int round = 0; round <= kRounds; ++round) {
        SCOPED_TRACE(round);
        if (round > 0) {
            ASSERT_FALSE(server
                             .AddMessage("soak", "INBOX",
                                         DovecotServer::MakeMessage(from(shownMost + round), "new", "b\r\n"),
                                         "S")
                             .isEmpty());
            // The click reaches Check Now: the check it starts shows the new count.
            ASSERT_TRUE(checkNowShows(shownMost + round)) << "Check Now did not answer";
        }
        // The count shows before the listing is complete: open until the new sender is there.
        Opening opened;
        const QString newest = ShownText::Of(QString::fromLatin1(from(shownMost + round)));
        const bool listed = WaitUntil(
            [&] {
                opened = Open(tray, title(shownMost + round));
                return !opened.fault.isEmpty() || opened.submenu.value(shownMost) == newest;
            },
            30000);
        ASSERT_TRUE(opened.fault.isEmpty()) << opened.fault.toStdString();
        ASSERT_TRUE(listed) << opened.lines.join('\n').toStdString();
        // Browse, the newest senders each with its subject, then one item for the rest.
        QStringList submenu{Tranlation::XBrowse()};
        QList<QStringList> subjects{{}};
        for (int i = round + 1; i <= shownMost + round; ++i) {
            submenu << ShownText::Of(QString::fromLatin1(from(i)));
            subjects << QStringList{ShownText::Of(subject(i))};
        }
        if (round > 0) {
            submenu << AccountMenuModel::MoreText(round);
            subjects << QStringList();
        }
        ASSERT_EQ(opened.submenu.join('\n').toStdString(), submenu.join('\n').toStdString());
        EXPECT_EQ(opened.subjects, subjects);
        // Browse is made with the first listing and "... n more" at the first check after it; from
        // then on the menu is no longer than it was: each place keeps its item, no id is new.
        if (round >= 2) {
            newIds += int((opened.ids - seen).size());
            for (qsizetype i = 0; i < places.size(); ++i)
                movedIds += places[i] != opened.places.value(i) ? 1 : 0;
        }
        seen |= opened.ids;
        places = opened.places;
    }
    EXPECT_EQ(newIds, 0) << "openings made new items";
    EXPECT_EQ(movedIds, 0) << "an item left its place";

    // The first sender's place now shows sender 301: its subject fetches message 301, not the
    // message 1 it showed first.
    const QString folder = home.filePath(QStringLiteral("tmp/vantler-messages-%1/%2")
                                             .arg(geteuid())
                                             .arg(MessageFiles::PlaceName(*Account(address, "soak"))));
    ASSERT_TRUE(
        tray.Run({QStringLiteral("click"), title(shownMost + kRounds),
                  ShownText::Of(QString::fromLatin1(from(kRounds + 1))), ShownText::Of(subject(kRounds + 1))})
            .isEmpty());
    EXPECT_TRUE(WaitUntil(
        [&] { return QFile::exists(folder + QStringLiteral("/Message_%1.eml").arg(kRounds + 1)); }, 20000));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              QStringList{QStringLiteral("Message_%1.eml").arg(kRounds + 1)});
    EXPECT_EQ(program.state(), QProcess::Running);
}

// Places a listing no longer needs are hidden, not taken out: when messages are removed and new
// ones arrive, the menu shows them on the items it had, with the ids it had, and a subject now
// shown on an item that once showed another message fetches the message it shows now.
TEST_F(TrayAccountMenu, AMenuThatShrinksAndGrowsBackShowsItsNewEntriesOnTheItemsItHad) {
    const QString address = QStringLiteral("shrink@example.org");
    DovecotServer& server = DovecotServer::Shared();
    ASSERT_TRUE(server.AddUser("shrink", "pw"));
    const QList<std::pair<QByteArray, QByteArray>> first{
        {"a1", "x1"}, {"a1", "x2"}, {"a2", "x3"}, {"a3", "x4"}};
    for (const auto& [sender, subject] : first)
        ASSERT_FALSE(server
                         .AddMessage("shrink", "INBOX",
                                     DovecotServer::MakeMessage(sender + "@example.org", subject, "b\r\n"),
                                     "S")
                         .isEmpty());
    SaveAccounts({Account(address, "shrink")});
    Start();

    TrayMenu::Session tray;
    auto title = [&](int count) { return address + QStringLiteral(" (%1)").arg(count); };
    auto of = [](const char* text) { return ShownText::Of(QString::fromLatin1(text)); };
    auto sender = [](const char* name) { return ShownText::Of(QString::fromLatin1(name) + "@example.org"); };
    // Check Now, then open until the submenu shows the listing.
    auto checkAndOpen = [&](int count, const QStringList& submenu, const QList<QStringList>& subjects) {
        Opening opened;
        if (!tray.Run({QStringLiteral("click"), QStringLiteral("Check Now")}).isEmpty() ||
            !WaitUntil([&] { return tray.Run({QStringLiteral("layout")}).contains(title(count) + "\tTrue"); },
                       30000)) {
            opened.fault = QStringLiteral("Check Now did not answer");
            return opened;
        }
        WaitUntil(
            [&] {
                opened = Open(tray, title(count));
                return !opened.fault.isEmpty() || (opened.submenu == submenu && opened.subjects == subjects);
            },
            30000);
        return opened;
    };
    ASSERT_TRUE(
        WaitUntil([&] { return tray.Run({QStringLiteral("layout")}).contains("Check Now\tTrue"); }, 20000));

    const QString browse = Tranlation::XBrowse();
    const struct {
        const char* name;
        QList<QByteArray> commands; // run on the mailbox before the check
        QList<std::pair<QByteArray, QByteArray>> arrive;
        int count;
        QStringList submenu;
        QList<QStringList> subjects;
    } steps[] = {
        {"the first listing",
         {},
         {},
         4,
         {browse, ShownText::Of("a1@example.org"), ShownText::Of("a2@example.org"),
          ShownText::Of("a3@example.org")},
         {{}, {of("x1"), of("x2")}, {of("x3")}, {of("x4")}}},
        {"three messages removed",
         {"SELECT INBOX", "UID STORE 1:3 +FLAGS (\\Deleted)", "EXPUNGE"},
         {},
         1,
         {browse, ShownText::Of("a3@example.org")},
         {{}, {of("x4")}}},
        {"new senders and a subject arrive",
         {},
         {{"b1", "y5"}, {"b2", "y6"}, {"a3", "z7"}},
         4,
         {browse, ShownText::Of("a3@example.org"), ShownText::Of("b1@example.org"),
          ShownText::Of("b2@example.org")},
         {{}, {of("x4"), of("z7")}, {of("y5")}, {of("y6")}}},
    };
    QSet<int> seen;
    QList<int> places;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (!step.commands.isEmpty())
            server.Transcript("shrink", "pw", step.commands);
        for (const auto& [from, subject] : step.arrive)
            ASSERT_FALSE(server
                             .AddMessage("shrink", "INBOX",
                                         DovecotServer::MakeMessage(from + "@example.org", subject, "b\r\n"),
                                         "S")
                             .isEmpty());
        const Opening opened = checkAndOpen(step.count, step.submenu, step.subjects);
        ASSERT_TRUE(opened.fault.isEmpty()) << opened.fault.toStdString();
        ASSERT_EQ(opened.submenu.join('\n').toStdString(), step.submenu.join('\n').toStdString())
            << opened.lines.join('\n').toStdString();
        ASSERT_EQ(opened.subjects, step.subjects) << opened.lines.join('\n').toStdString();
        if (!seen.isEmpty()) {
            EXPECT_EQ(QList<int>((opened.ids - seen).cbegin(), (opened.ids - seen).cend()), QList<int>())
                << "new ids";
            EXPECT_EQ(opened.places, places.mid(0, opened.places.size())) << "an item left its place";
        }
        seen |= opened.ids;
        if (places.isEmpty())
            places = opened.places;
    }

    // b2's subject sits on the item that first showed a3's x4 (UID 4): it fetches UID 6.
    const QString folder = home.filePath(QStringLiteral("tmp/vantler-messages-%1/%2")
                                             .arg(geteuid())
                                             .arg(MessageFiles::PlaceName(*Account(address, "shrink"))));
    ASSERT_TRUE(tray.Run({QStringLiteral("click"), title(4), sender("b2"), of("y6")}).isEmpty());
    EXPECT_TRUE(WaitUntil([&] { return QFile::exists(folder + QStringLiteral("/Message_6.eml")); }, 20000));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("Message_6.eml")});
    EXPECT_EQ(program.state(), QProcess::Running);
}
