// The mailbox and message commands against a private Dovecot: the roads of a check, byte-exact
// fetches, deletion, and the mailbox commands, all through the connection's methods and events.

#include "imap/engine/IMAPSocket.h"
#include "platform/EmailMessage.h"
#include "support/DovecotServer.h"
#include "support/IMAPEventLog.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <QDateTime>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

DovecotServer* server = nullptr;

// Listed as the first base of Session, so the socket is constructed before IMAPEventLog receives
// it in Session's constructor; base classes are built in declaration order.
struct SocketHolder {
    IMAPSocket s;
};

// One connection that records every event. Run starts one command and waits for the event that
// ends it.
class Session : public SocketHolder, public IMAPEventLog {
public:
    // The default password matches the one NewUser gives every account, so a Session only needs
    // the user name.
    explicit Session(const QByteArray& user, const QByteArray& password = "secret") : IMAPEventLog(s) {
        s.SetAddress(DovecotServer::PlainOnlyAddress());
        s.SetPort(server->PlainPort());
        s.SetUsername(QString::fromUtf8(user));
        s.SetPassword(QString::fromUtf8(password));
    }

    bool LogIn() {
        return Run([this] { s.Connect(); }) == "LoggedIn";
    }

    // The event that ended the command: its completion, ProtocolError, or a failure of the
    // connection; "" on time-out.
    QString Run(const std::function<void()>& command) {
        // Counting the events beforehand lets the wait look only at events this command produced,
        // not at endings left over from earlier commands.
        const qsizetype before = events.size();
        command();
        // The result of WaitUntil is not checked here; on time-out the second lookup below still
        // finds nothing and Run returns "".
        WaitUntil([&] { return !EndingSince(before).isEmpty(); });
        return EndingSince(before);
    }

    QStringList Since(qsizetype from) const { return events.mid(from); }
};

class IMAPSocketCommands : public testing::Test {
public:
    // Runs once before the first test; a server that fails to start fails the suite here, and
    // SetUp then skips each test.
    static void SetUpTestSuite() {
        server = &DovecotServer::Shared();
        ASSERT_TRUE(server->IsRunning()) << server->ErrorText().toStdString();
    }

protected:
    void SetUp() override {
        if (!server || !server->IsRunning())
            GTEST_SKIP() << "no Dovecot";
    }

    // A user of its own for each test, so tests never see each other's mail.
    static QByteArray NewUser() {
        // Static, so each call in the process gives a fresh name (cmd1, cmd2, …) and a fresh set
        // of mailboxes on the shared server.
        static int serial = 0;
        const QByteArray name = "cmd" + QByteArray::number(++serial);
        EXPECT_TRUE(server->AddUser(name, "secret"));
        return name;
    }
};

const QByteArray EncodedSubject = "=?UTF-8?B?R3LDvMOfZSBhdXMgS8O2bG4=?="; // Grüße aus Köln
const QByteArray EncodedFrom = "=?ISO-8859-1?Q?J=F6rg_M=FCller?= <joerg@example.org>";

} // namespace

TEST_F(IMAPSocketCommands, PlainCheckListsExaminesListsWithEnvelopesClosesAndLogsOut) {
    const QByteArray user = NewUser();
    // The internal date given to the first message; the listing below is expected to report it as
    // 04-Mar-2026.
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    // Flag "S" makes this message seen and the second one unseen, which the flag checks after the
    // listing rely on.
    server->AddMessage(user, "INBOX", DovecotServer::MakeMessage(EncodedFrom, EncodedSubject, "one"), "S",
                       when);
    server->AddMessage(user, "INBOX", DovecotServer::MakeMessage("ann@example.org", "plain", "two"), "");
    server->CreateMailbox(user, "Archive");
    Session c(user);
    ASSERT_TRUE(c.LogIn()) << c.events.join('\n').toStdString();

    // An empty reference with pattern "*" asks for every mailbox, so both INBOX and the created
    // Archive must appear.
    EXPECT_EQ(c.Run([&] { c.s.ListMailboxes("", "*"); }), "ListReceived LIST");
    ASSERT_TRUE(c.list);
    EXPECT_TRUE(c.list->HasMailbox("INBOX"));
    EXPECT_TRUE(c.list->HasMailbox("Archive"));

    // Passing true opens the mailbox read-only, and the completion event names EXAMINE instead of
    // SELECT.
    EXPECT_EQ(c.Run([&] { c.s.SelectMailbox("INBOX", true); }), "MailboxSelected EXAMINE");
    ASSERT_TRUE(c.info);
    EXPECT_EQ(c.info->MessageCount(), 2);
    EXPECT_TRUE(c.info->ReadOnly());
    EXPECT_EQ(c.s.CurrentMailbox(), "INBOX");
    EXPECT_EQ(c.s.MessageCount(), 2);

    // Both messages are listed with envelopes; as a fresh mailbox numbers from 1, the first listed
    // message has UID 1.
    EXPECT_EQ(c.Run([&] { c.s.ListMessages("1:*", 2, true); }), "ListingCompleted 2");
    ASSERT_EQ(c.listed.size(), 2);
    const MessageInfoPtr first = c.listed.at(0);
    EXPECT_EQ(first->UID(), 1u);
    ASSERT_TRUE(first->Envelope());
    EXPECT_EQ(first->Envelope()->Subject(), QString::fromUtf8("Grüße aus Köln"));
    EXPECT_EQ(first->Envelope()->FromAddress()->Text(),
              QString::fromUtf8("\"Jörg Müller\" <joerg@example.org>"));
    EXPECT_TRUE(first->Flags()->IsSeen());
    EXPECT_TRUE(first->InternalDate().contains("04-Mar-2026")) << first->InternalDate().toStdString();
    // The listed size must equal the stored message's byte count, built again here by the same
    // MakeMessage call.
    EXPECT_EQ(first->Size(), double(DovecotServer::MakeMessage(EncodedFrom, EncodedSubject, "one").size()));
    EXPECT_FALSE(c.listed.at(1)->Flags()->IsSeen());
    EXPECT_EQ(c.listed.at(1)->Envelope()->FromAddress()->EmailAddress(), "ann@example.org");

    // After the close the socket's own state shows no mailbox and zero messages.
    EXPECT_EQ(c.Run([&] { c.s.CloseMailbox(); }), "MailboxClosed INBOX");
    EXPECT_EQ(c.s.CurrentMailbox(), "");
    EXPECT_EQ(c.s.MessageCount(), 0);
    EXPECT_EQ(c.Run([&] { c.s.DisconnectFromServer(); }), "Disconnected");
    for (const QString& e : c.events)
        EXPECT_FALSE(e.startsWith("ProtocolError")) << e.toStdString();
}

TEST_F(IMAPSocketCommands, UnseenCheckSearchesThenListsTheFoundUIDs) {
    const QByteArray user = NewUser();
    // The flags string doubles as the subject; "S" marks messages 1 and 3 seen, so 2 and 4 stay
    // unseen.
    for (const char* flags : {"S", "", "S", ""})
        server->AddMessage(user, "INBOX", DovecotServer::MakeMessage("a@example.org", flags, "x"), flags);
    Session c(user);
    ASSERT_TRUE(c.LogIn());
    ASSERT_EQ(c.Run([&] { c.s.SelectMailbox("INBOX", true); }), "MailboxSelected EXAMINE");
    EXPECT_EQ(c.Run([&] { c.s.SearchMailbox("UNSEEN", true); }), "SearchSuccessful UID");
    // UIDs here equal sequence numbers, since nothing has been expunged from the fresh mailbox;
    // the SEEN search by sequence number gives {1, 3} by the same reasoning.
    EXPECT_EQ(c.found, QList<quint32>({2, 4}));
    const qsizetype from = c.events.size();
    EXPECT_EQ(c.Run([&] { c.s.ListMessages(c.found, 2, true); }), "ListingCompleted 2");
    // Each MessageListed event carries sequence number, UID and the mode passed to ListMessages:
    // for UID 4 that is "4 4 2".
    EXPECT_EQ(c.Since(from),
              QStringList({"MessageListed 2 2 2", "MessageListed 4 4 2", "ListingCompleted 2"}));
    // Sequence numbers as well.
    EXPECT_EQ(c.Run([&] { c.s.SearchMailbox("SEEN", false); }), "SearchSuccessful");
    EXPECT_EQ(c.found, QList<quint32>({1, 3}));
    // Nothing found: an empty array, and the mailbox is closed.
    EXPECT_EQ(c.Run([&] { c.s.SearchMailbox("DELETED", true); }), "SearchSuccessful UID");
    EXPECT_TRUE(c.found.isEmpty());
    EXPECT_EQ(c.Run([&] { c.s.CloseMailbox(); }), "MailboxClosed INBOX");
    EXPECT_EQ(c.Run([&] { c.s.DisconnectFromServer(); }), "Disconnected");
}

namespace {

// A message with 8-bit bytes in its header and body, CR LF line ends, of about the given size.
QByteArray EightBitMessage(const QByteArray& subject, qsizetype size) {
    // The X-Raw header holds raw non-UTF-8 bytes, read back unchanged further on, after
    // FetchMessages.
    QByteArray message = "From: =?UTF-8?Q?Z=C3=BCrich?= <z@example.org>\r\nSubject: " + subject +
                         "\r\nX-Raw: caf\xc3\xa9 \xff\xfe\r\nContent-Type: text/plain; charset=latin1\r\n"
                         "Content-Transfer-Encoding: 8bit\r\n\r\n";
    // A fixed seed makes the body the same on every run; both messages start from it, so their
    // bodies begin alike.
    quint32 seed = 12345;
    while (message.size() < size) {
        QByteArray line;
        for (int i = 0; i < 76; ++i) {
            // A linear congruential step; only its upper bits are used to choose the character.
            seed = seed * 1103515245u + 12345u;
            char c = char(0x20 + (seed >> 16) % 0xe0); // 0x20..0xff: no CR, LF or NUL
            line += c;
        }
        message += line + "\r\n";
    }
    // Text that would mean something to a response reader, were the literal ever read as text.
    message += "* 1 FETCH (UID 9 BODY[] {5}\r\n) 1 OK done\r\n";
    return message;
}

} // namespace

TEST_F(IMAPSocketCommands, FetchGivesTheStoredBytesExactly) {
    const QByteArray user = NewUser();
    const QByteArray small = EightBitMessage("small", 2000);
    // About six mebibytes, so the literal spans many network reads and must still be reassembled
    // byte for byte.
    const QByteArray large = EightBitMessage("large", 6 * 1024 * 1024);
    // This message takes UID 1, so the small one gets UID 2 and the large one UID 3.
    server->AddMessage(user, "INBOX", DovecotServer::MakeMessage("a@example.org", "first", "x"), "S");
    server->AddMessage(user, "INBOX", small, "");
    server->AddMessage(user, "INBOX", large, "");
    Session c(user);
    ASSERT_TRUE(c.LogIn());

    // Read-only first: the peek and the plain fetch give the same bytes.
    ASSERT_EQ(c.Run([&] { c.s.SelectMailbox("INBOX", true); }), "MailboxSelected EXAMINE");
    for (bool peek : {true, false}) {
        SCOPED_TRACE(peek ? "BODY.PEEK[]" : "BODY[]");
        c.fetched.clear();
        const qsizetype from = c.events.size();
        // The last field of each MessageFetched event is the peek flag as 1 or 0.
        EXPECT_EQ(c.Run([&] { c.s.FetchMessages(QList<quint32>{2, 3}, peek, true); }), "FetchCompleted");
        EXPECT_EQ(c.Since(from), QStringList({QString("MessageFetched 2 2 %1").arg(peek),
                                              QString("MessageFetched 3 3 %1").arg(peek), "FetchCompleted"}));
        ASSERT_EQ(c.fetched.size(), 2);
        // Comparing the raw source with == checks every byte, including the 8-bit ones and the
        // trailing text that resembles a response.
        EXPECT_TRUE(c.fetched.at(0).second->RawSource() == small);
        EXPECT_TRUE(c.fetched.at(1).second->RawSource() == large)
            << "sizes " << c.fetched.at(1).second->RawSource().size() << " and " << large.size();
        EXPECT_EQ(c.fetched.at(0).second->Headers()->Value("X-Raw"), "caf\xc3\xa9 \xff\xfe");
    }

    // Read-write: the server marks the message seen and reports FLAGS in the same response,
    // beside the message text.
    ASSERT_EQ(c.Run([&] { c.s.SelectMailbox("INBOX", false); }), "MailboxSelected SELECT");
    c.fetched.clear();
    EXPECT_EQ(c.Run([&] { c.s.FetchMessage(2, false, true); }), "FetchCompleted");
    ASSERT_EQ(c.fetched.size(), 1);
    EXPECT_TRUE(c.fetched.at(0).second->RawSource() == small);
    // Only UID 3 is still unseen: the plain fetch of 2 under SELECT set \Seen, while the earlier
    // BODY[] fetch under EXAMINE did not, or 3 would be seen too.
    EXPECT_EQ(c.Run([&] { c.s.SearchMailbox("UNSEEN", true); }), "SearchSuccessful UID");
    EXPECT_EQ(c.found, QList<quint32>({3}));

    // Sizes from the listing match the bytes.
    c.listed.clear();
    // The completion event echoes the mode argument, 0 here, not the number of messages listed.
    EXPECT_EQ(c.Run([&] { c.s.ListMessages(2, IMAPSocket::ToLast, 0, true); }), "ListingCompleted 0");
    ASSERT_EQ(c.listed.size(), 2);
    EXPECT_EQ(c.listed.at(0)->Size(), double(small.size()));
    EXPECT_EQ(c.listed.at(1)->Size(), double(large.size()));
    EXPECT_EQ(c.Run([&] { c.s.DisconnectFromServer(); }), "Disconnected");
}

TEST_F(IMAPSocketCommands, DeleteMarksThenExpungeRemovesTheMessages) {
    const QByteArray user = NewUser();
    // All four start seen; UIDs 2 and 4 are the two "drop" messages.
    for (const char* subject : {"keep", "drop one", "keep too", "drop two"})
        server->AddMessage(user, "INBOX", DovecotServer::MakeMessage("a@example.org", subject, "x"), "S");
    Session c(user);
    ASSERT_TRUE(c.LogIn());
    ASSERT_EQ(c.Run([&] { c.s.SelectMailbox("INBOX", false); }), "MailboxSelected SELECT");
    EXPECT_FALSE(c.info->ReadOnly());
    qsizetype from = c.events.size();
    // Deleting only sets \Deleted; the messages stay until the expunge that follows.
    EXPECT_EQ(c.Run([&] { c.s.DeleteMessages(QList<quint32>{2, 4}, true); }), "DeleteCompleted");
    EXPECT_EQ(c.Since(from), QStringList({"MessageDeleted 2 2", "MessageDeleted 4 4", "DeleteCompleted"}));
    for (const MessageFlagsPtr& f : c.flags)
        EXPECT_TRUE(f->IsDeleted());
    EXPECT_EQ(c.Run([&] { c.s.ExpungeMessages(); }), "ExpungeSuccessful");
    // Each number as the server numbered the message at that moment.
    EXPECT_EQ(c.expunged, QList<qint32>({4, 2}));
    EXPECT_EQ(c.s.MessageCount(), 2);
    // The count is taken from the server's files on disk, confirming the expunge reached storage
    // and not only the socket's count.
    EXPECT_EQ(server->MessageFiles(user, "INBOX").size(), 2);
    c.listed.clear();
    EXPECT_EQ(c.Run([&] { c.s.ListMessages(2); }), "ListingCompleted 2");
    ASSERT_EQ(c.listed.size(), 2);
    EXPECT_EQ(c.listed.at(0)->Envelope()->Subject(), "keep");
    EXPECT_EQ(c.listed.at(1)->Envelope()->Subject(), "keep too");
    EXPECT_EQ(c.Run([&] { c.s.DisconnectFromServer(); }), "Disconnected");
}

TEST_F(IMAPSocketCommands, FlagsRestoreHeadersStructureSectionsAndCopy) {
    const QByteArray user = NewUser();
    const QByteArray multipart = "From: a@example.org\r\nSubject: parts\r\nMIME-Version: 1.0\r\n"
                                 "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                                 "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nfirst part\r\n"
                                 "--b\r\nContent-Type: text/html\r\n\r\n<p>second</p>\r\n--b--\r\n";
    server->AddMessage(user, "INBOX", multipart, "S");
    server->AddMessage(user, "INBOX", DovecotServer::MakeMessage("b@example.org", "two", "x"), "S");
    server->CreateMailbox(user, "Saved");
    Session c(user);
    ASSERT_TRUE(c.LogIn());
    ASSERT_EQ(c.Run([&] { c.s.SelectMailbox("INBOX", false); }), "MailboxSelected SELECT");

    qsizetype from = c.events.size();
    EXPECT_EQ(c.Run([&] {
        // Mode 1 adds the flags: afterwards both messages still carry \Seen from their creation,
        // beside \Flagged and the keyword.
        c.s.StoreFlags(1, IMAPSocket::ToLast, MessageFlags({"\\Flagged", "$Work"}), 1, true);
    }),
              "StoreCompleted");
    EXPECT_EQ(c.Since(from), QStringList({"MessageUpdated 1 1 1", "MessageUpdated 2 2 1", "StoreCompleted"}));
    ASSERT_EQ(c.flags.size(), 2);
    for (const MessageFlagsPtr& f : c.flags)
        EXPECT_TRUE(f->Contain("\\Seen") && f->IsFlagged() && f->Contain("$work")) << f->Text().toStdString();
    from = c.events.size();
    // Mode 0 replaces the flags: message 2 keeps \Seen but loses \Flagged, as checked two lines
    // down.
    EXPECT_EQ(c.Run([&] { c.s.StoreFlags(QByteArray("2"), MessageFlags({"\\Seen"}), 0, false); }),
              "StoreCompleted");
    // By sequence number the server names no UID.
    EXPECT_EQ(c.Since(from), QStringList({"MessageUpdated 2 0 0", "StoreCompleted"}));
    EXPECT_TRUE(c.flags.last()->IsSeen() && !c.flags.last()->IsFlagged());
    EXPECT_EQ(c.Run([&] { c.s.DeleteMessage(1, true); }), "DeleteCompleted");
    from = c.events.size();
    // Restoring clears \Deleted from message 1, marked by the DeleteMessage just above.
    EXPECT_EQ(c.Run([&] { c.s.RestoreMessages(QByteArray("1"), true); }), "RestoreCompleted");
    EXPECT_EQ(c.Since(from), QStringList({"MessageRestored 1 1", "RestoreCompleted"}));
    EXPECT_FALSE(c.flags.last()->IsDeleted());

    EXPECT_EQ(c.Run([&] { c.s.FetchHeaders(QList<quint32>{1, 2}, true); }), "FetchCompleted");
    ASSERT_EQ(c.headers.size(), 2);
    // Header lookup is expected to ignore case, as "subject" and "Subject" both find their values.
    EXPECT_EQ(c.headers.at(0)->Value("subject"), "parts");
    EXPECT_EQ(c.headers.at(1)->Value("Subject"), "two");

    EXPECT_EQ(c.Run([&] { c.s.FetchStructure(1, true); }), "FetchCompleted");
    ASSERT_EQ(c.structures.size(), 1);
    EXPECT_EQ(c.structures.at(0)->Count(), 2);
    // Parts is indexed from zero, so Parts(1) is the second, text/html, part.
    EXPECT_EQ(c.structures.at(0)->Parts(1)->ContentType().toLower(), "text/html");

    from = c.events.size();
    // Section "2" is the message's second MIME part; the event lists sequence number, UID, section
    // and the UID flag.
    EXPECT_EQ(c.Run([&] { c.s.FetchBody(1, "2", true, true); }), "FetchCompleted");
    EXPECT_EQ(c.Since(from), QStringList({"BodyFetched 1 1 2 1", "FetchCompleted"}));
    EXPECT_EQ(c.bodies.value(0), "<p>second</p>");
    EXPECT_EQ(c.Run([&] { c.s.FetchBody(QByteArray("1"), "HEADER.FIELDS (SUBJECT FROM)", true, true); }),
              "FetchCompleted");
    // The fields come back in their order within the message, From before Subject, whatever order
    // was asked for, and end with the blank line.
    EXPECT_EQ(c.bodies.value(1), "From: a@example.org\r\nSubject: parts\r\n\r\n");

    EXPECT_EQ(c.Run([&] { c.s.CopyMessages(QList<quint32>{1, 2}, "Saved", true); }), "CopySuccessful Saved");
    EXPECT_EQ(server->MessageFiles(user, "Saved").size(), 2);
    EXPECT_EQ(c.Run([&] { c.s.CheckMailbox(); }), "CheckSuccessful");
    EXPECT_EQ(c.Run([&] { c.s.Noop(); }), "NoopSuccessful");
    EXPECT_EQ(c.Run([&] { c.s.DisconnectFromServer(); }), "Disconnected");
}

TEST_F(IMAPSocketCommands, MailboxCommandsCreateRenameSubscribeStatusAndDelete) {
    const QByteArray user = NewUser();
    server->AddMessage(user, "INBOX", DovecotServer::MakeMessage("a@example.org", "one", "x"), "S");
    server->AddMessage(user, "INBOX", DovecotServer::MakeMessage("a@example.org", "two", "x"), "");
    Session c(user);
    ASSERT_TRUE(c.LogIn());
    // Dovecot names what it offers in its login reply.
    EXPECT_TRUE(c.s.HasCapability("UIDPLUS"));
    EXPECT_TRUE(c.s.HasCapability("uidplus"));
    EXPECT_FALSE(c.s.HasCapability("X-NOT-OFFERED"));

    EXPECT_EQ(c.Run([&] { c.s.CreateMailbox("Projects"); }), "MailboxCreated Projects 0");
    // A trailing hierarchy separator gives 1 in the event's last field, where the plain names give
    // 0; the mailbox is then addressed without the dot.
    EXPECT_EQ(c.Run([&] { c.s.CreateMailbox("Projects.2026."); }), "MailboxCreated Projects.2026. 1");
    // A name with a quote and a backslash must be quoted on the wire and still round-trip through
    // CREATE, LIST and DELETE.
    EXPECT_EQ(c.Run([&] { c.s.CreateMailbox("Quote\"and\\slash"); }), "MailboxCreated Quote\"and\\slash 0");
    // Creating an existing mailbox fails with a ProtocolError naming the command and its quoted
    // argument.
    EXPECT_TRUE(
        c.Run([&] { c.s.CreateMailbox("Projects"); }).startsWith("ProtocolError: CREATE \"Projects\" / "));

    EXPECT_EQ(c.Run([&] { c.s.RenameMailbox("Projects.2026", "Projects.Old"); }),
              "MailboxRenamed Projects.2026 Projects.Old");
    EXPECT_EQ(c.Run([&] { c.s.ListMailboxes("", "Projects*"); }), "ListReceived LIST");
    EXPECT_TRUE(c.list->HasMailbox("Projects.Old"));
    EXPECT_FALSE(c.list->HasMailbox("Projects.2026"));
    // The pattern matches only the top-level Projects entry, whose one child is Old.
    ASSERT_EQ(c.list->Count(), 1);
    EXPECT_EQ(c.list->Mailbox(0)->Count(), 1);
    EXPECT_EQ(c.Run([&] { c.s.ListMailboxes("", "Quote\"and\\slash"); }), "ListReceived LIST");
    EXPECT_TRUE(c.list->HasMailbox("Quote\"and\\slash"));

    EXPECT_EQ(c.Run([&] { c.s.SubscribeMailbox("Projects.Old"); }), "MailboxSubscribed Projects.Old");
    EXPECT_EQ(c.Run([&] { c.s.ListSubscribed("", "*"); }), "ListReceived LSUB");
    EXPECT_TRUE(c.list->HasMailbox("Projects.Old"));
    EXPECT_TRUE(c.list->Mailbox(QByteArray("Projects"))->IsGenerated()); // only its child is subscribed
    EXPECT_EQ(c.Run([&] { c.s.UnsubscribeMailbox("Projects.Old"); }), "MailboxUnsubscribed Projects.Old");
    EXPECT_EQ(c.Run([&] { c.s.ListSubscribed("", "*"); }), "ListReceived LSUB");
    EXPECT_FALSE(c.list->HasMailbox("Projects.Old"));

    EXPECT_EQ(c.Run([&] { c.s.GetMailboxStatus("INBOX"); }), "StatusReceived");
    ASSERT_TRUE(c.status);
    EXPECT_EQ(c.status->Path(), "INBOX");
    EXPECT_EQ(c.status->MessageCount(), 2);
    EXPECT_EQ(c.status->UnseenCount(), 1);
    // Two messages were added to a fresh INBOX, so the next UID the server will give is 3.
    EXPECT_EQ(c.status->UIDNext(), 3u);
    EXPECT_NE(c.status->UIDValidity(), 0u);

    EXPECT_TRUE(
        c.Run([&] { c.s.DeleteMailbox("Nowhere"); }).startsWith("ProtocolError: DELETE \"Nowhere\" / "));

    // A failed SELECT leaves no mailbox selected, on the server as here.
    ASSERT_EQ(c.Run([&] { c.s.SelectMailbox("INBOX", false); }), "MailboxSelected SELECT");
    EXPECT_EQ(c.s.MessageCount(), 2);
    EXPECT_TRUE(c.Run([&] {
                     c.s.SelectMailbox("Nowhere", false);
                 }).startsWith("ProtocolError: SELECT \"Nowhere\" / "));
    EXPECT_EQ(c.s.CurrentMailbox(), "");
    EXPECT_EQ(c.s.MessageCount(), 0);
    // With nothing selected the close fails; the empty mailbox name leaves two spaces after CLOSE.
    EXPECT_TRUE(c.Run([&] { c.s.CloseMailbox(); }).startsWith("ProtocolError: CLOSE  / "));

    // Deleting another mailbox leaves the selected one; deleting the selected one leaves none
    // selected (Dovecot then says BYE and closes the connection).
    ASSERT_EQ(c.Run([&] { c.s.SelectMailbox("Projects.Old", false); }), "MailboxSelected SELECT");
    EXPECT_EQ(c.Run([&] { c.s.DeleteMailbox("Quote\"and\\slash"); }), "MailboxDeleted Quote\"and\\slash");
    EXPECT_EQ(c.s.CurrentMailbox(), "Projects.Old");
    EXPECT_EQ(c.Run([&] { c.s.DeleteMailbox("Projects.Old"); }), "MailboxDeleted Projects.Old");
    EXPECT_EQ(c.s.CurrentMailbox(), "");
    EXPECT_EQ(c.s.MessageCount(), 0);
}

// The whole road of a check, driven from the events as the check cycle drives it: log in, list,
// open the mailbox, list with envelopes, fetch one byte-exact, delete one, log out.
TEST_F(IMAPSocketCommands, WholeCheckThroughMethodsAndEventsOnly) {
    const QByteArray user = NewUser();
    const QByteArray wanted = EightBitMessage(EncodedSubject, 300 * 1024);
    server->AddMessage(user, "INBOX", DovecotServer::MakeMessage(EncodedFrom, "hello", "first"), "S");
    server->AddMessage(user, "INBOX", wanted, "");
    server->AddMessage(user, "INBOX", DovecotServer::MakeMessage("c@example.org", "unwanted", "third"), "");

    // A bare socket rather than a Session: each handler issues the next command itself, so the
    // whole road runs from one Connect.
    IMAPSocket s;
    QStringList road;
    QList<MessageInfoPtr> listed;
    EmailMessagePtr fetched;
    quint32 toFetch = 0;
    quint32 toDelete = 0;
    bool done = false;
    QObject::connect(&s, &IMAPSocket::LoggedIn, [&] {
        road << "LoggedIn";
        s.ListMailboxes("", "*");
    });
    QObject::connect(&s, &IMAPSocket::ListReceived, [&](MailboxListPtr list, bool) {
        road << "ListReceived";
        // INBOX is matched ignoring case, and its path, not its name, is what gets selected.
        for (const MailboxItemPtr& item : list->Children())
            if (item->Name().toUpper() == "INBOX")
                s.SelectMailbox(item->Path(), false);
    });
    QObject::connect(&s, &IMAPSocket::MailboxSelected, [&](MailboxInfoPtr info, bool examine) {
        // examine is 0 because SELECT was asked for; the three added messages give the count 3.
        road << QString("MailboxSelected %1 %2").arg(info->MessageCount()).arg(examine);
        s.ListMessages("1:*", 2, true);
    });
    // Runs once per listed message, before ListingCompleted, so toFetch and toDelete are set by
    // the time the fetch is issued.
    QObject::connect(&s, &IMAPSocket::MessageListed, [&](qint32, quint32 uid, qint32, MessageInfoPtr info) {
        listed << info;
        if (info->Envelope()->Subject() == QString::fromUtf8("Grüße aus Köln"))
            toFetch = uid;
        if (info->Envelope()->Subject() == "unwanted")
            toDelete = uid;
    });
    QObject::connect(&s, &IMAPSocket::ListingCompleted, [&](qint32) {
        road << QString("ListingCompleted %1").arg(listed.size());
        // If no subject matched, toFetch stays 0 and the fetch below asks for UID 0.
        s.FetchMessages(QList<quint32>{toFetch}, false, true);
    });
    QObject::connect(&s, &IMAPSocket::MessageFetched, [&](qint32, quint32 uid, bool, EmailMessagePtr m) {
        if (uid == toFetch)
            fetched = m;
    });
    QObject::connect(&s, &IMAPSocket::FetchCompleted, [&] {
        road << "FetchCompleted";
        s.DeleteMessages(QList<quint32>{toDelete}, true);
    });
    QObject::connect(&s, &IMAPSocket::DeleteCompleted, [&] {
        road << "DeleteCompleted";
        s.ExpungeMessages();
    });
    QObject::connect(&s, &IMAPSocket::ExpungeSuccessful, [&](const QList<qint32>& numbers) {
        road << QString("ExpungeSuccessful %1").arg(numbers.size());
        s.CloseMailbox();
    });
    QObject::connect(&s, &IMAPSocket::MailboxClosed, [&](const QByteArray& path) {
        road << "MailboxClosed " + QString::fromUtf8(path);
        s.DisconnectFromServer();
    });
    QObject::connect(&s, &IMAPSocket::Disconnected, [&] {
        road << "Disconnected";
        done = true;
    });
    // Each failure handler also ends the wait, so a failure shows up in the road instead of as a
    // time-out.
    QObject::connect(&s, &IMAPSocket::ProtocolError,
                     [&](const QByteArray& c, const QByteArray&, const QString& t) {
                         road << "ProtocolError " + QString::fromUtf8(c) + " " + t;
                         done = true;
                     });
    QObject::connect(&s, &IMAPSocket::LoginFailed, [&](const QString& t) {
        road << "LoginFailed " + t;
        done = true;
    });
    QObject::connect(&s, &IMAPSocket::TCPError, [&](int code) {
        road << QString("TCPError %1").arg(code);
        done = true;
    });
    s.SetAddress(DovecotServer::PlainOnlyAddress());
    s.SetPort(server->PlainPort());
    s.SetUsername(QString::fromUtf8(user));
    s.SetPassword("secret");
    s.Connect();
    // On time-out the road so far is printed, showing the last step reached.
    ASSERT_TRUE(WaitUntil([&] { return done; })) << road.join(", ").toStdString();
    EXPECT_EQ(road, QStringList({"LoggedIn", "ListReceived", "MailboxSelected 3 0", "ListingCompleted 3",
                                 "FetchCompleted", "DeleteCompleted", "ExpungeSuccessful 1",
                                 "MailboxClosed INBOX", "Disconnected"}));
    ASSERT_TRUE(fetched);
    EXPECT_TRUE(fetched->RawSource() == wanted);
    EXPECT_EQ(toFetch, 2u);
    EXPECT_EQ(toDelete, 3u);
    // Three messages less the one expunged leaves two files on disk.
    EXPECT_EQ(server->MessageFiles(user, "INBOX").size(), 2);
}
