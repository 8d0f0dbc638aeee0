#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <optional>

// Where a new notice window goes: at the right edge of the screen's available area, 15 pixels
// below its top, or 20 pixels below the lowest window already standing at that edge (a gap left
// by a closed one is not reused). A notice that would reach past the screen's lower edge starts
// a new column 20 pixels to the left, placed the same way. Only when every column is full does
// it take a gap a closed notice left; when there is none, the screen is full: the caller closes
// its oldest notice and asks again. No notice is ever put over another window.
class NoticeStack {
public:
    static constexpr int Width = 230;
    static constexpr int Height = 64;
    static constexpr int Gap = 20;

    // available: the screen's available area; windows: the program's open windows (content
    // rectangles). Nothing when no place is free.
    static std::optional<QPoint> Place(const QRect& available, const QList<QRect>& windows);
};
