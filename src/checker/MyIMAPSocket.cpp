#include "checker/MyIMAPSocket.h"

#include "checker/IMAPWin.h"
#include "checker/MessageFiles.h"
#include "checker/MessageTableModel.h"
#include "checker/MessageTexts.h"
#include "platform/DesktopLauncher.h"
#include "platform/EmailMessage.h"
#include "platform/SecureSocket.h"
#include "settings/Account.h"
#include "settings/Tranlation.h"

#include <QLabel>

namespace {
int theIdleMs = 60 * 1000;
int theTotalMs = 10 * 60 * 1000;

bool SameMailbox(const QByteArray& leaf, const QString& wanted) {
    // INBOX is the one name IMAP compares without regard to letter case.
    if (wanted.compare(QLatin1String("INBOX"), Qt::CaseInsensitive) == 0)
        return leaf.compare("INBOX", Qt::CaseInsensitive) == 0;
    return QString::fromUtf8(leaf) == wanted;
}

void RemoveSent(QList<quint32>& queue, const QList<quint32>& sent) {
    for (quint32 uid : sent)
        queue.removeOne(uid);
}
} // namespace

MyIMAPSocket::MyIMAPSocket(IMAPWin* w) : IMAPSocket(w), Parent(w) {
    myIdle.setSingleShot(true);
    myTotal.setSingleShot(true);
    connect(&myIdle, &QTimer::timeout, this, &MyIMAPSocket::Watchdog);
    connect(&myTotal, &QTimer::timeout, this, &MyIMAPSocket::Watchdog);

    connect(this, &IMAPSocket::Disconnected, this, &MyIMAPSocket::Event_Disconnected);
    connect(this, &IMAPSocket::ListReceived, this, &MyIMAPSocket::Event_ListReceived);
    connect(this, &IMAPSocket::LoggedIn, this, &MyIMAPSocket::Event_LoggedIn);
    connect(this, &IMAPSocket::LoginFailed, this, &MyIMAPSocket::Event_LoginFailed);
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
    // Events the check does not handle still show that the server is alive, and so do bytes
    // that are still on their way (a big message arriving slowly raises no event until its end).
    connect(this, &IMAPSocket::MessageDeleted, this, &MyIMAPSocket::Heard);
    if (auto* socket = findChild<SecureSocket*>(QString(), Qt::FindDirectChildrenOnly))
        connect(socket, &SecureSocket::DataAvailable, this, &MyIMAPSocket::Heard);
}

MyIMAPSocket::~MyIMAPSocket() = default;

void MyIMAPSocket::SetWatchdog(int idleMs, int totalMs) {
    theIdleMs = idleMs;
    theTotalMs = totalMs;
}

void MyIMAPSocket::Connect() {
    myRunning = true;
    myIdle.start(theIdleMs);
    myTotal.start(theTotalMs);
    IMAPSocket::Connect();
}

bool MyIMAPSocket::Need2Fetch() const {
    return Parent && !Parent->Msgs2Fetch.isEmpty();
}

bool MyIMAPSocket::Need2Delete() const {
    return Parent && !Parent->Msgs2Delete.isEmpty();
}

void MyIMAPSocket::Heard() {
    if (myRunning)
        myIdle.start(theIdleMs);
}

void MyIMAPSocket::LogOut() {
    myLoggingOut = true;
    DisconnectFromServer();
}

void MyIMAPSocket::End() {
    if (myEnded)
        return;
    myEnded = true;
    myRunning = false;
    myIdle.stop();
    myTotal.stop();
    emit CheckEnded();
}

void MyIMAPSocket::Watchdog() {
    if (myEnded)
        return;
    // A server that does not answer LOGOUT has still served the check: no notice then.
    if (!myLoggingOut) {
        myFailed = true;
        if (Parent)
            Parent->ErrorNotice(Tranlation::_Error103());
    }
    End();
    // Deleting the connection aborts it; the window makes a new one for the next check.
    deleteLater();
}

// 1. Logged in: list the mailboxes.
void MyIMAPSocket::Event_LoggedIn() {
    Heard();
    ListMailboxes(QByteArray(), "*");
}

// 2. The mailbox list: renew the submenu on a plain check, select the account's mailbox.
void MyIMAPSocket::Event_ListReceived(MailboxListPtr list, bool) {
    Heard();
    if (!Parent || !Parent->CNF) {
        LogOut();
        return;
    }
    if (!Need2Fetch() && !Need2Delete())
        Parent->RenewSubmenu();
    const QString wanted = Parent->CNF->Boxname;
    for (int i = 0; list && i < list->Count(); ++i) {
        const MailboxItemPtr item = list->Mailbox(i);
        if (!item || !SameMailbox(item->Name(), wanted))
            continue;
        if (!Need2Fetch() && !Need2Delete())
            Parent->Rows->DeleteAllRows();
        SelectMailbox(QByteArray(*item), !Need2Delete());
        return; // one command at a time: the first match is the mailbox
    }
    myFailed = true;
    Parent->ErrorNotice(Tranlation::_Error4() + QLatin1String("\nMailbox: ") + wanted);
    LogOut();
}

// 3. Selected: report the count, then the road's command.
void MyIMAPSocket::Event_MailboxSelected(MailboxInfoPtr info, bool) {
    Heard();
    if (!Parent) {
        LogOut();
        return;
    }
    const qint32 count = info ? info->MessageCount() : 0;
    Parent->MessageCount(count, false);
    if (count < 1) {
        CloseMailbox();
    } else if (Need2Fetch()) {
        myRoad = Road::Fetch;
        mySent = Parent->Msgs2Fetch;
        FetchMessages(mySent, false, true);
    } else if (Need2Delete()) {
        myRoad = Road::Delete;
        mySent = Parent->Msgs2Delete;
        DeleteMessages(mySent, true);
    } else if (Parent->CNF && Parent->CNF->UNSeen) {
        SearchMailbox("UNSEEN", true);
    } else {
        ListMessages(QByteArray("1:*"), 2, true);
    }
}

// 4. Unseen messages found: count them and list them.
void MyIMAPSocket::Event_SearchSuccessful(const QList<quint32>& numbers, bool uid) {
    Heard();
    if (!Parent) {
        LogOut();
        return;
    }
    if (numbers.isEmpty()) {
        Parent->MessageCount(0, true);
        Parent->AddBrowse(true);
        CloseMailbox();
        return;
    }
    Parent->MessageCount(static_cast<qint32>(numbers.size()), true);
    ListMessages(numbers, 2, uid);
}

// One listed message: its row, its menu entries, then the announcement.
void MyIMAPSocket::Event_MessageListed(qint32, quint32 uid, qint32, MessageInfoPtr info) {
    Heard();
    if (!Parent || !info)
        return;
    const MessageEnvelopePtr env = info->Envelope();
    const MessageTexts::Sender sender = MessageTexts::SenderOf(env ? env->FromAddress() : nullptr);
    const QString subject = MessageTexts::CleanSubject(env ? env->Subject() : QString());
    MessageTableModel::Row row;
    row.size = MessageTexts::SizeText(info->Size());
    row.name = sender.name;
    row.address = sender.address;
    row.subject = subject;
    row.uid = uid;
    row.bytes = MessageTexts::SizeBytes(row.size);
    Parent->Rows->AddRow(std::move(row));
    Parent->MenuModel.Add(sender.name, sender.address, subject, uid);
    Parent->Notify(env, sender.name, sender.address, subject, uid);
}

// 5. Listing complete: close the mailbox, Browse first in the submenu, sort the rows.
void MyIMAPSocket::Event_ListingCompleted(qint32) {
    Heard();
    if (!Parent) {
        LogOut();
        return;
    }
    Parent->StatusLabel->clear();
    CloseMailbox();
    if (!Need2Fetch() && !Need2Delete())
        Parent->AddBrowse(false);
    Parent->Rows->Flush();
    Parent->Rows->Resort();
}

// 6. Closed: log out.
void MyIMAPSocket::Event_MailboxClosed(const QByteArray&) {
    Heard();
    LogOut();
}

// 7. Logged out: the check is over.
void MyIMAPSocket::Event_Disconnected() {
    if (myDisconnectSeen)
        return; // a server that answers the second LOGOUT too: no third one
    myDisconnectSeen = true;
    if (Parent) {
        Parent->StatusLabel->clear();
        if (!myFailed) {
            if (!myFetchRoad)
                Parent->FirstTime = false;
            Parent->ClearErrorState();
        }
    }
    End();
    Disconnect();
}

// F1. A fetched message becomes a file that its default application opens.
void MyIMAPSocket::Event_MessageFetched(qint32, quint32 uid, bool, EmailMessagePtr message) {
    Heard();
    if (!message)
        return;
    const QString path = MessageFiles::Write(uid, message->RawSource());
    if (!path.isEmpty())
        DesktopLauncher::OpenFile(path);
}

// F2. Fetch complete: the fetched UIDs leave the queue; close and log out.
void MyIMAPSocket::Event_FetchCompleted() {
    Heard();
    myFetchRoad = true;
    myRoad = Road::None;
    if (Parent) {
        RemoveSent(Parent->Msgs2Fetch, mySent);
        Parent->StatusLabel->clear();
    }
    mySent.clear();
    // CLOSE on a mailbox opened for writing would expunge what others marked deleted.
    if (Need2Delete())
        LogOut();
    else
        CloseMailbox();
}

// D1. Marked deleted: the UIDs leave the queue; expunge.
void MyIMAPSocket::Event_DeleteCompleted() {
    Heard();
    if (Parent) {
        RemoveSent(Parent->Msgs2Delete, mySent);
        Parent->StatusLabel->clear();
    }
    myRoad = Road::Expunge;
    ExpungeMessages();
}

// D2. Expunged: the list again, now as a plain check.
void MyIMAPSocket::Event_ExpungeSuccessful(const QList<qint32>&) {
    Heard();
    myRoad = Road::None;
    mySent.clear();
    if (Parent) {
        Parent->StatusLabel->clear();
        Parent->ForgetRemovedRows();
    }
    ListMailboxes(QByteArray(), "*");
}

void MyIMAPSocket::Event_ProgressChange(const QString& text) {
    Heard();
    if (Parent)
        Parent->StatusLabel->setText(text);
}

void MyIMAPSocket::Event_LoginFailed(const QString& text) {
    Heard();
    myFailed = true;
    if (Parent)
        Parent->ShowFailure(text);
    LogOut();
}

void MyIMAPSocket::Event_ProtocolError(const QByteArray&, const QByteArray&, const QString& text) {
    Heard();
    myFailed = true;
    if (Parent) {
        // A refused fetch or deletion is reported once and dropped; deleted rows come back.
        if (myRoad == Road::Fetch) {
            RemoveSent(Parent->Msgs2Fetch, mySent);
        } else if (myRoad == Road::Delete || myRoad == Road::Expunge) {
            if (myRoad == Road::Delete)
                RemoveSent(Parent->Msgs2Delete, mySent);
            Parent->RestoreRemovedRows();
        }
        Parent->ShowFailure(text);
    }
    myRoad = Road::None;
    mySent.clear();
    // LOGOUT, not CLOSE: closing a mailbox opened for writing would expunge.
    LogOut();
}

void MyIMAPSocket::Event_TCPError(int code) {
    if (myEnded)
        return;
    if (!myLoggingOut) {
        myFailed = true;
        QString first;
        switch (code) {
        case 1:
            first = Tranlation::_Error1();
            break;
        case 2:
            first = Tranlation::_Error2();
            break;
        case 3:
            first = Tranlation::_Error3();
            break;
        case 4:
            first = Tranlation::_Error4();
            break;
        case 5:
            first = Tranlation::_Error5();
            break;
        case 6:
            first = Tranlation::_Error6();
            break;
        case SecureSocket::CannotConnect:
        case SecureSocket::ConnectionLost:
        case SecureSocket::ProtocolViolation:
            // A check cut off in the middle is as much a failed connection as one never made.
            first = Tranlation::_Error103();
            break;
        default:
            break;
        }
        if (Parent && !first.isEmpty())
            Parent->ErrorNotice(first);
    }
    End();
    Disconnect();
}
