#pragma once

#include "imap/engine/IMAPSocket.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>

class IMAPWin;

// The checking connection: carries out one check of one account for its mail window. Each
// handler answers one event of the kit by issuing the next command; which road a check takes
// (fetch, delete or plain) is read from the window's queues when it is needed. Every check ends
// by logging out, and ends (CheckEnded) exactly once: after the logout, on a socket error, or
// when the server has been silent too long or the check has run too long.
class MyIMAPSocket : public IMAPSocket {
    Q_OBJECT
public:
    explicit MyIMAPSocket(IMAPWin* w);
    ~MyIMAPSocket() override;

    QPointer<IMAPWin> Parent;

    // Whether Connect was called and the check has not ended yet.
    bool Running() const { return myRunning; }
    void Connect() override;

    // A check that hears nothing for idleMs, or runs longer than totalMs, is ended (defaults
    // 60 s and 10 minutes; tests shorten them).
    static void SetWatchdog(int idleMs, int totalMs);

    void Event_Disconnected();
    void Event_ListReceived(MailboxListPtr list, bool subscribed);
    void Event_LoggedIn();
    void Event_LoginFailed(const QString& text);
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

signals:
    // The check is over (logged out, failed or cut off); emitted once.
    void CheckEnded();

private:
    bool Need2Fetch() const;
    bool Need2Delete() const;
    void Heard();
    void LogOut();
    void End();
    void Watchdog();

    bool myRunning = false;
    bool myEnded = false;
    bool myFailed = false;     // the check met an error: the error state stays
    bool myFetchRoad = false;  // the check fetched messages: the first check is not over
    bool myLoggingOut = false; // LOGOUT sent: socket errors are the normal end
    bool myDisconnectSeen = false;
    enum class Road { None, Fetch, Delete, Expunge } myRoad = Road::None;
    QList<quint32> mySent; // the UIDs of the outstanding fetch or delete
    QTimer myIdle;
    QTimer myTotal;
};
