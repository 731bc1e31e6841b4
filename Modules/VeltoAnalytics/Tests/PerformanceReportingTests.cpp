// The performance reporting manager over a real connect client that is not running (so every
// event it queues stays pending, where the tests read its line): frames fed with set delta times
// and target rates, the device's draw counters (a real OpenGL ES 3 device on a headless Mesa
// context), the statistics a context event carries and their reset, the start-up report,
// scene-load timings, the "performance" configuration key and when the manager listens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/CloudWebServices/CloudClock.h"
#include "Modules/CloudWebServices/CloudServiceEvent.h"
#include "Modules/CloudWebServices/QueuedEvent.h"
#include "Modules/VeltoAnalytics/PerformanceReportingManager.h"
#include "Modules/VeltoConnect/ConnectConfig.h"
#include "Modules/VeltoConnect/VeltoConnectClient.h"
#include "Modules/VeltoConnect/VeltoConnectSettings.h"
#include "Platform/EGL/EGLShell.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Utilities/ModuleRegistry.h"
#include "Runtime/SceneLoading/LoadSceneOperation.h"

namespace
{
    // Seconds since start-up as the cloud clock hands them to the code under test. It is a global
    // because the clock holds a bare function pointer, which can't carry a fixture. The start-up
    // report writes such times multiplied by a million: 1.25 here appears there as 1250000.
    double s_PerfTestNow = 0.0;
    // The scene events' queue argument, which the manager never reads.
    alignas(16) unsigned char s_PerfQueueStorage[64];
    // No queue object is ever constructed in the storage. The reference only fills the callback's
    // parameter, so nothing may read a member through it.
    AwakeFromLoadQueue& PerfNoQueue() { return *reinterpret_cast<AwakeFromLoadQueue*>(s_PerfQueueStorage); }
    double PerfTestSinceStartup() { return s_PerfTestNow; }

    // Each test starts with an enabled performance setting in its slot, a clock at zero and a
    // target of 30 frames a second, but without a manager. The test calls MakeManager itself,
    // because the manager takes the current target rate when it is made, and several tests must
    // set rate or settings first.
    class PerformanceReportingTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // Static because SetCloudClock is given its address: the clock has to exist until
            // TearDown puts nullptr in its place.
            static const VeltoEngine::CloudWebService::CloudClock clock = {&PerfTestSinceStartup, nullptr};
            VeltoEngine::CloudWebService::SetCloudClock(&clock);
            s_PerfTestNow = 0.0;
            m_SavedTargetFrameRate = GetTargetFrameRate();
            // At 30 the bound for a long frame is 1/30 s, about 33.3 ms. Tests that set no rate of
            // their own count on it: 0.01 and 0.02 are short, 0.5 is long.
            SetTargetFrameRate(30);
            SetPerformanceReportingClientForTests(&client);
            settings = CreateObjectOfType<VeltoConnectSettings>();
            ASSERT_NE(settings, nullptr);
            settings->m_PerformanceReportingSettings.SetEnabled(true);
            SetManagerInSlot(kVeltoConnectSettingsSlot, settings);
        }
        void TearDown() override
        {
            // The manager goes first, while the test client and the settings are still in place,
            // since its destruction gives back what it holds on the client's registry.
            DestroyManager();
            SetManagerInSlot(kVeltoConnectSettingsSlot, nullptr);
            // The framework runs TearDown even after a fatal failure in SetUp, so the settings may
            // never have been created.
            if (settings != nullptr)
                DeleteEngineObject(settings);
            SetPerformanceReportingClientForTests(nullptr);
            SetTargetFrameRate(m_SavedTargetFrameRate);
            VeltoEngine::CloudWebService::SetCloudClock(nullptr);
        }

        // The fixture keeps one manager at a time. A test that wants another has to call
        // DestroyManager first, or the pointer to the earlier object is lost.
        PerformanceReportingManager& MakeManager()
        {
            manager = CreateObjectOfType<PerformanceReportingManager>();
            SetManagerInSlot(kPerformanceReportingManagerSlot, manager);
            return *manager;
        }
        // Does nothing without a manager, so a test may destroy its own and TearDown can still
        // call this. The slot is emptied before the object is deleted, so it never points at freed
        // memory.
        void DestroyManager()
        {
            if (manager == nullptr)
                return;
            SetManagerInSlot(kPerformanceReportingManagerSlot, nullptr);
            DeleteEngineObject(manager);
            manager = nullptr;
        }
        // Feeds frame durations in seconds straight to Update, without the player loop. A manager
        // must exist. A changed target rate is noticed here as well, so a call can queue an event.
        void Frames(const std::vector<float>& deltas)
        {
            for (float delta : deltas)
                manager->Update(delta);
        }
        // The lines queued so far, oldest first; forgotten once read.
        std::vector<std::string> TakeEvents()
        {
            std::vector<std::string> lines;
            // The lock is held from the first read to the clear. Each line is copied before its
            // event is released, as the release may free the text, and the list is then emptied so
            // that no released event stays in it.
            Mutex::AutoLock lock(client.m_PendingLock);
            for (VeltoEngine::CloudWebService::QueuedEvent* event : client.m_Pending)
            {
                lines.push_back(event->text.c_str());
                event->Release();
            }
            client.m_Pending.clear();
            return lines;
        }
        // A context that carries the statistics: a scene that is not there was unloaded.
        std::string ReportNow()
        {
            // No scene has this handle, so the line names the scene "null". The tests use this
            // context as their probe because it reports without a session having started. Sending
            // it also resets the statistics counted since the last report.
            GetGlobalCallbacks().onSceneUnloaded.Invoke(-12345);
            std::vector<std::string> lines = TakeEvents();
            // The last line is the unload event: a changed target rate puts its own event before
            // it, and that one is dropped here. An empty string means that nothing was sent.
            return lines.empty() ? std::string() : lines.back();
        }
        void Configure(const std::string& text) { client.GetRegistry()->Dispatch(core::string(text.c_str()), true, text.size(), 200); }

        VeltoConnectClient client;
        VeltoConnectSettings* settings = nullptr;
        PerformanceReportingManager* manager = nullptr;

    private:
        int m_SavedTargetFrameRate = 0;
    };

    bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
}

TEST_F(PerformanceReportingTest, AFrameIsLongOnlyPastOneOverAPositiveTarget)
{
    struct Case
    {
        int target;
        float delta;
        bool longFrame;
    };
    // 1/30 s is 0.0333, so 0.034 is long and 0.033 is not; 1/60 s is 0.0167, so 0.017 is long.
    // Targets of 0 and -1 set no bound, and even a frame of five seconds doesn't count.
    const Case cases[] = {{30, 0.034f, true}, {30, 0.033f, false}, {60, 0.017f, true}, {0, 5.0f, false}, {-1, 5.0f, false}};
    for (const Case& c : cases)
    {
        SetTargetFrameRate(c.target);
        // Made after the rate is set, so the manager sees no change of rate, and made anew for
        // each row, so both counters start at zero.
        MakeManager();
        Frames({c.delta});
        EXPECT_EQ(manager->GetFrameStats().longFramesSinceReset, c.longFrame ? 1 : 0) << c.target << " " << c.delta;
        EXPECT_EQ(manager->GetFrameStats().totalLongFrames, c.longFrame ? 1 : 0) << c.target << " " << c.delta;
        DestroyManager();
    }
}

TEST_F(PerformanceReportingTest, ANewTargetRateSendsTheStatisticsSoFarWithThePreviousRate)
{
    SetTargetFrameRate(60);
    MakeManager();
    EXPECT_EQ(manager->GetLastTargetFrameRate(), 60);
    // Durations a float holds exactly; the last two are long at 60 frames a second.
    Frames({0.015625f, 0.03125f, 0.046875f});
    EXPECT_TRUE(TakeEvents().empty());  // statistics never travel alone
    SetTargetFrameRate(30);
    // The change is noticed when the next frame arrives, not in SetTargetFrameRate. The event goes
    // out before that frame is counted, which is why it reports three frames and not four.
    Frames({0.0625f});
    EXPECT_EQ(manager->GetLastTargetFrameRate(), 30);
    const std::vector<std::string> events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    const std::string& line = events[0];
    // Times are cut to whole milliseconds, not rounded: the sum 93.75 gives 93, the mean 31.25
    // gives 31, the shortest 15.625 gives 15 and the longest 46.875 gives 46. The two long frames
    // were judged at the old rate (past 16.7 ms), although the line already names the new target.
    EXPECT_EQ(line.rfind("{\"type\":\"perf.renderingInfo.v2\",\"msg\":{\"ctx_name\":\"changed_target_frame_rate\",\"ctx_prev_frame_rate\":60,"
                         "\"target_frame_rate\":30,\"total_frames\":3,\"total_long_frames\":2,\"frames_since_reset\":3,"
                         "\"long_frames_since_reset\":2,\"time_since_reset_dtms\":93,\"mean_dtms\":31,\"min_dtms\":15,\"max_dtms\":46,",
                         0),
              0u)
        << line;
    // Only closed seconds are counted, and 94 ms close none, so the object is written empty
    // instead of being left out.
    EXPECT_TRUE(Has(line, "\"frame_count_by_second\":{},\"ts\":")) << line;
    // The frame of the new rate is the first of the new statistics; the totals go on.
    EXPECT_EQ(manager->GetFrameStats().framesSinceReset, 1);
    EXPECT_EQ(manager->GetFrameStats().totalFrames, 4);
    // The fourth frame, 62.5 ms, is judged at the new rate: it is past 33.3 ms and makes the third
    // long one.
    EXPECT_EQ(manager->GetFrameStats().totalLongFrames, 3);
}

TEST_F(PerformanceReportingTest, EachSecondCountsUnderTheFirstBoundAboveItsEarlierFramesInNameOrder)
{
    MakeManager();
    // Each second: n frames, then the one that closes it (n = 59, 199, 3, 9).
    struct Second
    {
        int frames;
        float each;
        float closing;
    };
    // The frame that closes a second is left out of its count. So 59 falls under 60, 3 under 5 and
    // 9 under 10, while 199 ends under the largest int32, the bound for counts too high for the
    // others.
    const Second seconds[] = {{59, 0.01f, 0.5f}, {199, 0.001f, 0.8f}, {3, 0.01f, 0.95f}, {9, 0.01f, 0.9f}};
    for (const Second& second : seconds)
    {
        for (int i = 0; i < second.frames; ++i)
            manager->Update(second.each);
        manager->Update(second.closing);
    }
    const std::string line = ReportNow();
    // The names are ordered as text, not as numbers: "10", "2147483647", "5", "60".
    EXPECT_TRUE(Has(line, "\"frame_count_by_second\":{\"10\":1,\"2147483647\":1,\"5\":1,\"60\":1}")) << line;
    EXPECT_TRUE(Has(line, "\"ctx_name\":\"unload_scene\",\"ctx_scene\":\"null\",")) << line;
}

TEST_F(PerformanceReportingTest, TheSpreadIsDividedByFramesLessOneFromThreeFramesOn)
{
    struct Case
    {
        std::vector<float> deltas;
        const char* expected;
    };
    // The spread is the sum of squared deviations in seconds, divided, then multiplied by 1000 and
    // cut. For 1, 3, 5, 7 the mean is 4 and the sum 9 + 1 + 1 + 9 = 20; 20 / 3 = 6.666 gives 6666.
    // For 1, 3, 5 it is 8 / 2 = 4, and for 1, 3 the sum 2 stands as it is. Without frames, the
    // shortest and longest are written as 0 and not as their starting values.
    const Case cases[] = {
        {{}, "\"mean_dtms\":0,\"min_dtms\":0,\"max_dtms\":0,\"variance_dtms\":0,"},
        {{2.0f}, "\"mean_dtms\":2000,\"min_dtms\":2000,\"max_dtms\":2000,\"variance_dtms\":0,"},
        {{1.0f, 3.0f}, "\"mean_dtms\":2000,\"min_dtms\":1000,\"max_dtms\":3000,\"variance_dtms\":2000,"},
        {{1.0f, 3.0f, 5.0f}, "\"mean_dtms\":3000,\"min_dtms\":1000,\"max_dtms\":5000,\"variance_dtms\":4000,"},
        {{1.0f, 3.0f, 5.0f, 7.0f}, "\"mean_dtms\":4000,\"min_dtms\":1000,\"max_dtms\":7000,\"variance_dtms\":6666,"},
    };
    MakeManager();
    for (const Case& c : cases)
    {
        (void)ReportNow();  // a fresh start
        // One manager serves all rows, so the report before this call is what keeps the previous
        // row's frames out of the result.
        Frames(c.deltas);
        const std::string line = ReportNow();
        EXPECT_TRUE(Has(line, c.expected)) << c.deltas.size() << " frames: " << line;
    }
}

TEST_F(PerformanceReportingTest, DrawCallsAndBatchesAreSmoothedAndAReportResetsAllButTheTotals)
{
    PerformanceFrameStats stats;
    stats.Accumulate(0.5f, 30, 10, 20);
    // The smoothing starts from zero, so a first sample of 10 gives about 1. The comparison is
    // exact: the code has to use the same factors in the same order, or the last bits differ.
    EXPECT_EQ(stats.smoothedDrawCalls, 10.0f * 0.10000002f);
    EXPECT_EQ(stats.smoothedBatches, 20.0f * 0.10000002f);
    stats.Accumulate(0.7f, 30, 0, 40);
    EXPECT_EQ(stats.smoothedDrawCalls, 10.0f * 0.10000002f * 0.9f);
    // Old value times 0.9 plus about a tenth of the new sample: 2 becomes 1.8 + 4 = 5.8. The draw
    // calls, with a sample of 0, only decay from 1 to 0.9.
    EXPECT_EQ(stats.smoothedBatches, 20.0f * 0.10000002f * 0.9f + 40.0f * 0.10000002f);
    stats.Accumulate(0.2f, 30, 0, 0);  // closes the first second
    stats.Reset();
    EXPECT_EQ(stats.totalFrames, 3);
    // All three frames (0.5, 0.7 and 0.2 s) are past 1/30 s. The two totals are the only counters
    // that Reset leaves alone.
    EXPECT_EQ(stats.totalLongFrames, 3);
    EXPECT_EQ(stats.framesSinceReset, 0);
    EXPECT_EQ(stats.longFramesSinceReset, 0);
    EXPECT_EQ(stats.smoothedDrawCalls, 0.0f);
    EXPECT_EQ(stats.smoothedBatches, 0.0f);
    EXPECT_EQ(stats.timeSinceReset, 0.0f);
    EXPECT_EQ(stats.meanDelta, 0.0f);
    EXPECT_EQ(stats.sumSquaredDeviation, 0.0f);
    EXPECT_EQ(stats.bucketTime, 0.0f);
    EXPECT_EQ(stats.bucketFrames, 0);
    // The largest finite float and the smallest normal positive one: from these starting points,
    // the first ordinary frame duration replaces both.
    EXPECT_EQ(stats.minDelta, 3.4028235e38f);
    EXPECT_EQ(stats.maxDelta, 1.17549435e-38f);
    // Reset clears the counts but keeps the 25 bounds, which the following seconds need again.
    ASSERT_EQ(stats.bucketBounds.size(), 25u);
    for (int32_t count : stats.bucketCounts)
        EXPECT_EQ(count, 0);

    // Through the manager: the totals travel on, the rest starts again.
    MakeManager();
    Frames({0.5f, 0.5f});
    (void)ReportNow();
    Frames({0.01f});
    const std::string line = ReportNow();
    // Two long frames before the first report and one short frame after it: the totals read 3 and
    // 2, the counters since the reset 1 and 0.
    EXPECT_TRUE(Has(line, "\"total_frames\":3,\"total_long_frames\":2,\"frames_since_reset\":1,\"long_frames_since_reset\":0,")) << line;
}

namespace
{
    // The manager's frames over a real device whose draw counters the test sets.
    class PerformanceReportingDeviceTest : public PerformanceReportingTest
    {
    protected:
        // The base part comes first, so that client and settings are ready even if the test is
        // skipped. The EGL layer and the capabilities have to be set up before the device is
        // created.
        void SetUp() override
        {
            PerformanceReportingTest::SetUp();
            InstallEGLLayer();
            InitializeGraphicsCaps();
            device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
            // A skip leaves SetUp at once and the test body doesn't run, but TearDown does; hence
            // its check for a null device.
            if (device == nullptr)
                GTEST_SKIP() << "no headless OpenGL ES 3 context";
            SetGfxDeviceForTests(device);
        }
        void TearDown() override
        {
            if (device != nullptr)
            {
                // The global pointer is cleared before the device is deleted, and the display is
                // shut down only afterwards, because the device's context lives on it.
                SetGfxDeviceForTests(nullptr);
                VELTO_DELETE(device, kMemGfxDevice);
                ShutdownDisplayForGLES();
            }
            // Brings the capabilities back to their initial state, so that what this device filled
            // in doesn't reach later tests.
            CleanupGraphicsCaps();
            InitializeGraphicsCaps();
            // The manager is destroyed in here, after the device has gone, so its destruction must
            // not need the device.
            PerformanceReportingTest::TearDown();
        }
        // One frame in which the device counted `draws` draw calls (each one batch).
        void FrameWithDraws(int draws)
        {
            // The counters add up until they are reset, so they start at zero for each frame.
            // Update then reads them as that frame's figures, and therefore has to come last.
            device->ResetFrameStats();
            for (int i = 0; i < draws; ++i)
                device->AddDrawCallStats(2, 4);
            manager->Update(0.01f);
        }

        GfxDevice* device = nullptr;
    };
}

TEST_F(PerformanceReportingDeviceTest, TheSmoothedCountsFollowTheDevicesCounters)
{
    MakeManager();
    FrameWithDraws(10);
    EXPECT_EQ(manager->GetFrameStats().smoothedDrawCalls, 10.0f * 0.10000002f);
    EXPECT_EQ(manager->GetFrameStats().smoothedBatches, 10.0f * 0.10000002f);
    FrameWithDraws(30);
    // Ten draws give about 1; thirty more give 0.9 + 3 = 3.9. The smoothed value lags well behind
    // the real count during the first frames.
    const float expected = 10.0f * 0.10000002f * 0.9f + 30.0f * 0.10000002f;
    EXPECT_EQ(manager->GetFrameStats().smoothedDrawCalls, expected);
    EXPECT_EQ(manager->GetFrameStats().smoothedBatches, expected);
    const std::string line = ReportNow();
    EXPECT_TRUE(Has(line, "\"draw_calls\":3,\"batches\":3,")) << line;  // 3.9 truncated
}

TEST_F(PerformanceReportingTest, TheFirstAwakeSceneSendsOneStartUpReportWithTheMilestonesThatHappened)
{
    MakeManager();
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    s_PerfTestNow = 1.25;
    callbacks.onGraphicsInitialized.Invoke();
    s_PerfTestNow = 2.5;
    callbacks.onBeforeFirstSceneLoad.Invoke();
    // Not listening yet: a scene awake before the session starts reports nothing.
    callbacks.onAfterSceneAwake.Invoke(-7, PerfNoQueue(), 2);
    EXPECT_TRUE(TakeEvents().empty());
    callbacks.onAnalyticsSessionStateChanged.Invoke(1, 9, 0);
    ASSERT_TRUE(manager->IsListening());
    s_PerfTestNow = 3.0;
    // This moment becomes "scene_init"; the after-awake call at 3.5 becomes "scene_done" and sends
    // the report.
    callbacks.onBeforeSceneAwake.Invoke(-7, PerfNoQueue(), 2);
    s_PerfTestNow = 3.5;
    // These two frames have no part in the start-up report. They show up as the two total frames
    // of the statistics event that follows it.
    Frames({0.02f, 0.02f});
    callbacks.onAfterSceneAwake.Invoke(-7, PerfNoQueue(), 2);
    std::vector<std::string> events = TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    // The start-up report comes first, then the statistics for the same scene. The milestones are
    // the clock's seconds times a million, so 3.5 becomes 3500000.
    EXPECT_EQ(events[0].rfind("{\"type\":\"perf.startupTime.v1\",\"msg\":{\"ts\":", 0), 0u) << events[0];
    EXPECT_TRUE(Has(events[0], ",\"gfx_done\":1250000,\"first_scene\":2500000,\"scene_init\":3000000,\"scene_done\":3500000}}")) << events[0];
    // A milestone that never happened is left out of the line rather than written as zero.
    for (const char* missing : {"assemblies_done", "domain_done", "splash"})
        EXPECT_FALSE(Has(events[0], missing)) << missing;
    // The last callback argument, 2, is written as "scene_load_first_scene". The handle -7 belongs
    // to no scene, hence "null".
    EXPECT_EQ(events[1].rfind("{\"type\":\"perf.renderingInfo.v2\",\"msg\":{\"ctx_name\":\"scene_loaded_after_awake\",\"ctx_scene\":\"null\","
                              "\"ctx_mode\":\"scene_load_first_scene\",\"target_frame_rate\":30,\"total_frames\":2,",
                              0),
              0u)
        << events[1];
    EXPECT_TRUE(manager->IsStartupReported());

    // A second scene: no second report.
    callbacks.onBeforeSceneAwake.Invoke(-8, PerfNoQueue(), 1);
    callbacks.onAfterSceneAwake.Invoke(-8, PerfNoQueue(), 1);
    // With mode 1 no statistics event comes either, so the queue stays empty altogether.
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(PerformanceReportingTest, SceneEventsNameTheirScenesAndLoadTimingsOnlyForBuildScenes)
{
    MakeManager();
    GetGlobalCallbacks().onAnalyticsSessionStateChanged.Invoke(1, 9, 0);
    GetGlobalCallbacks().onActiveSceneChanged.Invoke(nullptr, nullptr);
    GetGlobalCallbacks().onScenesMerged.Invoke(nullptr, nullptr);
    std::vector<std::string> events = TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    // A null scene pointer is accepted and written as the text "null", as an unknown handle is.
    EXPECT_TRUE(Has(events[0], "{\"ctx_name\":\"change_active_scene\",\"ctx_prev_scene\":\"null\",\"ctx_new_scene\":\"null\",")) << events[0];
    EXPECT_TRUE(Has(events[1], "{\"ctx_name\":\"merge_scenes\",\"ctx_scene1\":\"null\",\"ctx_scene2\":\"null\",")) << events[1];

    const SceneLoadTimes fromBuild = {3, 12.5f, 2.25f, 4.0f, 20.0f};
    GetSceneLoadTimingCallbacks().Invoke(fromBuild, "Forest");
    // A scene index of -1 marks a scene outside the build. Its timings are dropped, so only
    // "Forest" leaves an event.
    const SceneLoadTimes outside = {-1, 12.5f, 2.25f, 4.0f, 20.0f};
    GetSceneLoadTimingCallbacks().Invoke(outside, "Elsewhere");
    events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].rfind("{\"type\":\"perf.sceneLoadingTime.v1\",\"msg\":{\"ts\":", 0), 0u) << events[0];
    // Each time is multiplied by 1000, so 2.25 becomes 2250. The total is passed on as given: the
    // three parts would add up to only 18.75, not 20.
    EXPECT_TRUE(Has(events[0], ",\"scene_name\":\"Forest\",\"scene_index\":3,\"background_time\":12500,\"integrate_time\":2250,"
                               "\"ts_integrate_time\":4000,\"total_time\":20000}}"))
        << events[0];
}

TEST_F(PerformanceReportingTest, TheRemoteSwitchStopsSendingAndCountingAndResumesWhereItStood)
{
    MakeManager();
    GetGlobalCallbacks().onAnalyticsSessionStateChanged.Invoke(1, 9, 0);
    Frames({0.01f, 0.02f});
    Configure(R"({"performance":{"enabled":false}})");
    EXPECT_FALSE(manager->IsRemotelyEnabled());
    Frames({0.5f, 0.5f});
    // While switched off, Update doesn't take note of the new rate. The manager still remembers
    // 30, and that is what lets the change be reported after the switch comes back on.
    SetTargetFrameRate(20);
    Frames({0.5f});
    // A report that isn't sent must not reset the statistics either: the two frames from before
    // are still there when sending resumes.
    EXPECT_EQ(ReportNow(), "");
    const SceneLoadTimes times = {0, 1.0f, 1.0f, 1.0f, 3.0f};
    GetSceneLoadTimingCallbacks().Invoke(times, "Forest");
    EXPECT_TRUE(TakeEvents().empty());
    // The three frames of half a second fed while off were not counted.
    EXPECT_EQ(manager->GetFrameStats().totalFrames, 2);
    // A document without the member keeps the switch as it is.
    Configure(R"({"performance":{"other":1}})");
    EXPECT_FALSE(manager->IsRemotelyEnabled());
    Configure(R"({"performance":{"enabled":true}})");
    EXPECT_TRUE(manager->IsRemotelyEnabled());
    // Invoked directly because ReportNow would keep only the last of the two lines. No frame comes
    // in between, so a context event also checks the target rate, not only Update.
    GetGlobalCallbacks().onSceneUnloaded.Invoke(-12345);
    // The rate changed while off: its own event comes first, with the two frames from before.
    const std::vector<std::string> events = TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(Has(events[0], "\"ctx_name\":\"changed_target_frame_rate\",\"ctx_prev_frame_rate\":30,\"target_frame_rate\":20,\"total_frames\":2,"
                               "\"total_long_frames\":0,\"frames_since_reset\":2,"))
        << events[0];
    // The rate event has just reset the statistics, so this one has no frames since the reset
    // while the totals stay at two.
    EXPECT_TRUE(Has(events[1], "\"ctx_name\":\"unload_scene\",\"ctx_scene\":\"null\",\"target_frame_rate\":20,\"total_frames\":2,"
                               "\"total_long_frames\":0,\"frames_since_reset\":0,"))
        << events[1];
}

TEST_F(PerformanceReportingTest, ListeningFollowsTheSettingsAndTheSessionAndHoldsTheRegistry)
{
    ConnectConfigRegistry* registry = client.GetRegistry();
    // Taken before any manager exists, so a listening manager shows as exactly one reference more.
    const int32_t references = registry->GetRefCount();
    struct Case
    {
        bool analytics;
        bool performance;
        bool listens;
    };
    // Either setting is enough to make the manager listen; only with both off does it stay silent.
    const Case cases[] = {{false, false, false}, {true, false, true}, {false, true, true}};
    for (const Case& c : cases)
    {
        settings->m_VeltoAnalyticsSettings.SetEnabledValue(c.analytics);
        settings->m_PerformanceReportingSettings.SetEnabledValue(c.performance);
        MakeManager();
        EXPECT_TRUE(manager->AreCallbacksRegistered());
        // The player loop step is installed when the manager is made, whether or not it will
        // listen, and stays until the manager is destroyed.
        EXPECT_EQ(GetPlayerLoopCallbacks().steps[37], &PerformanceAnalyticsUpdateStep);
        EXPECT_FALSE(manager->IsListening());
        GetGlobalCallbacks().onAnalyticsSessionStateChanged.Invoke(1, 9, 0);
        EXPECT_EQ(manager->IsListening(), c.listens) << c.analytics << c.performance;
        EXPECT_EQ(registry->GetRefCount(), references + (c.listens ? 1 : 0));
        // State 0 ends the listening and gives the registry reference back. A manager that never
        // listened must not release one, so the count is checked for that row too.
        GetGlobalCallbacks().onAnalyticsSessionStateChanged.Invoke(0, 9, 0);
        EXPECT_FALSE(manager->IsListening());
        EXPECT_EQ(registry->GetRefCount(), references);
        // Listening again, then the manager goes: it lets go of everything.
        GetGlobalCallbacks().onAnalyticsSessionStateChanged.Invoke(3, 9, 0);
        DestroyManager();
        EXPECT_EQ(registry->GetRefCount(), references);
        EXPECT_EQ(GetPlayerLoopCallbacks().steps[37], nullptr);
    }
    // Without settings nothing listens.
    SetManagerInSlot(kVeltoConnectSettingsSlot, nullptr);
    MakeManager();
    GetGlobalCallbacks().onAnalyticsSessionStateChanged.Invoke(1, 9, 0);
    EXPECT_FALSE(manager->IsListening());
}

TEST_F(PerformanceReportingTest, AnEnableCountOfZeroDoesNotStopPerfEvents)
{
    const int32_t before = client.GetServiceEnableCount();
    MakeManager();
    EXPECT_TRUE(manager->IsEnabled());
    EXPECT_EQ(client.GetServiceEnableCount(), before + 1);
    manager->SetEnabled(true);  // unchanged: counted once
    EXPECT_EQ(client.GetServiceEnableCount(), before + 1);
    // Brings the count down to zero behind the manager's back: the manager itself is still enabled
    // and has to go by its own switch.
    while (client.GetServiceEnableCount() > 0)
        client.ChangeServiceEnableCount(false);
    // The client's own events stop, the performance events go on.
    VeltoEngine::CloudWebService::CloudServiceEvent probe("probe");
    client.QueueEvent(probe, false);
    EXPECT_TRUE(TakeEvents().empty());
    Frames({0.01f});
    const std::string line = ReportNow();
    EXPECT_EQ(line.rfind("{\"type\":\"perf.renderingInfo.v2\",", 0), 0u) << line;
    // Switched off locally, nothing is sent or counted.
    manager->SetEnabled(false);
    // The count was already zero, and the manager's own step down doesn't take it below that.
    EXPECT_EQ(client.GetServiceEnableCount(), 0);
    Frames({0.01f});
    EXPECT_EQ(ReportNow(), "");
    // Only the frame from before the switch was counted.
    EXPECT_EQ(manager->GetFrameStats().totalFrames, 1);
}

// The module's registration adds its entry, without a class table, and three callbacks: the
// recorder's start and stop, and a second phase that does nothing.
TEST(PerformanceReportingModuleTest, TheRegistrationAddsItsEntryAndThreeCallbacks)
{
    ModuleRegistry& registry = ModuleRegistry::Get();
    // The registry is shared by the whole process and may already hold entries, so the test
    // compares counts before and after instead of expecting fixed numbers.
    const size_t tables = registry.classTables.size();
    const uint32_t initialize = registry.initialize.GetCount();
    const uint32_t secondPhase = registry.secondPhase.GetCount();
    const uint32_t cleanup = registry.cleanup.GetCount();
    const uint32_t lateInitialize = registry.lateInitialize.GetCount();
    RegisterPerformanceReportingModule();
    ASSERT_EQ(tables + 1, registry.classTables.size());
    EXPECT_EQ(nullptr, registry.classTables.back().pairs);
    EXPECT_EQ(0u, registry.classTables.back().count);
    EXPECT_EQ(initialize + 1, registry.initialize.GetCount());
    EXPECT_EQ(secondPhase + 1, registry.secondPhase.GetCount());
    EXPECT_EQ(cleanup + 1, registry.cleanup.GetCount());
    EXPECT_EQ(lateInitialize, registry.lateInitialize.GetCount());
    EXPECT_TRUE(registry.initialize.IsRegistered(&StartPerformanceMilestoneRecorder));
    EXPECT_TRUE(registry.cleanup.IsRegistered(&StopPerformanceMilestoneRecorder));
    // Takes the added entry off the shared list again. It is the last one, as the checks on back()
    // above rely on.
    registry.classTables.pop_back();
}
