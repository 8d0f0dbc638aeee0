#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

// Where a new notice window goes: at the right edge of the screen's available area, 15 pixels
// below its top, or 20 pixels below the lowest window already standing at that edge (a gap left
// by a closed one is not reused). A window that would reach past the screen's lower edge starts
// again at the top.
class NoticeStack {
public:
    static constexpr int Width = 230;
    static constexpr int Height = 64;

    // available: the screen's available area; windows: the program's open windows (content
    // rectangles).
    static QPoint Place(const QRect& available, const QList<QRect>& windows);
};
