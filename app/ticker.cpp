#include "app/ticker.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace marumi {

namespace {
std::int64_t nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}
} // namespace

bool Ticker::start(std::chrono::milliseconds period, Tick tick)
{
    if (thread_.joinable())
        return false;
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0)
        return false;
    try {
        thread_ = std::thread([this, period, tick = std::move(tick)] { run(period, tick); });
    } catch (const std::system_error &) {
        close(stopFd_);
        stopFd_ = -1;
        return false;
    }
    pthread_setname_np(thread_.native_handle(), "marumi2 ticks");
    return true;
}

void Ticker::stop()
{
    if (!thread_.joinable())
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(stopFd_, &one, sizeof one);
    thread_.join();
    close(stopFd_);
    stopFd_ = -1;
}

void Ticker::run(std::chrono::nanoseconds period, const Tick &tick)
{
    const std::int64_t step = period.count();
    std::int64_t due = nowNs() + step;
    for (;;) {
        // A tick late already still looks whether it is to stop.
        const std::int64_t wait = std::max<std::int64_t>(due - nowNs(), 0);
        const timespec timeout{time_t(wait / 1'000'000'000), long(wait % 1'000'000'000)};
        pollfd stopping{stopFd_, POLLIN, 0};
        const int ready = ppoll(&stopping, 1, &timeout, nullptr);
        if (ready > 0 || (ready < 0 && errno != EINTR))
            return;
        const std::int64_t now = nowNs();
        if (now < due)
            continue; // woke a little early, or for a signal
        if (!tick())
            return;
        due = nextTickDue(due, now, step);
    }
}

} // namespace marumi
