#pragma once

#include <QObject>
#include <QString>
#include <functional>

class MyGrowlMBS;

// The one notification object: every post through the notification service sets its five
// properties anew and posts it. A click on one of the program's notifications starts the
// user's default mail program.
class MyGrowlNotificationMBS : public QObject {
    Q_OBJECT

public:
    explicit MyGrowlNotificationMBS(MyGrowlMBS* binding, QObject* parent = nullptr);

    QString Description;
    bool IsSticky = false;
    QString Name;
    qint32 Priority = 0;
    QString Title;

    // Hands the notification to the service; onFailure runs when the service refuses it or
    // does not answer in time, and says whether it showed the notification another way.
    // replacesId and onPosted: see DesktopNotifications::Notify.
    void PostNotification(std::function<bool()> onFailure = {}, uint replacesId = 0,
                          std::function<void(uint)> onPosted = {});

    void Event_Clicked();
    void Event_TimeOut() {}

private:
    MyGrowlMBS* myBinding;
};
