#include "checker/CheckGate.h"

CheckGate::CheckGate(int mostAtOnce) : myMost(mostAtOnce > 0 ? mostAtOnce : 1) {}

CheckGate::Answer CheckGate::Ask(const void* key, std::function<void()> start) {
    if (myRunning.contains(key))
        return Answer::AlreadyRunning;
    if (myWaiting.contains(key))
        return Answer::AlreadyWaiting;
    myWaiting.insert(key);
    myQueue.emplace_back(key, std::move(start));
    StartWaiting();
    return myRunning.contains(key) || !myWaiting.contains(key) ? Answer::Started : Answer::Waiting;
}

void CheckGate::Done(const void* key) {
    if (myRunning.remove(key))
        StartWaiting();
}

void CheckGate::Forget(const void* key) {
    if (myWaiting.remove(key)) {
        for (auto it = myQueue.begin(); it != myQueue.end(); ++it)
            if (it->first == key) {
                myQueue.erase(it);
                break;
            }
    }
    Done(key);
}

void CheckGate::Close() {
    myClosed = true;
    myQueue.clear();
    myWaiting.clear();
}

void CheckGate::StartWaiting() {
    // A start that ends its check at once calls Done from inside: the loop here goes on, so a
    // long queue of such checks is not a deep recursion.
    if (myStarting || myClosed)
        return;
    myStarting = true;
    while (Running() < myMost && !myQueue.empty()) {
        auto [key, start] = std::move(myQueue.front());
        myQueue.pop_front();
        myWaiting.remove(key);
        myRunning.insert(key);
        if (start)
            start();
    }
    myStarting = false;
}
