/*
 * Tests GraphicalSession. ToTry turns the requested platform string and whether the session is
 * Wayland into an ordered list of displays to probe before Qt starts. WaylandReachable checks the
 * socket named by WAYLAND_DISPLAY, either relative to XDG_RUNTIME_DIR or as an absolute path.
 */
#include "platform/desktop/GraphicalSession.h"

#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Display = GraphicalSession::Display;

struct PlatformCase {
    const char* name;
    const char* platform;
    bool waylandSession;
    QList<Display> toTry;
};

// Which displays are tried before Qt starts: a platform asked for that needs no display is
// never refused, and one that does is refused only when none of its displays answers.
TEST(GraphicalSession, DisplaysTriedForThePlatformAskedFor) {
    // ';' separates platforms, ':' starts options and case is ignored; a list with any platform
    // that needs no display gives an empty list. Lists are compared in order: with nothing asked
    // for, X11 comes first and Wayland follows only in a Wayland session.
    const PlatformCase cases[] = {
        {"offscreen_asked_for_needs_no_display", "offscreen", false, {}},
        {"a_list_with_a_platform_without_display_is_left_to_qt", "xcb;vnc", false, {}},
        {"x11_options_after_the_name_still_x11", "xcb:foo=1", false, {Display::X11}},
        {"a_name_in_capitals_still_x11", "XCB", false, {Display::X11}},
        {"wayland_then_x11_tries_both", "wayland-egl;xcb", false, {Display::Wayland, Display::X11}},
        {"nothing_asked_for_tries_x11", "", false, {Display::X11}},
        {"nothing_asked_for_in_a_wayland_session_tries_wayland_too",
         "",
         true,
         {Display::X11, Display::Wayland}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GraphicalSession::ToTry(c.platform, c.waylandSession), c.toTry) << c.name;
}

TEST(GraphicalSession, ASocketNobodyListensOnIsNoWaylandDisplay) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    // Saved so both variables can be put back at the end.
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR"), oldDisplay = qgetenv("WAYLAND_DISPLAY");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    qputenv("WAYLAND_DISPLAY", "wayland-test");
    EXPECT_FALSE(GraphicalSession::WaylandReachable()) << "no socket";

    const QByteArray path = runtime.filePath(QStringLiteral("wayland-test")).toUtf8();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, which the zero-initialised address supplies,
    // hence the strict comparison.
    ASSERT_LT(std::size_t(path.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    // Binding creates the socket file, but without listen a connection fails, so Wayland still
    // counts as unreachable.
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_FALSE(GraphicalSession::WaylandReachable()) << "a socket file nobody listens on";
    ASSERT_EQ(::listen(fd, 1), 0);
    EXPECT_TRUE(GraphicalSession::WaylandReachable()) << "a listening compositor, by its name";
    // An absolute path in WAYLAND_DISPLAY is accepted as well as a bare name.
    qputenv("WAYLAND_DISPLAY", path);
    EXPECT_TRUE(GraphicalSession::WaylandReachable()) << "a listening compositor, by its path";
    ::close(fd);

    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    qputenv("WAYLAND_DISPLAY", oldDisplay);
    // A variable that was unset before is unset again rather than left set to empty.
    if (oldRuntime.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    if (oldDisplay.isNull())
        qunsetenv("WAYLAND_DISPLAY");
}

} // namespace
