// The mailbox and message commands against a private Dovecot: the roads of a check, byte-exact
// fetches, deletion, and the mailbox commands, all through the connection's methods and events.

#include "imap/engine/IMAPSocket.h"
#include "platform/EmailMessage.h"
#include "support/DovecotServer.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <QDateTime>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

DovecotServer* server = nullptr;

// One logged-in connection that records every event. Run starts one command and waits for the
// event that ends it.
class Session {
public:
    explicit Session(const QByteArray& user, const QByteArray& password = "secret") {
        auto note = [this](const QString& e) { events << e; };
        QObject::connect(&s, &IMAPSocket::LoggedIn, [=, this] { note("LoggedIn"); });
        QObject::connect(&s, &IMAPSocket::LoginFailed,
                         [=, this](const QString& t) { note("LoginFailed: " + t); });
        QObject::connect(&s, &IMAPSocket::TCPError,
                         [=, this](int c) { note(QString("TCPError: %1").arg(c)); });
        QObject::connect(&s, &IMAPSocket::ProtocolError,
                         [=, this](const QByteArray& c, const QByteArray& p, const QString& t) {
                             note("ProtocolError: " + QString::fromUtf8(c + " " + p) + " / " + t);
                         });
        QObject::connect(&s, &IMAPSocket::Disconnected, [=, this] { note("Disconnected"); });
        QObject::connect(&s, &IMAPSocket::ListReceived, [=, this](MailboxListPtr l, bool lsub) {
            list = l;
            note(lsub ? "ListReceived LSUB" : "ListReceived LIST");
        });
        QObject::connect(&s, &IMAPSocket::MailboxSelected, [=, this](MailboxInfoPtr i, bool examine) {
            info = i;
            note(examine ? "MailboxSelected EXAMINE" : "MailboxSelected SELECT");
        });
        QObject::connect(&s, &IMAPSocket::MessageListed,
                         [=, this](qint32 number, quint32 uid, qint32 type, MessageInfoPtr i) {
                             listed << i;
                             note(QString("MessageListed %1 %2 %3").arg(number).arg(uid).arg(type));
                         });
        QObject::connect(&s, &IMAPSocket::ListingCompleted,
                         [=, this](qint32 type) { note(QString("ListingCompleted %1").arg(type)); });
        QObject::connect(&s, &IMAPSocket::SearchSuccessful, [=, this](const QList<quint32>& n, bool uid) {
            found = n;
            note(uid ? "SearchSuccessful UID" : "SearchSuccessful");
        });
        QObject::connect(&s, &IMAPSocket::MessageFetched,
                         [=, this](qint32 number, quint32 uid, bool peek, EmailMessagePtr m) {
                             fetched << qMakePair(uid, m);
                             note(QString("MessageFetched %1 %2 %3").arg(number).arg(uid).arg(peek));
                         });
        QObject::connect(
            &s, &IMAPSocket::BodyFetched,
            [=, this](qint32, quint32 uid, const QByteArray& section, bool, const QByteArray& content) {
                bodies << content;
                note(QString("BodyFetched %1 %2").arg(uid).arg(QString::fromLatin1(section)));
            });
        QObject::connect(&s, &IMAPSocket::HeadersFetched, [=, this](qint32, quint32 uid, EmailHeadersPtr h) {
            headers << h;
            note(QString("HeadersFetched %1").arg(uid));
        });
        QObject::connect(&s, &IMAPSocket::StructureFetched,
                         [=, this](qint32, quint32 uid, MessageStructurePtr st) {
                             structures << st;
                             note(QString("StructureFetched %1").arg(uid));
                         });
        QObject::connect(&s, &IMAPSocket::FetchCompleted, [=, this] { note("FetchCompleted"); });
        QObject::connect(&s, &IMAPSocket::MessageDeleted, [=, this](qint32, quint32 uid, MessageFlagsPtr f) {
            note(QString("MessageDeleted %1 %2").arg(uid).arg(f->IsDeleted()));
        });
        QObject::connect(&s, &IMAPSocket::MessageRestored, [=, this](qint32, quint32 uid, MessageFlagsPtr f) {
            note(QString("MessageRestored %1 %2").arg(uid).arg(f->IsDeleted()));
        });
        QObject::connect(&s, &IMAPSocket::MessageUpdated,
                         [=, this](qint32, quint32 uid, qint32 mode, MessageFlagsPtr f) {
                             note(QString("MessageUpdated %1 %2 %3")
                                      .arg(uid)
                                      .arg(mode)
                                      .arg(QString::fromLatin1(f->Text())));
                         });
        QObject::connect(&s, &IMAPSocket::DeleteCompleted, [=, this] { note("DeleteCompleted"); });
        QObject::connect(&s, &IMAPSocket::RestoreCompleted, [=, this] { note("RestoreCompleted"); });
        QObject::connect(&s, &IMAPSocket::StoreCompleted, [=, this] { note("StoreCompleted"); });
        QObject::connect(&s, &IMAPSocket::ExpungeSuccessful, [=, this](const QList<qint32>& n) {
            expunged = n;
            note("ExpungeSuccessful");
        });
        QObject::connect(&s, &IMAPSocket::MailboxClosed,
                         [=, this](const QByteArray& p) { note("MailboxClosed " + QString::fromUtf8(p)); });
        QObject::connect(&s, &IMAPSocket::MailboxCreated, [=, this](const QByteArray& p, bool d) {
            note(QString("MailboxCreated %1 %2").arg(QString::fromUtf8(p)).arg(d));
        });
        QObject::connect(&s, &IMAPSocket::MailboxDeleted,
                         [=, this](const QByteArray& p) { note("MailboxDeleted " + QString::fromUtf8(p)); });
        QObject::connect(&s, &IMAPSocket::MailboxRenamed,
                         [=, this](const QByteArray& o, const QByteArray& n) {
                             note("MailboxRenamed " + QString::fromUtf8(o + " " + n));
                         });
        QObject::connect(&s, &IMAPSocket::MailboxSubscribed, [=, this](const QByteArray& p) {
            note("MailboxSubscribed " + QString::fromUtf8(p));
        });
        QObject::connect(&s, &IMAPSocket::MailboxUnsubscribed, [=, this](const QByteArray& p) {
            note("MailboxUnsubscribed " + QString::fromUtf8(p));
        });
        QObject::connect(&s, &IMAPSocket::StatusReceived, [=, this](MailboxStatusPtr st) {
            status = st;
            note("StatusReceived");
        });
        QObject::connect(&s, &IMAPSocket::CopySuccessful,
                         [=, this](const QByteArray& p) { note("CopySuccessful " + QString::fromUtf8(p)); });
        QObject::connect(&s, &IMAPSocket::CheckSuccessful, [=, this] { note("CheckSuccessful"); });
        QObject::connect(&s, &IMAPSocket::NoopSuccessful, [=, this] { note("NoopSuccessful"); });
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
        const qsizetype before = events.size();
        command();
        QString ending;
        WaitUntil([&] {
            for (qsizetype i = before; i < events.size(); ++i)
                if (isEnding(events.at(i))) {
                    ending = events.at(i);
                    return true;
                }
            return false;
        });
        return ending;
    }

    // The events from index from on, without the per-command noise of other kinds.
    QStringList Since(qsizetype from) const { return events.mid(from); }

    IMAPSocket s;
    QStringList events;
    MailboxListPtr list;
    MailboxInfoPtr info;
    QList<MessageInfoPtr> listed;
    QList<quint32> found;
    QList<QPair<quint32, EmailMessagePtr>> fetched;
    QList<QByteArray> bodies;
    QList<EmailHeadersPtr> headers;
    QList<MessageStructurePtr> structures;
    QList<qint32> expunged;
    MailboxStatusPtr status;

private:
    static bool isEnding(const QString& e) {
        static const QStringList per = {"MessageListed",   "MessageFetched",   "BodyFetched",
                                        "HeadersFetched",  "StructureFetched", "MessageDeleted",
                                        "MessageRestored", "MessageUpdated"};
        for (const QString& p : per)
            if (e.startsWith(p))
                return false;
        return true;
    }
};

class IMAPSocketCommands : public testing::Test {
public:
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
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    server->AddMessage(user, "INBOX", DovecotServer::MakeMessage(EncodedFrom, EncodedSubject, "one"), "S",
                       when);
    server->AddMessage(user, "INBOX", DovecotServer::MakeMessage("ann@example.org", "plain", "two"), "");
    server->CreateMailbox(user, "Archive");
    Session c(user);
    ASSERT_TRUE(c.LogIn()) << c.events.join('\n').toStdString();

    EXPECT_EQ(c.Run([&] { c.s.ListMailboxes("", "*"); }), "ListReceived LIST");
    ASSERT_TRUE(c.list);
    EXPECT_TRUE(c.list->HasMailbox("INBOX"));
    EXPECT_TRUE(c.list->HasMailbox("Archive"));

    EXPECT_EQ(c.Run([&] { c.s.SelectMailbox("INBOX", true); }), "MailboxSelected EXAMINE");
    ASSERT_TRUE(c.info);
    EXPECT_EQ(c.info->MessageCount(), 2);
    EXPECT_TRUE(c.info->ReadOnly());
    EXPECT_EQ(c.s.CurrentMailbox(), "INBOX");
    EXPECT_EQ(c.s.MessageCount(), 2);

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
    EXPECT_EQ(first->Size(), double(DovecotServer::MakeMessage(EncodedFrom, EncodedSubject, "one").size()));
    EXPECT_FALSE(c.listed.at(1)->Flags()->IsSeen());
    EXPECT_EQ(c.listed.at(1)->Envelope()->FromAddress()->EmailAddress(), "ann@example.org");

    EXPECT_EQ(c.Run([&] { c.s.CloseMailbox(); }), "MailboxClosed INBOX");
    EXPECT_EQ(c.s.CurrentMailbox(), "");
    EXPECT_EQ(c.s.MessageCount(), 0);
    EXPECT_EQ(c.Run([&] { c.s.DisconnectFromServer(); }), "Disconnected");
    for (const QString& e : c.events)
        EXPECT_FALSE(e.startsWith("ProtocolError")) << e.toStdString();
}

TEST_F(IMAPSocketCommands, UnseenCheckSearchesThenListsTheFoundUIDs) {
    const QByteArray user = NewUser();
    for (const char* flags : {"S", "", "S", ""})
        server->AddMessage(user, "INBOX", DovecotServer::MakeMessage("a@example.org", flags, "x"), flags);
    Session c(user);
    ASSERT_TRUE(c.LogIn());
    ASSERT_EQ(c.Run([&] { c.s.SelectMailbox("INBOX", true); }), "MailboxSelected EXAMINE");
    EXPECT_EQ(c.Run([&] { c.s.SearchMailbox("UNSEEN", true); }), "SearchSuccessful UID");
    EXPECT_EQ(c.found, QList<quint32>({2, 4}));
    const qsizetype from = c.events.size();
    EXPECT_EQ(c.Run([&] { c.s.ListMessages(c.found, 2, true); }), "ListingCompleted 2");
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
