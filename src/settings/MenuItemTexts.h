#pragma once

#include <QString>

// The status menu items' localisable text (key "MyCocoaMenuItemMBS.ManualCheck"): the
// description of the notice posted by Check Now.
class MenuItemTexts {
public:
    static QString ManualCheck();
};
