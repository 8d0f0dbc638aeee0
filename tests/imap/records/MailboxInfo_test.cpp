/*
 * Checks that MailboxInfo folds the lines of a SELECT or EXAMINE exchange into counts, UID values,
 * flag sets and a read-only bit, with one Parse call per response on the same record. A table of
 * transcripts drives one parameterised test, which compares every field and the number of captured
 * log lines. Separate tests cover the state before any response, how the leaf name is taken from
 * the path, and where parse failures are logged. ResponseFeed builds the responses, and LogCapture
 * collects whatever is logged while it is alive.
 */
#include "imap/records/MailboxInfo.h"
#include "support/LogCapture.h"
#include "support/ResponseFeed.h"

#include <gtest/gtest.h>

namespace {

// What a record holds after a transcript; flags as their text, "null" when absent.
struct SelectCase {
    const char* name;
    QList<QByteArray> transcript;
    // The counts come from the EXISTS, RECENT and UNSEEN lines, and a later value replaces an
    // earlier one: "3 EXISTS" then "5 EXISTS" leaves 5, and "UNSEEN 5" then "UNSEEN x" leaves 0.
    qint32 exists;
    qint32 recent;
    qint32 unseen;
    // These are unsigned 32-bit values, so 4294967295 and 3000000000 are kept whole. 4294967296 or
    // a 20-digit value stores 0 and adds one log line each, which gives the count of 2 in that
    // case. "12abc" keeps its leading digits and stores 12.
    quint32 validity;
    quint32 next;
    // This is the expected flagText of the set. "null" means no FLAGS or PERMANENTFLAGS line was
    // read, while "" is a set read from an empty list such as "()".
    QByteArray available;
    QByteArray permanent;
    // True in each row whose PERMANENTFLAGS list holds \\*, and false where that list is empty or
    // was never sent.
    bool newFlags;
    // Only the tagged completion's code decides this. "t6 OK [READ-ONLY]" sets it; an untagged "*
    // OK [READ-ONLY]" followed by a tagged READ-WRITE leaves it false, and so does a tagged reply
    // with no code.
    bool readOnly;
    // This is the expected count of captured log lines. A malformed line costs two, one from
    // IMAPAtom.Pop and one from MailboxInfo.Parse, so the bare "[UIDNEXT]" and the bare "* FLAGS"
    // give 4.
    int logLines;
};

// gtest calls this overload to print a parameter, so a failure names the case instead of dumping
// its bytes.
void PrintTo(const SelectCase& c, std::ostream* os) {
    *os << c.name;
}

QByteArray flagText(const MessageFlagsPtr& flags) {
    // A null set becomes "null" so the checks can tell a list that was never sent from one that
    // was sent empty.
    return flags ? flags->Text() : QByteArray("null");
}

class MailboxInfoSelect : public testing::TestWithParam<SelectCase> {};

TEST_P(MailboxInfoSelect, FoldsTheTranscript) {
    const SelectCase& c = GetParam();
    LogCapture log;
    MailboxInfo info("INBOX", "/");
    // The transcript is turned into responses in order and each goes to Parse on the same record,
    // so later lines see the state the earlier ones left.
    for (const IMAPResponsePtr& response : ResponseFeed::All(ResponseFeed::Lines(c.transcript)))
        info.Parse(response);

    EXPECT_EQ(info.MessageCount(), c.exists);
    EXPECT_EQ(info.RecentCount(), c.recent);
    EXPECT_EQ(info.UnseenCount(), c.unseen);
    EXPECT_EQ(info.UIDValidity(), c.validity);
    EXPECT_EQ(info.UIDNext(), c.next);
    EXPECT_EQ(flagText(info.AvailableFlags()), c.available);
    EXPECT_EQ(flagText(info.PermanentFlags()), c.permanent);
    EXPECT_EQ(info.NewFlagsAllowed(), c.newFlags);
    EXPECT_EQ(info.ReadOnly(), c.readOnly);
    // On a mismatch the captured lines are printed, showing what was logged.
    EXPECT_EQ(log.lines().size(), c.logLines) << log.lines().join('\n').toStdString();
}

const QByteArray kFlags = "* FLAGS (\\Answered \\Flagged \\Deleted \\Seen \\Draft)";
const QByteArray kPermanent =
    "* OK [PERMANENTFLAGS (\\Answered \\Flagged \\Deleted \\Seen \\Draft \\*)] Flags permitted.";
// This is the text Text() gives for the kFlags list, without its parentheses; the permanent set
// adds " \\*" after it.
const QByteArray kSystemFlags = "\\Answered \\Flagged \\Deleted \\Seen \\Draft";

// Each case is named after its name field, which gtest appends to the test name, so it has to stay
// a valid identifier.
INSTANTIATE_TEST_SUITE_P(
    Table, MailboxInfoSelect,
    testing::Values(
        SelectCase{"dovecot_select",
                   {"* OK [CLOSED] Previous mailbox closed.", kFlags, kPermanent, "* 2 EXISTS", "* 2 RECENT",
                    "* OK [UNSEEN 2] First unseen.", "* OK [UIDVALIDITY 1797101195] UIDs valid",
                    "* OK [UIDNEXT 3] Predicted next UID", "* OK [HIGHESTMODSEQ 7] Highest",
                    "t7 OK [READ-WRITE] Select completed (0.001 + 0.000 secs)."},
                   2,
                   2,
                   2,
                   1797101195u,
                   3u,
                   kSystemFlags,
                   kSystemFlags + " \\*",
                   true,
                   false,
                   0},
        SelectCase{"dovecot_examine_is_read_only",
                   {kFlags, "* OK [PERMANENTFLAGS ()] Read-only mailbox.", "* 2 EXISTS", "* 2 RECENT",
                    "* OK [UNSEEN 2] First unseen.", "* OK [UIDVALIDITY 1797101195] UIDs valid",
                    "* OK [UIDNEXT 3] Predicted next UID",
                    "t6 OK [READ-ONLY] Examine completed (0.001 + 0.000 secs)."},
                   2,
                   2,
                   2,
                   1797101195u,
                   3u,
                   kSystemFlags,
                   "",
                   false,
                   true,
                   0},
        SelectCase{"uid_values_above_signed_range_are_kept",
                   {"* OK [UIDVALIDITY 4294967295] UIDs valid", "* OK [UIDNEXT 3000000000] next"},
                   0,
                   0,
                   0,
                   4294967295u,
                   3000000000u,
                   "null",
                   "null",
                   false,
                   false,
                   0},
        SelectCase{"uid_value_past_32_bits_is_logged_and_zero",
                   {"* OK [UIDVALIDITY 4294967296] UIDs valid", "* OK [UIDNEXT 99999999999999999999] x"},
                   0,
                   0,
                   0,
                   0u,
                   0u,
                   "null",
                   "null",
                   false,
                   false,
                   2},
        SelectCase{"empty_flags_list_is_an_empty_set_not_null",
                   {"* FLAGS ()"},
                   0,
                   0,
                   0,
                   0u,
                   0u,
                   "",
                   "null",
                   false,
                   false,
                   0},
        SelectCase{"later_values_replace_earlier_ones",
                   {"* 3 EXISTS", "* FLAGS (\\Seen)", "* 5 EXISTS", "* FLAGS (\\Deleted $Junk)",
                    "* OK [UIDNEXT 10] a", "* OK [UIDNEXT 11] b"},
                   5,
                   0,
                   0,
                   0u,
                   11u,
                   "\\Deleted $Junk",
                   "null",
                   false,
                   false,
                   0},
        SelectCase{"untagged_read_only_code_does_not_set_read_only",
                   {"* OK [READ-ONLY] Mailbox is read-only", "a1 OK [READ-WRITE] done"},
                   0,
                   0,
                   0,
                   0u,
                   0u,
                   "null",
                   "null",
                   false,
                   false,
                   0},
        SelectCase{"names_and_codes_ignore_case",
                   {"* flags (\\Seen)", "* 2 exists", "* ok [uidvalidity 9] x",
                    "* ok [permanentflags (\\seen \\*)] x", "a1 ok [read-only] done"},
                   2,
                   0,
                   0,
                   9u,
                   0u,
                   "\\Seen",
                   "\\seen \\*",
                   true,
                   true,
                   0},
        SelectCase{"value_that_is_not_a_number_stores_zero",
                   {"* OK [UNSEEN 5] a", "* OK [UNSEEN x] b", "* OK [UIDVALIDITY 12abc] c"},
                   0,
                   0,
                   0,
                   12u,
                   0u,
                   "null",
                   "null",
                   false,
                   false,
                   0},
        SelectCase{"fetch_and_expunge_during_select_change_nothing",
                   {"* 4 EXISTS", "* 2 EXPUNGE", "* 1 FETCH (FLAGS (\\Seen))"},
                   4,
                   0,
                   0,
                   0u,
                   0u,
                   "null",
                   "null",
                   false,
                   false,
                   0},
        SelectCase{"tagged_reply_without_code_is_logged_and_leaves_read_only",
                   {"* OK [UNSEEN 3] x", "a2 OK Select completed."},
                   0,
                   0,
                   3,
                   0u,
                   0u,
                   "null",
                   "null",
                   false,
                   false,
                   2},
        SelectCase{"code_without_value_keeps_the_previous_value",
                   {"* OK [UIDNEXT 8] a", "* OK [UIDNEXT] b", "* FLAGS"},
                   0,
                   0,
                   0,
                   0u,
                   8u,
                   "null",
                   "null",
                   false,
                   false,
                   4}),
    [](const testing::TestParamInfo<SelectCase>& info) { return std::string(info.param.name); });

// A new record holds zero counts, null flag sets and a writable state, and takes its name from the
// path's last segment.
TEST(MailboxInfo, BeforeAnyResponse) {
    const MailboxInfo info("Lists/Work", "/");
    EXPECT_EQ(info.MessageCount(), 0);
    EXPECT_EQ(info.RecentCount(), 0);
    EXPECT_EQ(info.UnseenCount(), 0);
    EXPECT_EQ(info.UIDNext(), 0u);
    EXPECT_EQ(info.UIDValidity(), 0u);
    EXPECT_FALSE(info.ReadOnly());
    EXPECT_EQ(info.AvailableFlags(), nullptr);
    EXPECT_EQ(info.PermanentFlags(), nullptr);
    EXPECT_FALSE(info.NewFlagsAllowed());
    EXPECT_EQ(info.Path(), "Lists/Work");
    EXPECT_EQ(info.Name(), "Work");
}

TEST(MailboxInfo, NameIsTheLeafOfThePath) {
    struct Row {
        QByteArray path, delimiter, name;
    };
    // A trailing delimiter is skipped before the leaf is taken, so "Lists/Work/" still gives
    // "Work". With an empty delimiter the whole path is the name.
    const Row rows[] = {{"Lists/Work", "/", "Work"},
                        {"Lists/Work/", "/", "Work"},
                        {"INBOX", "/", "INBOX"},
                        {"INBOX.Sent", ".", "Sent"},
                        {"a/b", "", "a/b"}};
    for (const Row& row : rows)
        EXPECT_EQ(MailboxInfo(row.path, row.delimiter).Name(), row.name) << row.path.constData();
}

// A tagged reply with no response code fails in IMAPAtom.Pop and is reported again by Parse. A
// null response is reported by Parse alone, for three bodies in all.
TEST(MailboxInfo, FailuresAreLoggedUnderParse) {
    LogCapture log;
    MailboxInfo info("INBOX", "/");
    info.Parse(ResponseFeed::One("a2 OK Select completed.\r\n"));
    info.Parse(nullptr);
    const QStringList bodies = log.bodies();
    ASSERT_EQ(bodies.size(), 3) << bodies.join('\n').toStdString();
    EXPECT_TRUE(bodies[0].endsWith("at IMAPAtom.Pop."));
    EXPECT_TRUE(bodies[1].contains("at MailboxInfo.Parse. ("));
    EXPECT_TRUE(bodies[2].contains("at MailboxInfo.Parse. ("));
}

} // namespace
