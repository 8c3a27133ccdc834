// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "app/ticker.h"

#include <algorithm>

namespace marumi {

namespace {
// Floor of a / b for b > 0, also for negative a.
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

void Schedule::request(std::int64_t nowTick)
{
    asks.request = std::min(asks.request, nowTick + 1);
}

std::int64_t Schedule::due() const
{
    const std::int64_t earliest = std::min({asks.frame, asks.pointer, asks.request});
    return std::max(earliest, lastPass + 1);
}

Ticker::Ticker(QObject *parent) : QObject(parent)
{
    timer_.setParent(this); // a member, and a child so that tests find it by name
    timer_.setObjectName(QStringLiteral("Timer1"));
    timer_.setSingleShot(true);
    // Not a millisecond early: a pass must not run before its tick.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Ticker::runDue);
}

Nanoseconds Ticker::now()
{
    return std::chrono::steady_clock::now().time_since_epoch();
}

void Ticker::start(Pass pass, const Asks &asks)
{
    grid_ = TickGrid(now());
    pass_ = std::move(pass);
    schedule_ = Schedule{0, asks};
    arm();
}

void Ticker::stop()
{
    timer_.stop();
    pass_ = nullptr;
}

void Ticker::requestPass()
{
    if (!pass_)
        return;
    schedule_.request(grid_.tickAt(now()));
    arm();
}

std::int64_t Ticker::tickIn(Nanoseconds wait) const
{
    // Far beyond any blink: no need to work out a moment that may overflow.
    if (wait >= std::chrono::hours(24))
        return kNever;
    return grid_.firstTickFrom(now() + wait);
}

void Ticker::arm()
{
    const std::int64_t due = schedule_.due();
    if (due == armed_ && timer_.isActive())
        return;
    armed_ = due;
    if (due == kNever) {
        timer_.stop();
        return;
    }
    // Rounded up: a timer in whole milliseconds must not fire before the tick.
    const Nanoseconds wait = std::max(grid_.timeOf(due) - now(), Nanoseconds(0));
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    timer_.start(int(std::min<std::int64_t>(ms, 24 * 3600 * 1000)));
}

void Ticker::runDue()
{
    if (!pass_)
        return;
    const Nanoseconds at = now();
    const std::int64_t tick = std::max(grid_.tickAt(at), schedule_.due());
    if (at < grid_.timeOf(tick)) { // woke a hair early after all
        armed_ = kNever;
        arm();
        return;
    }
    schedule_.lastPass = tick;
    schedule_.asks.request = kNever; // this pass answers what was asked; what the pass asks stays
    const Asks asks = pass_(tick);
    if (!pass_) // the pass may have ended the program
        return;
    schedule_.asks.frame = asks.frame;
    schedule_.asks.pointer = asks.pointer;
    armed_ = kNever;
    arm();
}

} // namespace marumi
