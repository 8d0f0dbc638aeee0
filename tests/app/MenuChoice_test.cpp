/*
 * Checks DecideMenuChoice against a table of item kinds and tags. For command items the tag picks
 * the command; for subject items the tag is a message UID to fetch; every other kind acts only as
 * its kind says. The table holds UIDs equal to the command tags, so a subject item can never be
 * taken for a command.
 */
#include "app/StatusMenuPlan.h"

#include <gtest/gtest.h>

namespace {
struct Case {
    const char* name;
    MenuItemKind kind;
    qint64 tag;
    MenuChoice expected;
};

using K = MenuItemKind;
// Tags 0 and 4294967296 fall outside the UIDs that fetch, while 4294967295, the largest 32-bit
// value, still fetches. An item of kind None does nothing, whatever its tag.
const Case kCases[] = {
    {"About", K::Command, 1, MenuChoice::About},
    {"Check Now", K::Command, 2, MenuChoice::CheckNow},
    {"Preferences", K::Command, 3, MenuChoice::Preferences},
    {"Quit", K::Command, 4, MenuChoice::Quit},
    {"command item with an unknown tag", K::Command, 9, MenuChoice::Nothing},
    {"account item without submenu (first account)", K::Account, 5, MenuChoice::Nothing},
    {"account item without submenu (later account)", K::Account, 12, MenuChoice::Nothing},
    {"Browse item", K::Browse, -1, MenuChoice::Browse},
    {"... n more shows the mail window", K::More, -1, MenuChoice::Browse},
    {"sender item opens its subjects, nothing else", K::Sender, -1, MenuChoice::Nothing},
    {"subject item with UID 1 fetches, never About", K::Subject, 1, MenuChoice::FetchMessage},
    {"subject with UID 2 fetches, never Check Now", K::Subject, 2, MenuChoice::FetchMessage},
    {"subject with UID 3 fetches, never Preferences", K::Subject, 3, MenuChoice::FetchMessage},
    {"subject with UID 4 fetches, never Quit", K::Subject, 4, MenuChoice::FetchMessage},
    {"subject with UID 5 fetches, never an account item", K::Subject, 5, MenuChoice::FetchMessage},
    {"subject item with a large UID", K::Subject, 4294967295LL, MenuChoice::FetchMessage},
    {"subject with no usable UID", K::Subject, 0, MenuChoice::Nothing},
    {"subject with a UID beyond 32 bits", K::Subject, 4294967296LL, MenuChoice::Nothing},
    {"item made without a kind, tag 4, never Quit", K::None, 4, MenuChoice::Nothing},
    {"item made without a kind, tag 1, never About", K::None, 1, MenuChoice::Nothing},
};
} // namespace

// The address an item carries plays no part: an account saved without one has subject items
// with an empty address, and those must still fetch.
TEST(MenuChoice, WhatAnItemStandsForDecidesWhatItDoes) {
    // Each row's name goes into the failure message, so a failing case names itself.
    for (const Case& c : kCases)
        EXPECT_EQ(DecideMenuChoice(c.kind, c.tag), c.expected) << c.name;
}
