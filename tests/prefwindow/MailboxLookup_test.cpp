/*
 * Tests MailboxLookup in two parts. A table feeds raw LIST lines through ResponseFeed into a
 * MailboxList, then checks which top-level mailboxes TopLevelRows offers and which row it reports
 * as the inbox. Scripted servers then play one conversation each to check how a lookup ends: at
 * its time-out, at once on a refusing greeting, with Completed even though LOGOUT is never
 * answered, or with no signal after Cancel.
 */
#include "prefwindow/MailboxLookup.h"

#include "platform/ShownText.h"
#include "settings/Tranlation.h"

#include "support/QtPrinters.h"
#include "support/ResponseFeed.h"
#include "support/ScriptedServer.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

namespace {

// One table case: the test name, the server's LIST lines, the rows expected in order, and the
// expected inbox row (-1 for none).
struct RowsCase {
    const char* name;
    QList<QByteArray> lines;
    QStringList rows;
    int inboxRow;
};

class TopLevelRows : public testing::TestWithParam<RowsCase> {};

TEST_P(TopLevelRows, OffersListedTopLevelMailboxesAndFindsTheInbox) {
    const RowsCase& c = GetParam();
    MailboxList list;
    // Responses are parsed in the order the server sent them, and that is the order the rows must
    // keep.
    for (const IMAPResponsePtr& response : ResponseFeed::All(ResponseFeed::Lines(c.lines)))
        list.Parse(response);
    // TopLevelRows never reports -2, so a call that leaves it unset fails the check.
    int inboxRow = -2;
    EXPECT_EQ(MailboxLookup::TopLevelRows(list, &inboxRow), c.rows);
    EXPECT_EQ(inboxRow, c.inboxRow);
}

// Only names without a separator are offered. Inbox is found in any letter case. A parent is
// offered only when it is listed itself, whatever its position. Both spellings of Noselect, and
// NonExistent, keep a mailbox out. Valid modified UTF-7 is decoded, and other names keep their
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, TopLevelRows,
    testing::Values(RowsCase{"inbox_drafts_sent_in_the_servers_order",
                             {"* LIST () \"/\" Sent", "* LIST () \"/\" INBOX", "* LIST () \"/\" Drafts"},
                             {"Sent", "INBOX", "Drafts"},
                             1},
                    RowsCase{"children_are_not_offered",
                             {"* LIST (\\HasChildren) \".\" INBOX", "* LIST () \".\" INBOX.Sent",
                              "* LIST () \".\" INBOX.Drafts"},
                             {"INBOX"},
                             0},
                    RowsCase{"inbox_in_small_letters",
                             {"* LIST () \"/\" Archive", "* LIST () \"/\" Inbox"},
                             {"Archive", "Inbox"},
                             1},
                    RowsCase{"no_inbox", {"* LIST () \"/\" Archive"}, {"Archive"}, -1},
                    RowsCase{
                        "made_up_parents_are_not_offered",
                        {"* LIST () \"/\" INBOX", "* LIST () \"/\" Lists/Work", "* LIST () \"/\" Lists/Home"},
                        {"INBOX"},
                        0},
                    RowsCase{"a_parent_listed_after_its_child_is_offered",
                             {"* LIST () \"/\" Lists/Work", "* LIST () \"/\" Lists", "* LIST () \"/\" INBOX"},
                             {"Lists", "INBOX"},
                             1},
                    RowsCase{"a_mailbox_that_cannot_be_selected_is_not_offered",
                             {"* LIST () \"/\" Lists/Work", "* LIST (\\Noselect) \"/\" Lists",
                              "* LIST (\\NoSelect) \"/\" Old", "* LIST (\\NonExistent) \"/\" Gone",
                              "* LIST () \"/\" INBOX"},
                             {"INBOX"},
                             0},
                    RowsCase{"empty_list", {}, {}, -1},
                    RowsCase{"names_in_modified_utf7_are_offered_as_typed",
                             {"* LIST () \"/\" \"Entw&APw-rfe\"", "* LIST () \"/\" \"A&-B\"",
                              "* LIST () \"/\" &ZeVnLIqe-", "* LIST () \"/\" INBOX"},
                             {QString::fromUtf8("Entwürfe"), "A&B", QString::fromUtf8("日本語"), "INBOX"},
                             3},
                    RowsCase{"a_name_that_is_no_modified_utf7_keeps_its_bytes",
                             {"* LIST () \"/\" \"Entw\xc3\xbcrfe\"", "* LIST () \"/\" \"A&B\""},
                             {QString::fromUtf8("Entwürfe"), "A&B"},
                             -1}),
    [](const testing::TestParamInfo<RowsCase>& info) { return std::string(info.param.name); });

struct Outcome {
    QStringList events;
};

// Records both signals as text in the order they arrive, so a test can check which ends came and
// how many.
void Watch(MailboxLookup& lookup, Outcome& out) {
    QObject::connect(&lookup, &MailboxLookup::Completed, [&out](const QStringList& rows, int inbox) {
        out.events << QStringLiteral("Completed %1 %2").arg(rows.join(',')).arg(inbox);
    });
    QObject::connect(&lookup, &MailboxLookup::Failed,
                     [&out](const QString& text) { out.events << "Failed " + text; });
}

} // namespace

TEST(MailboxLookup, AServerThatStopsAnsweringEndsTheLookupAtTheTimeOut) {
    ScriptedServer server;
    // The server greets and receives CAPABILITY but never answers it, which leaves the lookup
    // waiting.
    server.Send("* OK ready\r\n").Expect("1 CAPABILITY\r\n");
    MailboxLookup lookup;
    Outcome out;
    Watch(lookup, out);
    lookup.SetTimeout(300);
    lookup.Start(ScriptedServer::Address(), server.Port(), "alice", "secret");
    EXPECT_TRUE(lookup.IsRunning());
    ASSERT_TRUE(WaitUntil([&] { return !out.events.isEmpty(); }));
    EXPECT_EQ(out.events, QStringList({"Failed " + MailboxLookup::TimeoutText()}));
    EXPECT_FALSE(lookup.IsRunning());
    // A further wait confirms that nothing is reported after the time-out.
    SpinEventLoop(200);
    EXPECT_EQ(out.events.size(), 1);
}

// A server at its connection limit says BYE at once and may keep the connection open: the
// lookup fails then, not at the time-out, as a connection that failed, with the server's words
// (not with them alone, as if a password had been refused).
TEST(MailboxLookup, AServerThatRefusesAtItsGreetingFailsAtOnceWithItsWords) {
    ScriptedServer server;
    // The server says BYE in its greeting, then expects the client to close the connection.
    server.Send("* BYE [UNAVAILABLE] too busy\r\n").ExpectClose();
    MailboxLookup lookup;
    Outcome out;
    Watch(lookup, out);
    lookup.Start(ScriptedServer::Address(), server.Port(), "alice", "secret");
    ASSERT_TRUE(WaitUntil([&] { return !out.events.isEmpty(); }));
    EXPECT_EQ(out.events,
              QStringList({"Failed " + Tranlation::_Error103() + "\n" + ShownText::Of("too busy")}));
    EXPECT_TRUE(server.WaitDone());
    EXPECT_EQ(server.Failure(), "");
    EXPECT_TRUE(server.Received().isEmpty());
}

TEST(MailboxLookup, AListWithoutALogoutReplyStillCompletes) {
    ScriptedServer server;
    // The greeting already lists capabilities, so the lookup sends LOGIN first with no CAPABILITY
    // command.
    server.Send("* OK [CAPABILITY IMAP4rev1] ready\r\n")
        .Expect("1 LOGIN \"alice\" \"secret\"\r\n")
        .Send("1 OK done\r\n")
        .Expect("2 LIST \"\" \"\"\r\n")
        .Send("* LIST (\\Noselect) \"/\" \"\"\r\n2 OK done\r\n")
        .Expect("3 NAMESPACE\r\n")
        .Send("3 OK done\r\n")
        .Expect("4 LIST \"\" \"*\"\r\n")
        .Send("* LIST () \"/\" INBOX\r\n* LIST () \"/\" Drafts\r\n4 OK done\r\n")
        .Expect("5 LOGOUT\r\n");
    MailboxLookup lookup;
    Outcome out;
    Watch(lookup, out);
    lookup.SetTimeout(1500);
    lookup.Start(ScriptedServer::Address(), server.Port(), "alice", "secret");
    ASSERT_TRUE(WaitUntil([&] { return !out.events.isEmpty(); }));
    // The rows and inbox row 0 arrive without the LOGOUT reply, which the script never sends.
    EXPECT_EQ(out.events, QStringList({"Completed INBOX,Drafts 0"}));
    EXPECT_TRUE(server.WaitDone());
    EXPECT_EQ(server.Failure(), "");
}

TEST(MailboxLookup, ACancelledLookupReportsNothing) {
    ScriptedServer server;
    server.Send("* OK ready\r\n").Expect("1 CAPABILITY\r\n").Send("* CAPABILITY IMAP4rev1\r\n1 OK done\r\n");
    MailboxLookup lookup;
    Outcome out;
    Watch(lookup, out);
    lookup.SetTimeout(300);
    lookup.Start(ScriptedServer::Address(), server.Port(), "alice", "secret");
    // Cancel comes right after Start, and IsRunning is false at once.
    lookup.Cancel();
    EXPECT_FALSE(lookup.IsRunning());
    // 600 ms is twice the time-out, so neither the server's replies nor the time-out may raise a
    // signal after Cancel.
    SpinEventLoop(600);
    EXPECT_TRUE(out.events.isEmpty()) << out.events.join('\n').toStdString();
}
