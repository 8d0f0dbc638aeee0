#pragma once

#include <QByteArray>
#include <QList>

struct xcb_connection_t;

// Whether the windowing system Qt is about to connect to can be reached. Qt's platform plugin
// aborts the process when it cannot connect; the program asks first so that it can say why it
// cannot run and end with a failure code. A platform Qt was told to use that needs no display
// (offscreen, vnc, ...) is left to Qt.
//
// An X server started without -noreset resets when its last client leaves, and a reset that meets
// Qt's connect aborts the process: so the check's X connection stays open, counting as a client,
// until Release() once Qt has its own (or until the object goes). A Wayland compositor does not
// reset when its clients leave, so that check's connection is closed at once.
class GraphicalSession {
public:
    // The whole check for this process's arguments and environment.
    GraphicalSession(int argc, char** argv);
    ~GraphicalSession();
    GraphicalSession(const GraphicalSession&) = delete;
    GraphicalSession& operator=(const GraphicalSession&) = delete;

    bool Reachable() const { return reachable; }
    // Closes the check's X connection: call once the program's own connection is made.
    void Release();

    enum class Display { X11, Wayland };

    // The displays to try for the platform asked for (the -platform argument, else
    // QT_QPA_PLATFORM; empty when neither, and Qt chooses, Wayland only in a Wayland session):
    // one reachable is enough. Nothing to try when a platform named is neither of these two.
    static QList<Display> ToTry(const QByteArray& platform, bool waylandSession);

    // A connection to the X server at the given display name (DISPLAY when empty); null when
    // none answers.
    static xcb_connection_t* X11Connect(const QByteArray& displayName);
    // Whether a Wayland compositor's socket takes a connection (WAYLAND_DISPLAY, in
    // XDG_RUNTIME_DIR unless it is a path).
    static bool WaylandReachable();

    // The one line said when no display can be reached.
    static const char* Message();

private:
    bool reachable = false;
    xcb_connection_t* x11 = nullptr;
};
