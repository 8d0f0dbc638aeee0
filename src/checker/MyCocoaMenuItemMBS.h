#pragma once

#include <QAction>
#include <QPointer>
#include <QString>

class IMAPWin;

// An item of the status menu or of an account submenu. Items are told apart by Tag and Account:
// 1 About, 2 Check Now, 3 Preferences, 4 Quit, an account item its account's index + 5, Browse
// and sender items -1, a subject item its message's UID; items the check cycle makes carry the
// account's address and window. Choosing an item hands it to AppServices::MenuItemChosen.
class MyCocoaMenuItemMBS : public QAction {
    Q_OBJECT
public:
    explicit MyCocoaMenuItemMBS(const QString& title = QString(), QObject* parent = nullptr);
    ~MyCocoaMenuItemMBS() override;

    qint64 Tag = 0;
    QString Account;
    QPointer<IMAPWin> MyWin;

    // The text of the Check Now notice.
    static QString ManualCheck();

    // Called when the user chooses the item.
    void Event_Action();
};
