#pragma once

#include <QList>
#include <QStringList>

// How a menu's items, each named by a key, become the wanted ones with as little change as
// possible: an item whose key is still wanted is kept, and as many kept items as can be stay
// where they are (the longest run whose order is unchanged); the others are moved, new keys get
// new items, and items no longer wanted go. An item that is kept in place is never taken out of
// its menu, so a tray host that shows the menu sees the same item as before.
struct MenuOrder {
    // Per wanted key: the index of the present item kept for it, or -1 when it needs a new one.
    QList<qsizetype> kept;
    // Per wanted key: its kept item stays where it is (false for new and moved items).
    QList<bool> inPlace;
    // The indexes of the present items that no wanted key names, in order.
    QList<qsizetype> gone;

    // A key repeated among the wanted ones gets a new item after its first; a repeated present
    // key is kept once.
    static MenuOrder Plan(const QStringList& present, const QStringList& wanted);
};
