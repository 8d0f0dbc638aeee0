#pragma once

#include "settings/NotificationBinding.h"

#include <QString>
#include <QStringList>
#include <memory>

class DesktopNotifications;
class QDBusConnection;

// The program's binding to the desktop notification service. "Loaded" means a session-bus
// connection exists; "installed" that the service runs or the bus can start it; "running" that
// it runs now. The bus is only ever asked asynchronously, so right after the binding is made
// its answers are not in yet: until then it counts as installed and running for start-up and
// registration (a launch asked for meanwhile happens once the bus has answered), and posts wait
// for the answer (see Notifier).
class MyGrowlMBS : public NotificationBinding {
public:
    MyGrowlMBS();
    explicit MyGrowlMBS(const QDBusConnection& bus);
    ~MyGrowlMBS() override;

    bool LoadFramework() const;
    bool IsInstalled() override;
    bool LaunchIfInstalled() override;
    bool IsRunning() override;
    void SetApplicationName(const QString& name) override;
    void SetDefaultNotificationArray(const QStringList& names) override;
    void SetAllNotificationArray(const QStringList& names) override;
    // The protocol has no registration: the names and the application name are kept.
    void Register() override;
    void Event_Launched() {}
    // When set, the application name and names given last are registered again by themselves
    // each time the notification service starts (it may come up after the program, or again
    // after it stopped). Off until set.
    bool WillRegisterWhenGrowlIsReady() const { return myWillRegister; }
    void WillRegisterWhenGrowlIsReady(bool value) { myWillRegister = value; }

    QString ApplicationName() const;
    QStringList RegisteredNames() const { return myRegistered; }

    DesktopNotifications* Service() const { return myService.get(); }

private:
    std::unique_ptr<DesktopNotifications> myService;
    bool myLaunchWanted = false;
    bool myWillRegister = false;
    bool myWasRunning = false;
    QString myApplicationName;
    QString myPendingName;
    QStringList myDefaultNames;
    QStringList myAllNames;
    QStringList myRegistered;
};
