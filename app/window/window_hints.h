// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// What Qt does not say to the window manager for us on X11: keep the mascot
// out of the taskbar and the pager, show it on every workspace, move it into
// or out of the band of always-on-top windows without re-creating it, and
// hand the keyboard back. All of it goes over Qt's own connection and does
// nothing without one (another platform, a display gone).
#include <cstdint>
#include <optional>

#include <QPoint>
#include <xcb/xcb.h>

class QWidget;

namespace marumi::x11 {

// Qt's connection to the X server, or null when Qt does not run on X11.
xcb_connection_t *qtConnection();

// The role the mascot's window alone has (WM_WINDOW_ROLE): how KWin's
// scripts, which on Plasma 6 do not tell a window's X number, know it from
// its menu and dialogs.
inline constexpr char kMascotRole[] = "marumi2-mascot";

// Whether the server behind `c` still answers: one round trip.
bool answers(xcb_connection_t *c);

// Whether the keyboard must be asked back for `window`, the user's window
// that had it, with the window manager naming `named` active and the
// server's focus on `focus` (0: none or the root) now; `ours` is the
// mascot's. A window manager that handed it on to another of the user's
// windows is left alone; one that gave it to nobody or to the mascot is asked.
bool focusWantsGivingBack(std::uint32_t window, std::uint32_t ours, std::uint32_t named,
                          std::uint32_t focus);

// The requests about one window: the mascot window's only way to the X
// server. Bound to the widget, whose native window may be made later.
class WindowHints {
public:
    explicit WindowHints(const QWidget &widget) : widget_(widget) {}

    // Out of the taskbar and the pager, and on every workspace as it stays
    // above every window: sticky, and on the desktop number that stands for
    // all of them; and the mascot's role. Call before the window is first
    // shown; Qt merges its own states into the property later.
    void setDesktopStates() const;

    // Clicks pass where the window does not show: its input shape made the
    // same as its bounding shape (Qt sets only that one), so that a
    // compositor which reads the input shape (KWin 6) hands clicks on the
    // square's corners to the window below.
    void inputShapeLikeMask() const;

    // For a mapped window that the window manager keeps on one workspace, in
    // spite of the states it was mapped with: asks again, as EWMH has a
    // client ask once the window is mapped. Returns whether it asked.
    bool askForEveryDesktop() const;

    // For a mapped window that the window manager marked as wanting the
    // user's attention because it did not take the focus at map (KWin does,
    // for a window shown without activation): asks it to take the mark
    // away. The mascot never wants the focus. Returns whether it asked.
    bool dropAttentionMark() const;

    // An EWMH request to the window manager, for a mapped window. Returns
    // false without a connection, so the caller can fall back.
    bool setAbove(bool above) const;

    // The window that has the keyboard: the server's input focus, else the
    // one the window manager names active; 0 for none (or the root).
    std::uint32_t focusedWindow() const;

    // Hands the keyboard back to `window` where focusWantsGivingBack() says
    // so: asks the window manager, as a pager does. Returns whether it asked.
    bool giveFocusBack(std::uint32_t window) const;

    // Whether `window` (or the window manager's client it is part of) is
    // full-screen; false for 0.
    bool fullScreen(std::uint32_t window) const;

    // Asks the window manager to bring the window forward as a pager would,
    // which takes it above a focused full-screen window too: the window
    // takes the keyboard for that, until takeNoFocus().
    bool bringForward() const;
    void takeNoFocus() const;

    // Where the window's top-left corner is on the screen, in the server's
    // pixels, as the server has it. Qt's own idea may lag behind or be
    // relative to a window manager's frame for a moment after the window is
    // reparented. Nothing without a connection or when the window is gone.
    std::optional<QPoint> rootPosition() const;

    // Whether the native window of `other` (a dialog of ours) still exists
    // on the server. Another program may destroy a window of ours, and Qt is
    // not told. True without a connection: nothing then says it is gone.
    static bool exists(const QWidget &other);

private:
    xcb_window_t id() const;
    const QWidget &widget_;
};

} // namespace marumi::x11
