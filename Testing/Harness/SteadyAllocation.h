#pragma once
// What a steady loop allocates, read from an allocation counter that counts the allocations of every
// thread of the process (such as the managed collector's). Another thread may allocate once while
// the loop runs (a worker, the collector's own bookkeeping, a cache that grows at a threshold): the
// loop is measured in up to three windows and the fewest bytes of them count. An allocation the loop
// makes itself on every pass shows in every window.
#include <algorithm>
#include <cstdint>
#include <limits>

template <typename Counter, typename Loop>
uint64_t FewestBytesAllocated(Counter&& counter, Loop&& loop)
{
    uint64_t fewest = std::numeric_limits<uint64_t>::max();
    for (int window = 0; window < 3 && fewest != 0; ++window)
    {
        const uint64_t before = counter();
        loop();
        fewest = std::min<uint64_t>(fewest, counter() - before);
    }
    return fewest;
}
