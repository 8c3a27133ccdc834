#pragma once
// Where the rabbit looks and when it blinks: plain functions on numbers.
#include <cstdint>

namespace marumi::gaze {

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// Screen pixel 28 right of and 21 below the window's top-left corner, worked
// out from the window position in twips exactly as the position is kept
// (two rounding stages, halves to even).
Point referencePoint(double leftTwips, double topTwips, int twipsX, int twipsY);

// Angle from start to end, 0..359, counter-clockwise from the right, with
// screen y growing downward. Uses 3.14 for pi, on purpose: the direction
// boundaries are tuned to it. The start point itself gives 90.
std::int16_t GetAngleFromPoint(std::int32_t xStart, std::int32_t yStart,
                               std::int32_t xEnd, std::int32_t yEnd);

// Direction index 0..7, clockwise from above, for an angle 0..359.
int directionForAngle(int angle);

inline constexpr int kBlinkCycle = 53;

// The blink count after one more pass: 1..53, then 1 again.
int nextBlinkCount(int count);

// Blink frame for a count: 0 open (1..50), 1 half closed (51, 53), 2 closed (52).
int blinkFrameForCount(int count);

} // namespace marumi::gaze
