/*
 * Measures monotonic seconds and decides whether a check is due.
 */
#include "checker/CheckTimes.h"

#include <QElapsedTimer>

double CheckTimes::Now() {
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.nsecsElapsed() / 1e9;
}

bool CheckTimes::IsDue(bool force, bool everStarted, double now, double lastChecked, int intervalMinutes) {
    if (force || !everStarted)
        return true;
    // An interval of 5 gives 300 s: a start 300 s ago is not yet due, one 300.1 s ago is.
    return now - lastChecked > static_cast<double>(static_cast<qint64>(intervalMinutes) * 60);
}
