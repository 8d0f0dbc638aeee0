#pragma once

#include <QString>

// What the tray's picture says of its title. A count keeps every digit up to 9,999; above that
// it becomes a short form that never reads as a different number: "12k" for 12,000 to 12,999,
// up to "99k", and "99k+" from 100,000 on. The exact count stays in the tool tip. Any other
// title is drawn as it stands.
class TrayBadge {
public:
    static QString Text(const QString& title);
};
