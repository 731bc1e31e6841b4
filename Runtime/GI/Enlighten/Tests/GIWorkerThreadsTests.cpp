// The GI worker threads: their count from the CPU-usage share, and the thread group the kit runs its
// jobs on (named threads, one job per thread per run, the limiter, restarts and the start line).
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Runtime/GI/Enlighten/GIWorkerThreads.h"
#include "Runtime/Utilities/CoreServices.h"

namespace
{
    std::mutex s_GIWorkerPrintLock;
    std::vector<std::string> s_GIWorkerPrints;

    bool GIWorkerCapturePrint(int, const char* format, va_list args)
    {
        char text[512];
        vsnprintf(text, sizeof(text), format, args);
        std::lock_guard<std::mutex> lock(s_GIWorkerPrintLock);
        s_GIWorkerPrints.push_back(text);
        return false;
    }

    // What one job saw: the thread it ran on, that thread's name, and its steps.
    struct GIWorkerProbe
    {
        std::atomic<int> steps{0};
        int stepsWanted = 1;
        pthread_t thread{};
        std::string name;
        int32_t index = -1;
    };

    // The kit's worker object stands for the test's probe.
    bool GIWorkerProbeStep(Enlighten::MultithreadCpuWorker* worker, int32_t threadIndex)
    {
        GIWorkerProbe& probe = *reinterpret_cast<GIWorkerProbe*>(worker);
        probe.thread = pthread_self();
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        probe.name = name;
        probe.index = threadIndex;
        return ++probe.steps < probe.stepsWanted;
    }

    class GIWorkerStopAfter : public Enlighten::IUpdateLimiter
    {
    public:
        explicit GIWorkerStopAfter(int tests) : m_Left(tests) {}
        bool ShouldStop() override { return --m_Left <= 0; }

    private:
        std::atomic<int> m_Left;
    };

    class GIWorkerThreadsTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Saved = GetCoreServices();
            CoreServices services = m_Saved;
            services.logPrintHook = &GIWorkerCapturePrint;
            InstallCoreServices(services);
            std::lock_guard<std::mutex> lock(s_GIWorkerPrintLock);
            s_GIWorkerPrints.clear();
        }
        void TearDown() override { InstallCoreServices(m_Saved); }

        int PrintCount(const std::string& prefix)
        {
            std::lock_guard<std::mutex> lock(s_GIWorkerPrintLock);
            int count = 0;
            for (const std::string& line : s_GIWorkerPrints)
                count += line.rfind(prefix, 0) == 0 ? 1 : 0;
            return count;
        }

        // Runs one job per thread and answers what each saw.
        static void RunProbes(HLRTThreadGroup& group, std::vector<GIWorkerProbe>& probes, Enlighten::IUpdateLimiter* limiter = nullptr)
        {
            std::vector<Enlighten::ThreadGroupJob> jobs(size_t(group.GetNumThreads()));
            for (size_t i = 0; i < jobs.size(); ++i)
                jobs[i] = Enlighten::ThreadGroupJob{reinterpret_cast<Enlighten::MultithreadCpuWorker*>(&probes[i]), limiter, int32_t(i)};
            group.RunJobs(jobs.data());
        }

        CoreServices m_Saved;
    };
}

TEST(GIWorkerThreadCountTest, UsageSharesOfTheProcessors)
{
    struct Case
    {
        int usage;
        uint32_t processors;
        int threads;
    };
    const Case cases[] = {
        {25, 4, 1}, {50, 4, 2}, {75, 4, 3}, {100, 4, 4},  // a share of four processors
        {75, 2, 1},                                       // 1.5 truncates to one
        {0, 4, 1}, {-20, 4, 1},                           // no share still runs one thread
        {150, 4, 4}, {100000, 6, 6},                      // never more than the processors
        {100, 1, 1}, {50, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.threads, ComputeThreadCountForUsage(c.usage, c.processors)) << c.usage << "% of " << c.processors;
}

TEST_F(GIWorkerThreadsTest, EveryJobRunsOnItsOwnNamedWorker)
{
    HLRTThreadGroup* group = HLRTThreadGroup::Create(3, &GIWorkerProbeStep);
    ASSERT_NE(nullptr, group);
    group->CreateThreads();
    EXPECT_EQ(1, PrintCount("Setting up 3 worker threads for Enlighten.\n"));

    for (int run = 0; run < 2; ++run)
    {
        std::vector<GIWorkerProbe> probes(3);
        for (GIWorkerProbe& probe : probes)
            probe.stepsWanted = 4;
        RunProbes(*group, probes);
        // RunJobs returned, so every job is finished: all steps done, each on a thread of its own.
        std::set<pthread_t> threads;
        for (size_t i = 0; i < probes.size(); ++i)
        {
            EXPECT_EQ(4, probes[i].steps.load()) << "job " << i;
            EXPECT_EQ("EnlightenWorker", probes[i].name);
            EXPECT_EQ(int32_t(i), probes[i].index);
            EXPECT_EQ(0, pthread_equal(probes[i].thread, pthread_self()));
            threads.insert(probes[i].thread);
        }
        EXPECT_EQ(3u, threads.size()) << "run " << run;
    }
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_NE(nullptr, group->GetThread(i));
        EXPECT_EQ(1, group->GetThread(i)->GetPriority());
    }
    EXPECT_EQ(3, PrintCount("  Thread -> id: "));
    group->Release();
}

TEST_F(GIWorkerThreadsTest, TheLimiterEndsAJobBetweenSteps)
{
    HLRTThreadGroup* group = HLRTThreadGroup::Create(1, &GIWorkerProbeStep);
    group->CreateThreads();
    std::vector<GIWorkerProbe> probes(1);
    probes[0].stepsWanted = 100;
    GIWorkerStopAfter limiter(3);
    RunProbes(*group, probes, &limiter);
    EXPECT_EQ(3, probes[0].steps.load());
    group->Release();
}

TEST_F(GIWorkerThreadsTest, RestartingStopsTheOldThreadsAndLogsEachBuild)
{
    HLRTThreadGroup* group = HLRTThreadGroup::Create(2, &GIWorkerProbeStep);
    group->CreateThreads();
    group->CreateThreads();
    EXPECT_EQ(2, PrintCount("Setting up 2 worker threads for Enlighten.\n"));
    ASSERT_NE(nullptr, group->GetThread(1));
    EXPECT_TRUE(group->GetThread(1)->IsRunning());
    std::vector<GIWorkerProbe> probes(2);
    RunProbes(*group, probes);
    EXPECT_EQ(1, probes[0].steps.load());
    EXPECT_EQ(1, probes[1].steps.load());

    group->DestroyThreads();
    EXPECT_EQ(nullptr, group->GetThread(0));
    EXPECT_EQ(nullptr, group->GetThread(1));
    // Stopped twice (here and on release) is harmless.
    group->Release();
}
