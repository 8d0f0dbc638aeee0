/*
 * Tests MessageInfo, which reads one untagged FETCH response taken from a ResponseFeed and exposes
 * the message number, UID, flags, internal date, size and envelope. A table of responses runs
 * through one test that compares every field and checks the exact number of log lines. In rows
 * with a {n} literal, the literal's bytes continue on the following line. Items that are missing
 * keep their defaults: zero, an empty text, or a null pointer for flags and envelope. Further
 * tests cover a null response, the decoded envelope fields, and control bytes in server text that
 * reach the log.
 */
#include "imap/records/MessageInfo.h"
#include "support/LogCapture.h"
#include "support/ResponseFeed.h"

#include <gtest/gtest.h>

namespace {

// Fields follow the IMAP envelope order: date, subject, from, sender, reply-to, to, cc, bcc,
// in-reply-to and message-id. Cc, bcc and in-reply-to are NIL. Rows check its message-id to
// confirm that the envelope was read.
const QByteArray kEnvelope = "ENVELOPE (\"Sat, 12 Dec 2026 09:08:07 +0000\" \"Hello\" "
                             "((\"Ann Smith\" NIL \"ann\" \"example.org\")) "
                             "((\"Ann Smith\" NIL \"ann\" \"example.org\")) "
                             "((\"Ann Smith\" NIL \"ann\" \"example.org\")) "
                             "((NIL NIL \"bob\" \"example.net\")) NIL NIL NIL \"<m1@example.org>\")";

struct FetchCase {
    const char* name;
    QList<QByteArray> lines;
    qint32 number;
    quint32 uid;
    // "null" stands for a null Flags pointer, while "" means FLAGS () was present but empty.
    QByteArray flags; // "null" when absent
    QByteArray internal;
    // Held as a double so that rows can check exact sizes above 32 bits, up to 2^53.
    double size;
    // "" means an envelope was made that has no message-id, as when ENVELOPE has no value.
    QByteArray messageID; // "null" when there is no envelope
    // The exact number of log lines the row must produce, not just whether any appear.
    int logLines;
};

// Prints only the row name in gtest failure messages.
void PrintTo(const FetchCase& c, std::ostream* os) {
    *os << c.name;
}

class MessageInfoFetch : public testing::TestWithParam<FetchCase> {};

// Each row is one response, passed as its list of lines to ResponseFeed::Lines and read through
// ResponseFeed::One. A row with several lines holds literal data that continues on the next line.
TEST_P(MessageInfoFetch, ReadsTheItems) {
    const FetchCase& c = GetParam();
    // Installed before the constructor runs, so parse problems it logs are counted.
    LogCapture log;
    const MessageInfo info(ResponseFeed::One(ResponseFeed::Lines(c.lines)));
    EXPECT_EQ(info.Number(), c.number);
    EXPECT_EQ(info.UID(), c.uid);
    // Checking the pointer first tells an absent FLAGS item apart from an empty one.
    EXPECT_EQ(info.Flags() ? info.Flags()->Text() : QByteArray("null"), c.flags);
    EXPECT_EQ(info.InternalDate(), c.internal);
    EXPECT_EQ(info.Size(), c.size);
    // An absent envelope reads as "null". A present one is compared by its message-id only.
    EXPECT_EQ(info.Envelope() ? info.Envelope()->MessageID() : QByteArray("null"), c.messageID);
    EXPECT_EQ(log.lines().size(), c.logLines) << log.lines().join('\n').toStdString();
}

// In "body_section_literal_before_uid", {20} covers "Subject: UID 666" plus two CRLFs, which is 16
// + 4 bytes, so the UID inside the literal is never read and UID is 10. In the same way, {5}
// covers "UID 1" and gives UID 11 and size 77. 4294967296 is 2^32, one past the UID range, and is
// logged and read as 0. Twenty nines exceed 64 bits and are logged and read as 0. 2^53 is still
// exact as a double.
INSTANTIATE_TEST_SUITE_P(
    Table, MessageInfoFetch,
    testing::Values(
        FetchCase{"dovecot_listing_line",
                  {"* 12 FETCH (UID 345 FLAGS (\\Seen) INTERNALDATE \"12-Dec-2026 09:08:07 +0000\" "
                   "RFC822.SIZE 4286 " +
                   kEnvelope + ")"},
                  12,
                  345u,
                  "\\Seen",
                  "12-Dec-2026 09:08:07 +0000",
                  4286.0,
                  "<m1@example.org>",
                  0},
        FetchCase{
            "dovecot_listing_with_literal_names",
            {"* 1 FETCH (UID 1 FLAGS (\\Seen \\Recent) INTERNALDATE \"12-Dec-2026 18:46:32 +0000\" "
             "RFC822.SIZE 255 ENVELOPE (\"Sat, 12 Dec 2026 09:08:07 +0000\" \"=?UTF-8?B?SsO8cmdlbg==?= "
             "report\" (({20}",
             "Ann \"The Boss\" Smith NIL \"ann\" \"example.org\")) (({20}",
             "Ann \"The Boss\" Smith NIL \"ann\" \"example.org\")) (({20}",
             "Ann \"The Boss\" Smith NIL \"ann\" \"example.org\")) ((NIL NIL \"alice\" \"example.org\")) "
             "NIL NIL NIL \"<m1@example.org>\"))"},
            1,
            1u,
            "\\Seen \\Recent",
            "12-Dec-2026 18:46:32 +0000",
            255.0,
            "<m1@example.org>",
            0},
        FetchCase{"dovecot_header_section_between_uid_and_envelope",
                  {"* 1 FETCH (UID 1 BODY[HEADER.FIELDS (SUBJECT)] {44}",
                   "Subject: =?UTF-8?B?SsO8cmdlbg==?= report", "", " " + kEnvelope + ")"},
                  1,
                  1u,
                  "null",
                  "",
                  0.0,
                  "<m1@example.org>",
                  0},
        FetchCase{"dovecot_partial_body_after_modseq",
                  {"* 1 FETCH (MODSEQ (3) UID 1 BODY[]<0> {10}", "From: \"Ann)"},
                  1,
                  1u,
                  "null",
                  "",
                  0.0,
                  "null",
                  0},
        FetchCase{"dovecot_store_answer",
                  {"* 1 FETCH (FLAGS (\\Flagged \\Seen \\Recent))"},
                  1,
                  0u,
                  "\\Flagged \\Seen \\Recent",
                  "",
                  0.0,
                  "null",
                  0},
        FetchCase{"items_in_another_order",
                  {"* 2 FETCH (" + kEnvelope +
                   " RFC822.SIZE 10 FLAGS (\\Answered \\Seen) UID 7 "
                   "INTERNALDATE \"01-Jan-2026 00:00:00 +0100\")"},
                  2,
                  7u,
                  "\\Answered \\Seen",
                  "01-Jan-2026 00:00:00 +0100",
                  10.0,
                  "<m1@example.org>",
                  0},
        FetchCase{"unknown_item_with_list_value_before_uid",
                  {"* 3 FETCH (MODSEQ (12345) UID 8 " + kEnvelope + ")"},
                  3,
                  8u,
                  "null",
                  "",
                  0.0,
                  "<m1@example.org>",
                  0},
        FetchCase{"unknown_item_between_flags_and_envelope",
                  {"* 4 FETCH (UID 9 FLAGS () X-GM-LABELS (\\Inbox \"Work\") " + kEnvelope + ")"},
                  4,
                  9u,
                  "",
                  "",
                  0.0,
                  "<m1@example.org>",
                  0},
        FetchCase{"body_section_literal_before_uid",
                  {"* 5 FETCH (BODY[HEADER.FIELDS (SUBJECT)] {20}", "Subject: UID 666\r\n\r\n UID 10)"},
                  5,
                  10u,
                  "null",
                  "",
                  0.0,
                  "null",
                  0},
        FetchCase{"body_section_with_partial_marker",
                  {"* 6 FETCH (BODY[]<0> {5}", "UID 1 RFC822.SIZE 77 UID 11)"},
                  6,
                  11u,
                  "null",
                  "",
                  77.0,
                  "null",
                  0},
        FetchCase{"empty_literal_value",
                  {"* 7 FETCH (BODY[TEXT] {0}", " UID 12)"},
                  7,
                  12u,
                  "null",
                  "",
                  0.0,
                  "null",
                  0},
        FetchCase{"body_structure_value_skipped",
                  {"* 8 FETCH (BODY (\"TEXT\" \"PLAIN\" NIL NIL NIL \"7BIT\" 3 1) UID 13)"},
                  8,
                  13u,
                  "null",
                  "",
                  0.0,
                  "null",
                  0},
        FetchCase{"store_answer_with_flags_only",
                  {"* 9 FETCH (FLAGS (\\Deleted \\Seen))"},
                  9,
                  0u,
                  "\\Deleted \\Seen",
                  "",
                  0.0,
                  "null",
                  0},
        FetchCase{"store_answer_with_uid_after_flags",
                  {"* 9 FETCH (FLAGS (\\Deleted) UID 4000000000)"},
                  9,
                  4000000000u,
                  "\\Deleted",
                  "",
                  0.0,
                  "null",
                  0},
        FetchCase{"size_beyond_32_bits_is_exact",
                  {"* 1 FETCH (RFC822.SIZE 6000000000)"},
                  1,
                  0u,
                  "null",
                  "",
                  6000000000.0,
                  "null",
                  0},
        FetchCase{"size_of_twenty_digits_is_logged_and_read_as_0",
                  {"* 1 FETCH (RFC822.SIZE 99999999999999999999)"},
                  1,
                  0u,
                  "null",
                  "",
                  0.0,
                  "null",
                  1},
        FetchCase{"size_of_2_to_53_is_exact",
                  {"* 1 FETCH (RFC822.SIZE 9007199254740992)"},
                  1,
                  0u,
                  "null",
                  "",
                  9007199254740992.0,
                  "null",
                  0},
        FetchCase{"item_names_ignore_case",
                  {"* 1 FETCH (uid 5 flags (\\Seen) rfc822.size 3)"},
                  1,
                  5u,
                  "\\Seen",
                  "",
                  3.0,
                  "null",
                  0},
        FetchCase{"uid_past_32_bits_is_logged_and_zero",
                  {"* 1 FETCH (UID 4294967296 FLAGS (\\Seen))"},
                  1,
                  0u,
                  "\\Seen",
                  "",
                  0.0,
                  "null",
                  1},
        FetchCase{"item_repeated_keeps_the_later_value",
                  {"* 1 FETCH (UID 5 UID 6)"},
                  1,
                  6u,
                  "null",
                  "",
                  0.0,
                  "null",
                  0},
        FetchCase{"uid_without_value_ends_reading_keeping_what_was_read",
                  {"* 1 FETCH (FLAGS (\\Seen) UID)"},
                  1,
                  0u,
                  "\\Seen",
                  "",
                  0.0,
                  "null",
                  2},
        FetchCase{"unknown_item_without_value_is_logged",
                  {"* 1 FETCH (UID 3 MODSEQ)"},
                  1,
                  3u,
                  "null",
                  "",
                  0.0,
                  "null",
                  1},
        FetchCase{"envelope_without_value_gives_an_empty_envelope",
                  {"* 1 FETCH (UID 3 ENVELOPE)"},
                  1,
                  3u,
                  "null",
                  "",
                  0.0,
                  "",
                  2},
        FetchCase{"envelope_wrapped_in_an_unnamed_group",
                  {"* 1 FETCH (UID 14935 (" + kEnvelope +
                   ") FLAGS () INTERNALDATE \"07-Dec-2026 10:00:00 +0000\" RFC822.SIZE 1234)"},
                  1,
                  14935u,
                  "",
                  "07-Dec-2026 10:00:00 +0000",
                  1234.0,
                  "<m1@example.org>",
                  0},
        FetchCase{"items_in_nested_unnamed_groups",
                  {"* 2 FETCH (((UID 5 FLAGS (\\Seen)) RFC822.SIZE 9) " + kEnvelope + ")"},
                  2,
                  5u,
                  "\\Seen",
                  "",
                  9.0,
                  "<m1@example.org>",
                  0},
        FetchCase{"empty_unnamed_group_passed_over",
                  {"* 3 FETCH (UID 6 () RFC822.SIZE 9)"},
                  3,
                  6u,
                  "null",
                  "",
                  9.0,
                  "null",
                  0},
        FetchCase{
            "nothing_after_the_key_keeps_the_number", {"* 14 FETCH"}, 14, 0u, "null", "", 0.0, "null", 2}),
    [](const testing::TestParamInfo<FetchCase>& info) { return std::string(info.param.name); });

TEST(MessageInfo, AbsentResponseIsLogged) {
    LogCapture log;
    // A null response gives default values and one logged body that names the constructor.
    const MessageInfo info(nullptr);
    EXPECT_EQ(info.Number(), 0);
    EXPECT_EQ(info.UID(), 0u);
    EXPECT_EQ(info.Flags(), nullptr);
    EXPECT_EQ(info.Envelope(), nullptr);
    // Exactly one line is logged for the missing response.
    ASSERT_EQ(log.bodies().size(), 1);
    EXPECT_TRUE(
        log.bodies()[0].contains("NilObjectException error. An unexpected condition was encountered at "
                                 "MessageInfo.Constructor. ("));
}

TEST(MessageInfo, EnvelopeIsReadFromTheLine) {
    // Unlike the table rows, this line ends in CRLF, and the envelope must still be read.
    const MessageInfo info(ResponseFeed::One("* 1 FETCH (UID 1 " + kEnvelope + ")\r\n"));
    ASSERT_TRUE(info.Envelope());
    EXPECT_EQ(info.Envelope()->Subject(), "Hello");
    // Text puts the quoted display name first, followed by the mailbox and host in angle brackets.
    EXPECT_EQ(info.Envelope()->FromAddress()->Text(), "\"Ann Smith\" <ann@example.org>");
    // EmailAddress joins mailbox and host with '@' and has no display name.
    EXPECT_EQ(info.Envelope()->ToAddress()->EmailAddress(), "bob@example.net");
}

} // namespace

// Server bytes that end up in a log line (an item name without a value, a number out of range)
// never break it: no line end or other control character reaches the log.
TEST(MessageInfo, LoggedServerTextsStayOnOneLine) {
    // Each row puts a CR, an LF or the byte 0x85 inside text that the parser writes to the log: an
    // item name without a value, an out-of-range number or a body section name.
    const QList<QList<QByteArray>> rows = {
        {"* 1 FETCH (UID 5 BAD\nNAME)"},
        {"* 1 FETCH (RFC822.SIZE 99999999999999999999\x85\nX)"},
        {"* 1 FETCH (UID 99999999999\r)"},
        {"* 1 FETCH (UID 5 BODY[x\ny])"},
    };
    for (const auto& lines : rows) {
        SCOPED_TRACE(lines.first().toStdString());
        LogCapture log;
        const MessageInfo info(ResponseFeed::One(ResponseFeed::Lines(lines)));
        // Each row must log at least once, or the character check below would pass with nothing to
        // check.
        ASSERT_FALSE(log.lines().isEmpty());
        // Rejects C0 controls below 0x20, DEL and the C1 range from 0x7f to 0x9f, and U+2028, any
        // of which could break a log line.
        for (const QString& line : log.lines())
            for (const QChar c : line)
                EXPECT_FALSE(c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0) ||
                             c.unicode() == 0x2028)
                    << line.toStdString();
    }
}
