/*
 * Turns a tray title into the badge's text, shortening only titles made entirely of digits.
 */
#include "platform/TrayBadge.h"

#include <algorithm>

QString TrayBadge::Text(const QString& title) {
    const bool count = !title.isEmpty() && std::all_of(title.begin(), title.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    if (!count)
        return title;
    // Leading zeros say nothing.
    qsizetype first = 0;
    // The last digit always stays, so "000" becomes "0" rather than empty.
    while (first < title.size() - 1 && title[first] == QLatin1Char('0'))
        ++first;
    const QString digits = title.mid(first);
    if (digits.size() <= 4)
        return digits;
    // Example: "12345" keeps its first two digits and becomes "12k".
    if (digits.size() == 5)
        return digits.left(2) + QLatin1Char('k'); // 10,000 to 99,999: the thousands, never rounded up
    return QStringLiteral("99k+");
}
