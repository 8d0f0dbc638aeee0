#include "platform/desktop/WindowSystem.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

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
    if (!c || !window || !window->testAttribute(Qt::WA_WState_Created))
        return;
    // One connection for the program's life: the atoms are asked for once.
    static const xcb_atom_t netWmName = intern(c, "_NET_WM_NAME");
    static const xcb_atom_t utf8 = intern(c, "UTF8_STRING");
    if (netWmName == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE)
        return;
    const QByteArray text = title.toUtf8();
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, netWmName, utf8, 8, static_cast<uint32_t>(text.size()),
                        text.constData());
    // The older property, which Qt already sets to the title alone.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, utf8, 8,
                        static_cast<uint32_t>(text.size()), text.constData());
    xcb_flush(c);
}
