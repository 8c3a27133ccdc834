// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// What Qt does not say to the window manager for us on X11: keep the mascot
// out of the taskbar and the pager, show it on every workspace, and move it
// into or out of the band of always-on-top windows without re-creating it.
// Everything here goes over Qt's own connection, passed in, and does nothing
// without one.
#include <cstdint>

#include <QPoint>
#include <xcb/xcb.h>

class QWindow;

namespace marumi::x11 {

// Qt's connection to the X server, or null when Qt does not run on X11.
xcb_connection_t *qtConnection();

// The role the mascot's window alone has (WM_WINDOW_ROLE): how KWin's
// scripts, which on Plasma 6 do not tell a window's X number, know it from
// its menu and dialogs.
inline constexpr char kMascotRole[] = "marumi2-mascot";

// Whether the server behind `c` still answers: one round trip.
bool answers(xcb_connection_t *c);

// Out of the taskbar and the pager, and on every workspace as it stays
// above every window: sticky, and on the desktop number that stands for all
// of them; and the mascot's role. Call before the window is first shown; Qt
// merges its own states into the property later.
void setDesktopStates(xcb_connection_t *c, QWindow *window);

// Clicks on the window pass through wherever its shape (Qt's mask) leaves
// it out: the input shape made the same as the bounding one, which Qt alone
// sets. The X server itself never sends input outside the bounding shape,
// but a Wayland compositor hands Xwayland's windows the input shape.
void inputShapeLikeMask(xcb_connection_t *c, QWindow *window);

// For a mapped window that the window manager keeps on one workspace, in
// spite of the states it was mapped with: asks again, as EWMH has a client
// ask once the window is mapped. Returns whether it asked.
bool askForEveryDesktop(xcb_connection_t *c, QWindow *window);

// For a mapped window that the window manager marked as wanting the user's
// attention because it did not take the focus at map (KWin does, for a
// window shown without activation): asks it to take the mark away. The
// mascot never wants the focus. Returns whether it asked.
bool dropAttentionMark(xcb_connection_t *c, QWindow *window);

// An EWMH request to the window manager, for a mapped window. Returns false
// without a connection, so the caller can fall back.
bool setAbove(xcb_connection_t *c, QWindow *window, bool above);

// The window that has the keyboard: the server's input focus, else the one
// the window manager names active; 0 for none (or the root).
std::uint32_t focusedWindow(xcb_connection_t *c);

// Hands the keyboard back to `window`, where it has gone to none of the
// user's windows (nowhere, the root, or `ours`): asks the window manager, as
// a pager does. Returns whether it asked.
bool giveFocusBack(xcb_connection_t *c, std::uint32_t window, std::uint32_t ours);

// Asks the window manager to bring the window forward as a pager would,
// which takes it above a focused full-screen window too: the window takes
// the keyboard for that, until takeNoFocus().
bool bringForward(xcb_connection_t *c, QWindow *window);
void takeNoFocus(xcb_connection_t *c, QWindow *window);

// Where the window's top-left corner is on the screen, in the server's
// pixels, as the server has it. Qt's own idea may lag behind or be relative
// to a window manager's frame for a moment after the window is reparented.
// Returns false without a connection or when the window is gone.
bool rootPosition(xcb_connection_t *c, QWindow *window, QPoint &position);

// Whether `window` still exists on the server. Another program may destroy
// a window of ours, and Qt is not told. True without a connection: nothing
// then says it is gone.
bool windowExists(xcb_connection_t *c, xcb_window_t window);

} // namespace marumi::x11
