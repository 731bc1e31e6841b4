// The sorting group manager: renderers without a group, the search up the hierarchy for the nearest
// usable group, the dirty list and the frame step's sort records, and the wiring of the frame step
// and the renderers' hook.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/2D/SortingGroupManager.h"
#include "Runtime/2D/SpritesLayer.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderersLayer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    // Builds small transform hierarchies, registers TestGroup objects with the manager and checks
    // which group gets marked dirty, updated or recorded. UpdateRendererSortingGroup marks a group
    // for a renderer, and UpdateSortingGroups later works through the marked groups and writes the
    // sort records. The tests share the runtime's one manager, so TearDown takes the fixture's
    // groups out again. A test that replaces the manager must also refresh the fixture's pointer
    // to it.
    class SortingGroupTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            ProvideTransformClassImplementations();
            ProvideRendererClassImplementation();
            ProvideMeshClassImplementation();
            ProvideMeshRendererClassImplementations();
        }
    };

    // Counts its updates and does nothing else. It never assigns an ID to a renderer, which is why
    // a renderer's ID stays unchanged after its group was marked.
    class TestGroup : public SortingGroup
    {
    public:
        void UpdateGroup() override { ++updates; }
        int updates = 0;
    };

    // Matches the phase as well as the step's name, and gives -1 when no step has both. Callers
    // check for -1 before they use the result as an index into the callbacks.
    int StepNamed(const char* phase, const char* name)
    {
        for (int step = 0; step < kPlayerLoopStepCount; ++step)
            if (std::strcmp(GetPlayerLoopStepName(step), name) == 0 && std::strcmp(GetPlayerLoopPhaseName(GetPlayerLoopStepPhase(step)), phase) == 0)
                return step;
        return -1;
    }

    class SortingGroupManagerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The runtime's start made the manager.
            ASSERT_NE(nullptr, GetSortingGroupManager());
            manager = GetSortingGroupManager();
        }
        void TearDown() override
        {
            // Goes over all three groups whatever the test registered, so RemoveGroup has to
            // accept a group that was never added or is already out.
            for (TestGroup* group : {&root, &nested, &other})
                manager->RemoveGroup(*group);
            // Drops the camera hooks that InstallSpritesLayer may have set, so the next test
            // doesn't start with them.
            ResetCameraServices();
        }

        // The transform is attached before SetParent needs it, and the position is set last, so
        // parenting can't change it afterwards. A null parent leaves the object at the top of the
        // hierarchy.
        GameObject* NewGameObject(const Vector3f& position, GameObject* parent = nullptr)
        {
            GameObject* go = CreateObjectOfType<GameObject>();
            Object* transform = ProduceObjectFromType(TYPEOF(Transform), TYPEOF(Transform), 0, kMemBaseObject, kCreateObjectDefault);
            transform->Reset();
            go->AddComponentInternal(static_cast<Component*>(transform));
            if (parent != nullptr)
                EXPECT_TRUE(SetParent(*static_cast<Transform*>(transform), static_cast<Transform*>(parent->GetTransformComponent()), 0));
            static_cast<Transform*>(transform)->SetPosition(position);
            go->SetActive(true);
            return go;
        }
        Renderer* AddRenderer(GameObject& go)
        {
            MeshRenderer* renderer = CreateObjectOfType<MeshRenderer>();
            renderer->Reset();
            go.AddComponentInternal(renderer);
            return renderer;
        }

        SortingGroupManager* manager = nullptr;
        // Members and not locals of a test, so they are still alive when TearDown hands them to
        // the manager.
        TestGroup root, nested, other;
    };
}

VELTO_TEST_ENVIRONMENT(SortingGroupTestEnvironment);

TEST_F(SortingGroupManagerTest, WithoutGroupsRenderersStayOutsideAndTheStepWritesNothing)
{
    GameObject* parent = NewGameObject(Vector3f(1, 2, 3));
    Renderer* renderer = AddRenderer(*NewGameObject(Vector3f(0, 0, 0), parent));
    // 0xFFFFF, twenty set bits, is the ID a renderer carries while it belongs to no group.
    ASSERT_EQ(0xFFFFFu, renderer->GetSortingGroupID());
    // Neither the renderer's object nor its parent has a group, so the search ends at the top with
    // nothing to mark.
    manager->UpdateRendererSortingGroup(*renderer);
    EXPECT_EQ(0xFFFFFu, renderer->GetSortingGroupID());
    // An index past the groups (left from a group that went away) is ignored.
    renderer->SetSortingGroupID(7);
    manager->UpdateRendererSortingGroup(*renderer);
    // The stale ID is kept as it is, not put back to 0xFFFFF.
    EXPECT_EQ(7u, renderer->GetSortingGroupID());

    const int step = StepNamed("PostLateUpdate", "SortingGroupsUpdate");
    ASSERT_GE(step, 0);
    ASSERT_NE(nullptr, GetPlayerLoopCallbacks().steps[step]);
    // Calls the slot as the player loop would, which also checks that the manager filled it.
    GetPlayerLoopCallbacks().steps[step]();
    EXPECT_TRUE(manager->GetSortRecords().empty());
    dynamic_array<SharedSceneRenderData::SortingGroupRecord> copied;
    // Starts with two records, so the empty result shows that the copy replaces the target's
    // content and doesn't append to it.
    copied.resize_initialized(2, SharedSceneRenderData::SortingGroupRecord());
    manager->CopySortRecords(copied);
    EXPECT_TRUE(copied.empty());
}

TEST_F(SortingGroupManagerTest, TheNearestUsableGroupAboveARendererIsMarkedAndNestedOnesAreUpdatedByTheStep)
{
    GameObject* top = NewGameObject(Vector3f(4, 5, 6));
    GameObject* middle = NewGameObject(Vector3f(0, 0, 0), top);
    Renderer* renderer = AddRenderer(*NewGameObject(Vector3f(0, 0, 0), middle));
    root.gameObject = top;
    nested.gameObject = middle;
    manager->AddGroup(root);
    manager->AddGroup(nested);
    // Makes nested a child of root, so it no longer counts as top-level. It reads root's index and
    // so has to come after root was added.
    nested.sortingGroupIndex = root.index;
    ASSERT_EQ(2u, manager->GetGroupCount());

    // A disabled or inactive group is passed over.
    for (bool enabled : {false, true})
    {
        // Each pass switches off just one of the two flags: first disabled but active, then
        // enabled but inactive. Either alone must send the search on to root.
        nested.enabled = enabled;
        nested.active = !enabled ? true : false;
        manager->UpdateRendererSortingGroup(*renderer);
        EXPECT_FALSE(nested.dirty);
        EXPECT_TRUE(root.dirty);
        // Cleared by hand, so the second pass has to mark root afresh.
        root.dirty = false;
    }
    nested.enabled = nested.active = true;
    manager->UpdateRendererSortingGroup(*renderer);
    EXPECT_TRUE(nested.dirty);
    EXPECT_FALSE(root.dirty);
    EXPECT_EQ(0xFFFFFu, renderer->GetSortingGroupID());  // the group's update assigns it

    // The step updates the nested group once; the top-level one only gets its record.
    manager->UpdateSortingGroups();
    // The second call finds nothing dirty, so the count below stays at 1.
    manager->UpdateSortingGroups();
    EXPECT_EQ(1, nested.updates);
    // Root was marked in both passes above, yet a top-level group gets no UpdateGroup call.
    EXPECT_EQ(0, root.updates);
    EXPECT_FALSE(nested.dirty);

    // A renderer that knows its group marks it directly.
    renderer->SetSortingGroupID(nested.index);
    manager->UpdateRendererSortingGroup(*renderer);
    manager->UpdateSortingGroups();
    EXPECT_EQ(2, nested.updates);
}

TEST_F(SortingGroupManagerTest, TopLevelRecordsSitAtTheGroupWithKeysOrderedByTheLowThenTheHighHalf)
{
    root.gameObject = NewGameObject(Vector3f(4, 5, 6));
    nested.gameObject = NewGameObject(Vector3f(7, 8, 9), root.gameObject);
    manager->AddGroup(root);
    manager->AddGroup(nested);
    nested.sortingGroupIndex = root.index;
    // The high half is 2 and the low half -1, giving the word 0x0002FFFF.
    root.sortingWord = (uint32_t(uint16_t(2)) << 16) | uint16_t(int16_t(-1));
    // Not zero, so the zero key expected for nested can't have come from this word.
    nested.sortingWord = 0x12345678u;
    manager->UpdateSortingGroups();

    const dynamic_array<SortingGroupSortRecord>& records = manager->GetSortRecords();
    ASSERT_EQ(2u, records.size());
    // Each half is shifted by 32768 and the halves swap places: low -1 becomes 0x7FFF on top, high
    // 2 becomes 0x8002 below.
    EXPECT_EQ(0x7FFF8002u, records[root.index].sortKey);
    EXPECT_EQ(Vector3f(4, 5, 6), records[root.index].center);
    EXPECT_EQ(Vector3f(1, 1, 1), records[root.index].extent);
    EXPECT_EQ(0u, records[nested.index].sortKey);  // nested records are left alone

    dynamic_array<SharedSceneRenderData::SortingGroupRecord> copied;
    manager->CopySortRecords(copied);
    ASSERT_EQ(2u, copied.size());
    EXPECT_EQ(0x7FFF8002u, copied[root.index].sortingKey);
    EXPECT_EQ(Vector3f(4, 5, 6), copied[root.index].bounds.m_Center);
    // A camera's scene render data takes the same records when it is created.
    InstallSpritesLayer();
    CullResults results;
    SharedSceneRenderData* shared = CullResults::GetOrCreateSharedSceneRenderData(results);
    ASSERT_NE(nullptr, shared);
    // The records arrive through the copySortingGroupRecords hook, so the layer has to be
    // installed before the shared data is created.
    ASSERT_EQ(2u, shared->sortingGroups.size());
    EXPECT_EQ(0x7FFF8002u, shared->sortingGroups[root.index].sortingKey);
    EXPECT_EQ(Vector3f(4, 5, 6), shared->sortingGroups[root.index].bounds.m_Center);

    // Unsigned key order is (low, high) order, each half signed.
    const int16_t pairs[][2] = {{-32768, 5}, {-1, -32768}, {-1, 2}, {0, -1}, {0, 0}, {1, -32768}, {32767, 32767}};
    uint32_t previous = 0;
    for (size_t i = 0; i < std::size(pairs); ++i)
    {
        // The casts to uint16_t keep a negative half inside its 16 bits. Without them a low half
        // of -1 would widen to 0xFFFFFFFF and overwrite the high half.
        const uint32_t word = (uint32_t(uint16_t(pairs[i][1])) << 16) | uint16_t(pairs[i][0]);
        // For example, {-1, 2} gives 0x7FFF8002 and the next pair, {0, -1}, gives 0x80007FFF: the
        // low half decides, although the high half went down.
        const uint32_t key = SortingGroupManager::SortKeyOf(word);
        if (i > 0)
            EXPECT_GT(key, previous) << i;
        previous = key;
    }
}

TEST_F(SortingGroupManagerTest, TheRenderersHookReachesTheManagerAndTheStepLeavesWithIt)
{
    InstallSpritesLayer();
    ASSERT_NE(nullptr, GetCameraServices().updateRendererSortingGroup);
    root.gameObject = NewGameObject(Vector3f(0, 0, 0));
    manager->AddGroup(root);
    nested.gameObject = NewGameObject(Vector3f(0, 0, 0), root.gameObject);
    manager->AddGroup(nested);
    nested.sortingGroupIndex = root.index;
    Renderer* renderer = AddRenderer(*NewGameObject(Vector3f(0, 0, 0), nested.gameObject));
    // With the ID set, the manager can mark nested by its index without searching the hierarchy.
    renderer->SetSortingGroupID(nested.index);
    renderer->SetSortingOrder(3);  // the sorting key changes: the renderer asks for re-sorting
    EXPECT_TRUE(nested.dirty);

    // Destroying the manager clears its step; creating it again serves it.
    const int step = StepNamed("PostLateUpdate", "SortingGroupsUpdate");
    // Both groups leave the old manager before it is destroyed; TearDown will pass them to the new
    // one, which never had them.
    for (TestGroup* group : {&root, &nested})
        manager->RemoveGroup(*group);
    DestroySortingGroupManager();
    // An empty slot keeps the player loop from calling into a manager that is gone.
    EXPECT_EQ(nullptr, GetPlayerLoopCallbacks().steps[step]);
    CreateSortingGroupManager();
    // The old pointer dangles after the destruction, and TearDown still uses this member.
    manager = GetSortingGroupManager();
    EXPECT_NE(nullptr, GetPlayerLoopCallbacks().steps[step]);
}
