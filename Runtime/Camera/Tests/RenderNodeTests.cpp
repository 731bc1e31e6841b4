// The renderer base, render nodes and their queue, the parallel preparation with a renderer type of
// the tests registered in the callback table, and the drawing helpers.
#include <algorithm>
#include <set>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraRenderInfo.h"
#include "Runtime/Camera/RenderNodeDrawing.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Camera/RendererBounds.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
    // Serves both as the type given to test renderers and as the index of their entries in the
    // callback tables.
    const int kTestRendererType = 5;

    // A sheet that counts its destructions.
    class CountingSheet : public ShaderPropertySheet
    {
    public:
        explicit CountingSheet(MemLabelId label) : ShaderPropertySheet(label) {}
        ~CountingSheet() override { ++s_Destroyed; }
        static int s_Destroyed;
    };
    int CountingSheet::s_Destroyed = 0;

    // Returns a sheet with one reference, owned by the caller. The hash is computed after the
    // value is set, because render nodes store the sheet's hashes beside its pointer.
    ShaderPropertySheet* NewSheet(float value)
    {
        ShaderPropertySheet* sheet = VELTO_NEW(CountingSheet, kMemDefault, kMemDefault);
        sheet->SetFloat(ShaderPropertyNameToID("_Value"), 0, value);
        sheet->ComputeHash();
        return sheet;
    }

    class TestRenderer : public BaseRenderer
    {
    public:
        explicit TestRenderer(int type = kTestRendererType, int32_t id = 0) : BaseRenderer(type), instanceID(id) {}
        // The path for renderers built without type callbacks. It returns the index it was given
        // when the node is filled, or -1 to give no node.
        int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddContext& context) override
        {
            if (refuseNode)
                return -1;
            RenderNode& node = queue.GetNode(context.nodeIndex);
            FillRenderNodeCommon(node, context.lodFade);
            node.rendererInstanceID = instanceID;
            // The instance id doubles as the mesh id, so a test can tell from a node which
            // renderer it came from.
            node.meshID = uint32_t(instanceID);
            return context.nodeIndex;
        }
        int GetLayer() const override { return 7; }
        int GetMaterialCount() const override { return int(materials.size()); }
        int32_t GetMaterial(int index) const override { return materials[size_t(index)]; }

        // TestScene hands these out from 1 upwards, so id - 1 is the renderer's index in the
        // scene.
        int32_t instanceID;
        std::vector<int32_t> materials;
        // Plain pointers without a reference of their own: the test that made a sheet keeps it
        // alive and releases it.
        std::vector<ShaderPropertySheet*> sheets;
        // Makes the job callback hand this renderer over to the main thread, as a renderer would
        // whose data a worker may not read.
        bool deferOnJob = false;
        bool refuseNode = false;
    };

    // The test type's callbacks: the common part, then its own mesh id.
    void PrepareTestRenderers(RenderNodePrepareContext& context, bool onMainThread)
    {
        while (context.position < context.end)
        {
            const SceneNode& record = context.CurrentSceneNode();
            // The type is checked before the cast below, which has no check of its own.
            if (record.renderer == nullptr || record.renderer->GetRendererType() != kTestRendererType)
                break;
            TestRenderer& renderer = static_cast<TestRenderer&>(*record.renderer);
            // A removed record gives no node, but it must still reach the increment at the end or
            // the loop would never pass it.
            if (record.IsRemoved())
            {
            }
            else if (!onMainThread && renderer.deferOnJob)
                context.AddPendingRenderer();
            else
            {
                RenderNodeSources sources;
                sources.sheets = renderer.sheets.data();
                sources.sheetCount = int(renderer.sheets.size());
                sources.rendererInstanceID = renderer.instanceID;
                // On failure nodeIndex stays where it is, so the next renderer reuses the slot and
                // the nodes have no gap.
                if (BuildRenderNodeCommon(context, renderer, sources, onMainThread))
                {
                    context.nodes[context.nodeIndex].meshID = uint32_t(renderer.instanceID);
                    ++context.nodeIndex;
                }
            }
            // Runs for removed, deferred, failed and built renderers alike. Position counts
            // records, while nodeIndex counts finished nodes.
            ++context.position;
        }
    }
    void JobPrepareTest(RenderNodePrepareContext& context) { PrepareTestRenderers(context, false); }
    void MainThreadPrepareTest(RenderNodePrepareContext& context) { PrepareTestRenderers(context, true); }

    // The renderers and their scene list; every renderer is visible in list 1.
    struct TestScene
    {
        // Held by pointer so that a renderer's address survives the growth of the vector; scene
        // records and render nodes both keep that address.
        std::vector<std::unique_ptr<TestRenderer> > renderers;
        std::vector<SceneNode> records;
        std::vector<int32_t> visible;

        TestRenderer& Add(int type = kTestRendererType)
        {
            // The size is read before the element is added, so the first renderer gets id 1.
            renderers.emplace_back(new TestRenderer(type, int32_t(renderers.size()) + 1));
            SceneNode record;
            record.renderer = renderers.back().get();
            records.push_back(record);
            // The visible list is the identity, 0, 1, 2 and so on, so every record added is
            // visible.
            visible.push_back(int32_t(visible.size()));
            return *renderers.back();
        }
        // The lists point into this scene's vectors. No renderer may be added between this call
        // and the matching end, as growth would move the arrays under the jobs.
        RenderNodePreparation* Begin(RenderNodeQueue& queue, uint32_t flags = 0)
        {
            RenderNodeSceneList scenes[kRenderNodeListCount];
            RenderNodeVisibleList lists[kRenderNodeListCount];
            scenes[1].count = uint32_t(records.size());
            scenes[1].nodes = records.data();
            lists[1].indices = visible.data();
            lists[1].count = uint32_t(visible.size());
            return BeginPrepareRenderNodes(queue, scenes, lists, nullptr, flags, nullptr);
        }
        bool Prepare(RenderNodeQueue& queue, uint32_t flags = 0) { return EndPrepareRenderNodes(Begin(queue, flags)); }
    };

    // A multiset ignores the order in which jobs and main thread placed the nodes, yet still shows
    // a node that is missing or present twice.
    std::multiset<uint32_t> MeshIDs(const RenderNodeQueue& queue)
    {
        std::multiset<uint32_t> ids;
        for (int i = 0; i < queue.GetNodeCount(); ++i)
            ids.insert(queue.GetNode(i).meshID);
        return ids;
    }

    class RenderNodeTest : public CameraFixture
    {
    protected:
        // Starts no job queue: tests that want workers call StartWorkers, and the others prepare
        // on the calling thread. The two counters are static and are reset so that tests don't see
        // each other's counts.
        void SetUp() override
        {
            CameraFixture::SetUp();
            CameraServices services = GetCameraServices();
            AddMaterialDoubles(services);
            InstallCameraServices(services);
            RegisterRendererTypeCallbacks(kTestRendererType, &MainThreadPrepareTest, &JobPrepareTest);
            GetEmptySlotMaterialDouble().references = 0;
            CountingSheet::s_Destroyed = 0;
        }
        // The callback table is global, so the test type is taken out of it before the rest is
        // torn down.
        void TearDown() override
        {
            ClearRendererTypeCallbacks();
            if (IsJobQueueCreated())
                DestroyJobSystem();
            CameraFixture::TearDown();
        }
        void StartWorkers(int count) { CreateJobQueue("Test Job System", "Worker Thread", count); }
    };
}

TEST_F(RenderNodeTest, ANewRendererHasTheBaseDefaults)
{
    TestRenderer renderer(1);
    EXPECT_EQ(GetLightmapIndexInt(renderer, 0), -1);
    EXPECT_EQ(GetLightmapIndexInt(renderer, 1), -1);
    // The group id has 20 bits and the order 12. The default id is the 20-bit maximum.
    EXPECT_EQ(renderer.GetSortingGroupID(), 0xFFFFFu);
    EXPECT_EQ(renderer.GetSortingGroupOrder(), 0u);
    EXPECT_EQ(renderer.GetRendererData().sortingKey, 0x80008000u);
    EXPECT_EQ(renderer.GetRendererData().flags, 1u | 0x40540u);
    EXPECT_EQ(renderer.GetRendererData().renderingLayerMask, 0xFFFFFFFFu);
    EXPECT_EQ(renderer.GetRendererData().lightmapScaleOffset, Vector4f(1, 1, 0, 0));
    renderer.SetSortingGroupID(42);
    renderer.SetSortingGroupOrder(7);
    EXPECT_EQ(renderer.GetSortingGroupID(), 42u);
    EXPECT_EQ(renderer.GetSortingGroupOrder(), 7u);
    // The upper half is 42 * 4096 + 7 = 0x2A007 and the lower half is the renderer's own key, so
    // comparing keys compares sorting groups first.
    EXPECT_EQ(renderer.GetSortingKeys(), (uint64_t((42u << 12) | 7u) << 32) | 0x80008000u);
    renderer.GetRendererData().lightmapIndex = 3;
    EXPECT_EQ(GetLightmapIndexInt(renderer, 0), 3);
    // Index 1 selects the realtime lightmap's scale and offset; index 0 would be the other
    // lightmap's.
    SetLightmapST(renderer, Vector4f(2, 2, 0.5f, 0.5f), 1);
    EXPECT_EQ(renderer.GetRendererData().realtimeLightmapScaleOffset, Vector4f(2, 2, 0.5f, 0.5f));

    RenderNode node;
    renderer.FillRenderNodeCommon(node, 0.25f);
    EXPECT_EQ(node.rendererFlags, 1u | 0x40540u);
    EXPECT_EQ(node.layer, 7);
    EXPECT_EQ(node.lodFade, 0.25f);
    EXPECT_EQ(node.lightProbeProxyVolumeIndex, -1);
    EXPECT_EQ(node.reflectionProbeIndices[0], -1);
    // Comes from the value set above and not from the default, so the node takes the renderer's
    // state at the time of the fill.
    EXPECT_EQ(node.lightmapIndex, 3);
    EXPECT_EQ(node.rendererData, &renderer);
    EXPECT_EQ(node.drawCallback, nullptr);
}

TEST_F(RenderNodeTest, CustomSheetsAreCopiedWithAReferenceEach)
{
    PageAllocator pages("Test", kMemTempJobAlloc);
    PerThreadPageAllocator cursor;
    cursor.Initialize(pages);
    ShaderPropertySheet* a = NewSheet(1);
    ShaderPropertySheet* b = NewSheet(2);
    // The empty middle entry checks that a slot without a sheet keeps its place in the array.
    ShaderPropertySheet* sheets[3] = {a, nullptr, b};
    RenderNode node = {};
    ASSERT_TRUE(CopyCustomPropertiesToRenderNode(sheets, 3, cursor, node));
    // Bit 0 of the flags marks an array. A single sheet stores its value hash shifted left by one,
    // which leaves that bit clear.
    EXPECT_EQ(node.customPropertiesFlags & 1u, 1u);
    const RenderNodeCustomProperties* entries = node.GetCustomPropertiesArray();
    ASSERT_NE(entries, nullptr);
    EXPECT_EQ(entries[0].sheet, a);
    EXPECT_EQ(entries[0].flags, a->GetValueHash() << 1);
    EXPECT_EQ(entries[0].hash, a->GetLayoutHash());
    EXPECT_EQ(entries[1].sheet, nullptr);
    EXPECT_EQ(entries[1].flags, 0u);
    EXPECT_EQ(entries[1].hash, 0u);
    EXPECT_EQ(entries[2].sheet, b);
    // One reference from NewSheet and one held by the node's array.
    EXPECT_EQ(a->GetRefCount(), 2);
    EXPECT_EQ(b->GetRefCount(), 2);

    RenderNode single = {};
    ASSERT_TRUE(CopyCustomPropertiesToRenderNode(sheets, 1, cursor, single));
    // With one sheet the node points at the sheet itself and needs no array.
    EXPECT_EQ(single.GetSingleCustomProperties(), a);
    EXPECT_EQ(single.customPropertiesFlags, a->GetValueHash() << 1);
    EXPECT_EQ(single.customPropertiesHash, a->GetLayoutHash());
    EXPECT_EQ(a->GetRefCount(), 3);
    RenderNode none = {};
    // A stale array mark: copying zero sheets has to clear it, or the node would claim an array
    // behind a null pointer.
    none.customPropertiesFlags = 1;
    ASSERT_TRUE(CopyCustomPropertiesToRenderNode(sheets, 0, cursor, none));
    EXPECT_EQ(none.customProperties, nullptr);
    EXPECT_EQ(none.customPropertiesFlags, 0u);
    // These nodes belong to no queue, so their references are dropped by hand. Sheet a has three:
    // the test's, the array's and the single node's. Sheet b has two.
    for (int i = 0; i < 3; ++i)
        a->Release();
    b->Release();
    b->Release();
    EXPECT_EQ(CountingSheet::s_Destroyed, 2);
}

TEST_F(RenderNodeTest, LightProbeUsageTwoWithoutAVolumeInterpolatesAsUsageOne)
{
    TestRenderer renderer;
    renderer.GetRendererData().flags |= 2u << kRendererLightProbeUsageShift;
    // The coordinates of the centre add up to 6, which the fake interpolation below uses.
    renderer.GetRendererData().worldBounds = AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1));
    RenderNode node;
    renderer.FillRenderNodeCommon(node, 0);
    // The hint goes in as the place to start the search and comes out as the index found, or -1
    // when there are no probes.
    int32_t hint = 17;
    FillRenderNodeProbes(0, hint, -1, node);
    EXPECT_EQ((node.rendererFlags & kRendererLightProbeUsageMask) >> kRendererLightProbeUsageShift, 1u);
    // The fallback to usage 1 is written to the node alone. The renderer keeps 2, so a volume that
    // appears later is used again.
    EXPECT_EQ((renderer.GetRendererData().flags & kRendererLightProbeUsageMask) >> kRendererLightProbeUsageShift, 2u);
    EXPECT_EQ(node.lightProbeSample.tetrahedronIndex, -1) << "no light probes in the scene";
    EXPECT_EQ(hint, -1);
    EXPECT_EQ(node.reflectionProbeIndices[0], -1);
    EXPECT_EQ(node.probeBlendBounds.m_Center, Vector3f(1, 2, 3));

    // With a volume the usage stays; with probes the position is the bounds' centre.
    CameraServices services = GetCameraServices();
    services.hasLightProbes = [] { return true; };
    services.findProbeInterpolation = [](const Vector3f& position, int32_t hintIn, LightProbeSample& sample) {
        // The result depends on both the position and the incoming hint, so a wrong value of
        // either shows up in the index.
        sample.tetrahedronIndex = int32_t(position.x + position.y + position.z) + hintIn;
        sample.valid = 1;
    };
    InstallCameraServices(services);
    renderer.FillRenderNodeCommon(node, 0);
    hint = 100;
    FillRenderNodeProbes(0, hint, 3, node);
    EXPECT_EQ((node.rendererFlags & kRendererLightProbeUsageMask) >> kRendererLightProbeUsageShift, 2u);
    EXPECT_EQ(node.lightProbeProxyVolumeIndex, 3);
    // 1 + 2 + 3 from the centre plus the hint of 100.
    EXPECT_EQ(node.lightProbeSample.tetrahedronIndex, 106);
    EXPECT_EQ(hint, 106);

    // Custom probes refer to the hint as one probe.
    renderer.GetRendererData().flags = (renderer.GetRendererData().flags & ~kRendererLightProbeUsageMask) | (3u << kRendererLightProbeUsageShift);
    renderer.FillRenderNodeCommon(node, 0);
    hint = 9;
    FillRenderNodeProbes(0, hint, -1, node);
    // The hint itself is the index. Had the interpolation run, the result would be 6 + 9 = 15.
    EXPECT_EQ(node.lightProbeSample.tetrahedronIndex, 9);
    EXPECT_EQ(node.lightProbeSample.weights[0], 0.0f);

    ClearRenderNodeProbes(node);
    EXPECT_EQ(node.rendererFlags & (kRendererLightProbeUsageMask | kRendererReflectionProbeUsageMask), 0u);
    EXPECT_EQ(node.lightProbeProxyVolumeIndex, -1);
}

TEST_F(RenderNodeTest, EmptySlotsTakeTheDefaultMaterialAndUnloadedOnesFailTheLoadedOnlyCopy)
{
    PageAllocator pages("Test", kMemTempJobAlloc);
    PerThreadPageAllocator cursor;
    cursor.Initialize(pages);
    MaterialDouble* material = CreateObjectOfType<MaterialDouble>();
    material->customRenderQueue = 2450;
    TestRenderer renderer;
    // Material id 0 is an empty slot.
    renderer.materials = {0, material->GetInstanceID()};
    RenderNode node = {};
    ASSERT_TRUE(CopyRendererMaterialsToRenderNode(renderer, cursor, node));
    ASSERT_EQ(node.materialCount, 2);
    EXPECT_EQ(node.materials[0].sharedData, &GetEmptySlotMaterialDouble());
    // -1 means that no custom render queue is set, in contrast to the 2450 of the real material.
    EXPECT_EQ(node.materials[0].customRenderQueue, -1);
    EXPECT_EQ(node.materials[1].sharedData, &material->data);
    EXPECT_EQ(node.materials[1].customRenderQueue, 2450);
    // One reference for each slot that uses the data. The node in this test never gives them back,
    // so both counts stay at 1 as the base line for the failed copies below.
    EXPECT_EQ(material->data.references, 1);
    EXPECT_EQ(GetEmptySlotMaterialDouble().references, 1);

    // A material that is not loaded (or whose data is not ready) fails the loaded-only copy and leaves
    // no reference behind.
    for (bool notLoaded : {true, false})
    {
        SCOPED_TRACE(notLoaded ? "not loaded" : "not ready");
        material->ready = notLoaded;
        // In the first case the last slot names an id that no object has, so two slots have
        // succeeded before the failure and their references must be undone. In the second case the
        // material is loaded but not ready, so already the first slot fails.
        renderer.materials = {material->GetInstanceID(), 0, notLoaded ? 987654 : material->GetInstanceID()};
        RenderNode loaded = {};
        EXPECT_FALSE(CopyLoadedRendererMaterialsToRenderNode(renderer, cursor, loaded));
        EXPECT_EQ(loaded.materials, nullptr);
        EXPECT_EQ(material->data.references, 1);
        EXPECT_EQ(GetEmptySlotMaterialDouble().references, 1);
    }
    material->ready = true;
}

TEST_F(RenderNodeTest, OneHundredTwentyNineRenderersOnFourWorkersMakeTwoJobs)
{
    StartWorkers(4);
    TestScene scene;
    for (int i = 0; i < 129; ++i)
        scene.Add();
    RenderNodeQueue queue(kMemTempJobAlloc);
    RenderNodePreparation* preparation = scene.Begin(queue);
    ASSERT_NE(preparation, nullptr);
    EXPECT_EQ(preparation->jobCount, 2);
    // 129 split in two gives 64 with one left over, and the first range takes the extra renderer.
    EXPECT_EQ(preparation->ranges[0].count, 65u);
    EXPECT_EQ(preparation->ranges[1].count, 64u);
    // The job count and ranges are read before this call, since it ends the preparation.
    EXPECT_TRUE(EndPrepareRenderNodes(preparation));
    ASSERT_EQ(queue.GetNodeCount(), 129);
    std::multiset<uint32_t> expected;
    for (uint32_t id = 1; id <= 129; ++id)
        expected.insert(id);
    // Each of the 129 ids must occur exactly once, whichever job built its node.
    EXPECT_EQ(MeshIDs(queue), expected);
    EXPECT_EQ(queue.GetNode(0).layer, 7);
    EXPECT_EQ(queue.GetNode(0).rendererInstanceID, 1);

    // One renderer gives one job.
    TestScene one;
    one.Add();
    RenderNodeQueue small(kMemTempJobAlloc);
    RenderNodePreparation* single = one.Begin(small);
    EXPECT_EQ(single->jobCount, 1);
    EXPECT_TRUE(EndPrepareRenderNodes(single));
    EXPECT_EQ(small.GetNodeCount(), 1);

    // Empty lists prepare nothing.
    TestScene empty;
    RenderNodeQueue untouched(kMemTempJobAlloc);
    // Without visible renderers there is no preparation object. The null result may be passed to
    // the end call, which then returns false.
    EXPECT_EQ(empty.Begin(untouched), nullptr);
    EXPECT_FALSE(EndPrepareRenderNodes(nullptr));
    EXPECT_EQ(untouched.GetNodeCount(), 0);
}

TEST_F(RenderNodeTest, HolesOfDeferredRenderersAreFilledAndEveryIndexIsValid)
{
    StartWorkers(4);
    MaterialDouble* material = CreateObjectOfType<MaterialDouble>();
    TestScene scene;
    for (int i = 0; i < 300; ++i)
    {
        TestRenderer& renderer = scene.Add();
        // Two patterns of deferral: scattered ones, 66 of the first 100, and a solid run of 10.
        // The jobs thus leave many small holes as well as a block for the main thread to fill.
        renderer.deferOnJob = (i < 100 && i % 3 != 0) || (i >= 150 && i < 160);
        if (i % 7 == 0)
            renderer.materials = {material->GetInstanceID()};
        // One removed record lies among the scattered deferrals and the other is the very last.
        // Neither is deferred itself, since 12 is divisible by 3 and 299 is outside both ranges.
        if (i == 12 || i == 299)
            scene.records.back().lodIndexWord |= SceneNode::kPendingRemovalBit;
    }
    RenderNodeQueue queue(kMemTempJobAlloc);
    RenderNodePreparation* preparation = scene.Begin(queue);
    ASSERT_NE(preparation, nullptr);
    EXPECT_GT(preparation->jobCount, 1);
    EXPECT_TRUE(EndPrepareRenderNodes(preparation));
    // 300 renderers less the two removed ones; the 76 deferred ones all got a node.
    ASSERT_EQ(queue.GetNodeCount(), 298);
    std::multiset<uint32_t> expected;
    for (uint32_t id = 1; id <= 300; ++id)
        if (id != 13 && id != 300)
            expected.insert(id);
    EXPECT_EQ(MeshIDs(queue), expected);
    // The count includes the nodes the main thread built for deferred renderers.
    EXPECT_EQ(queue.nodeCountAfterJobs, 298);
    int withMaterial = 0;
    for (int i = 0; i < queue.GetNodeCount(); ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        // The mesh id leads back to the renderer, so this catches a node whose parts come from two
        // different renderers after the holes were filled.
        EXPECT_EQ(node.rendererData, scene.renderers[node.meshID - 1].get());
        withMaterial += node.materialCount;
    }
    // Each material slot of a node holds one reference, so moving nodes into holes must neither
    // lose nor double any.
    EXPECT_EQ(material->data.references, withMaterial);
    queue.ReleaseNodes();
    EXPECT_EQ(material->data.references, 0);
}

TEST_F(RenderNodeTest, TypesWithoutCallbacksAreBuiltOnTheMainThreadByTheirOwnAddAsRenderNode)
{
    StartWorkers(2);
    TestScene scene;
    for (int i = 0; i < 10; ++i)
    {
        // The fixture registers callbacks for the test type alone, so these renderers take the
        // AddAsRenderNode path.
        TestRenderer& renderer = scene.Add(kRendererTypeSkinnedMesh);
        // The refused renderers have the ids 3 and 8, which are missing from the expected set.
        renderer.refuseNode = i == 2 || i == 7;
    }
    scene.Add();  // a run of the test type after them
    RenderNodeQueue queue(kMemTempJobAlloc);
    EXPECT_TRUE(scene.Prepare(queue));
    // Eight of the ten plus the one renderer of the test type.
    ASSERT_EQ(queue.GetNodeCount(), 9);
    std::multiset<uint32_t> expected = {1, 2, 4, 5, 6, 7, 9, 10, 11};
    EXPECT_EQ(MeshIDs(queue), expected);
    // Renderer 11 is last in the scene but first in the queue: nodes from jobs are placed before
    // those built on the main thread.
    EXPECT_EQ(queue.GetNode(0).meshID, 11u) << "the job-built node comes first";
}

TEST_F(RenderNodeTest, AFullPageAllocatorGivesNoNodeAndNoWriteThroughAMissingPage)
{
    // No workers: the ranges run on this thread.
    RenderNodeQueue queue(kMemTempJobAlloc);
    // Uses up every page the allocator may have, so each later request for a new page fails.
    for (int i = 0; i < PageAllocator::kMaxPages; ++i)
        ASSERT_NE(queue.GetPageAllocator().AllocatePage(64), nullptr);
    MaterialDouble* material = CreateObjectOfType<MaterialDouble>();
    ShaderPropertySheet* a = NewSheet(1);
    ShaderPropertySheet* b = NewSheet(2);
    TestScene scene;
    TestRenderer& twoSlots = scene.Add();                // needs a page for its sheets
    twoSlots.sheets = {a, b};
    twoSlots.materials = {0, 0};
    scene.Add().materials = {material->GetInstanceID()}; // needs a page for its materials
    scene.Add().sheets = {a};                            // needs no page
    GfxLogCapture log;
    EXPECT_TRUE(scene.Prepare(queue));
    EXPECT_TRUE(log.Contains("RenderNodeQueue Page Allocator out of memory. Maximum allowed memory: 256.0 MB"));
    // The two renderers that needed a page were dropped without leaving a slot behind, so the
    // third one's node has index 0.
    ASSERT_EQ(queue.GetNodeCount(), 1);
    EXPECT_EQ(queue.GetNode(0).meshID, 3u);
    // The test's reference and the one of the third renderer's node. The failed renderer, which
    // also uses this sheet, holds none.
    EXPECT_EQ(a->GetRefCount(), 2);
    EXPECT_EQ(b->GetRefCount(), 1);
    EXPECT_EQ(material->data.references, 0);
    // Drops the node's reference to sheet a, so the releases below are the last ones for both
    // sheets.
    queue.ReleaseNodes();
    a->Release();
    b->Release();
}

TEST_F(RenderNodeTest, DestroyingAQueueReleasesTheLastSheetReference)
{
    // The test's own reference is released inside the block, so what keeps the sheet alive until
    // the closing brace is the queue.
    ShaderPropertySheet* sheet = NewSheet(3);
    {
        RenderNodeQueue queue(kMemTempJobAlloc);
        TestScene scene;
        scene.Add().sheets = {sheet};
        TestRenderer& perSlot = scene.Add();
        perSlot.sheets = {sheet, nullptr};
        perSlot.materials = {0, 0};
        TestRenderer& mismatched = scene.Add();  // three sheets for one slot: the first is the slot's
        mismatched.sheets = {sheet, sheet, sheet};
        mismatched.materials = {0};
        EXPECT_TRUE(scene.Prepare(queue));
        // One from the test and one from each of the three nodes. The null entry adds none, and
        // the surplus sheets of the mismatched renderer are not referenced.
        EXPECT_EQ(sheet->GetRefCount(), 4);
        EXPECT_EQ(queue.GetNode(2).GetSingleCustomProperties(), sheet);
        sheet->Release();
        // Three references remain, all held by the queue's nodes.
        EXPECT_EQ(CountingSheet::s_Destroyed, 0);
    }
    EXPECT_EQ(CountingSheet::s_Destroyed, 1);
}

TEST_F(RenderNodeTest, ProjectorsAddTheirNodesAfterTheRenderers)
{
    CameraServices services = GetCameraServices();
    services.getProjectorCount = [] { return 2; };
    // The fake writes its nodes from the given first index on and returns how many it wrote. It
    // resets each slot before filling it, as a slot may still hold old contents.
    services.addProjectorNodes = [](RenderNodeQueue& queue, int first, PerThreadPageAllocator&) {
        for (int i = 0; i < 2; ++i)
        {
            RenderNode& node = queue.GetNode(first + i);
            node = RenderNode();
            node.meshID = uint32_t(1000 + i);
        }
        return 2;
    };
    InstallCameraServices(services);
    TestScene scene;
    scene.Add();
    RenderNodeQueue queue(kMemTempJobAlloc);
    EXPECT_TRUE(scene.Prepare(queue, kPrepareProjectorNodes));
    ASSERT_EQ(queue.GetNodeCount(), 3);
    // Excludes the projectors, which are counted on their own, so 1 + 2 gives the 3 nodes above.
    EXPECT_EQ(queue.nodeCountAfterJobs, 1);
    EXPECT_EQ(queue.projectorNodeCount, 2);
    // The renderer has index 0, so the projectors occupy 1 and 2 with the mesh ids 1000 and 1001.
    EXPECT_EQ(queue.GetNode(2).meshID, 1001u);

    // A later preparation without projectors keeps none of their nodes.
    queue.ReleaseNodes();
    // The result tells whether the node count differs from the last preparation's count after its
    // jobs, so false is no failure here: it was 1 then and is 1 again.
    EXPECT_FALSE(scene.Prepare(queue)) << "as many nodes as after the last jobs";
    EXPECT_EQ(queue.GetNodeCount(), 1);
    EXPECT_EQ(queue.projectorNodeCount, 0);
}

TEST_F(RenderNodeTest, LightmapsOfNodes)
{
    ShaderKeywordSet keywords;
    keywords.Enable(kKeywordLightmapOn);
    keywords.Enable(kKeywordDirLightmapCombined);
    keywords.Enable(kKeywordDynamicLightmapOn);
    // A keyword unrelated to lightmaps, which must survive when the lightmap keywords are turned
    // off.
    keywords.Enable(3);
    BuiltinShaderParamValues builtins;
    builtins.SetDefaults();
    // A copy to compare bytes with afterwards, as the dirty flag alone would not show a texture
    // that was written without setting it.
    const BuiltinShaderParamValues before = builtins;
    RenderNodeLightmapData data;
    // Both values stand for no lightmap, so neither the lightmap nor the realtime one is bound.
    const uint16_t none[2] = {0xFFFE, 0xFFFF};
    ApplyRenderNodeLightmaps(data, none, keywords, builtins);
    EXPECT_FALSE(keywords.IsEnabled(kKeywordLightmapOn));
    EXPECT_FALSE(keywords.IsEnabled(kKeywordDirLightmapCombined));
    EXPECT_FALSE(keywords.IsEnabled(kKeywordDynamicLightmapOn));
    EXPECT_TRUE(keywords.IsEnabled(3));
    EXPECT_FALSE(builtins.dirty);
    EXPECT_EQ(0, std::memcmp(before.textures, builtins.textures, sizeof(builtins.textures))) << "nothing is bound";

    // Index 3 of two lightmaps binds the all-zero record; directional mode sets the combined keyword.
    const LightmapRecord records[2] = {{11, 12, 13}, {21, 22, 23}};
    data.lightmaps = records;
    data.lightmapCount = 2;
    data.lightmapsMode = 1;
    int slot = -1;
    ASSERT_TRUE(FindBuiltinTextureParam("velto_Lightmap", &slot));
    // A stale value in the slot, so that the 0 expected below can come from nothing but the call.
    builtins.textures[slot].words[0] = 99;
    const uint16_t outOfRange[2] = {3, 0xFFFF};
    ApplyRenderNodeLightmaps(data, outOfRange, keywords, builtins);
    EXPECT_TRUE(keywords.IsEnabled(kKeywordLightmapOn));
    EXPECT_TRUE(keywords.IsEnabled(kKeywordDirLightmapCombined));
    EXPECT_FALSE(keywords.IsEnabled(kKeywordDynamicLightmapOn));
    // The index lies outside the two records, so texture 0 is bound, yet the keywords are set as
    // for a valid lightmap.
    EXPECT_EQ(builtins.textures[slot].words[0], 0);
    EXPECT_EQ(builtins.textures[slot].words[1], kTexDim2D);
    EXPECT_TRUE(builtins.dirty);
    // The first index picks from the lightmaps and the second from the realtime ones: records[1]
    // gives texture 21 and records[0] gives 11.
    const uint16_t second[2] = {1, 0};
    data.realtimeLightmaps = records;
    data.realtimeLightmapCount = 2;
    ApplyRenderNodeLightmaps(data, second, keywords, builtins);
    EXPECT_EQ(builtins.textures[slot].words[0], 21);
    EXPECT_TRUE(keywords.IsEnabled(kKeywordDynamicLightmapOn));
    int dynamicSlot = -1;
    ASSERT_TRUE(FindBuiltinTextureParam("velto_DynamicLightmap", &dynamicSlot));
    EXPECT_EQ(builtins.textures[dynamicSlot].words[0], 11);
}

TEST_F(RenderNodeTest, ShadowMaskStateOfALight)
{
    ShaderKeywordSet keywords;
    BuiltinShaderParamValues builtins;
    builtins.SetDefaults();
    // The third number of a record is its shadow mask, which is expected in the mask slot as 33.
    const LightmapRecord records[1] = {{1, 2, 33}};
    RenderNodeLightmapData data;
    data.lightmaps = records;
    data.lightmapCount = 1;
    ShadowmaskLight light;
    light.occlusionMaskChannel = 2;
    light.mixedWithShadowmask = true;
    const uint16_t indices[2] = {0, 0xFFFF};
    ApplyLightShadowmaskState(true, light, data, indices, keywords, builtins);
    EXPECT_TRUE(keywords.IsEnabled(kKeywordShadowsShadowmask));
    EXPECT_TRUE(keywords.IsEnabled(kKeywordLightmapShadowMixing));
    int selector = -1, mask = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("velto_OcclusionMaskSelector", &selector));
    ASSERT_TRUE(FindBuiltinTextureParam("velto_ShadowMask", &mask));
    // The selector is a unit vector with its 1 in the light's mask channel, here channel 2, the
    // third component.
    EXPECT_EQ(builtins.GetVector(selector), Vector4f(0, 0, 1, 0));
    EXPECT_EQ(builtins.textures[mask].words[0], 33);

    // A light without shadow-mask mixing binds the white texture and selects channel 0.
    CameraServices services = GetCameraServices();
    services.getWhiteTextureID = [] { return int32_t(77); };
    InstallCameraServices(services);
    ShadowmaskLight baked;
    baked.contributesBakedDirect = true;
    ApplyLightShadowmaskState(false, baked, data, indices, keywords, builtins);
    // The same keyword set is used again, so this shows that the call turns off what the previous
    // light turned on.
    EXPECT_FALSE(keywords.IsEnabled(kKeywordShadowsShadowmask));
    EXPECT_TRUE(keywords.IsEnabled(kKeywordLightmapShadowMixing));
    EXPECT_EQ(builtins.GetVector(selector), Vector4f(1, 0, 0, 0));
    // The white texture replaces the mask of the lightmap, although the indices still point at a
    // record that has one.
    EXPECT_EQ(builtins.textures[mask].words[0], 77);
}

namespace
{
    // A shader of the tests: its active subshader and each subshader's tags.
    struct FakeShader
    {
        int active = 0;
        std::vector<ShaderTagMap> subShaders;
    };
    // The tests pass a FakeShader where a Shader is expected, and the services they install cast
    // it back with Fake. Those services must be installed before such a pointer is used, since
    // there is no real Shader behind it.
    const Shader* AsShader(const FakeShader& shader) { return reinterpret_cast<const Shader*>(&shader); }
    Shader* AsMutableShader(FakeShader& shader) { return reinterpret_cast<Shader*>(&shader); }
    const FakeShader& Fake(const Shader& shader) { return reinterpret_cast<const FakeShader&>(shader); }
}

TEST_F(RenderNodeTest, ReplacementSubShadersByTag)
{
    CameraServices services = GetCameraServices();
    services.getActiveSubShaderIndex = [](const Shader& shader) { return Fake(shader).active; };
    services.getSubShaderCount = [](const Shader& shader) { return int(Fake(shader).subShaders.size()); };
    services.getSubShaderTag = [](const Shader& shader, int subShader, int32_t tag) -> int32_t {
        const ShaderTagMap& tags = Fake(shader).subShaders[size_t(subShader)];
        ShaderTagMap::const_iterator it = tags.find(tag);
        // A missing tag is reported as 0, so 0 cannot serve as a tag value.
        return it != tags.end() ? it->second : 0;
    };
    InstallCameraServices(services);
    const int32_t renderType = 14, opaque = 40, transparent = 41, unknownTag = 99;
    FakeShader own;
    own.active = 1;
    own.subShaders = {{}, {{renderType, opaque}}};
    FakeShader replacement;
    // The order is the reverse of what a search that stops at index 0 would need for "opaque", so
    // an answer of 1 shows that the values were really compared.
    replacement.subShaders = {{{renderType, transparent}}, {{renderType, opaque}}};

    EXPECT_EQ(GetReplacementSubShaderIndex(AsShader(own), nullptr, renderType, nullptr, 0), 1) << "no replacement: the active subshader";
    EXPECT_EQ(GetReplacementSubShaderIndex(AsShader(own), AsShader(replacement), 0, nullptr, 0), 0) << "tag id 0";
    EXPECT_EQ(GetReplacementSubShaderIndex(AsShader(own), AsShader(replacement), renderType, nullptr, 0), 1);
    // The first pair has another tag and must be skipped. The second turns the render type from
    // opaque into transparent, which moves the match from subshader 1 to 0.
    const ShaderTagPair overrides[2] = {{3, 5}, {renderType, transparent}};
    EXPECT_EQ(GetReplacementSubShaderIndex(AsShader(own), AsShader(replacement), renderType, overrides, 2), 0) << "the material's override";
    // Neither the shader nor the overrides have this tag, so there is nothing to match and no
    // subshader to draw with.
    EXPECT_EQ(GetReplacementSubShaderIndex(AsShader(own), AsShader(replacement), unknownTag, overrides, 2), -1);
}

TEST_F(RenderNodeTest, TexturePropertiesOfTheWrongDimensionAreReportedAndStillAssigned)
{
    GfxLogCapture log;
    TexturePropertyValue any;
    // A property value that names no dimension accepts a 2D texture without a message.
    AssignTexturePropertyValue(any, 5, kTexDim2D, 3, 1, "_MainTex");
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(any.textureID, 5);
    EXPECT_EQ(any.extra, 3);
    EXPECT_EQ(any.flag, 1);
    TexturePropertyValue cube;
    cube.propertyDimension = kTexDimCube;
    // The mismatch is just reported. The id and the texture's own dimension are stored all the
    // same, as the checks below show.
    AssignTexturePropertyValue(cube, 6, kTexDim2D, 0, 2, "_Cube");
    EXPECT_EQ(log.Text(), "Error assigning 2D texture to cubemap texture property '_Cube': Dimensions must match\n");
    EXPECT_EQ(cube.textureID, 6);
    EXPECT_EQ(cube.textureDimension, kTexDim2D);
    // An argument of 2 is stored as 0, while the 1 given above was stored as 1.
    EXPECT_EQ(cube.flag, 0);
}

TEST_F(RenderNodeTest, SoftVegetationPassesAndThePerFrameUpdate)
{
    static std::vector<std::string> order;
    order.clear();
    static FakeShader shader;
    CameraServices services = GetCameraServices();
    services.getMaterialShader = [](int32_t) { return AsMutableShader(shader); };
    services.passRequiresSoftVegetation = [](const Shader&, int pass) { return pass == 1; };
    services.synchronizeParticleSystems = [] { order.push_back("particles"); };
    services.updateRenderers = [] { order.push_back("renderers"); };
    services.updateLightTransforms = [] { order.push_back("lights"); };
    services.updateLightProbeProxyVolumes = [] { order.push_back("volumes"); };
    InstallCameraServices(services);
    // Pass 0 does not ask for soft vegetation, so the quality setting has no say in it.
    EXPECT_TRUE(IsPassEnabledByQualityOptions(0, 1));
    // Compared with the current setting instead of a fixed value, so the test holds whichever way
    // it is switched.
    EXPECT_EQ(IsPassEnabledByQualityOptions(1, 1), IsSoftVegetationEnabled());
    UpdateRenderersAndLights();
    // Particle systems are synchronized before the renderers update, and the lights and probe
    // volumes follow once the renderers are done.
    EXPECT_EQ(order, std::vector<std::string>({"particles", "renderers", "lights", "volumes"}));
}

TEST_F(RenderNodeTest, WillRenderCallbacksOfARendererRunWithTheCurrentCamera)
{
    static int calls;
    static const BaseRenderer* seen;
    calls = 0;
    seen = nullptr;
    // A local struct gives the callback a name, so the same pointer can be registered and
    // unregistered. Local functions cannot capture, hence the statics above.
    struct Handler
    {
        static void Call(BaseRenderer* const* renderers, int count, const CameraRenderInfo& info)
        {
            ++calls;
            // Stays null unless exactly one renderer is passed, so the check at the end covers the
            // count as well.
            seen = count == 1 ? renderers[0] : nullptr;
            EXPECT_EQ(info.farDistance, 1000.0f);
        }
    };
    // The callbacks are kept per renderer type, and the test renderer's type is the index.
    CallbackArray<BaseRenderer* const*, int, const CameraRenderInfo&>& callbacks = GetGlobalCallbacks().rendererWillRender[kTestRendererType];
    ASSERT_TRUE(callbacks.Register(&Handler::Call));
    TestRenderer renderer;
    renderer.InvokeWillRenderCallbacks();
    // Without a current camera there is no render info to pass, so the callbacks are skipped.
    EXPECT_EQ(calls, 0) << "no current camera";
    GetRenderManager()->SetCurrentCamera(NewCamera("Current"), nullptr);
    renderer.InvokeWillRenderCallbacks();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, &renderer);
    // The callback arrays are global and outlive this test, so the handler must not stay behind.
    callbacks.Unregister(&Handler::Call);
}

TEST_F(RenderNodeTest, RendererBoundsOfGameObjects)
{
    static TestRenderer* s_Renderer;
    static int s_Updates;
    TestRenderer renderer;
    s_Renderer = nullptr;
    s_Updates = 0;
    CameraServices services = GetCameraServices();
    services.getRendererOfGameObject = [](GameObject&) -> BaseRenderer* { return s_Renderer; };
    services.updateRendererBounds = [](BaseRenderer&) { ++s_Updates; };
    services.getRendererReferenceWorldToLocal = [](BaseRenderer&, Matrix4x4f& worldToLocal) {
        // Stands for a reference space whose origin lies at x = 10 in the world.
        worldToLocal.SetTranslate(Vector3f(-10, 0, 0));
        return true;
    };
    InstallCameraServices(services);
    GameObject* go = CreateObjectOfType<GameObject>();
    // Starts with a non-zero extent, so the check after the failed call shows that the bounds were
    // cleared and not merely left alone.
    AABB bounds(Vector3f(1, 1, 1), Vector3f(1, 1, 1));
    EXPECT_FALSE(RendererScripting::GetBounds(*go, bounds));
    EXPECT_EQ(bounds.m_Extent, Vector3f(0, 0, 0));

    s_Renderer = &renderer;
    renderer.GetRendererData().worldBounds = AABB(Vector3f(5, 6, 7), Vector3f(1, 2, 3));
    renderer.GetRendererData().worldMatrix.SetTranslate(Vector3f(12, 0, 0));
    ASSERT_TRUE(RendererScripting::GetBounds(*go, bounds));
    EXPECT_EQ(bounds.m_Center, Vector3f(5, 6, 7));
    // GetBounds brings the renderer's bounds up to date before it reads them, once for this call.
    // The earlier call found no renderer and updated nothing.
    EXPECT_EQ(s_Updates, 1);
    EXPECT_FALSE(GetRendererBoundsInTransformSpace(*go, bounds)) << "local bounds without extent";
    renderer.GetRendererData().localBounds = AABB(Vector3f(0, 1, 0), Vector3f(0.5f, 0.5f, 0.5f));
    ASSERT_TRUE(GetRendererBoundsInTransformSpace(*go, bounds));
    // The local centre (0, 1, 0) moves by 12 in x into the world and by -10 into the reference
    // space, which gives 2. The extent is unchanged, since both matrices just translate.
    EXPECT_EQ(bounds.m_Center, Vector3f(2, 1, 0));
    EXPECT_EQ(bounds.m_Extent, Vector3f(0.5f, 0.5f, 0.5f));
}
