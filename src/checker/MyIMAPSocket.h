#pragma once

#include "imap/engine/IMAPSocket.h"

#include <QPointer>
#include <QString>

class IMAPWin;

// The checking connection: carries out one check of one account for its mail window. Each
// handler answers one event of the kit by issuing the next command; which road a check takes
// (fetch, delete or plain) is read from the window's queues when it is needed.
class MyIMAPSocket : public IMAPSocket {
    Q_OBJECT
public:
    explicit MyIMAPSocket(IMAPWin* w);
    ~MyIMAPSocket() override;

    QPointer<IMAPWin> Parent;

    // Whether Connect was called and the check has not ended yet.
    bool Running() const { return myRunning; }
    void Connect() override;

    // A check that hears nothing for idleMs, or runs longer than totalMs, is ended.
    static void SetWatchdog(int idleMs, int totalMs);

signals:
    // The check is over (logged out, failed or cut off); emitted once.
    void CheckEnded();

private:
    bool myRunning = false;
};
