#pragma once

#include "checker/CheckEvents.h"
#include "checker/CheckListing.h"
#include "imap/engine/IMAPSocket.h"

#include <QList>
#include <QSet>
#include <QString>
#include <memory>

// The steps of one check. Each step has one command outstanding; the input that ends it picks
// the next step (Next). On entering a step its command is sent (Enter).
//
//   step              sent                 input           -> next
//   NotStarted        -                    Start           -> Connecting
//   Connecting        connect, greeting    LoginStarted    -> LoggingIn
//   Connecting,       LOGIN, LIST "" "",   LoggedIn        -> FindingMailbox
//     LoggingIn         NAMESPACE
//   FindingMailbox    LIST "root" "*"      MailboxFound    -> Selecting
//                                          MailboxMissing  -> LoggingOutFailed
//   Selecting         EXAMINE / SELECT     Selected        -> Closing (empty), Fetching (fetch
//                                                             queued), Deleting (delete queued),
//                                                             Searching (unseen only), Listing
//                                          ListChanged     -> FindingMailbox (queued choices were
//                                                             made under another UID validity: they
//                                                             are dropped, the mailbox listed afresh)
//   Searching         UID SEARCH UNSEEN    FoundNone       -> Closing
//                                          FoundSome       -> Listing
//   Listing           UID FETCH (envelope) ListingDone     -> Closing
//   Fetching          UID FETCH (BODY[])   FetchDone       -> FindingMailbox when a message was
//                                                             gone (list again), Closing, or
//                                                             LoggingOut when deletions wait (no
//                                                             CLOSE on a mailbox opened for
//                                                             writing)
//   Deleting          UID STORE +FLAGS     DeleteDone      -> Expunging (UIDPLUS), else
//                                                             CheckingDeleted
//   CheckingDeleted   UID SEARCH DELETED   OnlyOursDeleted -> Expunging
//                                          OthersDeleted   -> FindingMailbox (ours stay flagged:
//                                                             EXPUNGE would remove the others')
//   Expunging         UID EXPUNGE uids,    ExpungeDone     -> FindingMailbox (the plain road)
//                       or EXPUNGE
//   Closing           CLOSE                Closed          -> LoggingOut
//   LoggingOut        LOGOUT               LoggedOut, ConnectionLost, TimedOut -> EndedOk
//   LoggingOutFailed  LOGOUT               LoggedOut, ConnectionLost, TimedOut -> EndedFailed
//   Connecting..Closing                    Refused         -> LoggingOutFailed
//                                          ConnectionLost, TimedOut -> EndedFailed
//   EndedOk, EndedFailed                   anything        -> (stays)
enum class CheckState {
    NotStarted,
    Connecting,
    LoggingIn,
    FindingMailbox,
    Selecting,
    Searching,
    Listing,
    Fetching,
    Deleting,
    CheckingDeleted,
    Expunging,
    Closing,
    LoggingOut,
    LoggingOutFailed,
    EndedOk,
    EndedFailed,
};

enum class CheckInput {
    Start,
    LoginStarted,
    LoggedIn,
    MailboxFound,
    MailboxMissing,
    Selected,
    ListChanged,
    FoundNone,
    FoundSome,
    ListingDone,
    FetchDone,
    DeleteDone,
    OnlyOursDeleted,
    OthersDeleted,
    ExpungeDone,
    Closed,
    LoggedOut,
    Refused,
    ConnectionLost,
    TimedOut,
};

// What the next step depends on besides the step and the input.
struct CheckFacts {
    bool emptyMailbox = false; // the selected mailbox holds no message
    bool fetchQueued = false;
    bool deleteQueued = false;
    bool unseenOnly = false;
    bool uidExpunge = false;   // the server can expunge chosen UIDs (UIDPLUS)
    bool messagesGone = false; // a fetch asked for messages the server no longer has
};

const char* CheckStateName(CheckState state);

// The server may be silent for silenceMs while it owes an answer; a whole check may take
// deadlineMs.
struct CheckLimits {
    int silenceMs = 60 * 1000;
    int deadlineMs = 10 * 60 * 1000;
};

// The checking connection: carries out one check of one account and tells its window
// (Parent) what happened through CheckEvents. Which road a check takes is read from the
// window's queues at each step. Every check ends by logging out and ends exactly once.
class MyIMAPSocket : public IMAPSocket {
    Q_OBJECT
public:
    explicit MyIMAPSocket(CheckEvents* w, QObject* parent = nullptr, CheckLimits limits = CheckLimits());
    ~MyIMAPSocket() override;

    CheckEvents* Parent;

    CheckState State() const { return myState; }
    // Whether Connect was called and the check has not ended yet.
    bool Running() const;
    void Connect() override;

    // The transition function of the table above.
    static CheckState Next(CheckState state, CheckInput input, const CheckFacts& facts);

    void Event_Disconnected();
    void Event_ListReceived(MailboxListPtr list, bool subscribed);
    void Event_LoggedIn();
    void Event_LoginFailed(const QString& text);
    void Event_GreetingRefused(const QString& text);
    void Event_MailboxClosed(const QByteArray& path);
    void Event_MailboxSelected(MailboxInfoPtr info, bool examine);
    void Event_MessageFetched(qint32 number, quint32 uid, bool peek, EmailMessagePtr message);
    void Event_ProgressChange(const QString& text);
    void Event_ProtocolError(const QByteArray& command, const QByteArray& parameters, const QString& text);
    void Event_SearchSuccessful(const QList<quint32>& numbers, bool uid);
    void Event_TCPError(int code);
    void Event_ListingCompleted(qint32 listType);
    void Event_MessageListed(qint32 number, quint32 uid, qint32 listType, MessageInfoPtr info);
    void Event_FetchCompleted();
    void Event_DeleteCompleted();
    void Event_ExpungeSuccessful(const QList<qint32>& numbers);

private:
    bool Need2Fetch() const;
    bool Need2Delete() const;
    CheckFacts Facts(bool emptyMailbox = false) const;
    // Moves to the step Next gives and sends its command.
    void Go(CheckInput input, bool emptyMailbox = false);
    void Enter(CheckState from);
    // A failure: the fetch or deletion under way is dropped from its queue, the window told.
    void Fail(CheckFailure failure, CheckInput input);

    CheckState myState = CheckState::NotStarted;
    QByteArray myMailboxPath; // the mailbox found by its name
    QList<quint32> myFound;   // UIDs of the unseen search, listed next
    QList<quint32> mySent;    // UIDs of the fetch or deletion under way
    QList<quint32> myGone;    // UIDs the fetch asked for and did not get
    QSet<quint32> myFetched;  // UIDs the fetch under way got
    std::unique_ptr<CheckListing> myListing;
    quint32 myValidity = 0; // the selected mailbox's UID validity
};
