#pragma once

#include <QString>
#include <QWidget>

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
};
