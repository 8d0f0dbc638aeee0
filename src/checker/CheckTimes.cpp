#include "checker/CheckTimes.h"

#include <QElapsedTimer>

namespace {
std::function<double()>& TestClock() {
    static std::function<double()> clock;
    return clock;
}
} // namespace

double CheckTimes::Now() {
    if (TestClock())
        return TestClock()();
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.nsecsElapsed() / 1e9;
}

void CheckTimes::SetClockForTests(std::function<double()> clock) {
    TestClock() = std::move(clock);
}

bool CheckTimes::IsDue(bool force, bool everStarted, double now, double lastChecked, int intervalMinutes) {
    if (force || !everStarted)
        return true;
    return now - lastChecked > static_cast<double>(static_cast<qint64>(intervalMinutes) * 60);
}
