#pragma once

#include "checker/MyCocoaMenuItemMBS.h"

#include <QList>
#include <QString>
#include <memory>

class Account;

// The top level of the status menu as the start-up builds it, in plain data: About, a
// separator, Check Now, a separator when there are accounts at all, one item per account with
// a mail server (tag: its index in the account list + 5, so accounts without a server leave
// gaps), a separator, Preferences, a separator, Quit.
struct StatusMenuEntry {
    bool separator = false;
    QString title;
    QString toolTip;
    qint64 tag = 0;
    int accountIndex = -1; // for account items: the index in the account list
};

class StatusMenuPlan {
public:
    static QList<StatusMenuEntry> Build(const QList<std::shared_ptr<Account>>& accounts);
    // A text as a menu title: '&' stays a character instead of marking a shortcut key.
    static QString MenuTitle(const QString& text);
};

// What choosing a status-menu or submenu item does, decided by what the item stands for; the
// tag only tells the built-in commands apart and gives a subject's UID.
enum class MenuChoice { Nothing, Browse, About, CheckNow, Preferences, Quit, FetchMessage };

MenuChoice DecideMenuChoice(MenuItemKind kind, qint64 tag);
