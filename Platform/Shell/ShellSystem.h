#pragma once
// What the shell asks of the Linux system: whether a debugger traces the process, the system log,
// and the start-up clock over the system's boot time.
#include <cstdarg>
#include <cstdint>
#include <string_view>

// The tracer's process id from the text of /proc/<pid>/status (its "TracerPid:" line; 0 when no
// tracer). False when the line is missing or is not one decimal number that fits.
[[nodiscard]] bool ParseTracerPid(std::string_view statusText, long& tracerPid);
// Whether a debugger traces this process; false also when the status cannot be read or parsed.
[[nodiscard]] bool IsDebuggerAttached();

// Opens the system log under the program's name (the process id goes with each line).
void OpenSystemLog(const char* identity);
// The engine's print hook while no debugger is attached: writes the line to the system log. The log
// type is not used. Answers true, so the line also reaches standard output.
bool LogToSystemLog(int logType, const char* format, va_list args);

// Where the start-up clock reads: the wall clock and the system's boot time on the wall clock, both
// in microseconds.
struct StartupClockSources
{
    int64_t (*wallClockMicroseconds)() = nullptr;
    int64_t (*bootTimeMicroseconds)() = nullptr;
};
// The system's sources: gettimeofday, and the boot time as the wall clock less the time since boot.
StartupClockSources SystemStartupClockSources();

// Seconds since boot as the wall clock less the boot time. The boot time is read again only when more
// than 33 ms passed on the wall clock since the previous reading (compared unsigned, so also whenever
// the wall clock went backwards): a wall-clock change moves both and leaves the clock going on.
class StartupClock
{
public:
    explicit StartupClock(const StartupClockSources& sources) : m_Sources(sources) {}
    // Seconds since the first call, which remembers the reading and returns 0.
    double SecondsSinceFirstCall();
    int BootTimeReads() const { return m_BootTimeReads; }

private:
    StartupClockSources m_Sources;
    int64_t m_BootTime = 0;
    int64_t m_LastWallClock = 0;
    double m_Base = 0;
    int m_BootTimeReads = 0;
    bool m_Started = false;
};

// The process's start-up clock on the system's sources: seconds since the first call.
double GetTimeSinceStartup();
// The first reading, so that the clock counts from the process start.
void RecordStartupTime();
