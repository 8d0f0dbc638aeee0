/*
 * Sends each line to syslog and, when one is installed, to a test sink, and gives the time used to
 * stamp lines. The sink, the clock and the syslog switch are function-local statics, so every
 * caller shares one copy.
 */
#include "SystemLog.h"

#include <QLocale>
#include <syslog.h>

namespace {
SystemLog::Sink& sinkHook() {
    static SystemLog::Sink s;
    return s;
}
SystemLog::Clock& clockHook() {
    static SystemLog::Clock c;
    return c;
}
bool& syslogEnabled() {
    static bool enabled = true;
    return enabled;
}
} // namespace

void SystemLog::Write(const QString& line) {
    if (syslogEnabled()) {
        // openlog runs once, on the first line that reaches syslog; while syslog is disabled it is
        // never opened.
        static bool opened = false;
        if (!opened) {
            openlog("vantler", LOG_PID, LOG_USER);
            opened = true;
        }
        const QByteArray bytes = line.toUtf8();
        // The line is passed as the argument to "%s", never as the format, so a '%' in it is
        // written as it stands.
        syslog(LOG_DEBUG, "%s", bytes.constData());
    }
    if (sinkHook())
        sinkHook()(line);
}

// An installed clock replaces the current time for both Now and LongTime.
QDateTime SystemLog::Now() { return clockHook() ? clockHook()() : QDateTime::currentDateTime(); }

QString SystemLog::LongTime() { return QLocale::system().toString(Now().time(), QLocale::LongFormat); }

void SystemLog::SetSink(Sink s) { sinkHook() = std::move(s); }
void SystemLog::SetClock(Clock c) { clockHook() = std::move(c); }
void SystemLog::SetSyslogEnabled(bool enabled) { syslogEnabled() = enabled; }
