#pragma once

// Shared by the check-cycle tests: a recording application, recorded sounds and file opens, a
// private message folder and desktop, and a mail window for one account.

#include "checker/AccountSubmenu.h"
#include "checker/AppServices.h"
#include "checker/IMAPWin.h"
#include "checker/MessageFiles.h"
#include "checker/MyCocoaMenuItemMBS.h"
#include "checker/MyIMAPSocket.h"
#include "platform/DesktopLauncher.h"
#include "platform/ProjectSounds.h"
#include "platform/ResourceFolder.h"
#include "platform/ShownText.h"
#include "settings/Account.h"
#include "settings/MyPref.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

struct Notice {
    QString name;
    QString title;
    QString description;
    bool sticky = false;
    QString key; // of a notice that replaces the one before it of the same key
};

class RecordingApp : public AppServices {
public:
    RecordingApp() { AppServices::SetInstance(this); }
    ~RecordingApp() override { AppServices::SetInstance(nullptr); }
    void GrowlNotify(const QString& name, const QString& title, const QString& description,
                     bool sticky) override {
        notices.append({name, title, description, sticky, QString()});
    }
    void KeyedNotify(const QString& key, const QString& name, const QString& title,
                     const QString& description, bool sticky) override {
        notices.append({name, title, description, sticky, key});
    }
    void Withdraw(const QString& key) override { withdrawn << key; }
    void DisplMsgCount() override { ++countReports; }
    void MenuItemChosen(MyCocoaMenuItemMBS*) override {}

    QList<Notice> notices;
    QStringList withdrawn;
    int countReports = 0;
};

// Counts the checks a mail window ends from its making on, until it goes out of scope (a count
// that outlived its test would be written after the test's end).
class CheckEnds {
public:
    explicit CheckEnds(IMAPWin* win)
        : myConnection(QObject::connect(win, &IMAPWin::CheckFinished, [this] { ++myCount; })) {}
    ~CheckEnds() { QObject::disconnect(myConnection); }
    CheckEnds(const CheckEnds&) = delete;
    CheckEnds& operator=(const CheckEnds&) = delete;
    int Count() const { return myCount; }

private:
    int myCount = 0;
    QMetaObject::Connection myConnection;
};

class CheckerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        MessageFiles::SetFolderForTests(root.filePath("messages"));
        // Twelve stand-in project sounds; playing one only records its file name.
        QDir().mkpath(root.filePath("sounds"));
        for (int n = 1; n <= 12; ++n)
            Write("sounds/" + ProjectSounds::FileName(n), QByteArray("RIFF\x04\0\0\0WAVE", 12));
        ResourceFolder::SetPathForTests(root.filePath("sounds"));
        ProjectSounds::ResetForTests();
        ProjectSounds::SetPlayerForTests(
            [this](const QString& path) { sounds << QFileInfo(path).fileName(); });
        // A private desktop whose message reader is recorded, not started.
        saved = {{"XDG_CONFIG_HOME", qgetenv("XDG_CONFIG_HOME")},
                 {"XDG_CONFIG_DIRS", qgetenv("XDG_CONFIG_DIRS")},
                 {"XDG_DATA_HOME", qgetenv("XDG_DATA_HOME")},
                 {"XDG_DATA_DIRS", qgetenv("XDG_DATA_DIRS")}};
        qputenv("XDG_CONFIG_HOME", root.filePath("config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", root.filePath("etc").toUtf8());
        qputenv("XDG_DATA_HOME", root.filePath("data").toUtf8());
        qputenv("XDG_DATA_DIRS", root.filePath("share").toUtf8());
        QDir().mkpath(root.filePath("data/applications"));
        QDir().mkpath(root.filePath("config"));
        QDir().mkpath(root.filePath("share"));
        QFile::link(QStringLiteral("/usr/share/mime"), root.filePath("share/mime"));
        Write("data/applications/reader.desktop",
              "[Desktop Entry]\nType=Application\nName=reader\nExec=true %f\nMimeType=message/rfc822;\n");
        Write("config/mimeapps.list", "[Default Applications]\nmessage/rfc822=reader.desktop\n");
        DesktopLauncher::SetStarterForTests(
            [this](const QString&, const QStringList& arguments, const QString&) {
                opened << arguments;
                return true;
            });
        MyPref::Alerts.clear();
    }
    void TearDown() override {
        item.reset();
        win.reset();
        DesktopLauncher::SetStarterForTests({});
        ProjectSounds::SetPlayerForTests({});
        ResourceFolder::SetPathForTests({});
        ProjectSounds::ResetForTests();
        MessageFiles::SetFolderForTests({});
        MyPref::Alerts.clear();
        for (const auto& [name, value] : saved) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    void Write(const QString& rel, const QByteArray& text) {
        QFile f(root.filePath(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // A mail window for an account on this server, with its status-menu item.
    IMAPWin* MakeWindow(const QString& address, quint16 port, const QString& user = "alice",
                        const QString& password = "secret") {
        account = std::make_shared<Account>();
        account->Email = "alice@example.org";
        account->MailServer = address;
        account->Port = port;
        account->Gebruikersnaam = user;
        account->Wachtwoord = password;
        account->Interval = 5;
        account->NotifyType = 3;
        account->Geluid = 3;
        account->UseMsgCount = true;
        item = std::make_unique<MyCocoaMenuItemMBS>(account->Email);
        CheckServices services;
        services.app = &app;
        services.limits = limits;
        services.now = clock;
        win = std::make_unique<IMAPWin>(services);
        win->CNF = account;
        win->AccountItem = item.get();
        return win.get();
    }
    // Starts a check and waits until it ended.
    bool Check(bool force = true) {
        int ended = 0;
        auto connection = QObject::connect(win.get(), &IMAPWin::CheckFinished, [&] { ++ended; });
        win->RequestCheck(force);
        const bool done = WaitUntil([&] { return ended > 0; }, 30000);
        QObject::disconnect(connection);
        return done;
    }
    // The account submenu as lines: Browse, sender names, subjects indented by two blanks;
    // titles without the marks that isolate a server's text.
    QStringList SubmenuLines() {
        QStringList lines;
        QMenu* m = win->Submenu->m;
        if (!m)
            return lines;
        emit m->aboutToShow();
        for (QAction* sender : m->actions()) {
            if (!sender->isVisible())
                continue; // a place the menu does not need now
            lines << ShownText::Plain(sender->text());
            if (QMenu* menu = sender->menu()) {
                emit menu->aboutToShow();
                for (QAction* subject : menu->actions())
                    if (subject->isVisible())
                        lines << "  " + ShownText::Plain(subject->text());
            }
        }
        return lines;
    }
    QList<Notice> NoticesNamed(const QString& name) const {
        QList<Notice> found;
        for (const Notice& n : app.notices)
            if (n.name == name)
                found << n;
        return found;
    }

    QTemporaryDir root;
    RecordingApp app;
    QStringList sounds;
    QList<QStringList> opened;
    std::shared_ptr<Account> account;
    std::unique_ptr<MyCocoaMenuItemMBS> item;
    std::unique_ptr<IMAPWin> win;
    CheckLimits limits;            // for windows made after it is set
    std::function<double()> clock; // likewise; empty: the real clock
    std::vector<std::pair<const char*, QByteArray>> saved;
};
