// LOD groups: the manager's records and their distances, the per-camera selection with its
// cross-fades, the fade of one renderer, the scene nodes the groups write and the stored form.
#include <bit>
#include <cmath>

#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/Mesh/Renderers/LODGroup.h"
#include "Runtime/Graphics/Mesh/Renderers/LODGroupManager.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Mesh/Renderers/Tests/MeshRenderersTestSupport.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/Graphics/Tests/GraphicsTestSupport.h"

namespace
{
    // Selection compares a measure, distance × 2 × tan(half the field of view), with each level's
    // limit, world size / screen-relative height. At 60 degrees the measure is about 1.155 ×
    // distance. A group of size 1 with height 0.6 has the limit 1.667, so LOD 0 holds up to a
    // distance of about 1.44. The distances in these tests are picked around such limits.
    class LODGroupTest : public MeshRenderersFixture
    {
    protected:
        // A group at the origin with levels of the heights, fade mode and widths, renderers in none.
        LODGroup* NewGroup(std::initializer_list<float> heights, int32_t fadeMode = kLODFadeNone, float width = 0,
                           const Vector3f& position = Vector3f(0, 0, 0))
        {
            // The object starts inactive so that levels and fade mode are complete before
            // activation gives the group its manager record. Tests can then read the record's
            // index straight after NewGroup.
            GameObject* go = NewGameObject("group", position, false);
            LODGroup* group = AddComponent<LODGroup>(*go);
            // A new group already holds three default levels, which would otherwise stay in front
            // of the requested ones.
            group->GetLODs().clear();
            for (float height : heights)
            {
                LOD lod;
                lod.screenRelativeHeight = height;
                lod.fadeTransitionWidth = width;
                group->GetLODs().push_back(lod);
            }
            group->SetFadeMode(fadeMode);
            go->SetActive(true);
            return group;
        }
        // Gives a renderer with a scene node, which the tests need because a group writes its
        // index and level bits into that node.
        Renderer* NewRenderer(const char* name)
        {
            GameObject* go = NewGameObject(name);
            Renderer* renderer = AddComponent<SkinnedMeshRenderer>(*go);
            renderer->AwakeAfterLoad(kDefaultAwakeFromLoad);
            return renderer;
        }
        // Places the camera on the negative z axis, so the argument is its distance from a group
        // at the origin.
        static LODCameraParameters CameraAt(float z)
        {
            LODCameraParameters camera;
            camera.position = Vector3f(0, 0, -z);
            camera.fieldOfView = 60;
            return camera;
        }
        // A clock in seconds that each Select moves on by a whole second. The manager reuses a
        // camera's result within a millisecond, so without the step a second Select for one camera
        // would answer with the earlier selection.
        double m_Now = 1.0;
        LODData Select(int32_t camera, float z)
        {
            m_Now += 1.0;
            return GetLODGroupManager().GetLODData(camera, CameraAt(z), 0.0f, m_Now);
        }
    };

    TEST_F(LODGroupTest, ThreeLevelsAreChosenByDistanceAndCulledBeyondTheLast)
    {
        // Size 1 gives the limits 1/0.6, 1/0.3 and 1/0.1. The first group gets index 1, because
        // index 0 means "no group".
        LODGroup* group = NewGroup({0.6f, 0.3f, 0.1f});
        const uint32_t index = group->GetLODGroupIndex();
        ASSERT_EQ(1u, index);
        const LODGroupRecord& record = GetLODGroupManager().GetRecord(index);
        EXPECT_NEAR(1.6667f, record.distances[0], 1e-3f);
        EXPECT_NEAR(3.3333f, record.distances[1], 1e-3f);
        EXPECT_NEAR(10.0f, record.distances[2], 1e-3f);

        struct Row
        {
            float distance;
            uint8_t mask;
        };
        // The last limit is 10. Distance 8.6 measures 9.93 and still draws LOD 2, while 8.7
        // measures 10.05 and draws nothing, so these two rows enclose the culling edge.
        const Row rows[] = {{1.0f, 0b001}, {2.0f, 0b010}, {8.6f, 0b100}, {8.7f, 0}, {20.0f, 0}};
        for (const Row& row : rows)
        {
            LODData data = Select(7, row.distance);
            // One group gives two entries, since the arrays are indexed by group index and entry 0
            // belongs to no group.
            ASSERT_EQ(2u, data.count);
            EXPECT_EQ(row.mask, data.activeMasks[index]) << "distance " << row.distance;
            EXPECT_EQ(0.0f, data.fades[index]);
        }
    }

    // The band of a level lies just below its limit. Here it is 0.417 wide and runs from 1.25 to
    // 1.667. The fade is the finer level's weight, falling from 1 at the band's start to 0 at the
    // limit: a measure of 1.501 gives (1.667 - 1.501) / 0.417, about 0.4.
    TEST_F(LODGroupTest, CrossFadeBandDrawsBothNeighboursWithTheFinerWeight)
    {
        LODGroup* group = NewGroup({0.6f, 0.3f, 0.1f}, kLODFadeCrossFade, 0.5f);
        const LODGroupRecord& record = GetLODGroupManager().GetRecord(group->GetLODGroupIndex());
        EXPECT_NEAR(0.417f, record.fades[0], 1e-3f);
        // Distance 1.3: measure 1.501, inside the band below 1.667.
        LODData data = Select(1, 1.3f);
        EXPECT_EQ(0b011, data.activeMasks[1]);
        const float measure = 1.3f * 2.0f * std::tan(3.14159265f / 6.0f);
        EXPECT_NEAR((record.distances[0] - measure) / record.fades[0], data.fades[1], 1e-4f);
        // Outside the band only LOD 0.
        data = Select(1, 1.0f);
        // Distance 1.0 measures 1.155, short of the band's start at 1.25, so the finer level is
        // drawn alone and the fade is 0.
        EXPECT_EQ(0b001, data.activeMasks[1]);
        EXPECT_EQ(0.0f, data.fades[1]);
    }

    TEST_F(LODGroupTest, BiasAndMaximumLevelComeFromTheQualitySettingsHooks)
    {
        NewGroup({0.6f, 0.3f, 0.1f});
        GetSettingsServices().setMaximumLODLevel(1);
        // Distance 1 would choose LOD 0, but the maximum level makes 1 the finest level allowed.
        EXPECT_EQ(0b010, Select(1, 1.0f).activeMasks[1]);
        // The limit goes back to 0 first. Otherwise LOD 0 would stay barred and the bias check
        // below could not reach it.
        GetSettingsServices().setMaximumLODLevel(0);
        GetSettingsServices().setLODBias(2.0f);
        // Half the measure: distance 2 is in LOD 0 now.
        EXPECT_EQ(0b001, Select(1, 2.0f).activeMasks[1]);
        EXPECT_EQ(2.0f, GetLODGroupManager().GetLODBias());
    }

    // The result is kept per camera along with its time. At 5.0005 only half a millisecond has
    // passed, so LOD 0 stays although the camera has moved to distance 2. At 5.01 the selection
    // runs anew and gives LOD 1.
    TEST_F(LODGroupTest, ACameraCulledTwiceWithinAMillisecondKeepsItsResult)
    {
        NewGroup({0.6f, 0.3f, 0.1f});
        LODGroupManager& manager = GetLODGroupManager();
        EXPECT_EQ(0b001, manager.GetLODData(3, CameraAt(1.0f), 0.0f, 5.0).activeMasks[1]);
        EXPECT_EQ(0b001, manager.GetLODData(3, CameraAt(2.0f), 0.0f, 5.0005).activeMasks[1]);
        EXPECT_EQ(0b010, manager.GetLODData(3, CameraAt(2.0f), 0.0f, 5.01).activeMasks[1]);
        // Stale states go after the animation duration; a destroyed camera's at once.
        (void)manager.GetLODData(4, CameraAt(2.0f), 0.0f, 5.6);
        // Camera 3 was last selected at 5.01, which is 0.59 s ago and longer than the 0.5 s
        // animation, so its state goes. Camera 4 was selected at this very time and stays.
        manager.RemoveStaleLODData(5.6);
        EXPECT_EQ(1, manager.GetCameraStateCount());
        GetCameraServices().removeCameraFromLODCaches(4);
        EXPECT_EQ(0, manager.GetCameraStateCount());
    }

    // With animated cross-fading the fade depends on time and no longer on distance. A change of
    // level starts a transition that each later selection advances by its delta time, the third
    // argument.
    TEST_F(LODGroupTest, AnimatedCrossFadeRunsForTheAnimationDuration)
    {
        LODGroup* group = NewGroup({0.6f, 0.3f, 0.1f}, kLODFadeCrossFade);
        group->SetAnimateCrossFading(true);
        group->UpdateGroup();
        LODGroupManager& manager = GetLODGroupManager();
        // For an animated group the record's fade entries hold marker bit patterns in place of
        // band widths, so they are compared as integers.
        EXPECT_EQ(kLODFadeAnimated, std::bit_cast<uint32_t>(manager.GetRecord(1).fades[0]));
        EXPECT_EQ(kLODFadeAnimatedBothWays, std::bit_cast<uint32_t>(manager.GetRecord(1).fades[1]));
        // The first selection gives the camera a level to leave. A transition runs from what this
        // camera drew last, so there is no fade yet.
        EXPECT_EQ(0b001, manager.GetLODData(1, CameraAt(1.0f), 0.1f, 2.0).activeMasks[1]);
        // Moving to LOD 1: both drawn, the finer fading out over 0.5 s in steps of 0.1 s.
        LODData data = manager.GetLODData(1, CameraAt(2.0f), 0.1f, 2.1);
        EXPECT_EQ(0b011, data.activeMasks[1]);
        // The selection that starts the transition shows the finer level at full weight. The next
        // one takes off 0.1 / 0.5 and gives 0.8.
        EXPECT_EQ(1.0f, data.fades[1]);
        data = manager.GetLODData(1, CameraAt(2.0f), 0.1f, 2.2);
        EXPECT_NEAR(0.8f, data.fades[1], 1e-5f);
        // Five more steps bring the weight from 0.8 through 0.6, 0.4 and 0.2 to 0 and one step
        // past it. The bound lies half a step beyond 2.7, so rounding in the summed time does not
        // change the number of steps.
        for (double now = 2.3; now < 2.75; now += 0.1)
            data = manager.GetLODData(1, CameraAt(2.0f), 0.1f, now);
        EXPECT_EQ(0b010, data.activeMasks[1]);
        EXPECT_EQ(0.0f, data.fades[1]);
    }

    // The fade is the finer level's weight. With two active levels a renderer in the finer one
    // gets it as it is, and one in the coarser gets the rest: 0.3 becomes 0.7. Results are held at
    // 0.001 or more, because 0 means "no fade": 0.9999 for the coarser level leaves 0.0001 and
    // becomes 0.001. A single active level gives the negated fade. A renderer in both active
    // levels, or three active levels, gives 0.
    TEST_F(LODGroupTest, RendererFadeFollowsItsPlaceInTheActivePair)
    {
        struct Row
        {
            uint8_t renderer, active;
            float fade, expected;
        };
        const Row rows[] = {
            {0b010, 0b011, 0.3f, 0.7f},      {0b001, 0b011, 0.3f, 0.3f},   {0b001, 0b011, 0.0002f, 0.001f},
            {0b001, 0b001, 0.25f, -0.25f},  {0b011, 0b011, 0.3f, 0.0f},   {0b001, 0b111, 0.3f, 0.0f},
            {0b001, 0b011, 0.75f, 0.75f},   {0b010, 0b011, 0.9999f, 0.001f},
        };
        for (const Row& row : rows)
            EXPECT_NEAR(row.expected, CalculateLODFade(row.renderer, row.active, row.fade), 1e-5f)
                << int(row.renderer) << " " << int(row.active) << " " << row.fade;
    }

    TEST_F(LODGroupTest, ARendererInTwoLevelsGetsBothBitsAndADisabledGroupNone)
    {
        Renderer* renderer = NewRenderer("r");
        ASSERT_TRUE(renderer->IsInScene());
        // The group stays inactive while the renderer is listed in its default levels 0 and 2, so
        // activation registers both entries at once as bits 0 and 2.
        GameObject* go = NewGameObject("group", Vector3f(0, 0, 0), false);
        LODGroup* group = AddComponent<LODGroup>(*go);
        group->GetLODs()[0].renderers.push_back(LODRenderer{PPtr<Renderer>(renderer)});
        group->GetLODs()[2].renderers.push_back(LODRenderer{PPtr<Renderer>(renderer)});
        go->SetActive(true);
        // The node is held by reference, so the checks after the group is disabled read what the
        // group wrote back.
        const RendererSceneNode& node = GetRendererScene().GetNode(renderer->GetSceneHandle());
        EXPECT_EQ(group, renderer->GetLODGroup());
        EXPECT_EQ(0b101, node.lodByte);
        // The low 28 bits of the flags carry the group index. The mask leaves out the upper four
        // bits, which are not part of it.
        EXPECT_EQ(group->GetLODGroupIndex(), uint32_t(node.flags) & 0x0FFFFFFFu);
        uint32_t index = 0;
        uint8_t mask = 0;
        ASSERT_TRUE(GetCameraServices().getRendererLODGroup(*renderer, index, mask));
        EXPECT_EQ(0b101, mask);

        // Disabling gives up the manager record and clears the renderer's side too: its group
        // pointer, its level bits and the index in its node.
        group->SetEnabled(false);
        EXPECT_EQ(0u, group->GetLODGroupIndex());
        EXPECT_EQ(nullptr, renderer->GetLODGroup());
        EXPECT_EQ(0, node.lodByte);
        EXPECT_EQ(0u, uint32_t(node.flags) & 0x0FFFFFFFu);
    }

    TEST_F(LODGroupTest, ARendererListedByTwoGroupsStaysWithTheFirst)
    {
        Renderer* renderer = NewRenderer("shared");
        LODGroup* first = NewGroup({0.5f});
        first->GetLODs()[0].renderers.push_back(LODRenderer{PPtr<Renderer>(renderer)});
        // Adding to the array from GetLODs does not notify the group. UpdateGroup is what
        // registers the listed renderers, and the group that does so first keeps the renderer.
        first->UpdateGroup();
        LODGroup* second = NewGroup({0.5f});
        second->GetLODs()[0].renderers.push_back(LODRenderer{PPtr<Renderer>(renderer)});
        GraphicsLogCapture log;
        second->UpdateGroup();
        // Both objects made by NewGroup are named "group", hence the same name twice in the
        // message.
        EXPECT_TRUE(log.Contains("Renderer 'shared' is registered with more than one LODGroup ('group' and 'group')."));
        EXPECT_EQ(first, renderer->GetLODGroup());
    }

    TEST_F(LODGroupTest, DeletingARendererOrAGroupLeavesNoPointerBehind)
    {
        Renderer* kept = NewRenderer("kept");
        Renderer* gone = NewRenderer("gone");
        LODGroup* group = NewGroup({0.5f});
        group->GetLODs()[0].renderers.push_back(LODRenderer{PPtr<Renderer>(kept)});
        group->GetLODs()[0].renderers.push_back(LODRenderer{PPtr<Renderer>(gone)});
        group->UpdateGroup();
        ASSERT_EQ(2u, group->GetRegisteredRenderers().size());
        // Deleting the renderer takes it off the group's registered list at once, with no
        // UpdateGroup in between. The remaining renderer keeps its level bit.
        DeleteEngineObject(gone);
        ASSERT_EQ(1u, group->GetRegisteredRenderers().size());
        EXPECT_EQ(kept, group->GetRegisteredRenderers()[0]);
        const RendererSceneNode& node = GetRendererScene().GetNode(kept->GetSceneHandle());
        EXPECT_EQ(1, node.lodByte);
        DeleteEngineObject(group);
        EXPECT_EQ(nullptr, kept->GetLODGroup());
        EXPECT_EQ(0, node.lodByte);
        EXPECT_EQ(0u, uint32_t(node.flags) & 0x0FFFFFFFu);
        // The count includes the reserved entry 0, so a manager without groups still counts one
        // record.
        EXPECT_EQ(1u, GetLODGroupManager().GetRecordCount());
    }

    // Records stay dense: the last record fills the freed slot. Everything that holds the moved
    // group's index must follow, namely the group itself, the nodes of its renderers and the
    // entries of each camera's state.
    TEST_F(LODGroupTest, RemovingAGroupMovesTheLastIntoItsSlot)
    {
        LODGroup* groups[5];
        Renderer* lastRenderer = NewRenderer("last");
        for (int i = 0; i < 5; ++i)
            groups[i] = NewGroup({0.5f, 0.2f});
        // A renderer in the last group shows whether the move also rewrites scene nodes. Being in
        // level 1, it must keep the bits 0b010 while its group index goes from 5 to 3.
        groups[4]->GetLODs()[1].renderers.push_back(LODRenderer{PPtr<Renderer>(lastRenderer)});
        groups[4]->UpdateGroup();
        (void)Select(9, 3.0f);
        ASSERT_EQ(3u, groups[2]->GetLODGroupIndex());
        ASSERT_EQ(5u, groups[4]->GetLODGroupIndex());
        const uint8_t lastMask = Select(9, 3.0f).activeMasks[5];

        // The third group holds index 3, so the fifth moves from 5 to 3. The count falls from 6 to
        // 5, entry 0 included.
        groups[2]->SetEnabled(false);
        EXPECT_EQ(3u, groups[4]->GetLODGroupIndex());
        EXPECT_EQ(groups[4], GetLODGroupManager().GetRecord(3).group);
        EXPECT_EQ(5u, GetLODGroupManager().GetRecordCount());
        const RendererSceneNode& node = GetRendererScene().GetNode(lastRenderer->GetSceneHandle());
        EXPECT_EQ(3u, uint32_t(node.flags) & 0x0FFFFFFFu);
        EXPECT_EQ(0b010, node.lodByte);
        // The camera state moved the entry with it.
        LODData data = GetLODGroupManager().GetLODData(9, CameraAt(3.0f), 0.0f, m_Now);
        // The selection above repeats the time of the last Select, so it answers from the camera's
        // stored state. That shows the moved entry and not a new calculation.
        EXPECT_EQ(5u, data.count);
        EXPECT_EQ(lastMask, data.activeMasks[3]);
    }

    TEST_F(LODGroupTest, ConsistencyKeepsEightLevelsAndResetGivesTheDefaults)
    {
        GameObject* go = NewGameObject("g", Vector3f(0, 0, 0), false);
        LODGroup* group = AddComponent<LODGroup>(*go);
        EXPECT_EQ(3, group->GetLODCount());
        EXPECT_EQ(0.6f, group->GetLOD(0).screenRelativeHeight);
        EXPECT_EQ(0.3f, group->GetLOD(1).screenRelativeHeight);
        EXPECT_EQ(0.1f, group->GetLOD(2).screenRelativeHeight);
        EXPECT_EQ(1.0f, group->GetSize());
        group->GetLODs().resize_initialized(10);
        group->CheckConsistency();
        // A level mask is a uint8_t with one bit per level, so an index of 8 or more would have no
        // bit.
        EXPECT_EQ(8, group->GetLODCount());
    }

    // Goes through the camera services' hooks, as culling does. The camera is 2 away from the
    // group, a measure of 2.309, which lies between the limits 1.667 and 3.333 and selects LOD 1.
    TEST_F(LODGroupTest, TheCullsLODSelectionHandsTheMasksByManagerAndTheFadeDataPreparationReads)
    {
        LODGroup* group = NewGroup({0.6f, 0.3f, 0.1f});
        const uint32_t index = group->GetLODGroupIndex();
        const CameraServices& services = GetCameraServices();
        ASSERT_NE(nullptr, services.selectLODs);
        ASSERT_NE(nullptr, services.getLODFade);
        CameraCullingKey key;
        key.cameraInstanceID = 42;
        LODParameters parameters;
        parameters.cameraPosition = Vector3f(0, 0, -2);
        parameters.fieldOfView = 60;
        CullResults results;
        services.selectLODs(key, parameters, 0.0f, results);
        ASSERT_EQ(1u, results.lodMaskSets.size());
        ASSERT_EQ(2u, results.lodMaskSets[0].count);
        EXPECT_EQ(0b010, results.lodMaskSets[0].masks[index]);
        const LODDataArray* lods = static_cast<const LODDataArray*>(results.lodFadeData);
        ASSERT_NE(nullptr, lods);
        ASSERT_EQ(1u, lods->count);
        // The culling masks and the fade data share one array, so the pointers themselves are
        // compared.
        EXPECT_EQ(results.lodMaskSets[0].masks, lods->managers[0].activeMasks);
        // The record of a renderer in LOD 1 of the group, in the main manager: LOD 1 is active, no fade.
        SceneNode record;
        record.lodGroupIndex = 0;
        record.lodIndexWord = index;
        record.lodMask = 0b010;
        EXPECT_EQ(0.0f, services.getLODFade(results.lodFadeData, record));
        record.lodIndexWord = 99;  // past the manager's groups
        EXPECT_EQ(0.0f, services.getLODFade(results.lodFadeData, record));
        record.lodIndexWord = index;
        record.lodGroupIndex = 7;  // no such manager
        EXPECT_EQ(0.0f, services.getLODFade(results.lodFadeData, record));
        // Null fade data, like an unknown group or manager, answers 0, so callers can ask without
        // checking first.
        EXPECT_EQ(0.0f, services.getLODFade(nullptr, record));

        // A moved group is brought up to date before the next camera's selection: 0.5 away it is LOD 0.
        group->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, -1.5f));
        // A new camera ID has no stored result, so the selection is calculated however little time
        // has passed since the first one.
        key.cameraInstanceID = 43;
        CullResults moved;
        services.selectLODs(key, parameters, 0.0f, moved);
        EXPECT_EQ(0b001, moved.lodMaskSets[0].masks[index]);

        // A destroyed camera's selection goes with it.
        services.removeCameraFromLODCaches(42);
        services.removeCameraFromLODCaches(43);
        EXPECT_EQ(0, GetLODGroupManager().GetCameraStateCount());
    }

    // A transform change reaches the record only through UpdateTransforms. The world size is the
    // group's size times the largest scale component, 1 × 3, and the limit for height 0.5 becomes
    // 3 / 0.5 = 6.
    TEST_F(LODGroupTest, ScaleChangesReachTheRecordAtTheNextTransformUpdate)
    {
        LODGroup* group = NewGroup({0.5f}, kLODFadeNone, 0, Vector3f(1, 2, 3));
        LODGroupManager& manager = GetLODGroupManager();
        const uint32_t index = group->GetLODGroupIndex();
        EXPECT_EQ(Vector3f(1, 2, 3), manager.GetRecord(index).worldReferencePoint);
        Transform* transform = group->GetGameObject().QueryComponent<Transform>();
        transform->SetPosition(Vector3f(4, 5, 6));
        transform->SetLocalScale(Vector3f(1, 3, 2));
        manager.UpdateTransforms();
        EXPECT_EQ(Vector3f(4, 5, 6), manager.GetRecord(index).worldReferencePoint);
        EXPECT_EQ(3.0f, manager.GetRecord(index).worldSize);
        EXPECT_NEAR(6.0f, manager.GetRecord(index).distances[0], 1e-5f);
    }
}

#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

namespace
{
    // Version 1 of the stored group: levels with their own fade mode.
    struct StoredLODStruct50
    {
        // The names and order in Transfer define the stored layout, so they must stay as they are
        // for this to remain version 1 data.
        float screenRelativeHeight = 0;
        int32_t fadeMode = 0;
        float fadeTransitionWidth = 0;
        dynamic_array<LODRenderer> renderers{kMemTempAlloc};
        static const char* GetTypeString() { return "LODStruct50"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
            transfer.Transfer(fadeMode, "fadeMode");
            transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
            transfer.Transfer(renderers, "renderers");
            transfer.Align();
        }
    };
    // The values differ from a new group's defaults, such as size 4 against 1, so a field that was
    // not read shows up in the test.
    struct StoredLODGroupV1
    {
        PPtr<GameObject> gameObject;
        Vector3f localReferencePoint = Vector3f(1, 2, 3);
        float size = 4;
        int32_t fadeMode = 0;
        bool animate = true;
        dynamic_array<StoredLODStruct50> lods{kMemTempAlloc};
        bool enabled = true;
        static const char* GetTypeString() { return "LODGroup"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(gameObject, "m_GameObject");
            // The version is recorded in the type tree's root. It is how the reader can tell this
            // layout from the current one, version 2.
            transfer.SetVersion(1);
            transfer.Transfer(localReferencePoint, "m_LocalReferencePoint", kMetaFlagVectorValue);
            transfer.Transfer(size, "m_Size");
            transfer.Transfer(fadeMode, "m_FadeMode");
            transfer.Transfer(animate, "m_AnimateCrossFading");
            transfer.Align();
            transfer.Transfer(lods, "m_LODs");
            transfer.Align();
            transfer.Transfer(enabled, "m_Enabled", kMetaFlagHidden);
            transfer.Align();
        }
    };

    // Writes one object and reads it into a group by the type tree of the written type. The two
    // types may differ, which lets an old layout be read by the current class. Tree and bytes must
    // both come from the same object, as the tree is the only description of the bytes.
    template<class T>
    void StoreAndSafeRead(T& stored, LODGroup& target)
    {
        TypeTree tree;
        GenerateTypeTreeOf(stored, tree);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamWriter writer(bytes);
        StreamWriteTransfer transfer(writer);
        TransferRoot(transfer, stored);
        // The reader is made only after the write is done, since the buffer can move and grow
        // while it is being filled.
        MemoryStreamReader reader(bytes.data(), bytes.size(), "lod.assets");
        SafeReadOf(target, reader, tree.Root(), 0, int64_t(bytes.size()));
    }

    // Version 1 kept a fade mode in each level as well. When the group's own mode is 0, the first
    // level's mode is taken, with 1 meaning SpeedTree and 2 cross-fade. A group mode other than 0
    // stays unchanged, whatever the level says: 2 with a level mode of 3 remains 2.
    TEST_F(LODGroupTest, VersionOneLevelsBecomeLevelsAndTheFirstFadeModeIsSwapped)
    {
        Renderer* renderer = NewRenderer("r");
        struct Row
        {
            int32_t storedMode, firstLevelMode, expected;
        };
        const Row rows[] = {{0, 1, kLODFadeSpeedTree}, {0, 2, kLODFadeCrossFade}, {1, 0, 1}, {2, 3, 2}};
        for (const Row& row : rows)
        {
            StoredLODGroupV1 stored;
            stored.fadeMode = row.storedMode;
            StoredLODStruct50 first;
            first.screenRelativeHeight = 0.5f;
            first.fadeMode = row.firstLevelMode;
            first.fadeTransitionWidth = 0.25f;
            first.renderers.push_back(LODRenderer{PPtr<Renderer>(renderer)});
            stored.lods.push_back(first);
            StoredLODStruct50 second;
            second.screenRelativeHeight = 0.1f;
            // This mode must have no effect. In the row {0, 2} it would turn the expected
            // cross-fade into SpeedTree if a level other than the first were used.
            second.fadeMode = 1;
            stored.lods.push_back(second);

            LODGroup* group = CreateObjectOfType<LODGroup>();
            StoreAndSafeRead(stored, *group);
            EXPECT_EQ(row.expected, group->GetFadeMode()) << row.storedMode << " " << row.firstLevelMode;
            ASSERT_EQ(2, group->GetLODCount());
            EXPECT_EQ(0.5f, group->GetLOD(0).screenRelativeHeight);
            EXPECT_EQ(0.25f, group->GetLOD(0).fadeTransitionWidth);
            ASSERT_EQ(1u, group->GetLOD(0).renderers.size());
            EXPECT_EQ(renderer->GetInstanceID(), group->GetLOD(0).renderers[0].renderer.GetInstanceID());
            EXPECT_EQ(Vector3f(1, 2, 3), group->GetLocalReferencePoint());
            EXPECT_EQ(4.0f, group->GetSize());
            EXPECT_TRUE(group->GetAnimateCrossFading());
            // These groups are created without a game object, so each row deletes its own.
            DeleteEngineObject(group);
        }
    }

    TEST_F(LODGroupTest, TheCurrentLayoutRoundTripsAndMarksItsFields)
    {
        LODGroup* group = CreateObjectOfType<LODGroup>();
        group->Reset();
        group->ResetWithContext();
        group->SetFadeMode(kLODFadeCrossFade);
        group->SetLocalReferencePoint(Vector3f(0, 1, 0));
        // Only the middle level gets a width, so the read-back also shows that each value returns
        // to its own level.
        group->GetLODs()[1].fadeTransitionWidth = 0.3f;
        TypeTree tree;
        GenerateTypeTree(*group, tree, 0);
        EXPECT_EQ(2, tree.Root().GetNode().m_Version);
        EXPECT_EQ(kMetaFlagVectorValue, tree.Root().FindChild("m_LocalReferencePoint").GetNode().m_MetaFlag & kMetaFlagVectorValue);
        EXPECT_EQ(1u, tree.Root().FindChild("m_Enabled").GetNode().m_MetaFlag & 1u);
        // Each "Array.data" steps into an array's element, so the path leads through the levels to
        // the type name of one renderer entry.
        EXPECT_STREQ("LODRenderer", tree.Root().FindChild("m_LODs.Array.data.renderers.Array.data").Type());

        LODGroup* read = CreateObjectOfType<LODGroup>();
        StoreAndSafeRead(*group, *read);
        EXPECT_EQ(kLODFadeCrossFade, read->GetFadeMode());
        EXPECT_EQ(Vector3f(0, 1, 0), read->GetLocalReferencePoint());
        ASSERT_EQ(3, read->GetLODCount());
        EXPECT_EQ(0.3f, read->GetLOD(1).fadeTransitionWidth);
        EXPECT_EQ(0.1f, read->GetLOD(2).screenRelativeHeight);
        DeleteEngineObject(read);
        DeleteEngineObject(group);
    }
}
