/*
 * Runs small entry functions on real threads and compares what they saw with what the Thread
 * record reports. Each function gets a probe struct as its user data and stores its findings
 * there; the test reads them after a join or a semaphore, which is what orders the unlocked
 * accesses. The tests of defaults and of the priority mapping start no thread. A running function
 * may still use its record, so a record is joined, destroyed through its waiting destructor, or
 * kept until the process ends.
 */
#include <gtest/gtest.h>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/Semaphore.h"

namespace
{
    // The back pointer lets the entry function query its own record. The name field has 32 bytes,
    // more than the 16 a Linux thread name takes with its terminator.
    struct NameProbe
    {
        Thread* thread;
        char name[32];
        bool runningInside;
    };

    void* ReadOwnName(void* userData)
    {
        NameProbe* probe = static_cast<NameProbe*>(userData);
        pthread_getname_np(pthread_self(), probe->name, sizeof(probe->name));
        // Must be true here: Run sets the flag before it creates the thread, so the entry function
        // cannot get ahead of it.
        probe->runningInside = probe->thread->IsRunning();
        return nullptr;
    }

    std::string CurrentName()
    {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        return name;
    }
}

TEST(Thread, NewThreadIsIdleWithDefaults)
{
    Thread thread;
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.IsQuitSignaled());
    EXPECT_EQ(2, thread.GetPriority());
    EXPECT_EQ(65536u, thread.GetTempAllocatorBlockSize());
    EXPECT_EQ(nullptr, thread.GetName());
    EXPECT_FALSE(thread.GetPlatformThread().HasHandle());
}

TEST(Thread, CarriesItsNameCutTo15Characters)
{
    // On Linux a thread starts with its creator's name, and SetCurrentThreadName returns at once
    // on null, so the unnamed case must end up with the name of the test's own thread.
    const std::string creatorName = CurrentName();
    struct Case { const char* name; std::string expected; };
    const Case cases[] = {
        {"Worker Thread", "Worker Thread"},
        {"VeltoPreload", "VeltoPreload"},
        {"AsyncReadManage", "AsyncReadManage"},  // exactly 15
        {"BackgroundWorker", "BackgroundWorke"}, // 16: cut
        {"AsyncReadManager thread with a long name", "AsyncReadManage"},
        {nullptr, creatorName},                   // unnamed: keeps what it inherited
    };
    for (const Case& c : cases)
    {
        Thread thread;
        thread.SetName(c.name);
        NameProbe probe = {&thread, {}, false};
        thread.Run(&ReadOwnName, &probe);
        thread.WaitForExit(false);
        EXPECT_EQ(c.expected, std::string(probe.name)) << (c.name ? c.name : "(null)");
        EXPECT_TRUE(probe.runningInside);
        EXPECT_FALSE(thread.IsRunning());
        EXPECT_FALSE(thread.GetPlatformThread().HasHandle());
    }
}

// The range is passed in, so the result does not depend on the machine's scheduling policy. For
// priority 1 the midpoint of 1 and 50 is 25.5, cut to 25. Priority 6 lies outside the engine's 0
// to 5 and gets the same pair as 3.
TEST(Thread, PriorityMapsToQualityOfServiceAndSchedulingPriority)
{
    // policy minimum 1, maximum 99, the thread's default priority 50
    struct Case { int priority; int qosClass; int scheduling; };
    const Case cases[] = {
        {0, 0x09, 1},
        {1, 0x11, 25}, // halfway from the minimum to the default, integer division
        {2, 0x15, 50},
        {3, 0x15, 1},
        {4, 0x19, 99},
        {5, 0x21, 99},
        {6, 0x15, 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.qosClass, PlatformThread::QoSClassForPriority(c.priority)) << c.priority;
        EXPECT_EQ(c.scheduling, PlatformThread::SchedulingPriorityFor(c.priority, 1, 99, 50)) << c.priority;
    }
    // Only threads on the system's default stack size get a quality-of-service class.
    EXPECT_TRUE(PlatformThread::UsesQoSClass(0));
    EXPECT_FALSE(PlatformThread::UsesQoSClass(256 * 1024));
}

namespace
{
    struct PriorityProbe
    {
        int policy;
        int schedulingPriority;
    };

    // Reads the policy along with the priority, because the test needs it to look up the minimum
    // and maximum for the expected value.
    void* ReadOwnPriority(void* userData)
    {
        PriorityProbe* probe = static_cast<PriorityProbe*>(userData);
        sched_param param = {};
        pthread_getschedparam(pthread_self(), &probe->policy, &param);
        probe->schedulingPriority = param.sched_priority;
        return nullptr;
    }
}

TEST(Thread, RunsAtTheSchedulingPriorityOfItsEnginePriority)
{
    for (int priority = 0; priority <= 5; ++priority)
    {
        // Zero and an explicit size fall on different sides of UsesQoSClass, yet the scheduling
        // priority has to follow the same formula for both.
        for (size_t stackSize : {size_t(0), size_t(256 * 1024)})
        {
            Thread thread;
            thread.SetPriority(priority);
            PriorityProbe probe = {};
            thread.Run(&ReadOwnPriority, &probe, stackSize);
            int defaultPriority = thread.GetPlatformThread().GetDefaultPriority();
            thread.WaitForExit(false);
            EXPECT_EQ(priority, thread.GetPriority());
            int expected = PlatformThread::SchedulingPriorityFor(priority, sched_get_priority_min(probe.policy),
                                                                 sched_get_priority_max(probe.policy), defaultPriority);
            EXPECT_EQ(expected, probe.schedulingPriority) << "priority " << priority;
        }
    }
}

namespace
{
    // One probe can serve several runs in turn, as long as the test takes the started signal of
    // each run. The rounds counter is touched by the polling thread alone.
    struct QuitProbe
    {
        Thread* thread;
        Semaphore started;
        int rounds = 0;
    };

    void* PollQuit(void* userData)
    {
        QuitProbe* probe = static_cast<QuitProbe*>(userData);
        probe->started.Signal();
        // Nothing but the quit flag ends this loop, so a join without a quit request would block
        // for good.
        while (!probe->thread->IsQuitSignaled())
        {
            ++probe->rounds;
            Thread::Sleep(0);
        }
        return reinterpret_cast<void*>(intptr_t(42));
    }
}

TEST(Thread, WaitForExitSignalsQuitToAPollingThread)
{
    Thread thread;
    QuitProbe probe;
    probe.thread = &thread;
    thread.Run(&PollQuit, &probe);
    probe.started.WaitForSignal();
    EXPECT_TRUE(thread.IsRunning());
    thread.WaitForExit(true);
    EXPECT_FALSE(thread.IsRunning());
    // The flag survives the join; it is the next Run that clears it.
    EXPECT_TRUE(thread.IsQuitSignaled());

    // A second run clears the quit flag again.
    thread.Run(&PollQuit, &probe);
    probe.started.WaitForSignal();
    EXPECT_FALSE(thread.IsQuitSignaled());
    // WaitForExit(false) does not set the flag, so the quit has to be requested by hand before the
    // join.
    thread.SignalQuit();
    thread.WaitForExit(false);
    EXPECT_FALSE(thread.IsRunning());
}

TEST(Thread, DestroyingTheRecordOfARunningThreadWaitsForIt)
{
    // Declared outside the block so that it outlives the thread, which still uses it while the
    // record's destructor requests the quit and joins.
    QuitProbe probe;
    {
        Thread thread;
        probe.thread = &thread;
        thread.Run(&PollQuit, &probe);
        probe.started.WaitForSignal();
    }
    SUCCEED(); // the record outlived its thread: the thread polled it until told to quit
}

namespace
{
    struct SelfJoinProbe
    {
        Thread* thread;
        Semaphore created;
        Semaphore done;
        // Starts true, so the check fails unless JoinSelf really stores false.
        bool hadHandleAfter = true;
    };

    void* JoinSelf(void* userData)
    {
        SelfJoinProbe* probe = static_cast<SelfJoinProbe*>(userData);
        probe->created.WaitForSignal(); // Run has recorded the handle
        probe->thread->WaitForExit(false);
        probe->hadHandleAfter = probe->thread->GetPlatformThread().HasHandle();
        probe->done.Signal();
        return nullptr;
    }
}

TEST(Thread, JoiningItselfPostsBothMessagesAndClearsTheHandle)
{
    // Nobody can join this thread afterwards, so its record stays alive until the process ends:
    // the thread still touches it after the test.
    static std::vector<std::unique_ptr<Thread>> s_Records;
    s_Records.emplace_back(new Thread);
    Thread& thread = *s_Records.back();
    thread.SetName("SelfJoiner");
    SelfJoinProbe probe;
    probe.thread = &thread;

    // Capturing begins before the run and ends after the done signal, so both messages fall inside
    // it.
    testing::internal::CaptureStdout();
    thread.Run(&JoinSelf, &probe);
    probe.created.Signal();
    probe.done.WaitForSignal();
    std::string output = testing::internal::GetCapturedStdout();

    EXPECT_NE(std::string::npos, output.find("***Thread 'SelfJoiner' tried to join itself!***")) << output;
    EXPECT_NE(std::string::npos, output.find("Error joining threads: ")) << output;
    EXPECT_FALSE(probe.hadHandleAfter);
    EXPECT_FALSE(thread.GetPlatformThread().HasHandle());
}

TEST(Thread, SleepWaitsAtLeastTheGivenFractionOfASecond)
{
    auto start = std::chrono::steady_clock::now();
    // Splits into 0 whole seconds and 2,500 microseconds, so it is the fractional part that gets
    // tested.
    Thread::Sleep(0.0025);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::microseconds(2500));
}
