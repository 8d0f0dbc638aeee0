/*
 * Reaches the X server directly over the XCB connection Qt already holds, for what Qt's own window
 * calls do not do at once or do differently. Flush sends whatever requests are queued,
 * SetExactTitle writes the UTF-8 title into both name properties and flushes at once, and
 * FramedPlace reads where a shown window and its window manager's frame sit. Atom names are turned
 * into atoms once per program and kept in function statics. Off X11 the connection is null and
 * every call returns without effect.
 */
#include "platform/desktop/WindowSystem.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace {

// Null without an application object or when it does not run on X11.
xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Waits for the server's reply; a failed request gives XCB_ATOM_NONE, which the callers take as
// "not supported" and give up.
xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

void WindowSystem::Flush() {
    if (xcb_connection_t* c = connection())
        xcb_flush(c);
}

void WindowSystem::SetExactTitle(QWidget* window, const QString& title) {
    xcb_connection_t* c = connection();
    // A window not yet created is skipped, so winId below never makes a native window as a side
    // effect.
    if (!c || !window || !window->testAttribute(Qt::WA_WState_Created))
        return;
    // One connection for the program's life: the atoms are asked for once.
    static const xcb_atom_t netWmName = intern(c, "_NET_WM_NAME");
    static const xcb_atom_t utf8 = intern(c, "UTF8_STRING");
    // The statics are never asked again, so an atom that came back as none stays none for the
    // program's life.
    if (netWmName == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE)
        return;
    const QByteArray text = title.toUtf8();
    const auto id = static_cast<xcb_window_t>(window->winId());
    // Format 8 counts bytes, so the length is the UTF-8 byte count: "é" is one character but two
    // bytes.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, netWmName, utf8, 8, static_cast<uint32_t>(text.size()),
                        text.constData());
    // The older property, which Qt already sets to the title alone.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, utf8, 8,
                        static_cast<uint32_t>(text.size()), text.constData());
    // Sent now instead of waiting for Qt's next flush of its own queue.
    xcb_flush(c);
}

std::optional<WindowSystem::Placed> WindowSystem::FramedPlace(const QWidget* window) {
    xcb_connection_t* c = connection();
    if (!c || !window || !window->isWindow() || !window->testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    static const xcb_atom_t extentsAtom = intern(c, "_NET_FRAME_EXTENTS");
    if (extentsAtom == XCB_ATOM_NONE)
        return std::nullopt;
    // Unlike winId, internalWinId gives 0 rather than creating a native window.
    const auto id = static_cast<xcb_window_t>(window->internalWinId());
    if (!id)
        return std::nullopt;
    // Ask all four at once; each reply is freed whatever the others gave.
    const auto attributesCookie = xcb_get_window_attributes(c, id);
    // Four 32-bit values: left, right, top and bottom.
    const auto extentsCookie = xcb_get_property(c, 0, id, extentsAtom, XCB_ATOM_CARDINAL, 0, 4);
    const auto geometryCookie = xcb_get_geometry(c, id);
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(c, attributesCookie, nullptr), &std::free);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> extents(
        xcb_get_property_reply(c, extentsCookie, nullptr), &std::free);
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c, geometryCookie, nullptr), &std::free);
    // Viewable means mapped with all its ancestors; 16 bytes are the four 32-bit extents, and a
    // shorter property would be read past its end.
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !extents || !geometry ||
        extents->format != 32 || xcb_get_property_value_length(extents.get()) != 16)
        return std::nullopt;
    // The window's own corner in root coordinates; the geometry's x and y are relative to its
    // parent, which after reparenting is the frame.
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> corner(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, geometry->root, 0, 0), nullptr),
        &std::free);
    if (!corner)
        return std::nullopt;
    const auto* e = static_cast<const uint32_t*>(xcb_get_property_value(extents.get()));
    // Left, right, top, bottom, in the server's pixels; Qt places windows in its own.
    const qreal ratio = window->devicePixelRatioF() > 0 ? window->devicePixelRatioF() : 1.0;
    const auto logical = [ratio](qint64 pixels) { return int(qRound(qreal(pixels) / ratio)); };
    Placed placed;
    placed.content = QRect(logical(corner->dst_x), logical(corner->dst_y), logical(geometry->width),
                           logical(geometry->height));
    // Content 100,50 800x600 with extents 1,1,30,1 gives the frame 99,20 802x631.
    placed.frame = placed.content.adjusted(-logical(e[0]), -logical(e[2]), logical(e[1]), logical(e[3]));
    return placed;
}
