#include "platform/desktop/DesktopNotifications.h"

#include "platform/SystemLog.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>
#include <QVariantMap>
#include <memory>

namespace {
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The bus daemon and a running notification server answer at once: a server that has not
// answered in a few seconds is hung, and its notice goes to a notice window instead. Starting a
// server through the bus may take longer.
constexpr int kBusTimeoutMs = 5000;
constexpr int kServerTimeoutMs = 5000;
constexpr int kStartTimeoutMs = 25000;
// A server frozen for a while (a desktop shell under load) still shows what it was sent once it
// goes on; its answer is awaited this long, so that the program can close that late copy. The
// bound keeps what waits for a server that never comes back small.
constexpr int kLateAnswerMs = 10 * 60 * 1000;
constexpr int kWaitStepMs = 10;

void log(const QString& text) {
    SystemLog::Write(SystemLog::LongTime() + QStringLiteral(" DesktopNotifications: ") + text);
}
} // namespace

const QString DesktopNotifications::ServiceName = QStringLiteral("org.freedesktop.Notifications");

DesktopNotifications::DesktopNotifications(QObject* parent)
    : DesktopNotifications(QDBusConnection::sessionBus(), parent) {}

DesktopNotifications::DesktopNotifications(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), myBus(bus) {
    if (!myBus.isConnected())
        return;
    connectSignals();
    Refresh();
}

void DesktopNotifications::connectSignals() {
    auto* watcher =
        new QDBusServiceWatcher(ServiceName, myBus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &DesktopNotifications::onOwnerChanged);
    myBus.connect(ServiceName, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    myBus.connect(ServiceName, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onClosed(uint, uint)));
}

bool DesktopNotifications::IsLoaded() const {
    return myBus.isConnected();
}
bool DesktopNotifications::IsKnown() const {
    return myOwnerKnown && myActivatableKnown;
}
bool DesktopNotifications::IsInstalled() const {
    return myRunning || myActivatable;
}
bool DesktopNotifications::IsRunning() const {
    return myRunning;
}
bool DesktopNotifications::BodyMarkup() const {
    return myMarkup;
}

void DesktopNotifications::answered() {
    emit StateChanged();
}

void DesktopNotifications::Refresh() {
    if (!IsLoaded())
        return;
    QDBusMessage hasOwner =
        QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, QStringLiteral("NameHasOwner"));
    hasOwner << ServiceName;
    auto* w1 = new QDBusPendingCallWatcher(myBus.asyncCall(hasOwner, kBusTimeoutMs), this);
    connect(w1, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<bool> reply = *w;
        const bool wasRunning = myRunning;
        myRunning = !reply.isError() && reply.value();
        myOwnerKnown = true;
        if (myRunning && !wasRunning)
            askCapabilities();
        answered();
    });
    QDBusMessage activatable = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService,
                                                              QStringLiteral("ListActivatableNames"));
    auto* w2 = new QDBusPendingCallWatcher(myBus.asyncCall(activatable, kBusTimeoutMs), this);
    connect(w2, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QStringList> reply = *w;
        myActivatable = !reply.isError() && reply.value().contains(ServiceName);
        myActivatableKnown = true;
        answered();
    });
}

void DesktopNotifications::askCapabilities() {
    QDBusMessage caps =
        QDBusMessage::createMethodCall(ServiceName, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto* w = new QDBusPendingCallWatcher(myBus.asyncCall(caps, kServerTimeoutMs), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QStringList> reply = *w;
        if (!reply.isError())
            myMarkup = reply.value().contains(QStringLiteral("body-markup"));
    });
}

void DesktopNotifications::Launch() {
    if (!IsLoaded() || myRunning || !myActivatable)
        return;
    QDBusMessage start = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService,
                                                        QStringLiteral("StartServiceByName"));
    start << ServiceName << 0u;
    auto* w = new QDBusPendingCallWatcher(myBus.asyncCall(start, kStartTimeoutMs), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError())
            log(QStringLiteral("the notification service did not start: ") + w->error().message());
        // The owner change tells when it runs.
    });
}

void DesktopNotifications::Notify(const QString& appName, const QString& summary, const QString& body,
                                  bool sticky, const QString& name, std::function<bool()> onFailure,
                                  uint replacesId, std::function<void(uint)> onPosted) {
    if (!IsLoaded()) {
        emit PostFailed(QStringLiteral("no session bus"));
        if (onFailure)
            onFailure();
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(ServiceName, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("x-vantler-name"), name);
    if (!myIds.contains(replacesId))
        replacesId = 0; // only ever our own, still on the screen
    call << appName << replacesId << QString() << summary << body
         << QStringList{QStringLiteral("default"), QString()} << hints << qint32(sticky ? 0 : -1);
    auto* w = new QDBusPendingCallWatcher(myBus.asyncCall(call, kLateAnswerMs), this);
    // Shared by the time-out and the answer: whether the notice went elsewhere meanwhile.
    struct Fallback {
        std::function<bool()> run;
        bool ran = false;
        bool shown = false;
    };
    auto fallback = std::make_shared<Fallback>();
    fallback->run = std::move(onFailure);
    // Ends with the watcher, when the answer is handled.
    QTimer::singleShot(kServerTimeoutMs, w, [this, w, fallback] {
        if (w->isFinished())
            return; // answered; its handler runs next
        fallback->ran = true;
        log(QStringLiteral("the notification server did not answer in time"));
        emit PostFailed(QStringLiteral("no answer in time"));
        if (fallback->run)
            fallback->shown = fallback->run();
    });
    connect(w, &QDBusPendingCallWatcher::finished, this,
            [this, fallback, onPosted = std::move(onPosted)](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                QDBusPendingReply<uint> reply = *w;
                if (reply.isError()) {
                    log(QStringLiteral("a notification was not shown: ") + reply.error().message());
                    if (fallback->ran)
                        return;
                    emit PostFailed(reply.error().message());
                    if (fallback->run)
                        fallback->run();
                    return;
                }
                const uint id = reply.value();
                myIds.insert(id);
                if (fallback->shown) {
                    // Shown the other way already: the server's late copy goes at once.
                    log(QStringLiteral("a late notification, shown in a window already, is closed"));
                    Close(id);
                    return;
                }
                if (onPosted)
                    onPosted(id);
                emit Posted(id);
            });
}

void DesktopNotifications::Close(uint id) {
    if (!IsLoaded() || !myIds.contains(id))
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(ServiceName, kPath, kInterface, QStringLiteral("CloseNotification"));
    call << id;
    auto* w = new QDBusPendingCallWatcher(myBus.asyncCall(call, kServerTimeoutMs), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError())
            log(QStringLiteral("a notification was not closed: ") + w->error().message());
    });
}

void DesktopNotifications::WaitForAnswers(int boundMs) {
    // Every call's watcher is our child until the event loop deletes it. The bus connection reads
    // answers on a thread of its own, so a call finishes without our event loop; its handler runs
    // here. A handled answer may make another call (a notice that waited for the bus to answer).
    const QDeadlineTimer deadline(boundMs);
    QSet<QDBusPendingCallWatcher*> handled;
    for (;;) {
        bool open = false;
        for (QDBusPendingCallWatcher* w :
             findChildren<QDBusPendingCallWatcher*>(Qt::FindDirectChildrenOnly)) {
            if (handled.contains(w))
                continue;
            if (!w->isFinished()) {
                open = true;
                continue;
            }
            handled.insert(w);
            // Returns at once; delivers the answer to its handler.
            w->waitForFinished();
        }
        if (!open || deadline.hasExpired())
            return;
        QThread::msleep(kWaitStepMs);
    }
}

QString DesktopNotifications::EscapeMarkup(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            out += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            out += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            out += QStringLiteral("&gt;");
        else
            out += c;
    }
    return out;
}

void DesktopNotifications::onOwnerChanged(const QString& name, const QString&, const QString& newOwner) {
    if (name != ServiceName)
        return;
    const bool wasRunning = myRunning;
    myRunning = !newOwner.isEmpty();
    myOwnerKnown = true;
    if (myRunning && !wasRunning) {
        myMarkup = true;
        askCapabilities();
    }
    // Ids of a server that went away mean nothing to the next one.
    if (!myRunning)
        myIds.clear();
    answered();
}

void DesktopNotifications::onActionInvoked(uint id, const QString& action) {
    if (myIds.contains(id))
        emit ActionInvoked(id, action);
}

void DesktopNotifications::onClosed(uint id, uint reason) {
    if (myIds.remove(id))
        emit Closed(id, reason);
}
