#include "checker/AccountSubmenu.h"

#include "checker/IMAPWin.h"
#include "checker/MenuOrder.h"
#include "checker/MyCocoaMenuItemMBS.h"
#include "platform/ShownText.h"
#include "settings/Account.h"
#include "settings/Tranlation.h"

#include <QMenu>

namespace {
const QString kBrowseKey = QStringLiteral("b");
const QString kMoreKey = QStringLiteral("m");
} // namespace

AccountSubmenu::AccountSubmenu(IMAPWin* win) : QObject(win), myWin(win) {}

AccountSubmenu::~AccountSubmenu() {
    delete m;
}

QString AccountSubmenu::MenuText(const QString& text) {
    return ShownText::MenuTitle(text);
}

QString AccountSubmenu::SenderKey(const AccountMenuModel::Sender& sender) {
    // Length first, so no name and address run into another pair.
    return QStringLiteral("s%1:").arg(sender.name.size()) + sender.name + sender.address;
}

void AccountSubmenu::Replace(const AccountMenuModel& model, MyCocoaMenuItemMBS* accountItem) {
    myModel = model;
    myCurrent = false;
    if (!m) {
        m = new QMenu();
        connect(m, &QMenu::aboutToShow, this, &AccountSubmenu::FillSubmenu);
    }
    if (accountItem && accountItem->menu() != m.data())
        accountItem->setMenu(m.data());
}

void AccountSubmenu::Unhang(MyCocoaMenuItemMBS* accountItem) {
    if (accountItem)
        accountItem->setMenu(static_cast<QMenu*>(nullptr));
}

MyCocoaMenuItemMBS* AccountSubmenu::MakeItem(QMenu* menu, const Wanted& wanted) {
    auto* item = new MyCocoaMenuItemMBS(MenuText(wanted.title), menu);
    item->setEnabled(true);
    item->Kind = wanted.kind;
    item->Tag = wanted.tag;
    item->MyWin = myWin;
    return item;
}

void AccountSubmenu::Sync(QMenu* menu, QList<Made>& made, const QList<Wanted>& wanted) {
    made.removeIf([](const Made& one) { return one.item.isNull(); });
    QStringList present, keys;
    present.reserve(made.size());
    keys.reserve(wanted.size());
    for (const Made& one : made)
        present.append(one.key);
    for (const Wanted& one : wanted)
        keys.append(one.key);
    const MenuOrder order = MenuOrder::Plan(present, keys);
    for (qsizetype i : order.gone) {
        menu->removeAction(made[i].item);
        made[i].item->deleteLater();
    }
    // New and moved items go before the next item that stays where it is.
    QList<QAction*> before(wanted.size(), nullptr);
    QAction* next = nullptr;
    for (qsizetype w = wanted.size() - 1; w >= 0; --w) {
        before[w] = next;
        if (order.inPlace[w])
            next = made[order.kept[w]].item;
    }
    const QString account = myWin->CNF ? myWin->CNF->Email : QString();
    QList<Made> now;
    now.reserve(wanted.size());
    for (qsizetype w = 0; w < wanted.size(); ++w) {
        const Wanted& want = wanted[w];
        const QString text = MenuText(want.title);
        Made one;
        if (order.kept[w] >= 0) {
            one = made[order.kept[w]];
            if (!order.inPlace[w])
                menu->insertAction(before[w], one.item);
            if (one.text != text)
                one.item->setText(text);
            one.item->Kind = want.kind;
            one.item->Tag = want.tag;
        } else {
            one.key = want.key;
            one.item = MakeItem(menu, want);
            menu->insertAction(before[w], one.item);
        }
        one.text = text;
        one.item->Account = account;
        now.append(one);
    }
    made = std::move(now);
}

void AccountSubmenu::FillSubmenu() {
    if (!m || myCurrent)
        return;
    myCurrent = true;
    const QList<AccountMenuModel::Sender>& senders = myModel.Senders();
    const QList<qsizetype> shown = myModel.ShownSenders();
    QList<Wanted> wanted;
    wanted.reserve(shown.size() + 2);
    if (myModel.HasBrowse())
        wanted.append({kBrowseKey, Tranlation::XBrowse(), MenuItemKind::Browse, -1});
    for (qsizetype index : shown)
        wanted.append(
            {SenderKey(senders[index]), ShownText::Of(senders[index].name), MenuItemKind::Sender, -1});
    if (shown.size() < senders.size())
        wanted.append(
            {kMoreKey, AccountMenuModel::MoreText(senders.size() - shown.size()), MenuItemKind::More, -1});
    Sync(m, myItems, wanted);

    // Each listed sender keeps its subjects' menu; those of senders gone go with them.
    QHash<QString, SenderMenu> kept;
    kept.reserve(shown.size());
    Menus.clear();
    const qsizetype first = myModel.HasBrowse() ? 1 : 0;
    for (qsizetype k = 0; k < shown.size(); ++k) {
        const Made& item = myItems[first + k];
        SenderMenu sender = mySenders.take(item.key);
        sender.sender = shown[k];
        sender.current = false;
        if (!sender.menu) {
            sender.menu = new QMenu(m);
            QMenu* menu = sender.menu;
            connect(menu, &QMenu::aboutToShow, this, [this, menu] { FillSender(menu); });
        }
        if (item.item->menu() != sender.menu.data())
            item.item->setMenu(sender.menu.data());
        Menus.append(sender.menu);
        kept.insert(item.key, sender);
    }
    for (const SenderMenu& gone : std::as_const(mySenders))
        if (gone.menu)
            gone.menu->deleteLater();
    mySenders = std::move(kept);
}

void AccountSubmenu::FillSenderMenu(qsizetype shown) {
    FillSubmenu();
    if (shown >= 0 && shown < Menus.size() && Menus[shown])
        FillSender(Menus[shown]);
}

void AccountSubmenu::FillSender(QMenu* menu) {
    // A host may open a sender's menu before the submenu has caught up with a new listing.
    FillSubmenu();
    for (auto it = mySenders.begin(); it != mySenders.end(); ++it) {
        SenderMenu& sender = it.value();
        if (sender.menu != menu)
            continue;
        if (sender.current || sender.sender < 0 || sender.sender >= myModel.Senders().size())
            return;
        sender.current = true;
        const QList<AccountMenuModel::Subject>& subjects = myModel.Senders()[sender.sender].subjects;
        const QList<qsizetype> listed = myModel.ShownSubjects(sender.sender);
        QList<Wanted> wanted;
        wanted.reserve(listed.size() + 1);
        for (qsizetype i : listed)
            wanted.append({QStringLiteral("u%1").arg(subjects[i].uid), ShownText::Of(subjects[i].title),
                           MenuItemKind::Subject, subjects[i].uid});
        if (listed.size() < subjects.size())
            wanted.append({kMoreKey, AccountMenuModel::MoreText(subjects.size() - listed.size()),
                           MenuItemKind::More, -1});
        Sync(menu, sender.subjects, wanted);
        return;
    }
}
