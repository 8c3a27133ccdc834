#pragma once
// Whether the mascot can be seen and reached where it is: pure arithmetic on
// rectangles, tested directly.
#include <span>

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

} // namespace marumi
