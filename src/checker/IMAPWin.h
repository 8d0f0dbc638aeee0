#pragma once

#include "checker/AccountMenuModel.h"
#include "checker/MessageTableModel.h"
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
    QList<QPointer<MyCocoaMenuItemMBS>> MenuItems; // Browse, sender and subject items made so far
    QList<QPointer<QMenu>> Menus;                  // the senders' submenus made so far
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
    MessageTableModel* Rows = nullptr;
    // What the account submenu holds; its items are made when the menu is opened.
    AccountMenuModel MenuModel;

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

    // The account submenu: a new, empty one hung under the account's item.
    void RenewSubmenu();
    // The listing is complete: the Browse item goes first (hang: hang the submenu again).
    void AddBrowse(bool hang);
    // Makes the submenu's items that are not made yet (called when the menu opens).
    void FillSubmenu();
    void FillSenderMenu(qsizetype sender);

    // The user's actions.
    void ShowButton_Action();
    void DeleteButton_Action();
    void MessageList_DoubleClick(int row);
    void MessageList_Change();
    // Rows taken out by Delete: forgotten once the server expunged, put back if it refused.
    void ForgetRemovedRows();
    void RestoreRemovedRows();

    // Failures of this account's checks. A message box (plain text, at most one open), and an
    // error notice that is not repeated while the same error persists.
    void ShowFailure(const QString& serverText);
    void ErrorNotice(const QString& firstLine);
    // A check completed: the next error is announced again.
    void ClearErrorState();

    // The sound numbers as stored: 1-12 project sounds, 14 the file.
    static void PlaySound(qint32 index, const QString& path);
    // Menu titles show text as it is: "&" is doubled, tabs become blanks.
    static QString MenuText(const QString& text);

signals:
    // A check of this window has ended, whatever its outcome.
    void CheckEnded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OnCheckEnded();
    void ApplyGeometry();
    void StoreGeometry();

    bool myPendingForce = false;
    QList<MessageTableModel::Row> myRemovedRows;
    QPointer<QMessageBox> myBox;
    QString myLastError;
    bool myBrowseMade = false;
    qsizetype mySendersMade = 0;
    QList<qsizetype> mySubjectsMade; // per sender made so far
};
