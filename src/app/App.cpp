#include "app/App.h"

#include "app/AboutWindow.h"
#include "app/MyGrowlMBS.h"
#include "app/NoticeOut.h"
#include "app/Notifier.h"
#include "app/SettingsMessages.h"
#include "app/StatusMenuPlan.h"
#include "checker/CheckCycle.h"
#include "checker/FailureNotices.h"
#include "checker/IMAPWin.h"
#include "checker/MyCocoaMenuItemMBS.h"
#include "platform/InstanceLock.h"
#include "platform/ResourceFolder.h"
#include "platform/SystemLog.h"
#include "platform/desktop/DesktopNotifications.h"
#include "platform/desktop/StatusItem.h"
#include "prefwindow/PrefWindow.h"
#include "settings/MyPref.h"
#include "settings/Tranlation.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

namespace {
constexpr int kTrayPollMs = 250;
// How long a second start waits at most for its notice to be out (a notice window that stands
// in for a server that failed closes itself after about ten seconds).
constexpr int kNoticeOutMs = 30000;
// How long the quit waits at most for the notification server's answers: a hung server does
// not hold the program.
constexpr int kQuitAnswersMs = 5000;
} // namespace

App::App() : myNotifier(std::make_unique<Notifier>()) {
    AppServices::SetInstance(this);
}

App::~App() {
    // Released in the order of the fields: clock, status item, mail windows, menu items.
    clk.reset();
    if (s)
        s->SetMenu(nullptr);
    s.reset();
    Cycle.reset();
    MenuItems.clear();
    myMenu.reset();
    // Then the notification object (the binding stays with the settings module).
    myNotifier.reset();
    if (AppServices::Instance() == this)
        AppServices::SetInstance(nullptr);
}

const QList<IMAPWin*>& App::IMAPWindows() const {
    static const QList<IMAPWin*> none;
    return Cycle ? Cycle->IMAPWindows : none;
}

QString App::DisplayName() {
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Vantler") : name;
}

void App::Event_Open() {
    MenuItems = {nullptr};
    // One program per settings folder: a second start says so and ends before it makes a tray
    // item, checks or writes anything.
    if (!TakeInstanceLock()) {
        TellAlreadyRunning();
        return;
    }
    // 1. The notification binding.
    MyPref::GrowlRunning = OpenGrowl();
    myNotifier->OpenNotification();
    // 2. Settings (their end registers the notice names with the binding of step 1).
    MyPref::ReadPreferences();
    // 3. Splash: the About window with its timer switched on.
    AboutWindow::Instance()->Timer1->start();
    AboutWindow::Instance()->show();
    AboutWindow::Instance()->raise();
    // 4. Start notice.
    const QString d = DisplayName();
    GrowlNotify(Tranlation::_Algemeen(), d, d + Tranlation::_gestart(), false);
    // What the settings file could not give is told now, once.
    myPasswordNotice = !MyPref::Trouble().PasswordNotice().isEmpty();
    SettingsMessages::Show(MyPref::Trouble(), d,
                           [this](const QString& key, const QString& name, const QString& title,
                                  const QString& text, bool sticky) {
                               if (key.isEmpty())
                                   GrowlNotify(name, title, text, sticky);
                               else
                                   KeyedNotify(key, name, title, text, sticky);
                           });
    // 5.-8. need a tray host, which a desktop session may start after us.
    WaitForTray();
}

bool App::TakeInstanceLock() {
    // The folder the settings file is kept in, as the settings module names it.
    const QString file = MyPref::SettingsFile();
    myLock = std::make_unique<InstanceLock>(QDir::isAbsolutePath(file) ? QFileInfo(file).path() : QString());
    switch (myLock->Result()) {
    case InstanceLock::Outcome::Held:
        return true;
    case InstanceLock::Outcome::HeldElsewhere:
        return false;
    case InstanceLock::Outcome::Unavailable:
        break;
    }
    const QString where = myLock->Path().isEmpty() ? QString() : myLock->Path() + QStringLiteral(": ");
    SystemLog::Write(SystemLog::LongTime() + QStringLiteral(" Vantler: no lock against a second start (") +
                     where + myLock->Error() + QStringLiteral("); running without it"));
    return true;
}

void App::TellAlreadyRunning() {
    myAlreadyRunning = true;
    MyPref::GrowlRunning = OpenGrowl();
    // The notice must reach the desktop before the process ends and takes it along.
    auto* out = new NoticeOut(myNotifier.get(), kNoticeOutMs, this);
    const QString d = DisplayName();
    // Also where no notice can be seen: started from a terminal, or with a hung notification server.
    std::fprintf(stderr, "%s\n", qPrintable(Tranlation::_AlreadyRunning()));
    GrowlNotify(Tranlation::_Algemeen(), d, Tranlation::_AlreadyRunning(), false);
    out->Watch([this] { QuitProgram(0); });
}

void App::WaitForTray() {
    if (StatusItem::Available()) {
        OpenStatusItem();
        return;
    }
    myTrayPoll = new QTimer(this);
    myTrayPoll->setInterval(kTrayPollMs);
    connect(myTrayPoll, &QTimer::timeout, this, [this] {
        myTrayWaited += kTrayPollMs;
        if (StatusItem::Available()) {
            myTrayPoll->stop();
            OpenStatusItem();
        } else if (myTrayWaited >= myTrayWaitMs) {
            myTrayPoll->stop();
            NoTray();
        }
    });
    myTrayPoll->start();
}

void App::NoTray() {
    myStartFailed = true;
    const QString text = QStringLiteral("NSStatusItem not available.");
    std::fprintf(stderr, "Vantler: %s\n", qPrintable(text));
    auto* box = new QMessageBox(QMessageBox::Critical, DisplayName(), text, QMessageBox::Ok);
    box->setObjectName(QStringLiteral("NoTrayMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    // Without a tray the program cannot be used or quit: it ends, and says it failed.
    connect(box, &QMessageBox::finished, this, [this] { QuitProgram(1); });
    box->open();
}

void App::OpenStatusItem() {
    if (myClosed)
        return;
    // 5. Status item: picture alone until a count arrives.
    s = std::make_unique<StatusItem>();
    s->SetTitle(QString());
    // 6. Its picture; a missing file gives the item's drawn picture.
    s->SetImage(OpenPictureWithMask(QStringLiteral("Vantler_22")));
    // 7. Menu, with one hidden mail window per account with a mail server.
    myMenu = std::make_unique<QMenu>();
    CheckServices services;
    services.app = this;
    Cycle = std::make_unique<CheckCycle>(services);
    BuildStatusMenu(myMenu.get());
    s->SetMenu(myMenu.get());
    s->Show();
    // 8. The clock comes last: its actions use the windows and the item. No check before it fires.
    clk = std::make_unique<Clock>(Cycle.get());
    clk->setSingleShot(false);
    clk->start();
    myOpen = true;
}

void App::BuildStatusMenu(QMenu* menu) {
    const auto& accounts = MyPref::Accounts;
    for (const StatusMenuEntry& entry : StatusMenuPlan::Build(accounts)) {
        auto* item = new MyCocoaMenuItemMBS(entry.title, menu);
        if (entry.separator) {
            item->setSeparator(true);
        } else {
            item->Kind = entry.accountIndex >= 0 ? MenuItemKind::Account : MenuItemKind::Command;
            item->Tag = entry.tag;
            item->setToolTip(entry.toolTip);
            item->setEnabled(true);
        }
        if (entry.accountIndex >= 0) {
            Cycle->AddWindow(accounts[entry.accountIndex], item);
        }
        MenuItems.append(item);
        menu->addAction(item);
    }
    menu->setToolTipsVisible(true);
}

void App::Event_Close() {
    if (myClosed)
        return;
    myClosed = true;
    // A second start has nothing to stop and must not write the other program's settings.
    if (myAlreadyRunning)
        return;
    if (myTrayPoll)
        myTrayPoll->stop();
    // A failure notice stays until a good check, and no later run knows its id: it leaves with
    // this one (one still on its way is closed when its id comes, within the wait below).
    myNotifier->WithdrawAll(FailureNotices::KeyPrefix());
    const QString d = DisplayName();
    GrowlNotify(Tranlation::_Algemeen(), d, d + Tranlation::_gestopt(), false);
    const SettingsSaveOutcome saved = MyPref::WritePreferences();
    // No window outlives the program: a failed save, or a file kept aside, is told as a notice
    // that stays (and on standard error, for a desktop without a notification service).
    if (SettingsMessages::TellSaved(saved, d,
                                    [this](const QString&, const QString& name, const QString& title,
                                           const QString& text,
                                           bool sticky) { GrowlNotify(name, title, text, sticky); }))
        std::fprintf(stderr, "Vantler: %s\n", qPrintable(saved.Message()));
    SettingsSaved(saved);
    // The loop has ended: wait here until the notification service has these notices.
    if (MyGrowlMBS* binding = myNotifier->Binding())
        binding->Service()->WaitForAnswers(kQuitAnswersMs);
}

void App::SettingsSaved(const SettingsSaveOutcome& saved) {
    if (!myPasswordNotice || !SettingsMessages::PasswordsEntered(saved, MyPref::Accounts))
        return;
    myPasswordNotice = false;
    Withdraw(SettingsMessages::PasswordNoticeKey());
}

bool App::OpenGrowl() {
    return myNotifier->OpenGrowl();
}

void App::GrowlNotify(const QString& name, const QString& title, const QString& description, bool sticky) {
    myNotifier->GrowlNotify(name, title, description, sticky);
}

void App::KeyedNotify(const QString& key, const QString& name, const QString& title,
                      const QString& description, bool sticky) {
    myNotifier->KeyedNotify(key, name, title, description, sticky);
}

void App::Withdraw(const QString& key) {
    myNotifier->Withdraw(key);
}

void App::DisplMsgCount() {
    if (s && Cycle)
        s->SetTitle(CheckCycle::CountTitle(Cycle->MsgCountTotal()));
}

void App::update(bool force) {
    if (Cycle)
        Cycle->update(force);
}

QImage App::OpenPictureWithMask(const QString& name) {
    const QString path = ResourceFolder::File(name + QStringLiteral(".png"));
    QImage image;
    if (QFileInfo::exists(path))
        image.load(path, "PNG");
    return image;
}

void App::QuitProgram(int exitCode) {
    QCoreApplication::exit(exitCode);
}

void App::MenuItemChosen(MyCocoaMenuItemMBS* item) {
    if (!item)
        return;
    switch (DecideMenuChoice(item->Kind, item->Tag)) {
    case MenuChoice::Browse:
        if (Cycle)
            Cycle->Browse(item->MyWin);
        break;
    case MenuChoice::About:
        AboutWindow::Instance()->show();
        AboutWindow::Instance()->raise();
        break;
    case MenuChoice::CheckNow:
        GrowlNotify(Tranlation::_Algemeen(), QString(), MyCocoaMenuItemMBS::ManualCheck(), false);
        update(true);
        break;
    case MenuChoice::Preferences: {
        PrefWindow* window = PrefWindow::Instance();
        connect(window, &PrefWindow::SettingsSaved, this, &App::SettingsSaved, Qt::UniqueConnection);
        window->Show();
        break;
    }
    case MenuChoice::Quit:
        QuitProgram(0);
        break;
    case MenuChoice::FetchMessage:
        if (Cycle)
            Cycle->FetchChosen(item);
        break;
    case MenuChoice::Nothing:
        break;
    }
}
