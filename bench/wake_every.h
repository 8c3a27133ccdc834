// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// Sleeps in poll on a timerfd that fires every `ms` milliseconds, and does
// nothing when woken; never returns. The woken thread of bench/wake_floor's
// references.
#include <cstdint>

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

[[noreturn]] inline void wakeEvery(int ms)
{
    const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    itimerspec every{};
    every.it_interval.tv_sec = ms / 1000;
    every.it_interval.tv_nsec = long(ms % 1000) * 1000000L;
    every.it_value = every.it_interval;
    timerfd_settime(fd, 0, &every, nullptr);
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        poll(&wait, 1, -1);
        std::uint64_t expirations = 0;
        if (read(fd, &expirations, sizeof expirations) < 0)
            continue;
    }
}
