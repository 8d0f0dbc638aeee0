// The window's queues: each choice keeps the UID validity it was made under.

#include "checker/CheckQueues.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(CheckQueues, AChoiceKeepsTheValidityItWasMadeUnder) {
    CheckQueues queues;
    queues.SetShownValidity(7);
    queues.Msgs2Fetch.append(1);
    queues.Msgs2Delete.append(2);
    queues.SetShownValidity(9); // a later listing: what was queued keeps 7
    queues.Msgs2Fetch.append(3);
    EXPECT_TRUE(queues.Msgs2Fetch.HasOtherThan(9));
    EXPECT_TRUE(queues.Msgs2Fetch.HasOtherThan(7));
    EXPECT_EQ(queues.Msgs2Fetch.DropOtherThan(9), QList<quint32>{1});
    EXPECT_EQ(queues.Msgs2Fetch.Uids(), QList<quint32>{3});
    EXPECT_EQ(queues.Msgs2Delete.DropOtherThan(9), QList<quint32>{2});
    EXPECT_TRUE(queues.Msgs2Delete.isEmpty());
}

// A server that tells no validity, or a choice made before any listing, cannot be compared.
TEST(CheckQueues, AnUnknownValidityIsNotCompared) {
    UidQueue queue;
    queue = {1, 2};
    EXPECT_FALSE(queue.HasOtherThan(9));
    queue.SetShownValidity(9);
    queue.append(3);
    EXPECT_FALSE(queue.HasOtherThan(0));
    EXPECT_TRUE(queue.DropOtherThan(0).isEmpty());
    EXPECT_EQ(queue.size(), 3);
}

// Whether a listing renumbers what the rows show: only another validity, both known.
TEST(CheckQueues, AListingRenumbersTheRowsOnlyUnderAnotherKnownValidity) {
    struct Row {
        const char* name;
        quint32 shown;
        quint32 listed;
        bool renumbers;
    };
    const Row rows[] = {
        {"the same validity keeps the numbering", 7, 7, false},
        {"another validity renumbers", 7, 9, true},
        {"rows shown before any listing are not compared", 0, 9, false},
        {"a listing without a validity is not compared", 7, 0, false},
    };
    for (const Row& row : rows) {
        CheckQueues queues;
        queues.SetShownValidity(row.shown);
        EXPECT_EQ(queues.Renumbers(row.listed), row.renumbers) << row.name;
    }
}

// A listing that names no validity between two that do must not hide the change between them,
// neither from the rows nor from what is chosen after it.
TEST(CheckQueues, AListingWithoutAValidityLeavesTheLastKnownOneStanding) {
    CheckQueues queues;
    queues.SetShownValidity(1);
    queues.SetShownValidity(0);
    EXPECT_EQ(queues.Msgs2Delete.ShownValidity(), 1u);
    EXPECT_TRUE(queues.Renumbers(2));
    EXPECT_FALSE(queues.Renumbers(1));
    queues.Msgs2Delete.append(5);
    queues.Msgs2Fetch.append(6);
    EXPECT_EQ(queues.Msgs2Delete.DropOtherThan(2), QList<quint32>{5});
    EXPECT_EQ(queues.Msgs2Fetch.DropOtherThan(2), QList<quint32>{6});
}

TEST(CheckQueues, AnsweredUidsLeaveOnceEach) {
    UidQueue queue;
    queue = {4, 4, 5};
    queue.RemoveSent({4, 6});
    EXPECT_EQ(queue.Uids(), (QList<quint32>{4, 5}));
    EXPECT_TRUE(queue == (QList<quint32>{4, 5}));
}

} // namespace
