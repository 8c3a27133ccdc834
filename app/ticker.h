#pragma once
// A tick every so many milliseconds on a thread of its own, outside Qt's
// event loop.
//
// A wake-up of a Qt program runs the whole loop: the dispatcher's timer
// lists, the timer event through the application's notify, the xcb
// platform's pass with its flush, the posted events. After 125 ms of other
// programs running, little of that code is still in the caches, and it costs
// more than the tick's own work. This thread sleeps in one ppoll and runs the
// tick alone.
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace marumi {

// When the tick after one that fell due at `due` and ran at `now` falls due:
// one period on. A thread that stood still for a whole period or more (a
// suspended machine) starts afresh from `now` rather than catching up with
// a burst of ticks. All three in the same unit.
constexpr std::int64_t nextTickDue(std::int64_t due, std::int64_t now, std::int64_t period)
{
    const std::int64_t next = due + period;
    return next <= now ? now + period : next;
}

class Ticker {
public:
    // Returns false to end the ticks; the thread then ends by itself (stop()
    // still has to be called, to join it).
    using Tick = std::function<bool()>;

    Ticker() = default;
    ~Ticker() { stop(); }
    Ticker(const Ticker &) = delete;
    Ticker &operator=(const Ticker &) = delete;

    // Starts ticking, the first tick one period from now. Returns false when
    // no thread could be made; nothing runs then.
    bool start(std::chrono::milliseconds period, Tick tick);

    // Ends the ticks and returns once none runs any more. Not from a tick.
    void stop();

    bool started() const { return thread_.joinable(); }

private:
    void run(std::chrono::nanoseconds period, const Tick &tick);

    int stopFd_ = -1; // an eventfd; readable once stop() was called
    std::thread thread_;
};

} // namespace marumi
