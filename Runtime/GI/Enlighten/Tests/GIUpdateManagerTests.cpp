// The GI frame step's rules on a recording double of the runtime manager and its kit: which gates
// end a frame (realtime GI off, no kit, suspended, busy) and what still runs before each, the
// postponement while re-rendering makes progress, the publication calls, and the albedo applies
// with their budget and failures. Then the kit's side: the solver parameters, the update manager's
// properties, and builds and rebuilds of the kit on a runtime manager as the worker count changes.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/GI/Enlighten/GIInputUpdates.h"
#include "Runtime/GI/Enlighten/GIManager.h"
#include "Runtime/GI/Enlighten/GIUpdateManager.h"
#include "Runtime/GI/Enlighten/Tests/GITestSupport.h"
#include "Runtime/Graphics/Mesh/Renderers/LightingSettings.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderersServices.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Utilities/CoreServices.h"
#include "Testing/GIWriter/GIPrecompute.h"

namespace
{
    // Answers what the test set and records every call by name.
    class GIRecordingSteps : public GIFrameSteps
    {
    public:
        bool enabled = true, hasKit = true, needsRebuild = false, suspended = false, busy = false;
        int32_t pending = 0;
        bool rendersEmptied = true, uploaded = false, probesChanged = false;
        std::vector<std::string> calls;

        bool Called(const std::string& name) const
        {
            for (const std::string& call : calls)
                if (call == name)
                    return true;
            return false;
        }

        bool IsRealtimeGIEnabled() override { Note("enabled"); return enabled; }
        bool HasKit() override { Note("hasKit"); return hasKit; }
        bool NeedsRebuild() override { Note("needsRebuild"); return needsRebuild; }
        void Rebuild() override { Note("rebuild"); }
        bool IsSuspended() override { Note("suspended"); return suspended; }
        bool IsKitBusy() override { Note("busy"); return busy; }
        int32_t GetPendingMaterialRenderCount() override { Note("pending"); return pending; }
        bool ProcessMaterialRenders(int budget) override { Note("render " + std::to_string(budget)); return rendersEmptied; }
        void UpdateEnvironment() override { Note("environment"); }
        void UpdateLights() override { Note("lights"); }
        void PushSolverParameters() override { Note("parameters"); }
        void ApplyAlbedos() override { Note("albedo"); }
        void UpdateKit() override { Note("update"); }
        bool UploadTextures() override { Note("upload"); return uploaded; }
        bool ReadProbeOutputs() override { Note("probes"); return probesChanged; }
        void ReleaseUnusedAtlases() override { Note("release"); }
        void NotifyOptionalGIListener() override { Note("notify"); }
        void RaiseLightProbesChanged() override { Note("probesChanged"); }

    private:
        void Note(const std::string& name) { calls.push_back(name); }
    };

    std::string GIJoinCalls(const std::vector<std::string>& calls)
    {
        std::string text;
        for (const std::string& call : calls)
            text += (text.empty() ? "" : " ") + call;
        return text;
    }

    // A pending albedo list of named entries: those named "bad" fail; every apply advances the
    // clock by the given step.
    class GIListApplier : public GIAlbedoApplier
    {
    public:
        std::vector<std::string> pending;
        std::vector<std::string> applied;
        int64_t now = 0;
        int64_t stepNanoseconds = 1000;

        size_t GetPendingCount() override { return pending.size(); }
        bool Apply(size_t index) override
        {
            now += stepNanoseconds;
            if (pending[index] == "bad")
                return false;
            applied.push_back(pending[index]);
            return true;
        }
        void Erase(size_t index) override { pending.erase(pending.begin() + long(index)); }
        int64_t GetNanoseconds() override { return now; }
    };
}

TEST(GIFrameUpdateTest, EachGateEndsTheFrameWithWhatRanBeforeIt)
{
    struct Case
    {
        const char* name;
        bool enabled, hasKit, needsRebuild, suspended, busy;
        const char* calls;
    };
    const char* const kFullFrame = "enabled hasKit needsRebuild suspended busy pending render 8 environment lights parameters albedo update upload probes release";
    const Case cases[] = {
        {"realtime GI off", false, true, true, false, false, "enabled"},
        {"no kit", true, false, true, false, false, "enabled hasKit"},
        // Suspended: the rebuild still happens, the busy test does not.
        {"suspended", true, true, true, true, false, "enabled hasKit needsRebuild rebuild suspended"},
        // Busy: nothing after the busy test, no re-rendering, applies or uploads.
        {"busy", true, true, false, false, true, "enabled hasKit needsRebuild suspended busy"},
        {"busy after a rebuild", true, true, true, false, true, "enabled hasKit needsRebuild rebuild suspended busy"},
        {"a full frame", true, true, false, false, false, kFullFrame},
    };
    for (const Case& c : cases)
    {
        GIRecordingSteps steps;
        steps.enabled = c.enabled;
        steps.hasKit = c.hasKit;
        steps.needsRebuild = c.needsRebuild;
        steps.suspended = c.suspended;
        steps.busy = c.busy;
        GIFrameUpdateState state;
        RunEnlightenFrameUpdate(steps, state);
        EXPECT_EQ(c.calls, GIJoinCalls(steps.calls)) << c.name;
    }
}

TEST(GIFrameUpdateTest, ASteadyBacklogFeedsTheKitEveryFifthFrame)
{
    GIRecordingSteps steps;
    steps.rendersEmptied = false;
    steps.pending = 10;
    GIFrameUpdateState state;
    std::vector<int> updatedFrames;
    for (int frame = 1; frame <= 15; ++frame)
    {
        steps.calls.clear();
        RunEnlightenFrameUpdate(steps, state);
        if (steps.Called("update"))
            updatedFrames.push_back(frame);
        // A postponed frame stops right after the re-rendering.
        if (!steps.Called("update"))
            EXPECT_EQ("render 8", steps.calls.back()) << "frame " << frame;
    }
    EXPECT_EQ((std::vector<int>{5, 10, 15}), updatedFrames);
}

TEST(GIFrameUpdateTest, AShrinkingBacklogKeepsTheKitWaitingAndAnEmptiedOneFeedsItAtOnce)
{
    GIRecordingSteps steps;
    steps.rendersEmptied = false;
    GIFrameUpdateState state;
    // The backlog shrinks every frame: re-rendering makes progress, so the kit waits even past
    // five frames.
    for (int frame = 0; frame < 8; ++frame)
    {
        steps.pending = 100 - frame;
        steps.calls.clear();
        RunEnlightenFrameUpdate(steps, state);
        EXPECT_FALSE(steps.Called("update")) << "frame " << frame;
    }
    // It stalls: the counter is already past five, so this frame feeds the kit and restarts it.
    steps.calls.clear();
    RunEnlightenFrameUpdate(steps, state);
    EXPECT_TRUE(steps.Called("update"));
    EXPECT_EQ(0, state.postponements);
    // Emptied within the budget: fed every frame.
    steps.rendersEmptied = true;
    steps.pending = 3;
    for (int frame = 0; frame < 3; ++frame)
    {
        steps.calls.clear();
        RunEnlightenFrameUpdate(steps, state);
        EXPECT_TRUE(steps.Called("update")) << "frame " << frame;
    }
}

TEST(GIFrameUpdateTest, ChangedOutputsNotifyTheListenerAndChangedProbesRaiseTheEvent)
{
    struct Case
    {
        bool uploaded, probesChanged;
        bool notify, raise;
    };
    const Case cases[] = {{false, false, false, false}, {true, false, true, false}, {false, true, true, true}, {true, true, true, true}};
    for (const Case& c : cases)
    {
        GIRecordingSteps steps;
        steps.uploaded = c.uploaded;
        steps.probesChanged = c.probesChanged;
        GIFrameUpdateState state;
        RunEnlightenFrameUpdate(steps, state);
        EXPECT_EQ(c.notify, steps.Called("notify")) << c.uploaded << c.probesChanged;
        EXPECT_EQ(c.raise, steps.Called("probesChanged")) << c.uploaded << c.probesChanged;
        // Both come after the kit's update and the release of unused atlases.
        if (c.notify)
            EXPECT_EQ("release", steps.calls[steps.calls.size() - (c.raise ? 3 : 2)]);
    }
}

using GIAlbedoApplyTest = GIDataTest;

TEST_F(GIAlbedoApplyTest, AFailedEntryIsKeptAndTheOnesBehindItStillGo)
{
    GIListApplier applier;
    applier.pending = {"a", "bad", "b", "c"};
    EXPECT_TRUE(ApplyPendingAlbedos(applier));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), applier.applied);
    EXPECT_EQ((std::vector<std::string>{"bad"}), applier.pending);
    EXPECT_EQ(1, LogCount("Failed to issue albedo update."));
    // The next frame tries it again, once.
    EXPECT_TRUE(ApplyPendingAlbedos(applier));
    EXPECT_EQ(2, LogCount("Failed to issue albedo update."));
    EXPECT_EQ(1u, applier.pending.size());
}

TEST_F(GIAlbedoApplyTest, TheBudgetEndsTheFrameAndTheNextGoesOn)
{
    GIListApplier applier;
    applier.pending = {"a", "b", "c", "d", "e"};
    applier.stepNanoseconds = 3000000;  // 3 ms an entry: the third reaches 8 ms
    EXPECT_FALSE(ApplyPendingAlbedos(applier));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), applier.applied);
    // The rest within the next frame's budget; the last entry spending it still counts as done.
    EXPECT_TRUE(ApplyPendingAlbedos(applier));
    EXPECT_EQ(5u, applier.applied.size());
    EXPECT_TRUE(applier.pending.empty());
    EXPECT_EQ(0, LogCount("Failed to issue albedo update."));

    // Failures keep spending the budget too: a list of failing entries still ends in time.
    applier.pending.assign(10, "bad");
    EXPECT_FALSE(ApplyPendingAlbedos(applier));
    EXPECT_EQ(3, LogCount("Failed to issue albedo update."));
    EXPECT_EQ(10u, applier.pending.size());
}

TEST(GISolverParametersTest, SentWhenForcedChangedAskedForOrNeverSent)
{
    struct Case
    {
        const char* name;
        float bounce, indirect, threshold;
        uint8_t flags;
        bool force;
        bool sent;
    };
    // Each case starts from a record already sent with (0.5, 2, 3).
    const Case cases[] = {
        {"unchanged", 0.5f, 2.0f, 3.0f, 0x3c, false, false},
        {"bounce changed", 0.75f, 2.0f, 3.0f, 0x3c, false, true},
        {"indirect changed", 0.5f, 1.0f, 3.0f, 0x3c, false, true},
        {"threshold changed", 0.5f, 2.0f, 4.0f, 0x3c, false, true},
        {"resend asked for", 0.5f, 2.0f, 3.0f, 0x3c | 0x40, false, true},
        {"forced", 0.5f, 2.0f, 3.0f, 0x3c, true, true},
    };
    for (const Case& c : cases)
    {
        Enlighten::UpdateManagerWorkerProperties record;
        ASSERT_TRUE(PrepareGISolverParameters(record, 0.5f, 2.0f, 3.0f, false)) << "a record never sent is sent";
        record.m_Flags = c.flags;
        record.m_Reserved0 = 0.0625f;
        EXPECT_EQ(c.sent, PrepareGISolverParameters(record, c.bounce, c.indirect, c.threshold, c.force)) << c.name;
        if (!c.sent)
        {
            EXPECT_EQ(0.0625f, record.m_Reserved0) << c.name;
            continue;
        }
        EXPECT_EQ(2, record.m_State) << c.name;
        EXPECT_EQ(0.2f, record.m_Reserved0) << c.name;
        EXPECT_EQ(0x3c, record.m_Flags) << c.name << ": the resend request is cleared, the other bits kept";
        EXPECT_EQ(c.bounce, record.m_BounceScale) << c.name;
        EXPECT_EQ(c.indirect, record.m_IndirectOutputScale) << c.name;
        EXPECT_EQ(c.threshold, record.m_TemporalCoherenceThreshold) << c.name;
    }
}

TEST(GIUpdateManagerPropertiesTest, FollowTheIrradianceFormatAndTheLightmapsMode)
{
    HLRTThreadGroup group(1);
    const Enlighten::UpdateManagerProperties shared = MakeGIUpdateManagerProperties(22, 1, &group);
    EXPECT_EQ(Enlighten::kIrradianceOutputRGB9E5, shared.m_IrradianceOutputFormat);
    EXPECT_EQ(1, shared.m_SolveType);
    EXPECT_EQ(&group, shared.m_ThreadGroup);
    EXPECT_EQ(1, shared.m_OutputFormatByteOrder);
    EXPECT_EQ(4, shared.m_MaxProbeLinkSets);
    EXPECT_EQ(-1, shared.m_WorkerThreadAffinity);
    EXPECT_EQ(nullptr, shared.m_Limiter);
    EXPECT_FALSE(shared.m_UseEntireProbeSetSolver);
    EXPECT_FALSE(shared.m_UseProbeSetLod);
    const Enlighten::UpdateManagerProperties rgbm = MakeGIUpdateManagerProperties(4, 0, &group);
    EXPECT_EQ(Enlighten::kIrradianceOutputRGBM, rgbm.m_IrradianceOutputFormat);
    EXPECT_EQ(0, rgbm.m_SolveType);
}

namespace
{
    // A runtime manager of four processors under graphics settings whose active tier gives realtime
    // GI the usage the test sets, with realtime GI answered as supported; the console's lines kept.
    class GIUpdateManagerBuildTest : public GIDataTest
    {
    protected:
        void SetUp() override
        {
            GIDataTest::SetUp();
            m_SavedCore = GetCoreServices();
            CoreServices services = m_SavedCore;
            services.logPrintHook = &CapturePrint;
            InstallCoreServices(services);
            s_Prints.clear();
            m_Graphics = CreateObjectOfType<GraphicsSettings>();
            ASSERT_NE(nullptr, m_Graphics);
            m_Graphics->Reset();
            SetManagerInSlot(kGraphicsSettingsSlot, m_Graphics);
            MeshRenderersServices renderers;
            renderers.isLightmapBakeTypeSupported = [](int type) { return type == kLightmapBakeTypeRealtime; };
            InstallMeshRenderersServices(renderers);
            manager.m_ProcessorCount = 4;
        }
        void TearDown() override
        {
            // The manager's teardown releases the kit and what the cache holds.
            owned.reset();
            ResetMeshRenderersServices();
            SetManagerInSlot(kGraphicsSettingsSlot, nullptr);
            DeleteEngineObject(m_Graphics);
            InstallCoreServices(m_SavedCore);
            GIDataTest::TearDown();
        }
        // Precomputes the room of the system (its data's hash, its id), and loads and commits its data.
        void LoadCommittedRoom(EnlightenRuntimeManager& into, const Hash128 (&system)[2])
        {
            ASSERT_TRUE(giwriter::PrecomputeSystemFiles(folder, giwriter::RoomSystem(system[0], system[1])));
            SortedHashSet loaded;
            loaded.Add(system[0]);
            EXPECT_GT(into.LoadSystemData(core::string(folder.c_str()), loaded, 100000), 0);
            into.m_DataCache.CommitPending();
        }
        void SetUsage(int usage)
        {
            for (int tier = 0; tier < 3; ++tier)
                m_Graphics->GetTierSettings(tier).realtimeGICPUUsage = usage;
        }
        static int PrintCount(const std::string& text)
        {
            // Worker threads print their own start line while the test reads.
            std::lock_guard<std::mutex> lock(s_PrintLock);
            int count = 0;
            for (const std::string& line : s_Prints)
                count += line == text ? 1 : 0;
            return count;
        }
        static bool CapturePrint(int, const char* format, va_list args)
        {
            char text[256];
            vsnprintf(text, sizeof(text), format, args);
            std::lock_guard<std::mutex> lock(s_PrintLock);
            s_Prints.push_back(text);
            return false;
        }

        std::unique_ptr<EnlightenRuntimeManager> owned = std::make_unique<EnlightenRuntimeManager>();
        EnlightenRuntimeManager& manager = *owned;
        GraphicsSettings* m_Graphics = nullptr;
        CoreServices m_SavedCore;
        static std::mutex s_PrintLock;
        static std::vector<std::string> s_Prints;
    };
    std::mutex GIUpdateManagerBuildTest::s_PrintLock;
    std::vector<std::string> GIUpdateManagerBuildTest::s_Prints;
}

TEST_F(GIUpdateManagerBuildTest, AUsageChangeRebuildsTheKitWithItsNewWorkers)
{
    SetUsage(50);
    BuildUpdateManager(manager);
    ASSERT_NE(nullptr, manager.m_UpdateManager);
    EXPECT_EQ(2, manager.m_ThreadCount);
    EXPECT_EQ(1, PrintCount("Setting up 2 worker threads for Enlighten.\n"));
    EXPECT_EQ(2, manager.m_SolverParameters.m_State) << "a build sends the solver parameters";
    EXPECT_FALSE(NeedsRebuild(manager));

    // An unchanged usage: frames run on the same kit, and nothing is set up again.
    Enlighten::IUpdateManager* first = manager.m_UpdateManager;
    for (int frame = 0; frame < 3; ++frame)
        EnlightenRuntimeUpdate(manager);
    EXPECT_EQ(first, manager.m_UpdateManager);
    EXPECT_EQ(1, PrintCount("Setting up 2 worker threads for Enlighten.\n"));

    // The usage rises: the next frame rebuilds the kit on four workers, once.
    SetUsage(100);
    EXPECT_TRUE(NeedsRebuild(manager));
    EnlightenRuntimeUpdate(manager);
    EXPECT_EQ(4, manager.m_ThreadCount);
    EXPECT_EQ(1, PrintCount("Setting up 4 worker threads for Enlighten.\n"));
    EnlightenRuntimeUpdate(manager);
    EXPECT_EQ(1, PrintCount("Setting up 4 worker threads for Enlighten.\n"));
    EXPECT_FALSE(NeedsRebuild(manager));

    // Another irradiance format rebuilds too.
    const int32_t format = GetGIIrradianceTextureFormat();
    SetGIIrradianceTextureFormat(format == 22 ? 4 : 22);
    EXPECT_TRUE(NeedsRebuild(manager));
    SetGIIrradianceTextureFormat(format);
}

TEST_F(GIUpdateManagerBuildTest, SuspendedFramesStillRebuildButNeverUpdateTheKit)
{
    SetUsage(25);
    BuildUpdateManager(manager);
    ASSERT_NE(nullptr, manager.m_UpdateManager);
    manager.m_Suspended = true;
    SetUsage(75);
    EnlightenRuntimeUpdate(manager);
    EXPECT_EQ(3, manager.m_ThreadCount);
    EXPECT_EQ(0, manager.m_AlbedoApplyCount);
    EXPECT_FALSE(manager.m_UpdateManager->IsUpdateBusy()) << "the suspended step never kicked an update";
}

TEST_F(GIUpdateManagerBuildTest, ARebuildAddsEveryCommittedSystemToTheNewKit)
{
    // Two precomputed rooms, loaded and committed.
    const Hash128 systems[2][2] = {{Hash128(0x5301, 1), Hash128(0x6901, 1)}, {Hash128(0x5302, 2), Hash128(0x6902, 2)}};
    SortedHashSet loaded;
    for (const auto& system : systems)
    {
        ASSERT_TRUE(giwriter::PrecomputeSystemFiles(folder, giwriter::RoomSystem(system[0], system[1])));
        loaded.Add(system[0]);
    }
    EXPECT_GT(manager.LoadSystemData(core::string(folder.c_str()), loaded, 100000), 0);
    manager.m_DataCache.CommitPending();

    SetUsage(25);
    BuildUpdateManager(manager);
    ASSERT_NE(nullptr, manager.m_UpdateManager);
    EXPECT_EQ(2u, manager.m_Systems.size());
    manager.m_UpdateManager->FlushCommands();
    for (const auto& system : systems)
        EXPECT_NE(nullptr, manager.FindKitSystem(system[0]));

    SetUsage(50);
    EnlightenRuntimeUpdate(manager);
    EXPECT_EQ(2, manager.m_ThreadCount);
    // The new instance knows both systems again, and no data was unloaded for it.
    EXPECT_EQ(2u, manager.m_Systems.size());
    manager.m_UpdateManager->FlushCommands();
    for (const auto& system : systems)
    {
        EXPECT_NE(nullptr, manager.FindKitSystem(system[0]));
        EXPECT_NE(nullptr, manager.m_DataCache.FindRadiosityData(system[0]));
    }
}

// A kit just built has its systems' commands queued, the albedo's among them (it reads the cache's
// buffers), and runs them on its next update or flush. The manager's teardown runs them before it releases the
// cache's data: under the address sanitizer a command reading released data ends the test.
TEST_F(GIUpdateManagerBuildTest, TheTeardownRunsTheKitsQueuedCommandsBeforeReleasingTheirData)
{
    const Hash128 system[2] = {Hash128(0x5501, 1), Hash128(0x6b01, 1)};
    LoadCommittedRoom(manager, system);
    SetUsage(25);
    BuildUpdateManager(manager);
    ASSERT_NE(nullptr, manager.m_UpdateManager);
    ASSERT_EQ(nullptr, manager.FindKitSystem(system[0])) << "the kit has not run the system's commands yet";
    ASSERT_TRUE(ApplyAlbedo(manager, system[1]));  // queues the command that reads the albedo buffer
    owned.reset();
}

namespace
{
    // The threads of this process that carry the GI workers' name (a worker names itself once it
    // runs; one that has ended is gone from the list).
    int GIWorkerThreadCount()
    {
        int count = 0;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            std::getline(comm, name);
            count += name == "EnlightenWorker" ? 1 : 0;
        }
        return count;
    }
}

// At shutdown the engine destroys every object before the modules clean up; the kit may be solving
// into textures among those objects then. The layer's manager is gone, its workers joined, when
// the destruction begins.
TEST_F(GIUpdateManagerBuildTest, TheRuntimeEndsWithItsWorkersBeforeTheObjectsAreDestroyedAtShutdown)
{
    EnlightenRuntimeManager* layers = GetEnlightenRuntimeManager();
    ASSERT_NE(nullptr, layers);
    const Hash128 system[2] = {Hash128(0x5401, 1), Hash128(0x6a01, 1)};
    LoadCommittedRoom(*layers, system);
    layers->m_ProcessorCount = 4;
    SetUsage(50);
    BuildUpdateManager(*layers);
    ASSERT_NE(nullptr, layers->m_UpdateManager);
    EXPECT_EQ(2, layers->m_ThreadCount);
    EnlightenRuntimeUpdate(*layers);  // starts a solve, which this frame does not wait for

    GetGlobalCallbacks().onBeforeDestroyAllObjects.Invoke();
    EXPECT_EQ(nullptr, GetEnlightenRuntimeManager());
    EXPECT_EQ(nullptr, GetIEnlighten());
    EXPECT_EQ(0, GIWorkerThreadCount());
}
