/*
 * Carries out the UID queues' list work: replacing, reading out, taking out answered UIDs and
 * filtering entries by the UID validity each was chosen under. CheckQueues sets both queues' shown
 * validity together and tests a mailbox's validity against the delete queue's.
 */
#include "checker/CheckQueues.h"

namespace {
// Zero on either side means unknown and never counts as a difference: Differs(5, 0) and Differs(0,
// 7) are false, Differs(5, 7) is true.
bool Differs(quint32 chosen, quint32 mailbox) {
    return chosen != 0 && mailbox != 0 && chosen != mailbox;
}
} // namespace

// Each UID takes the queue's current shown validity, not the one it was first chosen under.
UidQueue& UidQueue::operator=(const QList<quint32>& uids) {
    myEntries.clear();
    for (quint32 uid : uids)
        append(uid);
    return *this;
}

QList<quint32> UidQueue::Uids() const {
    QList<quint32> uids;
    uids.reserve(myEntries.size());
    for (const Entry& entry : myEntries)
        uids.append(entry.uid);
    return uids;
}

void UidQueue::RemoveSent(const QList<quint32>& sent) {
    for (quint32 uid : sent) {
        for (qsizetype i = 0; i < myEntries.size(); ++i) {
            if (myEntries[i].uid == uid) {
                myEntries.removeAt(i);
                break;
            }
        }
    }
}

QList<quint32> UidQueue::DropOtherThan(quint32 validity) {
    QList<quint32> dropped;
    // Each dropped UID is collected inside the predicate as removeIf takes its entry out, so the
    // returned list keeps queue order.
    myEntries.removeIf([&](const Entry& entry) {
        if (!Differs(entry.validity, validity))
            return false;
        dropped.append(entry.uid);
        return true;
    });
    return dropped;
}

bool UidQueue::HasOtherThan(quint32 validity) const {
    for (const Entry& entry : myEntries)
        if (Differs(entry.validity, validity))
            return true;
    return false;
}

void CheckQueues::SetShownValidity(quint32 validity) {
    Msgs2Fetch.SetShownValidity(validity);
    Msgs2Delete.SetShownValidity(validity);
}

bool CheckQueues::Renumbers(quint32 validity) const {
    return Differs(Msgs2Delete.ShownValidity(), validity);
}
