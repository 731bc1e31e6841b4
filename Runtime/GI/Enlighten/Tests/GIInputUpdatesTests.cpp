// The surface and sky inputs of the GI kit: emission colours, the re-render queue and its budget,
// albedo applies and their errors, one renderer's emission without rendering, and the environment,
// over the kit's counting double and the precompute's room.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "Runtime/GI/Enlighten/GIInputUpdates.h"
#include "Runtime/GI/Enlighten/GIUpdateManager.h"
#include "Runtime/GI/Enlighten/Tests/GIManagerTestSupport.h"
#include "Runtime/Graphics/Mesh/Renderers/LightingSettings.h"
#include "Testing/GIWriter/GIPrecompute.h"

namespace
{
    class GIInputUpdatesTest : public GIManagerTest
    {
    protected:
        void SetUp() override
        {
            GIManagerTest::SetUp();
            GetGISettings().m_EnableRealtimeLightmaps = true;
        }
        // The precompute's room as system n, renderer 21 its wall.
        void AddRoomSystem(int n)
        {
            ASSERT_TRUE(giwriter::PrecomputeSystemFiles(folder, giwriter::RoomSystem(GIDataHash(n), GIGuid(n))));
            MapSystem(n, -1, 0, 0, {21});
            Mapping().m_Renderers.back().instanceHash = giwriter::RoomWallInstance();
            manager->SyncSceneSystems(0, false, "");
            ASSERT_NE(nullptr, System(n));
            // An added system waits for its first render.
            EXPECT_TRUE(manager->m_PendingMaterialRenders.Contains(GIGuid(n)));
            manager->m_PendingMaterialRenders.Clear();
        }
    };

    // Re-renders that cost a fixed time on a clock of their own.
    struct GITimedRerender
    {
        int64_t now = 0;
        int costMilliseconds = 3;
        int calls = 0;
        GIMaterialRenderHooks Hooks()
        {
            GIMaterialRenderHooks hooks;
            hooks.rerender = [this](const Hash128&, const EnlightenSceneMapping&, bool) {
                ++calls;
                now += costMilliseconds;
                return true;
            };
            hooks.milliseconds = [this] { return now; };
            return hooks;
        }
    };
}

TEST(GIInputUpdatesColourTest, EmissionColoursBecomeLinearAndAlphaStays)
{
    const struct
    {
        float in, out;
    } cases[] = {{1.0f, 1.0f}, {2.0f, std::pow(2.0f, 2.2f)}, {0.5f, 0.21404f}, {0.0f, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.in);
        const float rgba[4] = {c.in, c.in, c.in, c.in};
        float linear[4];
        GIEmissionToLinear(rgba, linear);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(c.out, linear[i], 1e-5f);
        EXPECT_EQ(c.in, linear[3]);
    }
}

TEST_F(GIInputUpdatesTest, ARendererOutsideRealtimeGIAnswersFalseAndQueuesNothing)
{
    AddRoomSystem(1);
    const float red[4] = {1, 0, 0, 1};
    Object& notMapped = *settings;  // any object: its id is in no system
    EXPECT_FALSE(manager->UpdateRendererEmission(notMapped, red));
    EXPECT_TRUE(manager->m_PendingAlbedoApplies.empty());
    EXPECT_TRUE(manager->m_PendingMaterialRenders.empty());

    // The wall's renderer changes its emission in the kit's material data, and its system waits
    // for an apply.
    EXPECT_TRUE(UpdateRendererEmissionOfManager(*manager, 21, red));
    EXPECT_EQ(std::vector<Hash128>{GIGuid(1)}, manager->m_PendingAlbedoApplies.items);
    EXPECT_TRUE(manager->m_PendingMaterialRenders.empty());
}

TEST_F(GIInputUpdatesTest, ApplyAlbedoQueuesTheBuffersOrLogsWhatIsMissing)
{
    AddRoomSystem(1);
    kit.calls.clear();
    EXPECT_TRUE(ApplyAlbedo(*manager, GIGuid(1)));
    EXPECT_EQ(1, kit.Count("EnqueueCommand"));
    RadiosityData* data = manager->m_DataCache.FindRadiosityData(GIDataHash(1));
    ASSERT_NE(nullptr, data);

    // A system the manager does not know: its data hash reads as zero.
    EXPECT_FALSE(ApplyAlbedo(*manager, GIGuid(9)));
    EXPECT_EQ(1, LogCount("Failed to apply albedo. SystemCoreData 00000000000000000000000000000000 not found."));

    // Without material data no buffer can be had; the four pointers are printed.
    Enlighten::ClusterAlbedoWorkspaceMaterialData* material = data->materialData;
    data->materialData = nullptr;
    char expected[256];
    snprintf(expected, sizeof(expected), "ApplyAlbedo: missing buffer... albedo:%p emissive:%p materialWS:%p materialData:%p.",
             data->GetAlbedoBuffer(), data->GetEmissiveBuffer(), data->GetDynamicMaterialWorkspace(), static_cast<void*>(nullptr));
    EXPECT_FALSE(ApplyAlbedo(*manager, GIGuid(1)));
    data->materialData = material;
    EXPECT_EQ(1, LogCount(expected)) << expected;
}

TEST_F(GIInputUpdatesTest, ASystemRemovedWhileQueuedLeavesBothLists)
{
    AddRoomSystem(1);
    (void)manager->m_PendingMaterialRenders.Insert(GIGuid(1));
    (void)manager->m_PendingAlbedoApplies.Insert(GIGuid(1));
    Mapping().m_Systems.clear();
    Mapping().m_Renderers.clear();
    manager->SyncSceneSystems(0, false, "");
    EXPECT_EQ(nullptr, System(1));
    EXPECT_TRUE(manager->m_PendingAlbedoApplies.empty());

    // The re-render finds no data and drops it silently.
    const size_t messages = logged.size();
    EXPECT_TRUE(ProcessMaterialRenders(*manager, 8, Mapping()));
    EXPECT_TRUE(manager->m_PendingMaterialRenders.empty());
    EXPECT_TRUE(manager->m_PendingAlbedoApplies.empty());
    EXPECT_EQ(messages, logged.size()) << (logged.size() > messages ? logged[messages] : std::string());
}

TEST_F(GIInputUpdatesTest, ABacklogOverTheBudgetSpreadsOverFrames)
{
    for (int n = 1; n <= 5; ++n)
        (void)manager->m_PendingMaterialRenders.Insert(GIGuid(n));
    GITimedRerender rerender;
    const GIMaterialRenderHooks hooks = rerender.Hooks();
    // 3 ms each: the third reaches 8 ms.
    EXPECT_FALSE(ProcessMaterialRenders(*manager, 8, Mapping(), hooks));
    EXPECT_EQ(3, rerender.calls);
    EXPECT_EQ(2u, manager->m_PendingMaterialRenders.size());
    EXPECT_TRUE(ProcessMaterialRenders(*manager, 8, Mapping(), hooks));
    EXPECT_EQ(5, rerender.calls);
    EXPECT_EQ(5u, manager->m_PendingAlbedoApplies.size());
}

namespace
{
    // The frame step over the real re-render queue, with renderers whose emission changes every
    // frame, so the queue never shrinks; the rest of the frame is counted.
    class GIBacklogFrameSteps : public GIFrameSteps
    {
    public:
        GIBacklogFrameSteps(EnlightenRuntimeManager& manager, const EnlightenSceneMapping& mapping) : m_Manager(manager), m_Mapping(mapping) {}
        bool IsRealtimeGIEnabled() override { return true; }
        bool HasKit() override { return true; }
        bool NeedsRebuild() override { return false; }
        void Rebuild() override {}
        bool IsSuspended() override { return false; }
        bool IsKitBusy() override { return false; }
        int32_t GetPendingMaterialRenderCount() override
        {
            for (int n = 1; n <= 6; ++n)
                (void)m_Manager.m_PendingMaterialRenders.Insert(GIGuid(n));
            return int32_t(m_Manager.m_PendingMaterialRenders.size());
        }
        bool ProcessMaterialRenders(int budget) override { return ::ProcessMaterialRenders(m_Manager, budget, m_Mapping, hooks); }
        void UpdateEnvironment() override {}
        void UpdateLights() override {}
        void PushSolverParameters() override {}
        void ApplyAlbedos() override {}
        void UpdateKit() override { ++kitUpdates; }
        bool UploadTextures() override { return false; }
        bool ReadProbeOutputs() override { return false; }
        void ReleaseUnusedAtlases() override {}
        void NotifyOptionalGIListener() override {}
        void RaiseLightProbesChanged() override {}

        GIMaterialRenderHooks hooks;
        int kitUpdates = 0;

    private:
        EnlightenRuntimeManager& m_Manager;
        const EnlightenSceneMapping& m_Mapping;
    };
}

TEST_F(GIInputUpdatesTest, TheKitStillUpdatesEveryFifthFrameWhileTheBacklogStays)
{
    GITimedRerender rerender;
    GIBacklogFrameSteps steps(*manager, Mapping());
    steps.hooks = rerender.Hooks();
    GIFrameUpdateState state;
    std::vector<int> updatedFrames;
    for (int frame = 1; frame <= 10; ++frame)
    {
        const int before = steps.kitUpdates;
        RunEnlightenFrameUpdate(steps, state);
        if (steps.kitUpdates != before)
            updatedFrames.push_back(frame);
    }
    EXPECT_EQ((std::vector<int>{5, 10}), updatedFrames);
    EXPECT_EQ(30, rerender.calls);  // three 3 ms renders a frame
}

TEST_F(GIInputUpdatesTest, ASkySetToNoneSendsTheClearCommandOnceThenNothing)
{
    // A sky was sent; now the scene has none (no render settings: fingerprint (0, 0)).
    manager->m_EnvironmentSource[0] = 12;
    manager->m_EnvironmentSource[1] = 34;
    UpdateEnvironment(*manager);
    EXPECT_EQ(1, kit.Count("ClearEnvironment"));
    EXPECT_EQ(1, kit.Count("MarkInputsChanged"));
    EXPECT_EQ(0, kit.Count("SetEnvironment"));
    UpdateEnvironment(*manager);
    UpdateEnvironment(*manager);
    EXPECT_EQ(1, kit.Count("ClearEnvironment"));
    EXPECT_EQ(1, kit.Count("MarkInputsChanged"));

    // An invalidated environment is sent again on the next frame.
    manager->InvalidateEnvironment();
    UpdateEnvironment(*manager);
    EXPECT_EQ(2, kit.Count("ClearEnvironment"));
}
