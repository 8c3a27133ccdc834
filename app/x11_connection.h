#pragma once
// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
//
// A connection of our own to the X display Qt shows on, closed with it.
// Each watch that needs to hear the server without Qt (the pointer's
// records, its device reports, the window's end) has one.
#include <QByteArray>
#include <xcb/xcb.h>

namespace marumi::x11 {

struct Connection {
    xcb_connection_t *c = nullptr;
    xcb_window_t root = XCB_NONE;

    // `display`: empty for $DISPLAY.
    explicit Connection(const QByteArray &display)
    {
        int screen = 0;
        c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screen);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            c = nullptr;
            return;
        }
        auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (; it.rem > 1 && screen > 0; --screen)
            xcb_screen_next(&it);
        root = it.data->root;
    }
    ~Connection()
    {
        if (c)
            xcb_disconnect(c);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool broken() const { return !c || xcb_connection_has_error(c); }
};

} // namespace marumi::x11
