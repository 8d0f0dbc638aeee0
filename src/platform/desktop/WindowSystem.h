#pragma once

#include <QRect>
#include <QString>
#include <QWidget>
#include <optional>

// What a window shows, handed to the window system when it changes. On X11 Qt queues a property
// change (a window's opacity) until its next flush, which may come only when the window closes,
// and it appends the application's name to every window title ("title — Vantler"), or shows
// that name in place of an empty title. Elsewhere these calls change nothing.
class WindowSystem {
public:
    // Sends the requests queued for the window system now.
    static void Flush();
    // Makes the title the window system shows (_NET_WM_NAME) exactly this text. Takes effect
    // only on a window that exists on screen; call again after the window is made.
    static void SetExactTitle(QWidget* window, const QString& title);

    // Where a shown window's content and its window manager's frame are, as the X server has
    // them (Qt's own frame geometry can lag behind). Nothing until the window is on screen and
    // framed: before the window manager has placed it, without one, or off X11.
    struct Placed {
        QRect content;
        QRect frame;
    };
    static std::optional<Placed> FramedPlace(const QWidget* window);
};
