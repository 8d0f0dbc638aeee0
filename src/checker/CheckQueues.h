#pragma once

#include <QList>

// A mail window's two queues of UIDs: messages to fetch and open, messages to delete. The user's
// actions append; a check takes what it sent out of a queue once the server has answered,
// whether it succeeded or refused, so one failure never makes every later check retry it.
class CheckQueues {
public:
    QList<quint32> Msgs2Fetch;
    QList<quint32> Msgs2Delete;

    // The kinds of check, asked afresh at each step: fetch while Msgs2Fetch holds UIDs, delete
    // while only Msgs2Delete does, plain when both are empty.
    enum class Road { Plain, Fetch, Delete };
    Road CurrentRoad() const;

    // Takes each UID of sent out of the queue once (a UID queued twice stays queued once).
    static void RemoveSent(QList<quint32>& queue, const QList<quint32>& sent);
};
