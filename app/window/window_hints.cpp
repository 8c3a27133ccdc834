// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "app/window/window_hints.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <xcb/shape.h>

namespace marumi::x11 {

namespace {
// The atoms of `names`, asked all at once: one round trip, not one each.
template <std::size_t N>
std::array<xcb_atom_t, N> atoms(xcb_connection_t *c, const char *const (&names)[N])
{
    std::array<xcb_intern_atom_cookie_t, N> cookies{};
    for (std::size_t i = 0; i < N; ++i)
        cookies[i] = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
    std::array<xcb_atom_t, N> result{};
    for (std::size_t i = 0; i < N; ++i) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, cookies[i], nullptr);
        result[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
    }
    return result;
}

xcb_window_t rootOf(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// Whether `window`'s _NET_WM_STATE (atom `state`) holds `which`.
bool hasState(xcb_connection_t *c, xcb_window_t window, xcb_atom_t state, xcb_atom_t which)
{
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, state, XCB_ATOM_ATOM, 0, 64), nullptr);
    bool found = false;
    if (reply && reply->format == 32) {
        const auto *states = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        found = std::find(states, states + count, which) != states + count;
    }
    std::free(reply);
    return found;
}

// An EWMH request about `window` to the window manager: a client message of
// `type` with `data` to the root window, sent at once.
void askWindowManager(xcb_connection_t *c, xcb_window_t window, xcb_atom_t type,
                      std::initializer_list<std::uint32_t> data)
{
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = type;
    std::copy(data.begin(), data.end(), ev.data.data32);
    xcb_send_event(c, 0, rootOf(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&ev));
    xcb_flush(c);
}
} // namespace

xcb_connection_t *qtConnection()
{
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

bool answers(xcb_connection_t *c)
{
    if (!c || xcb_connection_has_error(c))
        return false;
    xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    std::free(reply);
    return reply != nullptr;
}

xcb_window_t WindowHints::id() const
{
    return static_cast<xcb_window_t>(widget_.winId());
}

void WindowHints::setDesktopStates() const
{
    xcb_connection_t *c = qtConnection();
    if (!c)
        return;
    const xcb_window_t wid = id();
    const auto [state, skipTaskbar, skipPager, sticky, desktop, role] =
        atoms(c, {"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER",
                  "_NET_WM_STATE_STICKY", "_NET_WM_DESKTOP", "WM_WINDOW_ROLE"});
    const xcb_atom_t add[] = {skipTaskbar, skipPager, sticky};
    xcb_change_property(c, XCB_PROP_MODE_APPEND, wid, state, XCB_ATOM_ATOM, 32, 3, add);
    // Window managers differ in which of the two they read at map time:
    // openbox keeps the desktop number only, others the sticky state.
    const std::uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, wid, desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, wid, role, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(std::strlen(kMascotRole)), kMascotRole);
    xcb_flush(c);
}

void WindowHints::inputShapeLikeMask() const
{
    xcb_connection_t *c = qtConnection();
    if (!c)
        return;
    const xcb_query_extension_reply_t *shape = xcb_get_extension_data(c, &xcb_shape_id);
    if (!shape || !shape->present)
        return;
    const xcb_window_t wid = id();
    xcb_shape_combine(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_SHAPE_SK_BOUNDING, wid, 0, 0, wid);
    xcb_flush(c);
}

bool WindowHints::askForEveryDesktop() const
{
    xcb_connection_t *c = qtConnection();
    if (!c)
        return false;
    const xcb_window_t wid = id();
    const auto [desktop] = atoms(c, {"_NET_WM_DESKTOP"});
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, wid, desktop, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;
    // No number at all: a window manager without workspaces, or one that
    // left ours as it was; nothing to ask.
    const bool onOne = reply && xcb_get_property_value_length(reply) == 4
                       && *static_cast<const std::uint32_t *>(xcb_get_property_value(reply)) != kAllDesktops;
    std::free(reply);
    if (!onOne)
        return false;
    askWindowManager(c, wid, desktop, {kAllDesktops, 1}); // from a normal application
    return true;
}

bool WindowHints::dropAttentionMark() const
{
    xcb_connection_t *c = qtConnection();
    if (!c)
        return false;
    const xcb_window_t wid = id();
    const auto [state, attention] = atoms(c, {"_NET_WM_STATE", "_NET_WM_STATE_DEMANDS_ATTENTION"});
    if (!hasState(c, wid, state, attention))
        return false;
    // _NET_WM_STATE_REMOVE, from a normal application.
    askWindowManager(c, wid, state, {0, attention, 0, 1});
    return true;
}

bool WindowHints::setAbove(bool above) const
{
    xcb_connection_t *c = qtConnection();
    if (!c)
        return false;
    const auto [state, stateAbove] = atoms(c, {"_NET_WM_STATE", "_NET_WM_STATE_ABOVE"});
    // _NET_WM_STATE_ADD or _REMOVE, from a normal application.
    askWindowManager(c, id(), state, {above ? 1u : 0u, stateAbove, 0, 1});
    return true;
}

namespace {
// The first window of a WINDOW property of `on`, 0 when there is none.
xcb_window_t windowProperty(xcb_connection_t *c, xcb_window_t on, xcb_atom_t name)
{
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, on, name, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t window = 0;
    if (reply && xcb_get_property_value_length(reply) == 4)
        window = *static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
    std::free(reply);
    return window;
}

xcb_window_t inputFocus(xcb_connection_t *c)
{
    xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    xcb_window_t window = reply ? reply->focus : 0;
    std::free(reply);
    // None and PointerRoot are 0 and 1: no window of anyone's.
    return window == XCB_INPUT_FOCUS_POINTER_ROOT || window == rootOf(c) ? 0 : window;
}
// Sets the input field of the window's WM_HINTS, keeping the rest.
void setInputHint(xcb_connection_t *c, xcb_window_t window, bool input)
{
    std::uint32_t hints[9] = {};
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr);
    if (reply && reply->format == 32) {
        const int count = std::min(9, xcb_get_property_value_length(reply) / 4);
        std::memcpy(hints, xcb_get_property_value(reply), std::size_t(count) * 4);
    }
    std::free(reply);
    hints[0] |= 1; // InputHint
    hints[1] = input ? 1 : 0;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9,
                        hints);
}

// Asks the window manager to raise `window` and give it the keyboard, as a
// pager does: the user asked for it, whatever the timestamps say.
void askToActivate(xcb_connection_t *c, xcb_window_t window)
{
    const auto [active] = atoms(c, {"_NET_ACTIVE_WINDOW"});
    askWindowManager(c, window, active, {2, XCB_CURRENT_TIME, 0}); // from a pager
}

} // namespace

std::uint32_t WindowHints::focusedWindow() const
{
    xcb_connection_t *c = qtConnection();
    if (!c)
        return 0;
    // The keys' own place first: i3 names a window active when it is
    // clicked, even one that takes no keys, such as the mascot.
    if (const xcb_window_t focus = inputFocus(c))
        return focus;
    const auto [active] = atoms(c, {"_NET_ACTIVE_WINDOW"});
    return windowProperty(c, rootOf(c), active);
}

bool focusWantsGivingBack(std::uint32_t window, std::uint32_t ours, std::uint32_t named,
                          std::uint32_t focus)
{
    if (!window || window == ours)
        return false;
    const auto lost = [&](std::uint32_t w) { return w == 0 || w == ours; };
    // The window manager handed it on to some other window of the user's:
    // that stays.
    if (focus == window || (!lost(named) && named != window) || (!lost(focus) && named == 0))
        return false;
    return !(named == window && focus != 0 && focus != ours);
}

bool WindowHints::giveFocusBack(std::uint32_t window) const
{
    xcb_connection_t *c = qtConnection();
    const xcb_window_t ours = id();
    if (!c || !window || window == ours)
        return false;
    // Gone meanwhile: nobody to give it to.
    xcb_get_window_attributes_reply_t *attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (!viewable)
        return false;
    const auto [active] = atoms(c, {"_NET_ACTIVE_WINDOW"});
    const xcb_window_t named = windowProperty(c, rootOf(c), active);
    if (!focusWantsGivingBack(window, ours, named, inputFocus(c)))
        return false;
    askToActivate(c, window);
    return true;
}

bool WindowHints::fullScreen(std::uint32_t window) const
{
    xcb_connection_t *c = qtConnection();
    if (!c || !window)
        return false;
    const auto [state, full, active] =
        atoms(c, {"_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN", "_NET_ACTIVE_WINDOW"});
    // The keys may sit on a child of the client the window manager knows;
    // the one it names active is that client.
    if (hasState(c, window, state, full))
        return true;
    const xcb_window_t named = windowProperty(c, rootOf(c), active);
    return named && named != id() && hasState(c, named, state, full);
}

bool WindowHints::bringForward() const
{
    xcb_connection_t *c = qtConnection();
    if (!c)
        return false;
    // A window that takes no keys is one the window manager will not
    // activate, and a focused full-screen window stays above every other.
    // For this request the mascot takes the keyboard (it does nothing with
    // it); takeNoFocus() makes it refuse the keyboard again.
    setInputHint(c, id(), true);
    askToActivate(c, id());
    return true;
}

void WindowHints::takeNoFocus() const
{
    if (xcb_connection_t *c = qtConnection())
        setInputHint(c, id(), false);
}

std::optional<QPoint> WindowHints::rootPosition() const
{
    xcb_connection_t *c = qtConnection();
    if (!c)
        return std::nullopt;
    xcb_translate_coordinates_reply_t *reply =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id(), rootOf(c), 0, 0), nullptr);
    if (!reply)
        return std::nullopt;
    const QPoint position(reply->dst_x, reply->dst_y);
    std::free(reply);
    return position;
}

bool WindowHints::exists(const QWidget &other)
{
    xcb_connection_t *c = qtConnection();
    const auto window = static_cast<xcb_window_t>(other.internalWinId());
    if (!c || !window)
        return true;
    // The error comes back here, not to Qt, which would print it.
    xcb_generic_error_t *error = nullptr;
    xcb_get_window_attributes_reply_t *reply =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), &error);
    const bool gone = error && error->error_code == XCB_WINDOW;
    std::free(reply);
    std::free(error);
    return !gone;
}

} // namespace marumi::x11
