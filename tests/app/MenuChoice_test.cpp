#include "app/StatusMenuPlan.h"

#include <gtest/gtest.h>

namespace {
struct Case {
    const char* name;
    qint64 tag;
    const char* account;
    MenuChoice expected;
};

const Case kCases[] = {
    {"About", 1, "", MenuChoice::About},
    {"Check Now", 2, "", MenuChoice::CheckNow},
    {"Preferences", 3, "", MenuChoice::Preferences},
    {"Quit", 4, "", MenuChoice::Quit},
    {"account item without submenu (first account)", 5, "", MenuChoice::Nothing},
    {"account item without submenu (later account)", 12, "", MenuChoice::Nothing},
    {"Browse item", -1, "ann@example.org", MenuChoice::Browse},
    {"subject item with UID 1 fetches, never About", 1, "ann@example.org", MenuChoice::FetchMessage},
    {"subject item with UID 4 fetches, never Quit", 4, "ann@example.org", MenuChoice::FetchMessage},
    {"subject item with a large UID", 4294967295LL, "ann@example.org", MenuChoice::FetchMessage},
    {"item with an address and no usable UID", 0, "ann@example.org", MenuChoice::Nothing},
    {"item with no address and no tag", 0, "", MenuChoice::Nothing},
};
} // namespace

TEST(MenuChoice, TagAndAddressDecideWhatAnItemDoes) {
    for (const Case& c : kCases)
        EXPECT_EQ(DecideMenuChoice(c.tag, QString::fromUtf8(c.account)), c.expected) << c.name;
}
