#include "checker/CheckQueues.h"

CheckQueues::Road CheckQueues::CurrentRoad() const {
    if (!Msgs2Fetch.isEmpty())
        return Road::Fetch;
    if (!Msgs2Delete.isEmpty())
        return Road::Delete;
    return Road::Plain;
}

void CheckQueues::RemoveSent(QList<quint32>& queue, const QList<quint32>& sent) {
    for (quint32 uid : sent)
        queue.removeOne(uid);
}
