#pragma once
// The processor time the whole process has used so far (user and system, every thread's), in
// seconds: what a frame's timing reads before and after it.
#include <sys/resource.h>

inline double ProcessProcessorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}
