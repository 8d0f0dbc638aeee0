// Texts from a server as the program shows them: no control character, no reordering of what
// follows, no more than the limit.

#include "platform/ShownText.h"
#include "support/QtPrinters.h"

#include <QTextBoundaryFinder>
#include <gtest/gtest.h>

namespace {

const QString FSI(ShownText::FirstStrongIsolate);
const QString PDI(ShownText::PopDirectionalIsolate);
const QString Ellipsis(ShownText::Ellipsis);
const QString Smile = QString::fromUcs4(U"\U0001F600");

struct ShownCase {
    const char* name;
    QString text;
    QString shown;
};

class ShownTexts : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownTexts, AsShown) {
    const ShownCase& c = GetParam();
    const QString shown = ShownText::Of(c.text);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(ShownText::Plain(shown), c.shown.isEmpty() ? QString() : c.shown.mid(1, c.shown.size() - 2));
    // Whatever came in: no half of a surrogate pair, no more than the limit in clusters.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown.at(i).isHighSurrogate()) {
            EXPECT_TRUE(i + 1 < shown.size() && shown.at(i + 1).isLowSurrogate()) << i;
        }
        if (shown.at(i).isLowSurrogate()) {
            EXPECT_TRUE(i > 0 && shown.at(i - 1).isHighSurrogate()) << i;
        }
    }
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, ShownText::Plain(shown));
    int count = 0;
    while (clusters.toNextBoundary() > 0)
        ++count;
    EXPECT_LE(count, ShownText::Limit);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShownTexts,
    ::testing::Values(
        ShownCase{"PlainTextIsOnlyIsolated", "Ann Lee", FSI + "Ann Lee" + PDI},
        ShownCase{"EmptyStaysEmpty", "", ""},
        // U+202E would show "ecilA" as "Alice" and turn what follows it round.
        ShownCase{"RloSenderShowsInOrder", QString(QChar(0x202E)) + "ecilA", FSI + "ecilA" + PDI},
        ShownCase{"EveryEmbeddingAndIsolateControlRemoved",
                  QString::fromUcs4(U"a\u202Ab\u202Bc\u202Cd\u202De\u2066f\u2067g\u2068h\u2069i"),
                  FSI + "abcdefghi" + PDI},
        ShownCase{"RightToLeftNameKeptAndIsolated", QString::fromUcs4(U"\u05E9\u05DC\u05D5\u05DD 42"),
                  FSI + QString::fromUcs4(U"\u05E9\u05DC\u05D5\u05DD 42") + PDI},
        ShownCase{"LineBreakInSubject", "Hi\r\nFrom: boss", FSI + "Hi  From: boss" + PDI},
        ShownCase{"LineAndParagraphSeparators", QString::fromUcs4(U"a\u2028b\u2029c"), FSI + "a b c" + PDI},
        ShownCase{"NulHidesTheRest", QString::fromUtf8("safe\0hidden", 11), FSI + "safe hidden" + PDI},
        ShownCase{"TabEscapeDelAndC1",
                  QString::fromUcs4(U"a\tb\x1B[31mc\x7F"
                                    U"d\u0085e\u009Bf"),
                  FSI + "a b [31mc d e f" + PDI},
        ShownCase{"TenKilobyteName", QString(10240, 'x'), FSI + QString(199, 'x') + Ellipsis + PDI},
        ShownCase{"ExactlyTheLimitIsKept", QString(200, 'y'), FSI + QString(200, 'y') + PDI},
        ShownCase{"SurrogatePairAtTheCap", QString(198, 'a') + Smile + Smile + "b",
                  FSI + QString(198, 'a') + Smile + Ellipsis + PDI},
        ShownCase{"SurrogatePairAsTheLastKeptCluster", QString(199, 'a') + Smile,
                  FSI + QString(199, 'a') + Smile + PDI},
        ShownCase{"LetterWithItsMarksCountsOnce", QString(199, 'a') + QString::fromUcs4(U"e\u0301\u0302"),
                  FSI + QString(199, 'a') + QString::fromUcs4(U"e\u0301\u0302") + PDI},
        // One letter under thousands of marks would draw a tower: it is cut within.
        ShownCase{"OneClusterOverTheBudget", "e" + QString(5000, QChar(0x0301)),
                  FSI + "e" + QString(799, QChar(0x0301)) + Ellipsis + PDI},
        ShownCase{"HalfASurrogatePairBecomesTheReplacementMark", QString("a") + QChar(0xD83D) + "b",
                  FSI + "a" + QChar(QChar::ReplacementCharacter) + "b" + PDI},
        ShownCase{"OnlyControlsLeaveNothing", QString(QChar(0x202E)), ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// Menu titles: "&" would mark a shortcut and a tab would start the shortcut column; the status
// menu and the account submenus escape alike.
TEST(MenuTitles, ShowTheTextAsItIs) {
    EXPECT_EQ(ShownText::MenuTitle("Tom & Jerry"), "Tom && Jerry");
    EXPECT_EQ(ShownText::MenuTitle("&&"), "&&&&");
    EXPECT_EQ(ShownText::MenuTitle("a\tb"), "a b");
    EXPECT_EQ(ShownText::MenuTitle(""), "");
}

} // namespace
