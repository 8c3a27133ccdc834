#pragma once
// The mascot's grid of ticks, 125 ms apart from the first picture at start,
// and which tick the next pass falls on. Pure arithmetic on a monotonic
// clock: a machine that was suspended resumes on the same grid with no burst
// of ticks to catch up, and the blink count advances by the ticks gone by.
#include <chrono>
#include <cstdint>
#include <limits>

namespace marumi {

using Nanoseconds = std::chrono::nanoseconds;

class TickGrid {
public:
    static constexpr Nanoseconds kPeriod = std::chrono::milliseconds(125);

    explicit TickGrid(Nanoseconds origin = Nanoseconds(0)) : origin_(origin) {}

    // The last tick due at or before `now` (negative before the origin).
    std::int64_t tickAt(Nanoseconds now) const;
    // The first tick due at or after `moment`.
    std::int64_t firstTickFrom(Nanoseconds moment) const;
    Nanoseconds timeOf(std::int64_t tick) const { return origin_ + tick * kPeriod; }

private:
    Nanoseconds origin_;
};

// What a pass leaves waiting, for the schedule to pick the next one from.
struct PassWants {
    bool nextTick = false;   // look again at the very next tick (the pointer moves)
    int atMostTicks = 0;     // look again within this many ticks, 0: no limit
    Nanoseconds untilMinute{std::numeric_limits<std::int64_t>::max()}; // the next local minute
};

// Whether the pointer is in motion, from what the passes read: it moved by
// this pass and by a pass at the tick just before. Two moves some ticks
// apart (a nudge now and then, a blink's pass in between or not) are not
// motion: each wakes the program for itself.
class MotionTrack {
public:
    bool inMotion(bool moved, std::int64_t tick)
    {
        const bool motion = moved && movedThen_ && tick == lastTick_ + 1;
        movedThen_ = moved;
        lastTick_ = tick;
        return motion;
    }

private:
    std::int64_t lastTick_ = std::numeric_limits<std::int64_t>::min() / 2;
    bool movedThen_ = false;
};

// The tick of the pass after the one at `tick`, at moment `now`: the next
// change of blink frame, the first tick of the next local minute, or sooner
// when `wants` says so. Always later than `tick`.
std::int64_t nextPassTick(const TickGrid &grid, std::int64_t tick, Nanoseconds now, const PassWants &wants);

} // namespace marumi
