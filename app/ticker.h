#pragma once
// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
//
// When the mascot draws. Passes fall on a grid of ticks 125 ms apart,
// counted from the first picture at start, and only on a tick where the
// picture could change. Each source says the tick it wants a pass at: the
// frame its next blink change or local minute, the pointer watch when it
// must look again, a request the tick after something changed (a move, a
// new rabbit, a clock step). The ticker sleeps until the earliest, on one
// single-shot timer.
//
// The grid runs on the monotonic clock: a machine that was suspended
// resumes on the same grid, with no burst of ticks to catch up, and a late
// timer draws the tick it is at.
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>

#include <QObject>
#include <QTimer>

namespace marumi {

using Nanoseconds = std::chrono::nanoseconds;

// A tick nothing asks for.
inline constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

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

// The tick each source wants a pass at; kNever where it wants none.
struct Asks {
    std::int64_t frame = kNever;   // the picture changes by itself
    std::int64_t pointer = kNever; // the pointer watch must look again
    std::int64_t request = kNever; // something changed
};

// Which tick the next pass falls on: plain arithmetic, tested by tables.
struct Schedule {
    std::int64_t lastPass = 0;
    Asks asks;

    // Something changed while the grid was at `nowTick`: a pass at the tick
    // after it, unless one is asked sooner already.
    void request(std::int64_t nowTick);
    // The earliest tick asked, never one at or before the last pass;
    // kNever when nothing is asked.
    std::int64_t due() const;
};

class Ticker : public QObject {
    Q_OBJECT
public:
    // Draws the picture of grid tick `tick` and says what the frame and the
    // pointer ask for after it.
    using Pass = std::function<Asks(std::int64_t tick)>;

    explicit Ticker(QObject *parent = nullptr);

    // The grid starts now, at tick 0, whose picture the caller has drawn;
    // `asks` is what that picture asks for.
    void start(Pass pass, const Asks &asks);
    void stop();

    // A pass at the next tick of the grid.
    void requestPass();

    // The first tick at or after `wait` from now, for a source that knows
    // how long until its change.
    std::int64_t tickIn(Nanoseconds wait) const;

    std::int64_t lastTick() const { return schedule_.lastPass; }
    // The tick the next pass is due at, or -1 when stopped.
    std::int64_t dueTick() const { return timer_.isActive() ? armed_ : -1; }

    static Nanoseconds now();

private:
    void runDue();
    void arm();

    QTimer timer_;
    TickGrid grid_;
    Schedule schedule_;
    Pass pass_;
    std::int64_t armed_ = kNever; // the tick timer_ is set for
};

} // namespace marumi
