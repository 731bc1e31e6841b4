#include "Modules/CloudWebServices/CloudClock.h"

#include <atomic>
#include <chrono>

namespace VeltoEngine
{
namespace CloudWebService
{
    namespace
    {
        const std::chrono::steady_clock::time_point s_CloudClockStart = std::chrono::steady_clock::now();

        double RealCloudSinceStartup()
        {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - s_CloudClockStart).count();
        }

        double RealCloudSince1970()
        {
            return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        }

        // Read from the scheduler threads and web-request workers while the main thread may set them.
        std::atomic<double (*)()> s_CloudSinceStartup{&RealCloudSinceStartup};
        std::atomic<double (*)()> s_CloudSince1970{&RealCloudSince1970};
    }

    double GetCloudTimeSinceStartup() { return s_CloudSinceStartup.load(std::memory_order_acquire)(); }

    double GetCloudTimeSince1970() { return s_CloudSince1970.load(std::memory_order_acquire)(); }

    uint64_t GetCloudTimeSince1970Milliseconds()
    {
        const double seconds = GetCloudTimeSince1970();
        return seconds <= 0.0 ? 0 : uint64_t(seconds * 1000.0);
    }

    void SetCloudClock(const CloudClock* clock)
    {
        s_CloudSinceStartup.store(clock != nullptr && clock->secondsSinceStartup != nullptr ? clock->secondsSinceStartup : &RealCloudSinceStartup,
                                  std::memory_order_release);
        s_CloudSince1970.store(clock != nullptr && clock->secondsSince1970 != nullptr ? clock->secondsSince1970 : &RealCloudSince1970,
                               std::memory_order_release);
    }
}
}
