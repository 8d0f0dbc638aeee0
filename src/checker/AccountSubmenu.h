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
// with its subjects. A menu lists at most AccountMenuModel::ShownMost entries, then "... n more",
// which shows the mail window. The submenu and its items are kept for the account's life: a
// complete listing replaces only the model, and when a menu next opens its items are brought up
// to date by place: the item at each place stays there and is retitled to show that place's
// entry now, places no longer needed are hidden, and only a menu longer than it ever was gets
// new items, at its end. A tray host that shows the menu over dbusmenu thus keeps seeing the same
// items: Qt gives every item it exports (or takes out and puts back) a new id from one counter
// that wraps around, and ids that wrap land on other items, Check Now and Quit among them.
// Items are made when a menu first opens, so a long listing costs nothing until the user looks.
// A place left hidden through KeptOpenings openings of its menu in a row is taken out with its
// item (and a sender's place with its subjects' menu): items kept for every place a menu ever
// needed would grow, over weeks of listings, towards every sender's place times the most subjects
// any sender had, while a place needed again within that many openings keeps its item and id.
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

    static constexpr qint64 KeptOpenings = 20;

private:
    struct Entry {
        QString title;
        MenuItemKind kind;
        qint64 tag;
    };
    // An item kept at one place of a menu.
    struct Place {
        QPointer<MyCocoaMenuItemMBS> item;
        QString text;       // as given to the item (a tray export may rewrite the item's own)
        qint64 shownAt = 0; // the menu's opening that last showed it
    };
    // A menu's places: Browse (in the submenu only), the entries, then "... n more".
    struct Places {
        Place lead;
        QList<Place> entries;
        Place more;
        qint64 openings = 0; // how many times the places were brought up to date
    };
    // The subjects' menu of the sender item at one place.
    struct SenderMenu {
        QPointer<QMenu> menu;
        Places places;
        qsizetype sender = -1; // the sender it shows, an index in the model (-1: none)
        bool current = false;  // its items show the model's subjects
    };

    // Makes the menu's places show the entries (a null lead or more: that place is hidden).
    void Show(QMenu* menu, Places& places, const Entry* lead, const QList<Entry>& entries, const Entry* more);
    void Set(QMenu* menu, Place& place, const Entry* entry, QAction* before);
    // Takes out the trailing entry places hidden through KeptOpenings openings.
    static void Trim(QMenu* menu, Places& places);
    void FillSender(qsizetype place);

    IMAPWin* myWin;
    AccountMenuModel myModel;
    quint32 myValidity = 0; // the UID validity of the model's listing
    bool myCurrent = false; // the submenu's items show the model
    Places myPlaces;
    QList<SenderMenu> mySenderMenus; // by place
};
