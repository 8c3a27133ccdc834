#pragma once
// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
//
// Where the mascot goes: its place in twips, as the settings file keeps it,
// and the whole pixels the window system is asked for; whether it can be
// seen and reached there. Pure arithmetic, tested by tables.
#include <span>

#include <QPoint>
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

} // namespace marumi
