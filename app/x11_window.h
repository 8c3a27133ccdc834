#pragma once
// What Qt does not give us on X11, through xcb: a few window-manager hints,
// the pointer's place as the server's motion records tell it, and pixels put
// into the window from outside the event loop. Everything here does nothing
// when the program does not run on X11.
#include <QPoint>
#include <QRect>

class QImage;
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

// Whether the pointer's place comes from the server's motion records.
bool pointerFollowsRecords();

// The place the motion records told last, in Qt's pixels for a screen of
// pixel ratio `ratio`, for a thread of the program's own that ticks outside
// the event loop: it reads what came without waiting and never sets the loop
// to wake for a record. Only one thread may read the pointer at a time.
// Returns false once the records have ended (or never ran); from then on
// pointerPosition asks instead, on the loop's thread.
bool pointerFromRecords(QPoint &position, qreal ratio);

// Lets the thread that ticks off the loop put its pixels into `window`
// itself, on the pointer's connection, so that the loop's thread need not
// wake for them. Only where the window takes the picture's pixels as they
// are (24 bits deep, 32 bits a pixel in the host's byte order) and `scale`
// (the window's pixels per picture pixel) is whole; returns false, and puts
// nothing, elsewhere or when `window` is null (which also ends the puts).
// Call on the loop's thread while no pixels are being put.
bool putPixelsInto(QWindow *window, int scale);

// Puts `area` of `picture` (RGB32) into the window set above, each pixel
// as a square of `scale` window pixels, and sends it at once. Only from one
// thread at a time; `picture` must not change meanwhile.
void putPixels(const QImage &picture, const QRect &area);

} // namespace marumi::x11
