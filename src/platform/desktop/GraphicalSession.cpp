/*
 * Checks, before Qt starts, whether the display Qt is about to use can be reached. The constructor
 * takes the platform from -platform, else QT_QPA_PLATFORM, has ToTry turn it into displays and
 * tries them in order until one answers. An X11 try keeps its xcb connection in x11 until Release
 * or the destructor, while a Wayland try only connects to the socket and closes it. A platform
 * that ToTry does not recognise counts as reachable.
 */
#include "platform/desktop/GraphicalSession.h"

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// What follows a Qt option (-platform, -display) in argv; null when it is not there.
QByteArray optionValue(int argc, char** argv, const char* name) {
    QByteArray value;
    for (int i = 1; i + 1 < argc; ++i) {
        QByteArray arg(argv[i]);
        // "--platform x" reads like "-platform x". A later occurrence overrides an earlier one,
        // and an option in the last slot, with nothing after it, is ignored.
        if (arg.startsWith("--"))
            arg.remove(0, 1);
        if (arg == name)
            value = argv[i + 1];
    }
    // Stays null when the option is absent, so the constructor can tell absence apart with isNull.
    return value;
}

} // namespace

QList<GraphicalSession::Display> GraphicalSession::ToTry(const QByteArray& platform, bool waylandSession) {
    if (platform.trimmed().isEmpty()) {
        // Qt's own choice: X11, or a Wayland session's compositor.
        if (waylandSession)
            return {Display::X11, Display::Wayland};
        return {Display::X11};
    }
    // A list of names, each tried in turn, and each perhaps with options after ':'.
    QList<Display> displays;
    for (const QByteArray& entry : platform.split(';')) {
        // For example, "wayland-egl:opt;;xcb" gives Wayland then X11, and the empty entry is
        // skipped. One unknown name empties the whole list, so "xcb;offscreen" gives nothing to
        // try.
        const QByteArray name = entry.split(':').first().trimmed().toLower();
        if (name.isEmpty())
            continue;
        if (name == "xcb")
            displays << Display::X11;
        else if (name.startsWith("wayland"))
            displays << Display::Wayland;
        else
            return {};
    }
    return displays;
}

xcb_connection_t* GraphicalSession::X11Connect(const QByteArray& displayName) {
    // A null name makes xcb use DISPLAY.
    xcb_connection_t* c = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), nullptr);
    if (c && xcb_connection_has_error(c) == 0)
        return c;
    // A failed xcb_connect still returns an object that must be disconnected.
    if (c)
        xcb_disconnect(c);
    return nullptr;
}

bool GraphicalSession::WaylandReachable() {
    // A socket handed over by whoever started us.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET"))
        return true;
    QByteArray path = qgetenv("WAYLAND_DISPLAY");
    if (path.isEmpty())
        path = "wayland-0";
    if (!path.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        path = runtime + '/' + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path plus its terminating zero must fit. The address was zero-filled, so the copy needs
    // no terminator.
    if (std::size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A successful connect means a compositor is listening; the socket is not kept.
    const int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    ::close(fd);
    return connected == 0;
}

GraphicalSession::GraphicalSession(int argc, char** argv) {
    QByteArray platform = optionValue(argc, argv, "-platform");
    if (platform.isNull())
        platform = qgetenv("QT_QPA_PLATFORM");
    const bool waylandSession =
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
    const QList<Display> displays = ToTry(platform, waylandSession);
    // A platform needing no display is left to Qt.
    if (displays.isEmpty()) {
        reachable = true;
        return;
    }
    for (const Display d : displays) {
        // The !x11 test keeps a repeated X11 entry from opening a second connection.
        if (d == Display::X11 && !x11)
            x11 = X11Connect(optionValue(argc, argv, "-display"));
        // reachable ends up reflecting the last display tried.
        reachable = d == Display::X11 ? x11 != nullptr : WaylandReachable();
        if (reachable)
            return;
    }
}

GraphicalSession::~GraphicalSession() {
    Release();
}

void GraphicalSession::Release() {
    if (x11)
        xcb_disconnect(x11);
    x11 = nullptr;
}

const char* GraphicalSession::Message() {
    return "Vantler: needs a graphical desktop session; no display could be opened.";
}
