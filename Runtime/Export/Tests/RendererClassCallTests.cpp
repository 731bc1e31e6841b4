// The managed LOD group, skinned mesh renderer and sorting layer over the engine's calls: a group's
// levels as scripts read them, the skinned renderer's seven calls, and a sorting layer's order from
// its id.
#include <functional>
#include <vector>

#include "ManagedApi/CoreModule/RendererClassesApi.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/Graphics/Mesh/Renderers/LODGroup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ClassTables/ScriptingClassTable.h"

namespace ve = VeltoEngine;

namespace renderer_class_calls
{
    // Sets up native LOD groups, skinned renderers and sorting layers, calls the managed entry
    // points on them, and compares what comes back with the native state. Groups and plain
    // renderers are created without a game object, so the tests that use them delete them
    // directly, while the skinned renderer lives on a game object and goes with it. The array
    // results are managed arrays built by the calls, and Levels copies their inline structs into a
    // vector for checking. The group and skinned renderer tests end by destroying the native
    // object and calling again through the wrapper that is left.
    class RendererClassCallTest : public ExportCallTest
    {
    protected:
        void SetUp() override
        {
            ExportCallTest::SetUp();
            // The tables are rebuilt only while the LOD class entry is null, so a run that already
            // has it keeps the tables as they are. GetLODs returns an array of that class.
            if (GetCoreScriptingClasses()->lod == nullptr)
                RebuildScriptingClassTables();
        }

        // A group as Reset leaves it: three levels without renderers.
        LODGroup* NewGroup()
        {
            LODGroup* group = CreateObjectOfType<LODGroup>();
            group->Reset();
            group->ResetWithContext();
            return group;
        }
        // The renderer belongs to no game object, so the caller has to delete it.
        MeshRenderer* NewRenderer()
        {
            MeshRenderer* renderer = CreateObjectOfType<MeshRenderer>();
            renderer->Reset();
            return renderer;
        }

        // Copies the level structs, but each copy still refers to the same managed renderers array
        // as its source. A write through a copied level's array therefore changes the original
        // result. A null array gives an empty vector.
        static std::vector<ve::LOD> Levels(managed::Array* lods)
        {
            std::vector<ve::LOD> levels;
            // Levels are value types stored one after another in the array, so the address of each
            // is found with the struct's size as the step and not by reading references.
            for (size_t i = 0; i < managed::ArrayGetLengthOrZero(lods); ++i)
                levels.push_back(*static_cast<ve::LOD*>(managed::ArrayElementAddress(lods, sizeof(ve::LOD), i)));
            return levels;
        }
    };
}
using namespace renderer_class_calls;

TEST_F(RendererClassCallTest, GetLODsGivesEachLevelItsValuesAndRenderersWithNullForADestroyedOne)
{
    LODGroup* group = NewGroup();
    MeshRenderer* kept = NewRenderer();
    MeshRenderer* destroyed = NewRenderer();
    // Only the middle level is changed. Levels 0 and 2 keep their reset values, which shows that
    // values and renderers land on the right level.
    group->GetLODs()[1].fadeTransitionWidth = 0.25f;
    // The level refers to renderers by instance id, so an entry can outlast the renderer it names.
    group->GetLODs()[1].renderers.push_back(LODRenderer{PPtr<Renderer>(kept->GetInstanceID())});
    group->GetLODs()[1].renderers.push_back(LODRenderer{PPtr<Renderer>(destroyed->GetInstanceID())});
    // Deleted after it was added, which leaves an id in the level that no longer resolves.
    DeleteEngineObject(destroyed);

    auto* managedGroup = Wrap<ve::LODGroup>(group);
    ASSERT_EQ(managed::ClassOf<ve::LODGroup>(), managed::ObjectGetClass(managedGroup));
    managed::Array* lods = ve::LODGroup_GetLODs(managedGroup);
    ASSERT_NE(nullptr, lods);
    // Checks the exact array class, because scripts receive this as a typed array and not as an
    // array of plain objects.
    EXPECT_EQ(managed::ArrayClassOf(managed::ClassOf<ve::LOD>(), 1), managed::ObjectGetClass(lods));
    const std::vector<ve::LOD> levels = Levels(lods);
    ASSERT_EQ(3u, levels.size());
    // 0.6, 0.3 and 0.1 are the heights that the reset gives its three levels, from the largest on
    // screen to the smallest.
    EXPECT_EQ(0.6f, levels[0].screenRelativeHeight);
    EXPECT_EQ(0.3f, levels[1].screenRelativeHeight);
    EXPECT_EQ(0.25f, levels[1].fadeTransitionWidth);
    EXPECT_EQ(0.1f, levels[2].screenRelativeHeight);
    for (const ve::LOD& level : levels)
    {
        ASSERT_NE(nullptr, level.renderers) << "a level without renderers still has an array";
        EXPECT_EQ(managed::ArrayClassOf(managed::ClassOf<ve::Renderer>(), 1), managed::ObjectGetClass(level.renderers));
    }
    EXPECT_EQ(0u, managed::ArrayGetLength(levels[0].renderers));
    ASSERT_EQ(2u, managed::ArrayGetLength(levels[1].renderers));
    EXPECT_EQ(Wrap<managed::Object>(kept), managed::ArrayGetRef(levels[1].renderers, 0));
    // The lost renderer keeps its place as null instead of being dropped, so the length still
    // matches the native list and later indices do not shift.
    EXPECT_EQ(nullptr, managed::ArrayGetRef(levels[1].renderers, 1)) << "the destroyed renderer";

    // Every call builds new arrays: changing one leaves the next answer alone.
    managed::ArraySetRef(levels[1].renderers, 0, nullptr);
    // The write above went into the first answer's own array. Reading the kept renderer again
    // proves that the call fills a new one from the native list.
    EXPECT_EQ(Wrap<managed::Object>(kept), managed::ArrayGetRef(Levels(ve::LODGroup_GetLODs(managedGroup))[1].renderers, 0));

    group->GetLODs().clear();
    managed::Array* none = ve::LODGroup_GetLODs(managedGroup);
    ASSERT_NE(nullptr, none) << "a group without levels gives an empty array";
    EXPECT_EQ(0u, managed::ArrayGetLength(none));

    DeleteEngineObject(group);
    DeleteEngineObject(kept);
    // The wrapper outlives the group, so the call must raise instead of reading levels from a
    // deleted object.
    EXPECT_EQ("System.NullReferenceException", CatchManaged([&] { (void)ve::LODGroup_GetLODs(managedGroup); }).className);
}

// Goes through offscreen updating, bones, mesh and bounds on a live renderer, then repeats all
// seven calls after its game object is destroyed.
TEST_F(RendererClassCallTest, TheSkinnedMeshRendererCallsReachTheRendererAndRefuseADestroyedOne)
{
    GameObject* body = NewGameObject("Body");
    // The bone is a child of the body, so destroying the body at the end takes it along and it
    // needs no cleanup of its own.
    GameObject* bone = NewChild("Bone", body);
    auto* renderer = static_cast<SkinnedMeshRenderer*>(body->CreateAndAddComponent(TYPEOF(SkinnedMeshRenderer)));
    ASSERT_NE(nullptr, renderer);
    Mesh* mesh = CreateObjectOfType<Mesh>();
    auto* script = Wrap<ve::SkinnedMeshRenderer>(renderer);
    managed::Class* transformClass = managed::ClassOf<ve::Transform>();

    ve::SkinnedMeshRenderer_set_updateWhenOffscreen(script, true);
    EXPECT_TRUE(renderer->GetUpdateWhenOffscreen());
    EXPECT_TRUE(ve::SkinnedMeshRenderer_get_updateWhenOffscreen(script));

    // Bones: null elements and bones that are gone give id 0 and null.
    managed::Array* bones = managed::ArrayNew(transformClass, 3);
    // Index 1 is never written and stays null. With the bone at 0 and the body at 2, the test sees
    // whether the null keeps its position.
    managed::ArraySetRef(bones, 0, TransformOf(bone));
    managed::ArraySetRef(bones, 2, TransformOf(body));
    ve::SkinnedMeshRenderer_set_bones(script, bones);
    ASSERT_EQ(3u, renderer->GetBones().size());
    EXPECT_EQ(bone->QueryComponent<Transform>()->GetInstanceID(), renderer->GetBones()[0]);
    // The null element is stored as id 0 and reads back as null, so the list keeps its length of
    // three in both directions.
    EXPECT_EQ(0, renderer->GetBones()[1]);
    managed::Array* read = ve::SkinnedMeshRenderer_get_bones(script);
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(managed::ArrayClassOf(transformClass, 1), managed::ObjectGetClass(read));
    ASSERT_EQ(3u, managed::ArrayGetLength(read));
    EXPECT_EQ(static_cast<managed::Object*>(TransformOf(bone)), managed::ArrayGetRef(read, 0));
    EXPECT_EQ(nullptr, managed::ArrayGetRef(read, 1));
    ve::SkinnedMeshRenderer_set_bones(script, nullptr);
    EXPECT_TRUE(renderer->GetBones().empty()) << "a null array gives an empty list";

    ve::SkinnedMeshRenderer_set_sharedMesh(script, Wrap<ve::Mesh>(mesh));
    EXPECT_EQ(mesh, renderer->GetMesh());
    EXPECT_EQ(Wrap<ve::Mesh>(mesh), ve::SkinnedMeshRenderer_get_sharedMesh(script));
    // Null is a valid mesh: it clears the reference and raises nothing, unlike a call on a
    // destroyed renderer.
    ve::SkinnedMeshRenderer_set_sharedMesh(script, nullptr);
    EXPECT_EQ(nullptr, renderer->GetMesh());
    EXPECT_EQ(nullptr, ve::SkinnedMeshRenderer_get_sharedMesh(script));

    ve::Bounds bounds{};
    bounds.center.y = 2;
    bounds.extents.x = 3;
    // Center and extents are copied over as they are, with y = 2 and x = 3 coming back unchanged.
    // Extents are half sizes on both sides, so no factor is applied.
    ve::SkinnedMeshRenderer_SetLocalAABB(script, bounds);
    EXPECT_EQ(2.0f, renderer->GetStoredAABB().m_Center.y);
    EXPECT_EQ(3.0f, renderer->GetStoredAABB().m_Extent.x);
    // Bounds given by a script count as up to date. A flag left dirty would mark them for
    // recomputing.
    EXPECT_FALSE(renderer->GetDirtyAABB());

    // Removes the renderer but not the mesh, which belongs to no game object and is deleted on its
    // own. The wrapper in script now has no native object behind it.
    EXPECT_TRUE(DestroyObjectChecked(body, false));
    DeleteEngineObject(mesh);
    // Each call carries its name so that a failed check tells which one it was. The null arguments
    // are accepted on a live renderer, so the exception can only come from the missing renderer.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"get_updateWhenOffscreen", [&] { (void)ve::SkinnedMeshRenderer_get_updateWhenOffscreen(script); }},
        {"set_updateWhenOffscreen", [&] { ve::SkinnedMeshRenderer_set_updateWhenOffscreen(script, false); }},
        {"get_bones", [&] { (void)ve::SkinnedMeshRenderer_get_bones(script); }},
        {"set_bones", [&] { ve::SkinnedMeshRenderer_set_bones(script, nullptr); }},
        {"get_sharedMesh", [&] { (void)ve::SkinnedMeshRenderer_get_sharedMesh(script); }},
        {"set_sharedMesh", [&] { ve::SkinnedMeshRenderer_set_sharedMesh(script, nullptr); }},
        {"SetLocalAABB_Injected", [&] { ve::SkinnedMeshRenderer_SetLocalAABB(script, bounds); }},
    };
    for (const auto& call : calls)
        EXPECT_EQ("System.NullReferenceException", CatchManaged(call.second).className) << call.first;
}

// The value is the layer's place in the list minus the place of the layer with id 0, so layers in
// front of the default count up and those behind it count down.
TEST_F(RendererClassCallTest, ASortingLayersValueCountsFromTheDefaultLayer)
{
    EXPECT_EQ(0, ve::SortingLayer_GetLayerValueFromID(0)) << "no sorting layers";
    TagManagerStoredData data;
    // The ids are deliberately out of step with the order. Default is at index 1, so Background at
    // index 0 gives 0 - 1 = -1 and Front at index 2 gives 2 - 1 = 1.
    data.sortingLayers = {SortingLayerEntry{"Background", 7}, SortingLayerEntry{"Default", 0}, SortingLayerEntry{"Front", 9}};
    tags->ApplyStoredData(data);
    EXPECT_EQ(0, ve::SortingLayer_GetLayerValueFromID(0));
    EXPECT_EQ(-1, ve::SortingLayer_GetLayerValueFromID(7));
    EXPECT_EQ(1, ve::SortingLayer_GetLayerValueFromID(9));
    // An unknown id gives the same 0 as the default layer, so a caller cannot tell the two apart
    // from the value.
    EXPECT_EQ(0, ve::SortingLayer_GetLayerValueFromID(8)) << "an id of no layer";
}
