#pragma once

#include <QObject>
#include <functional>

class Notifier;
class QTimer;

// Waits until a notice posted through a notifier is out, so that a program ending right after
// it does not take it along: the bus has said where notices go and the notification service
// answered the post, or the notice window that stood in for it has closed. Watch before posting;
// done runs once, at the latest after boundMs.
class NoticeOut : public QObject {
    Q_OBJECT
public:
    NoticeOut(Notifier* notifier, int boundMs, QObject* parent = nullptr);

    // Starts watching; done runs when the notice posted since is out.
    void Watch(std::function<void()> done);

    // Whether a notice window of the program is on the screen.
    static bool NoticeWindowOpen();

private:
    bool Pending() const;

    Notifier* myNotifier;
    int myBoundMs;
    int myWaitedMs = 0;
    bool myAnswered = false;
    QTimer* myPoll;
    std::function<void()> myDone;
};
