#pragma once
// The few window-manager hints Qt does not give us, set through xcb.
// Everything here does nothing when the program does not run on X11.
#include <QPoint>

class QWindow;

namespace marumi::x11 {

// Keeps the window out of the taskbar and the pager. Call before the window
// is first shown; Qt merges its own states into the property later.
void setSkipTaskbarAndPager(QWindow *window);

// Puts the window into, or out of, the band of always-on-top windows without
// re-creating it (an EWMH request to the window manager while mapped).
// Returns false when not on X11, so the caller can fall back.
bool setAbove(QWindow *window, bool above);

// The pointer's place on the screen in the same pixels as QCursor::pos():
// the last place the server's motion records told (see pointer_records.h),
// or where they are not kept, read with one round trip when a device or a
// program may have moved it since the last answer (see PointerReads).
// Returns false when not on X11.
bool pointerPosition(QPoint &position);

} // namespace marumi::x11
