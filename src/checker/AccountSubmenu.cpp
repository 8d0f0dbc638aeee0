#include "checker/AccountSubmenu.h"

#include "checker/IMAPWin.h"
#include "checker/MyCocoaMenuItemMBS.h"
#include "settings/Account.h"
#include "settings/Tranlation.h"

#include <QMenu>

AccountSubmenu::AccountSubmenu(IMAPWin* win) : QObject(win), myWin(win) {}

AccountSubmenu::~AccountSubmenu() {
    delete m;
}

QString AccountSubmenu::MenuText(const QString& text) {
    QString shown = text;
    shown.replace(u'&', QLatin1String("&&"));
    shown.replace(u'\t', u' ');
    return shown;
}

void AccountSubmenu::Replace(const AccountMenuModel& model, MyCocoaMenuItemMBS* accountItem) {
    auto* menu = new QMenu();
    connect(menu, &QMenu::aboutToShow, this, &AccountSubmenu::FillSubmenu);
    QMenu* old = m;
    myModel = model;
    m = menu;
    MenuItems.clear();
    Menus.clear();
    myBrowseMade = false;
    mySendersMade = 0;
    mySubjectsMade.clear();
    if (accountItem)
        accountItem->setMenu(menu);
    // The old one may be open or be the sender of this call: it goes once control returns.
    if (old)
        old->deleteLater();
}

void AccountSubmenu::Unhang(MyCocoaMenuItemMBS* accountItem) {
    if (accountItem)
        accountItem->setMenu(static_cast<QMenu*>(nullptr));
}

MyCocoaMenuItemMBS* AccountSubmenu::MakeItem(QMenu* menu, const QString& title, qint64 tag) {
    auto* item = new MyCocoaMenuItemMBS(MenuText(title), menu);
    item->setEnabled(true);
    item->Tag = tag;
    item->Account = myWin->CNF ? myWin->CNF->Email : QString();
    item->MyWin = myWin;
    MenuItems.append(item);
    return item;
}

void AccountSubmenu::FillSubmenu() {
    if (!m)
        return;
    if (myModel.HasBrowse() && !myBrowseMade) {
        MyCocoaMenuItemMBS* browse = MakeItem(m, Tranlation::XBrowse(), -1);
        const QList<QAction*> actions = m->actions();
        m->insertAction(actions.isEmpty() ? nullptr : actions.first(), browse);
        myBrowseMade = true;
    }
    const QList<AccountMenuModel::Sender>& senders = myModel.Senders();
    for (; mySendersMade < senders.size(); ++mySendersMade) {
        const qsizetype index = mySendersMade;
        MyCocoaMenuItemMBS* item = MakeItem(m, senders[index].name, -1);
        m->addAction(item);
        auto* menu = new QMenu(m);
        Menus.append(menu);
        item->setMenu(menu);
        mySubjectsMade.append(0);
        connect(menu, &QMenu::aboutToShow, this, [this, index] { FillSenderMenu(index); });
    }
}

void AccountSubmenu::FillSenderMenu(qsizetype sender) {
    const QList<AccountMenuModel::Sender>& senders = myModel.Senders();
    if (sender < 0 || sender >= senders.size() || sender >= Menus.size() || !Menus[sender])
        return;
    QMenu* menu = Menus[sender];
    const QList<AccountMenuModel::Subject>& subjects = senders[sender].subjects;
    for (qsizetype& made = mySubjectsMade[sender]; made < subjects.size(); ++made)
        menu->addAction(MakeItem(menu, subjects[made].title, subjects[made].uid));
}
