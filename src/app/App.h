#pragma once

#include "checker/AppServices.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class CheckCycle;
class Clock;
class IMAPWin;
class InstanceLock;
class MyCocoaMenuItemMBS;
class Notifier;
class QMenu;
class QTimer;
class StatusItem;
struct SettingsSaveOutcome;

// The one application object. Event_Open builds everything the program lives on, in a fixed
// order: settings, splash, start notice, tray item with its menu and one hidden mail window per
// account, and last the check clock. Event_Close (when the program quits for any reason) posts
// the stop notice and then writes the settings. It is also the action handler of every menu
// item and the check cycle's way back to the notices and the tray's count.
class App : public QObject, public AppServices {
    Q_OBJECT
public:
    App();
    ~App() override;

    // Fields in the order they are released.
    std::unique_ptr<Clock> clk;
    std::unique_ptr<StatusItem> s;
    std::unique_ptr<CheckCycle> Cycle;    // holds IMAPWindows, the account mail windows in order
    QList<MyCocoaMenuItemMBS*> MenuItems; // the status menu's items from index 1; 0 is nullptr

    const QList<IMAPWin*>& IMAPWindows() const;
    QMenu* StatusMenu() const { return myMenu.get(); }
    // Whether the start-up ran to its end (the clock runs).
    bool IsOpen() const { return myOpen; }
    // Whether the start-up gave up (no tray): the program then ends with a failure code,
    // whatever ends it (the message closed, a quit signal, the session's end).
    bool StartFailed() const { return myStartFailed; }
    // Whether another program already runs on the same settings folder: this one only says so
    // and ends (code 0), with no tray item, no check and nothing written.
    bool AlreadyRunning() const { return myAlreadyRunning; }
    // The process's exit code for the event loop's result.
    int ExitCode(int loopResult) const { return myStartFailed && loopResult == 0 ? 1 : loopResult; }

    void Event_Open();
    void Event_Close();

    void GrowlNotify(const QString& name, const QString& title, const QString& description,
                     bool sticky) override;
    void KeyedNotify(const QString& key, const QString& name, const QString& title,
                     const QString& description, bool sticky) override;
    void Withdraw(const QString& key) override;
    void DisplMsgCount() override;
    QList<MyCocoaMenuItemMBS*> NSMenuitem() const { return MenuItems; }
    void MenuItemChosen(MyCocoaMenuItemMBS* item) override;

    // Reads "<name>.png" from the resources folder, anew on every call; null when missing.
    static QImage OpenPictureWithMask(const QString& name);
    void update(bool force);

    // How long the start-up waits for a tray host before it gives up (desktops start theirs late).
    void SetTrayWait(int ms) { myTrayWaitMs = ms; }

    // The program's name in notices.
    static QString DisplayName();
    // The notification binding and the notice windows.
    Notifier* Notices() const { return myNotifier.get(); }

protected:
    bool OpenGrowl();
    // Ends the event loop with this exit code; the Close event follows.
    virtual void QuitProgram(int exitCode);

private:
    // False when another program holds the settings folder's lock; a lock that cannot be had
    // at all is logged and the program runs without it.
    bool TakeInstanceLock();
    void TellAlreadyRunning();
    void WaitForTray();
    void OpenStatusItem();
    void NoTray();
    void BuildStatusMenu(QMenu* menu);
    // After a save: the notice asking for passwords goes once every account it named has one.
    void SettingsSaved(const SettingsSaveOutcome& saved);

    std::unique_ptr<Notifier> myNotifier;
    std::unique_ptr<QMenu> myMenu;
    QTimer* myTrayPoll = nullptr;
    int myTrayWaitMs = 10000;
    int myTrayWaited = 0;
    bool myOpen = false;
    bool myStartFailed = false;
    bool myClosed = false;
    bool myAlreadyRunning = false;
    bool myPasswordNotice = false; // the notice asking for passwords is up
    // Held for the program's life (released after the settings are written at quit).
    std::unique_ptr<InstanceLock> myLock;
};
