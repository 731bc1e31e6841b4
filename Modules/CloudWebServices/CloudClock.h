#pragma once
// The cloud services' two clocks: seconds since start-up (timers: flush, retry, pause) and seconds
// since 1970 (block ids, "ts", session expiry). Every cloud file reads time through these two
// functions only, so that a test can move time by setting the one clock record below; the real
// clocks are a monotonic clock that starts with the process and the system's wall clock.
#include <cstdint>

namespace VeltoEngine
{
namespace CloudWebService
{
    struct CloudClock
    {
        double (*secondsSinceStartup)();
        double (*secondsSince1970)();
    };

    double GetCloudTimeSinceStartup();
    double GetCloudTimeSince1970();
    // Milliseconds since 1970, as event time stamps carry them.
    uint64_t GetCloudTimeSince1970Milliseconds();

    // Replaces both clocks (a null member keeps the real one); null puts the real clocks back.
    // Called from the main thread while no cloud service is started, or with clock functions that
    // are themselves safe to read from any thread.
    void SetCloudClock(const CloudClock* clock);
}
}
