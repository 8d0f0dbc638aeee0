#include "checker/AlternatingList.h"

AlternatingList::AlternatingList(QWidget* parent) : QTableView(parent) {}

QColor AlternatingList::BackgroundOf(int row, bool selected) const {
    if (!alternateRows)
        return {};
    if (selected)
        return QColor(0x1E, 0x1E, 0x64);
    if (row % 2 == 0)
        return alternateColor;
    return {};
}
