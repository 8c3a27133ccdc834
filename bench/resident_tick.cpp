// A process with no toolkit at all, woken every MS milliseconds by a timerfd,
// that does nothing when woken, holding MB megabytes of its own memory
// resident in 4 KiB pages. Beside a Qt program at the same rate it shows how
// much of a wake-up's cost is the size of the process, not its work
// (bench/wake_floor).
//
// usage: bench_resident_tick MS [MB]
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include "bench/wake_every.h"

int main(int argc, char *argv[])
{
    const int tick = argc > 1 ? std::atoi(argv[1]) : 0;
    const std::size_t megabytes = argc > 2 ? std::size_t(std::atoi(argv[2])) : 0;
    if (tick <= 0)
        return 2;
    if (megabytes > 0) {
        const std::size_t size = megabytes << 20;
        void *memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return 1;
        madvise(memory, size, MADV_NOHUGEPAGE); // small pages, like a program's heap and libraries
        std::memset(memory, 1, size);
    }
    wakeEvery(tick);
}
