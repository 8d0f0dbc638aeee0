#pragma once

#include "checker/CheckEvents.h"
#include "checker/CheckQueues.h"
#include "checker/CheckServices.h"
#include "checker/FailureNotices.h"
#include "checker/MessageOpening.h"
#include "checker/MessageTableModel.h"
#include "checker/PendingDeletions.h"
#include "checker/SeenKeys.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <memory>

class Account;
class AccountSubmenu;
class AlternatingList;
class MyCocoaMenuItemMBS;
class MyIMAPSocket;
class QLabel;
class QMessageBox;
class QPushButton;

// One account's mail window: hidden unless the user browses it. It holds the account (CNF), the
// current checking connection, the seen keys, the account submenu and the fetch and delete
// queues (Msgs2Fetch, Msgs2Delete); it decides when a check is due and shows what its checks
// report (CheckEvents): counts, complete listings, fetched messages, failures.
class IMAPWin : public QWidget, public CheckEvents, public CheckQueues {
    Q_OBJECT
public:
    explicit IMAPWin(CheckServices services = {}, QWidget* parent = nullptr);
    ~IMAPWin() override;

    bool FirstTime = true;
    // Monotonic seconds (see CheckTimes) at which the last connection was started.
    double LastChecked = 0;
    bool EverChecked = false;
    SeenKeys MsgList;
    QPointer<MyIMAPSocket> MySocket;
    std::shared_ptr<Account> CNF;
    // This account's item in the status menu, set by whoever builds the menu.
    QPointer<MyCocoaMenuItemMBS> AccountItem;
    // The account submenu (its menu m and its senders' Menus), kept for the account's life.
    AccountSubmenu* Submenu = nullptr;

    QLabel* StatusLabel = nullptr;
    QPushButton* ShowButton = nullptr;
    QPushButton* DeleteButton = nullptr;
    QLabel* CountLabel = nullptr;
    AlternatingList* MessageList = nullptr;
    MessageTableModel* Rows = nullptr;

    // The one way to start a check: when it is due, gives the window a new connection and calls
    // CheckMail, at once or when the gate gives this window its turn; unless a check is running,
    // and a forced request that finds one running runs when it ends.
    void RequestCheck(bool force);
    // Connects MySocket when the check is due (force, or more than the interval has passed).
    void CheckMail(bool force);
    bool CheckRunning() const;
    // The mailbox's count (unseen false) or the number of unseen messages found (unseen true).
    void MessageCount(qint32 count, bool unseen);
    // One listed message: records its key and, after the first check, announces it.
    void Notify(const QByteArray& key, const QString& name, const QString& address, const QString& subject);

    // The user's actions.
    void ShowButton_Action();
    void DeleteButton_Action();
    void MessageList_DoubleClick(int row);
    void MessageList_Change();

    // What a check tells its window.
    const Account* CheckedAccount() const override { return CNF.get(); }
    const CheckQueues& Queues() const override { return *this; }
    void ProgressChanged(const QString& text) override;
    void CountKnown(qint32 count, bool unseen) override { MessageCount(count, unseen); }
    void ListingCompleted(const CheckListing& listing) override;
    void FetchAnswered(const QList<quint32>& uids) override;
    void DeleteAnswered(const QList<quint32>& uids) override;
    void ListChanged(quint32 validity) override;
    void MessageFetched(quint32 uid, const QByteArray& raw) override;
    void MessagesGone(const QList<quint32>& uids) override;
    void MessagesDeleted(const QList<quint32>& uids) override;
    void MessagesLeftFlagged(const QList<quint32>& uids) override;
    void CheckFailed(const CheckFailure& failure) override;
    void CheckEnded(bool ok) override;

    const CheckServices& Services() const { return myServices; }

signals:
    // A check of this window has ended, whatever its outcome.
    void CheckFinished(bool ok);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The first check's summary of a count, posted once per count reported.
    void PostSummary(qint32 count, bool unseen);
    // The count the account item, the count label and the tray show: the server's, less the
    // messages the window keeps out of sight.
    void ShowCount(qint32 count);
    void StartCheck(bool force);
    void GiveBackTurn();
    void ApplyGeometry();
    void StoreGeometry();
    // A message box with a server's text (plain text, at most one open).
    void ShowFailure(const QString& serverText);

    CheckServices myServices;
    MessageOpening myOpening;
    bool myPendingForce = false;
    QElapsedTimer myClosing; // since the check ended, while its connection closes
    bool myListedThisCheck = false;
    bool myToldListChanged = false; // this check told the user the message list changed
    void TellListChanged();
    PendingDeletions myPending;
    qint32 myServerCount = -1; // the last count the server reported of the kind shown
    QString myEndNote;         // shown in the status text when the check ends
    QPointer<QMessageBox> myBox;
    FailureNotices myNotices;
};
