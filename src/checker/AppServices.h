#pragma once

#include <QList>
#include <QString>

class MyCocoaMenuItemMBS;

// What the check cycle needs of the application object. The application implements it and
// registers itself; windows and connections of the check cycle reach it only through here, so
// tests can put a recording stand-in in its place.
class AppServices {
public:
    virtual ~AppServices();

    static AppServices* Instance();
    static void SetInstance(AppServices* services);

    // The one notification operation: a notice with a name, a title, a text and a sticky flag.
    virtual void GrowlNotify(const QString& name, const QString& title, const QString& description,
                             bool sticky) = 0;
    // A notice for one state of one thing (key): a new one of the key takes its place on the
    // screen, Withdraw takes it off. Without a way to replace, a plain notice.
    virtual void KeyedNotify(const QString& key, const QString& name, const QString& title,
                             const QString& description, bool sticky) {
        (void)key;
        GrowlNotify(name, title, description, sticky);
    }
    virtual void Withdraw(const QString& key) { (void)key; }
    // A mail window has stored a new count in its account: recompute the tray's total.
    virtual void DisplMsgCount() = 0;
    // The one action handler of every status-menu and submenu item.
    virtual void MenuItemChosen(MyCocoaMenuItemMBS* item) = 0;
};
