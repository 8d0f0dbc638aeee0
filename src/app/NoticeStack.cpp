#include "app/NoticeStack.h"

#include <algorithm>

QPoint NoticeStack::Place(const QRect& available, const QList<QRect>& windows) {
    const int first = available.top() + 15;
    // The available area's own left offset counts, so the window lands on that screen.
    const int edge = available.left() + available.width() - (Width + 2);
    int top = first;
    for (const QRect& w : windows)
        if (w.left() == edge)
            top = std::max(top, w.top() + w.height() + 20);
    if (top + Height > available.top() + available.height())
        top = first;
    return {edge, top};
}
