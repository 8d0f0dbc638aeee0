#pragma once

#include <functional>
#include <optional>

// Runs body in a child process (fork), which then exits with 0; returns its wait status, or
// nothing when it could not be started or waited for. For faults that end a process, such as a
// kill in the middle of a save.
std::optional<int> RunInChild(const std::function<void()>& body);
