// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "app/window_hints.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include <QGuiApplication>
#include <QWindow>

namespace marumi::x11 {

namespace {
// The atoms of `names`, asked all at once: one round trip, not one each.
template <std::size_t N>
std::array<xcb_atom_t, N> atoms(xcb_connection_t *c, const char *const (&names)[N])
{
    // Every InternAtom request goes out before any reply is awaited, so the server answers all of
    // them in one round trip instead of one per name.
    std::array<xcb_intern_atom_cookie_t, N> cookies{};
    for (std::size_t i = 0; i < N; ++i)
        cookies[i] = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
    std::array<xcb_atom_t, N> result{};
    for (std::size_t i = 0; i < N; ++i) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookies[i], nullptr);
        // A failed lookup leaves XCB_ATOM_NONE in that slot and the other names are still read.
        result[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
    }
    return result;
}

xcb_window_t rootOf(xcb_connection_t *c)
{
    // The first screen's root is used, whatever screen number the connection was opened with.
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}
} // namespace

xcb_connection_t *qtConnection()
{
    // Null when there is no application object or Qt runs on another platform.
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

bool answers(xcb_connection_t *c)
{
    if (!c || xcb_connection_has_error(c))
        return false;
    // GetInputFocus is a cheap request with a reply: getting one back proves the server still
    // answers.
    xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    std::free(reply);
    return reply != nullptr;
}

void setDesktopStates(xcb_connection_t *c, QWindow *window)
{
    if (!c || !window)
        return;
    // winId() makes Qt create the native window if it does not exist yet.
    const auto wid = static_cast<xcb_window_t>(window->winId());
    const auto [state, skipTaskbar, skipPager, sticky, desktop] =
        atoms(c, {"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                  "_NET_WM_STATE_STICKY", "_NET_WM_DESKTOP"});
    const xcb_atom_t add[] = {skipTaskbar, skipPager, sticky};
    // Appending keeps any states already on the property; the count 3 matches the three atoms in
    // `add`.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, wid, state, XCB_ATOM_ATOM, 32, 3, add);
    // Window managers differ in which of the two they read at map time:
    // openbox keeps the desktop number only, others the sticky state.
    const std::uint32_t allDesktops = 0xFFFFFFFF;
    // In EWMH, 0xFFFFFFFF as the desktop means every desktop.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, wid, desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    xcb_flush(c);
}

bool setAbove(xcb_connection_t *c, QWindow *window, bool above)
{
    if (!c || !window)
        return false;
    // Zero-initialised, so the fields not set below go out as zero.
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = static_cast<xcb_window_t>(window->winId());
    const auto [state, stateAbove] = atoms(c, {"_NET_WM_STATE", "_NET_WM_STATE_ABOVE"});
    ev.type = state;
    ev.data.data32[0] = above ? 1 : 0; // _NET_WM_STATE_ADD / _REMOVE
    ev.data.data32[1] = stateAbove;
    ev.data.data32[2] = 0;
    ev.data.data32[3] = 1; // a request from a normal application
    // EWMH state requests go to the root window with these masks so the window manager receives
    // them.
    xcb_send_event(c, 0, rootOf(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&ev));
    xcb_flush(c);
    // True once the message is sent; whether the window manager honours it is not checked.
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

bool windowExists(xcb_connection_t *c, xcb_window_t window)
{
    // With no connection the window is taken to exist, so nothing acts as if it were destroyed.
    if (!c)
        return true;
    // The error comes back here, not to Qt, which would print it.
    xcb_generic_error_t *error = nullptr;
    xcb_get_window_attributes_reply_t *reply =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), &error);
    // Only a BadWindow error counts as gone; any other failure still reports the window as
    // present.
    const bool gone = error && error->error_code == XCB_WINDOW;
    std::free(reply);
    std::free(error);
    return !gone;
}

} // namespace marumi::x11
