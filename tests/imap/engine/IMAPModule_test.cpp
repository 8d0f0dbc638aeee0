/*
 * Tests the IMAPModule helpers for quoting strings into commands, escaping and its inverse,
 * splitting mailbox paths into leaf and parent, taking the UID pair out of FETCH data, forming
 * error log lines, and making server text fit a log line. The parameterized fixtures Quote, Path
 * and Uid run each table row under a LogCapture and also count the log lines that row must write.
 * That way a refusal is checked both by its result and by exactly one log line. fetchList builds
 * FETCH data through IMAPResponse, so UIDFromResponse is tested on the list form the tokenizer
 * actually produces.
 */
#include "imap/engine/IMAPModule.h"
#include "imap/engine/IMAPResponse.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

// escape chooses whether inner quotes and backslashes get a backslash in front; logged means the
// row must write exactly one log line.
struct QuoteCase {
    const char* name;
    QByteArray text;
    bool escape;
    QByteArray quoted;
    bool logged;
};

void PrintTo(const QuoteCase& c, std::ostream* os) {
    *os << c.name;
}

class Quote : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(Quote, MakesAQuotedString) {
    LogCapture log;
    // With escape on, a\"b becomes "a\\\"b" wrapped in quotes: the backslash is doubled and the
    // quote escaped. With escape off only the outer quotes are added, and an inner quote stays
    // bare.
    EXPECT_EQ(IMAPModule::Quote(GetParam().text, GetParam().escape), GetParam().quoted);
    EXPECT_EQ(log.lines().size(), GetParam().logged ? 1 : 0);
}

// A text holding CR, LF or NUL cannot be a quoted string and would split the command line:
// it is refused with a log line and gives "".
const QuoteCase quoteCases[] = {
    {"plain", "INBOX", true, "\"INBOX\"", false},
    {"empty", "", false, "\"\"", false},
    {"inner_quote_escaped", "a\"b", true, "\"a\\\"b\"", false},
    {"inner_quote_bare_without_escape", "a\"b", false, "\"a\"b\"", false},
    {"backslash_escaped_once", "a\\\"b", true, "\"a\\\\\\\"b\"", false},
    {"cr_refused", "pass\rword", true, "", true},
    {"lf_refused_without_escape", "a\nA2 DELETE INBOX", false, "", true},
    {"nul_refused", QByteArray("a\0b", 3), true, "", true},
};

// Every refusing row (CR, LF or NUL) expects the empty result "" whether escape is on or off, so
// escaping never rescues a line break.
INSTANTIATE_TEST_SUITE_P(Texts, Quote, ::testing::ValuesIn(quoteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// bodies() holds each log line without the leading time that lines() carries, as
// ErrorLog.BothForms shows. So the whole wording can be compared here: exception name, the place,
// and the reason in parentheses.
TEST(Quote, RefusalNamesTheReason) {
    LogCapture log;
    IMAPModule::Quote("a\r\nb", true);
    ASSERT_EQ(log.bodies().size(), 1);
    EXPECT_EQ(log.bodies().first(),
              " Quorvane UnsupportedFormatException error. An unexpected condition was "
              "encountered at IMAPModule.Quote. (CR, LF or NUL refused in a quoted string)");
}

TEST(Quote, FixQuotesUndoesEscapeQuotes) {
    // The texts are chosen so that a naive unescape would go wrong: runs of backslashes next to
    // quotes, a lone trailing backslash, and quotes right after backslashes.
    const QByteArray texts[] = {"",     "plain", "a\"b",         "\\",        "\\\\",
                                "\\\"", "\"\\",  "x\\\\\"y\"\\", "\"\"\\\\\\"};
    for (const QByteArray& text : texts)
        EXPECT_EQ(IMAPModule::FixQuotes(IMAPModule::EscapeQuotes(text)), text) << text.constData();
    // Escaping doubles each backslash and puts one backslash before each quote; nothing else
    // changes.
    EXPECT_EQ(IMAPModule::EscapeQuotes("a\\b\"c"), "a\\\\b\\\"c");
}

TEST(Quote, GetBefore) {
    // GetBefore returns what precedes the first occurrence of the marker. A missing marker and a
    // marker at position 0 both give "", so callers cannot tell those two cases apart from the
    // result.
    EXPECT_EQ(IMAPModule::GetBefore("12}rest}", "}"), "12");
    EXPECT_EQ(IMAPModule::GetBefore("no brace", "}"), "");
    EXPECT_EQ(IMAPModule::GetBefore("}x", "}"), "");
}

// leaf is what NameFromPath must return and parent what ParentMailbox must return for the same
// path and delimiter.
struct PathCase {
    const char* name;
    QByteArray path;
    QByteArray delimiter;
    QByteArray leaf;
    QByteArray parent;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class Path : public ::testing::TestWithParam<PathCase> {};

TEST_P(Path, SplitsLeafAndParent) {
    LogCapture log;
    EXPECT_EQ(IMAPModule::NameFromPath(GetParam().path, GetParam().delimiter), GetParam().leaf);
    EXPECT_EQ(IMAPModule::ParentMailbox(GetParam().path, GetParam().delimiter), GetParam().parent);
    // Path splitting never logs, even for an empty path or an empty delimiter.
    EXPECT_TRUE(log.lines().isEmpty());
}

// Only one trailing delimiter is dropped: a/b/c/ gives c under a/b, but a/b// gives an empty leaf
// under a/b. An empty delimiter treats the whole path as a single level with no parent. A doubled
// delimiter before the leaf stays in the parent, so a//b has parent a/.
const PathCase pathCases[] = {
    {"three_levels", "a/b/c", "/", "c", "a/b"},
    {"trailing_delimiter", "a/b/c/", "/", "c", "a/b"},
    {"one_level", "INBOX", "/", "INBOX", ""},
    {"delimiter_then_leaf", "/leaf", "/", "leaf", ""},
    {"two_trailing_delimiters", "a/b//", "/", "", "a/b"},
    {"double_delimiter_before_leaf", "a//b", "/", "b", "a/"},
    {"dot_delimiter", "INBOX.Sent.2024", ".", "2024", "INBOX.Sent"},
    {"no_delimiter_reported", "a/b", "", "a/b", ""},
    {"empty_path", "", "/", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Paths, Path, ::testing::ValuesIn(pathCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Parses a made-up untagged FETCH line and pops the first element after the key, which is the
// parenthesized item list.
IMAPAtomPtr fetchList(const QByteArray& items) {
    IMAPResponse r("* 1 FETCH (" + items + ")");
    return r.Pop();
}

// Flattens the list for comparison: each nested list is shown as () whatever it holds, so FLAGS
// (\Seen) appears as FLAGS ().
QByteArray texts(IMAPAtom& list) {
    QByteArray out;
    for (const IMAPAtomPtr& child : list.Children())
        out += (out.isEmpty() ? "" : " ") + (child->kind() == IMAPAtom::Kind::List ? "()" : child->Text());
    return out;
}

// left is the flattened list after UIDFromResponse has run; logged marks rows where a bad value is
// dropped with one log line.
struct UidCase {
    const char* name;
    QByteArray items;
    quint32 uid;
    QByteArray left;
    bool logged;
};

void PrintTo(const UidCase& c, std::ostream* os) {
    *os << c.name;
}

class Uid : public ::testing::TestWithParam<UidCase> {};

TEST_P(Uid, TakesThePairOut) {
    LogCapture log;
    IMAPAtomPtr list = fetchList(GetParam().items);
    // The UID name and its value leave the list whether or not the value is accepted. In
    // above_32_bits_dropped, UID 4294967296 X returns 0 and leaves only X.
    EXPECT_EQ(IMAPModule::UIDFromResponse(*list), GetParam().uid);
    EXPECT_EQ(texts(*list), GetParam().left);
    EXPECT_EQ(log.lines().size(), GetParam().logged ? 1 : 0);
}

const UidCase uidCases[] = {
    {"middle_of_list", "FLAGS (\\Seen) UID 42 RFC822.SIZE 100", 42, "FLAGS () RFC822.SIZE 100", false},
    {"absent_takes_nothing", "FLAGS (\\Seen) RFC822.SIZE 100", 0, "FLAGS () RFC822.SIZE 100", false},
    {"largest_unsigned_32_bit", "UID 4294967295", 4294967295u, "", false},
    {"above_32_bits_dropped", "UID 4294967296 X", 0, "X", true},
    {"zero_dropped", "UID 0", 0, "", true},
    {"not_a_number_dropped", "UID -5", 0, "", true},
    {"lower_case_name", "uid 7", 7, "", false},
};

// Rows show the accepted range is 1 to 4294967295: zero, values over 32 bits and non-numbers give
// 0 with one log line, and the name matches without regard to case.
INSTANTIATE_TEST_SUITE_P(FetchData, Uid, ::testing::ValuesIn(uidCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With UID as the last element there is no value to take. The exception reaches the caller instead
// of being logged, and the name has already been removed, leaving FLAGS and its list.
TEST(Uid, MissingValueFailsIntoTheCaller) {
    IMAPAtomPtr list = fetchList("FLAGS () UID");
    EXPECT_THROW(IMAPModule::UIDFromResponse(*list), OutOfBoundsException);
    EXPECT_EQ(list->Count(), 2); // "UID" itself is gone
}

// The value is a quoted string holding CR LF and is too large for 32 bits. The log body shows
// those two bytes as ? so the line cannot be split.
TEST(Uid, OutOfRangeLogLineIsSafe) {
    LogCapture log;
    IMAPAtomPtr list = fetchList("UID \"99999999999\r\nfake\"");
    EXPECT_EQ(IMAPModule::UIDFromResponse(*list), 0u);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.bodies().first(),
              " Quorvane OutOfBoundsException error. An unexpected condition was encountered "
              "at IMAPModule.UIDFromResponse. (UID \"99999999999??fake\" out of range, dropped)");
}

// The two forms differ by the reason. Without one, error has no period and the line ends after the
// place. With one, error gets a period and the reason closes the line in parentheses.
TEST(ErrorLog, BothForms) {
    LogCapture log;
    IMAPModule::HandleError(NilObjectException(), "MessageInfo.Parse");
    IMAPModule::HandleError(KeyNotFoundException("no such key"), "IMAPSocket.Select");
    // lines() entries begin with the value fixedTime returns, so whole lines including the time
    // can be compared.
    const QString time = LogCapture::fixedTime();
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_EQ(log.lines().at(0), time + " Quorvane NilObjectException error An unexpected condition was "
                                        "encountered at MessageInfo.Parse.");
    EXPECT_EQ(log.lines().at(1), time + " Quorvane KeyNotFoundException error. An unexpected condition was "
                                        "encountered at IMAPSocket.Select. (no such key)");
}

TEST(ErrorLog, ErrorTypeNamesEveryKind) {
    // Each exception type maps to its own class name; RuntimeException is the last of these
    // checks.
    EXPECT_EQ(IMAPModule::ErrorType(IllegalCastException()), "IllegalCastException");
    EXPECT_EQ(IMAPModule::ErrorType(KeyNotFoundException()), "KeyNotFoundException");
    EXPECT_EQ(IMAPModule::ErrorType(NilObjectException()), "NilObjectException");
    EXPECT_EQ(IMAPModule::ErrorType(OutOfBoundsException()), "OutOfBoundsException");
    EXPECT_EQ(IMAPModule::ErrorType(OutOfMemoryException()), "OutOfMemoryException");
    EXPECT_EQ(IMAPModule::ErrorType(RegExException()), "RegExException");
    EXPECT_EQ(IMAPModule::ErrorType(RegExSearchPatternException()), "RegExSearchPatternException");
    EXPECT_EQ(IMAPModule::ErrorType(ShellNotRunningException()), "ShellNotRunningException");
    EXPECT_EQ(IMAPModule::ErrorType(StackOverflowException()), "StackOverflowException");
    EXPECT_EQ(IMAPModule::ErrorType(TypeMismatchException()), "TypeMismatchException");
    EXPECT_EQ(IMAPModule::ErrorType(UnsupportedFormatException()), "UnsupportedFormatException");
    EXPECT_EQ(IMAPModule::ErrorType(RuntimeException()), "RuntimeException");
}

TEST(ErrorLog, GuardLogsAndReturnsTheDefault) {
    LogCapture log;
    // Guard runs the lambda and catches the std::out_of_range it throws. It logs that as
    // OutOfBoundsException with the exception's text as the reason, and returns 0 in place of the
    // int the lambda never produced.
    const int value = IMAPModule::Guard("Demo.Method", []() -> int { throw std::out_of_range("index 3"); });
    EXPECT_EQ(value, 0);
    ASSERT_EQ(log.bodies().size(), 1);
    EXPECT_EQ(log.bodies().first(), " Quorvane OutOfBoundsException error. An unexpected condition was "
                                    "encountered at Demo.Method. (index 3)");
}

} // namespace

// Server text in a log line can neither break the line nor run on: control characters of
// every kind and the Unicode separators become "?", and the text is cut to 40 bytes.
TEST(IMAPModule, LoggableTextNeverBreaksALine) {
    // Each row pairs raw server bytes with the string Loggable must give. A multi-byte separator
    // such as U+0085, U+2028 or U+2029 becomes a single ? rather than one per byte.
    const struct {
        const char* name;
        QByteArray text;
        QString shown;
    } rows[] = {
        {"bare LF inside an item name", "BAD\nNAME", "BAD?NAME"},
        {"CR, NUL, tab and DEL", QByteArray("a\rb\0c\td\x7f", 8), "a?b?c?d?"},
        {"next line (U+0085)", "a\xc2\x85z", "a?z"},
        {"line and paragraph separators", "a\xe2\x80\xa8z\xe2\x80\xa9", "a?z?"},
        {"other text stays", "caf\xc3\xa9 [ALERT]", QString::fromUtf8("caf\xc3\xa9 [ALERT]")},
        {"cut to 40 bytes", QByteArray(50, 'x'), QString(40, 'x')},
    };
    for (const auto& row : rows) {
        // Tags any failing comparison with the row's name, since the loop gives every row the same
        // line.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IMAPModule::Loggable(row.text), row.shown);
    }
}

// A shown text cut to a number of bytes never ends in half a UTF-8 character; a character that
// fits whole is kept, and bytes that are no UTF-8 are cut where they fall.
TEST(IMAPModule, CutAtCharacterKeepsWholeCharactersOnly) {
    // most is the byte limit passed to CutAtCharacter; cut is the expected prefix.
    const struct {
        const char* name;
        QByteArray text;
        qsizetype most;
        QByteArray cut;
    } rows[] = {
        {"short text stays whole", "abc", 5, "abc"},
        {"ASCII is cut at the limit", "abcdef", 4, "abcd"},
        {"two-byte character split by the limit goes", "ab\xc3\xa9z", 3, "ab"},
        {"two-byte character ending at the limit stays", "ab\xc3\xa9z", 4, "ab\xc3\xa9"},
        {"three-byte character split after its first byte goes", "a\xe2\x82\xac", 2, "a"},
        {"three-byte character split after its second byte goes", "a\xe2\x82\xac", 3, "a"},
        {"four-byte character split after its third byte goes", "a\xf0\x9f\x98\x80", 4, "a"},
        {"four-byte character ending at the limit stays", "a\xf0\x9f\x98\x80z", 5, "a\xf0\x9f\x98\x80"},
        {"Latin-1 bytes are cut where they fall", "\xe9\xe9\xe9\xe9", 2, "\xe9\xe9"},
        {"stray continuation bytes are cut where they fall", "\x80\x80\x80\x80\x80", 4, "\x80\x80\x80\x80"},
    };
    // For example, ab\xc3\xa9z at 3 bytes would end right after the lead byte \xc3, so the cut
    // falls back to ab; at 4 the two-byte character fits and stays. Bytes that are not UTF-8,
    // Latin-1 or stray continuations, are cut exactly at the limit.
    for (const auto& row : rows)
        EXPECT_EQ(IMAPModule::CutAtCharacter(row.text, row.most), row.cut) << row.name;
}
