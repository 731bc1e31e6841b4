// The renderer component: its defaults, material slots with their property sheets, lightmap and
// sorting settings, its stored form in both byte orders and its place in the renderer scene.
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Camera/CameraLayer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateManager.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace
{
    // One expected field of the stored layout. Rows are compared with the type tree by position,
    // so their order is part of what is tested.
    struct RendererFieldRow
    {
        const char* name;
        const char* type;
        // Compared after the alignment flags have been masked out of the node's value.
        uint32_t meta;
    };
    // The 20 fields after the component's, with their meta flags (alignment flags left out).
    const RendererFieldRow kRendererFields[] = {
        {"m_Enabled", "bool", 0x1},
        {"m_CastShadows", "UInt8", 0},
        {"m_ReceiveShadows", "UInt8", 0x100},
        {"m_DynamicOccludee", "UInt8", 0x100},
        {"m_MotionVectors", "UInt8", 0},
        {"m_LightProbeUsage", "UInt8", 0},
        {"m_ReflectionProbeUsage", "UInt8", 0},
        {"m_RenderingLayerMask", "unsigned int", 0},
        {"m_LightmapIndex", "UInt16", 0x800001},
        {"m_LightmapIndexDynamic", "UInt16", 0x800001},
        {"m_LightmapTilingOffset", "Vector4f", 0x800001},
        {"m_LightmapTilingOffsetDynamic", "Vector4f", 0x800001},
        {"m_Materials", "vector", 0},
        {"m_StaticBatchInfo", "StaticBatchInfo", 0x1},
        {"m_StaticBatchRoot", "PPtr<Transform>", 0x1},
        {"m_ProbeAnchor", "PPtr<Transform>", 0},
        {"m_LightProbeVolumeOverride", "PPtr<GameObject>", 0},
        {"m_SortingLayerID", "int", 0x800001},
        {"m_SortingLayer", "SInt16", 0x1},
        {"m_SortingOrder", "SInt16", 0x1},
    };

    // Adds a file system and an async read manager to the base fixture, and helpers that build
    // game objects with renderers on them.
    class RendererComponentTest : public CameraFixture
    {
    protected:
        void SetUp() override
        {
            CameraFixture::SetUp();
            CreateFileSystem();
            CreateAsyncReadManager();
        }
        void TearDown() override
        {
            // The scene is shared by the tests, so nodes left behind by one that stopped early are
            // removed before the next begins.
            GetRendererScene().Clear();
            // Teardown runs in the reverse order of SetUp: the read manager goes before the file
            // system it was created after.
            DestroyAsyncReadManager();
            DestroyFileSystem();
            CameraFixture::TearDown();
        }

        // Returns an object that has a transform and belongs to the caller, who deletes it.
        GameObject* NewGameObject(bool active)
        {
            GameObject* go = CreateObjectOfType<GameObject>();
            Object* transform = ProduceObjectFromType(TYPEOF(Transform), TYPEOF(Transform), 0, kMemBaseObject, kCreateObjectDefault);
            transform->Reset();
            go->AddComponentInternal(static_cast<Component*>(transform));
            // Comes last, so the object already has its transform when it turns active.
            go->SetActive(active);
            return go;
        }
        // Builds a renderer the way a load does: defaults, attach, awake. An enabled renderer on
        // an active object is in the scene when this returns.
        RendererComponentDouble* AddRenderer(GameObject& go)
        {
            RendererComponentDouble* renderer = CreateObjectOfType<RendererComponentDouble>();
            renderer->ResetWithContext();
            go.AddComponentInternal(renderer);
            // Has to follow the attach, because whether the renderer joins the scene depends on
            // its game object being active.
            renderer->AwakeAfterLoad(kDefaultAwakeFromLoad);
            return renderer;
        }
    };

    // The new sheet carries one reference that belongs to the caller. SetPropertySheet takes
    // another, so the caller still has to release its own.
    ShaderPropertySheet* NewRendererSheet() { return VELTO_NEW(ShaderPropertySheet, kMemDefault, kMemDefault); }
}

// Pins the state after a reset, before the renderer is attached to anything.
TEST_F(RendererComponentTest, ANewRendererHasOneEmptySlotAndTheDefaultFlags)
{
    RendererComponentDouble* renderer = CreateObjectOfType<RendererComponentDouble>();
    renderer->ResetWithContext();
    EXPECT_EQ(renderer->GetMaterialCount(), 1);
    // Instance id 0 stands for no material.
    EXPECT_EQ(renderer->GetMaterial(0), 0);
    EXPECT_EQ(renderer->GetPropertySheetCount(), 0);
    EXPECT_FALSE(renderer->IsInScene());
    // The flag word expected below adds up to 0x4A541: 0x1, 0x40, 0x100, 0x400, 0x2000, 0x8000 and
    // 0x40000.
    const BaseRendererData& d = renderer->GetRendererData();
    // Mesh type, cast/receive shadows, motion vectors, reflection and light probes, dynamic occludee.
    EXPECT_EQ(d.flags, 1u | (1u << 6) | (1u << 8) | (1u << 10) | (1u << 13) | (1u << 15) | (1u << 18));
    // Layer 0 and order 0 are each stored with 32768 added, which gives 0x8000 in both halves.
    EXPECT_EQ(d.sortingKey, 0x80008000u);
    EXPECT_EQ(d.renderingLayerMask, 0xFFFFFFFFu);
    EXPECT_EQ(renderer->GetLightProbeHint(), -1);
    DeleteEngineObject(renderer);
}

// Follows reference counts to show when the renderer lets go of a sheet: as its slot disappears,
// on ClearPropertySheets, or with the renderer itself.
TEST_F(RendererComponentTest, MaterialCountZeroReleasesEverySheetAndClampsTheBatchRange)
{
    RendererComponentDouble* renderer = CreateObjectOfType<RendererComponentDouble>();
    renderer->SetMaterialCount(3);
    // Starts at submesh 1 with a count of 3; the count has to shrink along with the materials.
    renderer->SetStaticBatchInfo(1, 3);
    ShaderPropertySheet* kept = NewRendererSheet();
    renderer->SetPropertySheet(0, kept);
    ShaderPropertySheet* released = NewRendererSheet();
    renderer->SetPropertySheet(2, released);
    released->Release();  // the renderer holds the only reference now
    // The sheet list reaches up to slot 2, and slot 1 in between has no sheet.
    EXPECT_EQ(renderer->GetPropertySheetCount(), 3);
    // One reference is the test's and one the renderer's.
    EXPECT_EQ(kept->GetRefCount(), 2);

    // Cuts off slots 1 and 2, which gives up the last reference to the second sheet, and lowers
    // the batch count from 3 to 1.
    renderer->SetMaterialCount(1);
    EXPECT_EQ(renderer->GetPropertySheetCount(), 1);
    EXPECT_EQ(renderer->GetRendererData().staticBatchSubMeshCount, 1);
    renderer->SetMaterialCount(0);
    EXPECT_EQ(renderer->GetMaterialCount(), 0);
    EXPECT_EQ(renderer->GetPropertySheetCount(), 0);
    // Back to the test's own reference, so dropping to zero materials released the sheet in slot 0
    // as well.
    EXPECT_EQ(kept->GetRefCount(), 1);
    EXPECT_EQ(renderer->GetRendererData().staticBatchSubMeshCount, 0);
    // Gives up the last reference; the pointer must not be used after this.
    kept->Release();

    // Sheets still held go with the renderer.
    renderer->SetMaterialCount(1);
    ShaderPropertySheet* last = NewRendererSheet();
    renderer->SetPropertySheet(0, last);
    // Makes the renderer-wide sheet, so that the clear below has both kinds to drop.
    renderer->GetOrCreateCustomProperties();
    EXPECT_NE(renderer->GetCustomProperties(), nullptr);
    EXPECT_EQ(last->GetRefCount(), 2);
    renderer->ClearPropertySheets();
    EXPECT_EQ(renderer->GetCustomProperties(), nullptr);
    // Clearing empties the slots but keeps the list at its length: one entry, now null.
    EXPECT_EQ(renderer->GetPropertySheetCount(), 1);
    EXPECT_EQ(renderer->GetPropertySheet(0), nullptr);
    EXPECT_EQ(last->GetRefCount(), 1);
    last->Release();
    DeleteEngineObject(renderer);
}

// Covers the two settings that are squeezed into fewer bits than their setters or callers use: the
// lightmap index and the sorting key.
TEST_F(RendererComponentTest, LightmapIndicesAndSortingKeys)
{
    RendererComponentDouble* renderer = CreateObjectOfType<RendererComponentDouble>();
    struct Case
    {
        int value;
        // A 16-bit field in which 0xFFFF means no lightmap, so -1 and 65535 end up the same.
        uint16_t stored;
        bool logs;
    };
    // 65536 cut to 16 bits would be 0, a valid index. It is stored as 0xFFFF instead, with an
    // error in the log.
    for (const Case& c : {Case{-1, 0xFFFF, false}, Case{65535, 65535, false}, Case{7, 7, false}, Case{65536, 0xFFFF, true}})
    {
        SCOPED_TRACE(c.value);
        // Puts a known index in first, so a call that stored nothing would leave 5 and fail the
        // check.
        renderer->SetLightmapIndex(5, 0);
        // Made after the preparing call, so it hears just the call under test.
        GfxLogCapture log;
        renderer->SetLightmapIndex(c.value, 0);
        EXPECT_EQ(renderer->GetRendererData().lightmapIndex, c.stored);
        EXPECT_EQ(log.Contains("Lightmap index must be less than 65535"), c.logs);
    }
    // The second argument picks the lightmap: 0 for the ordinary one, 1 for the realtime one.
    renderer->SetLightmapIndex(9, 1);
    EXPECT_EQ(renderer->GetRendererData().realtimeLightmapIndex, 9);

    struct SortCase
    {
        int16_t layer, order;
        // The key is (layer + 32768) << 16 | (order + 32768). Layer 1 with order -1 gives 0x8001
        // and 0x7FFF, so 0x80017FFF. With the offset, comparing keys as unsigned numbers sorts by
        // layer first and then by order, negative values included.
        uint32_t key;
    };
    for (const SortCase& c : {SortCase{-32768, -32768, 0u}, SortCase{32767, 32767, 0xFFFFFFFFu}, SortCase{0, 0, 0x80008000u}, SortCase{1, -1, 0x80017FFFu}})
    {
        renderer->SetSortingLayer(c.layer);
        renderer->SetSortingOrder(c.order);
        EXPECT_EQ(renderer->GetRendererData().sortingKey, c.key) << c.layer << " " << c.order;
    }
    DeleteEngineObject(renderer);
}

// Guards the stored format: renaming, retyping or moving a field changes how existing data is
// read, and shows up here as a row that differs.
TEST_F(RendererComponentTest, TheStoredLayoutListsTheTwentyFields)
{
    RendererComponentDouble* renderer = CreateObjectOfType<RendererComponentDouble>();
    TypeTree tree;
    GenerateTypeTree(*renderer, tree, 0);
    // The tree holds its own nodes and strings, so the renderer is no longer needed.
    DeleteEngineObject(renderer);
    EXPECT_EQ(tree.Nodes()[0].m_Version, 1);
    std::vector<const TypeTreeNode*> fields;
    // Node 0 is the root. Level 1 keeps the direct fields and leaves out their children, and
    // "m_GameObject" is skipped because it belongs to the component base.
    for (size_t i = 1; i < tree.NodeCount(); ++i)
        if (tree.Nodes()[i].m_Level == 1 && std::strcmp(tree.GetString(tree.Nodes()[i].m_NameStrOffset), "m_GameObject") != 0)
            fields.push_back(&tree.Nodes()[i]);
    // Asserted because the loop below reads 20 entries from both lists.
    ASSERT_EQ(fields.size(), 20u);
    for (size_t i = 0; i < 20; ++i)
    {
        SCOPED_TRACE(kRendererFields[i].name);
        EXPECT_STREQ(tree.GetString(fields[i]->m_NameStrOffset), kRendererFields[i].name);
        EXPECT_STREQ(tree.GetString(fields[i]->m_TypeStrOffset), kRendererFields[i].type);
        // Alignment is masked out here and checked on its own for the three fields that must have
        // it.
        EXPECT_EQ(fields[i]->m_MetaFlag & ~uint32_t(kMetaFlagAlignBytes | kMetaFlagAnyChildAligns), kRendererFields[i].meta);
    }
    // The byte fields end on a 4-byte boundary after the reflection-probe usage, the pointers after
    // the volume override and the sorting fields after the order.
    for (size_t i : {6u, 16u, 19u})
        EXPECT_NE(fields[i]->m_MetaFlag & kMetaFlagAlignBytes, 0u) << kRendererFields[i].name;
}

// Writes one renderer and reads it back in four ways: either byte order, with and without the
// stored type layout. The values differ from the defaults, so a field that is skipped shows up.
TEST_F(RendererComponentTest, AllFieldsReadBackInBothByteOrdersAndTheBytesPackIntoTheFlagWord)
{
    RendererComponentDouble* source = CreateObjectOfType<RendererComponentDouble>();
    source->SetMaterialCount(3);
    source->SetMaterial(1, 0);
    source->SetLightmapIndex(4, 0);
    source->SetLightmapIndex(6, 1);
    source->SetLightmapST(0, Vector4f(0.5f, 0.25f, 0.125f, 2));
    source->SetLightmapST(1, Vector4f(3, 4, 5, 6));
    // The last of the three materials: first submesh 2, count 1, so nothing is clamped.
    source->SetStaticBatchInfo(2, 1);
    source->SetSortingLayer(-3);
    source->SetSortingOrder(12);
    // Stored next to the layer value and independent of it: 77 and -3 must both come back.
    source->SetStoredSortingLayerID(77);
    // The mask and the flags are written straight into the data, bypassing the setters.
    BaseRendererData& s = source->GetRendererData();
    s.renderingLayerMask = 0x00F0F00Fu;
    // Cast shadows 2, receive off, dynamic occludee off, motion vectors 3, light probes 4, reflection 2;
    // bit 9 is not stored and stays as the reader had it.
    s.flags = 1u | (2u << 6) | (3u << 10) | (2u << 13) | (4u << 15) | (1u << 9);
    source->SetEnabled(false);
    for (bool bigEndian : {false, true})
    {
        for (bool typeTrees : {true, false})
        {
            SCOPED_TRACE(std::string(bigEndian ? "big" : "little") + (typeTrees ? " with layout" : " without layout"));
            serializedwriter::SerializedFileWriter writer;
            writer.options.bigEndian = bigEndian;
            writer.options.typeTrees = typeTrees;
            // The 1 is the object's id in the file, and the same id is asked for when reading
            // back.
            writer.AddObject(*source, 1);
            // Not reset first, so what is checked below has to come from the file or the
            // constructor.
            RendererComponentDouble* read = CreateObjectOfType<RendererComponentDouble>();
            ASSERT_TRUE(serializedwriter::WriteAndReadBack(writer, 1, *read));
            const BaseRendererData& d = read->GetRendererData();
            EXPECT_FALSE(read->GetEnabled());
            // The source's word without bit 9: the flags are stored as separate byte fields and
            // packed again on reading, and no field carries that bit.
            EXPECT_EQ(d.flags, 1u | (2u << 6) | (3u << 10) | (2u << 13) | (4u << 15));
            EXPECT_EQ(d.renderingLayerMask, 0x00F0F00Fu);
            EXPECT_EQ(d.lightmapIndex, 4);
            EXPECT_EQ(d.realtimeLightmapIndex, 6);
            EXPECT_EQ(d.lightmapScaleOffset, Vector4f(0.5f, 0.25f, 0.125f, 2));
            EXPECT_EQ(d.realtimeLightmapScaleOffset, Vector4f(3, 4, 5, 6));
            EXPECT_EQ(read->GetMaterialCount(), 3);
            EXPECT_EQ(d.staticBatchFirstSubMesh, 2);
            EXPECT_EQ(d.staticBatchSubMeshCount, 1);
            EXPECT_EQ(read->GetSortingLayer(), -3);
            EXPECT_EQ(read->GetSortingOrder(), 12);
            EXPECT_EQ(read->GetStoredSortingLayerID(), 77);
            // The key is not among the stored fields, so it is rebuilt from layer and order: -3 +
            // 32768 = 32765 and 12 + 32768 = 32780, which makes 0x7FFD800C.
            EXPECT_EQ(d.sortingKey, (uint32_t(32765) << 16) | uint32_t(32780));
            DeleteEngineObject(read);
        }
    }
    DeleteEngineObject(source);
}

// Goes through the ways a renderer enters and leaves the scene: enabled state, rendering flag,
// changes queued under a lock, and deletion. Node count and handle are checked along the way.
TEST_F(RendererComponentTest, EnabledRenderersOfActiveObjectsJoinTheSceneAndLeaveIt)
{
    RendererScene& scene = GetRendererScene();
    GameObject* go = NewGameObject(true);
    RendererComponentDouble* a = AddRenderer(*go);
    RendererComponentDouble* b = AddRenderer(*go);
    EXPECT_TRUE(a->IsInScene());
    EXPECT_TRUE(b->IsInScene());
    EXPECT_EQ(scene.GetNodeCount(), 2);

    // Disabling a visible renderer takes it out with one became-invisible call.
    a->BecameVisible();
    EXPECT_NE(a->GetRendererData().flags & kRendererVisibleBit, 0u);
    a->SetEnabled(false);
    EXPECT_FALSE(a->IsInScene());
    // Leaving the scene clears the visible bit, which is what keeps the next disable from
    // reporting again.
    EXPECT_EQ(a->GetRendererData().flags & kRendererVisibleBit, 0u);
    EXPECT_EQ(a->invisibleCalls, 1);
    EXPECT_EQ(scene.GetNodeCount(), 1);
    // The handle of the remaining renderer must still lead to it after the other node was taken
    // out.
    EXPECT_EQ(scene.GetNode(b->GetSceneHandle()).renderer, b);
    // Already disabled and invisible, so there is no second call.
    a->SetEnabled(false);
    EXPECT_EQ(a->invisibleCalls, 1);
    // A script that enables the renderer again on hearing it became invisible gets it back.
    a->SetEnabled(true);
    // Joining the scene does not make the renderer visible; without this line the disable below
    // would have nothing to report.
    a->BecameVisible();
    a->reenableWhenInvisible = true;
    // The became-invisible call enables the renderer again from inside this SetEnabled. The
    // removal must be complete by then, and the outer call must not undo the new registration on
    // its way out.
    a->SetEnabled(false);
    EXPECT_TRUE(a->IsInScene());
    EXPECT_EQ(scene.GetNodeCount(), 2);
    EXPECT_EQ(a->invisibleCalls, 2);
    a->reenableWhenInvisible = false;
    a->SetEnabled(false);
    EXPECT_EQ(scene.GetNodeCount(), 1);
    // The renderer came back as a new node that was not seen yet, so this removal is silent.
    EXPECT_EQ(a->invisibleCalls, 2) << "not visible any more";

    // The rendering flag is a second switch.
    b->SetRenderingFlag(false);
    // Still enabled, but both switches have to be on for a renderer to be in the scene.
    EXPECT_FALSE(b->IsInScene());
    b->SetRenderingFlag(true);
    EXPECT_TRUE(b->IsInScene());

    // Enabled while the scene is locked: registered once when it unlocks.
    scene.Lock();
    a->SetEnabled(true);
    // The second call finds the add already waiting and must not queue another node.
    a->SetEnabled(true);
    // Nodes stay as they are while the scene is locked, so the renderer has no place yet.
    EXPECT_FALSE(a->IsInScene());
    scene.Unlock();
    scene.ApplyPendingChanges();
    EXPECT_TRUE(a->IsInScene());
    // Two nodes, not three, although enabling was called twice.
    EXPECT_EQ(scene.GetNodeCount(), 2);

    // Added and disabled again in one locked period: absent afterwards.
    a->SetEnabled(false);
    scene.Lock();
    a->SetEnabled(true);
    // Cancels the add that is still waiting. Without that, a disabled renderer would appear once
    // the changes are applied.
    a->SetEnabled(false);
    scene.Unlock();
    scene.ApplyPendingChanges();
    EXPECT_FALSE(a->IsInScene());
    // Just the other renderer is left.
    EXPECT_EQ(scene.GetNodeCount(), 1);

    // Deleting a registered renderer takes its node with it.
    DeleteEngineObject(b);
    EXPECT_EQ(scene.GetNodeCount(), 0);
    // Components are deleted before the game object they sit on.
    DeleteEngineObject(a);
    DeleteEngineObject(go);
}

// The renderer is enabled and awake; the inactive game object alone keeps it out.
TEST_F(RendererComponentTest, RenderersOfInactiveObjectsStayOutOfTheScene)
{
    GameObject* go = NewGameObject(false);
    RendererComponentDouble* renderer = AddRenderer(*go);
    EXPECT_FALSE(renderer->IsInScene());
    EXPECT_EQ(GetRendererScene().GetNodeCount(), 0);
    DeleteEngineObject(renderer);
    DeleteEngineObject(go);
}

// One bad float is enough to make bounds invalid, in the center as well as in the extent. The
// check is static, so no renderer is needed.
TEST_F(RendererComponentTest, BoundsValidityLooksAtAllSixFloats)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(Renderer::IsBoundsValid(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6))));
    // NaN compares false with everything, so a plain range test written the wrong way round would
    // let it pass.
    EXPECT_FALSE(Renderer::IsBoundsValid(AABB(Vector3f(nan, 0, 0), Vector3f(1, 1, 1))));
    EXPECT_FALSE(Renderer::IsBoundsValid(AABB(Vector3f(0, 0, 0), Vector3f(1, inf, 1))));
}

// A node takes either one sheet for the whole renderer or an array with one entry per slot.
// Copying adds a reference per sheet pointer, which whoever consumes the node has to release.
TEST_F(RendererComponentTest, PerMaterialSheetsFillTheNodeOnePerSlotWithTheRendererSheetForEmptySlots)
{
    // Backs the arrays made for the nodes, so it has to outlive their use.
    PageAllocator pages("Test", kMemTempJobAlloc);
    PerThreadPageAllocator cursor;
    cursor.Initialize(pages);
    RendererComponentDouble* renderer = CreateObjectOfType<RendererComponentDouble>();
    // The renderer holds the one reference to this sheet; the copies below add theirs on top.
    ShaderPropertySheet* shared = renderer->GetOrCreateCustomProperties();

    // Without per-material sheets the renderer-wide sheet goes alone.
    renderer->SetMaterialCount(250);
    RenderNode single = {};
    ASSERT_TRUE(renderer->CopyPropertySheetsToRenderNode(cursor, single));
    EXPECT_EQ(single.GetSingleCustomProperties(), shared);
    // One reference for the renderer and one for the node.
    EXPECT_EQ(shared->GetRefCount(), 2);
    // Returns the node's reference, so the second half starts from one again.
    shared->Release();

    // 250 slots (more than the list kept on the stack): every odd slot has a sheet of its own.
    ShaderPropertySheet* own = NewRendererSheet();
    for (int i = 1; i < 250; i += 2)
        renderer->SetPropertySheet(i, own);
    // Drops the creating reference, which leaves the 125 held by the odd slots.
    own->Release();
    RenderNode node = {};
    ASSERT_TRUE(renderer->CopyPropertySheetsToRenderNode(cursor, node));
    const RenderNodeCustomProperties* entries = node.GetCustomPropertiesArray();
    // Asserted because the loops below read from the array.
    ASSERT_NE(entries, nullptr);
    for (int i = 0; i < 250; ++i)
        ASSERT_EQ(entries[i].sheet, (i % 2) != 0 ? own : shared) << i;
    // The renderer's own reference plus one for each of the 125 even slots that fall back to this
    // sheet.
    EXPECT_EQ(shared->GetRefCount(), 1 + 125);
    // 125 from the renderer's slots and 125 from the node's entries.
    EXPECT_EQ(own->GetRefCount(), 125 + 125);
    // Gives back what the copy took. Otherwise both sheets would live on after the renderer is
    // deleted.
    for (int i = 0; i < 250; ++i)
        entries[i].sheet->Release();
    DeleteEngineObject(renderer);
}

// Interest in hierarchy changes is kept per transform, while several renderers can share one. The
// per-object count of scene renderers decides when it may be dropped.
TEST_F(RendererComponentTest, TwoRenderersOnOneObjectKeepTheHierarchyInterestUntilBothLeave)
{
    GameObject* go = NewGameObject(true);
    RendererComponentDouble* a = AddRenderer(*go);
    RendererComponentDouble* b = AddRenderer(*go);
    const int32_t system = GetRendererHierarchySystem();
    // -1 means the system was not registered, and the queries below would have nothing to ask
    // about.
    ASSERT_NE(system, -1);
    // Asks the dispatch again on each call, so the same check can be repeated as the renderers
    // leave.
    auto interested = [&] { return TransformHierarchyChangeDispatch::GetSystemInterested(go->QueryComponent<Transform>()->GetTransformAccess(), system); };
    EXPECT_EQ(GetSceneRendererCount(*go), 2);
    EXPECT_TRUE(interested());
    a->SetEnabled(false);
    EXPECT_EQ(GetSceneRendererCount(*go), 1);
    // Dropping the interest with the first renderer would cut the second off from hierarchy
    // changes.
    EXPECT_TRUE(interested());
    b->SetEnabled(false);
    EXPECT_EQ(GetSceneRendererCount(*go), 0);
    // With the count at zero nothing on this object needs the changes any more.
    EXPECT_FALSE(interested());

    // A hierarchy change sends the renderers of the moved object back to their sorting-group search.
    b->SetEnabled(true);
    // A remembered group that the change has to wipe. The renderer was enabled again first,
    // because the interest had gone with the last one.
    b->SetSortingGroupID(12);
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    dispatch.DispatchSelfAndParents(go->QueryComponent<Transform>()->GetTransformAccess(), 4);
    // The group may differ under a new parent, so the old answer is dropped and not kept.
    EXPECT_EQ(b->GetSortingGroupID(), uint32_t(kSortingGroupNone));
    DeleteEngineObject(a);
    DeleteEngineObject(b);
    DeleteEngineObject(go);
}

// Picks the transform a renderer draws with: its own when it is not batched, the batch root when
// it is, and a shared identity transform when that root cannot be found.
TEST_F(RendererComponentTest, StaticallyBatchedRenderersUseTheirRootOrTheInternalIdentityTransform)
{
    GameObject* go = NewGameObject(true);
    RendererComponentDouble* renderer = AddRenderer(*go);
    Transform* own = go->QueryComponent<Transform>();
    GameObject* rootObject = NewGameObject(true);
    Transform* root = rootObject->QueryComponent<Transform>();

    // The root is kept as an instance id, so it is looked up on use and may turn out not to be
    // loaded.
    renderer->SetStaticBatchRoot(root->GetInstanceID());
    EXPECT_EQ(&renderer->GetSourceTransform(), own);  // not batched: the root is not used
    // A submesh count above zero is what marks the renderer as batched.
    renderer->SetStaticBatchInfo(0, 1);
    EXPECT_EQ(&renderer->GetSourceTransform(), root);
    // Id 0 is no root at all and 987654 belongs to no object; both take the same fallback.
    for (int32_t unloaded : {0, 987654})
    {
        renderer->SetStaticBatchRoot(unloaded);
        Transform& identity = renderer->GetSourceTransform();
        EXPECT_STREQ(identity.GetGameObject().GetName(), "InternalIdentityTransform");
        EXPECT_EQ(identity.GetGameObject().GetHideFlags(), 125);
    }
    DeleteEngineObject(renderer);
    DeleteEngineObject(go);
    DeleteEngineObject(rootObject);
}

namespace
{
    // Static because the hook is a plain function pointer and cannot carry state of its own.
    int s_RendererTestSceneHandle = -1;
    int RendererTestSceneHandle(const GameObject&) { return s_RendererTestSceneHandle; }
}

// Checks that changes made on the game object arrive in the scene node, which holds copies of
// layer, culling mask and flags. A copy that is not refreshed would be used for culling as it
// stands.
TEST_F(RendererComponentTest, SceneNodesFollowTheLayerTheSceneAndTheWillRenderReceivers)
{
    // Kept so the last line can put the services back for the tests that follow.
    ObjectServices previous = GetObjectServices();
    ObjectServices objects = previous;
    objects.gameObjectSceneHandle = &RendererTestSceneHandle;
    InstallObjectServices(objects);
    s_RendererTestSceneHandle = -1;
    RendererScene& scene = GetRendererScene();

    GameObject* root = NewGameObject(true);
    GameObject* child = NewGameObject(true);
    // The child hangs below the root, so a change announced for the root must also reach the
    // child's renderer.
    ASSERT_TRUE(SetParent(*child->QueryComponent<Transform>(), root->QueryComponent<Transform>(), 0));
    RendererComponentDouble* rootRenderer = AddRenderer(*root);
    RendererComponentDouble* childRenderer = AddRenderer(*child);
    EXPECT_EQ(scene.GetNode(childRenderer->GetSceneHandle()).sceneCullingMask, kSceneNodeNoScene);
    // No component asks for the message yet, so the bit begins cleared.
    EXPECT_EQ(scene.GetNode(childRenderer->GetSceneHandle()).flags & kSceneNodeWillRenderObject, 0);
    EXPECT_EQ(FindRendererOfGameObject(*child), childRenderer);

    // A layer change reaches the node through the engine message.
    child->SetLayer(9);
    EXPECT_EQ(scene.GetNode(childRenderer->GetSceneHandle()).layer, 9);

    // The hierarchy joins a scene: each renderer's node takes the culling mask of its game object's
    // scene (the default one, never the scene's handle, which a camera's mask would not match).
    s_RendererTestSceneHandle = 7;
    // Just its address is used, as a non-null scene pointer. There is no scene behind it, so
    // nothing may read through it.
    int sceneStandIn = 0;
    root->QueryComponent<Transform>()->SetSceneInternal(reinterpret_cast<RuntimeScene*>(&sceneStandIn));
    // Called by hand because no real scene does it here; the argument is the root and the child is
    // reached from it.
    GetGlobalCallbacks().onRootTransformEnteredScene.Invoke(root);
    EXPECT_EQ(scene.GetNode(rootRenderer->GetSceneHandle()).sceneCullingMask, kSceneNodeNoScene);
    EXPECT_EQ(scene.GetNode(childRenderer->GetSceneHandle()).sceneCullingMask, kSceneNodeNoScene);
    // Another handle, announced through a message to the child this time; the mask must again not
    // take it over.
    s_RendererTestSceneHandle = 3;
    child->SendEngineMessage(kOnCullSceneChangedMessage);
    EXPECT_EQ(scene.GetNode(childRenderer->GetSceneHandle()).sceneCullingMask, kSceneNodeNoScene);
    // The pointer leads to a local variable, so it is taken out before the objects are deleted.
    root->QueryComponent<Transform>()->SetSceneInternal(nullptr);

    // Bit 28 follows whether a component of the game object wants "OnWillRenderObject".
    childRenderer->supportedMessages = 1u << kOnWillRenderObjectMessage.index;
    // Setting the field alone changes nothing; this call gathers the messages of the components
    // again and passes the result to the node.
    child->UpdateSupportedMessages();
    EXPECT_NE(scene.GetNode(childRenderer->GetSceneHandle()).flags & kSceneNodeWillRenderObject, 0);
    childRenderer->supportedMessages = 0;
    child->UpdateSupportedMessages();
    EXPECT_EQ(scene.GetNode(childRenderer->GetSceneHandle()).flags & kSceneNodeWillRenderObject, 0);
    childRenderer->supportedMessages = 1u << kOnWillRenderObjectMessage.index;
    // Turns the bit on once more, so the part below can see whether it survives a new node.
    child->UpdateSupportedMessages();

    // A renderer added while the scene is locked is refreshed once it unlocks, sorting key included.
    childRenderer->SetEnabled(false);
    scene.Lock();
    childRenderer->SetEnabled(true);
    // The renderer is merely queued at this point and has no node to write to. The order has to be
    // kept in its own data and picked up later.
    childRenderer->SetSortingOrder(5);
    scene.Unlock();
    scene.ApplyPendingChanges();
    ASSERT_TRUE(childRenderer->IsInScene());
    // Layer 0 gives 0x8000 above, order 5 gives 0x8005 below.
    EXPECT_EQ(childRenderer->GetRendererData().sortingKey, 0x80008005u);
    EXPECT_EQ(scene.GetNode(childRenderer->GetSceneHandle()).layer, 9);
    // The shadow setting sits in the top two bits of the node's flags. The cast to unsigned keeps
    // the shift from copying the sign bit.
    EXPECT_EQ(uint32_t(scene.GetNode(childRenderer->GetSceneHandle()).flags) >> 30, 1u) << "cast shadows on";
    EXPECT_NE(scene.GetNode(childRenderer->GetSceneHandle()).flags & kSceneNodeWillRenderObject, 0) << "written again on the new node";

    DeleteEngineObject(childRenderer);
    DeleteEngineObject(rootRenderer);
    DeleteEngineObject(child);
    DeleteEngineObject(root);
    // Put back last, after the objects that may still ask the services are gone.
    InstallObjectServices(previous);
}

namespace
{
    // Raised before it is handed out, so starting at 1000 makes the first instance 1001 and
    // thereby an owned one.
    int32_t s_NextInstance = 0;
    int s_InstantiateCalls = 0;
    // A stand-in for the materials: an instance is "owned" when its id is above 1000.
    int32_t InstantiateDouble(int32_t material, Renderer&, int)
    {
        // Counted ahead of the ownership test, so calls that return the same material are
        // included.
        ++s_InstantiateCalls;
        if (material > 1000)
            return material;
        return ++s_NextInstance;
    }
}

// GetMaterialInstance passes the slot's material to the hook and stores the answer back in the
// slot. A second call then finds the instance and gets it back unchanged.
TEST_F(RendererComponentTest, MaterialInstancesAreMadeOnceAndKeptInTheirSlot)
{
    RendererComponentDouble* renderer = CreateObjectOfType<RendererComponentDouble>();
    renderer->ResetWithContext();
    renderer->SetMaterial(0, 42);
    EXPECT_EQ(renderer->GetMaterialInstance(0), 0) << "no materials module: nothing is made";
    // Without the hook the slot keeps its shared material.
    EXPECT_EQ(renderer->GetMaterial(0), 42);

    CameraServices camera = GetCameraServices();
    const CameraServices previous = camera;
    camera.getInstantiatedMaterial = &InstantiateDouble;
    InstallCameraServices(camera);
    // Both counters are static and have to be set here for the numbers below to hold.
    s_NextInstance = 1000;
    s_InstantiateCalls = 0;
    EXPECT_EQ(renderer->GetMaterialInstance(0), 1001);
    // The shared material 42 has been replaced in the slot.
    EXPECT_EQ(renderer->GetMaterial(0), 1001);
    EXPECT_EQ(renderer->GetMaterialInstance(0), 1001) << "the slot holds this renderer's instance already";
    EXPECT_EQ(renderer->GetMaterialCount(), 1);
    // Beyond the slots: a default instance in a slot made for it.
    EXPECT_EQ(renderer->GetMaterialInstance(2), 1002);
    // Asking for slot 2 makes the list three long; slot 1 is filled in as empty.
    EXPECT_EQ(renderer->GetMaterialCount(), 3);
    EXPECT_EQ(renderer->GetMaterial(1), 0);
    EXPECT_EQ(renderer->GetMaterial(2), 1002);
    // One call for 42, one for 1001 and one for slot 2. The very first request came before the
    // hook was installed.
    EXPECT_EQ(s_InstantiateCalls, 3);
    InstallCameraServices(previous);
    DeleteEngineObject(renderer);
}

// Calls the renderer through the services filled in by the camera layer, the way code without
// access to the renderer type does.
TEST_F(RendererComponentTest, TheCameraLayerAnswersForTheRendererOfAGameObject)
{
    const CameraServices previous = GetCameraServices();
    CameraServices camera = previous;
    FillCameraServices(camera);
    InstallCameraServices(camera);
    GameObject* go = NewGameObject(true);
    // An object without a renderer gives null, not an error.
    EXPECT_EQ(camera.getRendererOfGameObject(*go), nullptr);
    RendererComponentDouble* renderer = AddRenderer(*go);
    ASSERT_EQ(camera.getRendererOfGameObject(*go), static_cast<BaseRenderer*>(renderer));
    // Moving the object to x = 4 makes the inverse matrix carry -4.
    go->QueryComponent<Transform>()->SetLocalPosition(Vector3f(4, 0, 0));
    Matrix4x4f worldToLocal;
    ASSERT_TRUE(camera.getRendererReferenceWorldToLocal(*renderer, worldToLocal));
    EXPECT_FLOAT_EQ(worldToLocal.GetPosition().x, -4);
    camera.updateRendererBounds(*renderer);  // no renderer type registered: nothing to bring up to date
    DeleteEngineObject(renderer);
    DeleteEngineObject(go);
    // Puts back the services the base fixture had installed.
    InstallCameraServices(previous);
}

namespace
{
    // Static because the hooks are lambdas without captures, which turn into plain function
    // pointers.
    std::vector<std::string> s_RendererHookCalls;
    void RecordHook(const std::string& call) { s_RendererHookCalls.push_back(call); }
}

// Replaces the hooks with ones that write down their calls, then checks both the answers that land
// in the node and the order of the calls.
TEST_F(RendererComponentTest, LODGroupsProbeAnchorsProxyVolumesAndSortingGroupsAreAskedThroughTheCameraServices)
{
    const CameraServices previous = GetCameraServices();
    CameraServices camera = previous;
    camera.getRendererLODGroup = [](const Renderer&, uint32_t& index, uint8_t& mask) {
        // Uses the low 28 bits, so it fits beside the flag bits that share its word in the node.
        index = 0x1234567;
        mask = 6;
        return true;
    };
    camera.removeRendererFromLODGroup = [](Renderer&) { RecordHook("leave group"); };
    camera.addProbeAnchorReference = [](int32_t id) { RecordHook("add " + std::to_string(id)); };
    camera.removeProbeAnchorReference = [](int32_t id) { RecordHook("remove " + std::to_string(id)); };
    camera.getRendererLightProbeVolumeIndex = [](const Renderer&) { return int16_t(3); };
    camera.updateRendererSortingGroup = [](Renderer&) { RecordHook("sorting group"); };
    InstallCameraServices(camera);
    s_RendererHookCalls.clear();
    RendererScene& scene = GetRendererScene();

    GameObject* go = NewGameObject(true);
    RendererComponentDouble* renderer = CreateObjectOfType<RendererComponentDouble>();
    renderer->ResetWithContext();
    // Set before the renderer joins the scene, which is why the steps of AddRenderer are written
    // out here.
    renderer->SetProbeAnchor(40);
    go->AddComponentInternal(renderer);
    renderer->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ASSERT_TRUE(renderer->IsInScene());
    const RendererSceneNode& node = scene.GetNode(renderer->GetSceneHandle());
    // Masks off the top four bits, which hold flags such as the shadow setting.
    EXPECT_EQ(uint32_t(node.flags) & 0x0FFFFFFFu, 0x1234567u);
    EXPECT_EQ(node.lodByte, 6);
    EXPECT_EQ(s_RendererHookCalls, (std::vector<std::string>{"add 40"})) << "no sorting group: nothing to re-sort";

    // A load that changes the anchor of a registered renderer hands its reference over, once.
    renderer->SetProbeAnchor(41);
    // Sees that the anchor differs from the registered one: 40 is given back and 41 is taken. The
    // second awake finds them equal and calls nothing.
    renderer->AwakeAfterLoad(kDefaultAwakeFromLoad);
    renderer->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(s_RendererHookCalls, (std::vector<std::string>{"add 40", "remove 40", "add 41"}));

    renderer->SetSortingGroupID(2);
    renderer->SetSortingOrder(1);
    // The same setter made no such call earlier; being in a sorting group is what makes a new
    // order worth reporting.
    EXPECT_EQ(s_RendererHookCalls.back(), "sorting group");

    renderer->SetEnabled(false);
    // Leaving the scene gives back the anchor reference, so adds and removes balance.
    EXPECT_EQ(s_RendererHookCalls.back(), "remove 41");
    // Cleared, so a later removal does not give the reference back twice.
    EXPECT_EQ(renderer->GetRegisteredProbeAnchor(), 0);
    DeleteEngineObject(renderer);
    // Leaving the LOD group happens on deletion; being disabled did not cause it.
    EXPECT_EQ(s_RendererHookCalls.back(), "leave group");
    DeleteEngineObject(go);
    InstallCameraServices(previous);
}

namespace
{
    // Adds up the transforms handed to the callback, so the total does not depend on how they are
    // split into calls. Atomic, so that calls from several threads would still add up.
    std::atomic<int> s_ProcessedTransforms{0};
    void CountProcessed(void*, uint32_t, const TransformAccess*, const uint64_t*, uint32_t count) { s_ProcessedTransforms += int(count); }
}

// Uses the number of processed transforms to tell whether work was done or skipped.
TEST_F(RendererComponentTest, RenderersHandTheirTransformToTheUpdateManager)
{
    RendererUpdateManager& manager = GetRendererUpdateManager();
    // Registered before the renderer is added, so there is a callback to count its transform from
    // the start.
    manager.RegisterRendererType(kRendererTypeMeshRenderer, 0, &CountProcessed, &RendererUpdateManager::CreateDefaultJobContext,
                                 &RendererUpdateManager::CreateDefaultJobContextForRenderer, &RendererUpdateManager::DestroyDefaultJobContext);
    s_ProcessedTransforms = 0;
    GameObject* go = NewGameObject(true);
    RendererComponentDouble* renderer = AddRenderer(*go);
    ASSERT_TRUE(renderer->IsInScene());
    EXPECT_FALSE(manager.IsTransformUpToDate(*renderer)) << "a new renderer is brought up to date first";
    manager.ProcessAllChangedTransforms(GetRendererScene());
    // One renderer, hence one transform.
    EXPECT_EQ(s_ProcessedTransforms.load(), 1);
    EXPECT_TRUE(manager.IsTransformUpToDate(*renderer));
    (void)renderer->GetWorldBounds();
    EXPECT_EQ(s_ProcessedTransforms.load(), 1) << "up to date: nothing to do";

    // A change of the node (the material count) is brought up to date out of turn, alone.
    renderer->SetMaterialCount(2);
    // The material count is part of what the node holds, so changing it makes the renderer out of
    // date although its transform did not move.
    EXPECT_FALSE(manager.IsTransformUpToDate(*renderer));
    (void)renderer->GetWorldBounds();
    // Asking for the bounds did the update by itself, without another ProcessAllChangedTransforms.
    EXPECT_EQ(s_ProcessedTransforms.load(), 2);
    EXPECT_TRUE(manager.IsTransformUpToDate(*renderer));

    DeleteEngineObject(renderer);
    DeleteEngineObject(go);
    // Takes the callback out of the shared manager again. Other tests rely on finding no renderer
    // type registered.
    manager.UnregisterAll();
}
