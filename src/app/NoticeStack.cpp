#include "app/NoticeStack.h"

#include <algorithm>

std::optional<QPoint> NoticeStack::Place(const QRect& available, const QList<QRect>& windows) {
    const int first = available.top() + 15;
    const int bottom = available.top() + available.height();
    // The available area's own left offset counts, so the window lands on that screen.
    const int edge = available.left() + available.width() - (Width + 2);
    QList<int> columns{edge};
    for (int left = edge - (Width + Gap); left >= available.left(); left -= Width + Gap)
        columns.append(left);

    for (const int left : columns) {
        int top = first;
        for (const QRect& w : windows)
            if (w.left() == left)
                top = std::max(top, w.top() + w.height() + Gap);
        if (top + Height <= bottom)
            return QPoint(left, top);
    }
    // Every column reaches the bottom: a gap that a closed notice left, if any.
    for (const int left : columns)
        for (int top = first; top + Height <= bottom; top += Height + Gap) {
            const QRect slot(left, top, Width, Height);
            if (std::none_of(windows.begin(), windows.end(),
                             [&](const QRect& w) { return w.intersects(slot); }))
                return slot.topLeft();
        }
    return std::nullopt;
}
