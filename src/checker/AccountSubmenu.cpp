#include "checker/AccountSubmenu.h"

#include "checker/IMAPWin.h"
#include "checker/MyCocoaMenuItemMBS.h"
#include "platform/ShownText.h"
#include "settings/Account.h"
#include "settings/Tranlation.h"

#include <QMenu>

#include <algorithm>

AccountSubmenu::AccountSubmenu(IMAPWin* win) : QObject(win), myWin(win) {}

AccountSubmenu::~AccountSubmenu() {
    delete m;
}

QString AccountSubmenu::MenuText(const QString& text) {
    return ShownText::MenuTitle(text);
}

void AccountSubmenu::Replace(const AccountMenuModel& model, MyCocoaMenuItemMBS* accountItem) {
    myModel = model;
    myValidity = myWin->Msgs2Fetch.ShownValidity();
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

void AccountSubmenu::Set(QMenu* menu, Place& place, const Entry* entry, QAction* before) {
    MyCocoaMenuItemMBS* item = place.item;
    if (!entry) {
        if (item && item->isVisible()) {
            item->setVisible(false);
            // A host still showing the old layout may click it: it then does nothing.
            item->Kind = MenuItemKind::None;
            item->Tag = -1;
        }
        return;
    }
    const QString text = MenuText(entry->title);
    if (!item) {
        item = new MyCocoaMenuItemMBS(text, menu);
        item->setEnabled(true);
        item->MyWin = myWin;
        menu->insertAction(before, item);
        place.item = item;
    } else {
        if (place.text != text)
            item->setText(text);
        if (!item->isVisible())
            item->setVisible(true);
    }
    place.text = text;
    // Read when the item is chosen, so a click acts on what the item shows now.
    item->Kind = entry->kind;
    item->Tag = entry->tag;
    item->Validity = myValidity;
    item->Account = myWin->CNF ? myWin->CNF->Email : QString();
}

void AccountSubmenu::Show(QMenu* menu, Places& places, const Entry* lead, const QList<Entry>& entries,
                          const Entry* more) {
    // Hiding and showing an item again keeps its exported id; taking it out and putting it back
    // would not, so places are only ever added, never moved or taken out.
    ++places.openings;
    Set(menu, places.lead, lead, menu->actions().value(0));
    const qsizetype count = std::max(entries.size(), places.entries.size());
    places.entries.resize(count);
    for (qsizetype i = 0; i < count; ++i) {
        Set(menu, places.entries[i], i < entries.size() ? &entries[i] : nullptr, places.more.item);
        if (i < entries.size())
            places.entries[i].shownAt = places.openings;
    }
    Set(menu, places.more, more, nullptr);
    Trim(menu, places);
}

void AccountSubmenu::Trim(QMenu* menu, Places& places) {
    // Hidden places are the last ones; the places before them keep their items.
    while (!places.entries.isEmpty() && places.openings - places.entries.last().shownAt >= KeptOpenings) {
        if (MyCocoaMenuItemMBS* item = places.entries.last().item) {
            menu->removeAction(item);
            // Not at once: this may run while the menu's own signal is delivered.
            item->deleteLater();
        }
        places.entries.removeLast();
    }
}

void AccountSubmenu::FillSubmenu() {
    if (!m || myCurrent)
        return;
    myCurrent = true;
    const QList<AccountMenuModel::Sender>& senders = myModel.Senders();
    const QList<qsizetype> shown = myModel.ShownSenders();
    QList<Entry> entries;
    entries.reserve(shown.size());
    for (qsizetype index : shown)
        entries.append({ShownText::Of(senders[index].name), MenuItemKind::Sender, -1});
    const Entry browse{Tranlation::XBrowse(), MenuItemKind::Browse, -1};
    const Entry more{AccountMenuModel::MoreText(senders.size() - shown.size()), MenuItemKind::More, -1};
    Show(m, myPlaces, myModel.HasBrowse() ? &browse : nullptr, entries,
         shown.size() < senders.size() ? &more : nullptr);

    // The sender item at each place keeps its subjects' menu, which shows that place's sender; a
    // place taken out takes its menu along (later: a host may be opening that very menu).
    while (mySenderMenus.size() > myPlaces.entries.size()) {
        if (QMenu* menu = mySenderMenus.last().menu) {
            // Its items leave it first: Qt frees an item's exported (dbusmenu) form only when the
            // item leaves a menu that still stands, not when the menu is deleted around it.
            for (QAction* subject : menu->actions())
                menu->removeAction(subject);
            menu->deleteLater();
        }
        mySenderMenus.removeLast();
    }
    Menus.clear();
    for (qsizetype k = 0; k < myPlaces.entries.size(); ++k) {
        if (k == mySenderMenus.size()) {
            SenderMenu made;
            made.menu = new QMenu(m);
            connect(made.menu, &QMenu::aboutToShow, this, [this, k] { FillSender(k); });
            mySenderMenus.append(made);
        }
        SenderMenu& sender = mySenderMenus[k];
        MyCocoaMenuItemMBS* item = myPlaces.entries[k].item;
        if (item && sender.menu && item->menu() != sender.menu.data())
            item->setMenu(sender.menu.data());
        sender.sender = k < shown.size() ? shown[k] : -1;
        sender.current = false;
        if (k < shown.size())
            Menus.append(sender.menu);
        else if (sender.menu)
            Show(sender.menu, sender.places, nullptr, {}, nullptr); // a click there does nothing
    }
}

void AccountSubmenu::FillSenderMenu(qsizetype shown) {
    FillSubmenu();
    FillSender(shown);
}

void AccountSubmenu::FillSender(qsizetype place) {
    // A host may open a sender's menu before the submenu has caught up with a new listing.
    FillSubmenu();
    if (place < 0 || place >= mySenderMenus.size())
        return;
    SenderMenu& sender = mySenderMenus[place];
    if (sender.current || !sender.menu || sender.sender < 0 || sender.sender >= myModel.Senders().size())
        return;
    sender.current = true;
    const QList<AccountMenuModel::Subject>& subjects = myModel.Senders()[sender.sender].subjects;
    const QList<qsizetype> listed = myModel.ShownSubjects(sender.sender);
    QList<Entry> entries;
    entries.reserve(listed.size());
    for (qsizetype i : listed)
        entries.append({ShownText::Of(subjects[i].title), MenuItemKind::Subject, subjects[i].uid});
    const Entry more{AccountMenuModel::MoreText(subjects.size() - listed.size()), MenuItemKind::More, -1};
    Show(sender.menu, sender.places, nullptr, entries, listed.size() < subjects.size() ? &more : nullptr);
}
