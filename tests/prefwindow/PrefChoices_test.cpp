/*
 * Tests the pure mappings behind the preferences window: interval choices and their rows, the
 * sixteen sound rows, and how stored sound numbers, intervals and notify types become rows or
 * buttons and back. An account's sound row is its stored number plus one, while an alert's row is
 * the number itself. Each row mapping gives -1 for a value without a row.
 */
#include "prefwindow/PrefChoices.h"

#include <gtest/gtest.h>

// IntervalText only joins the number and the given word, with no plural handling, so 1 and -5 come
// out as written.
TEST(PrefChoices, IntervalRowsCarryTheNumberAndTheWordAsGiven) {
    QStringList texts;
    for (const int minutes : PrefChoices::IntervalRowMinutes())
        texts << PrefChoices::IntervalText(minutes, QStringLiteral(" Minuten"));
    EXPECT_EQ(texts, QStringList({"5 Minuten", "10 Minuten", "15 Minuten", "20 Minuten", "25 Minuten",
                                  "30 Minuten"}));
    EXPECT_EQ(PrefChoices::IntervalText(1, QStringLiteral(" Minuten")), "1 Minuten");
    EXPECT_EQ(PrefChoices::IntervalText(-5, QStringLiteral(" min")), "-5 min");
}

TEST(PrefChoices, SoundRowsAreNoneSeparatorTwelveSoundsSeparatorPersonal) {
    // Row 0 holds the none text, rows 1 and 14 are separators, rows 2 to 13 are the prefix plus a
    // two-digit number (row 2 reads 01), and row 15 holds the personal text.
    const auto rows = PrefChoices::SoundRows("Geen", "Geluid ", "Personal");
    ASSERT_EQ(rows.size(), PrefChoices::SoundRowCount);
    EXPECT_EQ(rows[0], (PrefChoices::SoundRow{"Geen", false}));
    EXPECT_TRUE(rows[1].separator);
    EXPECT_EQ(rows[2].text, "Geluid 01");
    EXPECT_EQ(rows[10].text, "Geluid 09");
    EXPECT_EQ(rows[11].text, "Geluid 10");
    EXPECT_EQ(rows[13].text, "Geluid 12");
    EXPECT_TRUE(rows[14].separator);
    EXPECT_EQ(rows[15], (PrefChoices::SoundRow{"Personal", false}));
}

// A stored interval that is none of the six rows shows as a row of its own, in its place among
// them, and the row it shows saves it back unchanged (it used to show, and save, the nearest row).
TEST(PrefChoices, AStoredIntervalShowsAsItselfAndItsRowSavesItUnchanged) {
    // A stored value outside the six usual ones is inserted in numeric order. For example, 22
    // lands between 20 and 25 at row 4, and the int extremes go first or last.
    const QList<int> usual = {5, 10, 15, 20, 25, 30};
    const struct {
        const char* name;
        int stored;
        QList<int> choices;
        int row;
    } cases[] = {
        {"shortest usual", 5, usual, 0},
        {"longest usual", 30, usual, 5},
        {"one minute", 1, {1, 5, 10, 15, 20, 25, 30}, 0},
        {"between two rows", 22, {5, 10, 15, 20, 22, 25, 30}, 4},
        {"an hour", 60, {5, 10, 15, 20, 25, 30, 60}, 6},
        {"negative", -5, {-5, 5, 10, 15, 20, 25, 30}, 0},
        {"largest", 2147483647, {5, 10, 15, 20, 25, 30, 2147483647}, 6},
        {"smallest", -2147483647 - 1, {-2147483647 - 1, 5, 10, 15, 20, 25, 30}, 0},
        // A settings file without the interval: no row, and no row saves 0 again.
        {"no interval stored", 0, usual, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<int> choices = PrefChoices::IntervalChoices(c.stored);
        EXPECT_EQ(choices, c.choices);
        EXPECT_EQ(PrefChoices::IntervalRow(choices, c.stored), c.row);
        EXPECT_EQ(PrefChoices::IntervalFromRow(choices, c.row), c.stored);
        // Every row saves a value that loads back as that same row.
        for (int row = 0; row < choices.size(); ++row)
            EXPECT_EQ(PrefChoices::IntervalRow(choices, PrefChoices::IntervalFromRow(choices, row)), row);
        EXPECT_EQ(PrefChoices::IntervalFromRow(choices, int(choices.size())), 0) << "a row that is not there";
    }
    // Another row chosen stores that row's interval.
    EXPECT_EQ(PrefChoices::IntervalFromRow(PrefChoices::IntervalChoices(1), 3), 15);
}

// For accounts, -1 loads at row 0 and 14 at row 15; for alerts, 0 to 15 map to themselves. So 15
// has a row only for alerts, and 13 lands on the separator row in an account's list.
TEST(PrefChoices, AccountsStoreSoundNumbersAlertsStoreRows) {
    const struct {
        const char* name;
        int stored;
        int accountRow;
        int alertRow;
    } cases[] = {
        {"missing key (-1)", -1, 0, -1},
        {"new record (0)", 0, 1, 0},
        {"first project sound", 1, 2, 1},
        {"last project sound", 12, 13, 12},
        {"separator", 13, 14, 13},
        {"own file", 14, 15, 14},
        {"alert's own file", 15, -1, 15},
        {"far above", 99, -1, -1},
        {"far below", -2147483647 - 1, -1, -1},
        {"largest", 2147483647, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PrefChoices::AccountSoundRow(c.stored), c.accountRow);
        EXPECT_EQ(PrefChoices::AlertSoundRow(c.stored), c.alertRow);
    }
    // Saving gives back the stored value for every row, and "no row" stores "no sound".
    for (int row = 0; row < PrefChoices::SoundRowCount; ++row) {
        EXPECT_EQ(PrefChoices::AccountSoundRow(PrefChoices::AccountSoundFromRow(row)), row);
        EXPECT_EQ(PrefChoices::AlertSoundRow(PrefChoices::AlertSoundFromRow(row)), row);
    }
    // With no row chosen, an account stores -2 and an alert stores -1.
    EXPECT_EQ(PrefChoices::AccountSoundFromRow(-1), -2);
    EXPECT_EQ(PrefChoices::AlertSoundFromRow(-1), -1);
}

TEST(PrefChoices, OnlySoundRowsAndThePersonalRowDoAnything) {
    using P = PrefChoices::Preview;
    for (int row = -1; row <= 16; ++row) {
        SCOPED_TRACE(row);
        // Rows 2 to 13 play project sounds 1 to 12, since row 2 gives sound 1. Row 15 opens the
        // file chooser. Every other row, from -1 to 16, does nothing, with sound 0.
        const P expected = row >= 2 && row <= 13 ? P::ProjectSound : row == 15 ? P::ChooseFile : P::Nothing;
        EXPECT_EQ(PrefChoices::PreviewFor(row), expected);
        EXPECT_EQ(PrefChoices::ProjectSoundOfRow(row), expected == P::ProjectSound ? row - 1 : 0);
    }
}

TEST(PrefChoices, NotifyTypesWithoutAButtonShowNone) {
    // Types 0 and 3 map to their own buttons; 4 and -1 have none.
    EXPECT_EQ(PrefChoices::NotifyTypeButton(0), 0);
    EXPECT_EQ(PrefChoices::NotifyTypeButton(3), 3);
    EXPECT_EQ(PrefChoices::NotifyTypeButton(4), -1);
    EXPECT_EQ(PrefChoices::NotifyTypeButton(-1), -1);
}
