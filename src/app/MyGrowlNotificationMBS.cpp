/*
 * Posts the notification object's current properties through the binding's service and handles the
 * service's signals. Each post reads Title, Description, IsSticky and Name when it is called, so
 * callers set them just before posting.
 */
#include "app/MyGrowlNotificationMBS.h"

#include "app/MyGrowlMBS.h"
#include "platform/DesktopLauncher.h"
#include "platform/desktop/DesktopNotifications.h"

MyGrowlNotificationMBS::MyGrowlNotificationMBS(MyGrowlMBS* binding, QObject* parent)
    : QObject(parent), myBinding(binding) {
    DesktopNotifications* service = myBinding->Service();
    // The ids are ignored, so a click on any of the service's notices with the "default" action
    // opens the mail program.
    connect(service, &DesktopNotifications::ActionInvoked, this, [this](uint, const QString& action) {
        if (action == QLatin1String("default"))
            Event_Clicked();
    });
    connect(service, &DesktopNotifications::Closed, this, [this](uint, uint reason) {
        // Only a close with reason 1 counts as a timeout.
        if (reason == 1)
            Event_TimeOut();
    });
}

void MyGrowlNotificationMBS::PostNotification(std::function<bool()> onFailure, uint replacesId,
                                              std::function<void(uint)> onPosted) {
    DesktopNotifications* service = myBinding->Service();
    // Texts from mail (senders, subjects) must never act as markup.
    const QString body =
        service->BodyMarkup() ? DesktopNotifications::EscapeMarkup(Description) : Description;
    // The application name comes from the binding, with its fallbacks.
    service->Notify(myBinding->ApplicationName(), Title, body, IsSticky, Name, std::move(onFailure),
                    replacesId, std::move(onPosted));
}

void MyGrowlNotificationMBS::Event_Clicked() {
    DesktopLauncher::LaunchDefaultMailProgram();
}
