/*
 * Turns each signal of one IMAPSocket into a text line appended to events, and keeps the objects
 * the signals carry in public fields for the test to inspect. Records that come per message
 * (listed, fetched, bodies, headers, structures, flags) accumulate in arrival order, while list,
 * info, found, expunged and status hold only the latest value. IsEnding, EndingSince and Has read
 * the events list, so a test can wait for a command to finish and check what happened along the
 * way.
 */
#pragma once

// Header only: the support library does not link the IMAP kit, the test programs that use this do.

#include "imap/engine/IMAPSocket.h"
#include "platform/EmailMessage.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>

// Every event of an IMAP connection, in order, as one readable line each, with the records the
// events handed over. Progress texts are recorded only when asked for.
//
//   "LoggedIn", "ProtocolError: UID FETCH 1:* (UID) / text", "MessageListed 1 7 2",
//   "MessageFetched 1 7 0" (number, UID, peek), "ListReceived LIST", "MailboxClosed INBOX", ...
class IMAPEventLog {
public:
    // Every connection is made without a context object, so it lasts as long as the socket, and
    // each lambda captures this: the log has to outlive every signal the socket still emits.
    // withProgress is copied into the progress lambda, so the choice is fixed for the log's
    // lifetime.
    explicit IMAPEventLog(IMAPSocket& s, bool withProgress = false) {
        using S = IMAPSocket;
        // Mailbox names, sections and command bytes reach the lines decoded as UTF-8.
        auto text = [](const QByteArray& bytes) { return QString::fromUtf8(bytes); };
        // Progress stays connected either way; with withProgress false its texts are dropped and
        // events holds no "Progress:" lines.
        QObject::connect(&s, &S::ProgressChange, [=, this](const QString& t) {
            if (withProgress)
                events << "Progress: " + t;
        });
        QObject::connect(&s, &S::LoggedIn, [this] { events << "LoggedIn"; });
        QObject::connect(&s, &S::LoginFailed, [this](const QString& t) { events << "LoginFailed: " + t; });
        QObject::connect(&s, &S::GreetingRefused,
                         [this](const QString& t) { events << "GreetingRefused: " + t; });
        QObject::connect(&s, &S::TCPError, [this](int c) { events << QString("TCPError: %1").arg(c); });
        QObject::connect(&s, &S::ProtocolError,
                         [=, this](const QByteArray& c, const QByteArray& p, const QString& t) {
                             // The command and its parameters are joined by one space before
                             // decoding, and the error text follows after " / ".
                             events << "ProtocolError: " + text(c + " " + p) + " / " + t;
                         });
        QObject::connect(&s, &S::Disconnected, [this] { events << "Disconnected"; });
        QObject::connect(&s, &S::ListReceived, [this](MailboxListPtr l, bool lsub) {
            // Only the last list is kept; a later LIST or LSUB replaces it, and the event line
            // tells which of the two arrived.
            list = l;
            events << (lsub ? "ListReceived LSUB" : "ListReceived LIST");
        });
        QObject::connect(&s, &S::MailboxSelected, [this](MailboxInfoPtr i, bool examine) {
            info = i;
            events << (examine ? "MailboxSelected EXAMINE" : "MailboxSelected SELECT");
        });
        QObject::connect(&s, &S::MessageListed,
                         [this](qint32 number, quint32 uid, qint32 type, MessageInfoPtr i) {
                             // listed grows by one per MessageListed event, so its n-th entry
                             // belongs to the n-th MessageListed line, not to the n-th line of
                             // events.
                             listed << i;
                             events << QString("MessageListed %1 %2 %3").arg(number).arg(uid).arg(type);
                         });
        QObject::connect(&s, &S::ListingCompleted,
                         [this](qint32 type) { events << QString("ListingCompleted %1").arg(type); });
        QObject::connect(&s, &S::SearchSuccessful, [this](const QList<quint32>& n, bool uid) {
            // Replaced, not appended: found holds the numbers of the latest successful search
            // only.
            found = n;
            events << (uid ? "SearchSuccessful UID" : "SearchSuccessful");
        });
        QObject::connect(&s, &S::MessageFetched,
                         [this](qint32 number, quint32 uid, bool peek, EmailMessagePtr m) {
                             // The UID is stored beside each message, so one can be found by UID
                             // whatever order the server answered in.
                             fetched << qMakePair(uid, m);
                             events << QString("MessageFetched %1 %2 %3").arg(number).arg(uid).arg(peek);
                         });
        QObject::connect(
            &s, &S::BodyFetched,
            [=, this](qint32 number, quint32 uid, const QByteArray& section, bool peek,
                      const QByteArray& content) {
                // Only the content is kept; number, UID, section and peek appear only in the event
                // line.
                bodies << content;
                events
                    << QString("BodyFetched %1 %2 %3 %4").arg(number).arg(uid).arg(text(section)).arg(peek);
            });
        QObject::connect(&s, &S::HeadersFetched, [this](qint32 number, quint32 uid, EmailHeadersPtr h) {
            headers << h;
            events << QString("HeadersFetched %1 %2").arg(number).arg(uid);
        });
        QObject::connect(&s, &S::StructureFetched,
                         [this](qint32 number, quint32 uid, MessageStructurePtr st) {
                             structures << st;
                             events << QString("StructureFetched %1 %2").arg(number).arg(uid);
                         });
        QObject::connect(&s, &S::FetchCompleted, [this] { events << "FetchCompleted"; });
        QObject::connect(&s, &S::MessageDeleted, [this](qint32 number, quint32 uid, MessageFlagsPtr f) {
            // Deleted, restored and updated messages share flags, so its entries follow the order
            // of these three events taken together.
            flags << f;
            events << QString("MessageDeleted %1 %2").arg(number).arg(uid);
        });
        QObject::connect(&s, &S::MessageRestored, [this](qint32 number, quint32 uid, MessageFlagsPtr f) {
            flags << f;
            events << QString("MessageRestored %1 %2").arg(number).arg(uid);
        });
        QObject::connect(&s, &S::MessageUpdated,
                         [this](qint32 number, quint32 uid, qint32 mode, MessageFlagsPtr f) {
                             flags << f;
                             events << QString("MessageUpdated %1 %2 %3").arg(number).arg(uid).arg(mode);
                         });
        QObject::connect(&s, &S::DeleteCompleted, [this] { events << "DeleteCompleted"; });
        QObject::connect(&s, &S::RestoreCompleted, [this] { events << "RestoreCompleted"; });
        QObject::connect(&s, &S::StoreCompleted, [this] { events << "StoreCompleted"; });
        QObject::connect(&s, &S::ExpungeSuccessful, [this](const QList<qint32>& n) {
            // expunged holds only the numbers of the latest expunge.
            expunged = n;
            events << "ExpungeSuccessful";
        });
        QObject::connect(&s, &S::MailboxClosed,
                         [=, this](const QByteArray& p) { events << "MailboxClosed " + text(p); });
        QObject::connect(&s, &S::MailboxCreated, [=, this](const QByteArray& p, bool d) {
            events << QString("MailboxCreated %1 %2").arg(text(p)).arg(d);
        });
        QObject::connect(&s, &S::MailboxDeleted,
                         [=, this](const QByteArray& p) { events << "MailboxDeleted " + text(p); });
        QObject::connect(&s, &S::MailboxRenamed, [=, this](const QByteArray& o, const QByteArray& n) {
            events << "MailboxRenamed " + text(o + " " + n);
        });
        QObject::connect(&s, &S::MailboxSubscribed,
                         [=, this](const QByteArray& p) { events << "MailboxSubscribed " + text(p); });
        QObject::connect(&s, &S::MailboxUnsubscribed,
                         [=, this](const QByteArray& p) { events << "MailboxUnsubscribed " + text(p); });
        QObject::connect(&s, &S::StatusReceived, [this](MailboxStatusPtr st) {
            // status is overwritten even by a null result, which the line marks with "none".
            status = st;
            events << (st ? "StatusReceived" : "StatusReceived none");
        });
        QObject::connect(&s, &S::CopySuccessful,
                         [=, this](const QByteArray& p) { events << "CopySuccessful " + text(p); });
        QObject::connect(&s, &S::CheckSuccessful, [this] { events << "CheckSuccessful"; });
        QObject::connect(&s, &S::NoopSuccessful, [this] { events << "NoopSuccessful"; });
    }

    // An event that ends a command (or the connection), as opposed to progress and the
    // per-message events.
    static bool IsEnding(const QString& e) {
        // Prefixes of the events that can come before a command ends; any other event counts as
        // ending, so a new per-message signal must be listed here or EndingSince would stop at it.
        static const QStringList passing = {"Progress:",      "MessageListed",   "MessageFetched",
                                            "BodyFetched",    "HeadersFetched",  "StructureFetched",
                                            "MessageDeleted", "MessageRestored", "MessageUpdated"};
        for (const QString& p : passing)
            if (e.startsWith(p))
                return false;
        return true;
    }
    // The first ending event from index from on; "" when there is none yet.
    QString EndingSince(qsizetype from) const {
        for (qsizetype i = from; i < events.size(); ++i)
            if (IsEnding(events.at(i)))
                return events.at(i);
        return {};
    }

    // Matches a prefix of any event at any position: Has("LoginFailed") is true for "LoginFailed:
    // " followed by any text.
    bool Has(const QString& prefix) const {
        for (const QString& e : events)
            if (e.startsWith(prefix))
                return true;
        return false;
    }

    // One line per signal in emission order; the record fields below hold what those signals
    // carried.
    QStringList events;
    MailboxListPtr list;
    MailboxInfoPtr info;
    QList<MessageInfoPtr> listed;
    QList<quint32> found;
    QList<QPair<quint32, EmailMessagePtr>> fetched;
    QList<QByteArray> bodies;
    QList<EmailHeadersPtr> headers;
    QList<MessageStructurePtr> structures;
    QList<MessageFlagsPtr> flags;
    QList<qint32> expunged;
    MailboxStatusPtr status;
};
