/*
 * Checks the text lookups of Tranlation, PrefWindowTexts, AboutWindowTexts and MenuItemTexts
 * against a table written by hand that lists, for each text, its function, its key and its
 * built-in default. The Texts fixture points TextTable at an empty temporary folder and at the
 * single language "zz", so a test controls every lookup by writing "zz.txt" there, and TearDown
 * resets both overrides. The ShippedTables tests read the tables found under the resource folder
 * "texts" and hold them against the keys and defaults from Tranlation::AllTexts. The DutchTexts
 * tests run with the Dutch table in force and check single texts and the messages that
 * SettingsTrouble assembles from them.
 */
#include "platform/ResourceFolder.h"
#include "platform/TextTable.h"
#include "settings/AboutWindowTexts.h"
#include "settings/MenuItemTexts.h"
#include "settings/PrefWindowTexts.h"
#include "settings/SettingsTrouble.h"
#include "settings/Tranlation.h"
#include "support/QtPrinters.h"
#include "support/ShippedDutch.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// One expected row: the first test compares kTexts with Tranlation::AllTexts index by index, so
// the rows must stay in the same order as that catalogue.
struct TextCase {
    // Pointer to the no-argument function under test; it is called fresh for each check, so it
    // sees whatever table is in force at that moment.
    QString (*text)();
    // The exact key the function must ask TextTable for, also used as the SCOPED_TRACE label so a
    // failure names its row.
    const char* key;
    // What the function must return when no table in force has an entry for key.
    QString defaultText;
};

// Every text's function, key and built-in default, written out independently of the code.
const TextCase kTexts[] = {
    {Tranlation::MnuAbout, "Tranlation.MnuAbout", "About Vantler..."},
    {Tranlation::MnuCheckNow, "Tranlation.MnuCheckNow", "Check Now"},
    {Tranlation::MnuCheckNowTip, "Tranlation.MnuCheckNowTip", "Force an email check for all accounts"},
    {Tranlation::MnuPreferences, "Tranlation.MnuPreferences", "Preferences..."},
    {Tranlation::MnuPreferencesTip, "Tranlation.MnuPreferencesTip", "Open the Preferences of Vantler"},
    {Tranlation::MnuQuit, "Tranlation.MnuQuit", "Quit Vantler"},
    {Tranlation::XAlerts, "Tranlation.XAlerts", "Alerts"},
    {Tranlation::XBrowse, "Tranlation.XBrowse",
     QString::fromUtf8("\xe2\x8c\xa6\xe2\x8c\xa6\xe2\x8c\xa6\xe2\x8c\xa6 Browse "
                       "\xe2\x8c\xab\xe2\x8c\xab\xe2\x8c\xab\xe2\x8c\xab")},
    {Tranlation::XUnseen, "Tranlation.XUnseen", "Unseen"},
    {Tranlation::_Alerts, "Tranlation._Alerts", "(Foutmeldingen)"},
    {Tranlation::_Algemeen, "Tranlation._Algemeen", "(Algemeen)"},
    {Tranlation::_Error1, "Tranlation._Error1", "Onjuist Wachtwoord."},
    {Tranlation::_Error103, "Tranlation._Error103", "Verbinding met server mislukt."},
    {Tranlation::_Error2, "Tranlation._Error2", "Onjuiste Gebruikersnaam."},
    {Tranlation::_Error3, "Tranlation._Error3", "Wissen bericht mislukt."},
    {Tranlation::_Error4, "Tranlation._Error4", "Berichtenlijst Niet Beschikbaar."},
    {Tranlation::_Error5, "Tranlation._Error5", "Kopregels Opvragen Mislukt."},
    {Tranlation::_Error6, "Tranlation._Error6", "Bericht Opvragen Mislukt."},
    {Tranlation::_Gebruikersnaam, "Tranlation._Gebruikersnaam", "Gebruikersnaam"},
    {Tranlation::_Geluid, "Tranlation._Geluid", "Geluid"},
    {Tranlation::_gestart, "Tranlation._gestart", " gestart"},
    {Tranlation::_gestopt, "Tranlation._gestopt", " gestopt"},
    {Tranlation::_MsgOnServer, "Tranlation._MsgOnServer", " bericht op server."},
    {Tranlation::_MsgsOnServer, "Tranlation._MsgsOnServer", " berichten op server."},
    {Tranlation::_PrefFile, "Tranlation._PrefFile", "Vantler Voorkeuren.plist"},
    {Tranlation::_ServerError, "Tranlation._ServerError", "Server Error"},
    {Tranlation::_Sub, "Tranlation._Sub", "Ond: "},
    {Tranlation::_Wachtwoord, "Tranlation._Wachtwoord", "Wachtwoord"},
    {Tranlation::_Delete, "Tranlation._Delete", "Delete"},
    {Tranlation::_Show, "Tranlation._Show", "Show"},
    {Tranlation::_Msgs, "Tranlation._Msgs", "Messages"},
    {Tranlation::_Size, "Tranlation._Size", "Size"},
    {Tranlation::_From, "Tranlation._From", "From"},
    {Tranlation::_Email, "Tranlation._Email", "Email"},
    {Tranlation::_Subject, "Tranlation._Subject", "Subject"},
    {Tranlation::_UnreadOnly, "Tranlation._UnreadOnly", "Show only unread messages"},
    {Tranlation::_Sound, "Tranlation._Sound", "Sound"},
    {Tranlation::_Visual, "Tranlation._Visual", "Visual"},
    {Tranlation::_None, "Tranlation._None", "None"},
    {Tranlation::_Both, "Tranlation._Both", "Both"},
    {Tranlation::_UseMsgCount, "Tranlation._UseMsgCount", "Include in Message count"},
    {Tranlation::_ListChanged, "Tranlation._ListChanged",
     "The message list of %1 changed on the server. Nothing was deleted or opened; please choose again."},
    {Tranlation::_SaveFailed, "Tranlation._SaveFailed", "The settings could not be saved to %1: %2"},
    {Tranlation::_NoSettingsFolder, "Tranlation._NoSettingsFolder",
     "The settings could not be kept: neither HOME nor XDG_CONFIG_HOME is set, so there is no folder for "
     "%1."},
    {Tranlation::_ChangedAside, "Tranlation._ChangedAside",
     "%1 was changed by another program while Vantler ran. That version was kept as %2."},
    {Tranlation::_AlreadyRunning, "Tranlation._AlreadyRunning", "Vantler is already running."},
    {Tranlation::_MsgGone, "Tranlation._MsgGone", "The message is no longer on the server."},
    {Tranlation::_MsgsGone, "Tranlation._MsgsGone", "%1 messages are no longer on the server."},
    {Tranlation::_NoMailProgram, "Tranlation._NoMailProgram",
     "No program to open mail messages was found. The message was saved as %1."},
    {Tranlation::_CannotOpen, "Tranlation._CannotOpen", "The message cannot be opened"},
    {Tranlation::_LeftMarked, "Tranlation._LeftMarked",
     "%1 deleted message(s) left marked: another mail program had marked messages deleted too, and removing "
     "them now would remove those as well."},
    {Tranlation::_More, "Tranlation._More", "... %1 more"},
    {Tranlation::_PortOutOfRange, "Tranlation._PortOutOfRange",
     "The port is not between 1 and 65535; the account is not checked until it is mended in Preferences."},
    {Tranlation::_FolderNotMade, "Tranlation._FolderNotMade", "The folder %1 cannot be made: %2."},
    {Tranlation::_FolderIsLink, "Tranlation._FolderIsLink", "%1 is a link, not a folder: it is not used."},
    {Tranlation::_NotAFolder, "Tranlation._NotAFolder", "%1 is not a folder: it is not used."},
    {Tranlation::_FolderNotOpened, "Tranlation._FolderNotOpened", "The folder %1 cannot be opened: %2."},
    {Tranlation::_FolderNotRead, "Tranlation._FolderNotRead", "The folder %1 cannot be read: %2."},
    {Tranlation::_FolderOtherUser, "Tranlation._FolderOtherUser",
     "The folder %1 belongs to another user: it is not used."},
    {Tranlation::_FolderOpenToOthers, "Tranlation._FolderOpenToOthers",
     "The folder %1 can be written by other users and its mode cannot be changed (%2): it is not used."},
    {Tranlation::_NoFolderName, "Tranlation._NoFolderName",
     "The account's messages have no usable folder name."},
    {Tranlation::_FileNotReplaced, "Tranlation._FileNotReplaced", "%1 cannot be replaced: %2."},
    {Tranlation::_FileNotMade, "Tranlation._FileNotMade", "%1 cannot be made: %2."},
    {Tranlation::_FileNotWritten, "Tranlation._FileNotWritten", "%1 cannot be written: %2."},
    {Tranlation::_PortNumber, "Tranlation._PortNumber", "The port must be a whole number from 1 to 65535."},
    {Tranlation::_AlertNeedsAddress, "Tranlation._AlertNeedsAddress",
     "An alert needs an address (or part of one). The alert was not saved."},
    {Tranlation::_LookupCutOff, "Tranlation._LookupCutOff",
     "The server ended the connection before it listed its mailboxes."},
    {Tranlation::_LookupTimeout, "Tranlation._LookupTimeout", "The server did not answer in time."},
    {Tranlation::_UnsavedEntries, "Tranlation._UnsavedEntries",
     "Some entries were not saved. Save them before closing?"},
    {Tranlation::_FileUnreadable, "Tranlation._FileUnreadable",
     "The settings file\n%1\ncould not be read: %2.\n\n"},
    {Tranlation::_FilePartUnreadable, "Tranlation._FilePartUnreadable",
     "Part of the settings file\n%1\ncould not be read as settings: %2. That part is not used.\n\n"},
    {Tranlation::_FileNotMovable, "Tranlation._FileNotMovable",
     "The file is not written over, and it cannot be moved aside: %1. Changes to the settings are not saved "
     "until the file is repaired or removed."},
    {Tranlation::_FileMovedAtSave, "Tranlation._FileMovedAtSave",
     "The file is not written over. When the settings are next saved, it is moved to\n%1\nand a new settings "
     "file is written in its place."},
    {Tranlation::_PasswordUnreadable, "Tranlation._PasswordUnreadable",
     "The stored password of %1 could not be deciphered (another password key, or a changed file). The "
     "account is not checked; enter its password again in Preferences and it is checked from the next "
     "start."},
    {Tranlation::_PasswordsUnreadable, "Tranlation._PasswordsUnreadable",
     "The stored passwords of %1 could not be deciphered (another password key, or a changed file). These "
     "accounts are not checked; enter their passwords again in Preferences and they are checked from the "
     "next start."},
    {Tranlation::_PasswordNeeded, "Tranlation._PasswordNeeded", "Password needed"},
    {Tranlation::_IsAFolder, "Tranlation._IsAFolder", "there is a folder at that name"},
    {Tranlation::_CannotBeOpened, "Tranlation._CannotBeOpened", "it cannot be opened (%1)"},
    {Tranlation::_OtherUsersFile, "Tranlation._OtherUsersFile", " and it belongs to another user"},
    {Tranlation::_CutOff, "Tranlation._CutOff", "it is cut off or damaged"},
    {Tranlation::_NotAPlist, "Tranlation._NotAPlist", "it is not a property list"},
    {Tranlation::_NotConverted, "Tranlation._NotConverted",
     "it is a binary property list that could not be converted"},
    {Tranlation::_WrongEncoding, "Tranlation._WrongEncoding", "its text is not in the encoding it declares"},
    {Tranlation::_NotAList, "Tranlation._NotAList", "\"%1\" is a %2, not a list of records"},
    {Tranlation::_EntryNotRecord, "Tranlation._EntryNotRecord", "1 entry of \"%1\" is not a record"},
    {Tranlation::_EntriesNotRecords, "Tranlation._EntriesNotRecords", "%1 entries of \"%2\" are not records"},
    {Tranlation::_AccountNumber, "Tranlation._AccountNumber", "account %1"},
    {Tranlation::_NotPlainValue, "Tranlation._NotPlainValue", "%1 of %2 is not a plain value"},
    {Tranlation::_NotPlainValues, "Tranlation._NotPlainValues", "%1 of %2 are not plain values"},
    {Tranlation::_AlertNotPlainValue, "Tranlation._AlertNotPlainValue",
     "%1 of alert %2 is not a plain value"},
    {Tranlation::_AlertNotPlainValues, "Tranlation._AlertNotPlainValues",
     "%1 of alert %2 are not plain values"},
    {Tranlation::_FolderNotWritable, "Tranlation._FolderNotWritable", "the folder %1 is not writable (%2)"},
    {Tranlation::_NotAFolderAt, "Tranlation._NotAFolderAt", "%1 is not a folder"},
    {Tranlation::_NoSuchFolder, "Tranlation._NoSuchFolder", "the folder %1 does not exist"},
    {Tranlation::_FolderNotWritableTo, "Tranlation._FolderNotWritableTo",
     "the folder %1 cannot be written to (%2)"},
    {Tranlation::_UnreadableNotMoved, "Tranlation._UnreadableNotMoved",
     "the file there could not be read, and it could not be moved aside to %1 (%2)"},
    {Tranlation::_ChangedNotKept, "Tranlation._ChangedNotKept",
     "another program changed it, and that version could not be kept aside as %1 (%2)"},
    {PrefWindowTexts::_Geen, "PrefWindow._Geen", "Geen"},
    {PrefWindowTexts::_Geluid, "PrefWindow._Geluid", "Geluid "},
    {PrefWindowTexts::_Minuten, "PrefWindow._Minuten", " Minuten"},
    {PrefWindowTexts::_EMailadres, "PrefWindow._EMailadres", "Email Address:"},
    {PrefWindowTexts::_Gebruikersnaam, "PrefWindow._Gebruikersnaam", "Gebruikersnaam:"},
    {PrefWindowTexts::_Wachtwoord, "PrefWindow._Wachtwoord", "Wachtwoord:"},
    {PrefWindowTexts::_Sticky, "PrefWindow._Sticky", "Sticky-bericht in Growl!"},
    {PrefWindowTexts::_Afbreken, "PrefWindow._Afbreken", "Afbreken"},
    {PrefWindowTexts::_Opslaan, "PrefWindow._Opslaan", "Opslaan"},
    {PrefWindowTexts::_Nieuw, "PrefWindow._Nieuw", "Nieuw"},
    {PrefWindowTexts::_Aanpassen, "PrefWindow._Aanpassen", "Aanpassen"},
    {PrefWindowTexts::_Wissen, "PrefWindow._Wissen", "Wissen"},
    {PrefWindowTexts::_Gereed, "PrefWindow._Gereed", "Gereed"},
    {PrefWindowTexts::XPersonal, "PrefWindow.XPersonal", "Personal"},
    {PrefWindowTexts::XAlerts, "PrefWindow.XAlerts", "Alerts"},
    {AboutWindowTexts::XVersion, "AboutWindow.XVersion", "Version"},
    {AboutWindowTexts::Builddate, "AboutWindow.Builddate", "Build date:"},
    {MenuItemTexts::ManualCheck, "MyCocoaMenuItemMBS.ManualCheck", "Forcing Mail Check"},
};

// Keeps lookups away from any real table: with the temporary folder empty and "zz" the only
// language, no entry can be found, so each text falls back to its default until a test writes a
// file.
class Texts : public ::testing::Test {
protected:
    // A fatal assertion here keeps the test body from running, so no lookup ever reaches the
    // normal folder when the temporary directory could not be made.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        TextTable::SetFolderForTests(dir.path());
        TextTable::SetLanguagesForTests({"zz"});
    }
    // Both overrides are reset with empty values, so the temporary folder and the language "zz" do
    // not stay in force for tests that run afterwards.
    void TearDown() override {
        TextTable::SetFolderForTests(QString());
        TextTable::SetLanguagesForTests({});
    }
    // Writes bytes as <language>.txt in the temporary folder, replacing any earlier file of that
    // name; a failed open only returns from this helper, so the calling test carries on and fails
    // on its own checks.
    void writeTable(const QString& language, const QByteArray& bytes) {
        QFile f(dir.filePath(language + ".txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        // Drop the tables read so far, as a new run would.
        TextTable::SetFolderForTests(dir.path());
    }
    // Removed together with its files when the fixture is destroyed, after TearDown has reset the
    // overrides.
    QTemporaryDir dir;
};

// Checks each row three ways: the function returns its default, and AllTexts has the same key and
// the same default at the same index.
TEST_F(Texts, WithoutTablesEveryTextIsItsDefaultAndTheCatalogueAgrees) {
    const auto all = Tranlation::AllTexts();
    // Checked first, as a fatal assertion, so that indexing both all and kTexts with the same i
    // stays in range.
    ASSERT_EQ(all.size(), qsizetype(std::size(kTexts)));
    for (qsizetype i = 0; i < all.size(); ++i) {
        const auto& c = kTexts[i];
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.text(), c.defaultText);
        EXPECT_EQ(all[i].key, QString::fromLatin1(c.key));
        EXPECT_EQ(all[i].defaultText, c.defaultText);
    }
    // The XBrowse default holds multi-byte characters: 16 characters here against 32 UTF-8 bytes
    // shows they were read as UTF-8, since reading the 32 bytes one by one would give 32
    // characters.
    EXPECT_EQ(Tranlation::XBrowse().size(), 16);
    EXPECT_EQ(Tranlation::XBrowse().toUtf8().size(), 32);
}

TEST_F(Texts, EveryTextIsLookedUpByItsOwnKey) {
    // One table that gives every key a text of its own: each function must ask for its key.
    QByteArray table;
    // Each row becomes a line such as Tranlation.MnuQuit = "<Tranlation.MnuQuit>"; a function that
    // asked for another key would return that key's bracketed text, and one that asked for no key
    // would return its default.
    for (const auto& c : kTexts)
        table += QByteArray(c.key) + " = \"<" + c.key + ">\"\n";
    // writeTable also makes TextTable drop tables read so far, so the new file is read on the next
    // lookup.
    writeTable("zz", table);
    // The expected text is the key wrapped in angle brackets, exactly as the table line above
    // wrote it.
    for (const auto& c : kTexts)
        EXPECT_EQ(c.text(), QStringLiteral("<%1>").arg(QLatin1String(c.key)));
}

// A table with one entry must leave every other text at its default, which shows that entries are
// laid over the defaults rather than replacing the whole set.
TEST_F(Texts, ATableWithOneEntryChangesOnlyThatText) {
    writeTable("zz", "Tranlation.MnuQuit = \"Stop\"\n");
    for (const auto& c : kTexts) {
        SCOPED_TRACE(c.key);
        // Only the MnuQuit row expects "Stop"; every other row keeps its own defaultText.
        EXPECT_EQ(c.text(),
                  QLatin1String(c.key) == "Tranlation.MnuQuit" ? QStringLiteral("Stop") : c.defaultText);
    }
}

// Both languages have a table on disk, but only the one for the language in force may apply, and
// switching the language between two calls must change the answer, so a text function must not
// keep what it returned before.
TEST_F(Texts, AreLookedUpAnewOnEveryCall) {
    writeTable("zz", "Tranlation.MnuQuit = \"Stop\"\n");
    // Writing "yy.txt" also resets the folder, so the "zz" table is read again on the next lookup;
    // the call below still has to find "Stop".
    writeTable("yy", "Tranlation.MnuQuit = \"Beenden\"\n");
    EXPECT_EQ(Tranlation::MnuQuit(), "Stop");
    // Only the language list changes here; the files stay as they are.
    TextTable::SetLanguagesForTests({"yy"});
    EXPECT_EQ(Tranlation::MnuQuit(), "Beenden");
}

// The tables that ship: well formed, only known keys, and the file name and the settings keys
// untranslated (a translation would lose those settings at the next save).
TEST(ShippedTables, AreWellFormedKnowAllTheirKeysAndKeepTheSettingsKeys) {
    // The keys of the catalogue; any key in a shipped table outside this set fails the test.
    QSet<QString> known;
    for (const auto& t : Tranlation::AllTexts())
        known.insert(t.key);
    const QDir folder(ResourceFolder::File("texts"));
    const QStringList tables = folder.entryList({"*.txt"}, QDir::Files);
    // An empty list fails here instead of letting the loop pass with nothing checked; the message
    // prints the folder that was searched.
    ASSERT_FALSE(tables.isEmpty()) << folder.path().toStdString();
    for (const QString& name : tables) {
        SCOPED_TRACE(name.toStdString());
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QStringList problems;
        // Parse reports anything it could not read into problems; any entry there fails the test,
        // with all problems printed one per line.
        const auto entries = TextTable::Parse(f.readAll(), &problems);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            // Each unknown key and each empty text is reported with its key, so one run lists
            // every bad row of the table.
            EXPECT_TRUE(known.contains(it.key())) << it.key().toStdString();
            EXPECT_FALSE(it.value().isEmpty()) << it.key().toStdString();
        }
        // QHash::value gives an empty string for a missing key, so these checks also fail when a
        // shipped table lacks one of these four rows: every table must list them and keep each one
        // equal to its default.
        EXPECT_EQ(entries.value("Tranlation._PrefFile"), "Vantler Voorkeuren.plist");
        EXPECT_EQ(entries.value("Tranlation._Gebruikersnaam"), "Gebruikersnaam");
        EXPECT_EQ(entries.value("Tranlation._Wachtwoord"), "Wachtwoord");
        EXPECT_EQ(entries.value("Tranlation._Geluid"), "Geluid");
    }
}
// The placeholders %1..%9 a text holds, in order of number; a translation must keep them all or
// arg() drops what it was given.
QStringList Placeholders(const QString& text) {
    // For example, "%2 of %1 and %1" yields %2, %1 and %1; sorting gives %1, %1, %2 and removing
    // duplicates leaves %1, %2. Order and repeats therefore do not matter, and only one digit is
    // read, so "%10" counts as %1.
    QStringList found;
    for (const auto& m : QRegularExpression(QStringLiteral("%[1-9]")).globalMatch(text))
        found << m.captured();
    found.sort();
    found.removeDuplicates();
    return found;
}

// A table that cannot be opened gives an empty hash rather than an error; callers treat that as
// failure. Problems found by Parse are not collected here.
QHash<QString, QString> ShippedTable(const QString& language) {
    QFile f(ResourceFolder::File("texts/" + language + ".txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return TextTable::Parse(f.readAll());
}

// Every catalogue key needs a Dutch row with the same set of placeholders and the same number of
// line breaks as its default.
TEST(ShippedTables, DutchHasEveryTextWithTheSamePlaceholders) {
    const auto dutch = ShippedTable("nl");
    // An empty result means the table is missing, unreadable or has no entries, and the rest of
    // the test would be meaningless.
    ASSERT_FALSE(dutch.isEmpty());
    for (const auto& t : Tranlation::AllTexts()) {
        SCOPED_TRACE(t.key.toStdString());
        // Fatal, so the first missing row stops the test instead of comparing placeholders with an
        // empty string.
        ASSERT_TRUE(dutch.contains(t.key)) << "no Dutch row";
        EXPECT_EQ(Placeholders(dutch.value(t.key)), Placeholders(t.defaultText));
        // The line breaks carry the layout of the messages; _FileUnreadable, for example, has four
        // in its default, one on each side of %1 and two at the end, and its Dutch row must have
        // four as well.
        EXPECT_EQ(dutch.value(t.key).count(u'\n'), t.defaultText.count(u'\n'));
    }
}

// With the Dutch table in force, the texts that the settings' own messages are made of come out
// in Dutch, numbers and names in their places.
class DutchTexts : public InDutch {};

// The default "... %1 more" becomes "... nog 12" once arg(12) fills %1 in the Dutch text, which
// shows the placeholder was kept where the Dutch wording puts it.
TEST_F(DutchTexts, TextsWithNumbersAndNames) {
    EXPECT_EQ(Tranlation::_More().arg(12), "... nog 12");
    EXPECT_EQ(Tranlation::_MsgGone(), "Het bericht staat niet meer op de server.");
    // arg(3) fills %1, which in the Dutch text stands at the start of the sentence.
    EXPECT_EQ(Tranlation::_MsgsGone().arg(3), "3 berichten staan niet meer op de server.");
    EXPECT_EQ(Tranlation::_PortNumber(), "De poort moet een geheel getal van 1 tot en met 65535 zijn.");
    // The settings file's name and keys never change with the language.
    EXPECT_EQ(Tranlation::_PrefFile(), "Vantler Voorkeuren.plist");
    // Like _PrefFile, this comes out the same in both languages, as ShippedTables requires of
    // every table.
    EXPECT_EQ(Tranlation::_Wachtwoord(), "Wachtwoord");
}

// Shows how FileMessage picks its parts from the fields set: unreadable with aside gives the
// unreadable-file text followed by the moved-at-save text, while wrongShape with cannotMove gives
// the part-unreadable text followed by the not-movable text.
TEST_F(DutchTexts, TheSettingsFileAndPasswordMessages) {
    SettingsTrouble trouble;
    trouble.file = "/home/a/.config/Vantler Voorkeuren.plist";
    // The reason is a translated text itself; it appears after the colon, in place of %2 of the
    // unreadable-file text.
    trouble.unreadable = Tranlation::_CutOff();
    // The aside path is built from file, and it appears on its own line in place of %1 in the
    // moved-at-save sentence.
    trouble.aside = trouble.file + ".unreadable-20260101-120000";
    EXPECT_EQ(
        trouble.FileMessage(),
        "Het voorkeurenbestand\n/home/a/.config/Vantler Voorkeuren.plist\nkon niet worden gelezen: het "
        "is afgebroken of beschadigd.\n\nHet bestand wordt niet overschreven. Wanneer de voorkeuren de "
        "volgende keer worden bewaard, wordt het verplaatst naar\n/home/a/.config/Vantler "
        "Voorkeuren.plist.unreadable-20260101-120000\nen komt er een nieuw voorkeurenbestand voor in de "
        "plaats.");
    // Cleared so that the second message is built from wrongShape and cannotMove alone; the
    // expected text no longer has the cut-off reason.
    trouble.unreadable.clear();
    // The first arg call fills %1 with the count and the second fills %2 with the list name,
    // giving "2 items van \"Accounts\" zijn geen records" in the message below.
    trouble.wrongShape = {Tranlation::_EntriesNotRecords().arg(2).arg("Accounts")};
    // The two-string form of arg fills %1 with the folder and %2 with the system reason in a
    // single call.
    trouble.cannotMove = Tranlation::_FolderNotWritable().arg("/home/a/.config", "Permission denied");
    EXPECT_EQ(trouble.FileMessage(),
              "Een deel van het voorkeurenbestand\n/home/a/.config/Vantler Voorkeuren.plist\nkon niet als "
              "voorkeuren worden gelezen: 2 items van \"Accounts\" zijn geen records. Dat deel wordt niet "
              "gebruikt.\n\nHet bestand wordt niet overschreven, en het kan niet opzij worden gezet: de map "
              "/home/a/.config is niet schrijfbaar (Permission denied). Wijzigingen in de voorkeuren worden "
              "niet bewaard tot het bestand is hersteld of verwijderd.");

    // Called on the class, with no SettingsTrouble object needed.
    EXPECT_EQ(SettingsTrouble::PasswordNoticeTitle(), "Wachtwoord nodig");
    // A single account name selects the singular wording, with the name in place of %1.
    trouble.needPassword = {"a@example.org"};
    EXPECT_TRUE(trouble.PasswordNotice().startsWith("Het bewaarde wachtwoord van a@example.org kon niet"))
        << trouble.PasswordNotice().toStdString();
    // With a second name the plural wording is used, and the names are joined with ", " in the
    // order they were added.
    trouble.needPassword << "b@example.org";
    EXPECT_TRUE(trouble.PasswordNotice().startsWith(
        "De bewaarde wachtwoorden van a@example.org, b@example.org konden niet"))
        << trouble.PasswordNotice().toStdString();
}
} // namespace
