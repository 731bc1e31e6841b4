/*
 * Reads /proc for a tracer, forwards print lines to syslog and runs a clock that counts from its
 * first call. StartupClock takes its time sources as function pointers and does no locking;
 * GetTimeSinceStartup guards one shared instance with a mutex. RecordStartupTime sets the zero
 * point if it is called before any other reading.
 */
#include "Platform/Shell/ShellSystem.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <sys/time.h>
#include <syslog.h>

bool ParseTracerPid(std::string_view statusText, long& tracerPid)
{
    static constexpr std::string_view kKey = "TracerPid:";
    size_t at = 0;
    while (at < statusText.size())
    {
        size_t end = statusText.find('\n', at);
        if (end == std::string_view::npos)
            end = statusText.size();
        std::string_view line = statusText.substr(at, end - at);
        // After a last line without a newline this is one past the size, which ends the loop.
        at = end + 1;
        if (line.substr(0, kKey.size()) != kKey)
            continue;
        line.remove_prefix(kKey.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.remove_suffix(1);
        // Digits only (an unsigned parse takes no sign), all of them, and a value that fits.
        unsigned long value = 0;
        const char* last = line.data() + line.size();
        const std::from_chars_result parsed = std::from_chars(line.data(), last, value);
        // "1234" is accepted; an empty value fails in from_chars, and "12 34" stops short of last.
        // tracerPid is written only on success.
        if (parsed.ec != std::errc() || parsed.ptr != last || value > (unsigned long)LONG_MAX)
            return false;
        tracerPid = long(value);
        return true;
    }
    return false;
}

bool IsDebuggerAttached()
{
    FILE* file = std::fopen("/proc/self/status", "r");
    if (file == nullptr)
        return false;
    // The status file is a few kilobytes; reading stops at a bound whatever it claims.
    std::string text;
    char buffer[4096];
    size_t read = 0;
    while (text.size() < (1u << 20) && (read = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, read);
    std::fclose(file);
    long tracer = 0;
    return ParseTracerPid(text, tracer) && tracer != 0;
}

void OpenSystemLog(const char* identity) { openlog(identity, LOG_PID, LOG_USER); }

bool LogToSystemLog(int logType, const char* format, va_list args)
{
    (void)logType;  // every line goes at one level
    // This uses up args, so a caller that needs them again must make a va_copy beforehand.
    vsyslog(LOG_INFO, format, args);
    return true;
}

namespace
{
    int64_t SystemWallClockMicroseconds()
    {
        timeval now;
        gettimeofday(&now, nullptr);
        return int64_t(now.tv_sec) * 1000000 + now.tv_usec;
    }

    int64_t SystemBootTimeMicroseconds()
    {
        timespec sinceBoot;
        clock_gettime(CLOCK_BOOTTIME, &sinceBoot);
        // With the wall clock at 1000 s and 400 s since boot, the boot time is 600 s.
        return SystemWallClockMicroseconds() - (int64_t(sinceBoot.tv_sec) * 1000000 + sinceBoot.tv_nsec / 1000);
    }
}

StartupClockSources SystemStartupClockSources()
{
    StartupClockSources sources;
    sources.wallClockMicroseconds = &SystemWallClockMicroseconds;
    sources.bootTimeMicroseconds = &SystemBootTimeMicroseconds;
    return sources;
}

double StartupClock::SecondsSinceFirstCall()
{
    const int64_t wall = m_Sources.wallClockMicroseconds();
    // A step back of 1 microsecond gives -1, which is huge as uint64_t and so forces a new
    // reading.
    if (!m_Started || uint64_t(wall - m_LastWallClock) > 33000u)
    {
        m_BootTime = m_Sources.bootTimeMicroseconds();
        ++m_BootTimeReads;
    }
    // Stored on every call, so the 33 ms are measured between neighbouring calls, not from the
    // last boot-time reading.
    m_LastWallClock = wall;
    const double sinceBoot = double(wall - m_BootTime) / 1e6;
    if (!m_Started)
    {
        m_Started = true;
        m_Base = sinceBoot;
        return 0.0;
    }
    return sinceBoot - m_Base;
}

double GetTimeSinceStartup()
{
    // Read from the main thread and from workers.
    static std::mutex mutex;
    static StartupClock clock(SystemStartupClockSources());
    std::lock_guard<std::mutex> lock(mutex);
    return clock.SecondsSinceFirstCall();
}

void RecordStartupTime() { (void)GetTimeSinceStartup(); }
