#include "checker/MyIMAPSocket.h"

#include "checker/CheckEvents.h"
#include "checker/CheckQueues.h"
#include "platform/EmailMessage.h"
#include "platform/SecureSocket.h"
#include "platform/SystemLog.h"
#include "settings/Account.h"

#include "imap/records/MailboxName.h"

#include <QSet>

namespace {
// The name as the server listed it (modified UTF-7) against the name the user typed.
bool SameMailbox(const QByteArray& leaf, const QString& wanted) {
    return MailboxName::Matches(leaf, wanted);
}

bool Working(CheckState state) {
    return state >= CheckState::Connecting && state <= CheckState::Closing;
}
} // namespace

const char* CheckStateName(CheckState state) {
    switch (state) {
    case CheckState::NotStarted:
        return "NotStarted";
    case CheckState::Connecting:
        return "Connecting";
    case CheckState::LoggingIn:
        return "LoggingIn";
    case CheckState::FindingMailbox:
        return "FindingMailbox";
    case CheckState::Selecting:
        return "Selecting";
    case CheckState::Searching:
        return "Searching";
    case CheckState::Listing:
        return "Listing";
    case CheckState::Fetching:
        return "Fetching";
    case CheckState::Deleting:
        return "Deleting";
    case CheckState::CheckingDeleted:
        return "CheckingDeleted";
    case CheckState::Expunging:
        return "Expunging";
    case CheckState::Closing:
        return "Closing";
    case CheckState::LoggingOut:
        return "LoggingOut";
    case CheckState::LoggingOutFailed:
        return "LoggingOutFailed";
    case CheckState::EndedOk:
        return "EndedOk";
    case CheckState::EndedFailed:
        return "EndedFailed";
    }
    return "?";
}

CheckState MyIMAPSocket::Next(CheckState state, CheckInput input, const CheckFacts& facts) {
    using S = CheckState;
    using I = CheckInput;
    if (state == S::EndedOk || state == S::EndedFailed)
        return state;
    if (state == S::LoggingOut || state == S::LoggingOutFailed) {
        // Whatever ends the logout ends the check; how it went was settled before.
        if (input == I::LoggedOut || input == I::ConnectionLost || input == I::TimedOut ||
            input == I::Refused)
            return state == S::LoggingOut ? S::EndedOk : S::EndedFailed;
        return state;
    }
    if (state == S::NotStarted)
        return input == I::Start ? S::Connecting : state;
    switch (input) {
    case I::Refused:
    case I::MailboxMissing:
        return S::LoggingOutFailed;
    case I::ConnectionLost:
    case I::TimedOut:
        return S::EndedFailed;
    case I::LoggedOut:
        // The server ended the session in the middle of a check.
        return S::EndedFailed;
    default:
        break;
    }
    switch (state) {
    case S::Connecting:
        if (input == I::LoginStarted)
            return S::LoggingIn;
        [[fallthrough]];
    case S::LoggingIn:
        return input == I::LoggedIn ? S::FindingMailbox : state;
    case S::FindingMailbox:
        return input == I::MailboxFound ? S::Selecting : state;
    case S::Selecting:
        if (input == I::ListChanged)
            return S::FindingMailbox;
        if (input != I::Selected)
            return state;
        if (facts.emptyMailbox)
            return S::Closing;
        if (facts.fetchQueued)
            return S::Fetching;
        if (facts.deleteQueued)
            return S::Deleting;
        return facts.unseenOnly ? S::Searching : S::Listing;
    case S::Searching:
        if (input == I::FoundNone)
            return S::Closing;
        return input == I::FoundSome ? S::Listing : state;
    case S::Listing:
        return input == I::ListingDone ? S::Closing : state;
    case S::Fetching:
        if (input != I::FetchDone)
            return state;
        if (facts.messagesGone)
            return S::FindingMailbox;
        return facts.deleteQueued ? S::LoggingOut : S::Closing;
    case S::Deleting:
        if (input != I::DeleteDone)
            return state;
        return facts.uidExpunge ? S::Expunging : S::CheckingDeleted;
    case S::CheckingDeleted:
        if (input == I::OnlyOursDeleted)
            return S::Expunging;
        return input == I::OthersDeleted ? S::FindingMailbox : state;
    case S::Expunging:
        return input == I::ExpungeDone ? S::FindingMailbox : state;
    case S::Closing:
        return input == I::Closed ? S::LoggingOut : state;
    default:
        return state;
    }
}

MyIMAPSocket::MyIMAPSocket(CheckEvents* w, QObject* parent, CheckLimits limits)
    : IMAPSocket(parent), Parent(w) {
    SetSilenceTimeout(limits.silenceMs);
    SetDeadline(limits.deadlineMs);
    connect(this, &IMAPSocket::Disconnected, this, &MyIMAPSocket::Event_Disconnected);
    connect(this, &IMAPSocket::ListReceived, this, &MyIMAPSocket::Event_ListReceived);
    connect(this, &IMAPSocket::LoggedIn, this, &MyIMAPSocket::Event_LoggedIn);
    connect(this, &IMAPSocket::LoginFailed, this, &MyIMAPSocket::Event_LoginFailed);
    connect(this, &IMAPSocket::GreetingRefused, this, &MyIMAPSocket::Event_GreetingRefused);
    connect(this, &IMAPSocket::MailboxClosed, this, &MyIMAPSocket::Event_MailboxClosed);
    connect(this, &IMAPSocket::MailboxSelected, this, &MyIMAPSocket::Event_MailboxSelected);
    connect(this, &IMAPSocket::MessageFetched, this, &MyIMAPSocket::Event_MessageFetched);
    connect(this, &IMAPSocket::ProgressChange, this, &MyIMAPSocket::Event_ProgressChange);
    connect(this, &IMAPSocket::ProtocolError, this, &MyIMAPSocket::Event_ProtocolError);
    connect(this, &IMAPSocket::SearchSuccessful, this, &MyIMAPSocket::Event_SearchSuccessful);
    connect(this, &IMAPSocket::TCPError, this, &MyIMAPSocket::Event_TCPError);
    connect(this, &IMAPSocket::ListingCompleted, this, &MyIMAPSocket::Event_ListingCompleted);
    connect(this, &IMAPSocket::MessageListed, this, &MyIMAPSocket::Event_MessageListed);
    connect(this, &IMAPSocket::FetchCompleted, this, &MyIMAPSocket::Event_FetchCompleted);
    connect(this, &IMAPSocket::DeleteCompleted, this, &MyIMAPSocket::Event_DeleteCompleted);
    connect(this, &IMAPSocket::ExpungeSuccessful, this, &MyIMAPSocket::Event_ExpungeSuccessful);
}

MyIMAPSocket::~MyIMAPSocket() = default;

bool MyIMAPSocket::Running() const {
    return myState != CheckState::NotStarted && myState != CheckState::EndedOk &&
           myState != CheckState::EndedFailed;
}

void MyIMAPSocket::Connect() {
    if (myState != CheckState::NotStarted)
        return; // a connection serves one check
    Go(CheckInput::Start);
}

bool MyIMAPSocket::Need2Fetch() const {
    return Parent && !Parent->Queues().Msgs2Fetch.isEmpty();
}

bool MyIMAPSocket::Need2Delete() const {
    return Parent && !Parent->Queues().Msgs2Delete.isEmpty();
}

CheckFacts MyIMAPSocket::Facts(bool emptyMailbox) const {
    const Account* account = Parent ? Parent->CheckedAccount() : nullptr;
    return {
        emptyMailbox,     Need2Fetch(), Need2Delete(), account && account->UNSeen, HasCapability("UIDPLUS"),
        !myGone.isEmpty()};
}

void MyIMAPSocket::Go(CheckInput input, bool emptyMailbox) {
    const CheckState from = myState;
    myState = Next(from, input, Facts(emptyMailbox));
    if (myState == from)
        return;
    const Account* account = Parent ? Parent->CheckedAccount() : nullptr;
    SystemLog::Write(QStringLiteral("Vantler: %1: check %2 -> %3")
                         .arg(account ? account->Email : QString(), QLatin1String(CheckStateName(from)),
                              QLatin1String(CheckStateName(myState))));
    Enter(from);
}

void MyIMAPSocket::Enter(CheckState from) {
    using S = CheckState;
    switch (myState) {
    case S::Connecting:
        IMAPSocket::Connect();
        break;
    case S::FindingMailbox:
        ListMailboxes(QByteArray(), "*");
        break;
    case S::Selecting:
        SelectMailbox(myMailboxPath, !Need2Delete());
        break;
    case S::Searching:
        myListing = std::make_unique<CheckListing>();
        myListing->SetValidity(myValidity);
        SearchMailbox("UNSEEN", true);
        break;
    case S::Listing:
        if (from == S::Selecting) {
            myListing = std::make_unique<CheckListing>();
            myListing->SetValidity(myValidity);
            ListMessages(QByteArray("1:*"), 2, true);
        } else {
            ListMessages(myFound, 2, true);
        }
        break;
    case S::Fetching:
        mySent = Parent->Queues().Msgs2Fetch.Uids();
        myFetched.clear();
        FetchMessages(mySent, false, true);
        break;
    case S::Deleting:
        mySent = Parent->Queues().Msgs2Delete.Uids();
        DeleteMessages(mySent, true);
        break;
    case S::CheckingDeleted:
        SearchMailbox("DELETED", true);
        break;
    case S::Expunging:
        // Only the chosen messages: a plain EXPUNGE also removes what other programs flagged.
        if (HasCapability("UIDPLUS"))
            ExpungeMessages(mySent);
        else
            ExpungeMessages();
        break;
    case S::Closing:
        CloseMailbox();
        break;
    case S::LoggingOut:
    case S::LoggingOutFailed:
        DisconnectFromServer();
        break;
    case S::EndedOk:
    case S::EndedFailed:
        myListing.reset();
        if (Parent)
            Parent->CheckEnded(myState == S::EndedOk);
        // With the socket still open this writes one more LOGOUT, else it closes.
        Disconnect();
        break;
    case S::NotStarted:
    case S::LoggingIn:
        break;
    }
}

void MyIMAPSocket::Fail(CheckFailure failure, CheckInput input) {
    if (!Working(myState))
        return;
    // A fetch or deletion that failed is not tried again by every later check.
    if (myState == CheckState::Fetching)
        failure.droppedFetch = mySent;
    else if (myState == CheckState::Deleting || myState == CheckState::CheckingDeleted ||
             myState == CheckState::Expunging)
        failure.droppedDelete = mySent;
    mySent.clear();
    myListing.reset();
    Parent->CheckFailed(failure);
    Go(input);
}

// LoggingIn: logged in; list the mailboxes.
void MyIMAPSocket::Event_LoggedIn() {
    Go(CheckInput::LoggedIn);
}

// FindingMailbox: the mailbox list; select the account's mailbox, the first top-level one of its name.
void MyIMAPSocket::Event_ListReceived(MailboxListPtr list, bool) {
    if (myState != CheckState::FindingMailbox)
        return;
    const Account* account = Parent->CheckedAccount();
    const QString wanted = account ? account->Boxname : QString();
    for (int i = 0; list && i < list->Count(); ++i) {
        const MailboxItemPtr item = list->Mailbox(i);
        if (item && SameMailbox(item->Name(), wanted)) {
            myMailboxPath = QByteArray(*item);
            Go(CheckInput::MailboxFound);
            return;
        }
    }
    CheckFailure failure;
    failure.kind = CheckFailure::MailboxMissing;
    failure.text = wanted;
    Fail(failure, CheckInput::MailboxMissing);
}

// Selecting: the mailbox is open. Queued choices made under another UID validity would name
// other messages: nothing is sent for them, the window drops them, and the mailbox is selected
// afresh (read-only now, so nothing flagged is expunged on the way) and listed. Otherwise the
// count, then the road's command.
void MyIMAPSocket::Event_MailboxSelected(MailboxInfoPtr info, bool) {
    if (myState != CheckState::Selecting)
        return;
    const quint32 validity = info ? info->UIDValidity() : 0;
    const CheckQueues& queues = Parent->Queues();
    if (queues.Msgs2Fetch.HasOtherThan(validity) || queues.Msgs2Delete.HasOtherThan(validity)) {
        Parent->ListChanged(validity);
        Go(CheckInput::ListChanged);
        return;
    }
    myValidity = validity;
    const qint32 count = info ? info->MessageCount() : 0;
    Parent->CountKnown(count, false);
    if (count < 1) {
        // Nothing can be fetched or deleted in an empty mailbox: the queues are done with, the
        // user hears of messages chosen to open, and the window empties on every road.
        const QList<quint32> unopened = queues.Msgs2Fetch.Uids();
        const QList<quint32> deleted = queues.Msgs2Delete.Uids();
        if (!unopened.isEmpty()) {
            Parent->FetchAnswered(unopened);
            Parent->MessagesGone(unopened);
        }
        if (!deleted.isEmpty()) {
            Parent->DeleteAnswered(deleted);
            Parent->MessagesDeleted(deleted);
        }
        CheckListing none;
        none.SetValidity(validity);
        Parent->ListingCompleted(none);
    }
    Go(CheckInput::Selected, count < 1);
}

// Searching: unseen messages found; count them and list them. CheckingDeleted: the messages
// flagged deleted, before a plain EXPUNGE; when others than ours are among them, ours stay flagged.
void MyIMAPSocket::Event_SearchSuccessful(const QList<quint32>& numbers, bool) {
    if (myState == CheckState::CheckingDeleted) {
        const QSet<quint32> ours(mySent.cbegin(), mySent.cend());
        for (quint32 uid : numbers) {
            if (!ours.contains(uid)) {
                const QList<quint32> flagged = mySent;
                mySent.clear();
                Parent->MessagesLeftFlagged(flagged);
                Go(CheckInput::OthersDeleted);
                return;
            }
        }
        Go(CheckInput::OnlyOursDeleted);
        return;
    }
    if (myState != CheckState::Searching)
        return;
    Parent->CountKnown(static_cast<qint32>(numbers.size()), true);
    if (numbers.isEmpty()) {
        CheckListing none;
        none.SetBrowse();
        none.SetValidity(myValidity);
        myListing.reset();
        Parent->ListingCompleted(none);
        Go(CheckInput::FoundNone);
        return;
    }
    myFound = numbers;
    Go(CheckInput::FoundSome);
}

// Listing: one listed message joins the listing under way.
void MyIMAPSocket::Event_MessageListed(qint32, quint32 uid, qint32, MessageInfoPtr info) {
    if (myState == CheckState::Listing && myListing)
        myListing->Add(uid, info);
}

// Listing: complete; the window gets it whole; close the mailbox.
void MyIMAPSocket::Event_ListingCompleted(qint32) {
    if (myState != CheckState::Listing)
        return;
    myFound.clear();
    if (myListing) {
        myListing->SetBrowse();
        const std::unique_ptr<CheckListing> listing = std::move(myListing);
        Parent->ListingCompleted(*listing);
    }
    Go(CheckInput::ListingDone);
}

// Closing: closed; log out.
void MyIMAPSocket::Event_MailboxClosed(const QByteArray&) {
    Go(CheckInput::Closed);
}

// LoggingOut: logged out, the check is over; in a working step, the connection was lost.
void MyIMAPSocket::Event_Disconnected() {
    if (Working(myState)) {
        CheckFailure failure;
        failure.kind = CheckFailure::ConnectionLost;
        failure.code = SecureSocket::ConnectionLost;
        Fail(failure, CheckInput::LoggedOut);
        return;
    }
    Go(CheckInput::LoggedOut);
}

// Fetching: a fetched message goes to the window, exactly as the server sent it.
void MyIMAPSocket::Event_MessageFetched(qint32, quint32 uid, bool, EmailMessagePtr message) {
    if (myState == CheckState::Fetching && message) {
        myFetched.insert(uid);
        Parent->MessageFetched(uid, message->RawSource());
    }
}

// Fetching: complete; the fetched UIDs are answered; close (or log out) and end.
void MyIMAPSocket::Event_FetchCompleted() {
    if (myState != CheckState::Fetching)
        return;
    Parent->FetchAnswered(mySent);
    // A FETCH of a UID that is no longer there answers OK with nothing.
    for (quint32 uid : mySent)
        if (!myFetched.contains(uid))
            myGone.append(uid);
    mySent.clear();
    myFetched.clear();
    if (!myGone.isEmpty())
        Parent->MessagesGone(myGone);
    Go(CheckInput::FetchDone);
    myGone.clear();
}

// Deleting: marked deleted, the UIDs are answered; expunge.
void MyIMAPSocket::Event_DeleteCompleted() {
    if (myState != CheckState::Deleting)
        return;
    Parent->DeleteAnswered(mySent);
    Go(CheckInput::DeleteDone);
}

// Expunging: expunged; the window forgets the rows; the mailbox is listed again as a plain check.
void MyIMAPSocket::Event_ExpungeSuccessful(const QList<qint32>&) {
    if (myState != CheckState::Expunging)
        return;
    const QList<quint32> deleted = mySent;
    mySent.clear();
    Parent->MessagesDeleted(deleted);
    Go(CheckInput::ExpungeDone);
}

void MyIMAPSocket::Event_ProgressChange(const QString& text) {
    if (!Running())
        return;
    if (myState == CheckState::Connecting && IsConnected())
        Go(CheckInput::LoginStarted);
    Parent->ProgressChanged(text);
}

void MyIMAPSocket::Event_LoginFailed(const QString& text) {
    CheckFailure failure;
    failure.kind = CheckFailure::LoginRefused;
    failure.text = text;
    Fail(failure, CheckInput::Refused);
}

// The server would not open a session (at its connection limit, say): no credentials went
// out, so the connection failed rather than the login.
void MyIMAPSocket::Event_GreetingRefused(const QString& text) {
    CheckFailure failure;
    failure.kind = CheckFailure::GreetingRefused;
    failure.text = text;
    Fail(failure, CheckInput::Refused);
}

void MyIMAPSocket::Event_ProtocolError(const QByteArray&, const QByteArray&, const QString& text) {
    CheckFailure failure;
    failure.kind = CheckFailure::ServerRefused;
    failure.text = text;
    Fail(failure, CheckInput::Refused);
}

void MyIMAPSocket::Event_TCPError(int code) {
    const CheckInput input = TimedOut() ? CheckInput::TimedOut : CheckInput::ConnectionLost;
    if (!Working(myState)) {
        Go(input); // the end of a logout: no failure to tell
        return;
    }
    CheckFailure failure;
    failure.kind = TimedOut() ? CheckFailure::TimedOut : CheckFailure::ConnectionLost;
    failure.code = code;
    Fail(failure, input);
}
