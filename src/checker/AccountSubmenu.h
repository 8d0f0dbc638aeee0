#pragma once

#include "checker/AccountMenuModel.h"
#include "checker/MyCocoaMenuItemMBS.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class IMAPWin;
class QMenu;

// An account's submenu under its status-menu item: Browse, then a sender per name and address
// with its subjects. A new one is built aside from a complete listing and hung under the item in
// one step, so a check that fails half way leaves the last complete one. Items are made when a
// menu is first opened, so a long listing costs nothing until the user looks, and a menu lists
// at most AccountMenuModel::ShownMost entries, then "... n more", which shows the mail window.
class AccountSubmenu : public QObject {
    Q_OBJECT
public:
    explicit AccountSubmenu(IMAPWin* win);
    ~AccountSubmenu() override;

    QPointer<QMenu> m;                             // the submenu now hung, if any
    QList<QPointer<MyCocoaMenuItemMBS>> MenuItems; // Browse, sender and subject items made so far
    QList<QPointer<QMenu>> Menus;                  // the senders' submenus made so far

    // Replaces the submenu with one for this listing and hangs it under the item.
    void Replace(const AccountMenuModel& model, MyCocoaMenuItemMBS* accountItem);
    // Takes the submenu off the item (an empty mailbox has none).
    void Unhang(MyCocoaMenuItemMBS* accountItem);
    const AccountMenuModel& Model() const { return myModel; }

    // Makes the items not made yet (when the menu opens).
    void FillSubmenu();
    // shown: the sender's place in the submenu (not counting Browse).
    void FillSenderMenu(qsizetype shown);

    // Menu titles show text as it is: "&" is doubled, tabs become blanks.
    static QString MenuText(const QString& text);

private:
    MyCocoaMenuItemMBS* MakeItem(QMenu* menu, const QString& title, MenuItemKind kind, qint64 tag);

    IMAPWin* myWin;
    AccountMenuModel myModel;
    bool myFilled = false;
    QList<qsizetype> myShownSenders; // the model's senders the submenu lists, in menu order
    QList<bool> mySenderFilled;      // per listed sender: its subjects are made
};
