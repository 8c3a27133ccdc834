#pragma once
// What Qt does not say to the window manager for us on X11: keep the mascot
// out of the taskbar and the pager, and move it into or out of the band of
// always-on-top windows without re-creating it. Everything here goes over
// Qt's own connection, passed in, and does nothing without one.
#include <functional>

#include <QAbstractNativeEventFilter>
#include <QPoint>
#include <xcb/xcb.h>

class QWindow;

namespace marumi::x11 {

// Qt's connection to the X server, or null when Qt does not run on X11.
xcb_connection_t *qtConnection();

// Call before the window is first shown; Qt merges its own states into the
// property later.
void setSkipTaskbarAndPager(xcb_connection_t *c, QWindow *window);

// An EWMH request to the window manager, for a mapped window. Returns false
// without a connection, so the caller can fall back.
bool setAbove(xcb_connection_t *c, QWindow *window, bool above);

// Where the window's top-left corner is on the screen, in the server's
// pixels, as the server has it. Qt's own idea may lag behind or be relative
// to a window manager's frame for a moment after the window is reparented.
// Returns false without a connection or when the window is gone.
bool rootPosition(xcb_connection_t *c, QWindow *window, QPoint &position);

// Tells when another program destroys a window of ours (a panel's "close"
// on a window manager that does not ask first, `xdotool windowclose`): Qt
// itself goes on as if the window were there. From then on the errors its
// requests about that window draw are expected, and not shown.
class DestructionWatch : public QAbstractNativeEventFilter {
public:
    // `destroyed` runs from the event loop, once.
    DestructionWatch(QWindow *window, std::function<void()> destroyed);
    ~DestructionWatch() override;
    DestructionWatch(const DestructionWatch &) = delete;
    DestructionWatch &operator=(const DestructionWatch &) = delete;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    xcb_window_t window_ = XCB_NONE;
    std::function<void()> destroyed_;
    bool gone_ = false;
};

} // namespace marumi::x11
