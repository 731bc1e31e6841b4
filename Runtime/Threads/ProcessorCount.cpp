/*
 * Counts processors from the affinity mask on Linux and from sysconf otherwise.
 */
#include "Runtime/Threads/ProcessorCount.h"

#include <sched.h>
#include <unistd.h>

int UsableProcessorCount()
{
#ifdef __linux__
    cpu_set_t mask;
    CPU_ZERO(&mask);
    // An empty mask falls through too, keeping the result positive.
    if (sched_getaffinity(0, sizeof(mask), &mask) == 0 && CPU_COUNT(&mask) > 0)
        return CPU_COUNT(&mask);
#endif
    return MachineProcessorCount();
}

int MachineProcessorCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? int(count) : 1;
}
