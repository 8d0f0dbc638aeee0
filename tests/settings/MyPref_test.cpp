// The settings file: what is read (also from odd files), what is written, the stored
// passwords, and the notification names registered after reading.
#include "platform/TextTable.h"
#include "plist/plist.h"
#include "settings/MyPref.h"
#include "settings/SettingsFileAside.h"
#include "settings/Tranlation.h"
#include "support/LogCapture.h"
#include "support/PlistlibView.h"
#include "support/QtPrinters.h"
#include "support/RunPython.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The XML declaration, the property-list DOCTYPE and the opening of the top-level dict; file()
// puts a test's lines between this and kTail, so each test writes only the entries it cares about.
const QByteArray kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                         "<plist version=\"1.0\">\n"
                         "<dict>\n";
// Closes the top-level dict and the plist; cases that leave this out, or keep only its last line,
// build the damaged files the unreadable cases need.
const QByteArray kTail = "</dict>\n</plist>\n";

// A settings file with the given lines inside the top-level dict.
QByteArray file(const QByteArray& body) {
    return kHead + body + kTail;
}

// Returns the permission bits together with the setuid, setgid and sticky bits, or -1 when stat
// fails, so a missing file can never compare equal to 0600.
int modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// A file that cannot be opened reads as an empty array, the same as an empty file; tests that need
// to tell the two apart check existence separately.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The entries of a folder (hidden ones too), sorted.
QStringList entriesOf(const QString& folder) {
    // Hidden and System are included so dotfiles and dangling links are listed too, and sorting by
    // name makes comparisons with fixed lists stable; for example the settings file sorts before
    // its aside copy because its name is a prefix of the aside name.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The keys of a written dict, in file order.
QStringList keysOf(const std::shared_ptr<plistDict>& node) {
    // A missing node gives a one-element placeholder list instead of a null dereference, so a
    // comparison fails with readable output.
    return node ? node->types.keys() : QStringList{QStringLiteral("<no node>")};
}

// Each test gets its own temporary home whose config folder stands in for XDG_CONFIG_HOME, an
// empty folder of text tables, and a released MyPref, because MyPref keeps its accounts, alerts
// and preferences in static members shared by all tests.
class Settings : public ::testing::Test {
protected:
    // The steps run in this order: the folders must exist before the environment points at them,
    // and MyPref is released last so nothing read under the previous environment survives.
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(tables.isValid());
        // Both the value and whether the variable was set are kept, because an unset variable and
        // an empty one are not the same to the lookup of the config folder; TearDown restores
        // exactly the state it found.
        savedConfig = qgetenv("XDG_CONFIG_HOME");
        hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configDir()));
        // With no key in the environment the password cipher uses its built-in key, so every test
        // starts from the same key unless it sets one.
        qunsetenv("VANTLER_PASSWORD_KEY");
        // No shipped tables: the texts are their built-in defaults unless a test writes a table.
        TextTable::SetFolderForTests(tables.path());
        // Only the language zz is looked up, so the zz.txt that writeTable writes is the single
        // table that can change the texts.
        TextTable::SetLanguagesForTests({QStringLiteral("zz")});
        MyPref::Release();
    }
    // Release comes first so no static state outlives the environment it was read under; the table
    // folder and languages are reset to their normal lookup before XDG_CONFIG_HOME is put back.
    void TearDown() override {
        MyPref::Release();
        TextTable::SetFolderForTests(QString());
        TextTable::SetLanguagesForTests({});
        qunsetenv("VANTLER_PASSWORD_KEY");
        if (hadConfig)
            qputenv("XDG_CONFIG_HOME", savedConfig);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

    QString configDir() const { return home.filePath(QStringLiteral("config")); }
    QString settingsPath() const { return configDir() + QStringLiteral("/Vantler Voorkeuren.plist"); }
    // The config folder is created first because QFile does not create missing folders; with no
    // path the bytes go to the settings file. The QFile destructor closes and flushes the file at
    // the end of the method.
    void writeSettings(const QByteArray& bytes, const QString& path = QString()) {
        QDir().mkpath(configDir());
        QFile f(path.isEmpty() ? settingsPath() : path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The table file is closed before the folder is set again, so whatever SetFolderForTests does
    // with the folder sees the complete table.
    void writeTable(const QByteArray& bytes) {
        QFile f(tables.filePath(QStringLiteral("zz.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        TextTable::SetFolderForTests(tables.path());
    }
    // The file as written, read back through the store.
    std::shared_ptr<plist> saved(const QString& path = QString()) {
        // Parses the file from disk, so assertions see what was written and not what MyPref still
        // holds in memory.
        return std::make_shared<plist>(path.isEmpty() ? settingsPath() : path);
    }

    // Collects the log lines written during the test; several tests clear it just before the step
    // whose lines they count.
    LogCapture log;
    QTemporaryDir home;
    QTemporaryDir tables;
    QByteArray savedConfig;
    // False when XDG_CONFIG_HOME was unset before the test, which TearDown then restores by
    // unsetting it.
    bool hadConfig = false;
};

// With no settings file, a read leaves both lists empty, sets the default column widths and -1 for
// every window edge, registers three fixed notification names and creates the config folder.
TEST_F(Settings, FirstStartWithoutAFileRegistersTheThreeNamesAndWritesTheDefaults) {
    MyPref::ReadPreferences();
    EXPECT_TRUE(MyPref::Accounts.isEmpty());
    EXPECT_TRUE(MyPref::Alerts.isEmpty());
    EXPECT_EQ(MyPref::Preferences.ColumWidths, "5%, 30%, 30%, *");
    EXPECT_EQ(MyPref::Preferences.WinLeft, -1);
    EXPECT_EQ(MyPref::Preferences.Wintop, -1);
    EXPECT_EQ(MyPref::Preferences.WinHeight, -1);
    EXPECT_EQ(MyPref::Preferences.WinWidth, -1);
    EXPECT_EQ(MyPref::NotificationNames(), QStringList({"(Algemeen)", "(Foutmeldingen)", "Alerts"}));
    EXPECT_TRUE(QFileInfo(configDir()).isDir()) << "the configuration folder is made when missing";

    // The first save is compared byte for byte with a checked-in golden file and must be readable
    // by its owner only.
    MyPref::WritePreferences();
    const QByteArray golden = readAll(QStringLiteral(VANTLER_TEST_DATA "/settings/first-start.plist"));
    // A missing golden file would read as empty, so this guards against comparing the written file
    // with nothing.
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(readAll(settingsPath()), golden);
    EXPECT_EQ(modeOf(settingsPath()), 0600);
}

// Two sets of defaults are checked: those of a record built in code, and those a read gives for
// keys missing from a stored dict; for instance Interval is 5 when built but 0 when read, and
// Geluid is 0 against -1.
TEST_F(Settings, NewRecordsAndRecordsReadFromEmptyEntriesHaveTheirOwnDefaults) {
    const Account fresh;
    EXPECT_EQ(fresh.Interval, 5);
    EXPECT_EQ(fresh.Port, 143);
    EXPECT_EQ(fresh.Boxname, "INBOX");
    EXPECT_FALSE(fresh.UNSeen);
    EXPECT_EQ(fresh.Geluid, 0);
    EXPECT_EQ(fresh.NotifyType, 0);
    EXPECT_FALSE(fresh.Sticky);
    EXPECT_FALSE(fresh.UseMsgCount);
    EXPECT_EQ(fresh.MsgCount, 0);
    EXPECT_TRUE(fresh.Email.isEmpty() && fresh.MailServer.isEmpty() && fresh.Gebruikersnaam.isEmpty() &&
                fresh.Wachtwoord.isEmpty() && fresh.SoundFile.isEmpty());
    const Alert alert;
    EXPECT_TRUE(alert.Email.isEmpty() && alert.SoundFile.isEmpty());
    EXPECT_EQ(alert.Geluid, 0);
    const MyPrefs geometry;
    // A MyPrefs built in code has zero geometry and empty column widths, unlike the -1 a read
    // gives for missing window keys.
    EXPECT_EQ(geometry.Wintop + geometry.WinLeft + geometry.WinHeight + geometry.WinWidth, 0);
    EXPECT_TRUE(geometry.ColumWidths.isEmpty());

    // The second account is an empty dict and the single alert a dict holding only whitespace, so
    // all their fields come from the read defaults.
    writeSettings(file("\t<key>Accounts</key>\n\t<array>\n"
                       "\t\t<dict>\n\t\t\t<key>Email</key>\n\t\t\t<string>a@example.org</string>\n"
                       "\t\t\t<key>MailServer</key>\n\t\t\t<string>imap.example.org</string>\n\t\t</dict>\n"
                       "\t\t<dict/>\n"
                       "\t</array>\n"
                       "\t<key>Alerts</key>\n\t<array>\n\t\t<dict>\n\t\t</dict>\n\t</array>\n"));
    // Every field missing from the first account takes the read default: Sticky true, NotifyType 3
    // and UseMsgCount true, while Port 143 and Boxname INBOX match the built values.
    MyPref::ReadPreferences();
    ASSERT_EQ(MyPref::Accounts.size(), 2);
    const Account& a = *MyPref::Accounts[0];
    EXPECT_EQ(a.Email, "a@example.org");
    EXPECT_EQ(a.MailServer, "imap.example.org");
    EXPECT_EQ(a.Interval, 0);
    EXPECT_EQ(a.Port, 143);
    EXPECT_TRUE(a.Sticky);
    EXPECT_FALSE(a.UNSeen);
    EXPECT_EQ(a.Geluid, -1);
    EXPECT_EQ(a.NotifyType, 3);
    EXPECT_TRUE(a.UseMsgCount);
    EXPECT_EQ(a.Boxname, "INBOX");
    EXPECT_TRUE(a.Gebruikersnaam.isEmpty() && a.Wachtwoord.isEmpty() && a.SoundFile.isEmpty());
    EXPECT_EQ(a.MsgCount, 0);
    // The empty dict still becomes an account, with the same read defaults.
    EXPECT_TRUE(MyPref::Accounts[1]->Email.isEmpty());
    EXPECT_EQ(MyPref::Accounts[1]->NotifyType, 3);
    ASSERT_EQ(MyPref::Alerts.size(), 1);
    EXPECT_EQ(MyPref::Alerts[0]->Geluid, -1);
    // An account without an address is kept but registers no name.
    EXPECT_EQ(MyPref::NotificationNames(),
              QStringList({"(Algemeen)", "(Foutmeldingen)", "Alerts", "a@example.org"}));

    // After the save every account dict holds the same thirteen keys in one fixed order, even when
    // its values are empty; MsgCount is not among them.
    MyPref::WritePreferences();
    const auto back = saved();
    const auto accounts = back->root->child("Accounts");
    ASSERT_EQ(accounts->count(), 2);
    const QStringList written{"Email",      "MailServer", "Port",       "Gebruikersnaam", "Boxname",
                              "Wachtwoord", "Interval",   "Sticky",     "UNSeen",         "Geluid",
                              "SoundFile",  "NotifyType", "UseMsgCount"};
    EXPECT_EQ(keysOf(accounts->index(0)), written);
    EXPECT_EQ(keysOf(accounts->index(1)), written);
    EXPECT_EQ(keysOf(back->root->child("Alerts")->index(0)), QStringList({"Email", "Geluid", "SoundFile"}));
    // Integers and Booleans are written with their own plist types, not as strings.
    EXPECT_EQ(accounts->index(0)->GetType("Port"), "integer");
    EXPECT_EQ(accounts->index(0)->GetType("Sticky"), "boolean");
}

// Every field of two accounts, two alerts and the window geometry is written, released and read
// back, so the comparison runs against the file and not against memory.
TEST_F(Settings, EverythingWrittenReadsBackTheSame) {
    auto a = std::make_shared<Account>();
    a->Email = "alice@example.org";
    a->MailServer = "mail.example.org";
    a->Gebruikersnaam = "alice";
    // A long password with a non-ASCII character and XML special characters; it must survive the
    // cipher, Base64 and XML escaping together.
    a->Wachtwoord = QString(64, u'w') + QStringLiteral("\u00e9&<>");
    a->Interval = 12;
    a->Sticky = true;
    a->Geluid = 14;
    // The ampersand and space in the path test that the written XML escapes text values.
    a->SoundFile = "/home/alice/ping & pong.wav";
    a->Port = 993;
    a->Boxname = "Work/Mail";
    a->UNSeen = true;
    a->NotifyType = 2;
    a->MsgCount = 7;
    a->UseMsgCount = true;
    auto b = std::make_shared<Account>();
    b->Email = "bob@example.org";
    b->Geluid = -1;
    auto alert = std::make_shared<Alert>();
    alert->Email = "boss@";
    alert->Geluid = 15;
    alert->SoundFile = "/tmp/boss.wav";
    MyPref::Accounts = {a, b};
    MyPref::Alerts = {alert, std::make_shared<Alert>()};
    // The aggregate fields follow the declaration order Wintop, WinLeft, ColumWidths, WinHeight,
    // WinWidth, which is why the checks after the read expect Wintop 11 and WinLeft 22.
    MyPref::Preferences = MyPrefs{11, 22, "10%, *", 333, 444};
    MyPref::WritePreferences();

    const QByteArray bytes = readAll(settingsPath());
    // Eight repeated letters from the password must not appear anywhere in the file.
    EXPECT_FALSE(bytes.contains("wwwwwwww")) << "a password is never stored in clear";
    // 12 + 68 + 16 enciphered bytes: more than 57, so the Base64 text takes two lines.
    const QString stored = saved()->root->child("Accounts")->index(0)->GetString("Wachtwoord");
    // The stored Base64 text is split at newlines; the first of its two lines must be exactly 76
    // characters, the same width the Python interop script wraps at.
    const QStringList lines = stored.split(u'\n');
    ASSERT_EQ(lines.size(), 2) << stored.toStdString();
    EXPECT_EQ(lines[0].size(), 76);

    // Releasing drops the in-memory records, so what follows is read from the file alone.
    MyPref::Release();
    MyPref::ReadPreferences();
    ASSERT_EQ(MyPref::Accounts.size(), 2);
    const Account& r = *MyPref::Accounts[0];
    EXPECT_EQ(r.Email, a->Email);
    EXPECT_EQ(r.MailServer, a->MailServer);
    EXPECT_EQ(r.Gebruikersnaam, a->Gebruikersnaam);
    EXPECT_EQ(r.Wachtwoord, a->Wachtwoord);
    EXPECT_EQ(r.Interval, 12);
    EXPECT_TRUE(r.Sticky);
    EXPECT_EQ(r.Geluid, 14);
    EXPECT_EQ(r.SoundFile, a->SoundFile);
    EXPECT_EQ(r.Port, 993);
    EXPECT_EQ(r.Boxname, "Work/Mail");
    EXPECT_TRUE(r.UNSeen);
    EXPECT_EQ(r.NotifyType, 2);
    // MsgCount was 7 when written, but the count is not part of the written keys and reads back as
    // 0.
    EXPECT_EQ(r.MsgCount, 0) << "the count is never stored";
    EXPECT_TRUE(r.UseMsgCount);
    EXPECT_EQ(MyPref::Accounts[1]->Email, "bob@example.org");
    EXPECT_TRUE(MyPref::Accounts[1]->Wachtwoord.isEmpty()) << "an empty password round-trips too";
    EXPECT_FALSE(MyPref::Accounts[1]->Sticky);
    EXPECT_FALSE(MyPref::Accounts[1]->UseMsgCount);
    ASSERT_EQ(MyPref::Alerts.size(), 2);
    EXPECT_EQ(MyPref::Alerts[0]->Email, "boss@");
    EXPECT_EQ(MyPref::Alerts[0]->Geluid, 15);
    EXPECT_EQ(MyPref::Alerts[0]->SoundFile, "/tmp/boss.wav");
    // The second alert was written with Geluid 0, so the key is present and 0 is read instead of
    // the -1 a missing key would give.
    EXPECT_EQ(MyPref::Alerts[1]->Geluid, 0);
    EXPECT_EQ(MyPref::Preferences.Wintop, 11);
    EXPECT_EQ(MyPref::Preferences.WinLeft, 22);
    EXPECT_EQ(MyPref::Preferences.ColumWidths, "10%, *");
    EXPECT_EQ(MyPref::Preferences.WinHeight, 333);
    EXPECT_EQ(MyPref::Preferences.WinWidth, 444);
    // A clean round trip produces no log lines at all.
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
}

// Stored values that are not what the writer would write: a default applies only to a
// missing key, and a number stored as text is read as a number.
TEST_F(Settings, StoredValuesWinOverDefaultsAndNumbersStoredAsTextAreRead) {
    // Port is stored as the text 993, Boxname as an empty string, NotifyType as 5, Sticky as false
    // and UseMsgCount as the text true; the second account's Port is text that is not a number,
    // and only WinLeft of the window keys is present.
    writeSettings(file("\t<key>Accounts</key>\n\t<array>\n\t\t<dict>\n"
                       "\t\t\t<key>Port</key>\n\t\t\t<string>993</string>\n"
                       "\t\t\t<key>Boxname</key>\n\t\t\t<string></string>\n"
                       "\t\t\t<key>Interval</key>\n\t\t\t<integer>0</integer>\n"
                       "\t\t\t<key>NotifyType</key>\n\t\t\t<integer>5</integer>\n"
                       "\t\t\t<key>Sticky</key>\n\t\t\t<false/>\n"
                       "\t\t\t<key>UseMsgCount</key>\n\t\t\t<string>true</string>\n"
                       "\t\t</dict>\n\t\t<dict>\n"
                       "\t\t\t<key>Port</key>\n\t\t\t<string>imap</string>\n"
                       "\t\t</dict>\n\t</array>\n"
                       "\t<key>WinLeft</key>\n\t<integer>0</integer>\n"));
    MyPref::ReadPreferences();
    ASSERT_EQ(MyPref::Accounts.size(), 2);
    const Account& a = *MyPref::Accounts[0];
    // The text 993 is read as the number 993, and the empty Boxname stays empty rather than
    // becoming INBOX, because a default applies only when the key is missing.
    EXPECT_EQ(a.Port, 993);
    EXPECT_EQ(a.Boxname, "");
    EXPECT_EQ(a.Interval, 0);
    EXPECT_EQ(a.NotifyType, 5);
    EXPECT_FALSE(a.Sticky);
    EXPECT_FALSE(a.UseMsgCount) << "a Boolean stored as text reads false";
    // The key is present but its text is not a number, so the value is 0, not the 143 a missing
    // Port would give.
    EXPECT_EQ(MyPref::Accounts[1]->Port, 0);
    // WinLeft stored as 0 reads 0 while the missing Wintop reads -1, which shows that 0 is not
    // taken as absent.
    EXPECT_EQ(MyPref::Preferences.WinLeft, 0);
    EXPECT_EQ(MyPref::Preferences.Wintop, -1);

    // After a save the Port is written back with the integer type, and the empty Boxname is
    // written as an empty string: GetString returns it instead of its INBOX fallback, so the key
    // exists.
    MyPref::WritePreferences();
    const auto node = saved()->root->child("Accounts")->index(0);
    EXPECT_EQ(node->GetType("Port"), "integer");
    EXPECT_EQ(node->GetInteger("Port"), 993);
    EXPECT_EQ(node->GetString("Boxname", "INBOX"), "");
}

// A top-level dict and string unknown to MyPref survive a read and a save unchanged, while an
// unknown key inside an account dict is not written back.
TEST_F(Settings, UnknownTopLevelKeysAreKeptAndUnknownAccountKeysDropped) {
    writeSettings(
        file("\t<key>OtherTool</key>\n\t<dict>\n\t\t<key>Size</key>\n\t\t<integer>9</integer>\n\t</dict>\n"
             "\t<key>Accounts</key>\n\t<array>\n\t\t<dict>\n"
             "\t\t\t<key>Email</key>\n\t\t\t<string>a@example.org</string>\n"
             "\t\t\t<key>Extra</key>\n\t\t\t<string>gone after a save</string>\n"
             "\t\t</dict>\n\t</array>\n"
             "\t<key>Note</key>\n\t<string>kept &amp; unchanged</string>\n"));
    MyPref::ReadPreferences();
    MyPref::WritePreferences();
    const auto back = saved();
    EXPECT_EQ(back->root->child("OtherTool")->GetInteger("Size"), 9);
    // The stored text holds an escaped ampersand; reading it back gives the plain character, so
    // the value was kept and escaped again.
    EXPECT_EQ(back->root->GetString("Note"), "kept & unchanged");
    const auto account = back->root->child("Accounts")->index(0);
    EXPECT_EQ(account->GetString("Email"), "a@example.org");
    EXPECT_FALSE(account->Exists("Extra"));
}

// With no read before the save, the file's Note is still kept, the one account is written, and
// Alerts is written as an empty list.
TEST_F(Settings, WritingWithoutAReadKeepsWhatTheFileHolds) {
    writeSettings(file("\t<key>Note</key>\n\t<string>kept</string>\n"));
    MyPref::Accounts = {std::make_shared<Account>()};
    MyPref::WritePreferences();
    const auto back = saved();
    EXPECT_EQ(back->root->GetString("Note"), "kept");
    EXPECT_EQ(back->root->child("Accounts")->count(), 1);
    EXPECT_EQ(back->root->child("Alerts")->count(), 0);
}

// One shape of the Accounts value: its raw plist bytes, the addresses a read should keep, and the
// text the user should be shown about it.
struct ListCase {
    const char* name;
    QByteArray accounts; // the value under "Accounts"
    QStringList emails;  // the accounts read
    QString shape;       // what the user is told could not be read as records
};
// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs the whole Settings fixture once for each ListCase.
class OddAccountLists : public Settings, public ::testing::WithParamInterface<ListCase> {};

// What could not be read as records is not lost: the file as it was goes aside before the first
// save, whose new file holds what was read; the user is told at start.
TEST_P(OddAccountLists, ReadWhatTheyCanKeepTheOriginalAsideAndSaveAProperList) {
    // Every case also stores Alerts as a string, so each expected shape text ends with the same
    // part about Alerts, joined to the Accounts part by a semicolon.
    const auto& c = GetParam();
    const QByteArray original =
        file("\t<key>Accounts</key>\n" + c.accounts + "\t<key>Alerts</key>\n\t<string>not a list</string>\n");
    writeSettings(original);
    // How Python's plistlib reads the original; a text starting with unreadable means plistlib
    // failed, and the snapshot is compared with the aside copy later.
    const QString before = PlistlibView(settingsPath());
    ASSERT_FALSE(before.startsWith("unreadable")) << "plistlib reads the original";
    MyPref::ReadPreferences();
    QStringList emails;
    for (const auto& a : MyPref::Accounts)
        emails << a->Email;
    EXPECT_EQ(emails, c.emails);
    EXPECT_TRUE(MyPref::Alerts.isEmpty());
    EXPECT_FALSE(log.lines().isEmpty()) << "what was skipped is logged";
    const SettingsTrouble& trouble = MyPref::Trouble();
    // The file parsed, so no unreadable reason is set; only the shape complaints are, and an aside
    // path is still chosen.
    EXPECT_TRUE(trouble.unreadable.isEmpty());
    EXPECT_EQ(trouble.wrongShape.join("; "), c.shape);
    // The aside name is the settings path with an unreadable suffix and a fixed stamp, and it is
    // compared whole.
    const QString aside = settingsPath() + ".unreadable-20261212-090807";
    EXPECT_EQ(trouble.aside, aside);
    EXPECT_TRUE(trouble.FileMessage().contains(settingsPath()));
    EXPECT_TRUE(trouble.FileMessage().contains(aside));

    MyPref::WritePreferences();
    // The first save moves the original aside byte for byte and then writes a new file that holds
    // both lists as arrays, with one record per address that was read.
    EXPECT_EQ(readAll(aside), original) << "the original is kept aside as it was";
    EXPECT_EQ(PlistlibView(aside), before);
    const auto back = saved();
    EXPECT_EQ(back->root->GetType("Accounts"), "array");
    EXPECT_EQ(back->root->GetType("Alerts"), "array");
    EXPECT_EQ(back->root->child("Accounts")->count(), c.emails.size());
    EXPECT_FALSE(PlistlibView(settingsPath()).startsWith("unreadable"));

    // Once aside, later saves write the file as usual.
    MyPref::WritePreferences();
    EXPECT_EQ(entriesOf(configDir()), QStringList({"Vantler Voorkeuren.plist",
                                                   "Vantler Voorkeuren.plist.unreadable-20261212-090807"}));
}

// Two minimal account dicts told apart only by their address.
const QByteArray kDictA = "\t\t<dict>\n\t\t\t<key>Email</key>\n\t\t\t<string>a@x</string>\n\t\t</dict>\n";
const QByteArray kDictB = "\t\t<dict>\n\t\t\t<key>Email</key>\n\t\t\t<string>b@x</string>\n\t\t</dict>\n";

// The lambda turns each case's name into the test name suffix. In the mixed list a string and an
// integer give two skipped entries; in the nested case the inner array is one skipped entry, so
// the b@x dict inside it is not read; a list or dict under a field's key keeps the account but
// names the field and the account's address, and two such fields give the plural wording.
INSTANTIATE_TEST_SUITE_P(
    Cases, OddAccountLists,
    ::testing::Values(
        ListCase{
            "plain_value",
            "\t<string>a@x</string>\n",
            {},
            "\"Accounts\" is a string, not a list of records; \"Alerts\" is a string, not a list of records"},
        ListCase{
            "dict",
            "\t<dict>\n\t\t<key>Email</key>\n\t\t<string>a@x</string>\n\t</dict>\n",
            {},
            "\"Accounts\" is a dict, not a list of records; \"Alerts\" is a string, not a list of records"},
        ListCase{"plain_values_among_dicts",
                 "\t<array>\n\t\t<string>junk</string>\n" + kDictA + "\t\t<integer>3</integer>\n" + kDictB +
                     "\t</array>\n",
                 {"a@x", "b@x"},
                 "2 entries of \"Accounts\" are not records; \"Alerts\" is a string, not a list of records"},
        ListCase{"list_inside_the_list",
                 "\t<array>\n\t\t<array>\n" + kDictB + "\t\t</array>\n" + kDictA + "\t</array>\n",
                 {"a@x"},
                 "1 entry of \"Accounts\" is not a record; \"Alerts\" is a string, not a list of records"},
        ListCase{"a_list_where_a_value_belongs",
                 "\t<array>\n\t\t<dict>\n\t\t\t<key>Email</key>\n\t\t\t<string>a@x</string>\n"
                 "\t\t\t<key>Port</key>\n\t\t\t<array>\n\t\t\t\t<integer>993</integer>\n\t\t\t</array>\n"
                 "\t\t</dict>\n\t</array>\n",
                 {"a@x"},
                 "Port of \"a@x\" is not a plain value; \"Alerts\" is a string, not a list of records"},
        ListCase{
            "two_lists_where_values_belong_read_as_plural",
            "\t<array>\n\t\t<dict>\n\t\t\t<key>Email</key>\n\t\t\t<string>a@x</string>\n"
            "\t\t\t<key>Interval</key>\n\t\t\t<dict/>\n"
            "\t\t\t<key>Port</key>\n\t\t\t<array>\n\t\t\t\t<integer>993</integer>\n\t\t\t</array>\n"
            "\t\t</dict>\n\t</array>\n",
            {"a@x"},
            "Interval, Port of \"a@x\" are not plain values; \"Alerts\" is a string, not a list of records"}),
    [](const auto& info) { return std::string(info.param.name); });

// One kind of settings file a read cannot use: its bytes, or a folder when the bytes are null, the
// reason the user is shown, and whether the settings name is a link to the bytes.
struct UnreadableCase {
    const char* name;
    QByteArray bytes;  // the file's bytes; a folder when null
    QString why;       // the reason the user is told
    bool link = false; // the settings file is a link to a file holding the bytes
};
void PrintTo(const UnreadableCase& c, std::ostream* os) {
    *os << c.name;
}

class UnreadableFile : public Settings, public ::testing::WithParamInterface<UnreadableCase> {};

// A file that could not be read is never written over: the user is told at start, and the
// first save moves it aside (a link as a link) and writes a new file.
TEST_P(UnreadableFile, IsMovedAsideAtTheFirstSaveAndANewFileWritten) {
    const auto& c = GetParam();
    const QString target = home.filePath("elsewhere.plist");
    // A null byte array makes a folder with the settings file's name; the note inside lets the
    // test find the folder again after it has been moved.
    if (c.bytes.isNull()) {
        ASSERT_TRUE(QDir().mkpath(settingsPath()));
        writeSettings("inside the folder", settingsPath() + "/note");
    } else if (c.link) {
        QDir().mkpath(configDir());
        writeSettings(c.bytes, target);
        // QFile::link(target, name) creates a symbolic link named by the second argument that
        // points at the first.
        ASSERT_TRUE(QFile::link(target, settingsPath()));
    } else {
        writeSettings(c.bytes);
    }
    MyPref::ReadPreferences();
    const SettingsTrouble& trouble = MyPref::Trouble();
    EXPECT_EQ(trouble.unreadable, c.why);
    const QString aside = settingsPath() + ".unreadable-20261212-090807";
    EXPECT_EQ(trouble.aside, aside);
    const QString message = trouble.FileMessage();
    EXPECT_TRUE(message.contains(settingsPath()) && message.contains(c.why) && message.contains(aside))
        << message.toStdString();
    // Reading alone moves nothing; the aside name is only chosen so the message can show it.
    EXPECT_FALSE(SettingsFileAside::Present(aside)) << "nothing is moved before a save";

    MyPref::Accounts = {std::make_shared<Account>()};
    MyPref::Accounts[0]->Email = "new@example.org";
    // The log is cleared so the move line checked below can only come from this save.
    log.clear();
    MyPref::WritePreferences();
    if (c.bytes.isNull()) {
        EXPECT_EQ(readAll(aside + "/note"), "inside the folder");
    } else if (c.link) {
        // The aside entry is the link itself, still pointing at the original target, whose bytes
        // are left as they were.
        EXPECT_EQ(QFileInfo(aside).symLinkTarget(), target) << "the link itself is moved";
        EXPECT_EQ(readAll(target), c.bytes) << "its target is untouched";
    } else {
        EXPECT_EQ(readAll(aside), c.bytes);
    }
    const QByteArray fresh = PlistlibView(settingsPath());
    EXPECT_TRUE(fresh.contains("\"Email\": \"new@example.org\"")) << fresh.toStdString();
    // The new settings file is a regular file, not a link, and is readable by its owner only.
    EXPECT_FALSE(QFileInfo(settingsPath()).isSymLink());
    EXPECT_EQ(modeOf(settingsPath()), 0600);
    EXPECT_TRUE(log.contains(settingsPath() + " was moved to " + aside))
        << log.lines().join(u'\n').toStdString();

    // The next save writes over the new file and moves nothing more (the store's copy of a
    // binary file aside).
    MyPref::WritePreferences();
    QStringList entries = entriesOf(configDir());
    // Entries ending in a space and temp are left out of the comparison, so only the settings file
    // and its single aside copy must remain.
    entries.removeIf([](const QString& e) { return e.endsWith(" temp"); });
    EXPECT_EQ(entries, QStringList({"Vantler Voorkeuren.plist",
                                    "Vantler Voorkeuren.plist.unreadable-20261212-090807"}));
}

// Garbage text is not a property list; a file ending inside a dict, or closing the plist without
// closing the dict, counts as cut off; bytes invalid in the declared UTF-8 give the encoding
// reason; and a link reports the reason of the file it points at.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableFile,
    ::testing::Values(
        UnreadableCase{"garbage", "settings = yes\n", "it is not a property list"},
        UnreadableCase{"cut_off", kHead + "\t<key>Accounts</key>\n\t<array>\n\t\t<dict>\n",
                       "it is cut off or damaged"},
        UnreadableCase{"missing_closing_dict",
                       kHead + "\t<key>Accounts</key>\n\t<array>\n" + kDictA + "\t</array>\n</plist>\n",
                       "it is cut off or damaged"},
        UnreadableCase{"not_its_encoding", kHead + "\t<key>Note</key>\n\t<string>\xff\xfe</string>\n" + kTail,
                       "its text is not in the encoding it declares"},
        // The converter turns it into a property list without a dict.
        UnreadableCase{"binary_garbage", QByteArray("bplist00\x01\x02\x03garbage", 18),
                       "it is not a property list"},
        UnreadableCase{"a_folder", QByteArray(), "there is a folder at that name"},
        UnreadableCase{"a_link_to_garbage", "settings = yes\n", "it is not a property list", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that the user cannot read: its mode, its owner, or a folder where nothing can be
// renamed. Root reads everything, so each case runs in a child process as the user "nobody",
// in a folder of its own; the child reports what it saw on its standard error.
class NotTheUsersFile : public Settings {
protected:
    // The base SetUp runs first so TearDown still restores the environment when the test is
    // skipped. Without root the process cannot change its user, so the test is skipped.
    void SetUp() override {
        Settings::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to act as another user";
        // mkdtemp replaces the X characters in place, so the template is copied into a writable
        // array first.
        const QByteArray made = QFile::encodeName(QDir::tempPath() + "/vantler-nobody-XXXXXX");
        QByteArray name = made;
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        top = QFile::decodeName(name);
        ::chmod(name.constData(), 0755);
        folder = top + "/config";
        ASSERT_TRUE(QDir().mkpath(folder));
        // The config folder belongs to nobody, so by default the child can create and rename files
        // in it.
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), kNobody, kNobody), 0);
        settings = folder + "/Vantler Voorkeuren.plist";
        // Points the settings lookup at the folder nobody owns, replacing the home folder the base
        // fixture set.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder));
    }
    void TearDown() override {
        // Runs as root, so it can remove files the child created or left unreadable.
        if (!top.isEmpty())
            QDir(top).removeRecursively();
        Settings::TearDown();
    }
    // Runs body as nobody in a child process; what it wrote to standard error.
    static void AsNobody(const std::function<void()>& body) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            std::fprintf(stderr, "could not become nobody\n");
            std::_Exit(2);
        }
        body();
        std::fflush(stderr);
        std::_Exit(0);
    }
    // Used both as the user id and as the group id of nobody.
    static constexpr uid_t kNobody = 65534;
    QString top, folder, settings;
};

// Three cases: a file nobody owns but made unreadable with mode 0, a root-owned file with mode
// 0600, and the same file in a folder that root owns, where nobody cannot rename anything.
TEST_F(NotTheUsersFile, IsToldAndMovedAsideWhereTheFolderAllowsAndKeptWhereItDoesNot) {
    const QByteArray bytes = file("\t<key>Accounts</key>\n\t<array>\n" + kDictA + "\t</array>\n");
    struct Case {
        const char* name;
        uid_t owner;
        int mode;
        bool folderWritable;
        const char* said; // what the child reports
    } cases[] = {
        {"mode_000", kNobody, 0000, true, "moved"},
        {"another_users_file", 0, 0600, true, "moved"},
        {"folder_not_writable", 0, 0600, false, "kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder owned by nobody with mode 0755, because the
        // previous case may have left an aside copy or a root-owned folder.
        for (const QString& e : entriesOf(folder))
            QFile::remove(folder + "/" + e);
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        writeSettings(bytes, settings);
        ASSERT_EQ(::chown(QFile::encodeName(settings).constData(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(settings).constData(), c.mode), 0);
        if (!c.folderWritable)
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 0, 0), 0);
        else
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), kNobody, kNobody), 0);
        // The reason adds that the file belongs to another user only when its owner is not nobody.
        const QString expectedWhy = c.owner == kNobody
                                        ? QStringLiteral("it cannot be opened (Permission denied)")
                                        : QStringLiteral("it cannot be opened (Permission denied) and it "
                                                         "belongs to another user");
        // EXPECT_EXIT runs the lambda in a child process and matches its stderr against the
        // pattern; each check prints ok or the text it actually got, so a mismatch shows up in the
        // failure message.
        EXPECT_EXIT(
            AsNobody([&] {
                MyPref::ReadPreferences();
                const SettingsTrouble& t = MyPref::Trouble();
                std::fprintf(stderr, "%s\n",
                             t.unreadable == expectedWhy ? "why ok" : qPrintable(t.unreadable));
                // Where the folder allows no move, the message says so.
                const bool toldCannotMove =
                    t.FileMessage().contains(QStringLiteral("cannot be moved aside: the folder ") + folder);
                std::fprintf(stderr, "%s\n",
                             toldCannotMove != c.folderWritable ? "move ok" : qPrintable(t.FileMessage()));
                MyPref::Accounts = {std::make_shared<Account>()};
                MyPref::WritePreferences();
                // Reports whether the save moved the file to the aside name that the read chose.
                std::fprintf(stderr, "%s\n", SettingsFileAside::Present(t.aside) ? "moved" : "kept");
            }),
            ::testing::ExitedWithCode(0), std::string("why ok.*move ok.*") + c.said);
        // The parent, still root, checks the folder afterwards. Sorting puts the settings file
        // first and the aside second, since the settings name is a prefix of the aside name.
        if (c.folderWritable) {
            const QStringList entries = entriesOf(folder);
            ASSERT_EQ(entries.size(), 2) << entries.join(", ").toStdString();
            const QString aside = folder + "/" + entries[1];
            EXPECT_TRUE(entries[1].startsWith("Vantler Voorkeuren.plist.unreadable-"));
            EXPECT_EQ(readAll(aside), bytes) << "the user's file, never deleted";
            // The child wrote the new file, so it belongs to nobody rather than to the owner of
            // the old one.
            EXPECT_EQ(QFileInfo(settings).ownerId(), kNobody) << "a new file of the user's own";
            EXPECT_EQ(modeOf(settings), 0600);
            EXPECT_FALSE(PlistlibView(settings).startsWith("unreadable"));
        } else {
            // Where the folder blocks a rename, the refused file stays as the only entry and keeps
            // its bytes.
            EXPECT_EQ(entriesOf(folder), QStringList({"Vantler Voorkeuren.plist"}));
            EXPECT_EQ(readAll(settings), bytes) << "still refused: not written over";
        }
    }
}

// The file holds the enciphered passwords and the built-in key is public: every save leaves it
// readable by its owner only, whatever mode another tool gave it.
TEST_F(Settings, EverySaveLeavesTheFileReadableByItsOwnerOnly) {
    // Each case writes the file with plistlib in XML or binary form at a mode readable by others,
    // directly or behind a link, and checks that one read and save leave it at 0600.
    struct Case {
        const char* name;
        const char* format; // plistlib's format
        int mode;
        bool link; // the settings file is a link to the file
    } cases[] = {
        {"xml_at_0644", "FMT_XML", 0644, false},
        {"xml_at_0666", "FMT_XML", 0666, false},
        {"binary_at_0644", "FMT_BINARY", 0644, false},
        {"link_to_a_file_at_0644", "FMT_XML", 0644, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MyPref::Release();
        // Each case starts from an empty config folder and a released MyPref, so no file or record
        // from the previous case is seen.
        QDir(configDir()).removeRecursively();
        QDir().mkpath(configDir());
        const QString target = c.link ? home.filePath("dotfiles.plist") : settingsPath();
        // plistlib writes the file so that binary form and outside formatting are covered, not
        // only the files MyPref writes itself.
        PythonOutput(R"(
import plistlib, sys
with open(sys.argv[1], "wb") as f:
    plistlib.dump({"Accounts": [{"Email": "a@x"}], "Alerts": []}, f, fmt=getattr(plistlib, sys.argv[2]))
)",
                     {target, c.format});
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), c.mode), 0);
        if (c.link) {
            ASSERT_TRUE(QFile::link(target, settingsPath()));
        }
        MyPref::ReadPreferences();
        ASSERT_EQ(MyPref::Accounts.size(), 1);
        // Setting a password makes the saved file hold an enciphered Wachtwoord value, which is
        // why the mode matters.
        MyPref::Accounts[0]->Wachtwoord = "secret";
        MyPref::WritePreferences();
        // stat follows links, so in the link case these two checks cover the file the settings
        // name resolves to and the original target.
        EXPECT_EQ(modeOf(settingsPath()), 0600);
        EXPECT_EQ(modeOf(target), 0600);
        const QByteArray back = PlistlibView(settingsPath());
        EXPECT_TRUE(back.contains("\"Email\": \"a@x\"") && back.contains("\"Wachtwoord\""))
            << back.toStdString();
        // None of these files is treated as damaged, so no file message is produced.
        EXPECT_TRUE(MyPref::Trouble().FileMessage().isEmpty());
    }
}

TEST_F(Settings, AFailedSaveIsLoggedWithThePath) {
    // A file whose folder does not exist cannot be created.
    const QString path = configDir() + "/missing/Vantler Voorkeuren.plist";
    // Prefs is replaced by a store bound to a path whose folder does not exist, so the save cannot
    // create the file.
    MyPref::Prefs = std::make_shared<plist>(path);
    log.clear();
    MyPref::WritePreferences();
    EXPECT_FALSE(QFileInfo::exists(path));
    ASSERT_FALSE(log.lines().isEmpty());
    EXPECT_TRUE(log.lines().join(u'\n').contains(path)) << log.lines().join(u'\n').toStdString();
}

// Recorder stands in for the notification binding: each override appends its name to calls and
// returns the configured answer through the comma operator, so a test sees both which methods ran
// and in what order.
class Registration : public Settings {
protected:
    struct Recorder : NotificationBinding {
        bool installed = true, launches = true, running = true;
        QStringList calls;
        QStringList defaults, all;
        QString appName;
        bool IsInstalled() override { return calls << "IsInstalled", installed; }
        bool LaunchIfInstalled() override { return calls << "LaunchIfInstalled", launches; }
        bool IsRunning() override { return calls << "IsRunning", running; }
        void SetApplicationName(const QString& name) override {
            calls << "SetApplicationName", appName = name;
        }
        void SetDefaultNotificationArray(const QStringList& names) override {
            calls << "SetDefaultNotificationArray", defaults = names;
        }
        void SetAllNotificationArray(const QStringList& names) override {
            calls << "SetAllNotificationArray", all = names;
        }
        void Register() override { calls << "Register"; }
    };
};

// The file holds a@x twice, an empty dict and b@x: the empty address adds no name, while the
// duplicate is kept in the name list whichever case applies.
TEST_F(Registration, RegistersEveryNonEmptyAddressDuplicatesIncludedOnlyWhenTheServiceRuns) {
    writeSettings(file("\t<key>Accounts</key>\n\t<array>\n" + kDictA + "\t\t<dict/>\n" + kDictA + kDictB +
                       "\t</array>\n"));
    // The calls stop at the first answer that is false: not loaded gives none, not installed stops
    // after IsInstalled, a failed launch after LaunchIfInstalled, and not running after IsRunning;
    // only the running case goes on to name, set both arrays and register.
    const QStringList names{"(Algemeen)", "(Foutmeldingen)", "Alerts", "a@x", "a@x", "b@x"};
    const QStringList askAll{"IsInstalled", "LaunchIfInstalled", "IsRunning"};
    const QStringList registered = askAll + QStringList{"SetApplicationName", "SetDefaultNotificationArray",
                                                        "SetAllNotificationArray", "Register"};
    struct Case {
        const char* name;
        bool loaded, installed, launches, running;
        QStringList calls;
    } cases[] = {
        {"not_loaded", false, true, true, true, {}},
        {"not_installed", true, false, true, true, {"IsInstalled"}},
        {"launch_fails", true, true, false, true, {"IsInstalled", "LaunchIfInstalled"}},
        {"started_but_not_yet_running", true, true, true, false, askAll},
        {"running", true, true, true, true, registered},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto recorder = std::make_shared<Recorder>();
        recorder->installed = c.installed;
        recorder->launches = c.launches;
        recorder->running = c.running;
        // The recorder and the loaded flag are set through static members before each read, and a
        // fresh recorder per case keeps the call lists apart.
        MyPref::myGrowl = recorder;
        MyPref::GrowlRunning = c.loaded;
        MyPref::ReadPreferences();
        EXPECT_EQ(recorder->calls, c.calls);
        EXPECT_EQ(MyPref::NotificationNames(), names);
        // Only when registration ran do both notification arrays receive the full name list,
        // duplicates included, along with a non-empty application name.
        if (c.calls == registered) {
            EXPECT_EQ(recorder->defaults, names);
            EXPECT_EQ(recorder->all, names);
            EXPECT_FALSE(recorder->appName.isEmpty());
        }
    }
}

// A password is written with the built-in key and read under a different key from the environment;
// it reads as empty and gives exactly one log line, which must hold neither key nor the password.
TEST_F(Settings, AWrongKeyGivesAnEmptyPasswordAndALogLineWithoutTheKey) {
    auto a = std::make_shared<Account>();
    a->Wachtwoord = "hunter2";
    MyPref::Accounts = {a};
    MyPref::WritePreferences();

    qputenv("VANTLER_PASSWORD_KEY", "Another Key 1234");
    MyPref::Release();
    log.clear();
    MyPref::ReadPreferences();
    ASSERT_EQ(MyPref::Accounts.size(), 1);
    EXPECT_TRUE(MyPref::Accounts[0]->Wachtwoord.isEmpty());
    ASSERT_EQ(log.lines().size(), 1);
    // The list also holds the key literal the Python scripts seal with, so that key must not
    // appear either.
    for (const char* secret : {"Another Key 1234", "Koffers Wander Q", "hunter2"})
        EXPECT_FALSE(log.lines()[0].contains(QLatin1String(secret))) << secret;

    // The key from the environment works both ways.
    MyPref::WritePreferences();
    MyPref::Release();
    MyPref::ReadPreferences();
    EXPECT_TRUE(MyPref::Accounts[0]->Wachtwoord.isEmpty());
    MyPref::Accounts[0]->Wachtwoord = "s3cret";
    MyPref::WritePreferences();
    MyPref::Release();
    MyPref::ReadPreferences();
    EXPECT_EQ(MyPref::Accounts[0]->Wachtwoord, "s3cret");
}

// The stored value of every account's password, as plistlib reads it.
QByteArray storedPasswords(const QString& path) {
    return PythonOutput(R"(
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    for account in plistlib.load(f)["Accounts"]:
        print(repr(account.get("Wachtwoord")))
)",
                        {path});
}

// The raw bytes of each <string> value under a password key, in file order.
QList<QByteArray> rawPasswords(const QByteArray& bytes) {
    QList<QByteArray> found;
    const QByteArray key = "<key>Wachtwoord</key>";
    for (qsizetype at = bytes.indexOf(key); at >= 0; at = bytes.indexOf(key, at + 1)) {
        const qsizetype open = bytes.indexOf("<string>", at);
        const qsizetype close = bytes.indexOf("</string>", open);
        found << bytes.mid(open, close + 9 - open);
    }
    return found;
}

// A stored password that does not decipher (the key was set, changed or unset since it was
// written; a text typed into the file) is written back as it was stored until the user types a
// new one, its account is named to the user once, and the log holds no secret.
TEST_F(Settings, APasswordThatDoesNotDecipherIsKeptAsStoredUntilANewOneIsTyped) {
    struct Case {
        const char* name;
        const char* writeKey; // null: the built-in key
        const char* readKey;
        QByteArray typed; // a stored text written into the file by hand instead
    } cases[] = {
        {"key_set_on_an_existing_file", nullptr, "Another Key 1234", {}},
        {"key_changed", "First key", "Second key", {}},
        {"key_unset_after_use", "First key", nullptr, {}},
        {"text_typed_into_the_file", nullptr, nullptr, "pa$$w0rd"},
    };
    // A null key unsets the variable, so the built-in key applies.
    const auto useKey = [](const char* key) {
        if (key)
            qputenv("VANTLER_PASSWORD_KEY", key);
        else
            qunsetenv("VANTLER_PASSWORD_KEY");
    };
    // 74 bytes plus a 12-byte nonce and a 16-byte tag make 102 bytes, whose 136 Base64 characters
    // wrap onto two lines.
    const QString annPassword = QString(70, u'p') + "-ann"; // long: its stored text takes two lines
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no file and no records, then writes both accounts under the write
        // key.
        MyPref::Release();
        QFile::remove(settingsPath());
        useKey(c.writeKey);
        auto ann = std::make_shared<Account>();
        ann->Email = "ann@example.org";
        ann->Wachtwoord = annPassword;
        auto bob = std::make_shared<Account>();
        bob->Email = "bob@example.org";
        bob->Wachtwoord = "bob-secret";
        MyPref::Accounts = {ann, bob};
        MyPref::WritePreferences();
        MyPref::Release();
        QStringList unreadable{"ann@example.org", "bob@example.org"};
        // In the typed case ann's stored element is replaced by hand; bob's was sealed and is read
        // under the same built-in key, so only ann is expected to be unreadable.
        if (!c.typed.isNull()) {
            QByteArray bytes = readAll(settingsPath());
            const QByteArray was = rawPasswords(bytes)[0];
            bytes.replace(was, "<string>" + c.typed + "</string>");
            writeSettings(bytes);
            unreadable = QStringList{"ann@example.org"};
        }
        // The raw elements and plistlib's view are taken before the read, so the saves later can
        // be compared against them.
        const QByteArray original = readAll(settingsPath());
        const QList<QByteArray> raw = rawPasswords(original);
        const QByteArray stored = storedPasswords(settingsPath());

        useKey(c.readKey);
        log.clear();
        MyPref::ReadPreferences();
        ASSERT_EQ(MyPref::Accounts.size(), 2);
        QStringList flagged;
        for (const auto& a : MyPref::Accounts) {
            // An account whose password did not decipher is flagged and holds an empty password;
            // the flagged addresses must match the expected list in order and also appear in the
            // trouble's password list and its notice.
            if (a->PasswordUnreadable()) {
                flagged << a->Email;
                EXPECT_TRUE(a->Wachtwoord.isEmpty());
            }
        }
        EXPECT_EQ(flagged, unreadable);
        EXPECT_EQ(MyPref::Trouble().needPassword, unreadable);
        for (const QString& email : unreadable)
            EXPECT_TRUE(MyPref::Trouble().PasswordNotice().contains(email));
        EXPECT_TRUE(MyPref::Trouble().FileMessage().isEmpty()) << "the file itself is fine";
        // Exactly one log line per unreadable account, and each line names its account's address
        // in quotes.
        ASSERT_EQ(log.lines().size(), unreadable.size()) << log.lines().join(u'\n').toStdString();
        for (const QString& email : unreadable)
            EXPECT_TRUE(log.contains("\"" + email + "\"")) << "the log names the account";
        // Besides the keys and passwords, twelve characters of bob's stored text after the
        // eight-character opening tag must not be logged either.
        for (const QString& secret :
             {QString("Another Key"), QString("First key"), QString("Second key"),
              QString("Koffers Wander Q"), annPassword.left(20), QString("bob-secret"), QString("pa$$w0rd"),
              QString::fromLatin1(raw[1].mid(8, 12))})
            EXPECT_FALSE(log.lines().join(u'\n').contains(secret))
                << "no secret in the log: " << secret.toStdString();

        // Saves, also after other changes, write the stored texts back byte for byte.
        MyPref::WritePreferences();
        MyPref::Accounts[0]->Interval = 9;
        MyPref::WritePreferences();
        const QList<QByteArray> rawAfter = rawPasswords(readAll(settingsPath()));
        if (unreadable.size() == 2) {
            EXPECT_EQ(rawAfter, raw);
            EXPECT_EQ(storedPasswords(settingsPath()), stored);
        } else {
            EXPECT_EQ(rawAfter[0], raw[0]);
        }

        // Saved from the form: an empty password field keeps the stored text, a typed one replaces it.
        auto annTyped = std::make_shared<Account>(*MyPref::Accounts[0]);
        annTyped->KeptPassword.clear();
        annTyped->Wachtwoord = "typed-anew";
        annTyped->KeepUnreadablePassword(*MyPref::Accounts[0]);
        auto bobUntouched = std::make_shared<Account>(*MyPref::Accounts[1]);
        bobUntouched->KeptPassword.clear(); // the form shows and saves what was deciphered
        bobUntouched->KeepUnreadablePassword(*MyPref::Accounts[1]);
        MyPref::Accounts = {annTyped, bobUntouched};
        MyPref::WritePreferences();
        if (unreadable.size() == 2) {
            // When bob's password was unreadable, his untouched copy writes back the very element
            // that was stored.
            EXPECT_EQ(rawPasswords(readAll(settingsPath()))[1], raw[1]);
        }
        MyPref::Release();
        MyPref::ReadPreferences();
        // After a re-read ann's new password deciphers under the current key, while bob stays
        // unreadable in the key cases and holds his deciphered password in the typed case.
        EXPECT_EQ(MyPref::Accounts[0]->Wachtwoord, "typed-anew");
        EXPECT_FALSE(MyPref::Accounts[0]->PasswordUnreadable());
        EXPECT_EQ(MyPref::Accounts[1]->PasswordUnreadable(), unreadable.size() == 2);
        EXPECT_EQ(MyPref::Accounts[1]->Wachtwoord,
                  unreadable.size() == 2 ? QString() : QString("bob-secret"));
    }
}

// A missing or empty password reads as empty with no log line; clear text, or Base64 text that is
// not in the sealed form, reads as empty with one log line.
TEST_F(Settings, StoredPasswordsThatAreNotTheStoredFormReadAsEmptyWithOneLogLine) {
    struct Case {
        const char* name;
        QByteArray stored;
        int lines;
    } cases[] = {
        {"missing", QByteArray(), 0},
        {"empty", "<string></string>", 0},
        {"clear_text", "<string>pa$$w0rd</string>", 1},
        {"base64_of_clear_text", "<string>cGFzc3dvcmQ=</string>", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null stored value leaves the key out entirely, which is how the missing case differs
        // from the empty one.
        const QByteArray entry = c.stored.isNull() ? QByteArray() : "<key>Wachtwoord</key>" + c.stored;
        writeSettings(
            file("\t<key>Accounts</key>\n\t<array>\n\t\t<dict>\n" + entry + "\n\t\t</dict>\n\t</array>\n"));
        log.clear();
        MyPref::ReadPreferences();
        ASSERT_EQ(MyPref::Accounts.size(), 1);
        EXPECT_TRUE(MyPref::Accounts[0]->Wachtwoord.isEmpty());
        EXPECT_EQ(log.lines().size(), c.lines) << log.lines().join(u'\n').toStdString();
        // The second text is the Base64 case without its padding, so a logged fragment of the
        // stored value is caught too.
        for (const char* stored : {"pa$$w0rd", "cGFzc3dvcmQ"})
            EXPECT_FALSE(log.lines().join(u'\n').contains(QLatin1String(stored)))
                << "the stored text is never logged";
    }
}

// The dict keys are themselves translatable texts: once the table renames them, the old keys in
// the file are no longer looked up, so those fields take the missing-key defaults, and the next
// save writes only the new names.
TEST_F(Settings, TranslatedSettingsKeysReadTheirFieldsAsMissingAndWriteOnlyTheNewKeys) {
    auto a = std::make_shared<Account>();
    a->Email = "a@x";
    a->Gebruikersnaam = "alice";
    a->Wachtwoord = "secret";
    a->Geluid = 4;
    auto alert = std::make_shared<Alert>();
    alert->Geluid = 5;
    MyPref::Accounts = {a};
    MyPref::Alerts = {alert};
    MyPref::WritePreferences();
    MyPref::Release();

    // Each table line maps a text name to its translation, in the form name = quoted value.
    writeTable("Tranlation._Gebruikersnaam = \"Benutzername\"\nTranlation._Wachtwoord = \"Passwort\"\n"
               "Tranlation._Geluid = \"Klang\"\n");
    MyPref::ReadPreferences();
    ASSERT_EQ(MyPref::Accounts.size(), 1);
    EXPECT_TRUE(MyPref::Accounts[0]->Gebruikersnaam.isEmpty());
    EXPECT_TRUE(MyPref::Accounts[0]->Wachtwoord.isEmpty());
    EXPECT_EQ(MyPref::Accounts[0]->Geluid, -1);
    EXPECT_EQ(MyPref::Alerts[0]->Geluid, -1);
    MyPref::WritePreferences();
    const auto back = saved();
    const auto account = back->root->child("Accounts")->index(0);
    EXPECT_TRUE(account->Exists("Benutzername") && account->Exists("Passwort") && account->Exists("Klang"));
    EXPECT_FALSE(account->Exists("Gebruikersnaam") || account->Exists("Wachtwoord") ||
                 account->Exists("Geluid"));
    // The alert dict is written with the translated sound key in the place the original one had.
    EXPECT_EQ(keysOf(back->root->child("Alerts")->index(0)), QStringList({"Email", "Klang", "SoundFile"}));
}

// The file name is a translatable text too: with a translated name the read finds no file and no
// accounts, and the save creates the new file while the old one keeps its bytes.
TEST_F(Settings, ATranslatedFileNameReadsAndWritesAnotherFile) {
    writeSettings(file("\t<key>Accounts</key>\n\t<array>\n" + kDictA + "\t</array>\n"));
    const QByteArray before = readAll(settingsPath());
    writeTable("Tranlation._PrefFile = \"Vantler Einstellungen.plist\"\n");
    MyPref::ReadPreferences();
    EXPECT_TRUE(MyPref::Accounts.isEmpty());
    MyPref::WritePreferences();
    EXPECT_EQ(readAll(settingsPath()), before);
    EXPECT_TRUE(QFileInfo::exists(configDir() + "/Vantler Einstellungen.plist"));
}

// Another program can read and write the stored passwords: Python's plistlib and the
// cryptography package's AES-GCM, with the documented layout.
class PythonInterop : public Settings {
protected:
    // Skipped when Python cannot import the AES-GCM class, since both scripts depend on it.
    void SetUp() override {
        Settings::SetUp();
        if (!RunPython("import cryptography.hazmat.primitives.ciphers.aead").Ok())
            GTEST_SKIP() << "python3 with the cryptography package is not installed";
    }
    // Runs the script with the settings file's path as its argument; its standard output.
    QByteArray python(const char* script) { return PythonOutput(script, {settingsPath()}); }
};

// Each password is sealed as a 12-byte random nonce followed by AES-GCM's output, which ends in a
// 16-byte tag, then Base64-encoded and wrapped at 76 characters. The long password is 61 letters
// plus a two-byte character, 63 bytes in UTF-8, so 91 sealed bytes give 124 characters on two
// lines.
const char* const kPythonWrites = R"(
import base64, os, plistlib, sys
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
def seal(password):
    nonce = os.urandom(12)
    sealed = nonce + AESGCM(b"Koffers Wander Q").encrypt(nonce, password.encode(), None)
    text = base64.b64encode(sealed).decode()
    return "\n".join(text[i:i + 76] for i in range(0, len(text), 76))
accounts = [
    {"Email": "short@example.org", "Wachtwoord": seal("hunter2"), "Port": 993},
    {"Email": "long@example.org", "Wachtwoord": seal("p" * 61 + "\u00e9"), "Sticky": False},
]
os.makedirs(os.path.dirname(sys.argv[1]), exist_ok=True)
with open(sys.argv[1], "wb") as f:
    plistlib.dump({"Accounts": accounts, "Alerts": [], "WinLeft": 7}, f)
)";

// Whitespace is removed before decoding so wrapped text decodes, and validate=True rejects any
// other non-Base64 character; the first 12 bytes are the nonce and the rest goes to decrypt with
// its tag.
const char* const kPythonReads = R"(
import base64, plistlib, sys
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
with open(sys.argv[1], "rb") as f:
    settings = plistlib.load(f)
for account in settings["Accounts"]:
    sealed = base64.b64decode("".join(account["Wachtwoord"].split()), validate=True)
    password = AESGCM(b"Koffers Wander Q").decrypt(sealed[:12], sealed[12:], None)
    sys.stdout.write(account["Email"] + " " + password.decode() + "\n")
)";

// Passwords, a port, a Boolean and a window edge written by Python are read here; after one
// password is changed and the file saved, Python deciphers both accounts, including the long one
// written back by MyPref.
TEST_F(PythonInterop, PasswordsSealedByPythonAreReadAndOursAreReadByPython) {
    python(kPythonWrites);
    MyPref::ReadPreferences();
    ASSERT_EQ(MyPref::Accounts.size(), 2);
    EXPECT_EQ(MyPref::Accounts[0]->Wachtwoord, "hunter2");
    EXPECT_EQ(MyPref::Accounts[0]->Port, 993);
    EXPECT_EQ(MyPref::Accounts[1]->Wachtwoord, QString(61, u'p') + QStringLiteral("\u00e9"));
    EXPECT_FALSE(MyPref::Accounts[1]->Sticky);
    EXPECT_EQ(MyPref::Preferences.WinLeft, 7);

    MyPref::Accounts[0]->Wachtwoord = "changed";
    MyPref::WritePreferences();
    // The expected output follows the order of the accounts in the file, one line per account,
    // each ending in a newline.
    EXPECT_EQ(QString::fromUtf8(python(kPythonReads)),
              QStringLiteral("short@example.org changed\nlong@example.org ") + QString(61, u'p') +
                  QStringLiteral("\u00e9\n"));
}

} // namespace
