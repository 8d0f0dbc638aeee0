#include "checker/CheckCycle.h"

#include "checker/IMAPWin.h"
#include "checker/MyCocoaMenuItemMBS.h"

CheckCycle::CheckCycle(QObject* parent) : QObject(parent) {}

CheckCycle::~CheckCycle() {
    qDeleteAll(IMAPWindows);
}

IMAPWin* CheckCycle::AddWindow(const std::shared_ptr<Account>& account) {
    auto* win = new IMAPWin();
    win->CNF = account;
    IMAPWindows.append(win);
    return win;
}

void CheckCycle::update(bool force) {
    for (int i = 0; i < IMAPWindows.size(); ++i)
        IMAPWindows[i]->RequestCheck(force);
}

qint64 CheckCycle::MsgCountTotal() const {
    return 0;
}

QString CheckCycle::CountTitle(qint64 total) {
    return total > 0 ? QString::number(total) : QString();
}

bool CheckCycle::HandleMenuItem(MyCocoaMenuItemMBS*) {
    return false;
}

void CheckCycle::Browse(const QString&) {}

void CheckCycle::FetchChosen(const QString&, quint32) {}

Clock::Clock(CheckCycle* cycle, QObject* parent) : QTimer(parent), myCycle(cycle) {
    setInterval(15000);
    setSingleShot(false);
    connect(this, &QTimer::timeout, this, &Clock::Event_Action);
}

void Clock::Event_Action() {
    myCycle->update(false);
}
