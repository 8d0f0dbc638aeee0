#pragma once

#include "checker/CheckGate.h"
#include "checker/CheckServices.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

class Account;
class IMAPWin;
class MyCocoaMenuItemMBS;

// The account mail windows, in account order, and the operations over all of them: the check
// (forced by Check Now, else each window's interval decides) and the total count for the tray.
// Due checks take turns at one gate, so only a few connections are open at once.
class CheckCycle : public QObject {
    Q_OBJECT
public:
    // Every mail window gets the services handed in here.
    explicit CheckCycle(CheckServices services = {}, QObject* parent = nullptr);
    ~CheckCycle() override;

    // The windows are owned by the cycle and live until it ends.
    QList<IMAPWin*> IMAPWindows;

    // Makes the (hidden) mail window of an account and appends it to IMAPWindows; the account's
    // status-menu item is the one its counts retitle and its submenu hangs under.
    IMAPWin* AddWindow(const std::shared_ptr<Account>& account, MyCocoaMenuItemMBS* accountItem = nullptr);

    // Every window checks: at once when force, else when its interval has passed; an account
    // whose stored password could not be deciphered is not checked. Accounts whose last check
    // failed ask for their turns after the others.
    void update(bool force);
    // Sum of the counts of the accounts that count towards the tray.
    qint64 MsgCountTotal() const;
    // The tray title for a total: its digits, or "" when it is 0 or less.
    static QString CountTitle(qint64 total);
    const CheckServices& Services() const { return myServices; }
    const CheckGate& Gate() const { return myGate; }

    // Shows this mail window, and those of accounts with the same (non-empty) address, and hides
    // every other mail window. An account without an address shows its own window alone.
    void Browse(IMAPWin* window);
    // Queues a subject item's message for fetching and opening in the window that made the item
    // (never one found by address: two accounts may share one), and checks at once.
    void FetchChosen(MyCocoaMenuItemMBS* item);

private:
    CheckGate myGate;
    CheckServices myServices;
};

// The repeating check clock: every 15 seconds the cycle checks without force.
class Clock : public QTimer {
    Q_OBJECT
public:
    explicit Clock(CheckCycle* cycle, QObject* parent = nullptr);
    void Event_Action();

private:
    CheckCycle* myCycle;
};
