/*
 * Runs body in a forked child that then calls _exit(0); the parent returns the raw waitpid status,
 * or nullopt when fork or waitpid fails.
 */
#include "support/ChildProcess.h"

#include <sys/wait.h>
#include <unistd.h>

std::optional<int> RunInChild(const std::function<void()>& body) {
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return std::nullopt;
    return status;
}
