#pragma once
// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
//
// Where the mascot goes: its place in twips, as the settings file keeps it,
// and the whole pixels the window system is asked for; whether it can be
// seen and reached there. Pure arithmetic, tested by tables.
#include <span>

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QSizeF>

namespace marumi {

// The window's place in twips, kept exactly as set: the gaze's reference
// point is worked out from it, not from the whole-pixel place.
struct TwipsPlace {
    float left = 0;
    float top = 0;
    bool operator==(const TwipsPlace &) const = default;
};

// The whole pixel the window goes to for `place` (halves to even), within
// the 16 bits X11 has for a position, so that a hand-edited far-away place
// stays one.
QPoint pixelPlace(TwipsPlace place, double twipsPerPixelX, double twipsPerPixelY);

// The place in twips of a window at whole pixel `at`, where the program did
// not put it: a drag, the window manager, another program.
TwipsPlace placeOfPixel(QPoint at, double twipsPerPixelX, double twipsPerPixelY);

// The window's sides in twips: 80 times the whole twips per pixel, so at a
// fractional twips per pixel the window is a little off 80 pixels.
QSizeF sideTwips(int wholeTwipsX, int wholeTwipsY);
// Those sides in pixels.
QSize sidePixels(QSizeF sideTwips, double twipsPerPixelX, double twipsPerPixelY);

// The place that centres a window of `side` twips on `monitor`.
TwipsPlace centredOn(const QRect &monitor, QSizeF side, double twipsPerPixelX, double twipsPerPixelY);

// The least of the round window that must show on one monitor for the user
// to see it and take it with the mouse.
inline constexpr int kReachablePatch = 16;

// Whether a kReachablePatch square of the round shape's inside lies wholly
// on one of `monitors`, with the window's outer rectangle at `window`.
bool reachable(const QRect &window, std::span<const QRect> monitors);

// Whether any of `monitors` shows anything. With every output turned off
// the window system still names a screen, of no size: no place can be
// worked out on it.
bool anyMonitorActive(std::span<const QRect> monitors);

// Where the program last asked the window to be: in twips, as exactly as it
// was worked out, and in the whole pixels asked of the window system.
struct AskedPlace {
    QPointF twips;
    QPoint pixels;
};

// The place to store for a window that shows at `shown`: the place a next
// start would ask for to show it there. A window manager that puts a new
// window `mapOffset` off the place asked (i3 puts it inside the frame it
// would give it) does so again at the next start, so the offset comes off.
// A window that shows where it was asked (plus that offset) stores the
// twips asked, unrounded, so a click without motion changes nothing.
QPointF placeToStore(const AskedPlace &asked, QPoint mapOffset, QPoint shown, double twipsX,
                     double twipsY);

// How long after a drop a move by the window manager (pulling the window
// back from a gap between monitors, keeping it on the screen) still counts
// as where the drop ended.
inline constexpr int kDropSettleMs = 200;
bool endsTheDrop(qint64 msSinceRelease);

} // namespace marumi
