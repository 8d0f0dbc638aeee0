/*
 * Keeps the rows deleted here until the server answers, and the UIDs the server left flagged. Take
 * parks a row, Removed drops parked rows by UID, and GiveBack returns them. Apply rebuilds both
 * sets from each complete listing.
 */
#include "checker/PendingDeletions.h"

void PendingDeletions::Take(MessageTableModel::Row row) {
    myRemovedRows.append(std::move(row));
}

void PendingDeletions::Removed(const QList<quint32>& uids) {
    const QSet<quint32> gone(uids.cbegin(), uids.cend());
    myRemovedRows.removeIf([&](const MessageTableModel::Row& row) { return gone.contains(row.uid); });
}

QList<MessageTableModel::Row> PendingDeletions::GiveBack(const QList<quint32>& uids) {
    const QSet<quint32> back(uids.cbegin(), uids.cend());
    QList<MessageTableModel::Row> rows;
    // Matching rows move out in their parked order, and the rest stay parked.
    myRemovedRows.removeIf([&](const MessageTableModel::Row& row) {
        if (!back.contains(row.uid))
            return false;
        rows.append(row);
        return true;
    });
    return rows;
}

void PendingDeletions::LeftFlagged(const QList<quint32>& uids) {
    // The parked rows go first, so a later GiveBack cannot restore messages that are hidden as
    // left flagged.
    Removed(uids);
    for (quint32 uid : uids)
        myLeftFlagged.insert(uid);
}

void PendingDeletions::Renumbered() {
    myLeftFlagged.clear();
}

PendingDeletions::Shown PendingDeletions::Apply(const QList<MessageTableModel::Row>& listed,
                                                const QList<quint32>& queued) {
    const QSet<quint32> deleting(queued.cbegin(), queued.cend());
    Shown shown;
    shown.rows.reserve(listed.size());
    QSet<quint32> stillFlagged;
    QList<MessageTableModel::Row> removed;
    for (const MessageTableModel::Row& row : listed) {
        if (deleting.contains(row.uid)) {
            removed.append(row);
            shown.hidden.insert(row.uid);
        } else if (myLeftFlagged.contains(row.uid)) {
            stillFlagged.insert(row.uid);
            shown.hidden.insert(row.uid);
        } else {
            shown.rows.append(row);
        }
    }
    // Only left-flagged UIDs the listing still holds survive. For example, flagged {5, 9} with 9
    // listed leaves {9}.
    myLeftFlagged = std::move(stillFlagged);
    // Parked rows become exactly the listed rows now queued. Rows taken earlier that are not in
    // this set are dropped.
    myRemovedRows = std::move(removed);
    return shown;
}
