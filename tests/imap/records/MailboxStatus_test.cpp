/*
 * Checks how a MailboxStatus record reads one STATUS response. Each table row is fed through
 * ResponseFeed into the constructor, with "/" as the hierarchy separator. The row then gives the
 * expected path, leaf name, three counts, two UID values and the number of log lines written
 * during the read. Items may come in any order and letter case, unknown items are passed over, and
 * faulty values end as zero rather than stopping the read. A last test gives the constructor no
 * response at all and checks where its one log entry is placed.
 */
#include "imap/records/MailboxStatus.h"
#include "support/LogCapture.h"
#include "support/ResponseFeed.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: the response lines as the server sends them, what each accessor must then
// return, and how many log lines reading may write; a counter the line does not carry is expected
// as zero.
struct StatusCase {
    const char* name;
    QList<QByteArray> lines;
    QByteArray path;
    QByteArray leaf;
    qint32 messages, recent, unseen;
    quint32 next, validity;
    int logLines;
};

// Lets gtest print a failing case by its name rather than as the raw bytes of the struct.
void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.name;
}

class MailboxStatusRead : public testing::TestWithParam<StatusCase> {};

TEST_P(MailboxStatusRead, ReadsTheCounters) {
    const StatusCase& c = GetParam();
    LogCapture log;
    // The separator "/" decides the leaf: for the path Lists/Work, Name() gives Work, while a path
    // with no separator, like INBOX, is its own leaf.
    const MailboxStatus status(ResponseFeed::One(ResponseFeed::Lines(c.lines)), "/");
    EXPECT_EQ(status.Path(), c.path);
    EXPECT_EQ(status.Name(), c.leaf);
    EXPECT_EQ(status.MessageCount(), c.messages);
    EXPECT_EQ(status.RecentCount(), c.recent);
    EXPECT_EQ(status.UnseenCount(), c.unseen);
    // UIDNext and UIDValidity are unsigned 32-bit, so 4294967295 and 2147483648 from the table are
    // kept, while the same 2147483648 as a message count is one past the qint32 range and must
    // become zero with one log line.
    EXPECT_EQ(status.UIDNext(), c.next);
    EXPECT_EQ(status.UIDValidity(), c.validity);
    // The log count is checked too: a value that is no number ("many") stores zero without a log
    // line, whereas an item with no value or a missing item list writes two.
    EXPECT_EQ(log.lines().size(), c.logLines) << log.lines().join('\n').toStdString();
}

// The literal row sends "{11}" and then the path on its own line: Lists/Caf is 9 bytes and the é
// in UTF-8 is 2 more, 11 in all, so the item list after it is read as ordinary tokens again. The
// last argument names each generated test after its row.
INSTANTIATE_TEST_SUITE_P(
    Table, MailboxStatusRead,
    testing::Values(
        StatusCase{"dovecot_all_items",
                   {"* STATUS INBOX (MESSAGES 2 RECENT 2 UIDNEXT 3 UIDVALIDITY 1797101195 UNSEEN 1)"},
                   "INBOX",
                   "INBOX",
                   2,
                   2,
                   1,
                   3u,
                   1797101195u,
                   0},
        StatusCase{"only_messages",
                   {"* STATUS \"Lists/Work\" (MESSAGES 5)"},
                   "Lists/Work",
                   "Work",
                   5,
                   0,
                   0,
                   0u,
                   0u,
                   0},
        StatusCase{"unknown_item_between_known_ones",
                   {"* STATUS INBOX (MESSAGES 4 HIGHESTMODSEQ 9000 UNSEEN 1)"},
                   "INBOX",
                   "INBOX",
                   4,
                   0,
                   1,
                   0u,
                   0u,
                   0},
        StatusCase{"unknown_item_with_list_value",
                   {"* STATUS INBOX (X-EXT (1 2) RECENT 7)"},
                   "INBOX",
                   "INBOX",
                   0,
                   7,
                   0,
                   0u,
                   0u,
                   0},
        StatusCase{"value_that_is_not_a_number_stores_zero",
                   {"* STATUS INBOX (MESSAGES many UNSEEN 2)"},
                   "INBOX",
                   "INBOX",
                   0,
                   0,
                   2,
                   0u,
                   0u,
                   0},
        StatusCase{"item_twice_keeps_the_later_value",
                   {"* STATUS INBOX (MESSAGES 1 MESSAGES 2)"},
                   "INBOX",
                   "INBOX",
                   2,
                   0,
                   0,
                   0u,
                   0u,
                   0},
        StatusCase{"uid_values_above_signed_range",
                   {"* STATUS INBOX (UIDNEXT 4294967295 UIDVALIDITY 2147483648)"},
                   "INBOX",
                   "INBOX",
                   0,
                   0,
                   0,
                   4294967295u,
                   2147483648u,
                   0},
        StatusCase{"count_past_signed_range_is_logged_and_zero",
                   {"* STATUS INBOX (MESSAGES 2147483648 RECENT 1)"},
                   "INBOX",
                   "INBOX",
                   0,
                   1,
                   0,
                   0u,
                   0u,
                   1},
        StatusCase{"item_names_ignore_case",
                   {"* STATUS INBOX (messages 3 uidNext 8)"},
                   "INBOX",
                   "INBOX",
                   3,
                   0,
                   0,
                   8u,
                   0u,
                   0},
        StatusCase{"path_as_a_literal",
                   {"* STATUS {11}", "Lists/Caf\xc3\xa9 (MESSAGES 1)"},
                   "Lists/Caf\xc3\xa9",
                   "Caf\xc3\xa9",
                   1,
                   0,
                   0,
                   0u,
                   0u,
                   0},
        StatusCase{"item_without_value_at_the_end",
                   {"* STATUS INBOX (MESSAGES 3 UNSEEN)"},
                   "INBOX",
                   "INBOX",
                   3,
                   0,
                   0,
                   0u,
                   0u,
                   2},
        StatusCase{"missing_item_list", {"* STATUS INBOX"}, "INBOX", "INBOX", 0, 0, 0, 0u, 0u, 2}),
    [](const testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

TEST(MailboxStatus, FailureIsLoggedUnderTheConstructor) {
    LogCapture log;
    // With no response to read, the record stays empty and exactly one log entry appears, placed
    // under the constructor by the text it must contain.
    const MailboxStatus status(nullptr, "/");
    EXPECT_EQ(status.Path(), QByteArray());
    ASSERT_EQ(log.bodies().size(), 1);
    EXPECT_TRUE(log.bodies()[0].contains("at MailboxStatus.Constructor. ("));
}

} // namespace
