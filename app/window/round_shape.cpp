// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "app/window/round_shape.h"

#include <cmath>

namespace marumi {

std::vector<Span> ellipseSpans(int left, int top, int right, int bottom)
{
    std::vector<Span> spans;
    const double rx = (right - left) / 2.0;
    const double ry = (bottom - top) / 2.0;
    // An empty or inverted rectangle yields no rows.
    if (rx <= 0 || ry <= 0)
        return spans;
    const double cx = left + rx;
    const double cy = top + ry;
    for (int y = top; y < bottom; ++y) {
        const double dy = (y + 0.5 - cy) / ry;
        const double inside = 1.0 - dy * dy;
        if (inside < 0)
            continue;
        // Half-width measured between pixel centres, so both sides agree.
        const double half = rx * std::sqrt(inside);
        // x0 is the first pixel whose centre x + 0.5 lies at or past the left edge. For (1, 1, 80,
        // 80), rx is 39.5 and cx is 40.5, so the middle row gives ceil(0.5) = 1 and x1 =
        // floor(79.5) + 1 = 80.
        const int x0 = static_cast<int>(std::ceil(cx - half - 0.5));
        const int x1 = static_cast<int>(std::floor(cx + half - 0.5)) + 1;
        // A row with no pixel centre inside is left out.
        if (x1 > x0)
            spans.push_back({y, x0, x1});
    }
    return spans;
}

} // namespace marumi
