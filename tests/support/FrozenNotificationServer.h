#pragma once

#include <QtGlobal>
#include <csignal>
#include <sys/types.h>
#include <utility>

// The desktop fixture's notification server frozen (SIGSTOP) while the object lives, as a
// desktop shell under load: its bus name stays, calls queue up unanswered, and it answers them
// all once it goes on (Resume, or the object's end).
class FrozenNotificationServer {
public:
    FrozenNotificationServer() : pid(qEnvironmentVariableIntValue("VANTLER_DUNST_PID")) {
        frozen = pid > 0 && ::kill(pid, SIGSTOP) == 0;
    }
    ~FrozenNotificationServer() { Resume(); }
    FrozenNotificationServer(const FrozenNotificationServer&) = delete;
    FrozenNotificationServer& operator=(const FrozenNotificationServer&) = delete;
    bool Frozen() const { return frozen; }
    void Resume() {
        if (std::exchange(frozen, false))
            ::kill(pid, SIGCONT);
    }

private:
    pid_t pid;
    bool frozen = false;
};
