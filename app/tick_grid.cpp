#include "app/tick_grid.h"

#include <algorithm>

#include "render/gaze.h"

namespace marumi {

namespace {
// Floor and ceiling of a / b for b > 0, also for negative a.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - (a % b < 0 ? 1 : 0);
}
} // namespace

std::int64_t TickGrid::tickAt(Nanoseconds now) const
{
    return floorDiv((now - origin_).count(), kPeriod.count());
}

std::int64_t TickGrid::firstTickFrom(Nanoseconds moment) const
{
    return -floorDiv(-(moment - origin_).count(), kPeriod.count());
}

std::int64_t nextPassTick(const TickGrid &grid, std::int64_t tick, Nanoseconds now, const PassWants &wants)
{
    std::int64_t next = gaze::nextBlinkChange(tick);
    if (wants.nextTick)
        next = tick + 1;
    if (wants.atMostTicks > 0)
        next = std::min(next, tick + wants.atMostTicks);
    // Far beyond any blink: no need to work out a moment that may overflow.
    if (wants.untilMinute < std::chrono::hours(24))
        next = std::min(next, grid.firstTickFrom(now + wants.untilMinute));
    return std::max(next, tick + 1);
}

} // namespace marumi
