// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// Where the rabbit looks and when it blinks: plain functions on numbers.
#include <cstdint>

namespace marumi::gaze {

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// The screen pixel 28 right of and 21 below the window's top-left corner
// (layout::kGazeX, kGazeY), worked out from the window position in twips
// exactly as the position is kept (two rounding stages, halves to even).
Point referencePoint(double leftTwips, double topTwips, int twipsX, int twipsY);

// Angle from start to end, 0..359, counter-clockwise from the right, with
// screen y growing downward. Uses 3.14 for pi, on purpose: the direction
// boundaries are tuned to it. The start point itself gives 90.
std::int16_t angleToPoint(std::int32_t xStart, std::int32_t yStart,
                          std::int32_t xEnd, std::int32_t yEnd);

// Direction index 0..7, clockwise from above, for an angle 0..359.
int directionForAngle(int angle);

// The eyes blink once every kBlinkCycle ticks of the 125 ms grid. The grid
// counts from the first picture at start, tick 0, which has blink count 1.
inline constexpr int kBlinkCycle = 53;

// The blink count at grid tick `tick` (0 or later): 1..53, then 1 again.
int blinkCountAt(std::int64_t tick);

// The first tick after `tick` whose blink frame differs from that of
// `tick`: the ticks of counts 51, 52, 53 and 1 of each cycle.
std::int64_t nextBlinkChange(std::int64_t tick);

// Blink frame for a count: 0 open (1..50), 1 half closed (51, 53), 2 closed (52).
int blinkFrameForCount(int count);

} // namespace marumi::gaze
