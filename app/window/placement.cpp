// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "app/window/placement.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/window/round_shape.h"
#include "render/layout.h"
#include "settings/numbers.h"

namespace marumi {

namespace {
int toWindowCoordinate(double pixels)
{
    return static_cast<int>(std::clamp<std::int64_t>(roundHalfEven(pixels), -30000, 30000));
}
} // namespace

QPoint pixelPlace(TwipsPlace place, double twipsPerPixelX, double twipsPerPixelY)
{
    return {toWindowCoordinate(place.left / twipsPerPixelX), toWindowCoordinate(place.top / twipsPerPixelY)};
}

TwipsPlace placeOfPixel(QPoint at, double twipsPerPixelX, double twipsPerPixelY)
{
    return {float(at.x() * twipsPerPixelX), float(at.y() * twipsPerPixelY)};
}

QSizeF sideTwips(int wholeTwipsX, int wholeTwipsY)
{
    return {float(std::int16_t(wholeTwipsX * layout::kSide)), float(std::int16_t(wholeTwipsY * layout::kSide))};
}

QSize sidePixels(QSizeF side, double twipsPerPixelX, double twipsPerPixelY)
{
    return {toWindowCoordinate(float(side.width()) / twipsPerPixelX),
            toWindowCoordinate(float(side.height()) / twipsPerPixelY)};
}

TwipsPlace centredOn(const QRect &monitor, QSizeF side, double twipsPerPixelX, double twipsPerPixelY)
{
    return {float(monitor.x() * twipsPerPixelX + (monitor.width() * twipsPerPixelX - float(side.width())) / 2),
            float(monitor.y() * twipsPerPixelY + (monitor.height() * twipsPerPixelY - float(side.height())) / 2)};
}

namespace {
// The round shape's rows, in window pixels; the same spans the window's
// mask is made of.
const std::vector<Span> &shapeRows()
{
    static const std::vector<Span> rows = ellipseSpans(1, 1, layout::kSide, layout::kSide);
    return rows;
}

// Whether window pixels [x, x + n) x [y, y + n) all lie inside the shape.
bool insideShape(int x, int y, int n)
{
    for (const Span &row : shapeRows())
        if (row.y >= y && row.y < y + n && (x < row.x0 || x + n > row.x1))
            return false;
    // Every row of the square must be one of the shape's.
    const int top = shapeRows().front().y;
    const int bottom = shapeRows().back().y;
    return y >= top && y + n - 1 <= bottom;
}
} // namespace

bool anyMonitorActive(std::span<const QRect> monitors)
{
    return std::any_of(monitors.begin(), monitors.end(), [](const QRect &m) { return !m.isEmpty(); });
}

bool reachable(const QRect &window, std::span<const QRect> monitors)
{
    const int n = kReachablePatch;
    for (const QRect &monitor : monitors) {
        const QRect seen = window & monitor;
        if (seen.width() < n || seen.height() < n)
            continue;
        // Squares in window pixels, within the part on this monitor.
        const QRect part = seen.translated(-window.topLeft());
        for (int y = part.top(); y + n - 1 <= part.bottom(); ++y)
            for (int x = part.left(); x + n - 1 <= part.right(); ++x)
                if (insideShape(x, y, n))
                    return true;
    }
    return false;
}

QPointF placeToStore(const AskedPlace &asked, QPoint mapOffset, QPoint shown, double twipsX,
                     double twipsY)
{
    const QPoint wouldAsk = shown - mapOffset;
    if (wouldAsk == asked.pixels)
        return asked.twips;
    // As the place follows a move: single precision, as the twips are kept.
    return {float(wouldAsk.x() * twipsX), float(wouldAsk.y() * twipsY)};
}

bool endsTheDrop(qint64 msSinceRelease)
{
    return msSinceRelease >= 0 && msSinceRelease <= kDropSettleMs;
}

} // namespace marumi
