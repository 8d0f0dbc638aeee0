#pragma once

#include <QString>
#include <QStringList>

// What the settings need of the desktop notification binding: at the end of reading the
// settings the notification names are registered through it. The notifications code supplies
// the real one (MyPref::myGrowl); without one nothing is registered.
class NotificationBinding {
public:
    virtual ~NotificationBinding();

    virtual bool IsInstalled() = 0;
    // Starts the notification service when it is installed and not running; true when installed.
    virtual bool LaunchIfInstalled() = 0;
    virtual bool IsRunning() = 0;
    virtual void SetApplicationName(const QString& name) = 0;
    virtual void SetDefaultNotificationArray(const QStringList& names) = 0;
    virtual void SetAllNotificationArray(const QStringList& names) = 0;
    virtual void Register() = 0;
};
