#pragma once

#include "imap/records/MailboxList.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class IMAPSocket;

// Asks a server for its top-level mailboxes over a connection of its own (`mySocket`): log in,
// LIST "" "*", log out. The connection follows the kit's rules: TLS on port 993, STARTTLS when
// the server offers it, and no password in the clear except to a loopback server.
//
// One lookup at a time. Every lookup ends in exactly one Completed or Failed, also when the
// server stops answering (Timeout). After Cancel, or once a lookup has ended, the connection's
// later events are ignored, so nothing reaches the owner of a lookup it gave up.
class MailboxLookup : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultTimeoutMs = 60000;

    explicit MailboxLookup(QObject* parent = nullptr);
    ~MailboxLookup() override;

    // port 0 stands for the default port (143).
    void Start(const QString& server, int port, const QString& user, const QString& password);
    bool IsRunning() const { return myRunning; }
    // Gives the lookup up without a word: no Completed or Failed follows.
    void Cancel();

    // The time a whole lookup may take (the connection's deadline).
    int Timeout() const;
    void SetTimeout(int ms);

    // The connection, for its settings (address, port and credentials are the lookup's).
    IMAPSocket* Socket() const { return mySocket; }

    // The rows a list offers: the names of its top-level mailboxes that the server listed (made-up
    // parents are no mailboxes), decoded from modified UTF-7, in the server's order; inboxRow the
    // last row whose name, upper-cased, is "INBOX", else -1.
    static QStringList TopLevelRows(const MailboxList& list, int* inboxRow);
    static QString TimeoutText();

signals:
    void Completed(const QStringList& rows, int inboxRow);
    void Failed(const QString& message);

private:
    void mySocket_LoggedIn();
    void mySocket_ListReceived(MailboxListPtr list, bool subscribed);
    void mySocket_Disconnected();
    void mySocket_LoginFailed(const QString& text);
    void mySocket_GreetingRefused(const QString& text);
    void mySocket_ProtocolError(const QByteArray& command, const QByteArray& parameters, const QString& text);
    void mySocket_TCPError(int code);
    void Finish();
    void Fail(const QString& message);

    IMAPSocket* mySocket;
    bool myRunning = false;
    bool myListed = false;
    QStringList myRows;
    int myInboxRow = -1;
};
