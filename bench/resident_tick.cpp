// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
// A process with no toolkit at all, woken every MS milliseconds by a timerfd,
// that does nothing when woken, holding MB megabytes of its own memory
// resident, in 4 KiB pages, or in 2 MiB pages with "huge". Beside a Qt
// program at the same rate it shows how much of a wake-up's cost is the
// number of pages the process holds rather than its work (bench/wake_floor).
//
// usage: bench_resident_tick MS [MB [huge]]
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include "bench/wake_every.h"

int main(int argc, char *argv[])
{
    const int tick = argc > 1 ? std::atoi(argv[1]) : 0;
    const std::size_t megabytes = argc > 2 ? std::size_t(std::atoi(argv[2])) : 0;
    const bool huge = argc > 3 && std::strcmp(argv[3], "huge") == 0;
    if (tick <= 0)
        return 2;
    if (megabytes > 0) {
        constexpr std::uintptr_t hugePage = 2u << 20;
        const std::size_t size = megabytes << 20;
        void *mapped = mmap(nullptr, size + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return 1;
        // start on a huge page's boundary, so that every 2 MiB of it can be one
        auto *memory = reinterpret_cast<char *>((reinterpret_cast<std::uintptr_t>(mapped) + hugePage - 1) & ~(hugePage - 1));
        // small pages, like a program's heap and libraries, unless asked
        madvise(memory, size, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
        std::memset(memory, 1, size);
    }
    wakeEvery(tick);
}
