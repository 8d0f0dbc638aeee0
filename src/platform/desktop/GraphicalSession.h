#pragma once

#include <QByteArray>
#include <QList>

// Whether the windowing system Qt is about to connect to can be reached. Qt's platform plugin
// aborts the process when it cannot connect; the program asks first so that it can say why it
// cannot run and end with a failure code. A platform Qt was told to use that needs no display
// (offscreen, vnc, ...) is left to Qt.
class GraphicalSession {
public:
    enum class Display { X11, Wayland };

    // The displays to try for the platform asked for (the -platform argument, else
    // QT_QPA_PLATFORM; empty when neither, and Qt chooses, Wayland only in a Wayland session):
    // one reachable is enough. Nothing to try when a platform named is neither of these two.
    static QList<Display> ToTry(const QByteArray& platform, bool waylandSession);

    // Whether an X server answers at the given display name (DISPLAY when empty).
    static bool X11Reachable(const QByteArray& displayName);
    // Whether a Wayland compositor's socket takes a connection (WAYLAND_DISPLAY, in
    // XDG_RUNTIME_DIR unless it is a path).
    static bool WaylandReachable();

    // The whole check for this process's arguments and environment.
    static bool Reachable(int argc, char** argv);

    // The one line said when no display can be reached.
    static const char* Message();
};
