#include "checker/CheckCycle.h"

#include "checker/CheckTimes.h"
#include "checker/IMAPWin.h"
#include "checker/MessageFiles.h"
#include "checker/MyCocoaMenuItemMBS.h"
#include "settings/Account.h"
#include "settings/Tranlation.h"

CheckCycle::CheckCycle(CheckServices services, QObject* parent)
    : QObject(parent), myServices(std::move(services)) {
    if (!myServices.gate)
        myServices.gate = &myGate;
    // Message files of earlier runs are not kept longer than a day.
    MessageFiles::RemoveOlderThan(24 * 60 * 60);
}

CheckCycle::~CheckCycle() {
    if (myServices.gate)
        myServices.gate->Close();
    qDeleteAll(IMAPWindows);
}

IMAPWin* CheckCycle::AddWindow(const std::shared_ptr<Account>& account, MyCocoaMenuItemMBS* accountItem) {
    auto* win = new IMAPWin(myServices);
    win->CNF = account;
    win->AccountItem = accountItem;
    IMAPWindows.append(win);
    // The gate gives accounts whose last check failed only a share of the turns.
    if (CheckGate* gate = myServices.gate)
        connect(win, &IMAPWin::CheckFinished, this, [gate, win](bool ok) { gate->Outcome(win, ok); });
    return win;
}

void CheckCycle::update(bool force) {
    // Accounts whose last check went well ask first: failed ones may take every free turn when
    // no healthy account waits, and must not take them from healthy ones of the same round.
    const CheckGate* gate = myServices.gate;
    for (const bool failedOnes : {false, true}) {
        for (int i = 0; i < IMAPWindows.size(); ++i) {
            IMAPWin* win = IMAPWindows[i];
            if ((gate && gate->LastFailed(win)) != failedOnes)
                continue;
            // A stored password that could not be deciphered is not tried as an empty one.
            if (win->CNF && win->CNF->PasswordUnreadable())
                continue;
            win->RequestCheck(force);
        }
    }
}

qint64 CheckCycle::MsgCountTotal() const {
    qint64 total = 0;
    for (IMAPWin* win : IMAPWindows)
        if (win->CNF && win->CNF->UseMsgCount)
            total += win->CNF->MsgCount;
    return total;
}

QString CheckCycle::CountTitle(qint64 total) {
    return total > 0 ? QString::number(total) : QString();
}

void CheckCycle::Browse(IMAPWin* window) {
    if (!window || !IMAPWindows.contains(window))
        return;
    const QString address = window->CNF ? window->CNF->Email : QString();
    for (int i = 0; i < IMAPWindows.size(); ++i) {
        IMAPWin* win = IMAPWindows[i];
        const bool mine = win == window || (!address.isEmpty() && win->CNF && win->CNF->Email == address);
        win->setVisible(mine);
        if (mine) {
            win->raise();
            win->activateWindow();
        }
    }
}

void CheckCycle::FetchChosen(MyCocoaMenuItemMBS* item) {
    IMAPWin* win = item ? item->MyWin.data() : nullptr;
    if (!win || item->Tag < 1 || item->Tag > 0xFFFFFFFFLL)
        return;
    // An item still showing an older listing keeps that listing's validity.
    win->Msgs2Fetch.append(static_cast<quint32>(item->Tag), item->Validity);
    win->RequestCheck(true);
}

Clock::Clock(CheckCycle* cycle, QObject* parent) : QTimer(parent), myCycle(cycle) {
    setInterval(CheckTimes::ClockMs);
    setSingleShot(false);
    connect(this, &QTimer::timeout, this, &Clock::Event_Action);
}

void Clock::Event_Action() {
    myCycle->update(false);
}
