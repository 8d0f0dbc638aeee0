/*
 * Checks that MailboxList turns LIST and LSUB lines into a tree of MailboxItem nodes split on each
 * line's delimiter, and also keeps every line in arrival order plus the \Marked ones in a list of
 * their own. A parent that arrives after its children is filled in place, and one that never
 * arrives is made up and flagged as generated. A table drives one parameterised test that compares
 * the tree, as rendered by dumpNode, with the flat lists. Further tests cover lookups, attribute
 * case, bad input and very deep paths.
 */
#include "imap/records/MailboxList.h"
#include "support/LogCapture.h"
#include "support/ResponseFeed.h"

#include <gtest/gtest.h>

namespace {

// The tree as text: each node's path, "*" when it was made up, its children in braces.
QByteArray dumpNode(const MailboxItemPtr& item) {
    QByteArray out = item->Path();
    if (item->IsGenerated())
        out += '*';
    if (!item->Children().isEmpty()) {
        QList<QByteArray> children;
        for (const MailboxItemPtr& child : item->Children())
            children << dumpNode(child);
        // Children are joined in the order the node holds them, so an expected string such as
        // "Archive{Archive.2024}" pins that order too.
        out += '{' + children.join(' ') + '}';
    }
    return out;
}

QByteArray dumpTree(const MailboxList& list) {
    QList<QByteArray> roots;
    // Roots come from Count and Mailbox(int) in list order; a list with no roots renders as an
    // empty string.
    for (int i = 0; i < list.Count(); ++i)
        roots << dumpNode(list.Mailbox(i));
    return roots.join(' ');
}

QByteArray paths(const QList<MailboxItemPtr>& items) {
    QList<QByteArray> out;
    for (const MailboxItemPtr& item : items)
        out << item->Path();
    return out.join(' ');
}

// Feeds each line in turn to the same list, as the table test does, for tests that then inspect
// single nodes.
void listFrom(MailboxList& list, const QList<QByteArray>& lines) {
    for (const IMAPResponsePtr& response : ResponseFeed::All(ResponseFeed::Lines(lines)))
        list.Parse(response);
}

struct ListCase {
    const char* name;
    QList<QByteArray> lines;
    QByteArray tree;     // roots and children, "*" for made-up nodes
    QByteArray unsorted; // one entry per line read
    // These are the paths of the lines that carried \Marked, one per line, so a path listed twice
    // with it appears twice.
    QByteArray marked;
};

void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

class MailboxListParse : public testing::TestWithParam<ListCase> {};

TEST_P(MailboxListParse, BuildsTheTree) {
    const ListCase& c = GetParam();
    LogCapture log;
    MailboxList list;
    for (const IMAPResponsePtr& response : ResponseFeed::All(ResponseFeed::Lines(c.lines)))
        list.Parse(response);
    EXPECT_EQ(dumpTree(list), c.tree);
    EXPECT_EQ(paths(list.UnsortedList()), c.unsorted);
    EXPECT_EQ(paths(list.MarkedFolders()), c.marked);
    // Every table case is well formed, so nothing may be logged.
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

// For example, "a/b/c" with "/" makes a and a/b up, giving "a*{a/b*{a/b/c}}". Splitting stops at
// an empty segment: "a//b" makes only "a/" up, and "/shared", "/" and "//" stay roots. A NIL
// delimiter keeps every path a root, "::" splits like a one-byte delimiter, and a path sent as the
// literal "{11}" is read from the line after it.
INSTANTIATE_TEST_SUITE_P(
    Table, MailboxListParse,
    testing::Values(
        ListCase{"dovecot_maildir_listing",
                 {"* LIST (\\HasChildren) \".\" Archive", "* LIST (\\HasNoChildren) \".\" Archive.2024",
                  "* LIST (\\Noselect \\HasChildren) \".\" Lists",
                  "* LIST (\\HasNoChildren) \".\" Lists.Work", "* LIST (\\HasNoChildren) \".\" INBOX"},
                 "Archive{Archive.2024} Lists{Lists.Work} INBOX",
                 "Archive Archive.2024 Lists Lists.Work INBOX",
                 ""},
        ListCase{"dovecot_inbox_with_children",
                 {"* LIST (\\HasChildren) \"/\" INBOX", "* LIST (\\HasNoChildren \\Sent) \"/\" INBOX/Sent",
                  "* LIST (\\HasNoChildren \\Trash) \"/\" \"INBOX/Deleted Items\"",
                  "* LIST (\\HasNoChildren) \"/\" Archive"},
                 "INBOX{INBOX/Sent INBOX/Deleted Items} Archive",
                 "INBOX INBOX/Sent INBOX/Deleted Items Archive",
                 ""},
        ListCase{"child_before_parent_makes_the_parent_up_then_fills_it",
                 {"* LIST (\\HasNoChildren) \"/\" Lists/Work", "* LIST (\\Marked \\HasChildren) \"/\" Lists"},
                 "Lists{Lists/Work}",
                 "Lists/Work Lists",
                 "Lists"},
        ListCase{"child_before_parent_that_never_comes_stays_generated",
                 {"* LIST () \"/\" Lists/Work", "* LIST () \"/\" Lists/Home"},
                 "Lists*{Lists/Work Lists/Home}",
                 "Lists/Work Lists/Home",
                 ""},
        ListCase{"two_missing_ancestors", {"* LIST () \"/\" a/b/c"}, "a*{a/b*{a/b/c}}", "a/b/c", ""},
        ListCase{"repeated_path_is_one_node_listed_twice",
                 {"* LIST (\\Marked) \"/\" INBOX", "* LIST () \"/\" Drafts", "* LIST (\\Marked) \"/\" INBOX"},
                 "INBOX Drafts",
                 "INBOX Drafts INBOX",
                 "INBOX INBOX"},
        ListCase{"lsub_lines_read_the_same",
                 {"* LSUB () \".\" INBOX.Sent", "* LSUB () \".\" INBOX"},
                 "INBOX{INBOX.Sent}",
                 "INBOX.Sent INBOX",
                 ""},
        ListCase{"nil_delimiter_makes_every_path_a_root",
                 {"* LIST (\\NoInferiors) NIL INBOX", "* LIST () NIL a/b"},
                 "INBOX a/b",
                 "INBOX a/b",
                 ""},
        ListCase{"path_as_a_literal",
                 {"* LIST () \"/\" {11}", "Lists/\"Odd\""},
                 "Lists*{Lists/\"Odd\"}",
                 "Lists/\"Odd\"",
                 ""},
        ListCase{"leading_delimiter_is_a_root", {"* LIST () \"/\" /shared"}, "/shared", "/shared", ""},
        ListCase{"doubled_delimiter_ends", {"* LIST () \"/\" a//b"}, "a/*{a//b}", "a//b", ""},
        ListCase{"path_that_is_only_the_delimiter_ends",
                 {"* LIST () \"/\" /", "* LIST () \"/\" //"},
                 "/ //",
                 "/ //",
                 ""},
        ListCase{
            "multi_byte_delimiter_ends", {"* LIST () \"::\" a::b::c"}, "a*{a::b*{a::b::c}}", "a::b::c", ""}),
    [](const testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

TEST(MailboxList, LookupsAndLeafNames) {
    MailboxList list;
    // The child line comes first, so INBOX is made up and then filled by the second line; it ends
    // as the only root and is no longer generated.
    listFrom(list, {"* LIST () \"/\" INBOX/Sent", "* LIST (\\HasChildren) \"/\" INBOX"});
    ASSERT_EQ(list.Count(), 1);
    const MailboxItemPtr inbox = list.Mailbox(0);
    EXPECT_EQ(inbox->Name(), "INBOX");
    // Converting the node to QByteArray gives its full path.
    EXPECT_EQ(QByteArray(*inbox), "INBOX");
    EXPECT_FALSE(inbox->IsGenerated());
    EXPECT_EQ(inbox->Flags(), QList<QByteArray>{"\\HasChildren"});
    ASSERT_TRUE(inbox->HasChild("Sent"));
    // The QByteArray cast picks the lookup by path rather than the one by index.
    EXPECT_EQ(inbox->Child("Sent"), list.Mailbox(QByteArray("INBOX/Sent")));
    EXPECT_EQ(inbox->Item(0), inbox->Child("Sent"));
    EXPECT_EQ(inbox->Count(), 1);
    EXPECT_EQ(inbox->Child("Sent")->Name(), "Sent");
    EXPECT_EQ(inbox->Child("Sent")->Delimeter(), "/");
    EXPECT_TRUE(list.HasMailbox("INBOX/Sent"));
    EXPECT_FALSE(list.HasMailbox("INBOX/Nope"));
    // Unknown paths and child names give null rather than a made-up node.
    EXPECT_EQ(list.Mailbox(QByteArray("INBOX/Nope")), nullptr);
    EXPECT_EQ(inbox->Child("Nope"), nullptr);
    EXPECT_EQ(list.Children().size(), 1);
}

TEST(MailboxList, AttributeNamesIgnoreCase) {
    struct Row {
        QByteArray attributes;
        bool noSelect, marked, unmarked, noInferiors;
    };
    // Each row is parsed into a fresh list, so one row's check can't see another row's box.
    const Row rows[] = {
        {"(\\Noselect)", true, false, false, false}, // as the standard spells it
        {"(\\NoSelect \\HasChildren)", true, false, false, false},
        {"(\\noinferiors \\UNMARKED)", false, false, true, true},
        {"(\\MARKED)", false, true, false, false},
        {"()", false, false, false, false},
        {"NIL", false, false, false, false},
    };
    for (const Row& row : rows) {
        MailboxList list;
        list.Parse(ResponseFeed::One("* LIST " + row.attributes + " \"/\" Box\r\n"));
        const MailboxItemPtr box = list.Mailbox(QByteArray("Box"));
        ASSERT_TRUE(box) << row.attributes.constData();
        EXPECT_EQ(box->NoSelect(), row.noSelect) << row.attributes.constData();
        EXPECT_EQ(box->Marked(), row.marked) << row.attributes.constData();
        EXPECT_EQ(box->Unmarked(), row.unmarked) << row.attributes.constData();
        EXPECT_EQ(box->NoInferiors(), row.noInferiors) << row.attributes.constData();
        // MarkedFolders holds the box exactly when \Marked was read, whatever its case.
        EXPECT_EQ(list.MarkedFolders().size(), row.marked ? 1 : 0);
    }
}

// A parent made up from "a/b" gets none of the line's attributes; \Marked stays on a/b alone.
TEST(MailboxList, MadeUpParentHasNoAttributes) {
    MailboxList list;
    listFrom(list, {"* LIST (\\Marked) \"/\" a/b"});
    const MailboxItemPtr a = list.Mailbox(QByteArray("a"));
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->IsGenerated());
    EXPECT_TRUE(a->Flags().isEmpty());
    EXPECT_FALSE(a->HasFlag("\\Marked"));
}

// A LIST line that stops after the delimiter logs from IMAPAtom.Pop and from Parse. A null
// response logs from Parse again, and Mailbox(0) on the empty list logs once more and gives null,
// for four bodies.
TEST(MailboxList, ShortLineIsLoggedAndChangesNothing) {
    LogCapture log;
    MailboxList list;
    list.Parse(ResponseFeed::One("* LIST (\\HasNoChildren) \"/\"\r\n"));
    list.Parse(nullptr);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(list.UnsortedList().isEmpty());
    EXPECT_EQ(list.Mailbox(0), nullptr);
    const QStringList bodies = log.bodies();
    ASSERT_EQ(bodies.size(), 4) << bodies.join('\n').toStdString();
    EXPECT_TRUE(bodies[0].endsWith("at IMAPAtom.Pop."));
    EXPECT_TRUE(bodies[1].contains("at MailboxList.Parse. ("));
    EXPECT_TRUE(bodies[2].contains("at MailboxList.Parse. ("));
    EXPECT_TRUE(bodies[3].endsWith("at MailboxList.Mailbox."));
}

// Item on a node with no children logs and returns null instead of indexing.
TEST(MailboxList, IndexOutsideTheChildrenIsLogged) {
    LogCapture log;
    MailboxItem item("a", "/");
    EXPECT_EQ(item.Item(0), nullptr);
    ASSERT_EQ(log.bodies().size(), 1);
    EXPECT_TRUE(log.bodies()[0].endsWith("at MailboxItem.Item."));
}

} // namespace

// Made-up parents share the bytes of the listed path, and one line makes at most MaxLevels of
// them: a deep path costs memory and time in step with its length, never its square.
TEST(MailboxList, DeepPathsCostMemoryInStepWithTheirLength) {
    // levels(n) joins n segments with "/", so levels(3) is "a/a/a" and the length is 2n-1 bytes:
    // 40,000 levels is 79,999 bytes and 500,000 is 999,999.
    auto levels = [](int n, char leaf = 'a') {
        QByteArray path(1, leaf);
        for (int i = 1; i < n; ++i)
            path += "/a";
        return path;
    };
    // The 101-level row needs 100 made-up parents and is built. At 102 levels the line is passed
    // over with one log line and no root. With levels(60) listed first, levels(150) needs new
    // parents only for levels 61 to 149, which is 89 of them.
    const struct {
        const char* name;
        QList<QByteArray> paths;
        int roots;
        int logLines;
        QByteArray deepest; // found by its path, with every parent above it
    } rows[] = {
        {"101 levels: 100 made-up parents", {levels(101)}, 1, 0, levels(101)},
        {"102 levels: passed over", {levels(102)}, 0, 1, ""},
        {"78 KiB line of 40,000 levels", {levels(40000, 'b')}, 0, 1, ""},
        {"977 KiB line of 500,000 levels", {levels(500000, 'c')}, 0, 1, ""},
        {"a deeper path below known parents", {levels(60), levels(150)}, 1, 0, levels(150)},
        {"long names, few levels",
         {QByteArray(300000, 'x') + "/" + QByteArray(300000, 'y') + "/z"},
         1,
         0,
         QByteArray(300000, 'x') + "/" + QByteArray(300000, 'y') + "/z"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        MailboxList list;
        for (const QByteArray& path : row.paths)
            listFrom(list, {"* LIST () \"/\" {" + QByteArray::number(path.size()) + "}", path});
        EXPECT_EQ(list.Count(), row.roots);
        EXPECT_EQ(log.lines().size(), row.logLines) << log.lines().join('\n').left(300).toStdString();
        if (row.deepest.isEmpty())
            continue;
        MailboxItemPtr node = list.Mailbox(row.deepest);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->Path(), row.deepest);
        EXPECT_FALSE(node->IsGenerated());
        // Every parent is there, made up, under its own path.
        QByteArray parent = row.deepest;
        // The walk climbs one segment at a time while a "/" remains past the first byte. Each
        // parent must be found under its own path and must hold the node below it by leaf name.
        while (parent.lastIndexOf('/') > 0) {
            parent.truncate(parent.lastIndexOf('/'));
            const MailboxItemPtr up = list.Mailbox(parent);
            ASSERT_TRUE(up) << parent.size();
            EXPECT_EQ(QByteArray(*up), parent);
            EXPECT_TRUE(up->HasChild(node->Name()));
            node = up;
        }
        // After the walk the node is the topmost ancestor, which must be the list's only root.
        EXPECT_EQ(list.Mailbox(0), node);
    }
}
