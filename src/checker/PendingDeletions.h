#pragma once

#include "checker/MessageTableModel.h"

#include <QList>
#include <QSet>

// Messages the user deleted that are still on the server. Their rows leave the list at once and
// are kept aside until the server answers: removed, they are forgotten; refused or dropped, they
// come back. Those left flagged (others' messages were flagged too and the server cannot remove
// chosen ones alone) stay out of the rows, the submenu and the count for as long as the server
// lists them.
class PendingDeletions {
public:
    // What a complete listing shows once the pending deletions are taken out.
    struct Shown {
        QList<MessageTableModel::Row> rows;
        QSet<quint32> hidden; // listed UIDs kept out of the rows, the submenu and the count
    };

    // A row the user deleted, taken out of the list.
    void Take(MessageTableModel::Row row);
    // The server removed these messages.
    void Removed(const QList<quint32>& uids);
    // The deletion of these was refused or dropped: their rows, to be put back.
    QList<MessageTableModel::Row> GiveBack(const QList<quint32>& uids);
    // These stay flagged on the server and out of sight.
    void LeftFlagged(const QList<quint32>& uids);
    // The mailbox was renumbered: the UIDs kept here name other messages now.
    void Renumbered();

    // A complete listing: its rows without those queued for deletion (kept aside, as listed now,
    // in case the server refuses) and without those left flagged. Left-flagged messages that
    // are no longer listed are forgotten.
    Shown Apply(const QList<MessageTableModel::Row>& listed, const QList<quint32>& queued);

    // How many left-flagged messages the last listing still held.
    qsizetype LeftFlaggedCount() const { return myLeftFlagged.size(); }
    bool IsLeftFlagged(quint32 uid) const { return myLeftFlagged.contains(uid); }

private:
    QList<MessageTableModel::Row> myRemovedRows; // taken out by Delete until the server answers
    QSet<quint32> myLeftFlagged;                 // deleted by the user, still on the server
};
