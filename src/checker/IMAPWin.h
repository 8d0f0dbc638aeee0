#pragma once

#include "checker/SeenKeys.h"
#include "imap/records/MessageEnvelope.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class Account;
class AlternatingList;
class MyCocoaMenuItemMBS;
class MyIMAPSocket;
class QLabel;
class QMenu;
class QMessageBox;
class QPushButton;

// One account's mail window: hidden unless the user browses it. It holds the account (CNF), the
// current checking connection, the seen keys, the account submenu and the fetch and delete
// queues; it decides when a check is due, takes the counts a check reports and announces new
// messages.
class IMAPWin : public QWidget {
    Q_OBJECT
public:
    explicit IMAPWin(QWidget* parent = nullptr);
    ~IMAPWin() override;

    bool FirstTime = true;
    // Monotonic seconds (see CheckTimes) at which the last connection was started.
    double LastChecked = 0;
    bool EverChecked = false;
    SeenKeys MsgList;
    QPointer<QMenu> m;                             // the account submenu
    QList<QPointer<MyCocoaMenuItemMBS>> MenuItems; // Browse, sender and subject items
    QList<QPointer<QMenu>> Menus;                  // the senders' submenus
    QPointer<MyIMAPSocket> MySocket;
    std::shared_ptr<Account> CNF;
    QList<quint32> Msgs2Fetch;
    QList<quint32> Msgs2Delete;
    // This account's item in the status menu, set by whoever builds the menu.
    QPointer<MyCocoaMenuItemMBS> AccountItem;

    QLabel* StatusLabel = nullptr;
    QPushButton* ShowButton = nullptr;
    QPushButton* DeleteButton = nullptr;
    QLabel* CountLabel = nullptr;
    AlternatingList* MessageList = nullptr;

    // The one way to start a check: gives the window a new connection and calls CheckMail,
    // unless a check is running; a forced request that finds one running runs when it ends.
    void RequestCheck(bool force);
    // Connects MySocket when the check is due (force, or more than the interval has passed).
    void CheckMail(bool force);
    bool CheckRunning() const;
    // The mailbox's count (unseen false) or the number of unseen messages found (unseen true).
    void MessageCount(qint32 count, bool unseen);
    // One listed message: records its key and, after the first check, announces it.
    void Notify(const MessageEnvelopePtr& env, const QString& name, const QString& address,
                const QString& subject, quint32 uid);

signals:
    // A check of this window has ended, whatever its outcome.
    void CheckEnded();
};
