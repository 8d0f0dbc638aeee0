/*
 * Redirects the system log into myLines for the object's lifetime, with a fixed clock and syslog
 * off, and restores the defaults on destruction.
 */
#include "LogCapture.h"

#include "platform/SystemLog.h"

#include <QLocale>

namespace {
QDateTime fixedNow() { return QDateTime(QDate(2026, 12, 12), QTime(9, 8, 7)); }
} // namespace

LogCapture::LogCapture() {
    SystemLog::SetClock(fixedNow);
    SystemLog::SetSyslogEnabled(false);
    // The sink captures this, so the destructor clears it before myLines goes away.
    SystemLog::SetSink([this](const QString& line) { myLines.append(line); });
}

LogCapture::~LogCapture() {
    SystemLog::SetSink({});
    SystemLog::SetClock({});
    SystemLog::SetSyslogEnabled(true);
}

QString LogCapture::fixedTime() { return QLocale::system().toString(fixedNow().time(), QLocale::LongFormat); }

QStringList LogCapture::bodies() const {
    const QString prefix = fixedTime();
    QStringList out;
    for (const QString& line : myLines)
        out << (line.startsWith(prefix) ? line.mid(prefix.size()) : line);
    return out;
}

bool LogCapture::contains(const QString& fragment) const {
    for (const QString& line : myLines)
        if (line.contains(fragment))
            return true;
    return false;
}
