#pragma once

#include <functional>

// Runs the Qt event loop until the condition holds or the time is up; true when it holds.
// For tests only: never call it from inside a socket handler.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 15000);

// Runs the Qt event loop for a while (to let late events arrive before checking they did not).
void SpinEventLoop(int ms);
