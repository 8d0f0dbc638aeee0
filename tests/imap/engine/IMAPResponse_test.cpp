/*
 * Tests IMAPResponse and the IMAPAtom tree it builds from server lines. The cases cover how words,
 * NIL, quoted strings, literals, lists and bracketed sections are tokenized, when a trailing {n}
 * announces a literal and when it is only text, the limits that refuse oversized or deeply nested
 * input, and how taken elements outlive the response. feed replays the receive loop: the first
 * line goes to the constructor, then, while Incomplete() reports an awaited literal, each literal
 * body and the line after it go to Add. render turns a tree into one compact string, so a whole
 * tree is compared as a single value, and each case also counts its log lines.
 */
#include "imap/engine/IMAPResponse.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

// A compact picture of an element tree: word, NIL, "quoted", {literal}, (list), text[section].
QByteArray render(IMAPAtom& atom) {
    // Children print in order, separated by single blanks. The key is not a child, so a response
    // renders only what follows it.
    QByteArray out;
    for (const IMAPAtomPtr& child : atom.Children()) {
        if (!out.isEmpty())
            out += ' ';
        switch (child->kind()) {
        case IMAPAtom::Kind::Word:
            out += child->Text();
            break;
        case IMAPAtom::Kind::Nil:
            out += "NIL";
            break;
        case IMAPAtom::Kind::Quoted:
            // The quotes here are render's own; the content is the tokenizer's unescaped text, so
            // a backslash-escaped quote sent inside a server string shows as a bare quote.
            out += '"' + child->Text() + '"';
            break;
        case IMAPAtom::Kind::Literal:
            // A literal body appears raw inside braces, CR LF and backslashes included, as the
            // literal cases expect.
            out += '{' + child->Text() + '}';
            break;
        case IMAPAtom::Kind::List:
            out += '(' + render(*child) + ')';
            break;
        case IMAPAtom::Kind::Section:
            // A section shows its own text, then its children in brackets. BODY[]<0> therefore
            // renders as BODY[] <0>, with the partial marker as a separate element after the
            // section.
            out += child->Text() + '[' + render(*child) + ']';
            break;
        default:
            // Any other kind, such as Root, shows as ? so an unexpected kind in a tree is visible
            // in the compared string.
            out += '?';
        }
    }
    return out;
}

// What the receive loop does: the first line, then while a literal is awaited its content and
// the line after it.
IMAPResponsePtr feed(const QList<QByteArray>& parts) {
    // parts.value(0) gives an empty array when parts is empty, so the constructor always receives
    // a line.
    auto response = std::make_shared<IMAPResponse>(parts.value(0));
    // Parts are used two at a time only while a literal is still awaited. Pairs after completion,
    // and a final unpaired part, are never added.
    for (qsizetype i = 1; i + 1 < parts.size() && response->Incomplete(); i += 2) {
        // Length must announce exactly the size of the literal about to be added.
        EXPECT_EQ(response->Length(), parts.at(i).size()) << "literal length announced";
        response->Add(parts.at(i), parts.at(i + 1));
    }
    return response;
}

// Which one of IsUntagged, IsTagged and IsContinuation must be true for a case.
enum Type { Untagged, Tagged, Continuation };

struct Case {
    const char* name;
    QList<QByteArray> parts; // first line, then literal and line pairs
    Type type;
    QByteArray tag;
    // The message number that precedes the key, 0 when there is none or when it does not fit in 32
    // bits.
    qint32 number;
    QByteArray key;
    QByteArray tree; // what follows the key
    // The exact number of log lines the case must write.
    int logLines;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class Tokenizer : public ::testing::TestWithParam<Case> {};

TEST_P(Tokenizer, BuildsTheTree) {
    const Case& c = GetParam();
    LogCapture log;
    IMAPResponsePtr r = feed(c.parts);
    // Every case ends complete, not refused, and with no literal still awaited, so the parts given
    // are exactly the ones the response asks for.
    EXPECT_FALSE(r->Incomplete());
    EXPECT_FALSE(r->Refused());
    EXPECT_EQ(r->Length(), 0);
    EXPECT_EQ(r->IsUntagged(), c.type == Untagged);
    EXPECT_EQ(r->IsTagged(), c.type == Tagged);
    EXPECT_EQ(r->IsContinuation(), c.type == Continuation);
    EXPECT_EQ(r->Tag(), c.tag);
    EXPECT_EQ(r->Number(), c.number);
    EXPECT_EQ(r->Key(), c.key);
    EXPECT_EQ(render(*r), c.tree);
    EXPECT_EQ(log.lines().size(), c.logLines) << log.lines().join('\n').toStdString();
}

// A {n} at the end of a line announces a literal only in data. After status keys such as OK, NO,
// BAD, BYE and PREAUTH, in a continuation, or in an open code other than BADCHARSET, it stays
// text; inside an open BADCHARSET code a literal is read, even with a quoted ] in the way. More
// than 100 levels of nesting in status text is kept as text, with one log line only when it sits
// inside an unknown code. Leading zeros in a length are allowed: {000000000010} reads the ten
// bytes of 6 OK done!.
const Case cases[] = {
    {"untagged_number_and_key", {"* 23 EXISTS"}, Untagged, "", 23, "EXISTS", "", 0},
    {"untagged_ok_with_section_first",
     {"* OK [UNSEEN 12] Message 12 first"},
     Untagged,
     "",
     0,
     "OK",
     "[UNSEEN 12] Message 12 first",
     0},
    {"tagged_ok", {"a7 OK LOGIN completed"}, Tagged, "a7", 0, "OK", "LOGIN completed", 0},
    {"continuation_with_word", {"+ go"}, Continuation, "", 0, "", "go", 0},
    {"bare_continuation", {"+"}, Continuation, "", 0, "", "", 0},
    {"list_with_nil_delimiter",
     {"* LIST (\\NoSelect) NIL \"a/b\""},
     Untagged,
     "",
     0,
     "LIST",
     "(\\NoSelect) NIL \"a/b\"",
     0},
    {"nil_in_any_case", {"* X nil Nil NILS"}, Untagged, "", 0, "X", "NIL NIL NILS", 0},
    {"quoted_escaped_quote", {"* X \"a\\\"b\""}, Untagged, "", 0, "X", "\"a\"b\"", 0},
    {"quoted_escaped_backslash_ends_at_next_quote", {"* X \"\\\\\" y"}, Untagged, "", 0, "X", "\"\\\" y", 0},
    {"backslash_before_other_bytes_stays_escaped_pair_unescaped",
     {"* X \"a\\b\" \\Seen w\\\\x"},
     Untagged,
     "",
     0,
     "X",
     "\"a\\b\" \\Seen w\\x",
     0},
    {"quoted_keeps_blanks_and_brackets",
     {"* X \"a (b) [c] {3}\" d"},
     Untagged,
     "",
     0,
     "X",
     "\"a (b) [c] {3}\" d",
     0},
    {"empty_quoted_string", {"* X \"\" y"}, Untagged, "", 0, "X", "\"\" y", 0},
    {"section_after_blank_has_no_text",
     {"a1 OK [READ-ONLY] done"},
     Tagged,
     "a1",
     0,
     "OK",
     "[READ-ONLY] done",
     0},
    {"section_header_fields",
     {"* 1 FETCH (BODY[HEADER.FIELDS (SUBJECT FROM)] x)"},
     Untagged,
     "",
     1,
     "FETCH",
     "(BODY[HEADER.FIELDS (SUBJECT FROM)] x)",
     0},
    {"section_with_partial_marker",
     {"* 1 FETCH (BODY[]<0> x)"},
     Untagged,
     "",
     1,
     "FETCH",
     "(BODY[] <0> x)",
     0},
    {"section_fields_with_partial_marker",
     {"* 2 FETCH (BODY[HEADER.FIELDS (FROM)]<0> {3}", "abc", ")"},
     Untagged,
     "",
     2,
     "FETCH",
     "(BODY[HEADER.FIELDS (FROM)] <0> {abc})",
     0},
    {"nested_lists",
     {"* 1 FETCH (BODYSTRUCTURE ((\"text\" \"plain\") (\"a\" NIL) \"mixed\"))"},
     Untagged,
     "",
     1,
     "FETCH",
     "(BODYSTRUCTURE ((\"text\" \"plain\") (\"a\" NIL) \"mixed\"))",
     0},
    {"literal_with_crlf_inside",
     {"* 1 FETCH (BODY[] {7}", "a\r\nb\r\nc", ")"},
     Untagged,
     "",
     1,
     "FETCH",
     "(BODY[] {a\r\nb\r\nc})",
     0},
    {"literal_content_not_unescaped",
     {"* 1 FETCH (X {4}", "\\\\\"\"", ")"},
     Untagged,
     "",
     1,
     "FETCH",
     "(X {\\\\\"\"})",
     0},
    {"literal_content_not_tokenized",
     {"* 1 FETCH (X {6}", "(\"{1}]", " Y)"},
     Untagged,
     "",
     1,
     "FETCH",
     "(X {(\"{1}]} Y)",
     0},
    {"two_literals_in_arrival_order",
     {"* 3 FETCH (A {3}", "one", " B {4}", "four", ")"},
     Untagged,
     "",
     3,
     "FETCH",
     "(A {one} B {four})",
     0},
    {"zero_length_literal_keeps_step",
     {"* 4 FETCH (A {0}", "", " B {2}", "xy", " C)"},
     Untagged,
     "",
     4,
     "FETCH",
     "(A {} B {xy} C)",
     0},
    {"literal_last_then_empty_line",
     {"* LIST () \"/\" {5}", "a/b c", ""},
     Untagged,
     "",
     0,
     "LIST",
     "() \"/\" {a/b c}",
     0},
    {"literal_ending_in_announcement_text",
     {"* 1 FETCH (X {4}", "{99}", ")"},
     Untagged,
     "",
     1,
     "FETCH",
     "(X {{99}})",
     0},
    {"literal_as_whole_subject",
     {"* 5 FETCH (ENVELOPE (NIL {5}", "Hi yo", " NIL))"},
     Untagged,
     "",
     5,
     "FETCH",
     "(ENVELOPE (NIL {Hi yo} NIL))",
     0},
    {"unclosed_quote_ends_at_literal",
     {"* 1 FETCH (X \"ab {2}", "cd", " Y)"},
     Untagged,
     "",
     1,
     "FETCH",
     "(X \"ab \" {cd} Y)",
     0},
    {"trailing_brace_in_server_text", {"* OK done }"}, Untagged, "", 0, "OK", "done }", 0},
    {"status_words_ending_in_an_announcement_are_text",
     {"* OK [ALERT] mailbox 95% full {5}"},
     Untagged,
     "",
     0,
     "OK",
     "[ALERT] mailbox 95% full {5}",
     0},
    {"empty_announcement_ending_status_words_is_text",
     {"* no busy {0}"},
     Untagged,
     "",
     0,
     "no",
     "busy {0}",
     0},
    {"tagged_refusal_ending_in_an_announcement_is_text",
     {"a1 NO [UNAVAILABLE] retry in {5}"},
     Tagged,
     "a1",
     0,
     "NO",
     "[UNAVAILABLE] retry in {5}",
     0},
    {"greeting_ending_in_an_announcement_is_text", {"* BYE busy {5}"}, Untagged, "", 0, "BYE", "busy {5}", 0},
    {"preauth_ending_in_an_announcement_is_text",
     {"* PREAUTH hi {1}"},
     Untagged,
     "",
     0,
     "PREAUTH",
     "hi {1}",
     0},
    {"continuation_ending_in_an_announcement_is_text", {"+ go {5}"}, Continuation, "", 0, "", "go {5}", 0},
    {"literal_inside_a_status_code_is_read",
     {"* NO [BADCHARSET ({5}", "UTF-8", " X)] no {3}"},
     Untagged,
     "",
     0,
     "NO",
     "[BADCHARSET ({UTF-8} X)] no {3}",
     0},
    {"literals_in_a_code_left_open_are_read",
     {"* NO [BADCHARSET ({1}", "a", " {0}", "", " X)] no"},
     Untagged,
     "",
     0,
     "NO",
     "[BADCHARSET ({a} {} X)] no",
     0},
    {"alert_code_never_closed_ending_in_an_announcement_is_text",
     {"* OK [ALERT mailbox 95% full {5}"},
     Untagged,
     "",
     0,
     "OK",
     "[ALERT mailbox 95% full {5}",
     0},
    {"any_code_but_badcharset_announces_nothing",
     {"a1 NO [UNAVAILABLE {5}"},
     Tagged,
     "a1",
     0,
     "NO",
     "[UNAVAILABLE {5}",
     0},
    {"bracket_inside_a_quoted_charset_keeps_the_code_open",
     {"* NO [BADCHARSET (\"a]b\" {5}", "UTF-8", " \"c\\\"]\" {1}", "d", ")] no {3}"},
     Untagged,
     "",
     0,
     "NO",
     "[BADCHARSET (\"a]b\" {UTF-8} \"c\"]\" {d})] no {3}",
     0},
    {"status_words_with_101_parentheses_are_text",
     {"a1 NO locked " + QByteArray(101, '(')},
     Tagged,
     "a1",
     0,
     "NO",
     "locked " + QByteArray(101, '('),
     0},
    {"status_words_with_101_brackets_are_text",
     {"* BYE busy " + QByteArray(101, '[')},
     Untagged,
     "",
     0,
     "BYE",
     "busy " + QByteArray(101, '['),
     0},
    {"unknown_code_nested_101_deep_is_text_with_one_log_line",
     {"a1 NO [X " + QByteArray(101, '(') + "] busy"},
     Tagged,
     "a1",
     0,
     "NO",
     "[X " + QByteArray(101, '(') + "] busy",
     1},
    {"continuation_text_with_101_parentheses_is_text",
     {"+ go " + QByteArray(101, '(')},
     Continuation,
     "",
     0,
     "",
     "go " + QByteArray(101, '('),
     0},

    {"braced_word_at_line_end", {"* OK see {here}"}, Untagged, "", 0, "OK", "see {here}", 0},
    {"literal_with_leading_zeros",
     {"* 6 FETCH (BODY[] {000000000010}", "6 OK done!", ")"},
     Untagged,
     "",
     6,
     "FETCH",
     "(BODY[] {6 OK done!})",
     0},
    {"empty_braces_are_no_literal", {"* OK x {}"}, Untagged, "", 0, "OK", "x {}", 0},
    {"announcement_not_at_line_end", {"* OK {5} more"}, Untagged, "", 0, "OK", "{5} more", 0},
    {"open_brace_without_literal", {"* OK a { b"}, Untagged, "", 0, "OK", "a { b", 0},
    {"closers_outside_their_element_are_text", {"* OK a) b] c}"}, Untagged, "", 0, "OK", "a) b] c}", 0},
    {"tab_is_part_of_a_word", {"* OK a\tb c"}, Untagged, "", 0, "OK", "a\tb c", 0},
    {"unclosed_list_runs_to_end",
     {"* 1 FETCH (FLAGS (\\Seen"},
     Untagged,
     "",
     1,
     "FETCH",
     "(FLAGS (\\Seen))",
     0},
    {"unclosed_quote_runs_to_end", {"* X \"a b"}, Untagged, "", 0, "X", "\"a b\"", 0},
    {"word_continues_after_nested_element", {"* X ab(cd)ef g"}, Untagged, "", 0, "X", "(cd) abef g", 0},
    {"large_uid_values_stay_text",
     {"* 1 FETCH (UID 4294967295)"},
     Untagged,
     "",
     1,
     "FETCH",
     "(UID 4294967295)",
     0},
    {"number_beyond_int32_logged", {"* 4294967296 EXISTS"}, Untagged, "", 0, "EXISTS", "", 1},
    {"empty_line_logged", {""}, Untagged, "", 0, "", "", 2},
    {"lone_star_logged", {"*"}, Untagged, "", 0, "", "", 2},
    {"nul_byte_in_word", {QByteArray("* OK a\0b", 8)}, Untagged, "", 0, "OK", QByteArray("a\0b", 3), 0},
};

// Each row's name becomes the test suffix, so names must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(ServerBytes, Tokenizer, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Response, TextJoinsFieldsAndLeavesSectionsOut) {
    // After the key come the three elements [ALERT], bad and password. Text skips the leading code
    // and returns the words.
    IMAPResponse no("a1 NO [ALERT] bad password");
    EXPECT_TRUE(no.IsNo());
    EXPECT_EQ(no.Text(), "bad password");
    // Text only reads, so those three elements are still there to take.
    EXPECT_EQ(no.Count(), 3); // Text takes nothing
    IMAPResponse ok("* OK [UNSEEN 12] Message 12 first");
    EXPECT_EQ(ok.Text(), "Message 12 first");
}

// A status response's words are for a person: brackets, parentheses, quotes and controls in
// them are no data, and nothing after them may be lost.
TEST(Response, StatusWordsAreKeptWholeAsTheServerWroteThem) {
    const struct {
        const char* name;
        QByteArray line;
        QByteArray text;
    } rows[] = {
        {"escape sequence in a refusal", "5 NO plain \x1b[31m after", "plain \x1b[31m after"},
        {"bracket later in the text", "5 NO see [RFC 3501] for more", "see [RFC 3501] for more"},
        {"code then a bracket", "5 NO [ALERT] a ]b[ c", "a ]b[ c"},
        {"unclosed parenthesis", "a1 BAD a (b c", "a (b c"},
        {"lone quote", "a1 no say \"hi", "say \"hi"},
        {"greeting at its limit", "* BYE [UNAVAILABLE] too busy (12 of 12)", "too busy (12 of 12)"},
        {"unclosed code stays", "* NO [oops it went", "[oops it went"},
        {"key alone", "a1 NO", ""},
        {"no status: fields as before", "* 3 EXISTS", ""},
        {"words ending in an announcement", "a1 NO retry in {5}", "retry in {5}"},
        {"key right before its code", "* OK[ALERT] full {5}", "full {5}"},
    };
    // A status response's Text is the rest of the line as written, after the key and any closed
    // leading code. Escape sequences, stray brackets, unclosed parentheses and lone quotes come
    // back untouched. An unclosed code is kept as part of the text, and a line with no status key
    // gives "".
    for (const auto& row : rows) {
        IMAPResponse response(row.line);
        EXPECT_EQ(response.Text(), row.text) << row.name;
    }
    // A code that held a literal: the words are those after it, not the first line's.
    EXPECT_EQ(feed({"* NO [BADCHARSET ({5}", "UTF-8", ")] unknown charset"})->Text(), "unknown charset");
    // Nor does a "]" quoted in that code end it.
    EXPECT_EQ(feed({"* NO [BADCHARSET (\"]\" {5}", "UTF-8", " \"]\")] unknown charset"})->Text(),
              "unknown charset");
    // A code nested past the limits of data is no data either: the words after it are told.
    EXPECT_EQ(IMAPResponse("a1 NO [X " + QByteArray(101, '(') + "] busy").Text(), "busy");
}

TEST(Response, StatusKeysIgnoreCase) {
    // Keys are compared without regard to case but must match whole: OKAY is not OK.
    EXPECT_TRUE(IMAPResponse("* ok hi").IsOK());
    EXPECT_TRUE(IMAPResponse("a1 No x").IsNo());
    EXPECT_TRUE(IMAPResponse("a1 bad x").IsBad());
    EXPECT_TRUE(IMAPResponse("* BYE x").IsBye());
    EXPECT_FALSE(IMAPResponse("* OKAY x").IsOK());
}

TEST(Response, ZeroLengthLiteralIsAwaitedWithItsLine) {
    // Even {0} leaves the response incomplete, because the rest of the line follows the empty
    // literal. Until then Count is 0, so no elements are visible before the response is whole.
    IMAPResponse r("* 1 FETCH (A {0}");
    EXPECT_TRUE(r.Incomplete());
    EXPECT_EQ(r.Length(), 0);
    EXPECT_EQ(r.Count(), 0);
    // The empty literal and its following line complete the list, placing the empty literal
    // between A and B.
    r.Add("", " B)");
    EXPECT_FALSE(r.Incomplete());
    EXPECT_EQ(render(r), "(A {} B)");
}

TEST(Response, AddWithoutAnnouncedLiteralIsLoggedAndIgnored) {
    LogCapture log;
    IMAPResponse r("* 1 EXISTS");
    // Add on a response that awaits no literal logs once and changes nothing: the number and the
    // element count stay as parsed.
    r.Add("abc", " more");
    EXPECT_EQ(r.Number(), 1);
    EXPECT_EQ(r.Count(), 0);
    ASSERT_EQ(log.bodies().size(), 1);
    EXPECT_EQ(log.bodies().first(),
              " Quorvane RuntimeException error. An unexpected condition was encountered at IMAPAtom.Add. "
              "(no literal is awaited)");
}

// log is the single log body the refusal must write.
struct Limit {
    const char* name;
    QByteArray line;
    QString log;
};

void PrintTo(const Limit& c, std::ostream* os) {
    *os << c.name;
}

class Limits : public ::testing::TestWithParam<Limit> {};

// A refused response exposes nothing: it is not incomplete, awaits no literal, and has no key and
// no elements.
TEST_P(Limits, RefuseTheResponseWithOneLogLine) {
    LogCapture log;
    IMAPResponse r(GetParam().line);
    EXPECT_TRUE(r.Refused());
    EXPECT_FALSE(r.Incomplete());
    EXPECT_EQ(r.Length(), 0);
    EXPECT_EQ(r.Count(), 0);
    EXPECT_EQ(r.Key(), "");
    ASSERT_EQ(log.bodies().size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_EQ(log.bodies().first(), GetParam().log);
}

// 64 MiB is 67108864 bytes, so 67108865 is one over. Leading zeros do not count toward the length:
// twenty zeros before 67108865 still report 67108865. A length too large is refused even inside a
// BADCHARSET code. 101 nested parentheses or 100000 brackets exceed the depth limit of 100. A line
// of MaxLineLength bytes plus the five-byte prefix is over the text limit of 1048576.
const Limit limits[] = {
    {"literal_over_64_MiB", "* 1 FETCH (BODY[] {67108865}",
     " Quorvane OutOfBoundsException error. An unexpected condition was encountered at IMAPAtom.Parse. "
     "(literal of 67108865 bytes refused)"},
    {"literal_of_ten_nines", "* 1 FETCH (BODY[] {9999999999}",
     " Quorvane OutOfBoundsException error. An unexpected condition was encountered at IMAPAtom.Parse. "
     "(literal of 9999999999 bytes refused)"},
    {"eleven_digits_announce_a_literal_too_large", "* LIST () \"/\" {12345678901}",
     " Quorvane OutOfBoundsException error. An unexpected condition was encountered at IMAPAtom.Parse. "
     "(literal of 12345678901 bytes refused)"},
    {"too_large_inside_a_status_code", "* NO [BADCHARSET ({12345678901}",
     " Quorvane OutOfBoundsException error. An unexpected condition was encountered at IMAPAtom.Parse. "
     "(literal of 12345678901 bytes refused)"},
    {"twenty_zeros_then_too_large", "* LIST () \"/\" {" + QByteArray(20, '0') + "67108865}",
     " Quorvane OutOfBoundsException error. An unexpected condition was encountered at IMAPAtom.Parse. "
     "(literal of 67108865 bytes refused)"},
    {"lists_nested_101_deep", "* X " + QByteArray(101, '('),
     " Quorvane StackOverflowException error. An unexpected condition was encountered at IMAPAtom.Parse. "
     "(response nested deeper than 100 levels)"},
    {"sections_nested_deeply", "* X " + QByteArray(100000, '['),
     " Quorvane StackOverflowException error. An unexpected condition was encountered at IMAPAtom.Parse. "
     "(response nested deeper than 100 levels)"},
    {"line_over_1_MiB", "* OK " + QByteArray(IMAPAtom::MaxLineLength, 'x'),
     " Quorvane OutOfBoundsException error. An unexpected condition was encountered at IMAPAtom.Parse. "
     "(response text longer than 1048576 bytes refused)"},
};

INSTANTIATE_TEST_SUITE_P(Hostile, Limits, ::testing::ValuesIn(limits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Limits, JustInsideTheBoundsIsAccepted) {
    LogCapture log;
    // A literal of exactly 67108864 bytes is accepted and awaited, with that length announced.
    IMAPResponse big("* 1 FETCH (BODY[] {67108864}");
    EXPECT_TRUE(big.Incomplete());
    EXPECT_EQ(big.Length(), 67108864);
    // 100 nested lists around y sit exactly at the depth limit and are accepted without a log
    // line.
    IMAPResponse deep("* X " + QByteArray(100, '(') + "y");
    EXPECT_FALSE(deep.Refused());
    IMAPAtomPtr atom = deep.Peek();
    int depth = 0;
    // Peek returns the first child without removing it, so each step goes one list deeper until it
    // reaches y, which has no children.
    while (atom && atom->Count() > 0) {
        atom = atom->Peek();
        ++depth;
    }
    EXPECT_EQ(depth, 100);
    EXPECT_EQ(atom->Text(), "y");
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(Limits, TextGrownPastTheBoundByLiteralLinesIsRefused) {
    LogCapture log;
    IMAPResponse r("* 1 FETCH (A {1}");
    // The first line is small, but the line after the literal brings the total past MaxLineLength.
    // The size limit therefore also applies to text arriving through Add, and the log names
    // IMAPAtom.Add.
    r.Add("x", " " + QByteArray(IMAPAtom::MaxLineLength, 'y'));
    EXPECT_TRUE(r.Refused());
    EXPECT_EQ(r.Count(), 0);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.contains("IMAPAtom.Add. (response text longer than 1048576 bytes refused)"));
}

TEST(Atom, PopOnAnEmptiedListLogsOnceAndGivesNull) {
    IMAPResponse r("* 1 FETCH (A)");
    IMAPAtomPtr list = r.Pop();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Pop()->Text(), "A");
    // Logging is captured only after the successful pops, so the counts cover just the failing
    // calls.
    LogCapture log;
    // This log line carries no reason, so it takes the short form, with no period after error.
    EXPECT_EQ(list->Pop(), nullptr);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().first(), LogCapture::fixedTime() +
                                       " Quorvane OutOfBoundsException error An unexpected condition was "
                                       "encountered at IMAPAtom.Pop.");
    EXPECT_EQ(list->Peek(), nullptr);
    EXPECT_TRUE(log.contains("at IMAPAtom.Peek."));
    // After Pop and Peek each logged once, Skip on the empty list writes the third line.
    list->Skip();
    EXPECT_EQ(log.lines().size(), 3);
}

TEST(Atom, TakenElementsOutliveTheirResponse) {
    IMAPAtomPtr list;
    {
        // In this line, index 3 of the FETCH list is the ENVELOPE list, since FLAGS, (\Seen) and
        // ENVELOPE come first.
        QByteArray line = "* 1 FETCH (FLAGS (\\Seen) ENVELOPE (\"subject\" NIL) X {3}";
        auto r = std::make_shared<IMAPResponse>(line);
        r->Add("abc", ")");
        line.fill('#'); // the caller's buffer changes; the elements keep their own bytes
        list = r->Pop();
    } // the response is gone
    ASSERT_TRUE(list);
    // The response and the line it was built from are both gone, yet the popped list still renders
    // whole, literal included.
    EXPECT_EQ(render(*list), "FLAGS (\\Seen) ENVELOPE (\"subject\" NIL) X {abc}");
    IMAPAtomPtr envelope = list->Children().at(3);
    // Dropping the outer list does not free its child: the envelope taken earlier still yields
    // subject and then NIL.
    list.reset();
    EXPECT_EQ(envelope->Pop()->Text(), "subject");
    EXPECT_EQ(envelope->Pop()->kind(), IMAPAtom::Kind::Nil);
}

TEST(Atom, BorrowedLineBytesAreCopied) {
    char buffer[] = "* 2 FETCH (X y)";
    // fromRawData does not copy, so overwriting the buffer afterward shows the constructor kept
    // its own copy of the bytes.
    IMAPResponse r(QByteArray::fromRawData(buffer, sizeof buffer - 1));
    std::fill(std::begin(buffer), std::end(buffer), '#');
    EXPECT_EQ(render(r), "(X y)");
}

TEST(Atom, BorrowedLineBytesAreCopiedWhileALiteralIsAwaited) {
    char buffer[] = "* 2 FETCH (X {1}";
    IMAPResponse r(QByteArray::fromRawData(buffer, sizeof buffer - 1));
    // Parsing resumes in Add after the buffer has been overwritten, so even the part of the line
    // still waiting for its literal must be a copy.
    std::fill(std::begin(buffer), std::end(buffer) - 1, '#');
    r.Add("z", ")");
    EXPECT_EQ(r.Number(), 2);
    EXPECT_EQ(render(r), "(X {z})");
}

TEST(Atom, FieldsKeepsNonEmptyTextsAndTakesNothing) {
    IMAPResponse r("* X (NIL \"\" \"x\" ())");
    IMAPAtomPtr list = r.Pop();
    // Fields keeps only non-empty texts, so NIL, the empty quoted string and the empty list are
    // skipped and only x remains.
    EXPECT_EQ(list->Fields(), QList<QByteArray>{"x"});
    // All four children are still there: Fields reads without taking.
    EXPECT_EQ(list->Count(), 4);
}

TEST(Atom, ChildrenIsTheElementsOwnList) {
    IMAPResponse r("* X a b c");
    // Children gives the element's own list rather than a copy, so removing index 1 drops b from
    // the response itself.
    r.Children().removeAt(1);
    EXPECT_EQ(r.Count(), 2);
    EXPECT_EQ(r.Pop()->Text(), "a");
    EXPECT_EQ(r.Pop()->Text(), "c");
}

TEST(Atom, WordConstructor) {
    // With true the text is one word: NIL in any case becomes the Nil kind with empty text.
    IMAPAtom nil("NIL", true);
    EXPECT_EQ(nil.kind(), IMAPAtom::Kind::Nil);
    EXPECT_EQ(nil.Text(), "");
    // In word mode, a backslash before a quote gives the quote and a doubled backslash gives one
    // backslash.
    IMAPAtom word("a\\\"b\\\\c", true);
    EXPECT_EQ(word.kind(), IMAPAtom::Kind::Word);
    EXPECT_EQ(word.Text(), "a\"b\\c");
    // With false the text is parsed as a root tree of elements instead.
    IMAPAtom root("x (y)", false);
    EXPECT_EQ(root.kind(), IMAPAtom::Kind::Root);
    EXPECT_EQ(render(root), "x (y)");
}

TEST(Atom, ManyLiteralsInOneResponseStayLinear) {
    // Each literal line is appended in place, so a hundred thousand announcements take no time.
    IMAPResponse r("* 1 FETCH (X {1}");
    // Each Add gives one literal and a line announcing the next, so the response stays incomplete
    // until the closing ) arrives. That makes 100000 literals and 100000 X words.
    for (int i = 0; i < 100000 && r.Incomplete(); ++i)
        r.Add("z", i + 1 < 100000 ? QByteArray(" X {1}") : QByteArray(")"));
    ASSERT_FALSE(r.Incomplete());
    IMAPAtomPtr list = r.Pop();
    // 100000 X words plus 100000 literals gives 200000 elements, and the last one is the literal
    // added with the closing line.
    EXPECT_EQ(list->Count(), 200000);
    EXPECT_EQ(list->Children().last()->kind(), IMAPAtom::Kind::Literal);
}

TEST(Atom, ManyLiteralsInAStatusCodeStayLinear) {
    // Whether a line's "{n}" still stands in the code is read from that line alone, not from
    // the whole text again.
    IMAPResponse r("* NO [BADCHARSET ({1}");
    for (int i = 0; i < 100000 && r.Incomplete(); ++i)
        r.Add("z", i + 1 < 100000 ? QByteArray(" {1}") : QByteArray(")] unknown {2}"));
    ASSERT_FALSE(r.Incomplete());
    EXPECT_EQ(r.Text(), "unknown {2}");
    IMAPAtomPtr code = r.Pop();
    // The code holds two elements, the BADCHARSET word and the list that received every literal.
    ASSERT_EQ(code->Count(), 2);
    EXPECT_EQ(code->Children().last()->Count(), 100000);
}

} // namespace
