#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The private desktop that tests/support/desktop-session.sh runs around a desktop or end-to-end
// test program: Xvfb, a private session bus, dunst, trayer and a PulseAudio null sink (and, when
// asked, a window manager). The
// script starts them before the program and stops them after it; these helpers let a test look
// at them and take a part away (and back) to see how the program copes.
class DesktopSession {
public:
    // True when the program runs under the script.
    static bool Available();
    // The script's private folder (its bus socket, logs and configuration files).
    static QString Dir();

    static bool NotificationServerRunning();
    // What dunstctl prints for these arguments ("count displayed", "close-all", ...).
    static QByteArray NotificationControl(const QStringList& args);
    // The notices the notification server has closed, newest first, as dunstctl gives them.
    static QList<QJsonObject> NotificationHistory();
    // Those of them whose summary this is.
    static QList<QJsonObject> ClosedNotices(const QString& summary);
    // Stops dunst and waits until its bus name is gone; starts it again (same configuration)
    // and waits until the name is back.
    static bool StopNotificationServer();
    static bool StartNotificationServer();

    // Stops trayer (the tray selection goes away) and starts it again.
    static bool StopTrayHost();
    static bool StartTrayHost();

    // Starts a status-notifier watcher on the bus (idempotent). Qt decides once per process,
    // when it makes its first tray icon, whether to export the icon over D-Bus (a watcher is
    // there: menus readable with com.canonical.dbusmenu) or to dock it in trayer (XEmbed), so a
    // program that wants the D-Bus form calls this before making any tray icon; a program it
    // starts (the real vantler) sees the watcher from its start.
    static bool StartStatusNotifierWatcher();
    static bool StatusNotifierWatcherRunning();

    // Starts a window manager (openbox) that frames every window, as on a user's desktop, and
    // waits until it manages the screen; stops it again. Idempotent.
    static bool StartWindowManager();
    static bool StopWindowManager();
    static bool WindowManagerRunning();

    // A PNG of the whole screen (ImageMagick's import), for a test's artifacts.
    static bool Screenshot(const QString& path);
};
