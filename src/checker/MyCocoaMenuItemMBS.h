#pragma once

#include <QAction>
#include <QPointer>
#include <QString>

class IMAPWin;

// What an item stands for, set by whoever makes it. Only a Command item is ever matched by its
// tag (1 About, 2 Check Now, 3 Preferences, 4 Quit); a subject's tag is its message's UID, which
// may be any number, and an item the check cycle makes may carry an empty address.
enum class MenuItemKind {
    None,    // does nothing (an item made without saying what it is, a hidden submenu place)
    Command, // a built-in command of the status menu, told apart by its tag
    Account, // an account's item in the status menu
    Browse,  // shows its account's mail window
    Sender,  // opens its subjects
    Subject, // fetches and opens its message (tag: the UID)
    More,    // "... n more" at the end of a capped list: shows the account's mail window
};

// An item of the status menu or of an account submenu. Tags: 1 About, 2 Check Now, 3
// Preferences, 4 Quit, an account item its account's index + 5, Browse and sender items -1, a
// subject item its message's UID; items the check cycle makes carry the account's address and
// window. Choosing an item hands it to AppServices::MenuItemChosen, which goes by its Kind.
class MyCocoaMenuItemMBS : public QAction {
    Q_OBJECT
public:
    explicit MyCocoaMenuItemMBS(const QString& title = QString(), QObject* parent = nullptr);
    ~MyCocoaMenuItemMBS() override;

    MenuItemKind Kind = MenuItemKind::None;
    qint64 Tag = 0;
    // A subject item: the UID validity of the listing its tag comes from.
    quint32 Validity = 0;
    QString Account;
    QPointer<IMAPWin> MyWin;

    // The text of the Check Now notice.
    static QString ManualCheck();

    // Called when the user chooses the item.
    void Event_Action();
};
