#include "app/pass_driver.h"

#include <algorithm>
#include <chrono>

namespace marumi {

PassDriver::PassDriver(QObject *parent) : QObject(parent)
{
    timer_.setParent(this); // a member, and a child so that it can be found by name
    timer_.setObjectName(QStringLiteral("Timer1"));
    timer_.setSingleShot(true);
    // Not a millisecond early: a pass must not run before its tick.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &PassDriver::runDue);
}

Nanoseconds PassDriver::now()
{
    return std::chrono::steady_clock::now().time_since_epoch();
}

void PassDriver::start(Pass pass, const PassWants &wants)
{
    const Nanoseconds at = now();
    grid_ = TickGrid(at);
    pass_ = std::move(pass);
    last_ = 0;
    scheduleAt(nextPassTick(grid_, 0, at, wants));
}

void PassDriver::stop()
{
    timer_.stop();
    pass_ = nullptr;
}

void PassDriver::requestPass()
{
    if (!pass_)
        return;
    const std::int64_t next = std::max(grid_.tickAt(now()) + 1, last_ + 1);
    if (!timer_.isActive() || next < due_)
        scheduleAt(next);
}

void PassDriver::scheduleAt(std::int64_t tick)
{
    due_ = tick;
    everyTick_ = false;
    timer_.setSingleShot(true);
    const Nanoseconds wait = grid_.timeOf(tick) - now();
    // Rounded up: a timer in whole milliseconds must not fire before the tick.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(wait, Nanoseconds(0)));
    timer_.start(int(std::min<std::int64_t>(ms.count(), 24 * 3600 * 1000)));
}

void PassDriver::runDue()
{
    if (!pass_)
        return;
    const Nanoseconds at = now();
    // A late timer (a busy machine, a suspend) draws the tick it is now,
    // never a burst of the ticks it missed.
    const std::int64_t tick = std::max(grid_.tickAt(at), due_);
    if (at < grid_.timeOf(tick)) { // woke a hair early after all
        scheduleAt(tick);
        return;
    }
    last_ = tick;
    const PassWants wants = pass_(tick);
    if (!pass_) // the pass may have ended the program
        return;
    const std::int64_t next = nextPassTick(grid_, tick, now(), wants);
    if (next == tick + 1 && at - grid_.timeOf(tick) < kEveryTickSlack) {
        // Pass after pass (the pointer in motion): a timer that repeats
        // every period, started just after this tick, keeps firing just
        // after each next one, and is not set again at every pass.
        due_ = next;
        if (!everyTick_) {
            everyTick_ = true;
            timer_.setSingleShot(false);
            timer_.start(int(std::chrono::duration_cast<std::chrono::milliseconds>(TickGrid::kPeriod).count()));
        }
        return;
    }
    scheduleAt(next);
}

} // namespace marumi
