#pragma once

#include <QSet>
#include <deque>
#include <functional>
#include <utility>

// Lets a few checks run at once; the others wait their turn in the order they asked, each
// account once, so a thousand accounts never open a thousand connections together. While an
// account whose last check went well waits, accounts whose last check failed take only some of
// the turns: servers that hang until the silence limit cannot hold every turn while a healthy
// account waits behind them. When no healthy account waits, failed ones use every turn, so a
// round of failing accounts is not slowed down for nobody. Keys are only compared, never
// followed.
class CheckGate {
public:
    static constexpr int MostAtOnce = 8;

    enum class Answer { Started, Waiting, AlreadyWaiting, AlreadyRunning };

    // mostFailing: how many of the turns accounts whose last check failed may hold at once while
    // a healthy account waits; 0 or less means half of mostAtOnce (at least one).
    explicit CheckGate(int mostAtOnce = MostAtOnce, int mostFailing = 0);

    // Asks a turn for key: start runs now when a place is free, else when the turn comes. A key
    // that waits keeps its place and its first start; one that runs is not queued again.
    Answer Ask(const void* key, std::function<void()> start);
    // The check of key has ended: its place goes to the first that waits. A key that is not
    // running is ignored.
    void Done(const void* key);
    // How the last check of key went. While checks of accounts whose last check failed hold
    // their share of the turns and a healthy account waits, such an account waits and those
    // behind it that went well go first; it keeps its place in the queue.
    void Outcome(const void* key, bool ok);
    // key is gone: it leaves the queue and gives up its place.
    void Forget(const void* key);
    // The program is ending: the queue is dropped and no check starts any more, so the windows
    // going away one by one do not hand their places to the next.
    void Close();

    int Running() const { return static_cast<int>(myRunning.size()); }
    qsizetype Waiting() const { return static_cast<qsizetype>(myQueue.size()); }
    bool IsRunning(const void* key) const { return myRunning.contains(key); }
    bool IsWaiting(const void* key) const { return myWaiting.contains(key); }
    // Whether the last check of key failed.
    bool LastFailed(const void* key) const { return myFailed.contains(key); }

private:
    void StartWaiting();
    int RunningFailed() const;
    // Whether an account whose last check did not fail waits.
    bool HealthyWaits() const { return myWaiting.size() > myFailedWaiting; }

    int myMost;
    int myMostFailed;
    QSet<const void*> myRunning;
    QSet<const void*> myWaiting;
    QSet<const void*> myFailed;
    qsizetype myFailedWaiting = 0; // keys both in myWaiting and in myFailed
    std::deque<std::pair<const void*, std::function<void()>>> myQueue;
    bool myStarting = false;
    bool myClosed = false;
};
