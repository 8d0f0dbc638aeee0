#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class Account;
class CheckListing;
class CheckQueues;

// Why a check failed, as the connection saw it. The window decides what the user is told.
struct CheckFailure {
    enum Kind {
        LoginRefused,    // the server refused the login; text is the server's
        GreetingRefused, // the server's first line was not OK or PREAUTH (BYE at its connection
                         // limit, say): the connection failed; text is the server's
        ServerRefused,   // a command after the login was answered NO or BAD; text is the server's
        MailboxMissing,  // no top-level mailbox of the account's name; text is that name
        ConnectionLost,  // a socket error; code is the socket's
        TimedOut,        // the server stayed silent too long, or the check ran too long
    };
    Kind kind = ConnectionLost;
    QString text;
    int code = 0;
    // The fetch or deletion that failed with it: to be dropped from its queue.
    QList<quint32> droppedFetch;
    QList<quint32> droppedDelete;
};

// What a checking connection tells its mail window, one call per check event, in this order
// on the plain road: ProgressChanged..., CountKnown, (CountKnown for unseen-only), ListingCompleted,
// CheckEnded. A fetch brings MessageFetched per message, then FetchAnswered (MessagesGone and the plain
// road for those the server no longer has), a deletion DeleteAnswered, MessagesDeleted (or
// MessagesLeftFlagged) then the plain road. A mailbox renumbered since the queued choices were made
// brings ListChanged and the plain road. A failure brings CheckFailed once, then CheckEnded(false). The
// connection only reads the window's queues; the window takes out what is reported answered.
class CheckEvents {
public:
    virtual ~CheckEvents();

    // What the check reads: the account and the queues (asked afresh at each step).
    virtual const Account* CheckedAccount() const = 0;
    virtual const CheckQueues& Queues() const = 0;

    // A progress text of the kit ("Logging In...", "Getting Message List...").
    virtual void ProgressChanged(const QString& text) = 0;
    // The mailbox's count (unseen false), or the number of unseen messages found (unseen true).
    virtual void CountKnown(qint32 count, bool unseen) = 0;
    // The rows and senders of a complete listing, to replace what the window shows.
    virtual void ListingCompleted(const CheckListing& listing) = 0;
    // One fetched message: exactly the server's bytes.
    virtual void MessageFetched(quint32 uid, const QByteArray& raw) = 0;
    // The server answered the fetch of these UIDs (with the messages or without): they leave the queue.
    virtual void FetchAnswered(const QList<quint32>& uids) = 0;
    // The server marked these UIDs deleted: they leave the queue.
    virtual void DeleteAnswered(const QList<quint32>& uids) = 0;
    // The selected mailbox has another UID validity than queued choices were made under: the same
    // UIDs may now name other messages. Nothing was sent for them; they are to be dropped and the
    // user told. The mailbox is listed afresh in the same check.
    virtual void ListChanged(quint32 validity) = 0;
    // Messages asked for that the server no longer has (another program removed them); a
    // listing follows in the same check.
    virtual void MessagesGone(const QList<quint32>& uids) = 0;
    // The server has removed these messages.
    virtual void MessagesDeleted(const QList<quint32>& uids) = 0;
    // These messages are flagged deleted but stay on the server: removing them would have
    // removed messages another program flagged too.
    virtual void MessagesLeftFlagged(const QList<quint32>& uids) = 0;
    // The check failed; told once per check.
    virtual void CheckFailed(const CheckFailure& failure) = 0;
    // The check is over (logged out, failed or cut off); told once per check.
    virtual void CheckEnded(bool ok) = 0;
};
