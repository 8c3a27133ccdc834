#pragma once
// Whether the mascot can be seen and reached where it is: pure arithmetic on
// rectangles, tested directly.
#include <span>

#include <QPointF>
#include <QRect>

namespace marumi {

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
