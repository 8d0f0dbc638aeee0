/*
 * Implements the static helpers by running desktop tools: dbus-send checks who owns a bus name,
 * dunstctl reads the notification server, xprop and xdotool probe the X server, and import takes
 * screenshots. Each start or stop polls a check through WaitFor until the change is visible or its
 * time runs out. The parts are found by pids kept in environment variables. StartDetached stores
 * each new pid there and appends it to restarted-pids in Dir() for the script's clean-up, and
 * KillAndWait reads the same variables. Dir() and DISPLAY come from the environment the script
 * sets up.
 */
#include "DesktopSession.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>
#include <csignal>

namespace {

// True only on a normal exit with code 0. A program still running after 10 seconds is killed and
// counts as a failure, so a hung tool cannot stall a test. Only standard output is kept, read
// after the program has finished.
bool Run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Asks the bus daemon itself. Its reply contains "boolean true" only when some connection owns the
// name; a failing dbus-send counts as not owned.
bool NameHasOwner(const QString& name) {
    QByteArray out;
    return Run("dbus-send",
               {"--session", "--dest=org.freedesktop.DBus", "--type=method_call", "--print-reply", "/",
                "org.freedesktop.DBus.NameHasOwner", "string:" + name},
               &out) &&
           out.contains("boolean true");
}

// Polls every 50 ms until check passes or ms run out, then tries once more, so a condition reached
// right at the deadline still counts; the default 10000 ms allows about 200 tries.
template <typename Check> bool WaitFor(Check check, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (check())
            return true;
        QThread::msleep(50);
    }
    return check();
}

// A missing or non-positive pid returns false without sending any signal. Otherwise it sends
// SIGTERM and waits up to 5 seconds for the process to go.
bool KillAndWait(const char* pidVariable) {
    const qint64 pid = qEnvironmentVariableIntValue(pidVariable);
    if (pid <= 0)
        return false;
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    // Signal 0 delivers nothing; kill fails once no process with that pid can be signalled, which
    // marks the process as gone.
    return WaitFor([pid] { return ::kill(static_cast<pid_t>(pid), 0) != 0; }, 5000);
}

// Starts a part of the desktop detached; its pid goes where the script's clean-up finds it.
bool StartDetached(const QString& program, const QStringList& arguments, const char* pidVariable) {
    qint64 pid = 0;
    if (!QProcess::startDetached(program, arguments, DesktopSession::Dir(), &pid))
        return false;
    // Overwriting the variable makes a later stop signal this new process rather than the pid the
    // script started.
    qputenv(pidVariable, QByteArray::number(pid));
    // Opened for append, so the file keeps every pid started during the run, not only the latest
    // one.
    QFile pids(DesktopSession::Dir() + "/restarted-pids");
    if (pids.open(QIODevice::Append))
        pids.write(QByteArray::number(pid) + '\n');
    return true;
}

} // namespace

bool DesktopSession::Available() {
    // Both are needed: Dir comes from the script, and DISPLAY is needed to reach the X server.
    return !Dir().isEmpty() && !qEnvironmentVariableIsEmpty("DISPLAY");
}

QString DesktopSession::Dir() {
    return qEnvironmentVariable("VANTLER_DESKTOP_DIR");
}

bool DesktopSession::NotificationServerRunning() {
    return NameHasOwner("org.freedesktop.Notifications");
}

// The exit status is not checked, so a failed or timed-out dunstctl yields whatever it printed,
// possibly nothing.
QByteArray DesktopSession::NotificationControl(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("dunstctl"), args);
    p.waitForFinished(10000);
    return p.readAllStandardOutput();
}

// The history JSON has "data" as an array of arrays, and the inner arrays are flattened in order.
// Empty or invalid output parses to a null document, whose object() is empty, so the result is an
// empty list.
QList<QJsonObject> DesktopSession::NotificationHistory() {
    QList<QJsonObject> notices;
    const QJsonObject doc =
        QJsonDocument::fromJson(NotificationControl({QStringLiteral("history")})).object();
    for (const QJsonValue& group : doc.value(QStringLiteral("data")).toArray())
        for (const QJsonValue& n : group.toArray())
            notices.append(n.toObject());
    return notices;
}

QList<QJsonObject> DesktopSession::ClosedNotices(const QString& summary) {
    QList<QJsonObject> found;
    // Each notice's summary is an object whose "data" field holds the text, and it must match
    // exactly.
    for (const QJsonObject& n : NotificationHistory())
        if (n.value(QStringLiteral("summary")).toObject().value(QStringLiteral("data")).toString() == summary)
            found.append(n);
    return found;
}

bool DesktopSession::StopNotificationServer() {
    // The result of the kill is ignored: only the disappearance of the bus name decides success.
    KillAndWait("VANTLER_DUNST_PID");
    return WaitFor([] { return !NotificationServerRunning(); });
}

bool DesktopSession::StartNotificationServer() {
    if (NotificationServerRunning())
        return true;
    // The bus name is checked first, so a server that is already up is not started a second time.
    return StartDetached("dunst", {"-config", Dir() + "/dunstrc"}, "VANTLER_DUNST_PID") &&
           WaitFor([] { return NotificationServerRunning(); });
}

bool DesktopSession::StopTrayHost() {
    return KillAndWait("VANTLER_TRAYER_PID");
}

bool DesktopSession::StartTrayHost() {
    if (!StartDetached("trayer",
                       {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                        "--SetDockType", "true", "--transparent", "false", "--tint", "0x303030"},
                       "VANTLER_TRAYER_PID"))
        return false;
    // The tray host counts as up once xdotool finds a window named exactly "panel"; xdotool exits
    // non-zero when nothing matches, which Run reports as false.
    return WaitFor([] { return Run("xdotool", {"search", "--name", "^panel$"}); });
}

bool DesktopSession::StatusNotifierWatcherRunning() {
    return NameHasOwner("org.kde.StatusNotifierWatcher");
}

bool DesktopSession::StartStatusNotifierWatcher() {
    if (StatusNotifierWatcherRunning())
        return true;
    // The script path is a compile-time string joined to VANTLER_SOURCE_DIR by literal
    // concatenation.
    return StartDetached("/usr/bin/python3", {VANTLER_SOURCE_DIR "/tests/support/status-notifier-watcher.py"},
                         "VANTLER_WATCHER_PID") &&
           WaitFor([] { return StatusNotifierWatcherRunning(); });
}

bool DesktopSession::WindowManagerRunning() {
    QByteArray out;
    // xprop prints "window id" only when the property is set on the root window.
    return Run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}, &out) && out.contains("window id");
}

bool DesktopSession::StartWindowManager() {
    if (WindowManagerRunning())
        return true;
    return StartDetached("openbox", {"--sm-disable"}, "VANTLER_WM_PID") &&
           WaitFor([] { return WindowManagerRunning(); });
}

bool DesktopSession::StopWindowManager() {
    KillAndWait("VANTLER_WM_PID");
    // The property stays on the root window after the manager is gone: ask for its window.
    return WaitFor([] {
        QByteArray out;
        Run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}, &out);
        // The window id is the last space-separated word of xprop's output; it is empty when xprop
        // printed nothing, and that also counts as stopped.
        const QByteArray id = out.mid(out.lastIndexOf(' ') + 1).trimmed();
        // xprop fails when it is asked about a window that no longer exists, which shows the
        // manager's window is gone.
        return id.isEmpty() || !Run("xprop", {"-id", QString::fromLatin1(id), "_NET_WM_NAME"});
    });
}

bool DesktopSession::Screenshot(const QString& path) {
    // import writes the root window to path, picking the image format from the file's extension.
    return Run("import", {"-window", "root", path});
}
