#include "app/window_hints.h"

#include <cstdlib>
#include <cstring>

#include <QGuiApplication>
#include <QWindow>

namespace marumi::x11 {

namespace {
xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t a = reply->atom;
    std::free(reply);
    return a;
}

xcb_window_t rootOf(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}
} // namespace

xcb_connection_t *qtConnection()
{
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

void setSkipTaskbarAndPager(xcb_connection_t *c, QWindow *window)
{
    if (!c || !window)
        return;
    const auto wid = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t add[] = {atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(c, XCB_PROP_MODE_APPEND, wid, state, XCB_ATOM_ATOM, 32, 2, add);
    xcb_flush(c);
}

void setOnEveryWorkspace(xcb_connection_t *c, QWindow *window)
{
    if (!c || !window)
        return;
    const auto wid = static_cast<xcb_window_t>(window->winId());
    // Window managers differ in which of the two they read at map time:
    // openbox keeps the desktop number only, others the state.
    const xcb_atom_t sticky = atom(c, "_NET_WM_STATE_STICKY");
    xcb_change_property(c, XCB_PROP_MODE_APPEND, wid, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                        1, &sticky);
    const std::uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, wid, atom(c, "_NET_WM_DESKTOP"),
                        XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    xcb_flush(c);
}

bool setAbove(xcb_connection_t *c, QWindow *window, bool above)
{
    if (!c || !window)
        return false;
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = static_cast<xcb_window_t>(window->winId());
    ev.type = atom(c, "_NET_WM_STATE");
    ev.data.data32[0] = above ? 1 : 0; // _NET_WM_STATE_ADD / _REMOVE
    ev.data.data32[1] = atom(c, "_NET_WM_STATE_ABOVE");
    ev.data.data32[2] = 0;
    ev.data.data32[3] = 1; // a request from a normal application
    xcb_send_event(c, 0, rootOf(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&ev));
    xcb_flush(c);
    return true;
}

bool rootPosition(xcb_connection_t *c, QWindow *window, QPoint &position)
{
    if (!c || !window)
        return false;
    const auto wid = static_cast<xcb_window_t>(window->winId());
    xcb_translate_coordinates_reply_t *reply =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, wid, rootOf(c), 0, 0), nullptr);
    if (!reply)
        return false;
    position = QPoint(reply->dst_x, reply->dst_y);
    std::free(reply);
    return true;
}

} // namespace marumi::x11
