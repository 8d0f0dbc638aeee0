#pragma once

#include <QList>
#include <QString>

#include "settings/MyPrefs.h"

// The mail window's column widths as the settings keep them: entries joined by ", ", each pixels
// ("62"), a percentage of the list's width ("30%") or "*" for the rest.
class ColumnWidths {
public:
    static constexpr const char* Default = MyPrefs::DefaultColumWidths;
    // Widths in pixels for a list whose viewport (the part that shows the columns) is `total`
    // wide; -1 for an entry that cannot be read. At most four entries are read. A column is
    // never narrower than its minimum (the width its texts need), and "*" takes what is left of
    // the viewport, at least its minimum.
    static QList<int> Parse(const QString& text, int total, const QList<int>& minimums = {});
    // The text kept for the widths of the first three columns; the last takes the rest.
    static QString Format(const QList<int>& widths);
};
