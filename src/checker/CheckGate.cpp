#include "checker/CheckGate.h"

CheckGate::CheckGate(int mostAtOnce, int mostFailing)
    : myMost(mostAtOnce > 0 ? mostAtOnce : 1),
      myMostFailed(qBound(1, mostFailing > 0 ? mostFailing : myMost / 2, myMost)) {}

CheckGate::Answer CheckGate::Ask(const void* key, std::function<void()> start) {
    if (myRunning.contains(key))
        return Answer::AlreadyRunning;
    if (myWaiting.contains(key))
        return Answer::AlreadyWaiting;
    myWaiting.insert(key);
    if (myFailed.contains(key))
        ++myFailedWaiting;
    myQueue.emplace_back(key, std::move(start));
    StartWaiting();
    return myRunning.contains(key) || !myWaiting.contains(key) ? Answer::Started : Answer::Waiting;
}

void CheckGate::Done(const void* key) {
    if (myRunning.remove(key))
        StartWaiting();
}

void CheckGate::Outcome(const void* key, bool ok) {
    const bool changed = ok ? myFailed.remove(key) : !myFailed.contains(key);
    if (!ok)
        myFailed.insert(key);
    if (changed && myWaiting.contains(key))
        myFailedWaiting += ok ? -1 : 1;
    // A running check's turn moves on at its Done, not from inside the check's own end.
    if (!myRunning.contains(key))
        StartWaiting();
}

void CheckGate::Forget(const void* key) {
    if (myWaiting.remove(key)) {
        if (myFailed.contains(key))
            --myFailedWaiting;
        for (auto it = myQueue.begin(); it != myQueue.end(); ++it)
            if (it->first == key) {
                myQueue.erase(it);
                break;
            }
    }
    myFailed.remove(key);
    Done(key);
}

void CheckGate::Close() {
    myClosed = true;
    myQueue.clear();
    myWaiting.clear();
    myFailedWaiting = 0;
}

void CheckGate::StartWaiting() {
    // A start that ends its check at once calls Done from inside: the loop here goes on, so a
    // long queue of such checks is not a deep recursion.
    if (myStarting || myClosed)
        return;
    myStarting = true;
    while (Running() < myMost) {
        // The first in the queue, unless it failed last time, failed ones hold their share and a
        // healthy one waits: then the first behind it that may start.
        const bool failedMayStart = RunningFailed() < myMostFailed || !HealthyWaits();
        auto next = myQueue.begin();
        while (next != myQueue.end() && !failedMayStart && myFailed.contains(next->first))
            ++next;
        if (next == myQueue.end())
            break;
        auto [key, start] = std::move(*next);
        myQueue.erase(next);
        myWaiting.remove(key);
        if (myFailed.contains(key))
            --myFailedWaiting;
        myRunning.insert(key);
        if (start)
            start();
    }
    myStarting = false;
}

int CheckGate::RunningFailed() const {
    int count = 0;
    for (const void* key : myRunning)
        count += myFailed.contains(key) ? 1 : 0;
    return count;
}
