/*
 * Tests TrayBadge::Text with a table. Plain ASCII digits show in full up to 9999, as whole
 * thousands rounded down with "k" from 10000 to 99999, and as "99k+" above that, however many
 * digits there are. Leading zeros are dropped, and any other text, including signed numbers and
 * non-ASCII digits, comes back unchanged.
 */
#include "platform/TrayBadge.h"

#include <gtest/gtest.h>

namespace {

struct BadgeCase {
    const char* name;
    const char* title;
    const char* badge;
};

class Badge : public ::testing::TestWithParam<BadgeCase> {};

// Both title and badge are UTF-8 and are decoded before comparing.
TEST_P(Badge, ShowsEveryDigitOrAShortFormThatReadsTrue) {
    EXPECT_EQ(TrayBadge::Text(QString::fromUtf8(GetParam().title)), QString::fromUtf8(GetParam().badge));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Badge,
    ::testing::Values(
        BadgeCase{"NoCountNoBadge", "", ""}, BadgeCase{"One", "1", "1"}, BadgeCase{"TwoDigits", "99", "99"},
        BadgeCase{"ThreeDigits", "999", "999"}, BadgeCase{"FourDigitsAllKept", "1000", "1000"},
        BadgeCase{"LargestInFull", "9999", "9999"}, BadgeCase{"FirstShortForm", "10000", "10k"},
        BadgeCase{"ThousandsNeverRoundedUp", "12999", "12k"}, BadgeCase{"IssueExample", "12345", "12k"},
        BadgeCase{"LastThousands", "99999", "99k"}, BadgeCase{"SixDigitsCapped", "100000", "99k+"},
        BadgeCase{"SixDigits", "123456", "99k+"}, BadgeCase{"LargestUnsigned32", "4294967295", "99k+"},
        BadgeCase{"BeyondSixtyFourBits", "123456789012345678901234567890", "99k+"},
        BadgeCase{"LeadingZerosDropped", "0012", "12"}, BadgeCase{"Zero", "0", "0"},
        BadgeCase{"OtherTextAsItStands", "n/a", "n/a"}, BadgeCase{"SignedIsNotACount", "-5", "-5"},
        BadgeCase{"NonAsciiDigitsAreNotACount", "١٢٣٤٥", "١٢٣٤٥"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
