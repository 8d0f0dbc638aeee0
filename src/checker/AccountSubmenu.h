#pragma once

#include "checker/AccountMenuModel.h"
#include "checker/MyCocoaMenuItemMBS.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class IMAPWin;
class QMenu;

// An account's submenu under its status-menu item: Browse, then a sender per name and address
// with its subjects. A menu lists at most AccountMenuModel::ShownMost entries, then "... n more",
// which shows the mail window. The submenu and its items are kept for the account's life: a
// complete listing replaces only the model, and when a menu next opens its items are brought up
// to date in place (new entries made, those gone dropped, changed texts set). A tray host that
// shows the menu over dbusmenu thus keeps seeing the same items; Qt gives every item it exports
// a new id, and ids minted on every check and opening wrap around and land on other items.
// Items are made when a menu first opens, so a long listing costs nothing until the user looks.
class AccountSubmenu : public QObject {
    Q_OBJECT
public:
    explicit AccountSubmenu(IMAPWin* win);
    ~AccountSubmenu() override;

    QPointer<QMenu> m;            // the submenu, made at the first listing and kept
    QList<QPointer<QMenu>> Menus; // the listed senders' submenus, in menu order (once made)

    // Takes this listing's menu; hangs the submenu under the item if it is not there.
    void Replace(const AccountMenuModel& model, MyCocoaMenuItemMBS* accountItem);
    // Takes the submenu off the item (an empty mailbox has none); its items are kept.
    void Unhang(MyCocoaMenuItemMBS* accountItem);
    const AccountMenuModel& Model() const { return myModel; }

    // Brings the submenu's items up to date with the model (when the menu opens).
    void FillSubmenu();
    // shown: the sender's place in the submenu (not counting Browse).
    void FillSenderMenu(qsizetype shown);

    // Menu titles show text as it is: "&" is doubled, tabs become blanks.
    static QString MenuText(const QString& text);

private:
    struct Wanted {
        QString key; // what the entry stands for from one listing to the next
        QString title;
        MenuItemKind kind;
        qint64 tag;
    };
    struct Made {
        QString key;
        QString text; // as given to the item (a tray export may rewrite the item's own)
        QPointer<MyCocoaMenuItemMBS> item;
    };
    struct SenderMenu {
        qsizetype sender = -1; // index in the model
        QPointer<QMenu> menu;
        QList<Made> subjects;
        bool current = false; // its items show the model's subjects
    };

    void FillSender(QMenu* menu);
    // Makes the menu's items (made) the wanted ones, keeping what stays.
    void Sync(QMenu* menu, QList<Made>& made, const QList<Wanted>& wanted);
    MyCocoaMenuItemMBS* MakeItem(QMenu* menu, const Wanted& wanted);
    static QString SenderKey(const AccountMenuModel::Sender& sender);

    IMAPWin* myWin;
    AccountMenuModel myModel;
    bool myCurrent = false;               // the submenu's items show the model
    QList<Made> myItems;                  // Browse, senders, "... n more", in menu order
    QHash<QString, SenderMenu> mySenders; // by sender key
};
