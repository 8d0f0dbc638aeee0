/*
 * Tests TextTable. Parse reads lines of the form key = "text" into a map; it skips comments, blank
 * lines and malformed lines, and reports each malformed line by its 1-based number. Lookup
 * searches the tables named after the languages, in order, within a folder set for tests, and
 * returns the caller's default when no table has the key. The fixture points that folder at a
 * temporary directory and clears both the folder and the languages in TearDown, so later tests see
 * the defaults.
 */
#include "platform/TextTable.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
struct ParseCase {
    const char* name;
    QByteArray table;
    QString key;
    // A null string means the key must be absent, which differs from the empty text expected in
    // "empty_text".
    QString expected; // null: the key is absent
};
// Lets gtest print only the case name instead of the raw table bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class TextTableParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(TextTableParse, ReadsTheEntry) {
    const auto& c = GetParam();
    QStringList problems;
    const auto entries = TextTable::Parse(c.table, &problems);
    if (c.expected.isNull())
        EXPECT_FALSE(entries.contains(c.key));
    else
        EXPECT_EQ(entries.value(c.key), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextTableParse,
    ::testing::Values(ParseCase{"plain", "A.b = \"text\"\n", "A.b", "text"},
                      ParseCase{"blanks_at_both_ends_kept", "A.b=\" gestart \"", "A.b", " gestart "},
                      ParseCase{"escapes", R"(A.b = "say \"hi\"\\\n\tx")", "A.b", "say \"hi\"\\\n\tx"},
                      ParseCase{"equals_inside_text", "A.b = \"a = b\"", "A.b", "a = b"},
                      ParseCase{"empty_text", "A.b = \"\"", "A.b", ""},
                      ParseCase{"crlf_lines", "A.a = \"1\"\r\nA.b = \"2\"\r\n", "A.b", "2"},
                      ParseCase{"byte_order_mark",
                                "\xef\xbb\xbf"
                                "A.b = \"x\"",
                                "A.b", "x"},
                      ParseCase{"utf8", "A.b = \"\xe2\x8c\xa6 Bladeren\"", "A.b", "\u2326 Bladeren"},
                      ParseCase{"later_entry_wins", "A.b = \"1\"\nA.b = \"2\"", "A.b", "2"},
                      ParseCase{"comment_line", "# A.b = \"x\"", "A.b", QString()},
                      ParseCase{"unquoted_text_skipped", "A.b = text", "A.b", QString()},
                      ParseCase{"unclosed_quote_skipped", "A.b = \"text", "A.b", QString()},
                      ParseCase{"text_after_quote_skipped", "A.b = \"x\" y", "A.b", QString()},
                      ParseCase{"unknown_escape_skipped", "A.b = \"\\q\"", "A.b", QString()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextTable, MalformedLinesAreReportedByNumberAndTheRestIsRead) {
    QStringList problems;
    const auto entries = TextTable::Parse(
        "# texts\n\nA.a = \"1\"\nno equals here\n = \"no key\"\nA.b = 2\nA.c = \"3\"\n", &problems);
    EXPECT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.value("A.c"), "3");
    ASSERT_EQ(problems.size(), 3);
    EXPECT_TRUE(problems[0].startsWith("line 4:"));
    EXPECT_TRUE(problems[1].startsWith("line 5:"));
    EXPECT_TRUE(problems[2].startsWith("line 6:"));
}

class TextTableLookup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Every lookup in this fixture reads from the temporary folder.
        TextTable::SetFolderForTests(dir.path());
    }
    void TearDown() override {
        TextTable::SetFolderForTests(QString());
        TextTable::SetLanguagesForTests({});
    }
    void write(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir dir;
};

// nl_BE supplies A.regional and nl supplies A.general; fr has no file and is passed over; de
// supplies A.other. A key found nowhere returns the default unchanged, blanks included.
TEST_F(TextTableLookup, TheFirstLanguageWithTheKeyWinsElseTheDefault) {
    write("nl_BE.txt", "A.regional = \"BE\"\n");
    write("nl.txt", "A.regional = \"NL\"\nA.general = \"nl\"\n");
    write("de.txt", "A.other = \"de\"\n");
    TextTable::SetLanguagesForTests({"nl_BE", "nl", "fr", "de"});
    EXPECT_EQ(TextTable::Lookup("A.regional", "x"), "BE");
    EXPECT_EQ(TextTable::Lookup("A.general", "x"), "nl");
    EXPECT_EQ(TextTable::Lookup("A.other", "x"), "de");
    EXPECT_EQ(TextTable::Lookup("A.missing", " default "), " default ");
}

TEST_F(TextTableLookup, NoTableGivesTheDefaultAndABadTableIsLoggedOnce) {
    TextTable::SetLanguagesForTests({"xx"});
    EXPECT_EQ(TextTable::Lookup("A.b", "d"), "d");
    write("yy.txt", "A.b = \"ok\"\nbroken\n");
    TextTable::SetLanguagesForTests({"yy"});
    LogCapture log;
    EXPECT_EQ(TextTable::Lookup("A.b", "d"), "ok");
    EXPECT_EQ(TextTable::Lookup("A.c", "d"), "d");
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].contains("yy.txt, line 2")) << log.lines()[0].toStdString();
}

// None of these names yields an entry, even though sub/y.txt and x.txt exist, so the default comes
// back.
TEST_F(TextTableLookup, LanguageNamesNeverLeaveTheFolder) {
    write("x.txt", "A.b = \"inside\"\n");
    QDir(dir.path()).mkdir("sub");
    write("sub/y.txt", "A.b = \"elsewhere\"\n");
    TextTable::SetLanguagesForTests({"sub/y", "../x", ".x"});
    EXPECT_EQ(TextTable::Lookup("A.b", "d"), "d");
}

// Each entry uses '_' and never '-', and its bare language must appear at or after it. For
// example, nl_BE at index 0 needs nl to be present and not earlier.
TEST(TextTableLanguages, ComeFromTheUsersLocaleWithTheBareLanguageAfterTheRegionalOne) {
    const QStringList languages = TextTable::Languages();
    ASSERT_FALSE(languages.isEmpty());
    for (qsizetype i = 0; i < languages.size(); ++i) {
        EXPECT_FALSE(languages[i].contains(u'-'));
        const QString bare = languages[i].section(u'_', 0, 0);
        EXPECT_GE(languages.indexOf(bare), i);
    }
}
} // namespace
