// The records fed with what a private Dovecot answers, through the same element trees the
// receive loop builds.
#include "imap/records/MailboxInfo.h"
#include "imap/records/MailboxList.h"
#include "imap/records/MailboxStatus.h"
#include "imap/records/MessageInfo.h"
#include "imap/records/MessageStructure.h"
#include "imap/records/NamespaceInfo.h"
#include "support/DovecotServer.h"
#include "support/LogCapture.h"
#include "support/ResponseFeed.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Shared by every test of the suite. It is created in SetUpTestSuite, deleted in TearDownTestSuite
// and is null outside that span.
DovecotServer* server = nullptr;

// A message with an escaped quoted display name, an encoded-word subject, a body and a Message-ID;
// setup adds it with "S", and the tests expect it to be seen.
const QByteArray kFirst =
    DovecotServer::MakeMessage("\"Ann \\\"The Boss\\\" Smith\" <ann@example.org>",
                               "=?UTF-8?B?SsO8cmdlbg==?= report", "hello", "<m1@example.org>");
// Multipart/mixed containing a nested alternative, a message/rfc822 part and a base64 PDF. Its To
// is an empty group and it has no Date header; both are checked in ListingSummaries.
const QByteArray kSecond =
    "From: =?ISO-8859-1?Q?J=F6rg?= <joerg@example.de>\r\nTo: undisclosed-recipients:;\r\nSubject: multi\r\n"
    "Message-ID: <m2@example.de>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; "
    "boundary=\"b1\"\r\n\r\n"
    "--b1\r\nContent-Type: multipart/alternative; boundary=\"b2\"\r\n\r\n"
    "--b2\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nplain\r\n"
    "--b2\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
    "<p>x</p>\r\n--b2--\r\n"
    "--b1\r\nContent-Type: message/rfc822\r\n\r\nFrom: a@b.c\r\nSubject: inner\r\n\r\ninner body\r\n"
    "--b1\r\nContent-Type: application/pdf; name=\"a.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
    "AAAA\r\n--b1--\r\n";

class ServerRecords : public testing::Test {
public:
    // A failed ASSERT returns from this function early, so the steps after it are skipped; SetUp
    // then skips each test while the server is not running.
    static void SetUpTestSuite() {
        server = new DovecotServer;
        ASSERT_TRUE(server->Start()) << server->ErrorText().toStdString();
        // Mailboxes Archive, Archive.2024 and Lists.Work under user alice, with "." as the
        // hierarchy delimiter that the later checks use.
        ASSERT_TRUE(server->CreateMailbox("alice", "Archive"));
        ASSERT_TRUE(server->CreateMailbox("alice", "Archive.2024"));
        ASSERT_TRUE(server->CreateMailbox("alice", "Lists.Work"));
        ASSERT_FALSE(server->AddMessage("alice", "INBOX", kFirst, "S").isEmpty());
        ASSERT_FALSE(server->AddMessage("alice", "INBOX", kSecond).isEmpty());
    }
    // Reset to null after deletion so that SetUp sees that there is no server.
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

protected:
    void SetUp() override {
        // A missing server skips the test instead of failing it.
        if (!server || !server->IsRunning())
            GTEST_SKIP() << "no Dovecot";
    }

    // The responses to each command, its tagged reply last; entry 0 is the greeting and login.
    static QList<QList<IMAPResponsePtr>> Run(const QList<QByteArray>& commands) {
        const QByteArray wire = server->Transcript("alice", "secret", commands);
        // Starts with one list so that the greeting and the login reply fill entry 0.
        QList<QList<IMAPResponsePtr>> out(1);
        for (const IMAPResponsePtr& response : ResponseFeed::All(wire)) {
            out.last().append(response);
            // Each tagged reply closes the current entry and opens a new one. Three commands
            // therefore give five entries, the last one empty, which is why the tests check for at
            // least commands plus one.
            if (response->IsTagged())
                out.append(QList<IMAPResponsePtr>());
        }
        return out;
    }

    // Keeps only untagged responses with the given key, for example "FETCH", in their original
    // order.
    static QList<IMAPResponsePtr> Untagged(const QList<IMAPResponsePtr>& responses, const QByteArray& key) {
        QList<IMAPResponsePtr> out;
        for (const IMAPResponsePtr& response : responses)
            if (response->IsUntagged() && response->Key() == key)
                out.append(response);
        return out;
    }
};

TEST_F(ServerRecords, ListingNamespaceAndStatus) {
    LogCapture log;
    const auto answers =
        Run({"LIST \"\" \"*\"", "NAMESPACE", "STATUS INBOX (MESSAGES RECENT UIDNEXT UIDVALIDITY UNSEEN)"});
    ASSERT_GE(answers.size(), 4);

    MailboxList list;
    // Each LIST line is parsed into one MailboxList.
    for (const IMAPResponsePtr& line : Untagged(answers[1], "LIST"))
        list.Parse(line);
    // Count covers only the top level, while UnsortedList also holds Archive.2024 and Lists.Work,
    // giving 5.
    EXPECT_EQ(list.Count(), 3); // INBOX, Archive, Lists
    EXPECT_EQ(list.UnsortedList().size(), 5);
    const MailboxItemPtr lists = list.Mailbox(QByteArray("Lists"));
    ASSERT_TRUE(lists);
    EXPECT_TRUE(lists->NoSelect()); // sent as \Noselect
    // Lists was sent by the server and not generated from its child.
    EXPECT_FALSE(lists->IsGenerated());
    ASSERT_TRUE(lists->Child("Work"));
    EXPECT_EQ(lists->Child("Work")->Path(), "Lists.Work");
    ASSERT_TRUE(list.Mailbox(QByteArray("Archive")));
    EXPECT_TRUE(list.Mailbox(QByteArray("Archive"))->HasChild("2024"));
    ASSERT_TRUE(list.HasMailbox("INBOX"));
    EXPECT_EQ(list.Mailbox(QByteArray("INBOX"))->Name(), "INBOX");

    const auto spaces = Untagged(answers[2], "NAMESPACE");
    ASSERT_EQ(spaces.size(), 1);
    const NamespaceInfo namespaces(spaces.first());
    ASSERT_EQ(namespaces.Personal().size(), 1);
    EXPECT_EQ(namespaces.Personal(0)->MailboxRoot(), "");
    EXPECT_EQ(namespaces.Personal(0)->MailboxDelimiter(), ".");

    const auto statusLines = Untagged(answers[3], "STATUS");
    ASSERT_EQ(statusLines.size(), 1);
    // The "." matches the delimiter that NAMESPACE reported.
    const MailboxStatus status(statusLines.first(), ".");
    EXPECT_EQ(status.Path(), "INBOX");
    EXPECT_EQ(status.MessageCount(), 2);
    // Only the first message was added as seen, so one is unseen and the next UID is 3.
    EXPECT_EQ(status.UnseenCount(), 1);
    EXPECT_EQ(status.UIDNext(), 3u);
    EXPECT_NE(status.UIDValidity(), 0u);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

TEST_F(ServerRecords, ExamineAndSelect) {
    LogCapture log;
    const auto answers = Run({"EXAMINE INBOX", "SELECT INBOX"});
    ASSERT_GE(answers.size(), 3);
    // Entry 1 is the EXAMINE answer and entry 2 is the SELECT answer. Each is replayed into a new
    // MailboxInfo.
    for (int i : {1, 2}) {
        MailboxInfo info("INBOX", ".");
        for (const IMAPResponsePtr& response : answers[i])
            info.Parse(response);
        EXPECT_EQ(info.MessageCount(), 2);
        EXPECT_EQ(info.UnseenCount(), 2); // the first unseen message's number
        EXPECT_EQ(info.UIDNext(), 3u);
        EXPECT_NE(info.UIDValidity(), 0u);
        ASSERT_TRUE(info.AvailableFlags());
        EXPECT_TRUE(info.AvailableFlags()->Contain("\\Draft"));
        ASSERT_TRUE(info.PermanentFlags());
        // Only EXAMINE is read-only, and only SELECT allows new flags.
        EXPECT_EQ(info.ReadOnly(), i == 1);
        EXPECT_EQ(info.NewFlagsAllowed(), i == 2);
    }
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

TEST_F(ServerRecords, ListingSummaries) {
    LogCapture log;
    const auto answers = Run({"EXAMINE INBOX", "UID FETCH 1:* (UID FLAGS INTERNALDATE RFC822.SIZE ENVELOPE)",
                              "FETCH 1 (X-GUID BODY.PEEK[HEADER.FIELDS (SUBJECT)] UID ENVELOPE)"});
    ASSERT_GE(answers.size(), 4);
    // Entry 2 holds the UID FETCH answers, one per message.
    const auto lines = Untagged(answers[2], "FETCH");
    ASSERT_EQ(lines.size(), 2);

    const MessageInfo first(lines[0]);
    EXPECT_EQ(first.Number(), 1);
    EXPECT_EQ(first.UID(), 1u);
    ASSERT_TRUE(first.Flags());
    EXPECT_TRUE(first.Flags()->IsSeen());
    // RFC822.SIZE must equal the byte length of the stored message.
    EXPECT_EQ(first.Size(), double(kFirst.size()));
    // Only the shape "dd-Mon-yyyy hh:mm:ss +zzzz" is checked, because the server sets the internal
    // date itself.
    EXPECT_TRUE(QRegularExpression("^\\d\\d-[A-Z][a-z]{2}-\\d{4} \\d\\d:\\d\\d:\\d\\d [+-]\\d{4}$")
                    .match(QString::fromLatin1(first.InternalDate()))
                    .hasMatch())
        << first.InternalDate().constData();
    ASSERT_TRUE(first.Envelope());
    EXPECT_EQ(first.Envelope()->Date(), "Sat, 12 Dec 2026 09:08:07 +0000");
    // The encoded-word subject is expected to be decoded into UTF-8 text.
    EXPECT_EQ(first.Envelope()->Subject(), QString::fromUtf8("J\xc3\xbcrgen report"));
    EXPECT_EQ(first.Envelope()->MessageID(), "<m1@example.org>");
    const MessageAddressPtr from = first.Envelope()->FromAddress();
    ASSERT_EQ(from->Addresses().size(), 1);
    // The escaped quotes of the display name come back unescaped.
    EXPECT_EQ(from->Addresses().first()->PersonalName(), "Ann \"The Boss\" Smith");
    EXPECT_EQ(from->EmailAddress(), "ann@example.org");

    const MessageInfo second(lines[1]);
    EXPECT_EQ(second.UID(), 2u);
    ASSERT_TRUE(second.Flags());
    EXPECT_FALSE(second.Flags()->IsSeen());
    EXPECT_EQ(second.Size(), double(kSecond.size()));
    ASSERT_TRUE(second.Envelope());
    EXPECT_EQ(second.Envelope()->FromAddress()->Text(),
              QString::fromUtf8("\"J\xc3\xb6rg\" <joerg@example.de>"));
    // The empty group gives a start and an end marker, shown as "name@" and "@", and no email
    // address.
    EXPECT_EQ(second.Envelope()->ToAddress()->Text(), "undisclosed-recipients@, @");
    EXPECT_EQ(second.Envelope()->ToAddress()->EmailAddress(), "");
    // kSecond has no Date header.
    EXPECT_EQ(second.Envelope()->Date(), "");

    // A server item the reader does not know and a header literal stand before UID and ENVELOPE.
    const auto odd = Untagged(answers[3], "FETCH");
    ASSERT_EQ(odd.size(), 1);
    const MessageInfo oddItems(odd.first());
    EXPECT_EQ(oddItems.UID(), 1u);
    ASSERT_TRUE(oddItems.Envelope());
    EXPECT_EQ(oddItems.Envelope()->MessageID(), "<m1@example.org>");
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

// The same format as the dump in the structure tests, but reading the section through
// BodySection().
QByteArray dump(const MessageStructurePtr& node) {
    QByteArray out = node->BodySection() + '=' + node->ContentType();
    if (node->Count() == 0)
        return out + ' ' + QByteArray::number(node->BodySize()) + ' ' + QByteArray::number(node->LineCount());
    QList<QByteArray> parts;
    for (const MessageStructurePtr& part : node->Parts())
        parts << dump(part);
    return out + '{' + parts.join(", ") + '}';
}

TEST_F(ServerRecords, BodyStructures) {
    LogCapture log;
    // The first FETCH gives two BODY trees and the second gives a BODYSTRUCTURE tree of message 2.
    const auto answers = Run({"EXAMINE INBOX", "FETCH 1:2 (BODY)", "FETCH 2 (BODYSTRUCTURE)"});
    ASSERT_GE(answers.size(), 4);
    QList<QByteArray> trees;
    for (int i : {2, 3}) {
        for (const IMAPResponsePtr& line : Untagged(answers[i], "FETCH")) {
            const IMAPAtomPtr data = line->Pop();
            // The FETCH item name; the body list follows it.
            data->Skip(); // BODY or BODYSTRUCTURE
            trees << dump(std::make_shared<MessageStructure>(data->Pop(), QByteArray()));
        }
    }
    const QByteArray nested =
        "=multipart/mixed{1=multipart/alternative{1.1=text/plain 5 0, 1.2=text/html 8 0}, "
        "2=message/rfc822 41 0, 3=application/pdf 4 0}";
    ASSERT_EQ(trees.size(), 3);
    // A single-part body with a lower-case type still has its line count read.
    EXPECT_EQ(trees[0], "=text/plain 7 1"); // lower-case "text" still carries its line count
    EXPECT_EQ(trees[1], nested);
    // Extension data is ignored, so BODY and BODYSTRUCTURE of message 2 give the same tree.
    EXPECT_EQ(trees[2], nested);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

} // namespace
