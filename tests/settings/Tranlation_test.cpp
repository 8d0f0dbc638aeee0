#include "platform/ResourceFolder.h"
#include "platform/TextTable.h"
#include "settings/AboutWindowTexts.h"
#include "settings/MenuItemTexts.h"
#include "settings/PrefWindowTexts.h"
#include "settings/Tranlation.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
struct TextCase {
    QString (*text)();
    const char* key;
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

class Texts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        TextTable::SetFolderForTests(dir.path());
        TextTable::SetLanguagesForTests({"zz"});
    }
    void TearDown() override {
        TextTable::SetFolderForTests(QString());
        TextTable::SetLanguagesForTests({});
    }
    void writeTable(const QString& language, const QByteArray& bytes) {
        QFile f(dir.filePath(language + ".txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        // Drop the tables read so far, as a new run would.
        TextTable::SetFolderForTests(dir.path());
    }
    QTemporaryDir dir;
};

TEST_F(Texts, WithoutTablesEveryTextIsItsDefaultAndTheCatalogueAgrees) {
    const auto all = Tranlation::AllTexts();
    ASSERT_EQ(all.size(), qsizetype(std::size(kTexts)));
    for (qsizetype i = 0; i < all.size(); ++i) {
        const auto& c = kTexts[i];
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.text(), c.defaultText);
        EXPECT_EQ(all[i].key, QString::fromLatin1(c.key));
        EXPECT_EQ(all[i].defaultText, c.defaultText);
    }
    EXPECT_EQ(Tranlation::XBrowse().size(), 16);
    EXPECT_EQ(Tranlation::XBrowse().toUtf8().size(), 32);
}

TEST_F(Texts, EveryTextIsLookedUpByItsOwnKey) {
    // One table that gives every key a text of its own: each function must ask for its key.
    QByteArray table;
    for (const auto& c : kTexts)
        table += QByteArray(c.key) + " = \"<" + c.key + ">\"\n";
    writeTable("zz", table);
    for (const auto& c : kTexts)
        EXPECT_EQ(c.text(), QStringLiteral("<%1>").arg(QLatin1String(c.key)));
}

TEST_F(Texts, ATableWithOneEntryChangesOnlyThatText) {
    writeTable("zz", "Tranlation.MnuQuit = \"Stop\"\n");
    for (const auto& c : kTexts) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.text(),
                  QLatin1String(c.key) == "Tranlation.MnuQuit" ? QStringLiteral("Stop") : c.defaultText);
    }
}

TEST_F(Texts, AreLookedUpAnewOnEveryCall) {
    writeTable("zz", "Tranlation.MnuQuit = \"Stop\"\n");
    writeTable("yy", "Tranlation.MnuQuit = \"Beenden\"\n");
    EXPECT_EQ(Tranlation::MnuQuit(), "Stop");
    TextTable::SetLanguagesForTests({"yy"});
    EXPECT_EQ(Tranlation::MnuQuit(), "Beenden");
}

// The tables that ship: well formed, only known keys, and the file name and the settings keys
// untranslated (a translation would lose those settings at the next save).
TEST(ShippedTables, AreWellFormedKnowAllTheirKeysAndKeepTheSettingsKeys) {
    QSet<QString> known;
    for (const auto& t : Tranlation::AllTexts())
        known.insert(t.key);
    const QDir folder(ResourceFolder::File("texts"));
    const QStringList tables = folder.entryList({"*.txt"}, QDir::Files);
    ASSERT_FALSE(tables.isEmpty()) << folder.path().toStdString();
    for (const QString& name : tables) {
        SCOPED_TRACE(name.toStdString());
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QStringList problems;
        const auto entries = TextTable::Parse(f.readAll(), &problems);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            EXPECT_TRUE(known.contains(it.key())) << it.key().toStdString();
            EXPECT_FALSE(it.value().isEmpty()) << it.key().toStdString();
        }
        EXPECT_EQ(entries.value("Tranlation._PrefFile"), "Vantler Voorkeuren.plist");
        EXPECT_EQ(entries.value("Tranlation._Gebruikersnaam"), "Gebruikersnaam");
        EXPECT_EQ(entries.value("Tranlation._Wachtwoord"), "Wachtwoord");
        EXPECT_EQ(entries.value("Tranlation._Geluid"), "Geluid");
    }
}
} // namespace
