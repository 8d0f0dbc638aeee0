/*
 * Makes a menu action that, when triggered, hands itself to the application's services object,
 * which acts on the item's fields; nothing happens when no such object exists.
 */
#include "checker/MyCocoaMenuItemMBS.h"

#include "checker/AppServices.h"
#include "settings/MenuItemTexts.h"

MyCocoaMenuItemMBS::MyCocoaMenuItemMBS(const QString& title, QObject* parent) : QAction(title, parent) {
    connect(this, &QAction::triggered, this, &MyCocoaMenuItemMBS::Event_Action);
}

MyCocoaMenuItemMBS::~MyCocoaMenuItemMBS() = default;

QString MyCocoaMenuItemMBS::ManualCheck() {
    return MenuItemTexts::ManualCheck();
}

void MyCocoaMenuItemMBS::Event_Action() {
    if (AppServices* app = AppServices::Instance())
        app->MenuItemChosen(this);
}
