// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "render/gaze.h"

#include <cmath>

#include "render/layout.h"
#include "settings/numbers.h"

namespace marumi::gaze {

Point referencePoint(double leftTwips, double topTwips, int twipsX, int twipsY)
{
    // The offset is added in twips and rounded before it is turned back into
    // pixels, so a window held at a fraction of a pixel can land either way.
    auto axis = [](double origin, int offsetPixels, int twips) {
        const std::int32_t sum = roundHalfEven32(origin + double(offsetPixels * twips));
        if (twips == 0)
            return std::int32_t{0};
        return roundHalfEven32(double(sum) / double(twips));
    };
    return {axis(leftTwips, layout::kGazeX, twipsX), axis(topTwips, layout::kGazeY, twipsY)};
}

std::int16_t angleToPoint(std::int32_t xStart, std::int32_t yStart,
                          std::int32_t xEnd, std::int32_t yEnd)
{
    const std::int64_t dy = std::int64_t(yStart) - yEnd;
    const std::int64_t dx = std::int64_t(xEnd) - xStart;
    if (dx == 0)
        return dy >= 0 ? 90 : 270;
    std::int16_t angle =
        roundHalfEven16(std::atan(double(dy) / double(dx)) * 180.0 / 3.14);
    if (dx > 0) {
        if (angle < 0)
            angle = static_cast<std::int16_t>(angle + 360);
    } else {
        angle = static_cast<std::int16_t>(angle + 180);
    }
    return angle;
}

int directionForAngle(int angle)
{
    // Tested in this order; the ranges include both ends.
    struct Range {
        int from, to, direction;
    };
    static constexpr Range kTable[] = {
        {68, 112, 0}, {23, 67, 1}, {338, 359, 2}, {0, 22, 2}, {293, 337, 3},
        {248, 292, 4}, {203, 247, 5}, {158, 202, 6}, {113, 157, 7},
    };
    for (const Range &r : kTable)
        if (angle >= r.from && angle <= r.to)
            return r.direction;
    return 0;
}

int blinkCountAt(std::int64_t tick)
{
    const std::int64_t inCycle = tick % kBlinkCycle;
    return int(inCycle < 0 ? inCycle + kBlinkCycle : inCycle) + 1;
}

std::int64_t nextBlinkChange(std::int64_t tick)
{
    // Counts 1..50 show open eyes; every one of 51, 52, 53 and the 1 after
    // them shows a frame of its own.
    const int count = blinkCountAt(tick);
    return count >= 51 ? tick + 1 : tick + (51 - count);
}

int blinkFrameForCount(int count)
{
    switch (count) {
    case 51:
    case 53:
        return 1;
    case 52:
        return 2;
    default:
        return 0;
    }
}

} // namespace marumi::gaze
