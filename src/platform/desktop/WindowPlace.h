#pragma once

#include <QList>
#include <QRect>

class QWidget;

// Keeps a window where the user can reach it: its frame (the window manager's title bar and
// border around the content) within the available area of a screen, so the title bar can be
// dragged and the close button pressed. A window placed by its content's corner at 0,0, or at a
// stored place on a screen that is no longer there, would otherwise open with its title bar
// above the screen or out of sight.
class WindowPlace {
public:
    // The content's rectangle once the window is moved so that its frame lies within one of the
    // areas: the one the frame overlaps most, else the first (the primary screen's). A frame
    // larger than that area is made as large as the area, its top-left corner at the area's.
    // A frame already within an area, or no area at all, leaves the content where it is.
    // content and frame are in the same coordinates; the frame holds the content.
    static QRect ContentInside(const QRect& content, const QRect& frame, const QList<QRect>& areas);

    // Each time the window is shown, once the window manager has framed it (or it turned out
    // that none will), moves it into the screens' available area as above. A second call adds nothing.
    static void KeepOnScreen(QWidget* window);
    // The screens' available areas, the primary screen's first.
    static QList<QRect> AvailableAreas();
};
