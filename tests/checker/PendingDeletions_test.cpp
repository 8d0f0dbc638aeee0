// Deleted rows waiting for the server, without a window: kept aside, given back when the
// deletion fails, hidden while left flagged, forgotten when the mailbox is renumbered.

#include "checker/PendingDeletions.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

MessageTableModel::Row Row(quint32 uid) {
    MessageTableModel::Row row;
    row.uid = uid;
    row.subject = QString("s%1").arg(uid);
    return row;
}

QList<MessageTableModel::Row> Rows(std::initializer_list<quint32> uids) {
    QList<MessageTableModel::Row> rows;
    for (quint32 uid : uids)
        rows << Row(uid);
    return rows;
}

QList<quint32> Uids(const QList<MessageTableModel::Row>& rows) {
    QList<quint32> uids;
    for (const auto& row : rows)
        uids << row.uid;
    return uids;
}

QList<quint32> Sorted(const QSet<quint32>& set) {
    QList<quint32> list(set.cbegin(), set.cend());
    std::sort(list.begin(), list.end());
    return list;
}

TEST(PendingDeletions, AQueuedDeletionIsHiddenAndComesBackWhenRefused) {
    PendingDeletions pending;
    pending.Take(Row(5));
    // A listing while the deletion is still queued keeps the row out, as listed now.
    PendingDeletions::Shown shown = pending.Apply(Rows({4, 5, 6}), {5});
    EXPECT_EQ(Uids(shown.rows), (QList<quint32>{4, 6}));
    EXPECT_EQ(Sorted(shown.hidden), QList<quint32>{5});
    EXPECT_EQ(Uids(pending.GiveBack({5})), QList<quint32>{5});
    EXPECT_TRUE(pending.GiveBack({5}).isEmpty()) << "given back once";
}

TEST(PendingDeletions, RemovedRowsAreForgotten) {
    PendingDeletions pending;
    pending.Take(Row(5));
    pending.Take(Row(6));
    pending.Removed({5});
    EXPECT_TRUE(pending.GiveBack({5}).isEmpty());
    EXPECT_EQ(Uids(pending.GiveBack({5, 6})), QList<quint32>{6});
}

TEST(PendingDeletions, LeftFlaggedStaysHiddenWhileListedThenIsForgotten) {
    PendingDeletions pending;
    pending.Take(Row(5));
    pending.LeftFlagged({5});
    EXPECT_TRUE(pending.GiveBack({5}).isEmpty());
    EXPECT_EQ(pending.LeftFlaggedCount(), 1);
    PendingDeletions::Shown shown = pending.Apply(Rows({4, 5, 6}), {});
    EXPECT_EQ(Uids(shown.rows), (QList<quint32>{4, 6}));
    EXPECT_EQ(Sorted(shown.hidden), QList<quint32>{5});
    // Another program removed it: a later UID 5 would be another message.
    shown = pending.Apply(Rows({4, 6}), {});
    EXPECT_TRUE(shown.hidden.isEmpty());
    EXPECT_EQ(pending.LeftFlaggedCount(), 0);
    EXPECT_EQ(Uids(pending.Apply(Rows({4, 5, 6}), {}).rows), (QList<quint32>{4, 5, 6}));
}

TEST(PendingDeletions, ARenumberedMailboxForgetsTheFlaggedUids) {
    PendingDeletions pending;
    pending.LeftFlagged({5});
    pending.Renumbered();
    EXPECT_EQ(pending.LeftFlaggedCount(), 0);
    EXPECT_EQ(Uids(pending.Apply(Rows({5}), {}).rows), QList<quint32>{5});
}

} // namespace
