#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

// The system debug log: lines go to syslog (facility user, priority debug) and, when a
// test has installed one, to a sink it can read. The clock can be fixed for exact lines.
class SystemLog {
public:
    using Sink = std::function<void(const QString& line)>;
    using Clock = std::function<QDateTime()>;

    static void Write(const QString& line);

    // The current local time in the system's long time format (e.g. "18:29:44 UTC").
    static QString LongTime();
    static QDateTime Now();

    // Test hooks; passing an empty function restores the default.
    static void SetSink(Sink sink);
    static void SetClock(Clock clock);
    // When false, lines reach only the sink (tests keep the machine's log clean).
    static void SetSyslogEnabled(bool enabled);
};
