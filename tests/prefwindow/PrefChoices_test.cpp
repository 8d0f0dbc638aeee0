#include "prefwindow/PrefChoices.h"

#include <gtest/gtest.h>

TEST(PrefChoices, IntervalRowsCarryTheNumberAndTheWordAsGiven) {
    EXPECT_EQ(
        PrefChoices::IntervalRowTexts(QStringLiteral(" Minuten")),
        QStringList({"5 Minuten", "10 Minuten", "15 Minuten", "20 Minuten", "25 Minuten", "30 Minuten"}));
}

TEST(PrefChoices, SoundRowsAreNoneSeparatorTwelveSoundsSeparatorPersonal) {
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

TEST(PrefChoices, IntervalShowsTheNearestRowAndSavingStoresWhatIsShown) {
    const struct {
        const char* name;
        int minutes;
        int row;
    } cases[] = {
        {"no interval stored", 0, -1},
        {"negative", -5, -1},
        {"shortest", 5, 0},
        {"longest", 30, 5},
        {"below the first row", 1, 0},
        {"just under a half step", 7, 0},
        {"just over a half step", 8, 1},
        {"between 20 and 25", 22, 3},
        {"above the last row", 60, 5},
        {"huge", 2147483647, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PrefChoices::IntervalRow(c.minutes), c.row);
    }
    for (int row = 0; row < PrefChoices::IntervalRowCount; ++row)
        EXPECT_EQ(PrefChoices::IntervalRow(PrefChoices::IntervalFromRow(row)), row);
    EXPECT_EQ(PrefChoices::IntervalFromRow(-1), 0);
}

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
    EXPECT_EQ(PrefChoices::AccountSoundFromRow(-1), -2);
    EXPECT_EQ(PrefChoices::AlertSoundFromRow(-1), -1);
}

TEST(PrefChoices, OnlySoundRowsAndThePersonalRowDoAnything) {
    using P = PrefChoices::Preview;
    for (int row = -1; row <= 16; ++row) {
        SCOPED_TRACE(row);
        const P expected = row >= 2 && row <= 13 ? P::ProjectSound : row == 15 ? P::ChooseFile : P::Nothing;
        EXPECT_EQ(PrefChoices::PreviewFor(row), expected);
        EXPECT_EQ(PrefChoices::ProjectSoundOfRow(row), expected == P::ProjectSound ? row - 1 : 0);
    }
}

TEST(PrefChoices, NotifyTypesWithoutAButtonShowNone) {
    EXPECT_EQ(PrefChoices::NotifyTypeButton(0), 0);
    EXPECT_EQ(PrefChoices::NotifyTypeButton(3), 3);
    EXPECT_EQ(PrefChoices::NotifyTypeButton(4), -1);
    EXPECT_EQ(PrefChoices::NotifyTypeButton(-1), -1);
}
