/*
 * Binds the program to the desktop notification service on a D-Bus connection and reads "loaded",
 * "installed" and "running" from that service's state. A service that is loaded but whose state is
 * not yet known counts as installed and running, so start-up goes ahead. A launch asked for in
 * that time is kept in myLaunchWanted and done by the StateChanged handler once the service's
 * state is known.
 */
#include "app/MyGrowlMBS.h"

#include "platform/desktop/DesktopNotifications.h"

#include <QCoreApplication>
#include <QObject>

MyGrowlMBS::MyGrowlMBS() : MyGrowlMBS(QDBusConnection::sessionBus()) {}

MyGrowlMBS::MyGrowlMBS(const QDBusConnection& bus)
    : myService(std::make_unique<DesktopNotifications>(bus, nullptr)) {
    QObject::connect(myService.get(), &DesktopNotifications::StateChanged, myService.get(), [this] {
        if (myLaunchWanted && myService->IsKnown()) {
            myLaunchWanted = false;
            myService->Launch();
        }
        // myWasRunning keeps the last state, so Register runs only when the service goes from not
        // running to running, not on every state change.
        const bool running = myService->IsRunning();
        if (running && !myWasRunning && myWillRegister)
            Register();
        myWasRunning = running;
    });
}

MyGrowlMBS::~MyGrowlMBS() = default;

bool MyGrowlMBS::LoadFramework() const {
    return myService->IsLoaded();
}

bool MyGrowlMBS::IsInstalled() {
    if (!myService->IsLoaded())
        return false;
    // Once the state is known, the service's own answer decides.
    return !myService->IsKnown() || myService->IsInstalled();
}

bool MyGrowlMBS::LaunchIfInstalled() {
    if (!IsInstalled())
        return false;
    if (myService->IsKnown())
        myService->Launch();
    else
        myLaunchWanted = true;
    return true;
}

bool MyGrowlMBS::IsRunning() {
    if (!myService->IsLoaded())
        return false;
    return !myService->IsKnown() || myService->IsRunning();
}

void MyGrowlMBS::SetApplicationName(const QString& name) {
    myPendingName = name;
}
void MyGrowlMBS::SetDefaultNotificationArray(const QStringList& names) {
    myDefaultNames = names;
}
void MyGrowlMBS::SetAllNotificationArray(const QStringList& names) {
    myAllNames = names;
}

void MyGrowlMBS::Register() {
    // Only the full list of names is registered; the default names are kept but not used here.
    myApplicationName = myPendingName;
    myRegistered = myAllNames;
}

QString MyGrowlMBS::ApplicationName() const {
    if (!myApplicationName.isEmpty())
        return myApplicationName;
    // With no registered name, the Qt application name is used, or "Vantler" if that is empty.
    const QString display = QCoreApplication::applicationName();
    return display.isEmpty() ? QStringLiteral("Vantler") : display;
}
