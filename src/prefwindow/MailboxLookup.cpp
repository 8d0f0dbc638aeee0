#include "prefwindow/MailboxLookup.h"

#include "platform/ShownText.h"
#include "settings/Tranlation.h"

#include "imap/engine/IMAPSocket.h"
#include "imap/records/MailboxName.h"

MailboxLookup::MailboxLookup(QObject* parent) : QObject(parent), mySocket(new IMAPSocket(this)) {
    mySocket->setObjectName(QStringLiteral("mySocket"));
    mySocket->SetDeadline(DefaultTimeoutMs);
    connect(mySocket, &IMAPSocket::LoginFailed, this, &MailboxLookup::mySocket_LoginFailed);
    connect(mySocket, &IMAPSocket::GreetingRefused, this, &MailboxLookup::mySocket_GreetingRefused);
    connect(mySocket, &IMAPSocket::ProtocolError, this, &MailboxLookup::mySocket_ProtocolError);
    connect(mySocket, &IMAPSocket::TCPError, this, &MailboxLookup::mySocket_TCPError);
    connect(mySocket, &IMAPSocket::LoggedIn, this, &MailboxLookup::mySocket_LoggedIn);
    connect(mySocket, &IMAPSocket::ListReceived, this, &MailboxLookup::mySocket_ListReceived);
    connect(mySocket, &IMAPSocket::Disconnected, this, &MailboxLookup::mySocket_Disconnected);
}

int MailboxLookup::Timeout() const {
    return mySocket->Deadline();
}

void MailboxLookup::SetTimeout(int ms) {
    mySocket->SetDeadline(ms);
}

MailboxLookup::~MailboxLookup() {
    mySocket->disconnect(this);
}

void MailboxLookup::Start(const QString& server, int port, const QString& user, const QString& password) {
    if (myRunning)
        return;
    myRunning = true;
    myListed = false;
    myRows.clear();
    myInboxRow = -1;
    mySocket->SetAddress(server);
    mySocket->SetPort(port);
    mySocket->SetUsername(user);
    mySocket->SetPassword(password);
    mySocket->Connect();
}

void MailboxLookup::Cancel() {
    if (!myRunning)
        return;
    myRunning = false;
    mySocket->Disconnect();
}

void MailboxLookup::mySocket_LoggedIn() {
    if (!myRunning)
        return;
    mySocket->ListMailboxes(QByteArray(), QByteArrayLiteral("*"));
}

void MailboxLookup::mySocket_ListReceived(MailboxListPtr list, bool /*subscribed*/) {
    if (!myRunning || myListed)
        return;
    myListed = true;
    if (list)
        myRows = TopLevelRows(*list, &myInboxRow);
    // The lookup ends with the reply to LOGOUT (or the time-out, which then keeps the rows).
    mySocket->DisconnectFromServer();
}

void MailboxLookup::mySocket_Disconnected() {
    if (!myRunning)
        return;
    if (myListed)
        Finish();
    else
        Fail(Tranlation::_LookupCutOff());
}

void MailboxLookup::mySocket_LoginFailed(const QString& text) {
    if (myRunning)
        Fail(ShownText::Of(text)); // the server's own words
}

// Told as the check tells it: the connection failed, and why the server said so.
void MailboxLookup::mySocket_GreetingRefused(const QString& text) {
    if (myRunning)
        Fail(Tranlation::_Error103() + QLatin1Char('\n') + ShownText::Of(text));
}

void MailboxLookup::mySocket_ProtocolError(const QByteArray& /*command*/, const QByteArray& /*parameters*/,
                                           const QString& text) {
    if (!myRunning)
        return;
    // Refusing LOGOUT after the list arrived changes nothing about the list.
    if (myListed)
        Finish();
    else
        Fail(ShownText::Of(text)); // the server's own words
}

void MailboxLookup::mySocket_TCPError(int code) {
    if (!myRunning)
        return;
    // A server that listed its mailboxes and then never ended the session has still answered.
    if (myListed)
        Finish();
    else if (mySocket->TimedOut())
        Fail(TimeoutText());
    else
        Fail(QStringLiteral("TCP Error: ") + QString::number(code));
}

void MailboxLookup::Finish() {
    // LOGOUT has gone out: the server closes the connection; no further events count.
    myRunning = false;
    emit Completed(myRows, myInboxRow);
}

void MailboxLookup::Fail(const QString& message) {
    myRunning = false;
    mySocket->Disconnect();
    emit Failed(message);
}

QStringList MailboxLookup::TopLevelRows(const MailboxList& list, int* inboxRow) {
    QStringList rows;
    int inbox = -1;
    for (int i = 0; i < list.Count(); ++i) {
        const MailboxItemPtr item = list.Mailbox(i);
        // A name that cannot be selected would fail at every check.
        if (!item || item->IsGenerated() || item->NoSelect() || item->HasFlag("\\NonExistent"))
            continue;
        // Offered, and stored, as the user would type it; a check finds it by that name.
        const QString name = MailboxName::Shown(item->Name());
        rows << name;
        if (name.toUpper() == QLatin1String("INBOX"))
            inbox = rows.size() - 1;
    }
    if (inboxRow)
        *inboxRow = inbox;
    return rows;
}

QString MailboxLookup::TimeoutText() {
    return Tranlation::_LookupTimeout();
}
