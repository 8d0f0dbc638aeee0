#include "app/NoticeOut.h"

#include "app/MyGrowlMBS.h"
#include "app/Notifier.h"
#include "app/NotifyWindow.h"
#include "platform/desktop/DesktopNotifications.h"

#include <QApplication>
#include <QTimer>

namespace {
constexpr int kPollMs = 50;
} // namespace

NoticeOut::NoticeOut(Notifier* notifier, int boundMs, QObject* parent)
    : QObject(parent), myNotifier(notifier), myBoundMs(boundMs), myPoll(new QTimer(this)) {
    myPoll->setInterval(kPollMs);
    connect(myPoll, &QTimer::timeout, this, [this] {
        myWaitedMs += kPollMs;
        if (Pending() && myWaitedMs < myBoundMs)
            return;
        myPoll->stop();
        if (auto done = std::exchange(myDone, {}))
            done();
    });
    if (MyGrowlMBS* binding = myNotifier ? myNotifier->Binding() : nullptr) {
        // A refused post opens a notice window (after this signal); the next poll waits for it.
        connect(binding->Service(), &DesktopNotifications::Posted, this, [this] { myAnswered = true; });
        connect(binding->Service(), &DesktopNotifications::PostFailed, this, [this] { myAnswered = true; });
    }
}

void NoticeOut::Watch(std::function<void()> done) {
    myDone = std::move(done);
    myWaitedMs = 0;
    myPoll->start();
}

bool NoticeOut::NoticeWindowOpen() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<NotifyWindow*>(w) && w->isVisible())
            return true;
    return false;
}

bool NoticeOut::Pending() const {
    if (NoticeWindowOpen())
        return true;
    MyGrowlMBS* binding = myNotifier ? myNotifier->Binding() : nullptr;
    if (!binding)
        return false;
    const DesktopNotifications* service = binding->Service();
    // Posts wait until the bus has said whether the service runs.
    if (service->IsLoaded() && !service->IsKnown())
        return true;
    // The notification object is made when a post goes to the service.
    return myNotifier->Noti() && !myAnswered;
}
