#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <syslog.h>
#include <thread>

#include "Platform/Shell/ShellNotificationCenter.h"
#include "Platform/Shell/ShellSystem.h"

namespace
{
    bool SystemLogLine(const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        const bool printAlso = LogToSystemLog(0, format, args);
        va_end(args);
        return printAlso;
    }

    // The injected wall clock and boot time (microseconds) of the start-up clock tests.
    int64_t g_InjectedWallClock = 0;
    int64_t g_InjectedBootTime = 0;
    int64_t InjectedWallClock() { return g_InjectedWallClock; }
    int64_t InjectedBootTime() { return g_InjectedBootTime; }
}

TEST(DebuggerDetectionTest, TheTracerPidIsReadDefensively)
{
    struct Case
    {
        const char* status;
        bool parsed;
        long tracer;
    };
    const Case cases[] = {
        {"Name:\tvelto\nState:\tR (running)\nTracerPid:\t0\nUid:\t0\t0\t0\t0\n", true, 0},
        {"Name:\tvelto\nTracerPid:\t4711\n", true, 4711},
        {"TracerPid:  17", true, 17},            // last line without a newline, spaces
        {"TracerPid:\t9\r\n", true, 9},
        {"Name:\tvelto\nUid:\t0\n", false, 0},  // no such line
        {"", false, 0},
        {"TracerPid:\t\n", false, 0},            // no value
        {"TracerPid:\t-1\n", false, 0},
        {"TracerPid:\t12x\n", false, 0},
        {"TracerPid:\t1 2\n", false, 0},
        {"TracerPid:\t99999999999999999999999999\n", false, 0},  // does not fit
        {"NotTracerPid:\t5\n", false, 0},        // the key starts a line
        {"Name:\tTracerPid: 5\n", false, 0},
        {"TracerPid", false, 0},
    };
    for (const Case& c : cases)
    {
        long tracer = -5;
        EXPECT_EQ(c.parsed, ParseTracerPid(c.status, tracer)) << c.status;
        if (c.parsed)
        {
            EXPECT_EQ(c.tracer, tracer) << c.status;
        }
    }

    // This process, as its own status tells.
    std::ifstream file("/proc/self/status");
    std::stringstream text;
    text << file.rdbuf();
    long tracer = 0;
    ASSERT_TRUE(ParseTracerPid(text.str(), tracer));
    EXPECT_EQ(tracer != 0, IsDebuggerAttached());
}

// The system log takes the line (with LOG_PERROR the system's syslog also copies it to standard
// error, where the test reads it) and the sink answers true, so standard output gets it as well.
TEST(SystemLogTest, LinesGoToTheSystemLogAndOnToStandardOutput)
{
    openlog("velto-shell-test", LOG_PERROR, LOG_USER);
    ::testing::internal::CaptureStderr();
    const bool printAlso = SystemLogLine("engine line %d of %s\n", 7, "seven");
    const std::string copied = ::testing::internal::GetCapturedStderr();
    closelog();
    EXPECT_TRUE(printAlso);
    EXPECT_NE(std::string::npos, copied.find("velto-shell-test")) << copied;
    EXPECT_NE(std::string::npos, copied.find("engine line 7 of seven")) << copied;
}

// The clock is the wall clock less the boot time; the boot time is read again only after more than
// 33 ms of wall clock, or when the wall clock went backwards.
TEST(StartupClockTest, BootTimeIsReadAgainOnlyAfterThirtyThreeMilliseconds)
{
    StartupClockSources sources;
    sources.wallClockMicroseconds = &InjectedWallClock;
    sources.bootTimeMicroseconds = &InjectedBootTime;
    StartupClock clock(sources);
    g_InjectedWallClock = 1000000000;
    g_InjectedBootTime = 10000000;
    EXPECT_EQ(0.0, clock.SecondsSinceFirstCall());
    EXPECT_EQ(1, clock.BootTimeReads());

    struct Step
    {
        const char* what;
        int64_t wallAdvance;      // microseconds on the wall clock since the previous reading
        int64_t bootTimeChange;   // how the system's boot time on the wall clock moved
        bool reread;
        double seconds;           // since the first call
    };
    const Step steps[] = {
        // The wall clock set an hour ahead: the boot time moves with it and the clock goes on.
        {"0.5 s later, wall clock changed", 3600000000 + 500000, 3600000000, true, 0.5},
        {"10 ms later: the cached boot time", 10000, 0, false, 0.51},
        {"a boot-time change inside 33 ms is not seen", 20000, 5000000, false, 0.53},
        {"exactly 33 ms: still cached", 33000, 0, false, 0.563},
        {"33.001 ms: read again", 33001, 0, true, 0.596001 - 5.0},
        {"the wall clock went back 1 ms: read again", -1000 - 3600000000, -3600000000, true, 0.595001 - 5.0},
    };
    int reads = 1;
    for (const Step& step : steps)
    {
        g_InjectedWallClock += step.wallAdvance;
        g_InjectedBootTime += step.bootTimeChange;
        const double seconds = clock.SecondsSinceFirstCall();
        reads += step.reread ? 1 : 0;
        EXPECT_EQ(reads, clock.BootTimeReads()) << step.what;
        EXPECT_NEAR(step.seconds, seconds, 1e-6) << step.what;
    }
}

TEST(StartupClockTest, TheProcessClockCountsFromItsFirstReading)
{
    RecordStartupTime();
    const auto before = std::chrono::steady_clock::now();
    const double first = GetTimeSinceStartup();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double second = GetTimeSinceStartup();
    const double around = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    EXPECT_GE(first, 0.0);
    EXPECT_GE(second - first, 0.045);
    // In seconds, and never more than the time that passed around the two readings, however long.
    EXPECT_LE(second - first, around + 1e-3);
}

TEST(ShellNotificationCenterTest, ObserversOfTheNameRunInRegistrationOrder)
{
    ShellNotificationCenter center;
    std::vector<std::string> seen;
    const int sender = 0;
    center.AddObserver("kVeltoOnOpenURL", [&](const ShellNotification& n) {
        const auto url = n.userInfo.find("url");
        seen.push_back("first " + (url != n.userInfo.end() ? url->second : "") + (n.object == &sender ? " from sender" : ""));
    });
    center.AddObserver("kVeltoDidReceiveLocalNotification", [&](const ShellNotification&) { seen.push_back("other name"); });
    const int second = center.AddObserver("kVeltoOnOpenURL", [&](const ShellNotification&) { seen.push_back("second"); });
    ShellNotification notification;
    notification.name = "kVeltoOnOpenURL";
    notification.object = &sender;
    notification.userInfo["url"] = "velto://level";
    center.Post(notification);
    EXPECT_EQ((std::vector<std::string>{"first velto://level from sender", "second"}), seen);

    center.RemoveObserver(second);
    seen.clear();
    center.Post("kVeltoOnOpenURL", nullptr);
    EXPECT_EQ((std::vector<std::string>{"first "}), seen);
    EXPECT_EQ(2, center.ObserverCount());
    center.Post("nobody listens", nullptr);
    EXPECT_EQ(1u, seen.size());
}

// Observers that change the list while a post runs: one removed is not called any more, one added
// runs from the next post on, and a post from inside an observer reaches everyone.
TEST(ShellNotificationCenterTest, ObserversMayChangeTheListWhileAPostRuns)
{
    ShellNotificationCenter center;
    std::vector<std::string> seen;
    int later = 0;
    center.AddObserver("change", [&](const ShellNotification&) {
        seen.push_back("remover");
        center.RemoveObserver(later);
        center.AddObserver("change", [&](const ShellNotification&) { seen.push_back("added"); });
        center.Post("nested", nullptr);
    });
    later = center.AddObserver("change", [&](const ShellNotification&) { seen.push_back("removed"); });
    center.AddObserver("nested", [&](const ShellNotification&) { seen.push_back("nested"); });
    center.Post("change", nullptr);
    EXPECT_EQ((std::vector<std::string>{"remover", "nested"}), seen);
    EXPECT_EQ(3, center.ObserverCount());
    seen.clear();
    center.RemoveObserver(1);
    center.Post("change", nullptr);
    EXPECT_EQ((std::vector<std::string>{"added"}), seen);
    EXPECT_EQ(&ShellNotificationCenter::Default(), &ShellNotificationCenter::Default());
}
