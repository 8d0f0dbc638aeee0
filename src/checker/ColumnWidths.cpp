/*
 * Turns the stored width text into pixel widths for the list and back. Parse reads at most four
 * entries; Format writes three numbers and a closing "*".
 */
#include "checker/ColumnWidths.h"

#include <QStringList>

QList<int> ColumnWidths::Parse(const QString& text, int total, const QList<int>& minimums) {
    QList<int> widths;
    const QStringList parts = text.split(u',');
    int used = 0;
    int star = -1;
    for (int i = 0; i < parts.size() && i < 4; ++i) {
        const QString part = parts[i].trimmed();
        int width = -1;
        bool ok = false;
        if (part == QLatin1String("*")) {
            star = i;
        } else if (part.endsWith(u'%')) {
            const double percent = part.chopped(1).trimmed().toDouble(&ok);
            if (ok && percent >= 0 && percent <= 100)
                width = static_cast<int>(total * percent / 100.0);
        } else {
            const int pixels = part.toInt(&ok);
            if (ok && pixels >= 0 && pixels <= 32000)
                width = pixels;
        }
        // An unreadable entry and the "*" entry both stay -1 here and add nothing to used.
        if (width >= 0)
            width = qMax(width, minimums.value(i, 0));
        widths.append(width);
        if (width > 0)
            used += width;
    }
    // The "*" column gets what the others leave, at least 20 and its minimum: total 600 with 62
    // and 180 used gives 358.
    if (star >= 0)
        widths[star] = qMax(qMax(20, minimums.value(star, 0)), total - used);
    return widths;
}

QString ColumnWidths::Format(const QList<int>& widths) {
    QStringList parts;
    for (int i = 0; i < 3 && i < widths.size(); ++i)
        parts << QString::number(widths[i]);
    parts << QStringLiteral("*");
    return parts.join(QLatin1String(", "));
}
