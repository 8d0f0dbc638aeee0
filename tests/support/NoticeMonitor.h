#pragma once

#include "support/WaitUntil.h"

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// Records the notices that reach the notification server (the private bus lets anyone listen).
class NoticeMonitor {
public:
    NoticeMonitor() {
        monitor.start(QStringLiteral("dbus-monitor"),
                      {QStringLiteral("interface=org.freedesktop.Notifications,member=Notify")});
        monitor.waitForStarted(10000);
        SpinEventLoop(300); // its match rule is in place
    }
    ~NoticeMonitor() {
        monitor.kill();
        monitor.waitForFinished(5000);
    }
    bool Saw(const QString& text) { return Count(text) > 0; }
    // How many of the notices seen so far carry the text as summary or body.
    int Count(const QString& text) {
        seen += monitor.readAllStandardOutput();
        return int(seen.count(QByteArray("string \"") + text.toUtf8() + '"'));
    }
    // The application name of every notice seen so far (the call's first argument).
    QStringList Apps() {
        seen += monitor.readAllStandardOutput();
        QStringList apps;
        static const QRegularExpression first(QStringLiteral("member=Notify\n\\s*string \"([^\"]*)\""));
        for (auto it = first.globalMatch(QString::fromUtf8(seen)); it.hasNext();)
            apps << it.next().captured(1);
        return apps;
    }

private:
    QProcess monitor;
    QByteArray seen;
};
