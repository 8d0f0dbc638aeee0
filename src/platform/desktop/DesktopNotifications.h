#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

class QDBusPendingCallWatcher;

// The desktop's notification service (org.freedesktop.Notifications on the session bus). Every
// call is asynchronous, so a hung or slow notification server never holds up the program: what
// the bus says about the service (running, installable, markup) is asked at the start and kept
// up to date from the bus's name-owner changes, and the answers are read from that state.
class DesktopNotifications : public QObject {
    Q_OBJECT

public:
    static const QString ServiceName;

    // On the session bus.
    explicit DesktopNotifications(QObject* parent = nullptr);
    DesktopNotifications(const QDBusConnection& bus, QObject* parent);

    // A bus connection exists.
    bool IsLoaded() const;
    // The bus has answered whether the service runs and whether it can be started.
    bool IsKnown() const;
    // The service runs now or the bus can start it.
    bool IsInstalled() const;
    // The service runs now (its name has an owner).
    bool IsRunning() const;
    // The server renders markup in notification bodies (assumed until it says otherwise).
    bool BodyMarkup() const;

    // Asks the bus to start the service when it can and it does not run yet.
    void Launch();
    // Asks the bus again what it knows of the service.
    void Refresh();

    // Shows one notification: summary and body as given (the caller escapes markup), kept until
    // dismissed when sticky, else for the server's default time; clicking it invokes the
    // "default" action. name travels as the "x-vantler-name" hint.
    // onFailure runs when the server refuses the notification or does not answer within a few
    // seconds, and says whether it showed the notification some other way. The answer of a
    // server that was only slow is still awaited: when it comes, a notification shown the other
    // way is closed at once (seen once), else onPosted gets its id as usual. A replacesId of
    // ours puts the new notification in that one's place.
    void Notify(const QString& appName, const QString& summary, const QString& body, bool sticky,
                const QString& name, std::function<bool()> onFailure = {}, uint replacesId = 0,
                std::function<void(uint)> onPosted = {});
    // Takes a notification of ours off the screen.
    void Close(uint id);
    // Waits, blocking and without an event loop, until every call made so far has its answer and
    // that answer is handled (with the calls those answers make in turn): a program about to end
    // does not lose its last notices. A server that does not answer holds it at most boundMs.
    void WaitForAnswers(int boundMs);

    // Bodies for a server that renders markup: & < > as entities.
    static QString EscapeMarkup(const QString& text);

signals:
    // The answers about the service changed (or arrived for the first time).
    void StateChanged();
    // A notification of ours was shown; its id.
    void Posted(uint id);
    void PostFailed(const QString& error);
    // The user chose an action ("default" for a click) on a notification of ours.
    void ActionInvoked(uint id, const QString& action);
    // A notification of ours closed (reason 1 expired, 2 dismissed, 3 closed by call).
    void Closed(uint id, uint reason);

private slots:
    void onOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
    void onActionInvoked(uint id, const QString& action);
    void onClosed(uint id, uint reason);

private:
    void connectSignals();
    void askCapabilities();
    void answered();

    QDBusConnection myBus;
    bool myOwnerKnown = false;
    bool myActivatableKnown = false;
    bool myRunning = false;
    bool myActivatable = false;
    bool myMarkup = true;
    QSet<uint> myIds;
};
