/*
 * Checks asynchronous GPU readback and frame statistics against test devices rather than a real
 * driver. The readback tests hand records to a manager whose updates poll the current device; a
 * recording device notes the polls and deletions and lets a test pick which readback completes.
 * The statistics tests feed draws and a hand-set clock into the counters and compare the sums.
 * Both rely on process-wide hooks, the current device and the player loop services, which a
 * fixture or a guard object installs and takes back.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "Runtime/GfxDevice/AsyncReadbackManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"

namespace
{
    // The clock service is a plain function pointer and can't carry state, so the time lives here.
    // Nothing resets it between tests, so a timing test has to set it before the first start or
    // end it measures.
    double s_Clock = 0.0;
    double Clock() { return s_Clock; }

    struct ClockInstalled
    {
        // Initialized before the constructor body runs, so it holds the services as they were
        // before the install. The guard has to outlive the code that reads the clock, because its
        // destructor puts this set back.
        PlayerLoopServices saved = GetPlayerLoopServices();
        ClockInstalled()
        {
            // Starts from a full copy and replaces just the time source, so the other services
            // stay as they were.
            PlayerLoopServices services = saved;
            services.getTimeSinceStartup = &Clock;
            InstallPlayerLoopServices(services);
        }
        ~ClockInstalled() { InstallPlayerLoopServices(saved); }
    };

    // Records each poll; a poll finishes a readback when its data is in `finishing` (or always when
    // waiting).
    class ReadbackDevice : public TestGfxDevice
    {
    public:
        ReadbackDevice() : TestGfxDevice(kGfxRendererOpenGLES3x) {}
        struct Poll
        {
            GfxAsyncReadbackData* data;
            bool wait;
        };
        std::vector<Poll> polls;
        // Borrowed pointers: a test names here the records that the next poll should turn to state
        // 0, which means complete.
        std::vector<GfxAsyncReadbackData*> finishing;
        std::vector<GfxAsyncReadbackData*> deleted;
        void UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait) override
        {
            polls.push_back({data, wait});
            for (GfxAsyncReadbackData* f : finishing)
                if (f == data || wait)
                    data->state = 0;
        }
        void DeleteAsyncReadbackData(GfxAsyncReadbackData* data) override
        {
            // Noted before the base class deletes the record. Tests compare the stored pointer by
            // address and must not read through it afterwards.
            deleted.push_back(data);
            TestGfxDevice::DeleteAsyncReadbackData(data);
        }
    };

    // The default operations never read the request.
    const AsyncReadbackRequestDesc& AnyRequest()
    {
        alignas(16) static char storage[64];
        return *reinterpret_cast<const AsyncReadbackRequestDesc*>(storage);
    }

    // State 1 means in progress and 0 means complete. Without the write the record would keep the
    // 2147483647 that the base test device gives a new one.
    GfxAsyncReadbackData* InProgress(GfxDevice& device)
    {
        GfxAsyncReadbackData* data = device.CreateAsyncReadbackData();
        data->state = 1;
        return data;
    }

    class AsyncReadbackManagerTest : public testing::Test
    {
    protected:
        void SetUp() override { SetGfxDeviceForTests(&device); }
        // Runs after the test body, so a manager local to the body is destroyed while the device
        // is still installed and can still delete its records.
        void TearDown() override { SetGfxDeviceForTests(nullptr); }
        ReadbackDevice device;
    };
}

TEST(GfxDeviceReadback, DevicesWithoutReadbackRefuseRequestsWithOneMessage)
{
    TestGfxDevice device(kGfxRendererOpenGLES3x);
    GfxAsyncReadbackData* data = device.CreateAsyncReadbackData();
    ASSERT_NE(nullptr, data);
    // INT_MAX marks a record on a device that has no readback, distinct from 1 for in progress and
    // 0 for complete.
    EXPECT_EQ(2147483647, data->state);
    {
        // A null record is passed over without a message. The inner scope limits this capture to
        // the one call.
        GfxLogCapture capture;
        device.RequestAsyncReadback(nullptr, AnyRequest());
        EXPECT_EQ("", capture.Text());
    }
    // Moves the state off its initial value; otherwise the check for 2147483647 below would pass
    // even if the request left the record untouched.
    data->state = 1;
    GfxLogCapture capture;
    device.RequestAsyncReadback(data, AnyRequest());
    EXPECT_TRUE(capture.Contains("This GfxDevice does not support asynchronous readback"));
    EXPECT_EQ(2147483647, data->state);
    device.DeleteAsyncReadbackData(data);
    device.DeleteAsyncReadbackData(nullptr);
}

TEST(GfxDeviceStats, SavedCountersComeBackAfterUncountedDrawsAndTheScreenEstimateStays)
{
    TestGfxDevice device(kGfxRendererOpenGLES3x);
    // Refers to the device's own statistics, so the expectations below see each change without
    // fetching them again.
    const GfxDeviceStats& stats = device.GetFrameStats();
    EXPECT_EQ(64, stats.screen.width);
    EXPECT_EQ(64, stats.screen.height);
    EXPECT_EQ(4, stats.screen.colorBytes);
    EXPECT_EQ(4, stats.screen.depthBytes);
    EXPECT_EQ(4, stats.screen.stencilBytes);
    // 64 x 64 pixels x (4 + 4 + 4) bytes = 4096 x 12 = 49152.
    EXPECT_EQ(49152, stats.screen.totalBytes);
    EXPECT_EQ(0, stats.screen.extraBytes);

    device.AddDrawCallStats(2, 6);
    device.AddSetPassCallStat();
    // The snapshot holds one draw of 2 triangles and 6 vertices and one set pass call. The loop
    // then adds 5 draws with 50 triangles and 150 vertices, and none of that may remain after the
    // restore.
    device.SaveDrawStats();
    for (int i = 0; i < 5; ++i)
    {
        device.AddDrawCallStats(10, 30);
        device.AddSetPassCallStat();
    }
    device.RestoreDrawStats();
    EXPECT_EQ(1, stats.drawCalls);
    EXPECT_EQ(1, stats.batches);
    EXPECT_EQ(2, stats.triangles);
    EXPECT_EQ(6, stats.vertices);
    EXPECT_EQ(1, stats.setPassCalls);

    device.ResetFrameStats();
    EXPECT_EQ(0, stats.drawCalls);
    EXPECT_EQ(0, stats.setPassCalls);
    EXPECT_EQ(49152, stats.screen.totalBytes);
}

TEST(GfxDeviceStats, EndWithoutBeginAddsTheTimeSinceTheLastStart)
{
    ClockInstalled clock;
    TestGfxDevice device(kGfxRendererOpenGLES3x);
    const GfxDeviceStats& stats = device.GetFrameStats();
    s_Clock = 2.0;
    device.EndFrameStats();  // timing never began: the time since start-up
    EXPECT_FLOAT_EQ(2.0f, stats.renderTime);

    s_Clock = 10.0;
    device.BeginFrameStats();
    EXPECT_TRUE(stats.timingActive);
    s_Clock = 10.5;
    // Times add up instead of replacing each other: 2.0 + (10.5 - 10.0) = 2.5.
    device.EndFrameStats();
    EXPECT_FALSE(stats.timingActive);
    EXPECT_FLOAT_EQ(2.5f, stats.renderTime);
    s_Clock = 11.0;
    device.EndFrameStats();  // again from the last start
    // Ending leaves the start time at 10.0, so the span up to 10.5 is counted a second time: 2.5 +
    // (11.0 - 10.0) = 3.5.
    EXPECT_FLOAT_EQ(3.5f, stats.renderTime);
}

TEST(GfxDeviceStats, TheClientsHelpersTimeTheWorkerAndResetTheFurtherCountersKeepingTheStateWord)
{
    ClockInstalled clock;
    GfxDeviceStats stats;
    stats.state.renderTargetChanges = 3;
    stats.state.keptWord = 9;
    stats.drawCalls = 4;
    stats.furtherCounters[15] = 5;
    s_Clock = 1.0;
    stats.BeginTiming();
    s_Clock = 1.25;
    // Passing true books the 0.25 seconds to the worker's time and leaves renderTime at 0.
    stats.EndTiming(true);
    EXPECT_FLOAT_EQ(0.25f, stats.workerRenderTime);
    EXPECT_EQ(0.0f, stats.renderTime);

    GfxDeviceStats copy;
    // Counters are copied, including the one in the state block, but the worker's 0.25 seconds
    // stay behind.
    copy.CopyCountersFrom(stats);
    EXPECT_EQ(3, copy.state.renderTargetChanges);
    EXPECT_EQ(4, copy.drawCalls);
    EXPECT_EQ(5, copy.furtherCounters[15]);
    EXPECT_EQ(0.0f, copy.workerRenderTime);

    stats.renderTime = 2.0f;
    // The narrower reset: draw calls survive it, and they go only with ResetCounters below, which
    // in turn keeps the kept word and the worker's time.
    stats.ResetFurtherCountersAndRenderTime();
    EXPECT_EQ(0, stats.furtherCounters[15]);
    EXPECT_EQ(0.0f, stats.renderTime);
    EXPECT_EQ(4, stats.drawCalls);
    stats.ResetCounters();
    EXPECT_EQ(0, stats.state.renderTargetChanges);
    EXPECT_EQ(9, stats.state.keptWord);
    EXPECT_EQ(0, stats.drawCalls);
    EXPECT_FLOAT_EQ(0.25f, stats.workerRenderTime);
}

TEST_F(AsyncReadbackManagerTest, ARequestDoneInOneUpdateIsReadableUntilTheNextAndThenRecycled)
{
    AsyncReadbackManager manager;
    GfxAsyncReadbackData* slow = InProgress(device);
    GfxAsyncReadbackData* fast = InProgress(device);
    AsyncReadbackNode* slowNode = manager.AddPendingRequest(slow);
    AsyncReadbackNode* fastNode = manager.AddPendingRequest(fast);
    AsyncReadbackNode* noData = manager.AddPendingRequest(nullptr);
    device.finishing = {fast};

    manager.Update();  // update N
    EXPECT_TRUE(manager.IsPending(*slowNode));
    EXPECT_TRUE(manager.IsDone(*fastNode));
    EXPECT_TRUE(manager.IsDone(*noData));  // no device record reads as complete
    EXPECT_EQ(fast, fastNode->request.data);
    // Two polls for three nodes: the node without a record completes without asking the device.
    ASSERT_EQ(2u, device.polls.size());
    EXPECT_FALSE(device.polls[0].wait);
    EXPECT_TRUE(device.deleted.empty());

    // Read before recycling, which raises the version by one, so a holder of the old number can
    // tell that the node has moved on.
    const uint32_t version = fastNode->version;
    manager.Update();  // update N + 1
    EXPECT_FALSE(manager.IsDone(*fastNode));
    EXPECT_EQ(2u, manager.GetFreeCount());
    EXPECT_EQ(version + 1, fastNode->version);
    EXPECT_EQ(nullptr, fastNode->request.data);
    EXPECT_EQ(std::vector<GfxAsyncReadbackData*>{fast}, device.deleted);
    EXPECT_TRUE(manager.IsPending(*slowNode));

    // A new request takes a recycled node.
    AsyncReadbackNode* again = manager.AddPendingRequest(nullptr);
    EXPECT_TRUE(again == fastNode || again == noData);
    EXPECT_EQ(1u, manager.GetFreeCount());
}

TEST_F(AsyncReadbackManagerTest, DestroyingWaitsForAReadbackInProgressBeforeDeletingIt)
{
    GfxAsyncReadbackData* data = InProgress(device);
    {
        AsyncReadbackManager manager;
        manager.AddPendingRequest(data);
        manager.Update();
        // Drops the poll made by Update, so the single poll left to check comes from the manager's
        // destructor.
        device.polls.clear();
    }
    ASSERT_EQ(1u, device.polls.size());
    EXPECT_EQ(data, device.polls[0].data);
    EXPECT_TRUE(device.polls[0].wait);
    EXPECT_EQ(std::vector<GfxAsyncReadbackData*>{data}, device.deleted);
}

TEST_F(AsyncReadbackManagerTest, SmallResultsStayInTheNodeAndLargerOnesTakeAHeapBlock)
{
    AsyncReadbackManager manager;
    AsyncReadbackNode* small = manager.AddPendingRequest(nullptr);
    // 64 bytes still fit inside the node; 65, requested below, is the first size that needs a heap
    // block.
    ASSERT_TRUE(small->request.AllocateResult(64, kMemTempAlloc));
    EXPECT_EQ(small->request.inlineResult, small->request.GetResult());
    EXPECT_EQ(nullptr, small->request.heapResult);

    AsyncReadbackNode* large = manager.AddPendingRequest(nullptr);
    ASSERT_TRUE(large->request.AllocateResult(65, kMemTempAlloc));
    ASSERT_NE(nullptr, large->request.heapResult);
    EXPECT_EQ(large->request.heapResult, large->request.GetResult());
    // Index 64 is the last byte of the 65-byte result, so the write reaches the far end of the
    // block.
    large->request.GetResult()[64] = 7;

    // The first update completes both nodes, since they have no device record, and the second one
    // recycles them.
    manager.Update();
    manager.Update();  // both recycled: the heap block is freed (the leak check of the sanitizer build)
    EXPECT_EQ(nullptr, large->request.heapResult);
    EXPECT_EQ(0u, large->request.resultSize);
    EXPECT_EQ(2u, manager.GetFreeCount());
}

TEST_F(AsyncReadbackManagerTest, GraphicsStartUpInstallsTheUpdateStepAndShutdownTakesItAway)
{
    const int step = FindUpdateAsyncReadbackManagerStep();
    ASSERT_GE(step, 0);
    CreateAsyncReadbackManager();
    ASSERT_NE(nullptr, GetAsyncReadbackManager());
    ASSERT_NE(nullptr, GetPlayerLoopCallbacks().steps[step]);
    GfxAsyncReadbackData* data = InProgress(device);
    device.finishing = {data};
    AsyncReadbackNode* node = GetAsyncReadbackManager()->AddPendingRequest(data);
    // Goes through the installed callback instead of calling the manager, which shows that the
    // step reaches the global manager's update.
    GetPlayerLoopCallbacks().steps[step]();
    EXPECT_TRUE(GetAsyncReadbackManager()->IsDone(*node));
    // No second update has run, so the finished node still holds its record and destroying the
    // manager has to delete it.
    DestroyAsyncReadbackManager();
    EXPECT_EQ(nullptr, GetAsyncReadbackManager());
    EXPECT_EQ(nullptr, GetPlayerLoopCallbacks().steps[step]);
    EXPECT_EQ(std::vector<GfxAsyncReadbackData*>{data}, device.deleted);
}
