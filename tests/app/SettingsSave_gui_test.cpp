// What the program tells about its saves of the settings: from Preferences in a message of its
// own, at quit as a notice; and the notice asking for passwords, taken off once they are saved.
#include "app/App.h"
#include "app/MakeAccount.h"
#include "app/SettingsMessages.h"
#include "checker/MyCocoaMenuItemMBS.h"
#include "platform/desktop/StatusItem.h"
#include "plist/PlistFileWriter.h"
#include "prefwindow/PrefWindow.h"
#include "settings/MyPref.h"
#include "settings/SettingsTrouble.h"
#include "settings/Tranlation.h"
#include "support/RunPython.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>

namespace {

struct Posted {
    QString key, name, title, description;
    bool sticky;
};

// The application with its notices and its way out recorded instead of taken.
class RecordingApp : public App {
public:
    QList<Posted> posted;
    QStringList withdrawn;
    QList<int> quits;

    void GrowlNotify(const QString& name, const QString& title, const QString& description,
                     bool sticky) override {
        posted.append({QString(), name, title, description, sticky});
    }
    void KeyedNotify(const QString& key, const QString& name, const QString& title,
                     const QString& description, bool sticky) override {
        posted.append({key, name, title, description, sticky});
    }
    void Withdraw(const QString& key) override { withdrawn << key; }
    // The notices whose text contains fragment.
    QList<Posted> Saying(const QString& fragment) const {
        QList<Posted> found;
        for (const Posted& p : posted)
            if (p.description.contains(fragment))
                found << p;
        return found;
    }

protected:
    void QuitProgram(int exitCode) override { quits.append(exitCode); }
};

// A disk that is full: every write fails as write(2) does then.
class FullDisk : public PlistFileWriter {
protected:
    qint64 WriteSome(int, const char*, qint64) const override {
        errno = ENOSPC;
        return -1;
    }
};

// The message boxes about saves that are open now.
QList<QMessageBox*> SaveMessages() {
    QList<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("SettingsSaveMessage") && w->isVisible())
            boxes << qobject_cast<QMessageBox*>(w);
    return boxes;
}

class SettingsSaveApp : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QApplication::setQuitOnLastWindowClosed(false);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Vantler"));
        MyPref::Release();
        StatusItem::SetAvailabilityForTests([] { return true; });
    }
    void TearDown() override {
        if (PrefWindow* w = window.data())
            delete w;
        for (QMessageBox* box : SaveMessages())
            delete box;
        app.reset();
        StatusItem::SetAvailabilityForTests({});
        MyPref::SetFileWriterForTests(nullptr);
        MyPref::Release();
        qunsetenv("VANTLER_PASSWORD_KEY");
    }
    // The settings file holds accounts whose passwords were saved with another key.
    void SaveWithAnotherKey(const QList<std::shared_ptr<Account>>& accounts) {
        qputenv("VANTLER_PASSWORD_KEY", "First key");
        MyPref::Accounts = accounts;
        ASSERT_TRUE(MyPref::WritePreferences().Written());
        MyPref::Release();
        qputenv("VANTLER_PASSWORD_KEY", "Second key");
    }
    void Open() {
        app = std::make_unique<RecordingApp>();
        app->Event_Open();
        ASSERT_TRUE(app->IsOpen());
    }
    // Preferences, as chosen from the menu.
    PrefWindow* Preferences() {
        for (MyCocoaMenuItemMBS* item : app->NSMenuitem())
            if (item && !item->isSeparator() && item->Tag == 3)
                item->trigger();
        window = PrefWindow::Instance();
        return window;
    }
    // Types a password for the account in row and saves the form.
    static void TypePassword(PrefWindow* w, int row, const QString& password) {
        w->AccountList->selectRow(row);
        w->EditButton_Action();
        w->Password->setText(password);
        w->AccountSave_Action();
    }
    void Close(PrefWindow* w) {
        w->ExitButton[0]->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(window.isNull());
    }

    QTemporaryDir dir;
    std::unique_ptr<RecordingApp> app;
    QPointer<PrefWindow> window;
};

} // namespace

// The notice that asks for passwords stays until every account it named has a new one saved:
// not after a save with one of two, not after a save that failed, and then it is taken off.
TEST_F(SettingsSaveApp, ThePasswordNoticeIsTakenOffOnceEveryNamedAccountHasANewPasswordSaved) {
    SaveWithAnotherKey({MakeAccount("ann@example.org", "ann-1"), MakeAccount("bob@example.org", "bob-1")});
    Open();
    const QList<Posted> asked = app->Saying(QStringLiteral("could not be deciphered"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].key, SettingsMessages::PasswordNoticeKey());
    EXPECT_EQ(asked[0].title, SettingsTrouble::PasswordNoticeTitle());
    EXPECT_TRUE(asked[0].sticky);

    PrefWindow* w = Preferences();
    TypePassword(w, 0, QStringLiteral("ann-2"));
    Close(w);
    EXPECT_TRUE(app->withdrawn.isEmpty()) << "bob still has no password";

    // Saved to a full disk: nothing is saved, the notice stays, and the window's message says why.
    MyPref::SetFileWriterForTests(std::make_shared<FullDisk>());
    MyPref::ReadPreferences(); // the store opened anew, on the full disk
    ASSERT_EQ(MyPref::Accounts.size(), 2);
    MyPref::Accounts[0]->Wachtwoord = QStringLiteral("ann-2");
    w = Preferences();
    TypePassword(w, 1, QStringLiteral("bob-2"));
    QStringList shown;
    QObject::connect(w, &PrefWindow::MessageShown, [&](const QString& text) { shown << text; });
    Close(w);
    EXPECT_TRUE(app->withdrawn.isEmpty()) << "a save that failed saved no password";
    const QString file = MyPref::SettingsFile();
    const QString failed = Tranlation::_SaveFailed().arg(file, QStringLiteral("No space left on device"));
    EXPECT_EQ(shown, QStringList{failed}) << "told once";
    const QList<QMessageBox*> boxes = SaveMessages();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0]->text(), failed);
    EXPECT_FALSE(boxes[0]->isModal());
    EXPECT_TRUE(app->Saying(file).isEmpty()) << "told in the window, not as a notice";
    delete boxes[0];

    MyPref::SetFileWriterForTests(nullptr);
    MyPref::ReadPreferences();
    MyPref::Accounts[0]->Wachtwoord = QStringLiteral("ann-2");
    w = Preferences();
    TypePassword(w, 1, QStringLiteral("bob-2"));
    Close(w);
    EXPECT_EQ(app->withdrawn, QStringList{SettingsMessages::PasswordNoticeKey()});
    EXPECT_TRUE(SaveMessages().isEmpty());

    // Read back: both passwords are the new ones.
    MyPref::Release();
    MyPref::ReadPreferences();
    ASSERT_EQ(MyPref::Accounts.size(), 2);
    EXPECT_EQ(MyPref::Accounts[0]->Wachtwoord, QStringLiteral("ann-2"));
    EXPECT_EQ(MyPref::Accounts[1]->Wachtwoord, QStringLiteral("bob-2"));
}

// An account, an alert and a key of the user's own, added with plistlib while the program ran:
// at quit that version is kept aside byte for byte, ours is written, and a notice says where.
TEST_F(SettingsSaveApp, EditsMadeWhileTheProgramRanAreKeptAsideAtQuitAndTheNoticeSaysWhere) {
    MyPref::Accounts = {MakeAccount("ann@example.org", "ann-1")};
    ASSERT_TRUE(MyPref::WritePreferences().Written());
    MyPref::Release();
    Open();
    const QString file = MyPref::SettingsFile();
    const PythonRun edit = RunPython(R"(
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    data = plistlib.load(f)
data["Accounts"].append({"Email": "added@example.org", "MailServer": "imap.example.org"})
data["Alerts"].append({"Email": "boss@", "Geluid": 4, "SoundFile": ""})
data["MyOwnKey"] = "kept by hand"
with open(sys.argv[1], "wb") as f:
    plistlib.dump(data, f)
)",
                                     {file});
    ASSERT_TRUE(edit.finished);
    ASSERT_EQ(edit.exitCode, 0) << edit.err.toStdString();
    QFile edited(file);
    ASSERT_TRUE(edited.open(QIODevice::ReadOnly));
    const QByteArray theirs = edited.readAll();
    edited.close();
    ASSERT_TRUE(theirs.contains("added@example.org") && theirs.contains("boss@") &&
                theirs.contains("MyOwnKey"));

    app->Event_Close();
    const QStringList aside = QDir(dir.filePath("config")).entryList({QStringLiteral("*.changed-*")});
    ASSERT_EQ(aside.size(), 1);
    const QString keptAs = dir.filePath("config/") + aside[0];
    QFile kept(keptAs);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), theirs) << "byte for byte";
    const QList<Posted> told = app->Saying(keptAs);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].description, Tranlation::_ChangedAside().arg(file, keptAs));
    EXPECT_TRUE(told[0].sticky);
    ASSERT_TRUE(edited.open(QIODevice::ReadOnly));
    const QByteArray ours = edited.readAll();
    EXPECT_TRUE(ours.contains("ann@example.org") && !ours.contains("added@example.org")) << "not merged";
}

// At quit no window outlives the program: the failed save is told once, as a notice that stays,
// after the stop notice.
TEST_F(SettingsSaveApp, AFailedSaveAtQuitIsToldOnceAsAStickyNotice) {
    QFile file(dir.filePath("config"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a file where the folder belongs\n");
    file.close();
    Open();
    MyPref::Accounts.append(MakeAccount("typed@example.org", "typed"));
    app->Event_Close();
    app->Event_Close(); // the program's end may come twice: told once all the same
    const QString told =
        Tranlation::_SaveFailed().arg(dir.filePath("config/Vantler Voorkeuren.plist"),
                                      dir.filePath("config") + QStringLiteral(" is not a folder"));
    const QList<Posted> notices = app->Saying(told);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].description, told);
    EXPECT_TRUE(notices[0].sticky);
    EXPECT_EQ(notices[0].name, Tranlation::_Alerts());
    EXPECT_EQ(app->posted.last().description, told) << "after the stop notice";
    EXPECT_TRUE(app->Saying(QStringLiteral("gestopt")).size() == 1);
}
