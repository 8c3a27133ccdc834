#pragma once
// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
//
// What other programs do to the mascot's window that Qt does not pass on,
// heard on a connection of our own:
// - gone(): another program destroyed the window (a panel's "close" under a
//   window manager that does not ask first, `xdotool windowclose`); Qt
//   itself goes on as if the window were there.
// - parentMayHaveMoved(): the window was given a new parent, or its parent
//   (a window manager's decoration) moved. A window manager that moves its
//   decoration need not tell the window inside, and one that takes a window
//   in may report a place on the way and move the decoration afterwards
//   without a word.
// - lost(): the connection broke (another client may kill it) and could
//   not be opened again; then nothing would tell of the window's end.
#include <memory>

#include <QByteArray>
#include <QObject>
#include <xcb/xcb.h>

class QSocketNotifier;

namespace marumi {

namespace x11 {
struct Connection;
}

class WindowWatch : public QObject {
    Q_OBJECT
public:
    // `display`: the X display Qt shows the window on (empty: $DISPLAY).
    explicit WindowWatch(const QByteArray &display, QObject *parent = nullptr);
    ~WindowWatch() override;

    // Starts watching `window`. Once only.
    void start(xcb_window_t window);

signals:
    void gone();
    void parentMayHaveMoved();
    void lost();

private:
    bool open();
    void hear();
    void followParent(xcb_window_t parent);

    QByteArray display_;
    std::unique_ptr<x11::Connection> x_;
    QSocketNotifier *events_ = nullptr;
    xcb_window_t window_ = XCB_NONE;
    xcb_window_t parent_ = XCB_NONE; // the window's parent, unless the root
};

} // namespace marumi
