// The checking connection against a scripted server, with a recording stand-in for its window:
// the ordered check events of every road and of a failure at every step, the queues after each,
// and the transition function's table. No widget is made.

#include "CheckScript.h"
#include "checker/CheckEvents.h"
#include "checker/CheckListing.h"
#include "checker/CheckQueues.h"
#include "checker/MyIMAPSocket.h"
#include "settings/Account.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/ScriptedServer.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

namespace {

// Joins the UIDs with commas in list order and no spaces, so {8, 10} gives "8,10" and an empty
// list gives an empty text; the road test compares queues through these texts.
QString Uids(const QList<quint32>& uids) {
    QStringList parts;
    for (quint32 uid : uids)
        parts << QString::number(uid);
    return parts.join(',');
}

// Implements CheckEvents by recording each event as one line in calls. Like the real window, it
// also takes answered or dropped UIDs out of its own queues, so each road can check what is left
// afterwards. ended counts CheckEnded calls, so a test can wait for the first one and then check
// that exactly one came.
class RecordingWindow : public CheckEvents {
public:
    // The email shows up in the debug log prefix that EachStateChangeIsLogged filters on. INBOX is
    // the mailbox every road checks unless the road sets its own boxname.
    RecordingWindow() {
        account.Email = "alice@example.org";
        account.Boxname = "INBOX";
    }
    // The connection reads the account and the queues through these. Queues() returns a reference
    // to the member, so later reads see what the handlers below have removed.
    const Account* CheckedAccount() const override { return &account; }
    const CheckQueues& Queues() const override { return queues; }
    void ProgressChanged(const QString& text) override { progress = text; }
    // The unseen flag only adds a suffix: 2 unseen messages record "CountKnown 2 unseen", and 10
    // existing record "CountKnown 10".
    void CountKnown(qint32 count, bool unseen) override {
        calls << QString("CountKnown %1%2").arg(count).arg(unseen ? " unseen" : "");
    }
    // Records the row UIDs in row order, the menu's sender count and " browse" when the menu has a
    // browse item, e.g. "ListingCompleted [5,9] senders 2 browse". The validity is appended only
    // when non-zero, so roads whose server sends no UIDVALIDITY show none.
    void ListingCompleted(const CheckListing& listing) override {
        QList<quint32> uids;
        for (const auto& row : listing.Rows())
            uids << row.uid;
        calls << QString("ListingCompleted [%1] senders %2%3")
                     .arg(Uids(uids))
                     .arg(listing.Menu().Senders().size())
                     .arg(listing.Menu().HasBrowse() ? " browse" : "");
        if (listing.Validity() != 0)
            calls.last() += QString(" validity %1").arg(listing.Validity());
    }
    // Only the size of the raw message is kept; the roads expect exactly Body.size() bytes.
    void MessageFetched(quint32 uid, const QByteArray& raw) override {
        calls << QString("MessageFetched %1 (%2 bytes)").arg(uid).arg(raw.size());
    }
    // The window's part: what was answered or dropped leaves the queues.
    void FetchAnswered(const QList<quint32>& uids) override {
        calls << "FetchAnswered " + Uids(uids);
        // Without this removal a fetched UID would stay queued, and the road's fetchAfter of {}
        // would fail.
        queues.Msgs2Fetch.RemoveSent(uids);
    }
    void DeleteAnswered(const QList<quint32>& uids) override {
        calls << "DeleteAnswered " + Uids(uids);
        queues.Msgs2Delete.RemoveSent(uids);
    }
    // Drops every queued UID chosen under a validity other than the mailbox's new one, and records
    // what each queue lost. With the shown validity at 7, fetch {7,8} and a server reporting 9,
    // this gives "ListChanged 9 fetch [7,8] delete []".
    void ListChanged(quint32 validity) override {
        const QList<quint32> fetch = queues.Msgs2Fetch.DropOtherThan(validity);
        const QList<quint32> remove = queues.Msgs2Delete.DropOtherThan(validity);
        calls
            << QString("ListChanged %1 fetch [%2] delete [%3]").arg(validity).arg(Uids(fetch), Uids(remove));
    }
    void MessagesDeleted(const QList<quint32>& uids) override { calls << "MessagesDeleted " + Uids(uids); }
    void MessagesGone(const QList<quint32>& uids) override { calls << "MessagesGone " + Uids(uids); }
    void MessagesLeftFlagged(const QList<quint32>& uids) override {
        calls << "MessagesLeftFlagged " + Uids(uids);
    }
    // kinds is indexed by f.kind, so its order has to follow the order of CheckFailure's kinds.
    // The text is quoted only when non-empty, the code is added only for ConnectionLost and
    // TimedOut (102 and 103 in the roads), and any dropped UIDs are listed before they leave the
    // queues.
    void CheckFailed(const CheckFailure& f) override {
        static const char* kinds[] = {"LoginRefused",   "GreetingRefused", "ServerRefused",
                                      "MailboxMissing", "ConnectionLost",  "TimedOut"};
        QString line = QString("CheckFailed %1").arg(kinds[f.kind]);
        if (!f.text.isEmpty())
            line += " '" + f.text + "'";
        if (f.kind == CheckFailure::ConnectionLost || f.kind == CheckFailure::TimedOut)
            line += " " + QString::number(f.code);
        if (!f.droppedFetch.isEmpty())
            line += " fetch " + Uids(f.droppedFetch);
        if (!f.droppedDelete.isEmpty())
            line += " delete " + Uids(f.droppedDelete);
        calls << line;
        // What a failure dropped leaves the queues here, which is why "fetch refused" ends with an
        // empty fetch queue while "select refused" keeps 7.
        queues.Msgs2Fetch.RemoveSent(f.droppedFetch);
        queues.Msgs2Delete.RemoveSent(f.droppedDelete);
    }
    // Counting ends lets the test wait for the first one and then check that no second one
    // follows.
    void CheckEnded(bool ok) override {
        calls << (ok ? "CheckEnded ok" : "CheckEnded failed");
        ++ended;
    }

    Account account;
    // Queues the connection reads through Queues(); the event handlers change them the way the
    // window does.
    CheckQueues queues;
    QStringList calls;
    QString progress;
    int ended = 0;
};

// Exchange lines are written without CR LF (the test appends it), so the listing command loses its
// last two bytes here. EachStateChangeIsLogged uses CheckScript::Listing whole, CR LF included.
const QByteArray Listing = CheckScript::Listing.chopped(2);
// A short message served as the BODY[] literal of every scripted fetch.
const QByteArray Body = "From: a@b\r\nSubject: x\r\n\r\nhello\r\n";

// Builds the scripted listing answer for one message: its sequence number, its UID, "NIL", the
// sender's mailbox, the subject "subject" and a message id made from the UID, such as "<5@x>" for
// UID 5.
QByteArray Fetch(int number, int uid, const QByteArray& mailbox) {
    return CheckScript::Fetch(number, uid, "NIL", mailbox, "subject", "<" + QByteArray::number(uid) + "@x>");
}

// One exchange after the login: the command line the client must send (without tag and CR LF;
// "" for none) and the server's answer (%T its tag; "<close>" closes the connection, "" sends
// nothing and stays silent).
struct Exchange {
    QByteArray line;
    QByteArray answer;
};

// One parameterised case: the queues and UNSeen setting before the check, the server's script
// after login, the events expected in order, and the queues expected afterwards. The last three
// fields have defaults, so table rows that omit them check INBOX, without UIDPLUS, with validity
// 0.
struct Road {
    const char* name;
    // UIDs queued for fetching before the check starts.
    QList<quint32> fetch;
    // UIDs queued for deletion before the check starts.
    QList<quint32> remove;
    bool unseen;
    QList<Exchange> exchanges;
    bool logout; // the client logs out at the end (LOGOUT answered with BYE and OK)
    // The events expected in order, written as RecordingWindow formats them.
    QStringList calls;
    // UIDs expected to be left in the fetch queue and in the delete queue after the check ends.
    QList<quint32> fetchAfter;
    QList<quint32> removeAfter;
    QByteArray boxname = "INBOX";
    bool uidplus = false; // the server offers UIDPLUS
    quint32 validity = 0; // the UID validity of the listing the queued UIDs were chosen from
};

// Lets gtest print a failing road by its name rather than by its bytes.
void PrintTo(const Road& road, std::ostream* os) {
    *os << road.name;
}

class CheckRoad : public ::testing::TestWithParam<Road> {};

// The whole server script is queued before the connection starts, and the test then only waits for
// the end.
TEST_P(CheckRoad, TellsTheWindowInOrderAndLeavesTheQueues) {
    const Road& r = GetParam();
    ScriptedServer server;
    RecordingWindow window;
    // Validity 0 unless the road sets one. A road with 7 against a server reporting UIDVALIDITY 9
    // takes the ListChanged road, while 9 against 9 acts on the choices.
    window.queues.SetShownValidity(r.validity);
    window.queues.Msgs2Fetch = r.fetch;
    window.queues.Msgs2Delete = r.remove;
    window.account.UNSeen = r.unseen;
    window.account.Boxname = QString::fromLatin1(r.boxname);
    // The login answer offers UIDPLUS only for roads that ask for it; with it, deletion sends UID
    // EXPUNGE of the chosen UIDs instead of searching for deleted messages and sending EXPUNGE.
    CheckScript::LogIn(server, CheckScript::Mailboxes,
                       r.uidplus ? "1 OK [CAPABILITY IMAP4rev1 UIDPLUS] done\r\n" : "1 OK done\r\n");
    // LogIn's script uses the tags before 5, as the greeting test shows with its EXAMINE at 5, so
    // the first exchange starts there.
    int tag = 5;
    // t is taken before the tag advances, so an answer's %T is the tag of the command just
    // expected. An exchange with no line leaves the tag as it is.
    for (const Exchange& e : r.exchanges) {
        const QByteArray t = QByteArray::number(tag);
        if (!e.line.isEmpty()) {
            server.Expect(t + " " + e.line + "\r\n");
            ++tag;
        }
        // "<close>" drops the connection from the server's side. An empty answer sends nothing, so
        // the client waits until its silence limit.
        if (e.answer == "<close>") {
            server.Close();
        } else if (!e.answer.isEmpty()) {
            QByteArray answer = e.answer;
            server.Send(answer.replace("%T", t));
        }
    }
    // Logout is scripted at the tag after the last command. Roads that end in a drop or a timeout
    // never log out.
    if (r.logout)
        CheckScript::LogOut(server, tag);

    // Silence limit kept short so that the silent-server roads end in TimedOut well inside the
    // 10000 ms wait.
    CheckLimits limits;
    limits.silenceMs = 400;
    MyIMAPSocket connection(&window, nullptr, limits);
    connection.SetAddress(ScriptedServer::Address());
    connection.SetPort(server.Port());
    connection.SetUsername("alice");
    connection.SetPassword("secret");
    connection.Connect();
    // On timeout the failure message shows the events recorded so far.
    ASSERT_TRUE(WaitUntil([&] { return window.ended > 0; }, 10000)) << window.calls.join(" | ").toStdString();
    // Keeps the loop running for a while after the end, so a late event or a second CheckEnded
    // would show in the checks below.
    SpinEventLoop(50);
    // An empty failure means every expected line arrived as scripted.
    EXPECT_EQ(server.Failure(), "");
    EXPECT_EQ(window.calls, r.calls);
    // Compared as texts: comparing an emptied list with an empty one trips UBSan inside Qt.
    EXPECT_EQ(Uids(window.queues.Msgs2Fetch.Uids()), Uids(r.fetchAfter));
    EXPECT_EQ(Uids(window.queues.Msgs2Delete.Uids()), Uids(r.removeAfter));
    // The connection must have stopped by itself once the check ended.
    EXPECT_FALSE(connection.Running());
    EXPECT_EQ(window.ended, 1);
}

// An IMAP literal: the byte count in braces, CR LF, then the body bytes. The FETCH answer
// therefore carries Body as BODY[], and MessageFetched reports Body.size() bytes.
const QByteArray Literal = "{" + QByteArray::number(Body.size()) + "}\r\n" + Body;

// Rows fill Road's fields in declaration order. Only the rows that need them set the trailing
// boxname, uidplus and validity. "mailbox missing" sets "Work" and scripts no exchanges, so its
// failure comes from the mailbox list alone.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckRoad,
    ::testing::Values(
        // The roads.
        Road{"plain",
             {},
             {},
             false,
             {{"EXAMINE \"INBOX\"", "* 2 EXISTS\r\n%T OK done\r\n"},
              {Listing, Fetch(1, 5, "ann") + Fetch(2, 9, "bob") + "%T OK done\r\n"},
              {"CLOSE", "%T OK done\r\n"}},
             true,
             {"CountKnown 2", "ListingCompleted [5,9] senders 2 browse", "CheckEnded ok"},
             {},
             {}},
        Road{"unseen only",
             {},
             {},
             true,
             {{"EXAMINE \"INBOX\"", "* 10 EXISTS\r\n%T OK done\r\n"},
              {"UID SEARCH UNSEEN", "* SEARCH 2 4\r\n%T OK done\r\n"},
              {"UID FETCH 2,4 (UID FLAGS INTERNALDATE RFC822.SIZE ENVELOPE)",
               Fetch(1, 2, "ann") + Fetch(2, 4, "ann") + "%T OK done\r\n"},
              {"CLOSE", "%T OK done\r\n"}},
             true,
             {"CountKnown 10", "CountKnown 2 unseen", "ListingCompleted [2,4] senders 1 browse",
              "CheckEnded ok"},
             {},
             {}},
        Road{
            "unseen only with nothing unseen",
            {},
            {},
            true,
            {{"EXAMINE \"INBOX\"", "* 10 EXISTS\r\n%T OK done\r\n"},
             {"UID SEARCH UNSEEN", "* SEARCH\r\n%T OK done\r\n"},
             {"CLOSE", "%T OK done\r\n"}},
            true,
            {"CountKnown 10", "CountKnown 0 unseen", "ListingCompleted [] senders 0 browse", "CheckEnded ok"},
            {},
            {}},
        Road{"empty mailbox",
             {},
             {},
             false,
             {{"EXAMINE \"INBOX\"", "* 0 EXISTS\r\n%T OK done\r\n"}, {"CLOSE", "%T OK done\r\n"}},
             true,
             {"CountKnown 0", "ListingCompleted [] senders 0", "CheckEnded ok"},
             {},
             {}},
        Road{"fetch",
             {7},
             {},
             false,
             {{"EXAMINE \"INBOX\"", "* 3 EXISTS\r\n%T OK done\r\n"},
              {"UID FETCH 7 (BODY[])", "* 1 FETCH (UID 7 BODY[] " + Literal + ")\r\n%T OK done\r\n"},
              {"CLOSE", "%T OK done\r\n"}},
             true,
             {"CountKnown 3", QString("MessageFetched 7 (%1 bytes)").arg(Body.size()), "FetchAnswered 7",
              "CheckEnded ok"},
             {},
             {}},
        Road{"fetch with deletions waiting: SELECT, and no CLOSE that would expunge",
             {7},
             {5},
             false,
             {{"SELECT \"INBOX\"", "* 3 EXISTS\r\n%T OK done\r\n"},
              {"UID FETCH 7 (BODY[])", "* 1 FETCH (UID 7 BODY[] " + Literal + ")\r\n%T OK done\r\n"}},
             true,
             {"CountKnown 3", QString("MessageFetched 7 (%1 bytes)").arg(Body.size()), "FetchAnswered 7",
              "CheckEnded ok"},
             {},
             {5}},
        Road{"fetch of a message another program removed: told, then listed again",
             {7, 8},
             {},
             false,
             {{"EXAMINE \"INBOX\"", "* 3 EXISTS\r\n%T OK done\r\n"},
              {"UID FETCH 7:8 (BODY[])", "* 1 FETCH (UID 8 BODY[] " + Literal + ")\r\n%T OK done\r\n"},
              {"LIST \"\" \"*\"", "* LIST () \"/\" \"INBOX\"\r\n%T OK done\r\n"},
              {"EXAMINE \"INBOX\"", "* 1 EXISTS\r\n%T OK done\r\n"},
              {Listing, Fetch(1, 8, "cy") + "%T OK done\r\n"},
              {"CLOSE", "%T OK done\r\n"}},
             true,
             {"CountKnown 3", QString("MessageFetched 8 (%1 bytes)").arg(Body.size()), "FetchAnswered 7,8",
              "MessagesGone 7", "CountKnown 1", "ListingCompleted [8] senders 1 browse", "CheckEnded ok"},
             {},
             {}},
        Road{"fetch from an empty mailbox drops the fetch, tells it and empties the window",
             {7},
             {},
             false,
             {{"EXAMINE \"INBOX\"", "* 0 EXISTS\r\n%T OK done\r\n"}, {"CLOSE", "%T OK done\r\n"}},
             true,
             {"CountKnown 0", "FetchAnswered 7", "MessagesGone 7", "ListingCompleted [] senders 0",
              "CheckEnded ok"},
             {},
             {}},
        Road{"delete without UIDPLUS, nothing else marked: EXPUNGE, then the plain road on the same "
             "connection",
             {},
             {5},
             false,
             {{"SELECT \"INBOX\"", "* 2 EXISTS\r\n%T OK done\r\n"},
              {"UID STORE 5 +FLAGS (\\Deleted)", "* 1 FETCH (UID 5 FLAGS (\\Deleted))\r\n%T OK done\r\n"},
              {"UID SEARCH DELETED", "* SEARCH 5\r\n%T OK done\r\n"},
              {"EXPUNGE", "* 1 EXPUNGE\r\n%T OK done\r\n"},
              {"LIST \"\" \"*\"", "* LIST () \"/\" \"INBOX\"\r\n%T OK done\r\n"},
              {"EXAMINE \"INBOX\"", "* 1 EXISTS\r\n%T OK done\r\n"},
              {Listing, Fetch(1, 6, "cy") + "%T OK done\r\n"},
              {"CLOSE", "%T OK done\r\n"}},
             true,
             {"CountKnown 2", "DeleteAnswered 5", "MessagesDeleted 5", "CountKnown 1",
              "ListingCompleted [6] senders 1 browse", "CheckEnded ok"},
             {},
             {}},
        Road{"delete with UIDPLUS removes only the chosen messages",
             {},
             {5, 7},
             false,
             {{"SELECT \"INBOX\"", "* 3 EXISTS\r\n%T OK done\r\n"},
              {"UID STORE 5,7 +FLAGS (\\Deleted)", "%T OK done\r\n"},
              {"UID EXPUNGE 5,7", "* 1 EXPUNGE\r\n* 2 EXPUNGE\r\n%T OK done\r\n"},
              {"LIST \"\" \"*\"", "* LIST () \"/\" \"INBOX\"\r\n%T OK done\r\n"},
              {"EXAMINE \"INBOX\"", "* 1 EXISTS\r\n%T OK done\r\n"},
              {Listing, Fetch(1, 6, "cy") + "%T OK done\r\n"},
              {"CLOSE", "%T OK done\r\n"}},
             true,
             {"CountKnown 3", "DeleteAnswered 5,7", "MessagesDeleted 5,7", "CountKnown 1",
              "ListingCompleted [6] senders 1 browse", "CheckEnded ok"},
             {},
             {},
             "INBOX",
             true},
        Road{"delete without UIDPLUS while another program marked a message: ours stay marked, nothing "
             "expunged",
             {},
             {5},
             false,
             {{"SELECT \"INBOX\"", "* 3 EXISTS\r\n%T OK done\r\n"},
              {"UID STORE 5 +FLAGS (\\Deleted)", "%T OK done\r\n"},
              {"UID SEARCH DELETED", "* SEARCH 5 6\r\n%T OK done\r\n"},
              {"LIST \"\" \"*\"", "* LIST () \"/\" \"INBOX\"\r\n%T OK done\r\n"},
              {"EXAMINE \"INBOX\"", "* 3 EXISTS\r\n%T OK done\r\n"},
              {Listing, Fetch(1, 4, "cy") + Fetch(2, 5, "cy") + Fetch(3, 6, "cy") + "%T OK done\r\n"},
              {"CLOSE", "%T OK done\r\n"}},
             true,
             {"CountKnown 3", "DeleteAnswered 5", "MessagesLeftFlagged 5", "CountKnown 3",
              "ListingCompleted [4,5,6] senders 1 browse", "CheckEnded ok"},
             {},
             {}},
        // The mailbox was renumbered since the choices were made: the same UIDs name other
        // messages now. Nothing is stored, expunged or fetched; the window drops the choices and
        // the mailbox is selected afresh read-only (no CLOSE of a mailbox opened for writing)
        // and listed.
        Road{"delete chosen under another UID validity is never sent",
             {},
             {5},
             false,
             {{"SELECT \"INBOX\"", "* 2 EXISTS\r\n* OK [UIDVALIDITY 9] v\r\n%T OK done\r\n"},
              {"LIST \"\" \"*\"", "* LIST () \"/\" \"INBOX\"\r\n%T OK done\r\n"},
              {"EXAMINE \"INBOX\"", "* 2 EXISTS\r\n* OK [UIDVALIDITY 9] v\r\n%T OK done\r\n"},
              {Listing, Fetch(1, 5, "ann") + Fetch(2, 6, "bob") + "%T OK done\r\n"},
              {"CLOSE", "%T OK done\r\n"}},
             true,
             {"ListChanged 9 fetch [] delete [5]", "CountKnown 2",
              "ListingCompleted [5,6] senders 2 browse validity 9", "CheckEnded ok"},
             {},
             {},
             "INBOX",
             true,
             7},
        Road{"fetch chosen under another UID validity is never sent",
             {7, 8},
             {},
             false,
             {{"EXAMINE \"INBOX\"", "* 1 EXISTS\r\n* OK [UIDVALIDITY 9] v\r\n%T OK done\r\n"},
              {"LIST \"\" \"*\"", "* LIST () \"/\" \"INBOX\"\r\n%T OK done\r\n"},
              {"EXAMINE \"INBOX\"", "* 1 EXISTS\r\n* OK [UIDVALIDITY 9] v\r\n%T OK done\r\n"},
              {Listing, Fetch(1, 7, "ann") + "%T OK done\r\n"},
              {"CLOSE", "%T OK done\r\n"}},
             true,
             {"ListChanged 9 fetch [7,8] delete []", "CountKnown 1",
              "ListingCompleted [7] senders 1 browse validity 9", "CheckEnded ok"},
             {},
             {},
             "INBOX",
             false,
             7},
        Road{"fetch and delete chosen under another UID validity, the mailbox now empty",
             {7},
             {5},
             false,
             {{"SELECT \"INBOX\"", "* 0 EXISTS\r\n* OK [UIDVALIDITY 9] v\r\n%T OK done\r\n"},
              {"LIST \"\" \"*\"", "* LIST () \"/\" \"INBOX\"\r\n%T OK done\r\n"},
              {"EXAMINE \"INBOX\"", "* 0 EXISTS\r\n* OK [UIDVALIDITY 9] v\r\n%T OK done\r\n"},
              {"CLOSE", "%T OK done\r\n"}},
             true,
             {"ListChanged 9 fetch [7] delete [5]", "CountKnown 0",
              "ListingCompleted [] senders 0 validity 9", "CheckEnded ok"},
             {},
             {},
             "INBOX",
             false,
             7},
        Road{"choices of the mailbox's own UID validity are acted on",
             {7},
             {5},
             false,
             {{"SELECT \"INBOX\"", "* 3 EXISTS\r\n* OK [UIDVALIDITY 9] v\r\n%T OK done\r\n"},
              {"UID FETCH 7 (BODY[])", "* 1 FETCH (UID 7 BODY[] " + Literal + ")\r\n%T OK done\r\n"}},
             true,
             {"CountKnown 3", QString("MessageFetched 7 (%1 bytes)").arg(Body.size()), "FetchAnswered 7",
              "CheckEnded ok"},
             {},
             {5},
             "INBOX",
             false,
             9},
        // A failure at each step: told once, then the end; what was under way leaves its queue.
        Road{"mailbox missing",
             {},
             {},
             false,
             {},
             true,
             {"CheckFailed MailboxMissing 'Work'", "CheckEnded failed"},
             {},
             {},
             "Work"},
        Road{"select refused",
             {7},
             {},
             false,
             {{"EXAMINE \"INBOX\"", "%T NO [X] no way\r\n"}},
             true,
             {"CheckFailed ServerRefused 'no way'", "CheckEnded failed"},
             {7}, // the fetch was never sent: the next check tries it
             {}},
        Road{"search refused",
             {},
             {},
             true,
             {{"EXAMINE \"INBOX\"", "* 10 EXISTS\r\n%T OK done\r\n"},
              {"UID SEARCH UNSEEN", "%T BAD no way\r\n"}},
             true,
             {"CountKnown 10", "CheckFailed ServerRefused 'no way'", "CheckEnded failed"},
             {},
             {}},
        Road{"listing refused half way: no listing reaches the window",
             {},
             {},
             false,
             {{"EXAMINE \"INBOX\"", "* 2 EXISTS\r\n%T OK done\r\n"},
              {Listing, Fetch(1, 5, "ann") + "%T NO [X] no way\r\n"}},
             true,
             {"CountKnown 2", "CheckFailed ServerRefused 'no way'", "CheckEnded failed"},
             {},
             {}},
        Road{"connection dropped in the listing",
             {},
             {},
             false,
             {{"EXAMINE \"INBOX\"", "* 2 EXISTS\r\n%T OK done\r\n"},
              {Listing, Fetch(1, 5, "ann")},
              {"", "<close>"}},
             false,
             {"CountKnown 2", "CheckFailed ConnectionLost 102", "CheckEnded failed"},
             {},
             {}},
        Road{"server silent in the listing",
             {},
             {},
             false,
             {{"EXAMINE \"INBOX\"", "* 2 EXISTS\r\n%T OK done\r\n"}, {Listing, Fetch(1, 5, "ann")}},
             false,
             {"CountKnown 2", "CheckFailed TimedOut 103", "CheckEnded failed"},
             {},
             {}},
        Road{"fetch refused",
             {8},
             {},
             false,
             {{"EXAMINE \"INBOX\"", "* 1 EXISTS\r\n%T OK done\r\n"},
              {"UID FETCH 8 (BODY[])", "%T NO no way\r\n"}},
             true,
             {"CountKnown 1", "CheckFailed ServerRefused 'no way' fetch 8", "CheckEnded failed"},
             {},
             {}},
        Road{"connection dropped in the fetch",
             {8, 10},
             {},
             false,
             {{"EXAMINE \"INBOX\"", "* 1 EXISTS\r\n%T OK done\r\n"}, {"UID FETCH 8,10 (BODY[])", "<close>"}},
             false,
             {"CountKnown 1", "CheckFailed ConnectionLost 102 fetch 8,10", "CheckEnded failed"},
             {},
             {}},
        Road{"server silent in the fetch",
             {8},
             {},
             false,
             {{"EXAMINE \"INBOX\"", "* 1 EXISTS\r\n%T OK done\r\n"}, {"UID FETCH 8 (BODY[])", ""}},
             false,
             {"CountKnown 1", "CheckFailed TimedOut 103 fetch 8", "CheckEnded failed"},
             {},
             {}},
        Road{"deletion refused",
             {},
             {33, 11},
             false,
             {{"SELECT \"INBOX\"", "* 3 EXISTS\r\n%T OK done\r\n"},
              {"UID STORE 33,11 +FLAGS (\\Deleted)", "%T NO [CANNOT] read-only\r\n"}},
             true,
             {"CountKnown 3", "CheckFailed ServerRefused 'read-only' delete 33,11", "CheckEnded failed"},
             {},
             {}},
        Road{"expunge refused",
             {},
             {5},
             false,
             {{"SELECT \"INBOX\"", "* 1 EXISTS\r\n%T OK done\r\n"},
              {"UID STORE 5 +FLAGS (\\Deleted)", "%T OK done\r\n"},
              {"UID SEARCH DELETED", "* SEARCH 5\r\n%T OK done\r\n"},
              {"EXPUNGE", "%T NO no way\r\n"}},
             true,
             {"CountKnown 1", "DeleteAnswered 5", "CheckFailed ServerRefused 'no way' delete 5",
              "CheckEnded failed"},
             {},
             {}},
        Road{"close refused after a complete listing",
             {},
             {},
             false,
             {{"EXAMINE \"INBOX\"", "* 1 EXISTS\r\n%T OK done\r\n"},
              {Listing, Fetch(1, 5, "ann") + "%T OK done\r\n"},
              {"CLOSE", "%T NO no way\r\n"}},
             true,
             {"CountKnown 1", "ListingCompleted [5] senders 1 browse", "CheckFailed ServerRefused 'no way'",
              "CheckEnded failed"},
             {},
             {}},
        Road{"logout never answered: the check still went well",
             {},
             {},
             false,
             {{"EXAMINE \"INBOX\"", "* 0 EXISTS\r\n%T OK done\r\n"},
              {"CLOSE", "%T OK done\r\n"},
              {"LOGOUT", ""}},
             false,
             {"CountKnown 0", "ListingCompleted [] senders 0", "CheckEnded ok"},
             {},
             {}}),
    [](const auto& info) {
        // Builds the case name from the road's name up to its first ':', with every
        // non-alphanumeric byte turned into '_'. "fetch with deletions waiting: SELECT..." becomes
        // "fetch_with_deletions_waiting". These prefixes must differ between roads.
        std::string name;
        // The cast to unsigned char keeps std::isalnum defined for bytes above 127.
        for (const char* c = info.param.name; *c && *c != ':'; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// The refusal's text reaches the window as the server wrote it, markup included, and without its
// bracketed response code. The script then expects LOGOUT at tag 2 before closing.
TEST(CheckConnection, RefusedLoginIsToldOnceAndLogsOut) {
    ScriptedServer server;
    RecordingWindow window;
    server.Send(CheckScript::Greeting)
        .Expect("1 LOGIN \"alice\" \"secret\"\r\n")
        .Send("1 NO [AUTHENTICATIONFAILED] <b>bad</b>\r\n")
        .Expect("2 LOGOUT\r\n")
        .Send("2 OK done\r\n")
        .Close();
    // Built with the default limits, unlike the roads' short silence limit.
    MyIMAPSocket connection(&window);
    connection.SetAddress(ScriptedServer::Address());
    connection.SetPort(server.Port());
    connection.SetUsername("alice");
    connection.SetPassword("secret");
    connection.Connect();
    ASSERT_TRUE(WaitUntil([&] { return window.ended > 0; }));
    // The server must have reached the end of its script, so the client did send LOGOUT after the
    // refusal.
    EXPECT_TRUE(server.WaitDone());
    EXPECT_EQ(server.Failure(), "");
    EXPECT_EQ(window.calls, (QStringList{"CheckFailed LoginRefused '<b>bad</b>'", "CheckEnded failed"}));
}

// A server that greets with anything but OK or PREAUTH ends the check at once, with its words
// and the connection closed, not after the watchdog's minutes; OK and PREAUTH still check.
TEST(CheckConnection, AGreetingOtherThanOkOrPreauthEndsTheCheckAtOnce) {
    // One greeting per row, with the events it must produce.
    const struct {
        const char* name;
        QByteArray greeting;
        QStringList calls;
    } rows[] = {
        {"BYE from a server at its connection limit",
         "* BYE too busy\r\n",
         {"CheckFailed GreetingRefused 'too busy'", "CheckEnded failed"}},
        {"NO",
         "* NO [UNAVAILABLE] down for maintenance\r\n",
         {"CheckFailed GreetingRefused 'down for maintenance'", "CheckEnded failed"}},
        {"bytes of another protocol",
         "HTTP/1.1 400 Bad Request\r\n",
         {"CheckFailed GreetingRefused 'HTTP/1.1 400 Bad Request'", "CheckEnded failed"}},
        {"OK still checks",
         CheckScript::Greeting,
         {"CountKnown 0", "ListingCompleted [] senders 0", "CheckEnded ok"}},
        {"PREAUTH still checks",
         "* PREAUTH [CAPABILITY IMAP4rev1] welcome back\r\n",
         {"CountKnown 0", "ListingCompleted [] senders 0", "CheckEnded ok"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedServer server;
        RecordingWindow window;
        // OK takes the usual login script. After PREAUTH there is no LOGIN, so the same steps run
        // one tag lower: LIST "" "" at 1 and EXAMINE at 4, where it is 5 after LogIn.
        if (row.greeting == CheckScript::Greeting) {
            CheckScript::LogIn(server);
            server.Expect("5 EXAMINE \"INBOX\"\r\n").Send("* 0 EXISTS\r\n5 OK done\r\n");
            server.Expect("6 CLOSE\r\n").Send("6 OK done\r\n");
            CheckScript::LogOut(server, 7);
        } else if (row.greeting.startsWith("* PREAUTH")) {
            server.Send(row.greeting)
                .Expect("1 LIST \"\" \"\"\r\n")
                .Send("* LIST (\\Noselect) \"/\" \"\"\r\n1 OK done\r\n")
                .Expect("2 NAMESPACE\r\n")
                .Send("2 OK done\r\n")
                .Expect("3 LIST \"\" \"*\"\r\n")
                .Send(CheckScript::Mailboxes + "3 OK done\r\n")
                .Expect("4 EXAMINE \"INBOX\"\r\n")
                .Send("* 0 EXISTS\r\n4 OK done\r\n")
                .Expect("5 CLOSE\r\n")
                .Send("5 OK done\r\n");
            CheckScript::LogOut(server, 6);
        } else {
            // The server keeps the connection open and says no more: the client must close it.
            server.Send(row.greeting).ExpectClose();
        }
        // The watchdog's own limits: a check that waited for them would not end in this test.
        MyIMAPSocket connection(&window);
        connection.SetAddress(ScriptedServer::Address());
        connection.SetPort(server.Port());
        connection.SetUsername("alice");
        connection.SetPassword("secret");
        connection.Connect();
        // On timeout the failure message shows the events recorded so far.
        ASSERT_TRUE(WaitUntil([&] { return window.ended > 0; })) << window.calls.join(" | ").toStdString();
        // The server's failure text explains which expected line never came.
        EXPECT_TRUE(server.WaitDone()) << server.Failure().toStdString();
        SpinEventLoop(50);
        EXPECT_EQ(server.Failure(), "");
        EXPECT_EQ(window.calls, row.calls);
        EXPECT_EQ(window.ended, 1);
        EXPECT_FALSE(connection.Running());
        EXPECT_FALSE(connection.IsConnected());
        // For a refused greeting the server must have received no bytes at all: no LOGIN and no
        // LOGOUT, only the close.
        if (row.calls.last() == "CheckEnded failed") {
            EXPECT_TRUE(server.Received().isEmpty()) << server.Received().toStdString();
        }
    }
}

// Every change of state is in the debug log, in order, with the account it is for.
TEST(CheckConnection, EachStateChangeIsLogged) {
    // One message, no queued choices, so the check goes through the listing and CLOSE without a
    // fetching step.
    ScriptedServer server;
    RecordingWindow window;
    CheckScript::LogIn(server);
    server.Expect("5 EXAMINE \"INBOX\"\r\n")
        .Send("* 1 EXISTS\r\n5 OK done\r\n")
        .Expect("6 " + CheckScript::Listing)
        .Send(Fetch(1, 5, "ann") + "6 OK done\r\n")
        .Expect("7 CLOSE\r\n")
        .Send("7 OK done\r\n");
    CheckScript::LogOut(server, 8);
    // Made before Connect so the first transition, out of NotStarted, is captured too.
    LogCapture log;
    MyIMAPSocket connection(&window);
    connection.SetAddress(ScriptedServer::Address());
    connection.SetPort(server.Port());
    connection.SetUsername("alice");
    connection.SetPassword("secret");
    connection.Connect();
    ASSERT_TRUE(WaitUntil([&] { return window.ended > 0; }));
    QStringList states;
    // Keeps only the state-change lines for this account, whose fixed prefix carries the email set
    // in RecordingWindow, and cuts the prefix off, leaving "A -> B".
    for (const QString& line : log.bodies())
        if (line.startsWith("Vantler: alice@example.org: check "))
            states << line.mid(int(strlen("Vantler: alice@example.org: check ")));
    // Every step from start to a good end, in order; FindingMailbox sits between login and
    // selecting, and there is no Fetching because nothing was queued.
    EXPECT_EQ(states, (QStringList{"NotStarted -> Connecting", "Connecting -> LoggingIn",
                                   "LoggingIn -> FindingMailbox", "FindingMailbox -> Selecting",
                                   "Selecting -> Listing", "Listing -> Closing", "Closing -> LoggingOut",
                                   "LoggingOut -> EndedOk"}));
}

// The transition function: the ended steps keep every input, and the failures end every
// working step, the way the header's table says.
TEST(CheckConnection, TransitionFunctionEndsEveryStepOnFailures) {
    using S = CheckState;
    using I = CheckInput;
    // Default facts: nothing queued and the mailbox not known to be empty.
    const CheckFacts none;
    // Both ended steps must keep every input value from 0 through TimedOut.
    for (S ended : {S::EndedOk, S::EndedFailed})
        for (int i = 0; i <= int(I::TimedOut); ++i)
            EXPECT_EQ(MyIMAPSocket::Next(ended, I(i), none), ended) << CheckStateName(ended) << " " << i;
    // Working steps by enum value from Connecting through Closing. A refusal still logs out, as in
    // the refused-login test; a lost connection or a timeout ends at once, with nothing left to
    // log out on.
    for (int s = int(S::Connecting); s <= int(S::Closing); ++s) {
        SCOPED_TRACE(CheckStateName(S(s)));
        EXPECT_EQ(MyIMAPSocket::Next(S(s), I::Refused, none), S::LoggingOutFailed);
        EXPECT_EQ(MyIMAPSocket::Next(S(s), I::ConnectionLost, none), S::EndedFailed);
        EXPECT_EQ(MyIMAPSocket::Next(S(s), I::TimedOut, none), S::EndedFailed);
    }
    // A drop during logout still leaves the check good; the "logout never answered" road likewise
    // ends ok.
    EXPECT_EQ(MyIMAPSocket::Next(S::LoggingOut, I::ConnectionLost, none), S::EndedOk);
    // Once a failure has led to logout, the logout's answer does not turn the check into a good
    // one.
    EXPECT_EQ(MyIMAPSocket::Next(S::LoggingOutFailed, I::LoggedOut, none), S::EndedFailed);
    CheckFacts facts;
    // With both a fetch and a deletion queued, selecting leads to fetching and the fetch leads
    // straight to logout, with no CLOSE that would expunge. The roads show this with the delete
    // queue left at {5}.
    facts.fetchQueued = facts.deleteQueued = true;
    EXPECT_EQ(MyIMAPSocket::Next(S::Selecting, I::Selected, facts), S::Fetching);
    EXPECT_EQ(MyIMAPSocket::Next(S::Fetching, I::FetchDone, facts), S::LoggingOut);
    // An empty mailbox goes straight to closing even with choices queued, as on the road where a
    // fetch from an empty mailbox is dropped and told.
    facts.emptyMailbox = true;
    EXPECT_EQ(MyIMAPSocket::Next(S::Selecting, I::Selected, facts), S::Closing);
    // Choices made under another UID validity: the mailbox is found and selected afresh.
    EXPECT_EQ(MyIMAPSocket::Next(S::Selecting, I::ListChanged, facts), S::FindingMailbox);
}

} // namespace
