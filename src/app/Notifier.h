#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class MyGrowlMBS;
class MyGrowlNotificationMBS;
class NotifyWindow;
class QDBusConnection;

// The program's one notification operation and its binding to the desktop's notification
// service. A notice goes to the service when the binding was loaded at start-up and the service
// is installed and running now; otherwise it opens a notice window at the right edge of the
// screen, below those already there. The service is asked only asynchronously: a notice posted
// before the bus has answered waits (in order) for that answer.
class Notifier : public QObject {
    Q_OBJECT

public:
    enum class Route { Wait, Service, NoticeWindow };

    explicit Notifier(QObject* parent = nullptr);
    ~Notifier() override;

    // Makes the binding (MyPref::myGrowl) on the session bus; true when a bus connection exists.
    bool OpenGrowl();
    // The same on a given bus (tests use a private one).
    bool OpenGrowl(const QDBusConnection& bus);
    // The rest of start-up's first step, after MyPref::GrowlRunning = OpenGrowl(): the
    // notification object when the service is installed and running.
    void OpenNotification();

    void GrowlNotify(const QString& name, const QString& title, const QString& description, bool sticky);
    // A notice that stands for one state of one thing (an account's error): one with the same
    // key takes its place on the screen, and Withdraw takes it off.
    void KeyedNotify(const QString& key, const QString& name, const QString& title,
                     const QString& description, bool sticky);
    void Withdraw(const QString& key);
    // Withdraws every keyed notice whose key starts so, those still on their way included.
    void WithdrawAll(const QString& keyPrefix);

    // The route of a notice, given what is known of the binding and the service.
    static Route ChooseRoute(bool bound, bool answered, bool installed, bool running);

    // The one notification object (none until the service was usable).
    MyGrowlNotificationMBS* Noti() const { return myNoti.get(); }
    MyGrowlMBS* Binding() const { return myBinding.get(); }

    // Opens a notice window placed on the primary screen; returns it (it deletes itself).
    static NotifyWindow* OpenNoticeWindow(const QString& title, const QString& description, bool sticky);

private:
    struct Post {
        QString name, title, description;
        bool sticky;
        QString key;
    };
    Route CurrentRoute() const;
    void Deliver(const Post& post);
    void Flush();

    std::shared_ptr<MyGrowlMBS> myBinding;
    std::unique_ptr<MyGrowlNotificationMBS> myNoti;
    QList<Post> myWaiting;
    // Keyed notices on the screen: the service's id, or the notice window.
    QHash<QString, uint> myKeyedIds;
    QHash<QString, QPointer<NotifyWindow>> myKeyedWindows;
    QHash<QString, int> myKeyedSerial; // counts posts and withdrawals of each key
};
