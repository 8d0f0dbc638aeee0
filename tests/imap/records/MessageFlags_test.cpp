/*
 * Tests MessageFlags as an ordered set of flag texts in which case is ignored and the first
 * spelling of a flag is kept. Each row of the table builds a set in a lambda. One shared test then
 * checks List, Count, Text and AppendText against a single expected list, and LogCapture confirms
 * that none of these paths writes a log line. Separate tests cover the system-flag getters and
 * setters and which misuse gets logged, in what order. A final test grows a set to 40 keywords and
 * shrinks it again to check that lookups still ignore case.
 */
#include "imap/records/MessageFlags.h"
#include "support/LogCapture.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// The generator at the end of the instantiation turns name into the gtest parameter name, so each
// name must be unique and contain only letters, digits and underscores.
struct BuildCase {
    const char* name;
    // Because build is a lambda, a case can call Add, Remove or Parse before it returns, and the
    // test then sees only the final state.
    std::function<MessageFlags()> build;
    // Order matters here, because List is compared with QList equality, element by element.
    QList<QByteArray> expected;
};

// Gives gtest only the case name to print, so it does not dump the bytes of the std::function in
// failure messages.
void PrintTo(const BuildCase& c, std::ostream* os) {
    *os << c.name;
}

class MessageFlagsBuild : public testing::TestWithParam<BuildCase> {};

TEST_P(MessageFlagsBuild, HoldsExactlyTheExpectedFlags) {
    // Created before build runs, so anything logged while the set is built or changed makes the
    // test fail.
    LogCapture log;
    const MessageFlags flags = GetParam().build();
    EXPECT_EQ(flags.List(), GetParam().expected);
    EXPECT_EQ(flags.Count(), GetParam().expected.size());
    // When the expected list is empty, join gives an empty text, so an empty set must also have an
    // empty Text.
    EXPECT_EQ(flags.Text(), GetParam().expected.join(' '));
    // AppendText adds the flags without a leading separator: "x" plus "\\Seen \\Answered" must
    // come out as "x\\Seen \\Answered".
    QByteArray appended = "x";
    flags.AppendText(appended);
    EXPECT_EQ(appended, "x" + GetParam().expected.join(' '));
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, MessageFlagsBuild,
    testing::Values(
        BuildCase{"no_argument_is_empty", [] { return MessageFlags(); }, {}},
        BuildCase{"one_argument_is_split_at_spaces",
                  [] { return MessageFlags{"\\Seen \\Answered"}; },
                  {"\\Seen", "\\Answered"}},
        BuildCase{"two_arguments_each_whole",
                  [] {
                      // With two or more arguments, each one is kept whole. Compare the
                      // single-argument row above, where the text is split at spaces.
                      return MessageFlags{"\\Seen", "\\Answered"};
                  },
                  {"\\Seen", "\\Answered"}},
        BuildCase{"argument_with_space_kept_whole_among_several",
                  [] {
                      // The space inside the first argument survives, because splitting happens
                      // only when exactly one argument is given.
                      return MessageFlags{"\\Seen \\Answered", "\\Draft"};
                  },
                  {"\\Seen \\Answered", "\\Draft"}},
        BuildCase{
            "array_of_one_is_not_split", [] { return MessageFlags(QList<QByteArray>{"a b"}); }, {"a b"}},
        BuildCase{"array_duplicates_count_once",
                  [] {
                      // The second "\\Seen" is dropped, and "\\Flagged" stays in second place.
                      return MessageFlags(QList<QByteArray>{"\\Seen", "\\Seen", "\\Flagged"});
                  },
                  {"\\Seen", "\\Flagged"}},
        BuildCase{"array_duplicate_in_other_case_counts_once",
                  [] {
                      // "\\SEEN" matches "\\Seen" with case ignored, so only the first spelling
                      // appears in the result.
                      return MessageFlags(QList<QByteArray>{"\\Seen", "$Work", "\\SEEN"});
                  },
                  {"\\Seen", "$Work"}},
        BuildCase{"set_made_from_array_grows_without_changing_the_array",
                  [] {
                      const QList<QByteArray> given{"\\Seen", "$Work"};
                      MessageFlags f(given);
                      // Does nothing, because "$Work" is already present in another spelling.
                      f.Add("$WORK");
                      f.Add("\\Draft");
                      // Removes "\\Seen" even though the case differs, which leaves {"$Work",
                      // "\\Draft"}.
                      f.Remove("\\seen");
                      // If building the set had changed the caller's list, the empty set returned
                      // here would fail the expected list.
                      return given == QList<QByteArray>{"\\Seen", "$Work"} ? f : MessageFlags();
                  },
                  {"$Work", "\\Draft"}},
        BuildCase{"array_skips_empty_texts",
                  [] {
                      return MessageFlags(QList<QByteArray>{"", "$Junk", ""});
                  },
                  {"$Junk"}},
        BuildCase{"parse_skips_leading_trailing_and_repeated_spaces",
                  [] {
                      MessageFlags f{"\\Draft"};
                      // Parse replaces the contents, so "\\Draft" is gone. Runs of spaces and
                      // spaces at either end produce no empty flags.
                      f.Parse("  \\Seen   \\Deleted ");
                      return f;
                  },
                  {"\\Seen", "\\Deleted"}},
        BuildCase{"parse_of_empty_text_empties_the_set",
                  [] {
                      MessageFlags f{"\\Draft \\Seen"};
                      // An empty text gives no flags, so both earlier flags are cleared.
                      f.Parse("");
                      return f;
                  },
                  {}},
        BuildCase{
            "tab_is_not_a_separator", [] { return MessageFlags{"\\Seen\t\\Draft"}; }, {"\\Seen\t\\Draft"}},
        BuildCase{"same_flag_in_other_case_is_one_flag_first_spelling_kept",
                  [] { return MessageFlags{"\\Seen \\SEEN \\seen"}; },
                  {"\\Seen"}},
        BuildCase{"keyword_in_other_case_is_one_flag",
                  [] {
                      MessageFlags f{"$Forwarded"};
                      // "$forwarded" differs from "$Forwarded" only in case, so the set keeps one
                      // entry, spelled the first way.
                      f.Add("$forwarded");
                      return f;
                  },
                  {"$Forwarded"}},
        BuildCase{"remove_ignores_case",
                  [] {
                      MessageFlags f{"\\Seen \\Deleted"};
                      f.Remove("\\DELETED");
                      return f;
                  },
                  {"\\Seen"}},
        BuildCase{"remove_another_set",
                  [] {
                      MessageFlags f{"\\Seen \\Deleted \\Draft"};
                      // Only the shared flags are removed. "\\Answered" is missing from f and is
                      // passed over without a log line.
                      f.Remove(MessageFlags{"\\Draft \\Seen \\Answered"});
                      return f;
                  },
                  {"\\Deleted"}},
        BuildCase{"remove_the_set_from_itself_empties_it",
                  [] {
                      MessageFlags f{"\\Seen \\Deleted \\Draft"};
                      // The argument is the same object as the target, and the result must still
                      // be an empty set.
                      f.Remove(f);
                      return f;
                  },
                  {}},
        BuildCase{"add_another_set_keeps_order_and_skips_present",
                  [] {
                      MessageFlags f{"\\Seen"};
                      // "\\seen" is skipped because "\\Seen" is present. "\\Flagged" and "$Work"
                      // are appended in the argument's order.
                      f.Add(MessageFlags{"\\Flagged \\seen $Work"});
                      return f;
                  },
                  {"\\Seen", "\\Flagged", "$Work"}},
        BuildCase{"remove_by_position",
                  [] {
                      MessageFlags f{"a b c"};
                      // Positions start at zero, so index 1 in "a b c" removes "b".
                      f.Remove(1);
                      return f;
                  },
                  {"a", "c"}},
        BuildCase{"copy_is_independent",
                  [] {
                      MessageFlags original{"\\Seen"};
                      MessageFlags copy(original);
                      // Only original changes. The copy keeps "\\Seen" alone.
                      original.Add("\\Draft");
                      return copy;
                  },
                  {"\\Seen"}},
        BuildCase{"copy_of_shared_set",
                  [] { return MessageFlags(std::make_shared<MessageFlags>(MessageFlags{"\\Seen \\Draft"})); },
                  {"\\Seen", "\\Draft"}}),
    [](const testing::TestParamInfo<BuildCase>& info) { return std::string(info.param.name); });

TEST(MessageFlags, SystemFlagGettersAndSettersIgnoreCase) {
    // The text is split at the space, so the set holds two flags in their given spellings.
    MessageFlags flags{"\\SEEN \\answered"};
    EXPECT_TRUE(flags.IsSeen());
    EXPECT_TRUE(flags.IsAnswered());
    EXPECT_FALSE(flags.IsFlagged());
    EXPECT_FALSE(flags.IsDeleted());
    EXPECT_FALSE(flags.IsDraft());

    flags.IsSeen(true); // present in another spelling: no second entry
    EXPECT_EQ(flags.Count(), 2);
    // Removes the "\\SEEN" entry even though it is spelled differently, which leaves only
    // "\\answered".
    flags.IsSeen(false);
    EXPECT_FALSE(flags.IsSeen());
    EXPECT_EQ(flags.Text(), "\\answered");

    // Setting the flag twice adds it once. Flags added by a setter take the spelling shown in the
    // expected Text, such as "\\Deleted".
    flags.IsDeleted(true);
    flags.IsDeleted(true);
    flags.IsDraft(true);
    flags.IsFlagged(true);
    EXPECT_EQ(flags.Text(), "\\answered \\Deleted \\Draft \\Flagged");
    // Clearing removes "\\answered" whatever its case. Clearing "\\Flagged" a second time changes
    // nothing, so only "\\Deleted \\Draft" remains.
    flags.IsAnswered(false);
    flags.IsFlagged(false);
    flags.IsFlagged(false);
    EXPECT_EQ(flags.Text(), "\\Deleted \\Draft");
}

TEST(MessageFlags, EmptyTextIsNeverAFlag) {
    MessageFlags flags{"\\Seen"};
    // An empty text is not added, so Count stays 1.
    flags.Add(QByteArray());
    EXPECT_EQ(flags.Count(), 1);
    EXPECT_FALSE(flags.Contain(""));
    // "\\*" is treated as plain text. It is not in the set, so Contain is false.
    EXPECT_TRUE(flags.Contain("\\*") == false);
}

TEST(MessageFlags, MisuseIsLoggedAndChangesNothing) {
    LogCapture log;
    MessageFlags flags{"\\Seen \\Draft"};

    // Index 2 is one past the last of the two flags. Like -1, it returns an empty QByteArray and
    // logs a line.
    EXPECT_EQ(flags.Item(2), QByteArray());
    EXPECT_EQ(flags.Item(-1), QByteArray());
    flags.Remove(5);
    flags.Add(MessageFlagsPtr());
    flags.Remove(MessageFlagsPtr());
    // A copy made from a null pointer is an empty set and logs a Constructor line.
    const MessageFlags copy{MessageFlagsPtr()};

    EXPECT_EQ(flags.Text(), "\\Seen \\Draft");
    EXPECT_EQ(copy.Count(), 0);
    const QStringList bodies = log.bodies();
    // There are six misuses above, each logging one body in call order: Item twice, Remove by
    // position, Add, Remove and the constructor.
    ASSERT_EQ(bodies.size(), 6) << bodies.join('\n').toStdString();
    EXPECT_TRUE(bodies[0].contains("OutOfBoundsException error An unexpected condition was encountered at "
                                   "MessageFlags.Item."));
    EXPECT_TRUE(bodies[1].endsWith("MessageFlags.Item."));
    EXPECT_TRUE(bodies[2].endsWith("MessageFlags.Remove."));
    // For null-pointer misuse, the body continues after "(" with more text, so only this prefix is
    // checked.
    EXPECT_TRUE(bodies[3].contains("NilObjectException error. An unexpected condition was encountered at "
                                   "MessageFlags.Add. ("));
    EXPECT_TRUE(bodies[4].contains("at MessageFlags.Remove. ("));
    EXPECT_TRUE(bodies[5].contains("at MessageFlags.Constructor. ("));
}

TEST(MessageFlags, RemovingWhatIsAbsentIsSilent) {
    LogCapture log;
    MessageFlags flags{"\\Seen"};
    flags.Remove("\\Deleted");
    // Neither "x" nor the empty text is present, and removing them must not log.
    flags.Remove(QList<QByteArray>{"x", ""});
    // Clearing a flag that is not set is silent too.
    flags.IsDraft(false);
    EXPECT_EQ(flags.Text(), "\\Seen");
    EXPECT_TRUE(log.lines().isEmpty());
}

} // namespace

// Sets of many keywords are looked up through an index, small ones by a plain search; both
// must agree on case-insensitive membership as a set grows past the switch and shrinks again.
TEST(MessageFlags, LargeSetsKeepCaseInsensitiveLookups) {
    MessageFlags flags;
    // Adds 40 distinct keywords, "$Key0" through "$Key39".
    for (int i = 0; i < 40; ++i)
        flags.Add("$Key" + QByteArray::number(i));
    // Every add here matches an existing flag with case ignored, so Count stays 40.
    for (int i = 0; i < 40; ++i)
        flags.Add("$KEY" + QByteArray::number(i)); // the same flags in another spelling
    EXPECT_EQ(flags.Count(), 40);
    EXPECT_TRUE(flags.Contain("$key39"));
    EXPECT_FALSE(flags.Contain("$key40"));
    // The last position holds the first spelling, not the later "$KEY39".
    EXPECT_EQ(flags.Item(39), "$Key39");

    // Copied while the set is at full size, so the removals below must not reach the copy.
    const MessageFlags copy(flags);
    for (int i = 0; i < 38; ++i)
        flags.Remove("$kEy" + QByteArray::number(i));
    EXPECT_EQ(flags.Text(), "$Key38 $Key39");
    EXPECT_FALSE(flags.Contain("$Key0"));
    flags.Add("$KEY0");
    flags.Add("$key39");
    // "$KEY0" was removed earlier, so it comes back at the end in its new spelling. "$key39"
    // matches "$Key39" and is skipped.
    EXPECT_EQ(flags.Text(), "$Key38 $Key39 $KEY0");

    EXPECT_EQ(copy.Count(), 40);
    EXPECT_TRUE(copy.Contain("$KEY0"));
    MessageFlags emptied(copy);
    // Removing every flag of a set with identical contents leaves nothing.
    emptied.Remove(copy);
    EXPECT_EQ(emptied.Count(), 0);
    emptied.Add("\\SEEN");
    EXPECT_TRUE(emptied.IsSeen());
}
