#include "checker/AccountSubmenu.h"

#include "checker/IMAPWin.h"
#include "checker/MyCocoaMenuItemMBS.h"
#include "platform/ShownText.h"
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
    myFilled = false;
    myShownSenders.clear();
    mySenderFilled.clear();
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

MyCocoaMenuItemMBS* AccountSubmenu::MakeItem(QMenu* menu, const QString& title, MenuItemKind kind,
                                             qint64 tag) {
    auto* item = new MyCocoaMenuItemMBS(MenuText(title), menu);
    item->setEnabled(true);
    item->Kind = kind;
    item->Tag = tag;
    item->Account = myWin->CNF ? myWin->CNF->Email : QString();
    item->MyWin = myWin;
    MenuItems.append(item);
    menu->addAction(item);
    return item;
}

void AccountSubmenu::FillSubmenu() {
    if (!m || myFilled)
        return;
    myFilled = true;
    if (myModel.HasBrowse())
        MakeItem(m, Tranlation::XBrowse(), MenuItemKind::Browse, -1);
    const QList<AccountMenuModel::Sender>& senders = myModel.Senders();
    myShownSenders = myModel.ShownSenders();
    for (qsizetype shown = 0; shown < myShownSenders.size(); ++shown) {
        MyCocoaMenuItemMBS* item =
            MakeItem(m, ShownText::Of(senders[myShownSenders[shown]].name), MenuItemKind::Sender, -1);
        auto* menu = new QMenu(m);
        Menus.append(menu);
        item->setMenu(menu);
        mySenderFilled.append(false);
        connect(menu, &QMenu::aboutToShow, this, [this, shown] { FillSenderMenu(shown); });
    }
    if (myShownSenders.size() < senders.size())
        MakeItem(m, AccountMenuModel::MoreText(senders.size() - myShownSenders.size()), MenuItemKind::More,
                 -1);
}

void AccountSubmenu::FillSenderMenu(qsizetype shown) {
    if (shown < 0 || shown >= myShownSenders.size() || shown >= Menus.size() || !Menus[shown] ||
        mySenderFilled[shown])
        return;
    mySenderFilled[shown] = true;
    QMenu* menu = Menus[shown];
    const qsizetype sender = myShownSenders[shown];
    const QList<AccountMenuModel::Subject>& subjects = myModel.Senders()[sender].subjects;
    const QList<qsizetype> listed = myModel.ShownSubjects(sender);
    for (qsizetype i : listed)
        MakeItem(menu, ShownText::Of(subjects[i].title), MenuItemKind::Subject, subjects[i].uid);
    if (listed.size() < subjects.size())
        MakeItem(menu, AccountMenuModel::MoreText(subjects.size() - listed.size()), MenuItemKind::More, -1);
}
