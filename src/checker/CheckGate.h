#pragma once

#include <QSet>
#include <deque>
#include <functional>
#include <utility>

// Lets a few checks run at once; the others wait their turn in the order they asked, each
// account once, so a thousand accounts never open a thousand connections together. Keys are
// only compared, never followed.
class CheckGate {
public:
    static constexpr int MostAtOnce = 8;

    enum class Answer { Started, Waiting, AlreadyWaiting, AlreadyRunning };

    explicit CheckGate(int mostAtOnce = MostAtOnce);

    // Asks a turn for key: start runs now when a place is free, else when the turn comes. A key
    // that waits keeps its place and its first start; one that runs is not queued again.
    Answer Ask(const void* key, std::function<void()> start);
    // The check of key has ended: its place goes to the first that waits. A key that is not
    // running is ignored.
    void Done(const void* key);
    // key is gone: it leaves the queue and gives up its place.
    void Forget(const void* key);
    // The program is ending: the queue is dropped and no check starts any more, so the windows
    // going away one by one do not hand their places to the next.
    void Close();

    int Running() const { return static_cast<int>(myRunning.size()); }
    qsizetype Waiting() const { return static_cast<qsizetype>(myQueue.size()); }
    bool IsRunning(const void* key) const { return myRunning.contains(key); }
    bool IsWaiting(const void* key) const { return myWaiting.contains(key); }

private:
    void StartWaiting();

    int myMost;
    QSet<const void*> myRunning;
    QSet<const void*> myWaiting;
    std::deque<std::pair<const void*, std::function<void()>>> myQueue;
    bool myStarting = false;
    bool myClosed = false;
};
