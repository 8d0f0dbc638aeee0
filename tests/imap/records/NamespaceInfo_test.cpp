/*
 * Tests how NamespaceInfo reads the three lists of a NAMESPACE response into personal, other
 * users' and shared namespaces, in that order. Each table row parses one raw line, flattens each
 * list with dump and compares it with the expected text. The log lines are counted, so a missing
 * list or an incomplete item is checked both for what is kept and for what is logged. ItemsByIndex
 * checks access by index, including out-of-range indexes.
 */
#include "imap/records/NamespaceInfo.h"
#include "support/LogCapture.h"
#include "support/ResponseFeed.h"

#include <gtest/gtest.h>

namespace {

// Each namespace as prefix and delimiter in brackets, "|" between namespaces.
QByteArray dump(const QList<NamespaceItemPtr>& items) {
    // Example: (("INBOX." ".")) gives "[INBOX.]."; a NIL delimiter leaves nothing after the
    // bracket, and an empty list gives "".
    QList<QByteArray> out;
    for (const NamespaceItemPtr& item : items)
        out << '[' + item->MailboxRoot() + ']' + item->MailboxDelimiter();
    return out.join('|');
}

struct NamespaceCase {
    const char* name;
    QByteArray line;
    // The expected dumps of Personal(), User() and Server().
    QByteArray personal, user, shared;
    int logLines;
};

void PrintTo(const NamespaceCase& c, std::ostream* os) {
    *os << c.name;
}

class NamespaceInfoRead : public testing::TestWithParam<NamespaceCase> {};

TEST_P(NamespaceInfoRead, ReadsTheThreeLists) {
    const NamespaceCase& c = GetParam();
    LogCapture log;
    // The CRLF is added because the table lines are written without it.
    const NamespaceInfo info(ResponseFeed::One(c.line + "\r\n"));
    EXPECT_EQ(dump(info.Personal()), c.personal);
    EXPECT_EQ(dump(info.User()), c.user);
    EXPECT_EQ(dump(info.Server()), c.shared);
    EXPECT_EQ(log.lines().size(), c.logLines) << log.lines().join('\n').toStdString();
}

// Rows traced: missing lists and NIL give empty dumps; extension data after the delimiter is
// passed over without logging; a missing third list or an item without a delimiter keeps what was
// read and writes two log lines.
INSTANTIATE_TEST_SUITE_P(
    Table, NamespaceInfoRead,
    testing::Values(
        NamespaceCase{"dovecot_maildir", "* NAMESPACE ((\"\" \".\")) NIL NIL", "[].", "", "", 0},
        NamespaceCase{"one_personal_slash", "* NAMESPACE ((\"\" \"/\")) NIL NIL", "[]/", "", "", 0},
        NamespaceCase{
            "all_three_lists",
            "* NAMESPACE ((\"INBOX.\" \".\")) ((\"#Users.\" \".\")) ((\"#shared.\" \".\")(\"#public.\" "
            "\".\"))",
            "[INBOX.].", "[#Users.].", "[#shared.].|[#public.].", 0},
        NamespaceCase{"two_personal_in_order", "* NAMESPACE ((\"\" \"/\")(\"Archive/\" \"/\")) NIL NIL",
                      "[]/|[Archive/]/", "", "", 0},
        NamespaceCase{"nil_delimiter", "* NAMESPACE ((\"\" NIL)) NIL NIL", "[]", "", "", 0},
        NamespaceCase{"extension_data_left_unread",
                      "* NAMESPACE ((\"\" \"/\" \"X-PARAM\" (\"FLAG1\" \"FLAG2\"))) NIL NIL", "[]/", "", "",
                      0},
        NamespaceCase{"all_nil", "* NAMESPACE NIL NIL NIL", "", "", "", 0},
        NamespaceCase{"only_two_lists", "* NAMESPACE ((\"\" \"/\")) ((\"~\" \"/\"))", "[]/", "[~]/", "", 2},
        NamespaceCase{"item_without_delimiter_is_kept", "* NAMESPACE ((\"x\")) NIL NIL", "[x]", "", "", 2}),
    [](const testing::TestParamInfo<NamespaceCase>& info) { return std::string(info.param.name); });

TEST(NamespaceInfo, ItemsByIndex) {
    LogCapture log;
    // The shared list is read through Server().
    const NamespaceInfo info(ResponseFeed::One("* NAMESPACE ((\"\" \"/\")) NIL ((\"shared/\" \"/\"))\r\n"));
    ASSERT_TRUE(info.Personal(0));
    EXPECT_EQ(info.Personal(0)->MailboxDelimiter(), "/");
    EXPECT_EQ(info.Server(0)->MailboxRoot(), "shared/");
    // Valid indexes write no log lines.
    EXPECT_TRUE(log.lines().isEmpty());

    // An index past the end, any index into an empty list and a negative index each return null
    // and log one body that ends with the accessor's name.
    EXPECT_EQ(info.Personal(1), nullptr);
    EXPECT_EQ(info.User(0), nullptr);
    EXPECT_EQ(info.Server(-1), nullptr);
    const QStringList bodies = log.bodies();
    ASSERT_EQ(bodies.size(), 3);
    EXPECT_TRUE(bodies[0].endsWith("at NamespaceInfo.Personal."));
    EXPECT_TRUE(bodies[1].endsWith("at NamespaceInfo.User."));
    EXPECT_TRUE(bodies[2].endsWith("at NamespaceInfo.Server."));
}

} // namespace
