// The mailbox and message commands against a scripted server: the exact command lines, the
// events that end them (OK, NO and BAD), commands refused before anything is written, and the
// routing of FETCH responses the server words in its own way or sends unasked.

#include "imap/engine/IMAPSocket.h"
#include "support/IMAPEventLog.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/ScriptedServer.h"
#include "support/WaitUntil.h"

#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Greeting sent first by every scripted server unless a row supplies its own; its CAPABILITY list
// leaves out UIDPLUS, so a connection that only saw this greeting reports no UIDPLUS.
const QByteArray Greeting = "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready\r\n";

// One logged-in connection to a scripted server. Exchange writes one command and plays the
// server's answer ("%T" in it stands for the command's tag).
class Conversation {
public:
    // Defaults give a plain OK to LOGIN, the standard greeting and an empty root; the root is the
    // mailbox name carried in the server's answer to LIST "" "", which the root test sets to
    // "#mail/".
    explicit Conversation(const QByteArray& loginReply = "1 OK done\r\n",
                          const QByteArray& greeting = Greeting, const QByteArray& root = "\"\"")
        : log(s, true) {
        // The whole login exchange is queued before Connect, so the server has its script ready
        // when the client arrives; it uses tags 1 to 3, which is why tags starts at 3.
        server.Send(greeting)
            .Expect("1 LOGIN \"alice\" \"secret\"\r\n")
            .Send(loginReply)
            .Expect("2 LIST \"\" \"\"\r\n")
            .Send("* LIST (\\Noselect) \"/\" " + root + "\r\n2 OK LIST completed\r\n")
            .Expect("3 NAMESPACE\r\n")
            .Send("* NAMESPACE ((\"\" \"/\")) NIL NIL\r\n3 OK NAMESPACE completed\r\n");
        // Address, port and credentials must all be set before Connect, since the connection
        // starts the LOGIN at once.
        s.SetAddress(ScriptedServer::Address());
        s.SetPort(server.Port());
        s.SetUsername("alice");
        s.SetPassword("secret");
        s.Connect();
        // The result is kept rather than asserted here so each test can stop with
        // ASSERT_TRUE(c.loggedIn) and report where it failed.
        loggedIn = WaitUntil([&] { return log.events.contains("LoggedIn"); });
        // Clearing the login's events makes index 0 the first event of the test's own commands;
        // the long-set test relies on this when it compares the whole log and waits with
        // EndingSince(0).
        log.events.clear();
    }

    // The events the command raised, up to the one that ended it.
    QStringList Exchange(const std::function<void()>& command, const QByteArray& line,
                         const QByteArray& answer, const QList<qsizetype>& cuts = {}) {
        // Pre-increment gives the next unused tag: the first Exchange after login writes tag 4.
        const QByteArray tag = QByteArray::number(++tags);
        QByteArray reply = answer;
        // Every "%T" is replaced, including any inside literal data, so an answer can carry a copy
        // of the real tagged reply inside a message.
        reply.replace("%T", tag);
        // The expectation is queued before the command runs; a line that differs from it makes
        // server.Failure() non-empty, which also ends the wait below.
        server.Expect(tag + ' ' + line + "\r\n").Send(reply, cuts);
        // Events from earlier commands are skipped by starting from the log's current size.
        const qsizetype from = log.events.size();
        command();
        // The wait's result is ignored: on a timeout the events seen so far are still returned and
        // the caller's comparison shows what was absent.
        WaitUntil([&] { return !log.EndingSince(from).isEmpty() || !server.Failure().isEmpty(); });
        // Everything logged since the command started is returned, progress texts included, up to
        // and past the ending event.
        return log.events.mid(from);
    }

    // Untagged data between commands; a NOOP after it shows that the client has read it.
    void Unasked(const QByteArray& bytes) {
        // Send with no Expect before it writes the bytes without waiting for any command.
        server.Send(bytes);
        // Done means the server has written all it was scripted to send, not that the client has
        // parsed it.
        WaitUntil([&] { return server.Done() || !server.Failure().isEmpty(); });
        // Responses are handled in arrival order, so NoopSuccessful arriving means the unasked
        // data before it was handled too; this NOOP uses the next tag like any Exchange.
        Exchange([&] { s.Noop(); }, "NOOP", "%T OK done\r\n");
    }

    ScriptedServer server;
    IMAPSocket s;
    IMAPEventLog log;
    bool loggedIn = false;
    // Last tag used; raised by Exchange and by tests that script a command by hand.
    int tags = 3;
};

struct CommandRow {
    const char* name;
    // Calls one IMAPSocket method; the tag is added by the socket, not by the row.
    std::function<void(IMAPSocket&)> run;
    QByteArray line;     // without tag and line end
    QByteArray untagged; // the server's data before its OK
    QStringList events;  // progress texts and the event that ends the command, after an OK
};

// Wraps flag names as MessageFlags so a table row can write its flags as a brace list.
MessageFlags Flags(std::initializer_list<QByteArray> names) {
    return MessageFlags(QList<QByteArray>(names));
}

// Rows run in table order on one connection, so state carries from row to row: CHECK sees no
// mailbox selected, and CLOSE at the end names INBOX because the SELECT row selected it.
QList<CommandRow> CommandRows() {
    // Ten envelope fields, with only the subject and the message-id set.
    const QByteArray envelope = "ENVELOPE (NIL \"s\" NIL NIL NIL NIL NIL NIL NIL \"<id@x>\")";
    return {
        {"CHECK shows an empty mailbox name when none is selected",
         [](IMAPSocket& s) { s.CheckMailbox(); },
         "CHECK",
         "",
         {"Progress: Checking Mailbox \"\"", "CheckSuccessful"}},
        {"NOOP", [](IMAPSocket& s) { s.Noop(); }, "NOOP", "", {"Progress: Nooping...", "NoopSuccessful"}},
        {"LIST with an empty reference sends the empty root",
         [](IMAPSocket& s) { s.ListMailboxes("", "*"); },
         "LIST \"\" \"*\"",
         "* LIST () \"/\" INBOX\r\n",
         {"Progress: Getting Mailbox List...", "ListReceived LIST"}},
        {"LIST reference and pattern escaped like every quoted string",
         [](IMAPSocket& s) { s.ListMailboxes("we\"ird", "a\\b*"); },
         "LIST \"we\\\"ird\" \"a\\\\b*\"",
         "",
         {"Progress: Getting Mailbox List...", "ListReceived LIST"}},
        {"LSUB",
         [](IMAPSocket& s) { s.ListSubscribed("", "%"); },
         "LSUB \"\" \"%\"",
         "* LSUB () \"/\" Work\r\n",
         {"Progress: Listing Subscribed Mailboxes...", "ListReceived LSUB"}},
        {"CREATE of a name ending in the delimiter",
         [](IMAPSocket& s) { s.CreateMailbox("Work/"); },
         "CREATE \"Work/\"",
         "",
         {"Progress: Creating Mailbox \"Work/\"", "MailboxCreated Work/ 1"}},
        {"CREATE escapes the path, the progress text does not",
         [](IMAPSocket& s) { s.CreateMailbox("a\"b\\c"); },
         "CREATE \"a\\\"b\\\\c\"",
         "",
         {"Progress: Creating Mailbox \"a\"b\\c\"", "MailboxCreated a\"b\\c 0"}},
        {"DELETE",
         [](IMAPSocket& s) { s.DeleteMailbox("Old"); },
         "DELETE \"Old\"",
         "",
         {"Progress: Deleting Mailbox \"Old\"", "MailboxDeleted Old"}},
        {"RENAME",
         [](IMAPSocket& s) { s.RenameMailbox("A", "B\""); },
         "RENAME \"A\" \"B\\\"\"",
         "",
         {"Progress: Renaming Mailbox \"A\"", "MailboxRenamed A B\""}},
        {"SUBSCRIBE",
         [](IMAPSocket& s) { s.SubscribeMailbox("Work"); },
         "SUBSCRIBE \"Work\"",
         "",
         {"Progress: Subscribing to Mailbox \"Work\"", "MailboxSubscribed Work"}},
        {"UNSUBSCRIBE",
         [](IMAPSocket& s) { s.UnsubscribeMailbox("Work"); },
         "UNSUBSCRIBE \"Work\"",
         "",
         {"Progress: Unsubscribing to Mailbox \"Work\"", "MailboxUnsubscribed Work"}},
        {"STATUS",
         [](IMAPSocket& s) { s.GetMailboxStatus("INBOX"); },
         "STATUS \"INBOX\" (MESSAGES RECENT UIDNEXT UIDVALIDITY UNSEEN)",
         "* STATUS INBOX (MESSAGES 3 UNSEEN 1)\r\n",
         {"Progress: Getting Mailbox Status for \"INBOX\"", "StatusReceived"}},
        {"STATUS answered without data hands over none",
         [](IMAPSocket& s) { s.GetMailboxStatus("Empty"); },
         "STATUS \"Empty\" (MESSAGES RECENT UIDNEXT UIDVALIDITY UNSEEN)",
         "",
         {"Progress: Getting Mailbox Status for \"Empty\"", "StatusReceived none"}},
        {"EXAMINE when read-only",
         [](IMAPSocket& s) { s.SelectMailbox("INBOX", true); },
         "EXAMINE \"INBOX\"",
         "* 3 EXISTS\r\n* 1 RECENT\r\n* OK [UIDVALIDITY 5] ok\r\n",
         {"Progress: Selecting Mailbox \"INBOX\"", "MailboxSelected EXAMINE"}},
        {"SELECT",
         [](IMAPSocket& s) { s.SelectMailbox("INBOX", false); },
         "SELECT \"INBOX\"",
         "* 3 EXISTS\r\n",
         {"Progress: Selecting Mailbox \"INBOX\"", "MailboxSelected SELECT"}},
        {"listing of every message by sequence number",
         [](IMAPSocket& s) { s.ListMessages(2); },
         "FETCH 1:* (UID FLAGS INTERNALDATE RFC822.SIZE ENVELOPE)",
         "* 1 FETCH (UID 5 FLAGS () INTERNALDATE \"01-Jan-2026 00:00:00 +0000\" RFC822.SIZE 10 " + envelope +
             ")\r\n",
         {"Progress: Getting Message List...", "MessageListed 1 5 2", "ListingCompleted 2"}},
        {"one message listed by UID",
         [](IMAPSocket& s) { s.ListMessage(42, 0, true); },
         "UID FETCH 42 (UID RFC822.SIZE)",
         "* 7 FETCH (UID 42 RFC822.SIZE 99)\r\n",
         {"Progress: Getting Information for Message UID 42", "MessageListed 7 42 0", "ListingCompleted 0"}},
        {"one message listed by number",
         [](IMAPSocket& s) { s.ListMessage(42, 1, false); },
         "FETCH 42 (UID FLAGS INTERNALDATE RFC822.SIZE)",
         "",
         {"Progress: Getting Information for Message Number 42", "ListingCompleted 1"}},
        {"array of UIDs",
         [](IMAPSocket& s) {
             // Listing type 3 asks for the UID item alone, and a single item goes out without
             // parentheses; types 4, 6 and 7 below do the same with RFC822.SIZE, INTERNALDATE and
             // ENVELOPE.
             s.ListMessages(QList<quint32>{3, 7, 12}, 3, true);
         },
         "UID FETCH 3,7,12 UID",
         "",
         {"Progress: Getting Message List...", "ListingCompleted 3"}},
        {"open range",
         [](IMAPSocket& s) { s.ListMessages(5, IMAPSocket::ToLast, 4, true); },
         "UID FETCH 5:* RFC822.SIZE",
         "",
         {"Progress: Getting Message List...", "ListingCompleted 4"}},
        {"set text",
         [](IMAPSocket& s) { s.ListMessages(QByteArray("1:3,9"), 6, false); },
         "FETCH 1:3,9 INTERNALDATE",
         "",
         {"Progress: Getting Message List...", "ListingCompleted 6"}},
        {"range written as given, not ordered",
         [](IMAPSocket& s) { s.ListMessages(10, 1, 7, false); },
         "FETCH 10:1 ENVELOPE",
         "",
         {"Progress: Getting Message List...", "ListingCompleted 7"}},
        {"whole messages peeked by UID",
         [](IMAPSocket& s) { s.FetchMessages(QList<quint32>{4}, true, true); },
         "UID FETCH 4 (BODY.PEEK[])",
         "* 2 FETCH (UID 4 BODY[] {2}\r\nhi)\r\n",
         {"Progress: Fetching Messages...", "MessageFetched 2 4 1", "FetchCompleted"}},
        {"one whole message by number",
         [](IMAPSocket& s) { s.FetchMessage(2, false, false); },
         "FETCH 2 (BODY[])",
         "* 2 FETCH (BODY[] {2}\r\nhi)\r\n",
         {"Progress: Retrieving Message Number 2", "MessageFetched 2 0 0", "FetchCompleted"}},
        {"range of whole messages",
         [](IMAPSocket& s) { s.FetchMessages(1, IMAPSocket::ToLast, false, true); },
         "UID FETCH 1:* (BODY[])",
         "",
         {"Progress: Fetching Messages...", "FetchCompleted"}},
        {"body section peeked",
         [](IMAPSocket& s) { s.FetchBody(3, "1", true, true); },
         "UID FETCH 3 (BODY.PEEK[1])",
         "* 1 FETCH (UID 3 BODY[1] \"part\")\r\n",
         {"Progress: Retrieving Message UID 3", "BodyFetched 1 3 1 1", "FetchCompleted"}},
        {"empty body section fetches the whole message",
         [](IMAPSocket& s) { s.FetchBody(QList<quint32>{3}, "", false, true); },
         "UID FETCH 3 (BODY[])",
         "* 1 FETCH (UID 3 BODY[] \"all\")\r\n",
         {"Progress: Fetching Messages...", "MessageFetched 1 3 0", "FetchCompleted"}},
        {"headers of several messages",
         [](IMAPSocket& s) {
             // Consecutive numbers go out as a range: {1, 2} becomes 1:2, while {3, 7, 12} above
             // stays a comma list.
             s.FetchHeaders(QList<quint32>{1, 2}, false);
         },
         "FETCH 1:2 (RFC822.HEADER)",
         "* 1 FETCH (RFC822.HEADER \"Subject: x\")\r\n",
         {"Progress: Fetching Headers...", "HeadersFetched 1 0", "FetchCompleted"}},
        {"headers of one message",
         [](IMAPSocket& s) { s.FetchHeaders(9, true); },
         "UID FETCH 9 (RFC822.HEADER)",
         "",
         {"Progress: Retrieving Headers for Message UID 9", "FetchCompleted"}},
        {"structure of an array",
         [](IMAPSocket& s) { s.FetchStructure(QList<quint32>{1}, true); },
         "UID FETCH 1 (BODY)",
         "* 1 FETCH (UID 1 BODY (\"TEXT\" \"PLAIN\" NIL NIL NIL \"7BIT\" 5 1))\r\n",
         {"Progress: Fetching Messages Structures...", "StructureFetched 1 1", "FetchCompleted"}},
        {"structure of a range",
         [](IMAPSocket& s) { s.FetchStructure(1, 2, false); },
         "FETCH 1:2 (BODY)",
         "",
         {"Progress: Fetching Message Structures...", "FetchCompleted"}},
        {"flags added",
         [](IMAPSocket& s) {
             // Store mode 1 writes +FLAGS; the rows below show mode 0 writing FLAGS and mode 2
             // writing -FLAGS, and the refusal test shows mode 3 being refused.
             s.StoreFlags(5, Flags({"\\Seen", "$Work"}), 1, true);
         },
         "UID STORE 5 +FLAGS (\\Seen $Work)",
         "* 1 FETCH (UID 5 FLAGS (\\Seen $Work))\r\n",
         {"Progress: Saving Changes to Message UID 5", "MessageUpdated 1 5 1", "StoreCompleted"}},
        {"flags replaced",
         [](IMAPSocket& s) {
             // Mode 0 replaces the flags, and the array {1, 2} is collapsed to the range 1:2.
             s.StoreFlags(QList<quint32>{1, 2}, Flags({"\\Seen"}), 0, false);
         },
         "STORE 1:2 FLAGS (\\Seen)",
         "",
         {"Progress: Saving Changes...", "StoreCompleted"}},
        {"flags removed",
         [](IMAPSocket& s) { s.StoreFlags(QByteArray("3"), Flags({"\\Flagged"}), 2, false); },
         "STORE 3 -FLAGS (\\Flagged)",
         "",
         {"Progress: Saving Changes...", "StoreCompleted"}},
        {"delete mark",
         [](IMAPSocket& s) {
             // 4 and 6 are not neighbours, so they stay a comma list rather than becoming a range.
             s.DeleteMessages(QList<quint32>{4, 6}, true);
         },
         "UID STORE 4,6 +FLAGS (\\Deleted)",
         "* 1 FETCH (UID 4 FLAGS (\\Deleted))\r\n",
         {"Progress: Deleting Messages...", "MessageDeleted 1 4", "DeleteCompleted"}},
        {"delete mark of one message",
         [](IMAPSocket& s) { s.DeleteMessage(4, false); },
         "STORE 4 +FLAGS (\\Deleted)",
         "",
         {"Progress: Deleting Message Number 4", "DeleteCompleted"}},
        {"restore",
         [](IMAPSocket& s) { s.RestoreMessages(1, IMAPSocket::ToLast, true); },
         "UID STORE 1:* -FLAGS (\\Deleted)",
         "* 1 FETCH (UID 1 FLAGS ())\r\n",
         {"Progress: Restoring Messages...", "MessageRestored 1 1", "RestoreCompleted"}},
        {"copy escapes the target",
         [](IMAPSocket& s) {
             // The target is escaped on the wire while CopySuccessful carries the name as given.
             s.CopyMessages(QList<quint32>{1, 2}, "Ar\"chive", true);
         },
         "UID COPY 1:2 \"Ar\\\"chive\"",
         "",
         {"Progress: Copying Messages...", "CopySuccessful Ar\"chive"}},
        {"copy of one message",
         [](IMAPSocket& s) { s.CopyMessage(3, "X", false); },
         "COPY 3 \"X\"",
         "",
         {"Progress: Copying Message Number 3", "CopySuccessful X"}},
        {"search raises no progress",
         [](IMAPSocket& s) { s.SearchMailbox("UNSEEN", true); },
         "UID SEARCH UNSEEN",
         "* SEARCH 4 9\r\n",
         {"SearchSuccessful UID"}},
        {"expunge",
         [](IMAPSocket& s) { s.ExpungeMessages(); },
         "EXPUNGE",
         "* 3 EXPUNGE\r\n* 3 EXPUNGE\r\n",
         {"Progress: Expunging Messages...", "ExpungeSuccessful"}},
        {"close",
         [](IMAPSocket& s) { s.CloseMailbox(); },
         "CLOSE",
         "",
         {"Progress: Closing Mailbox...", "MailboxClosed INBOX"}},
    };
}

// A change of the connection's state, checked after a reply.
struct Reply {
    // Used only in the trace text to tell the three endings apart.
    const char* name;
    QByteArray tagged; // with %T for the tag
    // Decides two things: whether the row's untagged data is sent before the tagged reply, and
    // which event list is expected.
    bool ok;
};

} // namespace

TEST(IMAPSocketCommands, EachCommandWritesItsLineAndEndsInItsEvent) {
    // One OK, one NO carrying a response code and one BAD; the test expects NO and BAD to end a
    // command in the same way.
    const Reply replies[] = {
        {"OK", "%T OK done\r\n", true},
        {"NO with a response code", "%T NO [TRYCREATE] it failed\r\n", false},
        {"BAD", "%T BAD it failed\r\n", false},
    };
    // A fresh connection for each ending, so a failed row in one pass cannot leave state behind
    // for the next pass.
    for (const Reply& reply : replies) {
        Conversation c;
        ASSERT_TRUE(c.loggedIn);
        // CommandRows() builds a fresh list on each call; its rows share c, so tags keep rising
        // across rows.
        for (const CommandRow& row : CommandRows()) {
            SCOPED_TRACE(std::string(reply.name) + ": " + row.name);
            const QStringList events = c.Exchange([&] { row.run(c.s); }, row.line,
                                                  (reply.ok ? row.untagged : QByteArray()) + reply.tagged);
            // ASSERT rather than EXPECT: once a line does not match the script, every later row
            // would be out of step.
            ASSERT_EQ(c.server.Failure(), "");
            if (reply.ok) {
                EXPECT_EQ(events, row.events);
            } else {
                // The progress texts, then ProtocolError with the verb and arguments as sent.
                QStringList expected = row.events.filter(QRegularExpression("^Progress: "));
                const QString sent = QString::fromUtf8(row.line);
                // For "DELETE \"Old\"" this gives "ProtocolError: DELETE \"Old\" / it failed"; for
                // "NOOP", which has no blank, a blank is added, giving "ProtocolError: NOOP  / it
                // failed" with two blanks before the slash.
                expected << "ProtocolError: " + sent + (sent.contains(' ') ? "" : " ") + " / it failed";
                EXPECT_EQ(events, expected);
            }
        }
    }
}

TEST(IMAPSocketCommands, CountersAndSelectionFollowTheServer) {
    Conversation c;
    ASSERT_TRUE(c.loggedIn);
    // Five messages, two recent, first unseen at 4, and a READ-WRITE code on the OK.
    c.Exchange([&] { c.s.SelectMailbox("INBOX", false); }, "SELECT \"INBOX\"",
               "* 5 EXISTS\r\n* 2 RECENT\r\n* OK [UNSEEN 4] first unseen\r\n%T OK [READ-WRITE] done\r\n");
    EXPECT_EQ(c.s.CurrentMailbox(), "INBOX");
    EXPECT_EQ(c.s.MessageCount(), 5);
    EXPECT_EQ(c.s.RecentCount(), 2);
    // ASSERT because the lines below dereference info.
    ASSERT_TRUE(c.log.info);
    EXPECT_EQ(c.log.info->MessageCount(), 5);
    EXPECT_EQ(c.log.info->UnseenCount(), 4);
    // With READ-WRITE in the tagged OK, the selected mailbox is reported as writable.
    EXPECT_FALSE(c.log.info->ReadOnly());

    // Untagged data between commands still counts.
    c.Unasked("* 6 EXISTS\r\n* 3 RECENT\r\n");
    EXPECT_EQ(c.s.MessageCount(), 6);
    EXPECT_EQ(c.s.RecentCount(), 3);
    // Keys in any letter case.
    c.Unasked("* 7 exists\r\n* 4 Recent\r\n");
    EXPECT_EQ(c.s.MessageCount(), 7);
    EXPECT_EQ(c.s.RecentCount(), 4);
    // Puts the counters back to 6 and 3 so the EXPUNGE step below has a known starting point.
    c.Unasked("* 6 EXISTS\r\n* 3 RECENT\r\n");

    // Expunged numbers come in the server's order; each lowers the count.
    c.Exchange([&] { c.s.ExpungeMessages(); }, "EXPUNGE",
               "* 4 EXPUNGE\r\n* 2 EXPUNGE\r\n* 2 EXPUNGE\r\n%T OK done\r\n");
    // The numbers are handed over exactly as received, repeats and descending order included.
    EXPECT_EQ(c.log.expunged, QList<qint32>({4, 2, 2}));
    EXPECT_EQ(c.s.MessageCount(), 3);

    // A failed CLOSE or a DELETE of another mailbox keeps the selection.
    c.Exchange([&] { c.s.CloseMailbox(); }, "CLOSE", "%T NO not now\r\n");
    c.Exchange([&] { c.s.DeleteMailbox("Other"); }, "DELETE \"Other\"", "%T OK done\r\n");
    EXPECT_EQ(c.s.CurrentMailbox(), "INBOX");
    EXPECT_EQ(c.s.MessageCount(), 3);
    // A RENAME of the selected mailbox keeps the old path.
    c.Exchange([&] { c.s.RenameMailbox("INBOX", "Old"); }, "RENAME \"INBOX\" \"Old\"", "%T OK done\r\n");
    EXPECT_EQ(c.s.CurrentMailbox(), "INBOX");

    // A failed SELECT leaves none selected: the server has deselected the previous one.
    c.Exchange([&] { c.s.SelectMailbox("Nowhere", true); }, "EXAMINE \"Nowhere\"",
               "%T NO [NONEXISTENT] no such mailbox\r\n");
    EXPECT_EQ(c.log.events.last(), "ProtocolError: EXAMINE \"Nowhere\" / no such mailbox");
    EXPECT_EQ(c.s.CurrentMailbox(), "");
    EXPECT_EQ(c.s.MessageCount(), 0);
    EXPECT_EQ(c.s.RecentCount(), 0);

    // More EXPUNGE responses than messages never make the count negative.
    c.Unasked("* 1 EXPUNGE\r\n");
    EXPECT_EQ(c.s.MessageCount(), 0);

    // The handler of MailboxClosed still sees the closed mailbox as current.
    c.Exchange([&] { c.s.SelectMailbox("Work", false); }, "SELECT \"Work\"", "* 2 EXISTS\r\n%T OK done\r\n");
    QByteArray seenInHandler;
    // The handler is connected before CLOSE and reads CurrentMailbox while the signal is being
    // delivered, so it records the name as it stands at that moment.
    QObject::connect(&c.s, &IMAPSocket::MailboxClosed, [&] { seenInHandler = c.s.CurrentMailbox(); });
    c.Exchange([&] { c.s.CloseMailbox(); }, "CLOSE", "%T OK done\r\n");
    EXPECT_EQ(seenInHandler, "Work");
    EXPECT_EQ(c.s.CurrentMailbox(), "");
    EXPECT_EQ(c.s.MessageCount(), 0);

    // Deleting the selected mailbox leaves none selected.
    c.Exchange([&] { c.s.SelectMailbox("Work", false); }, "SELECT \"Work\"", "* 2 EXISTS\r\n%T OK done\r\n");
    // A DELETE naming the selected mailbox clears the selection and the count, unlike the DELETE
    // of Other above.
    c.Exchange([&] { c.s.DeleteMailbox("Work"); }, "DELETE \"Work\"", "%T OK done\r\n");
    EXPECT_EQ(c.s.CurrentMailbox(), "");
    EXPECT_EQ(c.s.MessageCount(), 0);
}

TEST(IMAPSocketCommands, RefusedCommandsWriteNothingAndSayWhy) {
    // Each row calls one method with input that must be refused before any byte goes out.
    const struct {
        const char* name;
        std::function<void(IMAPSocket&)> run;
        // The verb the ProtocolError must start with, showing which command was refused.
        QByteArray verb;
    } rows[] = {
        {"empty array of numbers", [](IMAPSocket& s) { s.ListMessages(QList<quint32>{}, 2, true); },
         "UID FETCH"},
        {"empty set text", [](IMAPSocket& s) { s.FetchMessages(QByteArray(), false, true); }, "UID FETCH"},
        {"set with a blank", [](IMAPSocket& s) { s.DeleteMessages(QByteArray("1 2"), true); }, "UID STORE"},
        {"set that closes the item list",
         [](IMAPSocket& s) { s.FetchMessages(QByteArray("1 (BODY[]) 2"), false, false); }, "FETCH"},
        {"set with a line break",
         [](IMAPSocket& s) { s.CopyMessages(QByteArray("1\r\n2 LOGOUT"), "X", true); }, "UID COPY"},
        {"message number 0", [](IMAPSocket& s) { s.FetchMessage(0, false, true); }, "UID FETCH"},
        {"number past 32 bits", [](IMAPSocket& s) { s.ListMessages(QByteArray("4294967296"), 0, true); },
         "UID FETCH"},
        {"range to a negative end", [](IMAPSocket& s) { s.RestoreMessages(3, -5, true); }, "UID STORE"},
        {"trailing comma", [](IMAPSocket& s) { s.FetchHeaders(QByteArray("1,"), true); }, "UID FETCH"},
        {"range without an end", [](IMAPSocket& s) { s.FetchStructure(QByteArray("1:"), true); },
         "UID FETCH"},
        {"listing type 5", [](IMAPSocket& s) { s.ListMessages(QByteArray("1:*"), 5, true); }, "UID FETCH"},
        {"listing type 8", [](IMAPSocket& s) { s.ListMessages(8); }, "FETCH"},
        {"negative listing type", [](IMAPSocket& s) { s.ListMessage(1, -1, false); }, "FETCH"},
        {"store mode 3", [](IMAPSocket& s) { s.StoreFlags(1, Flags({"\\Seen"}), 3, true); }, "UID STORE"},
        {"flag that closes the flag list", [](IMAPSocket& s) { s.StoreFlags(1, Flags({"a)"}), 1, true); },
         "UID STORE"},
        {"flag with a blank", [](IMAPSocket& s) { s.StoreFlags(1, Flags({"two words"}), 1, true); },
         "UID STORE"},
        {"flag that is a quoted string", [](IMAPSocket& s) { s.StoreFlags(1, Flags({"\"x\""}), 1, true); },
         "UID STORE"},
        {"mailbox with a line feed", [](IMAPSocket& s) { s.SelectMailbox("IN\nBOX", false); }, "SELECT"},
        {"new name with a carriage return", [](IMAPSocket& s) { s.RenameMailbox("A", "B\r"); }, "RENAME"},
        {"copy target with NUL", [](IMAPSocket& s) { s.CopyMessage(1, QByteArray("A\0B", 3), true); },
         "UID COPY"},
        {"LIST pattern with a line break", [](IMAPSocket& s) { s.ListMailboxes("", "*\r\n1 LOGOUT"); },
         "LIST"},
        {"search criteria with a line break", [](IMAPSocket& s) { s.SearchMailbox("ALL\r\nX LOGOUT", true); },
         "UID SEARCH"},
        {"search criteria ending in a literal", [](IMAPSocket& s) { s.SearchMailbox("SUBJECT {5}", false); },
         "SEARCH"},
        {"body section holding a bracket", [](IMAPSocket& s) { s.FetchBody(1, "1] BODY[2", false, true); },
         "UID FETCH"},
    };
    // One connection for all rows, so a refusal that wrote anything or used a tag would throw off
    // the NOOP at the end.
    Conversation c;
    ASSERT_TRUE(c.loggedIn);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Captured per row, so each refusal must write exactly one log line of its own.
        LogCapture log;
        // Marks where this row's events start on the shared log.
        const qsizetype from = c.log.events.size();
        row.run(c.s);
        // The negative look-ahead drops progress texts, so the check holds whether a refused
        // command raised progress or not.
        const QStringList events = c.log.events.mid(from).filter(QRegularExpression("^(?!Progress: )"));
        // Exactly one other event: the refusal, with no success or completion after it.
        ASSERT_EQ(events.size(), 1) << events.join(" | ").toStdString();
        // The verb followed by a blank, so "FETCH" does not also match "UID FETCH ..." or the
        // other way round.
        EXPECT_TRUE(events.first().startsWith("ProtocolError: " + QString::fromLatin1(row.verb) + " "))
            << events.first().toStdString();
        EXPECT_TRUE(events.first().contains(" / Not sent: ")) << events.first().toStdString();
        EXPECT_EQ(log.lines().size(), 1) << log.lines().join('\n').toStdString();
    }
    // Nothing went out, and no tag was used: the next command is the fourth.
    const QStringList events = c.Exchange([&] { c.s.Noop(); }, "NOOP", "%T OK done\r\n");
    EXPECT_EQ(events.last(), "NoopSuccessful");
    EXPECT_EQ(c.server.Failure(), "");
}

TEST(IMAPSocketCommands, FetchItemsAreFoundByNameAndUnaskedFetchesRaiseNothing) {
    const struct {
        const char* name;
        std::function<void(IMAPSocket&)> run;
        QByteArray line;
        QByteArray untagged;
        QStringList perMessage;
        // Compared against the bodies, the fetched messages' raw sources and the headers, gathered
        // in that order.
        QList<QByteArray> contents; // of MessageFetched, BodyFetched or HeadersFetched, in order
    } rows[] = {
        {"message text after FLAGS",
         [](IMAPSocket& s) { s.FetchMessages(QList<quint32>{7}, false, true); },
         "UID FETCH 7 (BODY[])",
         "* 1 FETCH (FLAGS (\\Seen) UID 7 BODY[] {5}\r\nhello)\r\n",
         {"MessageFetched 1 7 0"},
         {"hello"}},
        {"UID after the message text",
         [](IMAPSocket& s) { s.FetchMessages(QList<quint32>{7}, false, true); },
         "UID FETCH 7 (BODY[])",
         "* 1 FETCH (BODY[] {5}\r\nhello UID 7 FLAGS (\\Seen))\r\n",
         {"MessageFetched 1 7 0"},
         {"hello"}},
        {"partial marker after the section",
         [](IMAPSocket& s) { s.FetchMessages(QList<quint32>{7}, true, true); },
         "UID FETCH 7 (BODY.PEEK[])",
         "* 1 FETCH (UID 7 BODY[]<0> {5}\r\nhello)\r\n",
         {"MessageFetched 1 7 1"},
         {"hello"}},
        {"message as a quoted string",
         [](IMAPSocket& s) { s.FetchMessages(QList<quint32>{7}, true, true); },
         "UID FETCH 7 (BODY.PEEK[])",
         "* 1 FETCH (UID 7 BODY[] \"a \\\"b\\\"\")\r\n",
         {"MessageFetched 1 7 1"},
         {"a \"b\""}},
        {"empty literal is an empty message",
         [](IMAPSocket& s) { s.FetchMessage(7, true, true); },
         "UID FETCH 7 (BODY.PEEK[])",
         "* 1 FETCH (UID 7 BODY[] {0}\r\n)\r\n",
         {"MessageFetched 1 7 1"},
         {""}},
        {"unasked flag change during a fetch",
         [](IMAPSocket& s) { s.FetchMessages(QList<quint32>{7}, false, true); },
         "UID FETCH 7 (BODY[])",
         "* 3 FETCH (FLAGS (\\Seen))\r\n* 1 FETCH (UID 7 BODY[] {2}\r\nhi)\r\n",
         {"MessageFetched 1 7 0"},
         {"hi"}},
        {"unasked FETCH with a UID but no text",
         [](IMAPSocket& s) { s.FetchMessages(QList<quint32>{7}, false, true); },
         "UID FETCH 7 (BODY[])",
         "* 2 FETCH (UID 8 FLAGS ())\r\n",
         {},
         {}},
        {"message text NIL",
         [](IMAPSocket& s) { s.FetchMessages(QList<quint32>{7}, false, true); },
         "UID FETCH 7 (BODY[])",
         "* 1 FETCH (UID 7 BODY[] NIL)\r\n",
         {},
         {}},
        {"message text without its UID under UID FETCH",
         [](IMAPSocket& s) { s.FetchMessages(QList<quint32>{7}, false, true); },
         "UID FETCH 7 (BODY[])",
         "* 1 FETCH (BODY[] {2}\r\nhi)\r\n",
         {},
         {}},
        {"section found by its name, any letter case",
         [](IMAPSocket& s) { s.FetchBody(7, "header.fields (subject)", true, true); },
         "UID FETCH 7 (BODY.PEEK[header.fields (subject)])",
         "* 1 FETCH (UID 7 BODY[HEADER.FIELDS (SUBJECT)] {12}\r\nSubject: x\r\n)\r\n",
         {"BodyFetched 1 7 header.fields (subject) 1"},
         {"Subject: x\r\n"}},
        {"other section than asked",
         [](IMAPSocket& s) { s.FetchBody(7, "1", true, true); },
         "UID FETCH 7 (BODY.PEEK[1])",
         "* 1 FETCH (UID 7 BODY[2] \"no\")\r\n",
         {},
         {}},
        {"headers after other items",
         [](IMAPSocket& s) { s.FetchHeaders(7, true); },
         "UID FETCH 7 (RFC822.HEADER)",
         "* 1 FETCH (FLAGS () RFC822.HEADER {12}\r\nSubject: y\r\n UID 7)\r\n",
         {"HeadersFetched 1 7"},
         {"Subject: y\r\n"}},
        {"structure as BODYSTRUCTURE",
         [](IMAPSocket& s) { s.FetchStructure(7, true); },
         "UID FETCH 7 (BODY)",
         "* 1 FETCH (BODYSTRUCTURE (\"TEXT\" \"PLAIN\" NIL NIL NIL \"7BIT\" 5 1) UID 7)\r\n",
         {"StructureFetched 1 7"},
         {}},
        {"listing with the items in another order",
         [](IMAPSocket& s) { s.ListMessages(QByteArray("1:*"), 2, true); },
         "UID FETCH 1:* (UID FLAGS INTERNALDATE RFC822.SIZE ENVELOPE)",
         "* 1 FETCH (ENVELOPE (NIL \"s\" NIL NIL NIL NIL NIL NIL NIL NIL) RFC822.SIZE 3 FLAGS () "
         "INTERNALDATE \"01-Jan-2026 00:00:00 +0000\" UID 5)\r\n",
         {"MessageListed 1 5 2"},
         {}},
        {"unasked flag change during a listing",
         [](IMAPSocket& s) { s.ListMessages(QByteArray("1:*"), 2, true); },
         "UID FETCH 1:* (UID FLAGS INTERNALDATE RFC822.SIZE ENVELOPE)",
         "* 4 FETCH (UID 9 FLAGS (\\Seen))\r\n",
         {},
         {}},
        {"unasked EXPUNGE during a listing",
         [](IMAPSocket& s) { s.ListMessages(QByteArray("1:*"), 1, true); },
         "UID FETCH 1:* (UID FLAGS INTERNALDATE RFC822.SIZE)",
         "* 2 EXPUNGE\r\n",
         {},
         {}},
        {"listing without a UID, by number",
         [](IMAPSocket& s) { s.ListMessages(4); },
         "FETCH 1:* RFC822.SIZE",
         "* 1 FETCH (RFC822.SIZE 10)\r\n* 2 FETCH (FLAGS (\\Seen))\r\n",
         {"MessageListed 1 0 4"},
         {}},
        {"unasked FETCH without a UID during a UID STORE",
         [](IMAPSocket& s) { s.StoreFlags(5, Flags({"\\Seen"}), 1, true); },
         "UID STORE 5 +FLAGS (\\Seen)",
         "* 9 FETCH (FLAGS (\\Draft))\r\n* 1 FETCH (FLAGS (\\Seen) UID 5)\r\n",
         {"MessageUpdated 1 5 1"},
         {}},
        {"literal with leading zeros holding a tagged-reply look-alike",
         [](IMAPSocket& s) { s.ListMessages(QList<quint32>{5}, 0, true); },
         "UID FETCH 5 (UID RFC822.SIZE)",
         "* 1 FETCH (X-NOTE {000000000010}\r\n%T OK done! UID 5 RFC822.SIZE 10)\r\n",
         {"MessageListed 1 5 0"},
         {}},
        {"unseen listing answered for its UID, another UID and its UID again",
         [](IMAPSocket& s) { s.ListMessages(QList<quint32>{2}, 0, true); },
         "UID FETCH 2 (UID RFC822.SIZE)",
         "* 1 FETCH (UID 2 RFC822.SIZE 5)\r\n* 5 FETCH (UID 99 RFC822.SIZE 5)\r\n"
         "* 1 FETCH (UID 2 RFC822.SIZE 5)\r\n",
         {"MessageListed 1 2 0"},
         {}},
        {"UIDs answered out of order, one of them twice",
         [](IMAPSocket& s) {
             // 3, 5 and 7 are not consecutive, so they go out as "3,5,7"; the answers are listed
             // in arrival order and the second answer for UID 3 is not listed again.
             s.ListMessages(QList<quint32>{3, 5, 7}, 0, true);
         },
         "UID FETCH 3,5,7 (UID RFC822.SIZE)",
         "* 3 FETCH (UID 7 RFC822.SIZE 1)\r\n* 1 FETCH (UID 3 RFC822.SIZE 1)\r\n"
         "* 2 FETCH (UID 5 RFC822.SIZE 1)\r\n* 1 FETCH (UID 3 RFC822.SIZE 1)\r\n",
         {"MessageListed 3 7 0", "MessageListed 1 3 0", "MessageListed 2 5 0"},
         {}},
        {"delete of UID 5 answered with deleted flags for 5, 6 and 77",
         [](IMAPSocket& s) { s.DeleteMessage(5, true); },
         "UID STORE 5 +FLAGS (\\Deleted)",
         "* 1 FETCH (UID 5 FLAGS (\\Deleted))\r\n* 2 FETCH (UID 6 FLAGS (\\Deleted))\r\n"
         "* 9 FETCH (FLAGS (\\Deleted) UID 77)\r\n",
         {"MessageDeleted 1 5"},
         {}},
        {"listing by number answered for numbers outside the set and twice",
         [](IMAPSocket& s) { s.ListMessages(QByteArray("2:3"), 4, false); },
         "FETCH 2:3 RFC822.SIZE",
         "* 1 FETCH (RFC822.SIZE 1)\r\n* 2 FETCH (RFC822.SIZE 2)\r\n* 3 FETCH (RFC822.SIZE 3)\r\n"
         "* 3 FETCH (RFC822.SIZE 3)\r\n",
         {"MessageListed 2 0 4", "MessageListed 3 0 4"},
         {}},
        {"runs of an array go out as ranges",
         [](IMAPSocket& s) {
             // Runs of neighbours become ranges: 1 to 4 give 1:4, 11 and 12 give 11:12, and 9
             // stands alone; UID 5 is answered but lies outside the set, so only UIDs 4 and 12 are
             // listed.
             s.ListMessages(QList<quint32>{1, 2, 3, 4, 9, 11, 12}, 0, true);
         },
         "UID FETCH 1:4,9,11:12 (UID RFC822.SIZE)",
         "* 4 FETCH (UID 4 RFC822.SIZE 1)\r\n* 5 FETCH (UID 5 RFC822.SIZE 1)\r\n"
         "* 9 FETCH (UID 12 RFC822.SIZE 1)\r\n",
         {"MessageListed 4 4 0", "MessageListed 9 12 0"},
         {}},
        {"range to the last message answered by a message below its start",
         [](IMAPSocket& s) { s.ListMessages(QByteArray("7:*"), 0, true); },
         "UID FETCH 7:* (UID RFC822.SIZE)",
         "* 3 FETCH (UID 5 RFC822.SIZE 1)\r\n",
         {"MessageListed 3 5 0"},
         {}},
        {"FETCH while a mailbox is selected raises nothing",
         [](IMAPSocket& s) { s.SelectMailbox("INBOX", true); },
         "EXAMINE \"INBOX\"",
         "* 1 FETCH (UID 1 BODY[] {2}\r\nhi)\r\n",
         {},
         {}},
    };
    // A fresh connection per row, so each row's logs start empty and one row's state cannot reach
    // the next.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Conversation c;
        ASSERT_TRUE(c.loggedIn);
        const QStringList events =
            c.Exchange([&] { row.run(c.s); }, row.line, row.untagged + "%T OK done\r\n");
        ASSERT_EQ(c.server.Failure(), "");
        // Progress texts are dropped; the last event left is the one that ended the command.
        QStringList perMessage = events.filter(QRegularExpression("^(?!Progress: )"));
        ASSERT_FALSE(perMessage.isEmpty());
        // Removed because rows list only the per-message events; in the EXAMINE row the removed
        // event is MailboxSelected.
        perMessage.removeLast(); // the completion
        EXPECT_EQ(perMessage, row.perMessage);
        // Bodies come first, then the raw source of each fetched message, then each header block,
        // so a row's contents follow that grouping.
        QList<QByteArray> contents = c.log.bodies;
        // Each fetched entry is a pair whose second member is the message.
        for (const auto& fetched : c.log.fetched)
            contents << fetched.second->RawSource();
        for (const EmailHeadersPtr& h : c.log.headers)
            contents << h->Source();
        EXPECT_EQ(contents, row.contents);
    }
}

// Listing answers as real servers word them: an answer for an asked UID is always listed, its
// items found inside an unnamed group or left empty when missing, and logged once; updates
// with nothing but flags stay unlisted.
TEST(IMAPSocketCommands, ListingAnswersAreNeverDroppedSilently) {
    // Envelope whose subject is "subject" and whose sender is one address; rows check the subject
    // of the first listed message against it.
    const QByteArray env = "ENVELOPE (\"Mon, 7 Dec 2026 10:00:00 +0000\" \"subject\" "
                           "((NIL NIL \"a\" \"example.org\")) NIL NIL NIL NIL NIL NIL NIL)";
    // The three other listing items, each with a leading blank so it can follow any item before
    // it.
    const QByteArray rest = " FLAGS () INTERNALDATE \"07-Dec-2026 10:00:00 +0000\" RFC822.SIZE 1234";
    const struct {
        const char* name;
        QByteArray untagged;
        QStringList perMessage;
        // Each fragment must appear in the captured line at the same position.
        QStringList logged; // fragments, one per expected log line
        // Empty where no envelope is expected; a null envelope is compared as an empty string.
        QByteArray subject; // of the first listed message
    } rows[] = {
        {"envelope wrapped in an unnamed group",
         "* 1 FETCH (UID 14935 (" + env + ")" + rest + ")\r\n",
         {"MessageListed 1 14935 2"},
         {"Message 14935 listed (items read from an unnamed group)"},
         "subject"},
        {"every item in nested unnamed groups",
         "* 1 FETCH (((UID 14935" + rest + ") " + env + "))\r\n",
         {"MessageListed 1 14935 2"},
         {"Message 14935 listed (items read from an unnamed group)"},
         "subject"},
        {"date and size missing are listed empty",
         "* 1 FETCH (UID 14935 FLAGS () " + env + ")\r\n",
         {"MessageListed 1 14935 2"},
         {"Message 14935 listed without INTERNALDATE RFC822.SIZE"},
         "subject"},
        {"envelope missing is listed without it",
         "* 1 FETCH (UID 14935" + rest + ")\r\n",
         {"MessageListed 1 14935 2"},
         {"Message 14935 listed without ENVELOPE"},
         ""},
        {"an answer without its UID is logged",
         "* 1 FETCH (" + env + rest + ")\r\n",
         {},
         {"A listed message without its UID was passed over (message 1)"},
         ""},
        {"a flag update before and after the answer raises nothing more",
         "* 1 FETCH (UID 14935 FLAGS (\\Seen))\r\n* 1 FETCH (UID 14935 " + env + rest +
             ")\r\n* 1 FETCH (FLAGS (\\Deleted) UID 14935)\r\n",
         {"MessageListed 1 14935 2"},
         {},
         "subject"},
        {"the same answer twice is listed once",
         "* 1 FETCH (UID 14935 (" + env + "))\r\n* 1 FETCH (UID 14935 (" + env + ")" + rest + ")\r\n",
         {"MessageListed 1 14935 2"},
         {"Message 14935 listed without FLAGS INTERNALDATE RFC822.SIZE (items read from an unnamed group)"},
         "subject"},
        {"an answer for a UID not asked for is not listed",
         "* 2 FETCH (UID 99 " + env + rest + ")\r\n",
         {},
         {},
         ""},
    };
    // Every row asks for the one UID 14935 with listing type 2, the type that includes ENVELOPE.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Conversation c;
        ASSERT_TRUE(c.loggedIn);
        // Created after the login, so only lines written while this listing runs are counted.
        LogCapture log;
        const QStringList events = c.Exchange([&] { c.s.ListMessages(QList<quint32>{14935}, 2, true); },
                                              "UID FETCH 14935 (UID FLAGS INTERNALDATE RFC822.SIZE ENVELOPE)",
                                              row.untagged + "%T OK done\r\n");
        ASSERT_EQ(c.server.Failure(), "");
        QStringList perMessage = events.filter(QRegularExpression("^(?!Progress: )"));
        ASSERT_FALSE(perMessage.isEmpty());
        // takeLast checks the completion and removes it, leaving only the per-message events.
        EXPECT_EQ(perMessage.takeLast(), "ListingCompleted 2");
        EXPECT_EQ(perMessage, row.perMessage);
        EXPECT_EQ(log.lines().size(), row.logged.size()) << log.lines().join('\n').toStdString();
        // Bounded by the shorter list so unequal counts, already reported above, cannot index past
        // either list.
        for (qsizetype i = 0; i < qMin(row.logged.size(), log.lines().size()); ++i)
            EXPECT_TRUE(log.lines().at(i).contains(row.logged.at(i))) << log.lines().at(i).toStdString();
        // Checked only when a message was both expected and listed.
        if (!row.perMessage.isEmpty() && !c.log.listed.isEmpty()) {
            const MessageEnvelopePtr envelope = c.log.listed.first()->Envelope();
            EXPECT_EQ(envelope ? envelope->Subject() : QString(), QString::fromLatin1(row.subject));
        }
    }
}

TEST(IMAPSocketCommands, LiteralMessagesArriveByteExactWhateverTheyHoldAndHoweverCut) {
    // Bytes that would mean something to a reader of lines: line ends, a tagged reply, a literal
    // announcement, a closing parenthesis, NUL and 8-bit bytes.
    QByteArray message =
        "Subject: t\xc3\xa9st\r\n\r\nline\r\n* 2 FETCH (UID 9 BODY[] {3}\r\n)\r\n4 OK done\r\n";
    // The explicit length keeps the NUL; a lone CR, 300 filler bytes and a closing parenthesis
    // follow.
    message += QByteArray("\0\xff\xfe\r", 4) + "\n" + QByteArray(300, 'x') + ")";
    // The announced size is the exact byte count, so the literal ends exactly where the message
    // ends.
    const QByteArray response = "* 1 FETCH (UID 7 FLAGS (\\Seen) BODY[] {" +
                                QByteArray::number(message.size()) + "}\r\n" + message + ")\r\n";
    const struct {
        const char* name;
        QList<qsizetype> cuts;
    } rows[] = {
        {"one write", {}},
        {"every byte its own write", ScriptedServer::EveryByte(response.size() + 12)},
        {"cut inside the announcement", {response.indexOf('{') + 2}},
        {"cut right after the announcement's line end", {response.indexOf("}\r\n") + 3}},
        {"cut one byte before the literal's end", {response.indexOf("}\r\n") + 3 + message.size() - 1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Conversation c;
        ASSERT_TRUE(c.loggedIn);
        const QStringList events = c.Exchange([&] { c.s.FetchMessage(7, false, true); },
                                              "UID FETCH 7 (BODY[])", response + "%T OK done\r\n", row.cuts);
        EXPECT_EQ(events, QStringList({"Progress: Retrieving Message UID 7", "MessageFetched 1 7 0",
                                       "FetchCompleted"}));
        ASSERT_EQ(c.log.fetched.size(), 1);
        // Compared with == so a mismatch with NUL and 8-bit bytes in it still counts as different.
        EXPECT_TRUE(c.log.fetched.first().second->RawSource() == message);
        // The header value must come through with its UTF-8 bytes unchanged.
        EXPECT_EQ(c.log.fetched.first().second->Headers()->Value("Subject"), "t\xc3\xa9st");
    }
}

// While a long answer comes in, the connection lets the server's writes gather before it
// reads (fewer wake-ups), but never waits for more than the server still owes: once it has
// read everything before a cut, its threshold is no larger than what follows the cut, so the
// end of the answer is read as soon as it arrives.
TEST(IMAPSocketCommands, ReadBatchesNeverWaitPastTheEndOfTheAnswer) {
    // 6000 messages make the listing long enough to cross many 4096-byte writes.
    constexpr int Messages = 6000;
    QByteArray listing;
    QList<qsizetype> lineEnds;
    // lineEnds[i] is the offset just past the (i+1)-th answer, so lineEnds[99] ends the 100th.
    for (int n = 1; n <= Messages; ++n) {
        listing +=
            "* " + QByteArray::number(n) + " FETCH (UID " + QByteArray::number(n) + " RFC822.SIZE 9)\r\n";
        lineEnds.append(listing.size());
    }
    // A literal of 150,000 bytes, long enough to span many reads.
    const QByteArray body = QByteArray(150000, 'b');
    const QByteArray first = "* 1 FETCH (UID 7 BODY[] {3}\r\nabc)\r\n";
    const QByteArray bodies =
        first + "* 2 FETCH (UID 8 BODY[] {" + QByteArray::number(body.size()) + "}\r\n" + body + ")\r\n";
    // bodies ends with the body and then ")\r\n", so removing the body's size and those 3 bytes
    // gives the offset where the body starts.
    const qsizetype bodyStart = bodies.size() - body.size() - 3;

    const struct {
        const char* name;
        bool literal;      // two messages fetched whole, else the listing
        qsizetype cut;     // the server pauses here until everything before it has been read
        bool batched;      // the threshold then is above one byte
        // -1 means every message is answered; otherwise only the first answered lines of the
        // listing are sent.
        int answered = -1; // FETCH answers sent (the listing), when fewer than the mailbox holds
    } rows[] = {
        {"a long answer is read in batches, not write by write", false, lineEnds[99] + 10, true},
        {"answer ends mid-batch is handled without waiting: cut in the last answer", false,
         lineEnds[Messages - 2] + 5, false},
        {"answer ends mid-batch: cut before the tagged reply", false, lineEnds.last(), false},
        {"answer ends mid-batch: cut a few hundred answers before the end", false,
         lineEnds[Messages - 300] + 3, true},
        {"literal split across reads: cut near the end of the literal", true, bodies.size() - 3 - 200, true},
        {"literal split across reads: cut in its last byte", true, bodies.size() - 4, false},
        {"literal split across reads: cut where the literal starts", true, bodyStart, true},
        {"a server answering fewer messages than it holds still ends the listing", false, lineEnds[2000],
         true, Messages - 50},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Conversation c;
        ASSERT_TRUE(c.loggedIn);
        // EXISTS tells the client the mailbox holds 6000 messages before the listing starts.
        c.Exchange([&] { c.s.SelectMailbox("INBOX", true); }, "EXAMINE \"INBOX\"",
                   "* " + QByteArray::number(Messages) + " EXISTS\r\n%T OK done\r\n");
        // Tag taken by hand because this command is scripted without Exchange, so a Run step can
        // sit between the two sends.
        const QByteArray tag = QByteArray::number(++c.tags);
        QByteArray answer =
            row.literal ? bodies
                        : listing.left(row.answered < 0 ? listing.size() : lineEnds[row.answered - 1]);
        answer += tag + " OK done\r\n";
        const QByteArray before = answer.left(row.cut);
        const QByteArray after = answer.mid(row.cut);
        // Splits the part before the cut into 4096-byte writes; nothing after the cut is sent
        // until the Run step returns.
        QList<qsizetype> writes; // as a server writes: a few kilobytes at a time
        for (qsizetype at = 4096; at < before.size(); at += 4096)
            writes.append(at);
        // Answers complete before the cut, and whether the last of them is the literal message.
        const qsizetype complete =
            row.literal ? (row.cut >= bodies.size() ? 2 : 1)
                        : std::upper_bound(lineEnds.cbegin(), lineEnds.cend(), row.cut) - lineEnds.cbegin();
        int threshold = -1;
        c.server
            .Expect(tag +
                    (row.literal ? " UID FETCH 7:8 (BODY[])\r\n" : " UID FETCH 1:* (UID RFC822.SIZE)\r\n"))
            .Send(before, writes)
            .Run([&] {
                // Listing rows wait until every answer before the cut is listed; literal rows also
                // wait until the threshold is no larger than what is still to come.
                const auto read = [&] {
                    return row.literal
                               ? c.log.fetched.size() >= complete && c.s.ReadThreshold() <= after.size()
                               : c.log.listed.size() >= complete;
                };
                // Recorded only when the wait succeeds; otherwise it stays -1 and the ASSERT_GE
                // below fails with its message.
                if (WaitUntil(read))
                    threshold = c.s.ReadThreshold();
            })
            .Send(after);
        const qsizetype from = c.log.events.size();
        // "7:8" names the two messages, written as "UID FETCH 7:8 (BODY[])".
        if (row.literal)
            c.s.FetchMessages(QByteArray("7:8"), false, true);
        else
            c.s.ListMessages(QByteArray("1:*"), 0, true);
        ASSERT_TRUE(
            WaitUntil([&] { return !c.log.EndingSince(from).isEmpty() || !c.server.Failure().isEmpty(); }));
        EXPECT_EQ(c.server.Failure(), "");
        // Listing rows ask for listing type 0, so they end in "ListingCompleted 0".
        EXPECT_EQ(c.log.events.last(), row.literal ? "FetchCompleted" : "ListingCompleted 0");
        if (row.literal) {
            ASSERT_EQ(c.log.fetched.size(), 2);
            EXPECT_TRUE(c.log.fetched.last().second->RawSource() == body);
        } else {
            EXPECT_EQ(c.log.listed.size(), row.answered < 0 ? Messages : row.answered);
        }
        // -1 here means the wait in the Run step never succeeded.
        ASSERT_GE(threshold, 1) << "what came before the cut was not read";
        EXPECT_LE(threshold, after.size());
        // Each row states whether the threshold at the pause was above one byte.
        EXPECT_EQ(threshold > 1, row.batched) << "threshold " << threshold;
        EXPECT_EQ(c.s.ReadThreshold(), 1) << "between commands every byte is read";
    }
}

TEST(IMAPSocketCommands, SearchCollectsEveryNumberInOrder) {
    Conversation c;
    ASSERT_TRUE(c.loggedIn);
    c.Exchange([&] { c.s.SearchMailbox("UNSEEN", false); }, "SEARCH UNSEEN",
               "* SEARCH 3 9\r\n* SEARCH\r\n* SEARCH 12 (MODSEQ 7)\r\n%T OK done\r\n");
    EXPECT_EQ(c.log.events.last(), "SearchSuccessful");
    EXPECT_EQ(c.log.found, QList<quint32>({3, 9, 12}));
    // A search that finds nothing ends with an empty array; the next one starts afresh.
    c.Exchange([&] { c.s.SearchMailbox("DELETED", true); }, "UID SEARCH DELETED",
               "* SEARCH\r\n%T OK done\r\n");
    EXPECT_EQ(c.log.events.last(), "SearchSuccessful UID");
    EXPECT_TRUE(c.log.found.isEmpty());
    // Results of a failed search are not handed over.
    const QStringList events = c.Exchange([&] { c.s.SearchMailbox("BOGUS", true); }, "UID SEARCH BOGUS",
                                          "* SEARCH 1\r\n%T BAD no\r\n");
    EXPECT_EQ(events, QStringList({"ProtocolError: UID SEARCH BOGUS / no"}));
    // Per-message events already raised stand when the command then fails.
    const QStringList listing =
        c.Exchange([&] { c.s.ListMessages(QByteArray("1:2"), 0, true); }, "UID FETCH 1:2 (UID RFC822.SIZE)",
                   "* 1 FETCH (UID 2 RFC822.SIZE 9)\r\n%T NO [SERVERBUG] half done\r\n");
    EXPECT_EQ(listing, QStringList({"Progress: Getting Message List...", "MessageListed 1 2 0",
                                    "ProtocolError: UID FETCH 1:2 (UID RFC822.SIZE) / half done"}));
}

// SEARCH results longer than any other line: a few hundred thousand numbers are read in full;
// memory stays in step with the line, and other long lines are still refused.
TEST(IMAPSocketCommands, LongSearchResultsAreReadWhole) {
    QByteArray numbers;
    QList<quint32> expected;
    // 200,000 seven-digit numbers, each with a blank, make a line of 1,600,000 bytes plus its
    // prefix.
    for (quint32 uid = 1000000; uid < 1200000; ++uid) {
        numbers += ' ' + QByteArray::number(uid);
        expected.append(uid);
    }
    // Makes sure the line really is longer than the general line limit.
    ASSERT_GT(numbers.size(), IMAPAtom::MaxLineLength);
    const struct {
        const char* name;
        QByteArray untagged;
        QList<quint32> found;
        QString ending;
    } rows[] = {
        {"200,000 UIDs on one line", "* SEARCH" + numbers + "\r\n", expected, "SearchSuccessful UID"},
        {"the same in lower case, then a short line", "* search" + numbers + "\r\n* SEARCH 7\r\n",
         expected + QList<quint32>{7}, "SearchSuccessful UID"},
        {"out-of-range numbers passed over",
         "* SEARCH 0 4294967296 99999999999999999999 5\r\n",
         {5},
         "SearchSuccessful UID"},
        {"long line that is not numbers alone",
         "* SEARCH" + numbers + " (MODSEQ 1)\r\n",
         {},
         "TCPError: 104"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Captures the whole run, login included, for the rows that end in an error.
        LogCapture log;
        Conversation c;
        ASSERT_TRUE(c.loggedIn);
        const QStringList events = c.Exchange([&] { c.s.SearchMailbox("UNSEEN", true); }, "UID SEARCH UNSEEN",
                                              row.untagged + "%T OK done\r\n");
        ASSERT_FALSE(events.isEmpty());
        EXPECT_EQ(events.last(), row.ending);
        // Only successful rows are checked for their numbers; the failing row ends the connection
        // instead.
        if (row.ending.startsWith("Search")) {
            EXPECT_EQ(c.log.found, row.found);
        }
    }
}

// Untagged data is kept only by the command that asked for it, and all it keeps together stays
// under one limit; a server that sends more is cut off instead of filling memory.
TEST(IMAPSocketCommands, UntaggedDataIsKeptOnlyByTheCommandThatAskedWithinOneLimit) {
    // Ten-digit numbers: few numbers a megabyte, so the lines are long and the results small.
    const auto searchLine = [](qint64 bytes) {
        // Each " 4000000000" adds 11 bytes, and appending stops at the first size at or past the
        // target.
        QByteArray line = "* SEARCH";
        // Reserved up front so the tens of megabytes are built without reallocating over and over.
        line.reserve(bytes + 16);
        while (line.size() < bytes)
            line += " 4000000000";
        return line + "\r\n";
    };
    // Five eighths of the limit: one big line stays within it, two together go past it.
    const QByteArray big = searchLine(IMAPSocket::MaxKeptBytes * 5 / 8); // 40 MiB
    // A short FETCH answer, so the listing rows still list one message.
    const QByteArray row = "* 1 FETCH (UID 7 RFC822.SIZE 9)\r\n";
    // Mailboxes of long names, each made up of many levels: together past the limit.
    const QByteArray lists = [] {
        QByteArray lines;
        const QByteArray level = QByteArray(9000, 'x') + "/";
        for (int i = 0; lines.size() < IMAPSocket::MaxKeptBytes + (1 << 20); ++i)
            lines += "* LIST () \"/\" " + QByteArray::number(i) + level.repeated(99) + "end\r\n";
        return lines;
    }();
    const struct {
        const char* name;
        std::function<void(IMAPSocket&)> run;
        QByteArray line;
        QByteArray answer;
        QString ending;
        // Expected KeptBytes after the command; the last row expects big plus the 12 bytes of "*
        // SEARCH 5\r\n".
        qint64 kept; // bytes kept when the command ended; -1: not looked at
    } rows[] = {
        {"big unasked SEARCH lines during a FETCH are not kept",
         [](IMAPSocket& s) { s.ListMessages(QByteArray("1:*"), 0, true); }, "UID FETCH 1:* (UID RFC822.SIZE)",
         big + row + big + big + "%T OK done\r\n", "ListingCompleted 0", 0},
        {"unasked SEARCH results and EXPUNGE numbers during a NOOP are not kept",
         [](IMAPSocket& s) { s.Noop(); }, "NOOP", "* SEARCH 1 2 3\r\n* 4 EXPUNGE\r\n%T OK done\r\n",
         "NoopSuccessful", 0},
        {"SEARCH lines past the limit together end the connection",
         [](IMAPSocket& s) { s.SearchMailbox("ALL", true); }, "UID SEARCH ALL", big + big + "%T OK done\r\n",
         "TCPError: 104", -1},
        {"LIST rows past the limit together end the connection",
         [](IMAPSocket& s) { s.ListMailboxes(QByteArray(), "*"); }, "LIST \"\" \"*\"",
         lists + "%T OK done\r\n", "TCPError: 104", -1},
        {"LIST rows during a FETCH are not kept",
         [](IMAPSocket& s) { s.ListMessages(QByteArray("1:*"), 0, true); }, "UID FETCH 1:* (UID RFC822.SIZE)",
         "* LIST () \"/\" INBOX\r\n" + row + "%T OK done\r\n", "ListingCompleted 0", 0},
        {"SEARCH results within the limit are kept", [](IMAPSocket& s) { s.SearchMailbox("ALL", true); },
         "UID SEARCH ALL", big + "* SEARCH 5\r\n%T OK done\r\n", "SearchSuccessful UID", big.size() + 12},
    };
    // Named r because row is taken by the FETCH line above.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        LogCapture log;
        Conversation c;
        ASSERT_TRUE(c.loggedIn);
        const QStringList events = c.Exchange([&] { r.run(c.s); }, r.line, r.answer);
        ASSERT_FALSE(events.isEmpty());
        EXPECT_EQ(events.last(), r.ending);
        if (r.kept >= 0) {
            // KeptBytes is read after the command ended, so 0 shows that unasked data is not held
            // onto.
            EXPECT_EQ(c.s.KeptBytes(), r.kept);
        }
        if (r.ending == "TCPError: 104") {
            // Rows cut off for too much data must also have logged why.
            EXPECT_TRUE(log.contains("untagged data for")) << log.lines().join('\n').toStdString();
        }
    }
}

TEST(IMAPSocketCommands, ConnectionKeepsWhatTheServerOffers) {
    const struct {
        const char* name;
        QByteArray greeting;
        QByteArray loginReply;
        QByteArray later; // untagged data after the login
        bool uidplus;
    } rows[] = {
        {"greeting without UIDPLUS", Greeting, "1 OK done\r\n", "", false},
        {"login reply names UIDPLUS", Greeting, "1 OK [CAPABILITY IMAP4rev1 UIDPLUS IDLE] done\r\n", "",
         true},
        {"untagged CAPABILITY after the login", Greeting, "1 OK done\r\n",
         "* CAPABILITY IMAP4rev1 uidplus\r\n", true},
        {"greeting names it, a later CAPABILITY drops it", "* OK [CAPABILITY IMAP4rev1 UIDPLUS] hi\r\n",
         "1 OK done\r\n", "* CAPABILITY IMAP4rev1\r\n", false},
        {"a greeting of a hundred thousand names, some repeated",
         [] {
             QByteArray names;
             for (int i = 0; i < 100000; ++i)
                 names += " X-" + QByteArray::number(i % 90000);
             return "* OK [CAPABILITY IMAP4rev1" + names + " UIDPLUS] hi\r\n";
         }(),
         "1 OK done\r\n", "", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row supplies its own greeting and login reply; the root stays empty.
        Conversation c(row.loginReply, row.greeting);
        ASSERT_TRUE(c.loggedIn);
        // The later data is sent unasked and followed by a NOOP, so it is handled before the
        // checks.
        if (!row.later.isEmpty())
            c.Unasked(row.later);
        // Both spellings must give the same answer, so capability lookup ignores letter case.
        EXPECT_EQ(c.s.HasCapability("UIDPLUS"), row.uidplus);
        EXPECT_EQ(c.s.HasCapability("uidplus"), row.uidplus);
        // Every greeting here names IMAP4rev1, and no row drops it.
        EXPECT_TRUE(c.s.HasCapability("IMAP4rev1"));
    }
}

TEST(IMAPSocketCommands, EmptyReferenceMeansTheRootLearntAtLogin) {
    // The root is sent quoted in the login-time LIST answer and is kept without its quotes.
    Conversation c("1 OK done\r\n", Greeting, "\"#mail/\"");
    ASSERT_TRUE(c.loggedIn);
    EXPECT_EQ(c.s.MailboxRoot(), "#mail/");
    // An empty reference is replaced by the root on the wire.
    c.Exchange([&] { c.s.ListMailboxes("", "*"); }, "LIST \"#mail/\" \"*\"", "%T OK done\r\n");
    // A non-empty reference goes out as given, without the root in front.
    c.Exchange([&] { c.s.ListMailboxes("Other/", "%"); }, "LIST \"Other/\" \"%\"", "%T OK done\r\n");
    EXPECT_EQ(c.server.Failure(), "");
}

// A set too long for one line goes out in parts: one command per part, the next only after the
// previous one's OK, the per-message events in order and one completion at the end; a part
// that fails ends the command there.
TEST(IMAPSocketCommands, LongSetsGoOutInPartsWithOneCompletion) {
    // 4000 odd UIDs from 1 to 7999, none next to another, so nothing collapses into a range.
    QList<quint32> odd;
    for (quint32 uid = 1; uid < 8000; uid += 2)
        odd.append(uid);
    // With no neighbours this is a comma list of all 4000 numbers.
    const QByteArray set = IMAPSocket::NumberList(odd);
    const QByteArrayList pieces = IMAPSocket::SplitMessageSet(set);
    // The test expects the set to split into exactly three parts.
    ASSERT_EQ(pieces.size(), 3);
    // Joining with commas gives back the whole set: the parts split only at commas and neither
    // overlap nor leave anything out.
    EXPECT_EQ(pieces.join(','), set);
    for (const QByteArray& piece : pieces) {
        // Each part must fit the length limit and still be a valid set on its own.
        EXPECT_LE(piece.size(), IMAPSocket::MaxSetLength);
        EXPECT_TRUE(IMAPSocket::IsMessageSet(piece));
    }
    // Every part here holds more than one number, so the text before its first comma is its first
    // UID.
    auto first = [](const QByteArray& piece) { return piece.left(piece.indexOf(',')); };

    const struct {
        const char* name;
        std::function<void(IMAPSocket&)> run;
        QByteArray verb;
        QByteArray rest;       // what follows the set on each line
        QByteArray perMessage; // one untagged answer; %U the first UID of the part
        // Compared as text with the part's number, so "" never matches.
        QByteArray failAt;     // the part (1, 2, 3) answered NO; "" for none
        QStringList events;
    } rows[] = {
        {"unseen listing of 4,000 scattered UIDs",
         [&](IMAPSocket& s) { s.ListMessages(odd, 0, true); },
         "UID FETCH ",
         "(UID RFC822.SIZE)",
         "* 1 FETCH (UID %U RFC822.SIZE 7)\r\n",
         "",
         {"Progress: Getting Message List...", "MessageListed 1 1 0",
          "MessageListed 1 " + QString::fromLatin1(first(pieces[1])) + " 0",
          "MessageListed 1 " + QString::fromLatin1(first(pieces[2])) + " 0", "ListingCompleted 0"}},
        {"delete of 4,000 scattered UIDs",
         [&](IMAPSocket& s) { s.DeleteMessages(odd, true); },
         "UID STORE ",
         "+FLAGS (\\Deleted)",
         "* 1 FETCH (UID %U FLAGS (\\Deleted))\r\n",
         "",
         {"Progress: Deleting Messages...", "MessageDeleted 1 1",
          "MessageDeleted 1 " + QString::fromLatin1(first(pieces[1])),
          "MessageDeleted 1 " + QString::fromLatin1(first(pieces[2])), "DeleteCompleted"}},
        {"second part refused",
         [&](IMAPSocket& s) { s.ListMessages(odd, 0, true); },
         "UID FETCH ",
         "(UID RFC822.SIZE)",
         "* 1 FETCH (UID %U RFC822.SIZE 7)\r\n",
         "2",
         {"Progress: Getting Message List...", "MessageListed 1 1 0",
          "ProtocolError: UID FETCH " + QString::fromLatin1(pieces[1]) + " (UID RFC822.SIZE) / too long"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Conversation c;
        ASSERT_TRUE(c.loggedIn);
        // 4 because the login used 1 to 3 and this test writes no other command first.
        int tag = 4;
        // All parts are scripted before the command runs; each part's answer lists that part's
        // first UID.
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const QByteArray t = QByteArray::number(tag++);
            QByteArray answer = row.perMessage;
            answer.replace("%U", first(pieces[i]));
            const bool fail = row.failAt == QByteArray::number(i + 1);
            // A failing part gets only a NO, so none of its answers are listed.
            c.server.Expect(t + ' ' + row.verb + pieces[i] + ' ' + row.rest + "\r\n")
                .Send(fail ? t + " NO too long\r\n" : answer + t + " OK done\r\n");
            // Nothing is scripted past a failed part, so a later part written anyway would not
            // match and the server would fail.
            if (fail)
                break;
        }
        row.run(c.s);
        // EndingSince(0) searches the whole log, which was cleared after login.
        ASSERT_TRUE(WaitUntil([&] { return !c.log.EndingSince(0).isEmpty(); }));
        // Gives any part wrongly written after the ending time to reach the server before its
        // failure is checked.
        SpinEventLoop(20);
        EXPECT_EQ(c.server.Failure(), ""); // a part sent after a failure would show here
        // The whole log is compared, so an extra completion or a repeated per-message event also
        // fails.
        EXPECT_EQ(c.log.events, row.events);
    }
}
