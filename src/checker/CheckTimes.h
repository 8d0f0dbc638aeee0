#pragma once

#include <functional>

// When a mail window's check is due. Times are seconds of a monotonic clock, so a system clock
// set back never stops checking.
class CheckTimes {
public:
    // The check clock's period: each action checks the accounts whose interval has passed.
    static constexpr int ClockMs = 15 * 1000;

    // Seconds since an arbitrary start.
    static double Now();

    // Due when forced, when no check was ever started, or when strictly more than the interval
    // (minutes) has passed since the last start.
    static bool IsDue(bool force, bool everStarted, double now, double lastChecked, int intervalMinutes);
};
