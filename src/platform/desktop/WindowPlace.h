#pragma once

#include <QList>
#include <QRect>

class QWidget;

// Keeps a window's title bar where the user can reach it, so the window can be dragged and
// closed. A window placed by its content's corner at 0,0, or at a stored place on a screen that is
// no longer there, would otherwise open with its title bar above the screen or out of sight.
// Where the user put a window partly off the screens or across two of them, it stays.
class WindowPlace {
public:
    // The content's rectangle once the window is placed within reach; content and frame (the
    // window manager's title bar and border around the content) are in the same coordinates.
    // - The title bar (the frame's strip above the content; without one, the content's top row)
    //   is within reach where its full height and 40 pixels of its length (all of it, if shorter)
    //   lie within one screen's available area. Else the frame is moved wholly into the area it
    //   overlaps most, or the first (the primary screen's) if it is on none.
    // - A frame wider or taller than the screens it lies on, taken together, is cut to their size
    //   on that side and starts where they start.
    // Nothing else moves: with no screens at all the content stays where it is.
    static QRect ContentWithinReach(const QRect& content, const QRect& frame, const QList<QRect>& screens);
    // The content's rectangle once the frame is moved wholly into the area it overlaps most (the
    // first, if none), made no larger than that area. A frame within an area stays.
    static QRect ContentInside(const QRect& content, const QRect& frame, const QList<QRect>& screens);

    // Each time the window is shown, places it within reach as above: at once by its content,
    // and again once the window manager has framed it (or it turned out that none will). A
    // window moved at that showing is then moved wholly inside. Hidden and shown again, the
    // window opens where it was left. A second call adds nothing.
    static void KeepOnScreen(QWidget* window);
    // The screens' available areas, the primary screen's first.
    static QList<QRect> AvailableAreas();
};
