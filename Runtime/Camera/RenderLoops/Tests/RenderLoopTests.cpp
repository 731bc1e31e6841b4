// The render loop driver, the forward loop's preparation and sort, and its render jobs: render-node
// queues filled in code, shaders whose runtime form is built here, and a recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderJobs.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/PerDrawCaches.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopServices.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopsTestSupport.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/Material/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

// The object model of these tests (cameras on game objects, shaders) is the environment of the
// library's test binary (BatchRendererTests.cpp).

namespace
{
    // A subshader of passes by light mode ("" for none) and kind.
    struct LoopTestPass
    {
        // Must not be null: NewShader reads its first character to tell "" (no light mode tag set)
        // from a name.
        const char* lightMode;
        // Has a default so that a test can write just {"FORWARDBASE"} for a normal pass.
        int kind = Prism::kPassKindNormal;
    };

    // Records the calls of callback nodes: "<render queue>".
    std::vector<int>& CallbackLog()
    {
        // One log for the whole test process, so SetUp clears it before each test, and a test that
        // renders several times clears it between runs.
        static std::vector<int> log;
        return log;
    }

    // Ordinary nodes pass a subset to their draw callback; a callback node gets -1 and a non-null
    // extra pointer. AddCallbackNode keeps the render queue in the node's layer, and that is the
    // number logged here.
    void RecordCallback(const RenderNode* nodes, int index, int subset, void* extra)
    {
        EXPECT_EQ(-1, subset);
        EXPECT_NE(nullptr, extra);
        CallbackLog().push_back(nodes[index].layer);
    }

    // A device that splits the draw list into several jobs and counts them.
    class JobCountingDevice : public render_loops_tests::RecordingDevice
    {
    public:
        // Ignores the proposed count and returns the test's own number, so the split does not
        // depend on the machine's worker threads.
        int GetParallelRenderJobCount(int) const override { return jobCount; }
        int GetParallelRenderJobBatchSize() const override { return 1; }
        void ExecuteAsyncJobs(int count, GfxDeviceAsyncJobFunc* job, GfxDeviceAsyncCommandArg** arguments, void* userData, JobFence& fence) override
        {
            // The count is noted before the jobs run, so it is logged also when runJobs is false.
            // In that case the fence is left as it came in and no job touches the draw list.
            executedJobs.push_back(count);
            if (runJobs)
                GfxDevice::ExecuteAsyncJobs(count, job, arguments, userData, fence);
        }
        int jobCount = 1;
        bool runJobs = true;
        std::vector<int> executedJobs;
    };

    // Builds a camera with a render loop and context around the recording device, and offers
    // helpers that fill the node queue by hand. The usual order in a test is NewShader and
    // NewMaterial, then AddNode for each ordinary node, then FixSlots, and last the lists or jobs
    // under test. Callback nodes come after the ordinary ones.
    class RenderLoopTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The property name table is torn down and built again, so names a previous test
            // registered do not carry over. It has to exist before the pass context and the
            // shaders, which refer to properties by ID.
            CleanupShaderPropertyNames();
            InitializeShaderPropertyNames();
            CreateGlobalPassContext();
            // The device is a member of the fixture, so TearDown must take it out again before the
            // fixture is destroyed.
            SetGfxDeviceForTests(&m_Device);
            GameObject* go = CreateObjectOfType<GameObject>();
            // The transform is produced and reset by hand because the game object gets its
            // components here one by one; it must be attached before the camera, which takes its
            // position from it.
            Object* transform = ProduceObjectFromType(TYPEOF(Transform), TYPEOF(Transform), 0, kMemBaseObject, kCreateObjectDefault);
            transform->Reset();
            go->AddComponentInternal(static_cast<Component*>(transform));
            // The distances expected in the tests follow from this position: the origin is 5 in
            // front of the camera, which gives a perspective sort distance of -25, and z = 5 is 10
            // in front, which gives -100.
            static_cast<Transform*>(transform)->SetPosition(Vector3f(0, 0, -5));
            m_Camera = CreateObjectOfType<Camera>();
            m_Camera->Reset();
            go->AddComponentInternal(m_Camera);
            go->SetActive(true);
            // Created with one reference that belongs to this function. The context takes its own,
            // so the Release below leaves the data alive, and m_Shared stays usable as a plain
            // pointer for as long as the context exists.
            m_Shared = VELTO_NEW(SharedSceneRenderData, kMemTempJobAlloc, kMemTempJobAlloc);
            m_Loop = CreateRenderLoop(*m_Camera);
            m_Context = CreateRenderLoopContext(*m_Camera, m_Shared, *m_Loop);
            m_Shared->Release();
            // Fills the camera's part of the context, such as the sort mode. A test that changes
            // the camera afterwards has to call this again to see the change.
            PrepareRenderLoopCamera(*m_Context, false, false);
            CallbackLog().clear();
        }

        void TearDown() override
        {
            // Goes first, while the device, the shaders and the pass context that the loop's
            // context may refer to still exist. The context is not deleted separately.
            DeleteRenderLoop(m_Loop);
            for (Shader* shader : m_Shaders)
            {
                // The runtime shaders were allocated by NewShader, so they are freed here.
                // Clearing the slot through the reference keeps the Shader object, which outlives
                // this loop, from holding a dangling pointer.
                Prism::RuntimeShader*& slot = render_loops_tests::RuntimeShaderSlot(*shader);
                VELTO_DELETE(slot, kMemShader);
                slot = nullptr;
            }
            // Drops the reference NewMaterial got on creation.
            for (SharedMaterialData* material : m_Materials)
                material->Release();
            SetGfxDeviceForTests(nullptr);
            DestroyGlobalPassContext();
        }

        // Builds a shader without any asset: the outer list is the subshaders, the inner one the
        // passes of each. For example {{{"FORWARDBASE"}, {"FORWARDADD"}}, {{"VERTEX"}}} makes two
        // subshaders, the first with two passes. The result belongs to the fixture, which frees
        // the runtime form in TearDown.
        Shader* NewShader(const std::vector<std::vector<LoopTestPass>>& subShaders)
        {
            Shader* shader = CreateObjectOfType<Shader>();
            Prism::RuntimeShader* runtime = VELTO_NEW(Prism::RuntimeShader, kMemShader);
            for (const std::vector<LoopTestPass>& passes : subShaders)
            {
                Prism::SubShader* sub = VELTO_NEW(Prism::SubShader, kMemShader);
                for (const LoopTestPass& entry : passes)
                {
                    Prism::Pass* pass = VELTO_NEW(Prism::Pass, kMemShader, entry.kind);
                    // Without the tag the pass is one that draws in either path, which later shows
                    // as kPassAlways.
                    if (entry.lightMode[0] != 0)
                        pass->m_Tags[kShaderTagLightMode] = ShaderTagRegistry::GetID(entry.lightMode);
                    // Derives the pass type from the tags, so it has to come after the light mode
                    // is set.
                    pass->ComputePassInfo();
                    sub->AppendPass(pass);
                }
                runtime->m_SubShaders.push_back(sub);
            }
            // The choice is made among the subshaders already in the list, so it must follow the
            // loop that appends them.
            runtime->ChooseActiveSubShader(nullptr);
            Prism::RuntimeShader*& slot = render_loops_tests::RuntimeShaderSlot(*shader);
            // A new shader may start out with the default runtime shader, which other shaders
            // share. Deleting that one would break them, so just a runtime form of the shader's
            // own is freed before the slot is overwritten.
            if (slot != nullptr && slot != Shader::GetDefaultRuntimeShader())
                VELTO_DELETE(slot, kMemShader);
            slot = runtime;
            m_Shaders.push_back(shader);
            return shader;
        }

        // The shader may be null for tests that compare draw states or make their pass entries by
        // hand. The owner number tells materials apart and is what the material key of a record is
        // made from.
        SharedMaterialData* NewMaterial(Shader* shader, int32_t owner)
        {
            SharedMaterialData* material = CreateSharedMaterialData();
            material->shader = shader;
            material->ownerMaterial = owner;
            m_Materials.push_back(material);
            return material;
        }

        RenderNodeQueue& Queue() { return *m_Context->queue; }

        // An ordinary node with one material slot at the bounds centre.
        RenderNode& AddNode(SharedMaterialData* material, int32_t customQueue, const Vector3f& center = Vector3f(0, 0, 0))
        {
            // Value-initialised, so a field not set below is zero or null. The fields where zero
            // would be a valid index are set to their "none" value explicitly.
            RenderNode node{};
            node.worldMatrix.SetIdentity();
            node.worldBounds = AABB(center, Vector3f(0.5f, 0.5f, 0.5f));
            node.rendererFlags = kRendererDefaultFlags;
            node.lightmapIndex = kLightmapIndexNone;
            node.realtimeLightmapIndex = kLightmapIndexNone;
            // All bits set means no sorting group. A grouped node has the group's index from bit
            // 12 upwards and a value below it in the low bits, so (2 << 12) | 7 is group 2 with 7.
            node.rendererWord = 0xFFFFFFFFu;
            node.lightProbeProxyVolumeIndex = -1;
            // A null material gives a node without materials, yet a slot is still pushed for it
            // below. FixSlots relies on there being exactly one slot per ordinary node.
            node.materialCount = material != nullptr ? 1 : 0;
            // The node's pointer to its slot is not set here, because a later push may move the
            // vector's storage. FixSlots sets it once the slots are complete.
            m_Slots.push_back(RenderNodeMaterial{material, customQueue});
            Queue().GetNodeArray().push_back(node);
            // The reference points into the queue's array and may dangle after the next node is
            // added, so a caller must finish changing the node before it calls AddNode or
            // AddCallbackNode again.
            return Queue().GetNodeArray().back();
        }

        // Must run after the last AddNode and before anything reads the materials. Adding a node
        // later can move the slots and leave the pointers set here dangling.
        void FixSlots()
        {
            // The slots live in one array; nodes point at their own entry.
            int slot = 0;
            for (int i = 0; i < Queue().GetNodeCount(); ++i)
            {
                RenderNode& node = Queue().GetNode(i);
                // Callback nodes have no entry in m_Slots, so they are passed over without
                // advancing the slot counter.
                if (node.typeValue == kRenderNodeKindCallback)
                    continue;
                node.materials = node.materialCount > 0 ? &m_Slots[size_t(slot)] : nullptr;
                // Advances for a node without materials too, since AddNode pushed an unused slot
                // for it. Otherwise the nodes behind it would get their neighbour's material.
                slot += 1;
            }
        }

        // A callback node at the render queue, after the ordinary nodes.
        void AddCallbackNode(int renderQueue)
        {
            RenderNode node{};
            node.typeValue = kRenderNodeKindCallback;
            node.layer = renderQueue;
            node.drawCallback = &RecordCallback;
            // The queue describes its callback nodes as one run, by first index and count. An
            // ordinary node added after the first callback node would fall inside that run, hence
            // the order the fixture asks for. The tests also add them by ascending render queue.
            if (Queue().callbackNodeCount == 0)
                Queue().callbackNodeFirst = Queue().GetNodeCount();
            Queue().GetNodeArray().push_back(node);
            Queue().callbackNodeCount += 1;
        }

        JobCountingDevice m_Device;
        Camera* m_Camera = nullptr;
        // Not a counted reference after SetUp; the context keeps the data alive.
        SharedSceneRenderData* m_Shared = nullptr;
        RenderLoop* m_Loop = nullptr;
        RenderLoopContext* m_Context = nullptr;
        // The shaders whose runtime form TearDown has to delete.
        std::vector<Shader*> m_Shaders;
        std::vector<SharedMaterialData*> m_Materials;
        // One entry per ordinary node in node order; the nodes point into this storage once
        // FixSlots has run.
        std::vector<RenderNodeMaterial> m_Slots;
    };
}

// ---- The driver's lists ----------------------------------------------------------------------------

TEST_F(RenderLoopTest, QueuesUpTo2500AreOpaqueAndShadowsOnlyNodesMakeNoRecord)
{
    m_Slots.reserve(8);
    Shader* shader = NewShader({{{"FORWARDBASE"}}});
    SharedMaterialData* material = NewMaterial(shader, 1);
    AddNode(material, 2500);
    AddNode(material, 2501);
    RenderNode& shadowsOnly = AddNode(material, 2000);
    // The shadow casting mode is a two-bit field. It is cleared first and then set to 3, shadows
    // only, so the other renderer flags stay as AddNode set them.
    shadowsOnly.rendererFlags = (shadowsOnly.rendererFlags & ~(3u << kRendererCastShadowsShift)) | (3u << kRendererCastShadowsShift);
    AddNode(material, -1);  // the shader's queue, 2000
    FixSlots();
    CullResults results;
    BuildRenderObjectLists(*m_Context, results);

    // Nodes 0 and 3 remain: node 1 is one past the opaque limit and node 2 casts shadows without
    // being drawn. Records keep the order of the nodes, so 2500 stands before 2000; sorting is a
    // later step.
    ASSERT_EQ(2u, m_Context->opaque.size());
    EXPECT_EQ(0u, m_Context->opaque[0].nodeIndex);
    EXPECT_EQ(2500, m_Context->opaque[0].renderQueue);
    EXPECT_EQ(3u, m_Context->opaque[1].nodeIndex);
    EXPECT_EQ(2000, m_Context->opaque[1].renderQueue);
    ASSERT_EQ(1u, m_Context->transparent.size());
    EXPECT_EQ(1u, m_Context->transparent[0].nodeIndex);
    EXPECT_EQ(2501, m_Context->transparent[0].renderQueue);
    // Without a replacement shader the lists leave the subshader open. The forward loop's
    // preparation chooses it, because the choice depends on the rendering path.
    EXPECT_EQ(-1, m_Context->transparent[0].subShaderIndex);
    // The material's owner number 1 lands at bit 20 of the key, which leaves the bits below it
    // free.
    EXPECT_EQ(1u << 20, m_Context->transparent[0].materialKey);
}

TEST_F(RenderLoopTest, SortDistanceFollowsTheSortMode)
{
    // The camera at (0, 0, -5) looks along +Z: a point at z = 5 is 10 in front.
    struct Case
    {
        int mode;
        Vector3f point;
        float bias;
        float sortDistance;
        float viewDepth;
    };
    // A smaller sort distance means farther away. In perspective the full distance counts, not the
    // depth: (3, 0, -1) is offset by (3, 0, 4) from the camera, so its length is 5 and the result
    // -25, while the view depth is -4. A bias is added before squaring, and the sign survives the
    // square: 10 - 12 = -2 gives +4, nearer than anything in front of the camera. The bias never
    // changes the view depth.
    const Case cases[] = {
        {kTransparencySortPerspective, Vector3f(3, 0, -1), 0.0f, -25.0f, -4.0f},   // minus the squared distance
        {kTransparencySortPerspective, Vector3f(0, 0, 5), 2.0f, -144.0f, -10.0f},  // (10 + 2) squared
        {kTransparencySortPerspective, Vector3f(0, 0, 5), -12.0f, 4.0f, -10.0f},   // h = -2: signed square
        {kTransparencySortOrthographic, Vector3f(3, 0, 5), 1.5f, -11.5f, -10.0f},  // view depth minus bias
        {kTransparencySortCustomAxis, Vector3f(1, 2, 3), 0.5f, -2.5f, -8.0f},      // -(p . axis + bias), axis (0, 1, 0)
    };
    for (const Case& c : cases)
    {
        // Set directly on the context, over the mode chosen in SetUp, so one perspective camera
        // can serve for each mode.
        m_Context->sortMode = c.mode;
        m_Context->sortAxis = Vector3f(0, 1, 0);
        float sortDistance = 0.0f, viewDepth = 0.0f;
        CalculateRenderObjectSortDistance(*m_Context, c.point, sortDistance, viewDepth, c.bias);
        EXPECT_FLOAT_EQ(c.sortDistance, sortDistance) << c.mode << " " << c.bias;
        EXPECT_FLOAT_EQ(c.viewDepth, viewDepth) << c.mode << " " << c.bias;
    }

    // Sort mode 0 follows the projection.
    m_Camera->SetOrthographic(true);
    // The mode is resolved while the camera is prepared and then kept in the context, so changing
    // the projection has no effect until this call. It also replaces the mode the loop above left
    // behind.
    PrepareRenderLoopCamera(*m_Context, false, false);
    EXPECT_EQ(kTransparencySortOrthographic, m_Context->sortMode);
    m_Camera->SetOrthographic(false);
    PrepareRenderLoopCamera(*m_Context, false, false);
    EXPECT_EQ(kTransparencySortPerspective, m_Context->sortMode);
}

TEST_F(RenderLoopTest, ANodeOfASortingGroupSortsByTheGroupsBoundsAndKey)
{
    m_Slots.reserve(4);
    Shader* shader = NewShader({{{"FORWARDBASE"}}});
    SharedMaterialData* material = NewMaterial(shader, 1);
    RenderNode& grouped = AddNode(material, 3000, Vector3f(0, 0, 0));
    // Sorting group 2, the last entry of the table made below, with 7 in the low bits.
    grouped.rendererWord = (2u << 12) | 7u;
    grouped.sortingKey = 11;
    RenderNode& groupBeyondTable = AddNode(material, 3000, Vector3f(0, 0, 0));
    // Group 9 lies outside the table of three entries, so the lookup must fall back to the node's
    // own bounds and key.
    groupBeyondTable.rendererWord = (9u << 12);
    groupBeyondTable.sortingKey = 12;
    FixSlots();
    // Three entries make index 2 the last valid one; entries 0 and 1 are not referred to by a
    // node.
    m_Shared->sortingGroups.resize_initialized(3, SharedSceneRenderData::SortingGroupRecord());
    m_Shared->sortingGroups[2].bounds = AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1));
    m_Shared->sortingGroups[2].sortingKey = 99;
    CullResults results;
    BuildRenderObjectLists(*m_Context, results);

    ASSERT_EQ(2u, m_Context->transparent.size());
    EXPECT_EQ(99u, m_Context->transparent[0].sortingKey);
    // The group's centre at z = 5 is 10 in front of the camera, so -100, although the node itself
    // stands at the origin. The nodes share one position, which leaves the group as the sole cause
    // of the difference.
    EXPECT_FLOAT_EQ(-100.0f, m_Context->transparent[0].sortDistance);
    // The record keeps the whole word, low bits included, so the sort can still order nodes within
    // the group.
    EXPECT_EQ((2u << 12) | 7u, m_Context->transparent[0].sortingGroup);
    EXPECT_EQ(12u, m_Context->transparent[1].sortingKey);
    // The node's own centre, 5 in front of the camera.
    EXPECT_FLOAT_EQ(-25.0f, m_Context->transparent[1].sortDistance);
}

// ---- Sort orders -----------------------------------------------------------------------------------

namespace
{
    // The fields of a record that the sort looks at, one row per record. A row's position is its
    // record index, which is the last criterion when all else is equal.
    struct SortRow
    {
        uint32_t node;
        uint32_t sortingKey;
        int16_t queue;
        float distance;
        uint32_t materialKey;
        uint16_t materialIndex;
        uint32_t sortingGroup;
        // Not part of the record: the opaque test puts it on the node, where the sort finds it
        // through the node index.
        bool staticBatch;
    };
    // One pass of a record to be sorted, with the index of the pass in its subshader and whether
    // it is the object's first.
    struct SortEntry
    {
        int record;
        int passIndex;
        bool first;
    };

    // A forward loop over the context with one record a row, in row order.
    ForwardShaderRenderLoop* NewLoopWithRecords(RenderLoopContext& context, std::span<const SortRow> rows)
    {
        // Reference counted; the caller owns the reference and must call Release.
        ForwardShaderRenderLoop* loop = new ForwardShaderRenderLoop(context);
        for (const SortRow& row : rows)
        {
            RenderObjectData record;
            record.nodeIndex = row.node;
            record.sortingKey = row.sortingKey;
            record.renderQueue = row.queue;
            record.sortDistance = row.distance;
            record.materialKey = row.materialKey;
            record.materialIndex = row.materialIndex;
            record.sortingGroup = row.sortingGroup;
            loop->records.push_back(record);
        }
        return loop;
    }
}

TEST_F(RenderLoopTest, TheOpaqueOrderGroupsByKeyQueueFirstPassDistanceAndBatchThenKeepsRecordOrder)
{
    const SortRow rows[] = {
        {0, 1, 2000, -1.0f, 5, 0, 0xFFFFFFFFu, false},    // 0: later sorting key
        {1, 0, 2450, -1.0f, 5, 0, 0xFFFFFFFFu, false},    // 1: later queue
        {2, 0, 2000, -100.0f, 5, 0, 0xFFFFFFFFu, false},  // 2: far (two passes)
        {3, 0, 2000, -1.0f, 5, 0, 0xFFFFFFFFu, false},    // 3: near
        {4, 0, 2000, -1.5f, 9, 0, 0xFFFFFFFFu, true},     // 4: static batch, same coarse distance as 3
        {5, 0, 2000, -1.0f, 5, 0, 0xFFFFFFFFu, false},    // 5: equal to 3
        {6, 0, 2000, -1.0f, 5, 0, 0xFFFFFFFFu, false},    // 6: equal to 3
    };
    // Given out of order on purpose. Records 6, 5 and 3 compare equal and are listed backwards, so
    // a sort that merely kept the input order of equal entries would fail.
    const SortEntry entries[] = {{0, 0, true}, {6, 0, true}, {2, 1, false}, {1, 0, true}, {5, 0, true}, {2, 0, true}, {4, 0, true}, {3, 0, true}};
    // Record 0 is last for its sorting key and 1 before it for its queue. Among the rest the near
    // ones lead, since drawing front to back hides more. 4 at -1.5 and 3 at -1.0 count as equally
    // far, so the static batch goes first despite its greater distance and material key. 3, 5 and
    // 6 are equal and keep record order. Record 2 follows with pass 0 before pass 1.
    const int expected[][2] = {{4, 0}, {3, 0}, {5, 0}, {6, 0}, {2, 0}, {2, 1}, {1, 0}, {0, 0}};

    m_Slots.reserve(8);
    for (const SortRow& row : rows)
    {
        RenderNode& node = AddNode(nullptr, 2000);
        // The sort asks the node whether it belongs to a static batch; a subset count above zero
        // says so. The nodes need no material, as the keys come from the records.
        node.staticBatchSubsetCount = row.staticBatch ? 1 : 0;
    }
    ForwardShaderRenderLoop* loop = NewLoopWithRecords(*m_Context, rows);
    for (const SortEntry& e : entries)
        loop->entries.push_back(RenderPassEntry{nullptr, e.record, uint32_t(e.passIndex) | (e.first ? kPassEntryFirstPass : 0u)});
    // The first flag selects the opaque order.
    SortForwardDrawList(*loop, true, true);
    ASSERT_EQ(std::size(expected), loop->entries.size());
    for (size_t i = 0; i < loop->entries.size(); ++i)
    {
        EXPECT_EQ(expected[i][0], loop->entries[i].recordIndex) << i;
        EXPECT_EQ(expected[i][1], loop->entries[i].GetPassIndex()) << i;
    }
    loop->Release();
}

TEST_F(RenderLoopTest, TheTransparentOrderDrawsFarthestFirstThenByGroupNodeOrderAndMaterialThenKeepsRecordOrder)
{
    const SortRow rows[] = {
        {0, 0, 3000, -100.0f, 0, 0, 0xFFFFFFFFu, false},  // 0 A: farthest
        {1, 0, 3000, -10.0f, 0, 0, 5u << 12, false},       // 1 B: group 5
        {2, 0, 3000, -10.0f, 0, 0, 3u << 12, false},       // 2 C: group 3
        {3, 0, 3000, -10.0f, 0, 0, 0xFFFFFFFFu, false},    // 3 D: no group
        {4, 0, 3000, -1.0f, 1, 1, 0xFFFFFFFFu, false},     // 4 E: node 4, slot 1
        {4, 0, 3000, -1.0f, 2, 0, 0xFFFFFFFFu, false},     // 5 F: node 4, slot 0
        {5, 0, 3000, -1.0f, 0, 0, 0xFFFFFFFFu, false},     // 6 G
        {6, 0, 3000, -1.0f, 0, 0, 0xFFFFFFFFu, false},     // 7 H: equal to G
        {7, 0, 2999, -1.0f, 0, 0, 0xFFFFFFFFu, false},     // 8 I: earlier queue
        {8, 0, 3000, -0.5f, 0, 0, 0xFFFFFFFFu, false},     // 9 J: node order 2
        {9, 0, 3000, -0.5f, 0, 0, 0xFFFFFFFFu, false},     // 10 K: node order 1, drawn before J
    };
    // Record 8 leads for its lower queue, then 0 as the farthest. At -10 the groups decide: 3,
    // then 5, then no group, whose all-ones word is the largest. At -1, 6 and 7 have the lowest
    // material key. 5 and 4 share node 4, so there the slot decides, and slot 0 goes first though
    // its key is larger. 10 precedes 9 by the node's order field.
    const int expected[] = {8, 0, 2, 1, 3, 6, 7, 5, 4, 10, 9};

    m_Slots.reserve(10);
    // Ten nodes for eleven records, because records 4 and 5 are two material slots of node 4.
    for (int i = 0; i < 10; ++i)
        AddNode(nullptr, 3000);
    // The node's order field (a canvas batch's index) decides between otherwise equal nodes.
    Queue().GetNodeArray()[8].sortingTieBreak = 2;
    // Node 9 belongs to record 10. Its lower value must win against the record order, which alone
    // would draw record 9 first.
    Queue().GetNodeArray()[9].sortingTieBreak = 1;
    ForwardShaderRenderLoop* loop = NewLoopWithRecords(*m_Context, rows);
    // Shuffled, with 7 ahead of its equal 6, so the expected order of that pair must come from the
    // record indices.
    for (int r : {7, 3, 5, 0, 8, 1, 9, 6, 10, 4, 2})
        loop->entries.push_back(RenderPassEntry{nullptr, r, kPassEntryFirstPass});
    SortForwardDrawList(*loop, false, true);
    ASSERT_EQ(std::size(expected), loop->entries.size());
    for (size_t i = 0; i < loop->entries.size(); ++i)
        EXPECT_EQ(expected[i], loop->entries[i].recordIndex) << i;
    loop->Release();
}

// ---- Passes ----------------------------------------------------------------------------------------

TEST_F(RenderLoopTest, ForwardPassesDropForwardAddWithoutAdditionalLightsAndVertexLitDrawsOnlyItsTypes)
{
    struct Case
    {
        const char* lightMode;
        bool vertexLit;
        bool lightmapped;
        bool additionalLights;
        bool drawn;
    };
    // On the forward path an untagged pass and the base pass always draw, the add pass just with
    // additional lights, and the vertex-lit and shadow passes not at all. On the vertex-lit path
    // untagged passes draw, and the lightmap picks between VERTEX (without one) and VERTEXLM (with
    // one). Additional lights do not bring the add pass back there.
    const Case cases[] = {
        {"", false, false, false, true},           {"FORWARDBASE", false, false, false, true}, {"FORWARDADD", false, false, false, false},
        {"FORWARDADD", false, false, true, true},  {"VERTEX", false, false, false, false},     {"SHADOWCASTER", false, false, true, false},
        {"", true, false, false, true},            {"VERTEX", true, false, false, true},       {"VERTEX", true, true, false, false},
        {"VERTEXLM", true, true, false, true},     {"VERTEXLM", true, false, false, false},    {"FORWARDBASE", true, false, false, false},
        {"FORWARDADD", true, false, true, false},
    };
    for (const Case& c : cases)
    {
        Prism::Pass* pass = VELTO_NEW(Prism::Pass, kMemShader, Prism::kPassKindNormal);
        if (c.lightMode[0] != 0)
            pass->m_Tags[kShaderTagLightMode] = ShaderTagRegistry::GetID(c.lightMode);
        pass->ComputePassInfo();
        // The last argument is the material, and null means that no pass is disabled.
        EXPECT_EQ(c.drawn, ForwardPassFilter(*pass, c.vertexLit, c.lightmapped, c.additionalLights, false, nullptr))
            << c.lightMode << " vertex-lit " << c.vertexLit << " lightmapped " << c.lightmapped;
        pass->Release();
    }

    // A material that disables the pass's light mode does not draw it.
    Prism::Pass* base = VELTO_NEW(Prism::Pass, kMemShader, Prism::kPassKindNormal);
    base->m_Tags[kShaderTagLightMode] = ShaderTagRegistry::GetID("FORWARDBASE");
    base->ComputePassInfo();
    SharedMaterialData* material = NewMaterial(nullptr, 1);
    // Disabled passes are listed by the tag ID of their light mode, so the entry matches the pass
    // by its tag and not by a pass index. The same pass without a material is drawn in the table
    // above.
    material->disabledPasses.push_back(ShaderTagRegistry::GetID("FORWARDBASE"));
    EXPECT_FALSE(ForwardPassFilter(*base, false, false, false, false, material));
    base->Release();
}

// The objects' light blocks: a renderer blending the light probes takes its cell's lighting into its
// harmonics when the scene's probes have cells; without cells or probes, like a renderer that does
// not blend them, it keeps the ambient, and a lightmapped one takes no probe lighting.
TEST_F(RenderLoopTest, PreparedLightBlocksTakeTheProbeCellsLightingForRenderersBlendingProbes)
{
    // Four probes with baked band-0 lighting 1, 2, 3 and 5 in one cell; the ambient's is 0.5.
    LightProbeData data;
    // The corners of a tetrahedron, in the order the cell's indices and the sample's weights refer
    // to them.
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    data.m_Positions.assign(positions, positions + 4);
    Tetrahedron cell;
    const int32_t indices[4] = {0, 1, 2, 3};
    std::copy(indices, indices + 4, cell.indices);
    data.m_Tetrahedralization.m_Tetrahedra.push_back(cell);
    // The same probes and positions without any cell, to show that probes alone are not enough:
    // the sample's cell index then has nothing to refer to, and the ambient must be used.
    LightProbeData withoutCells = data;
    withoutCells.m_Tetrahedralization.m_Tetrahedra.clear();
    // The lighting lies apart from the probe positions and is indexed by probe, so this order must
    // match the positions above.
    dynamic_array<SphericalHarmonicsL2> baked(kMemTempAlloc);
    for (float value : {1.0f, 2.0f, 3.0f, 5.0f})
    {
        SphericalHarmonicsL2 sh;
        sh.SetZero();
        // Sets the constant band of the first colour channel, so a blend of the probes is just the
        // weighted sum of four numbers.
        sh.sh[0] = value;
        baked.push_back(sh);
    }
    m_Context->sceneSettings.ambientProbe[0] = 0.5f;

    m_Slots.reserve(3);
    Shader* shader = NewShader({{{"FORWARDBASE"}}});
    SharedMaterialData* material = NewMaterial(shader, 1);
    LightProbeSample sample;
    // Each of the three nodes gets this same valid sample. What differs between their results can
    // then come just from the usage flag and the lightmap.
    sample.tetrahedronIndex = 0;
    sample.valid = 1;
    const float weights[4] = {0.5f, 0.25f, 0.125f, 0.125f};
    std::copy(weights, weights + 4, sample.weights);
    for (int n = 0; n < 3; ++n)
    {
        RenderNode& node = AddNode(material, 2000);
        node.lightProbeSample = sample;
        // Nodes 0 and 2 ask for blended probes, node 1 does not.
        if (n != 1)
            node.rendererFlags |= 1u << kRendererLightProbeUsageShift;
        // Node 2 asks for probes but has lightmap 0 as well, and the lightmap takes precedence.
        if (n == 2)
            node.lightmapIndex = 0;
    }
    FixSlots();
    CullResults results;
    BuildRenderObjectLists(*m_Context, results);
    ASSERT_EQ(3u, m_Context->opaque.size());

    // 0.5 x 1 + 0.25 x 2 + 0.125 x 3 + 0.125 x 5
    const float blended = 2.0f;
    struct Case
    {
        const char* what;
        const LightProbeData* probes;
        float expected[3];  // band 0 of the three nodes' harmonics: blending, not blending, lightmapped
        int classes[3];
    };
    const Case cases[] = {
        {"probes with cells", &data, {blended, 0.5f, 0.5f}, {kLightingClassAllProbes, kLightingClassAmbient, kLightingClassLightmapped}},
        {"probes without cells", &withoutCells, {0.5f, 0.5f, 0.5f}, {kLightingClassAmbient, kLightingClassAmbient, kLightingClassLightmapped}},
        {"no probes", nullptr, {0.5f, 0.5f, 0.5f}, {kLightingClassAmbient, kLightingClassAmbient, kLightingClassLightmapped}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Context->probes.probes = c.probes;
        // Positions and coefficients are set or cleared together, so the case without probes
        // leaves no coefficients behind from the case before.
        m_Context->probes.bakedCoefficients = c.probes != nullptr ? &baked : nullptr;
        ForwardShaderRenderLoop* loop = PrepareForwardShaderRenderLoop(*m_Context, m_Context->opaque, kRenderingPathForward, true);
        for (size_t r = 0; r < loop->records.size(); ++r)
        {
            // Preparation may reorder things, so the expected values are looked up by node and not
            // by the record's position.
            const uint32_t node = loop->records[r].nodeIndex;
            const ForwardLightBlock* block = loop->GetLightBlock(int(r));
            ASSERT_NE(nullptr, block);
            EXPECT_EQ(c.classes[node], block->lightingClass) << "node " << node;
            // The w of this constant is the part of the red channel that does not depend on
            // direction, which makes it the place where band 0 arrives.
            EXPECT_FLOAT_EQ(c.expected[node], block->lights.shConstants[kSHAr].w) << "node " << node;
        }
        loop->Release();
    }
    // The context lives until TearDown while the probe data are locals of this test, so the
    // pointers must not stay in it.
    m_Context->probes = ProbeContext();
}

TEST_F(RenderLoopTest, PreparationMakesEntriesOfTheDrawnPassesOnly)
{
    m_Slots.reserve(4);
    // Forward: base and add (no additional lights here), with a vertex-lit fallback subshader.
    Shader* shader = NewShader({{{"FORWARDBASE"}, {"FORWARDADD"}}, {{"VERTEX"}, {"VERTEXLM"}, {""}}});
    SharedMaterialData* material = NewMaterial(shader, 3);
    AddNode(material, 2000);
    // The second node has lightmap 0, a valid index, which makes it lightmapped on the vertex-lit
    // path below.
    AddNode(material, 2000).lightmapIndex = 0;
    FixSlots();
    CullResults results;
    BuildRenderObjectLists(*m_Context, results);
    ASSERT_EQ(2u, m_Context->opaque.size());

    ForwardShaderRenderLoop* forward = PrepareForwardShaderRenderLoop(*m_Context, m_Context->opaque, kRenderingPathForward, true);
    // One entry for each of the two objects: the add pass is dropped for want of additional
    // lights.
    ASSERT_EQ(2u, forward->entries.size());
    for (const RenderPassEntry& entry : forward->entries)
    {
        EXPECT_EQ(kPassForwardBase, entry.GetPassType());
        EXPECT_TRUE(entry.IsFirstPass());
        // The flag counts the passes that are drawn, not those the subshader has. With the add
        // pass dropped the object has one left.
        EXPECT_EQ(0u, entry.flags & kPassEntryMultiPass);
    }
    // Preparation replaced the -1 of the lists by the subshader it chose for this path.
    EXPECT_EQ(0, forward->records[0].subShaderIndex);
    forward->Release();

    // The vertex-lit path takes the vertex-lit subshader: ALWAYS and VERTEX unlightmapped, ALWAYS and
    // VERTEXLM lightmapped, each object with two passes.
    ForwardShaderRenderLoop* vertexLit = PrepareForwardShaderRenderLoop(*m_Context, m_Context->opaque, kRenderingPathVertexLit, true);
    // Pairs of node and pass type, sorted before the comparison because the drawing order is not
    // the point here.
    std::vector<std::pair<uint32_t, int>> drawn;
    for (const RenderPassEntry& entry : vertexLit->entries)
    {
        drawn.emplace_back(vertexLit->records[size_t(entry.recordIndex)].nodeIndex, entry.GetPassType());
        EXPECT_NE(0u, entry.flags & kPassEntryMultiPass);
    }
    std::sort(drawn.begin(), drawn.end());
    const std::vector<std::pair<uint32_t, int>> expected = {{0, kPassAlways}, {0, kPassVertex}, {1, kPassAlways}, {1, kPassVertexLM}};
    EXPECT_EQ(expected, drawn);
    // The same records as for the forward path, yet the other subshader: preparation works on its
    // own copy, so one list can serve for both paths.
    EXPECT_EQ(1, vertexLit->records[0].subShaderIndex);
    EXPECT_EQ(1, vertexLit->records[0].vertexLit);
    vertexLit->Release();
}

// ---- Render jobs -----------------------------------------------------------------------------------

TEST_F(RenderLoopTest, CallbackNodesAreCalledOnceInTheRunOfTheirQueue)
{
    // The values lie on both sides of the opaque limit, with 2500 and 2501 right at it.
    AddCallbackNode(1000);
    AddCallbackNode(2500);
    AddCallbackNode(2501);
    AddCallbackNode(4000);
    ShaderPassContext state;
    JobFence none;

    // The loop has no records and no entries, so this also shows that callback nodes run when
    // there is nothing else to draw.
    ForwardShaderRenderLoop* opaque = new ForwardShaderRenderLoop(*m_Context);
    ScheduleForwardRenderJobs(*opaque, none, true, false, state);
    opaque->Release();
    // The opaque run stops after 2500; the rest is left for the transparent run, so between the
    // two runs each node is called once.
    EXPECT_EQ((std::vector<int>{1000, 2500}), CallbackLog());

    CallbackLog().clear();
    ForwardShaderRenderLoop* transparent = new ForwardShaderRenderLoop(*m_Context);
    ScheduleForwardRenderJobs(*transparent, none, false, false, state);
    transparent->Release();
    EXPECT_EQ((std::vector<int>{2501, 4000}), CallbackLog());

    // Disabled callbacks call none.
    CallbackLog().clear();
    // The nodes stay in the queue; just the calls are suppressed.
    m_Context->callbacksDisabled = 1;
    ForwardShaderRenderLoop* disabled = new ForwardShaderRenderLoop(*m_Context);
    ScheduleForwardRenderJobs(*disabled, none, true, false, state);
    disabled->Release();
    EXPECT_TRUE(CallbackLog().empty());
}

TEST_F(RenderLoopTest, JobsSplitTheListFindTheirCallbackCursorsAndAGrabPassMakesOneJob)
{
    m_Slots.reserve(8);
    // Six ordinary nodes come first, so the callback nodes start at index 6.
    for (int i = 0; i < 6; ++i)
        AddNode(nullptr, 2000);
    AddCallbackNode(1500);
    AddCallbackNode(2100);
    AddCallbackNode(2500);
    ForwardShaderRenderLoop* loop = new ForwardShaderRenderLoop(*m_Context);
    // One queue per entry, ascending as after the sort. Split in twos, the jobs begin at entries
    // 0, 2 and 4, that is at the queues 1000, 2000 and 2200.
    const int16_t queues[] = {1000, 2000, 2000, 2200, 2200, 2400};
    for (int i = 0; i < 6; ++i)
    {
        RenderObjectData record;
        record.nodeIndex = uint32_t(i);
        record.renderQueue = queues[i];
        loop->records.push_back(record);
    }
    // Scratches as the jobs would start: three jobs of two entries.
    loop->entries.resize(6);
    for (int i = 0; i < 6; ++i)
        loop->entries[size_t(i)] = RenderPassEntry{nullptr, i, kPassEntryFirstPass};
    std::vector<ForwardShaderRenderLoopScratch*> scratches;
    // A scratch is the private state of one job, including its place among the callback nodes.
    // Each is reference counted and released below.
    for (int j = 0; j < 3; ++j)
        scratches.push_back(new ForwardShaderRenderLoopScratch(*loop));
    // Every job needs a starting point of its own, because the jobs may run side by side and
    // cannot pass a cursor on. The arguments are the number of jobs, the first entry and the
    // entries per job.
    PrepareForwardJobCursors(scratches.data(), 3, *loop, 0, 2);
    const int first = Queue().callbackNodeFirst;
    EXPECT_EQ(first, scratches[0]->callbackCursor);
    // The first job starts at 0 and not at its first entry's queue of 1000, so that a callback
    // node below 1000 would still have a job to call it.
    EXPECT_EQ(0, scratches[0]->startQueue);
    // The job starts at 2000, so the callback node at 1500 belongs to the job before it. Starting
    // behind it keeps the node from being called twice.
    EXPECT_EQ(first + 1, scratches[1]->callbackCursor);  // past 1500
    EXPECT_EQ(2000, scratches[1]->startQueue);
    EXPECT_EQ(first + 2, scratches[2]->callbackCursor);  // past 2100
    EXPECT_EQ(2200, scratches[2]->startQueue);
    for (ForwardShaderRenderLoopScratch* scratch : scratches)
        scratch->Release();

    // Without a grab pass the device splits the six entries (three a job at least); with one the
    // whole list is one job. The device only counts the jobs here.
    m_Device.jobCount = 3;
    // With the jobs not run, the entries may keep their null passes; just the split is looked at.
    m_Device.runJobs = false;
    JobFence none;
    ShaderPassContext state;
    ScheduleForwardRenderJobs(*loop, none, true, false, state);
    // A grab pass copies what has been drawn so far, so the draws before it must be finished in
    // order, which rules out a split.
    loop->flags |= kForwardLoopHasGrabPass;
    ScheduleForwardRenderJobs(*loop, none, true, false, state);
    // Six entries at three or more per job make two jobs, although the device offers three. With
    // the grab pass it is one.
    EXPECT_EQ((std::vector<int>{2, 1}), m_Device.executedJobs);
    loop->Release();
}

TEST_F(RenderLoopTest, AnEntryAfterForwardAddAppliesItsStateAgain)
{
    ForwardLightBlock block;
    block.lights.mainLight = 0;
    ForwardDrawState state;
    SharedMaterialData* material = NewMaterial(nullptr, 1);
    state.material = material;
    state.flags = 0;
    state.lightmapIndices = 0xFFFFFFFFu;
    state.lightBlock = &block;

    // The calls below build on each other and cannot be reordered: the tracker keeps the last
    // applied state and whether the last entry was an add pass.
    ForwardJobReapplyTracker tracker;
    EXPECT_TRUE(tracker.NeedsReapply(kPassForwardBase, state, true));  // the first entry
    // Called once the state has been applied; without it the next entry would have nothing to
    // compare with.
    tracker.Remember(state);
    EXPECT_FALSE(tracker.NeedsReapply(kPassForwardBase, state, true));
    EXPECT_TRUE(tracker.NeedsReapply(kPassForwardBase, state, false));  // properties do not fit the batch
    // An add pass sets up another light for each draw, so it needs its state applied even when the
    // state itself compares equal.
    EXPECT_TRUE(tracker.NeedsReapply(kPassForwardAdd, state, true));
    // The state is the same as the remembered one, but the add pass has overwritten the light
    // values on the device. NeedsReapply notes the add pass itself, as no Remember comes in
    // between.
    EXPECT_TRUE(tracker.NeedsReapply(kPassForwardBase, state, true));  // right after the add pass
    EXPECT_FALSE(tracker.NeedsReapply(kPassForwardBase, state, true));
    // A callback may change any device state, so nothing remembered can be relied on afterwards.
    tracker.Forget();
    EXPECT_TRUE(tracker.NeedsReapply(kPassForwardBase, state, true));  // after a callback node
}

TEST_F(RenderLoopTest, DrawStatesDifferByTheirFirstChangedPart)
{
    ForwardLightBlock a, b;
    a.lights.mainLight = b.lights.mainLight = 0;
    a.lights.lights = b.lights.lights = {3};
    a.lights.fades = {0.5f};
    // Fades are compared with a tolerance, so a rounding difference of 5e-7 does not break a
    // batch, while 0.6 against 0.5 below does.
    b.lights.fades = {0.5f + 5e-7f};
    a.lights.pixelLightCount = b.lights.pixelLightCount = 1;
    EXPECT_TRUE(ForwardLightBlocksEqual(a, b));
    // From here on b stands for a light block with different contents, which the light block case
    // below uses.
    b.lights.fades = {0.6f};
    EXPECT_FALSE(ForwardLightBlocksEqual(a, b));

    SharedMaterialData* m1 = NewMaterial(nullptr, 1);
    SharedMaterialData* m2 = NewMaterial(nullptr, 2);
    ForwardDrawState last;
    last.material = m1;
    last.flags = 0;
    last.lightmapIndices = 0;
    last.lightBlock = &a;
    struct Case
    {
        // A plain function pointer, so the lambdas cannot capture; the other material and the
        // other block are handed in as arguments instead.
        void (*change)(ForwardDrawState&, SharedMaterialData*, ForwardLightBlock*);
        int reason;
    };
    // Each case changes one part of the state and names the reason expected for it. Negative scale
    // and shadow receiving have reasons of their own, while another flag, such as the LOD fade,
    // gives the general one. A null block against a real one must count as a difference as well,
    // without being read.
    const Case cases[] = {
        {[](ForwardDrawState&, SharedMaterialData*, ForwardLightBlock*) {}, kForwardStateEqual},
        {[](ForwardDrawState& s, SharedMaterialData* m, ForwardLightBlock*) { s.material = m; }, kForwardStateMaterial},
        {[](ForwardDrawState& s, SharedMaterialData*, ForwardLightBlock*) { s.flags |= ForwardDrawState::kOddNegativeScale; }, kForwardStateNegativeScale},
        {[](ForwardDrawState& s, SharedMaterialData*, ForwardLightBlock*) { s.flags |= ForwardDrawState::kReceivesShadows; }, kForwardStateReceivesShadows},
        {[](ForwardDrawState& s, SharedMaterialData*, ForwardLightBlock*) { s.flags |= ForwardDrawState::kLODFade; }, kForwardStateFlags},
        {[](ForwardDrawState& s, SharedMaterialData*, ForwardLightBlock*) { s.lightmapIndices = 1; }, kForwardStateLightmaps},
        {[](ForwardDrawState& s, SharedMaterialData*, ForwardLightBlock* block) { s.lightBlock = block; }, kForwardStateLightBlock},
        {[](ForwardDrawState& s, SharedMaterialData*, ForwardLightBlock*) { s.lightBlock = nullptr; }, kForwardStateLightBlock},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        // A fresh copy each time, so the change of one case does not reach the next.
        ForwardDrawState next = last;
        cases[i].change(next, m2, &b);
        EXPECT_EQ(cases[i].reason, ForwardLightStateDiffers(next, last)) << i;
    }
}

// ---- The driver ------------------------------------------------------------------------------------

namespace
{
    std::vector<int>& EventLog()
    {
        static std::vector<int> log;
        return log;
    }
    // Stand-ins for command buffers: buffer e of the table is the one of camera event e.
    char s_CommandBuffers[kCameraEventCount];
}

TEST_F(RenderLoopTest, AnEmptySceneStillRunsTheCameraEventsAroundBothListsInOrder)
{
    // The camera runs its events with camera rendering; before that the driver has nothing to show.
    static bool probed = false;
    // The variable is static because the lambda has to convert to a plain function pointer and so
    // cannot capture a local. It therefore keeps its value when the test is repeated in one
    // process and must be reset.
    probed = false;
    m_Camera->AddRenderCallback(Camera::RenderCallback{[](Camera&, void*) { probed = true; }, nullptr, 1});
    RenderNodeQueue probeQueue(kMemTempAlloc);
    // A trial run of one event: if the camera runs its events, the callback sets the flag. If not,
    // the test is skipped, since the driver could not show its order.
    m_Camera->ExecuteCommandBuffers(10, *GetGlobalPassContext(), probeQueue);
    m_Camera->RemoveRenderCallback(m_Camera->GetRenderCallbacks()[0].function, nullptr);
    if (!probed)
        GTEST_SKIP() << "cameras do not run their events yet";

    CameraServices services = GetCameraServices();
    // The table of services is copied and one entry replaced, so the others keep working. The
    // buffer is never read as a command buffer: its address within the table gives the event
    // number.
    services.executeCommandBuffer = [](RenderingCommandBuffer& buffer, ShaderPassContext&, RenderNodeQueue*, int32_t) {
        EventLog().push_back(int(reinterpret_cast<char*>(&buffer) - s_CommandBuffers));
    };
    InstallCameraServices(services);
    for (int event = 0; event < kCameraEventCount; ++event)
        m_Camera->AddCommandBuffer(event, reinterpret_cast<RenderingCommandBuffer*>(&s_CommandBuffers[event]));
    EventLog().clear();

    // A loop of its own, without the context the fixture made for m_Loop, so the driver has to
    // provide one for the run.
    RenderLoop* loop = CreateRenderLoop(*m_Camera);
    CullResults results;
    DoRenderLoop(*loop, kRenderingPathForward, results, nullptr, false);
    // The context made for the run is gone again, and the loop does not keep a pointer to it.
    EXPECT_EQ(nullptr, loop->context);
    DeleteRenderLoop(loop);

    // Opaque objects, the opaque image effects, transparent objects (the skybox's events belong to the
    // camera's skybox, which this camera does not draw).
    const std::vector<int> expected = {10, 11, 12, 13, 16, 17};
    std::vector<int> seen;
    for (int event : EventLog())
        if (event != 14 && event != 15)
            seen.push_back(event);
    EXPECT_EQ(expected, seen);
    for (int event = 0; event < kCameraEventCount; ++event)
        m_Camera->RemoveCommandBuffer(event, reinterpret_cast<RenderingCommandBuffer*>(&s_CommandBuffers[event]));
    ResetCameraServices();
}

// The forward runs bind the lightmaps' decode values on the pass context before their draws: the
// opaque and the transparent run's first events see them in place of what the context held before.
TEST_F(RenderLoopTest, ForwardRunsBindTheLightmapDecodeValuesBeforeTheirDraws)
{
    static bool probed = false;
    // Static for the lambda's sake and reset for repeated runs, as in the test before.
    probed = false;
    m_Camera->AddRenderCallback(Camera::RenderCallback{[](Camera&, void*) { probed = true; }, nullptr, 1});
    RenderNodeQueue probeQueue(kMemTempAlloc);
    m_Camera->ExecuteCommandBuffers(10, *GetGlobalPassContext(), probeQueue);
    m_Camera->RemoveRenderCallback(m_Camera->GetRenderCallbacks()[0].function, nullptr);
    if (!probed)
        GTEST_SKIP() << "cameras do not run their events yet";

    struct SeenDecode
    {
        int event;
        Vector4f baked, realtime;
    };
    // Also static because the hook cannot capture, and cleared because it outlives the test.
    static std::vector<SeenDecode> seen;
    seen.clear();
    static const int32_t bakedName = ShaderPropertyNameToID("velto_Lightmap_HDR");
    static const int32_t realtimeName = ShaderPropertyNameToID("velto_DynamicLightmap_HDR");
    CameraServices services = GetCameraServices();
    services.executeCommandBuffer = [](RenderingCommandBuffer& buffer, ShaderPassContext& context, RenderNodeQueue*, int32_t) {
        const int event = int(reinterpret_cast<char*>(&buffer) - s_CommandBuffers);
        // Returns -1 in each component when the property is missing, so an unbound value can be
        // told from the stale -7 set below.
        const auto read = [&](int32_t name) {
            const int index = context.properties.FindPropertyIndex(name, kShaderPropertyVector);
            return index >= 0 ? *context.properties.GetVectorValue(index) : Vector4f(-1, -1, -1, -1);
        };
        // The first event of the opaque run and the first of the transparent run. A value seen
        // there was bound before the run's own draws.
        if (event == 10 || event == 16)
            seen.push_back(SeenDecode{event, read(bakedName), read(realtimeName)});
    };
    InstallCameraServices(services);
    for (int event : {10, 16})
        m_Camera->AddCommandBuffer(event, reinterpret_cast<RenderingCommandBuffer*>(&s_CommandBuffers[event]));
    // What the context held before the loop.
    ShaderPassContext& passContext = GetRenderLoopPassContext();
    // A marker that decoding never yields. If a run did not bind its values, the hook would read
    // this back.
    passContext.properties.SetVector(bakedName, Vector4f(-7, -7, -7, -7), 0);
    passContext.properties.SetVector(realtimeName, Vector4f(-7, -7, -7, -7), 0);

    RenderLoop* loop = CreateRenderLoop(*m_Camera);
    CullResults results;
    DoRenderLoop(*loop, kRenderingPathForward, results, nullptr, false);
    DeleteRenderLoop(loop);

    const TextureDecodeValues plain = GetTextureDecodeValues(0, false);
    const LightmapSettings* lightmaps = GetLightmapSettings();
    // Without lightmap settings in the scene the runs fall back to the decode values of plain
    // encoding, and the expectation has to follow the same choice.
    const Vector4f baked = lightmaps != nullptr ? lightmaps->GetLightmapDecodeValues() : Vector4f(plain.x, plain.y, plain.z, plain.w);
    const Vector4f realtime = LightmapSettings::GetDynamicLightmapDecodeValues();
    ASSERT_EQ(2u, seen.size());
    for (const SeenDecode& s : seen)
    {
        SCOPED_TRACE(s.event);
        EXPECT_EQ(baked, s.baked);
        EXPECT_EQ(realtime, s.realtime);
        // Rules out that both sides of the comparison above agree on the marker.
        EXPECT_NE(Vector4f(-7, -7, -7, -7), s.realtime);
    }
    for (int event : {10, 16})
        m_Camera->RemoveCommandBuffer(event, reinterpret_cast<RenderingCommandBuffer*>(&s_CommandBuffers[event]));
    ResetCameraServices();
}

// ---- Drawing through the jobs ----------------------------------------------------------------------

namespace
{
    // Each draw with the red and green of "_LightColor0" at that moment.
    struct SeenDraw
    {
        // Index of the drawn node in the queue.
        int node;
        float red;
        float green;
        bool operator==(const SeenDraw& o) const { return node == o.node && red == o.red && green == o.green; }
    };
    std::vector<SeenDraw>& SeenDraws()
    {
        static std::vector<SeenDraw> draws;
        return draws;
    }
    // Stands in for the draw of an ordinary node. It reads the colour from the device at the
    // moment of the draw, so it sees what the job actually set and not what the loop planned.
    void RecordDrawWithLightColor(const RenderNode*, int nodeIndex, int, void*)
    {
        int index = 0;
        EXPECT_TRUE(FindBuiltinVectorParam("_LightColor0", &index));
        const Vector4f color = GetGfxDevice().GetBuiltinParamValues().GetVector(index);
        SeenDraws().push_back(SeenDraw{nodeIndex, color.x, color.y});
    }
    // Lets the test framework print the draws when a comparison fails. It has to be in the
    // namespace of SeenDraw to be found.
    std::ostream& operator<<(std::ostream& out, const SeenDraw& d) { return out << "(" << d.node << " " << d.red << " " << d.green << ")"; }

    SharedLightData* NewLightData(int type, const Vector3f& color)
    {
        SharedLightData* data = VELTO_NEW(SharedLightData, kMemTempAlloc, kMemTempAlloc);
        data->m_Type = type;
        data->m_LocalToWorld.SetIdentity();
        // Elements 8 to 11 hold the light's colour; it comes back as "_LightColor0" in the draw
        // callback.
        data->m_LightVectors.v[8] = color.x;
        data->m_LightVectors.v[9] = color.y;
        data->m_LightVectors.v[10] = color.z;
        data->m_LightVectors.v[11] = 1.0f;
        return data;
    }
}

TEST_F(RenderLoopTest, JobsDrawEachObjectsBasePassWithItsMainLightAndOneAddDrawPerPixelLight)
{
    // The main light is red and directional; each object also has a green point light per pixel.
    ActiveLightList lights;
    lights.hasMainLight = true;
    // Filled in completely before the next light is appended, because the list may grow and move
    // its elements.
    CulledLight& main = AppendCulledLight(lights.lights);
    main.lightData = NewLightData(kLightDirectional, Vector3f(1, 0, 0));
    main.type = kLightDirectional;
    CulledLight& point = AppendCulledLight(lights.lights);
    point.lightData = NewLightData(kLightPoint, Vector3f(0, 1, 0));
    point.type = kLightPoint;

    SharedMaterialData* material = NewMaterial(nullptr, 1);
    m_Slots.reserve(2);
    for (int i = 0; i < 2; ++i)
    {
        RenderNode& node = AddNode(material, 3000);
        node.drawCallback = &RecordDrawWithLightColor;
        node.batchFlags = kRenderNodeDynamicBatchable;
    }
    FixSlots();

    render_loops_tests::TestPass base, add;
    // The types are set directly, as these passes have no tags from which they could be derived.
    base.Get().m_PassType = kPassForwardBase;
    add.Get().m_PassType = kPassForwardAdd;
    ForwardShaderRenderLoop* loop = new ForwardShaderRenderLoop(*m_Context);
    // The loop keeps a pointer, so the list has to outlive it.
    loop->lights = &lights;
    for (uint32_t i = 0; i < 2; ++i)
    {
        RenderObjectData record;
        record.nodeIndex = i;
        record.renderQueue = 3000;
        record.subShaderIndex = 0;
        loop->records.push_back(record);
        ForwardLightBlock block;
        // Both numbers are indices into the light list: 0 is the red directional light, and 1 in
        // the list below is the green point light.
        block.lights.mainLight = 0;
        block.lights.pixelLightCount = 1;
        block.lights.lights = {1};
        block.lights.fades = {1.0f};
        // Record i uses block i. An offset of -1 would mean that the record has no light block.
        loop->lightBlockOffsets.push_back(int32_t(i));
        loop->lightBlocks.push_back(block);
        const uint32_t multi = kPassEntryMultiPass;
        // The flags word packs the pass index in its low bits, 0 for the base pass here and 1 for
        // the add pass, together with the first-pass and multi-pass flags and the pass type
        // further up.
        loop->entries.push_back(RenderPassEntry{&base.Get(), int32_t(i), kPassEntryFirstPass | multi | (kPassForwardBase << kPassEntryTypeShift)});
        loop->entries.push_back(RenderPassEntry{&add.Get(), int32_t(i), 1u | multi | (kPassForwardAdd << kPassEntryTypeShift)});
    }
    SeenDraws().clear();
    ShaderPassContext state;
    state.CopyFrom(*GetGlobalPassContext());
    JobFence none;
    // Scheduled as the transparent run, which fits the queue of 3000. The entries were not sorted,
    // so the draws come in the order they were pushed.
    ScheduleForwardRenderJobs(*loop, none, false, false, state);
    loop->Release();

    // The second object's base pass has the same material, pass and lights as the first's, yet draws
    // with its main light again after the first object's add pass.
    const std::vector<SeenDraw> expected = {{0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}};
    EXPECT_EQ(expected, SeenDraws());
    // Done after the loop is released, since the loop points at this list.
    lights.Clear();
}

namespace
{
    // What the reflection values were at each draw: node, "velto_SpecCube0_HDR".x, "velto_SpecCube0".s
    // texture, the blend weight in "velto_SpecCube0_BoxMin".w (the vector two after the decode values).
    struct SeenReflection
    {
        int node;
        float decode;
        int32_t texture;
        float blend;
        bool operator==(const SeenReflection& o) const { return node == o.node && decode == o.decode && texture == o.texture && blend == o.blend; }
    };
    std::ostream& operator<<(std::ostream& out, const SeenReflection& r)
    {
        return out << "(" << r.node << " " << r.decode << " " << r.texture << " " << r.blend << ")";
    }
    std::vector<SeenReflection>& SeenReflections()
    {
        static std::vector<SeenReflection> seen;
        return seen;
    }
    // Reads the device's values at the moment of the draw, so each node shows the reflection that
    // was bound for it.
    void RecordDrawWithReflection(const RenderNode*, int nodeIndex, int, void*)
    {
        const BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
        SeenReflections().push_back(SeenReflection{nodeIndex, builtins.GetVector(kBuiltinVecSpecCube0HDR).x, builtins.textures[kBuiltinTexSpecCube0].words[0],
                                                   builtins.GetVector(kBuiltinVecSpecCube0HDR + 2).w});
    }
}

// Every node draws with its reflection blend: without probes the scene's default (sky) reflection,
// a node whose per-object list names a probe that probe.
TEST_F(RenderLoopTest, EveryNodeDrawsWithItsReflectionBlendAndWithoutProbesTheSkys)
{
    const float inf = std::numeric_limits<float>::infinity();
    ReflectionProbeBlendData sky;
    // Each entry of the blend gets the sky, so the result is the same whichever of them is read.
    for (ReflectionProbeBlendEntry& entry : sky.probes)
    {
        entry.textureID = 501;
        entry.hdrDecode = Vector4f(2, 1, 0, 0);
        // An infinite box contains any position, so the sky applies wherever the node stands.
        entry.boxExtents = Vector3f(inf, inf, inf);
    }
    m_Shared->defaultReflectionBlend = sky;
    CulledReflectionProbe probe;
    probe.index = 0;
    // Reaches from 1 to 5 along x. Nodes 1 and 2 at x = 3 reach from 2.5 to 3.5 and lie inside;
    // node 0 at -5 lies well outside.
    probe.bounds = AABB(Vector3f(3, 0, 0), Vector3f(2, 2, 2));
    probe.data.textureID.id = 502;
    probe.data.hdrDecode = Vector4f(4, 1, 0, 0);
    probe.data.probeMatrix.SetTranslate(Vector3f(3, 0, 0));
    m_Shared->visibleReflectionProbes.push_back(probe);
    // Node 0 has no probe in its list, node 1 the probe, node 2 too but its usage is off.
    m_Shared->perObjectLists.probeIndices.push_back(0);
    m_Shared->perObjectLists.probeIndices.push_back(0);
    // Node n's probes are the indices from offset n up to offset n + 1. So node 0 has the empty
    // range 0 to 0, node 1 the range 0 to 1 and node 2 the range 1 to 2. One offset more than
    // there are nodes closes the last range.
    for (uint32_t offset : {0u, 0u, 1u, 2u})
        m_Shared->perObjectLists.probeOffsets.push_back(offset);

    SharedMaterialData* material = NewMaterial(nullptr, 1);
    m_Slots.reserve(3);
    for (int i = 0; i < 3; ++i)
    {
        RenderNode& node = AddNode(material, 2000, Vector3f(i == 0 ? -5.0f : 3.0f, 0, 0));
        node.drawCallback = &RecordDrawWithReflection;
        node.probeBlendBounds = node.worldBounds;
        node.reflectionProbeIndices[0] = -1;
        // Node 2 keeps its probe in the list and stands inside the box, so the missing usage flag
        // alone must send it to the sky.
        if (i < 2)
            node.rendererFlags |= 1u << kRendererReflectionProbeUsageShift;
    }
    FixSlots();
    render_loops_tests::TestPass pass;
    ForwardShaderRenderLoop* loop = new ForwardShaderRenderLoop(*m_Context);
    for (uint32_t i = 0; i < 3; ++i)
    {
        RenderObjectData record;
        record.nodeIndex = i;
        record.renderQueue = 2000;
        record.subShaderIndex = 0;
        loop->records.push_back(record);
        // No light block: the reflection has to be bound for an object without lights too.
        loop->lightBlockOffsets.push_back(-1);
        loop->entries.push_back(RenderPassEntry{&pass.Get(), int32_t(i), kPassEntryFirstPass | (kPassAlways << kPassEntryTypeShift)});
    }
    SeenReflections().clear();
    ShaderPassContext state;
    state.CopyFrom(*GetGlobalPassContext());
    JobFence none;
    ScheduleForwardRenderJobs(*loop, none, true, false, state);
    loop->Release();
    // The renderer inside the probe's box takes it with its whole weight; the others the sky's.
    const std::vector<SeenReflection> expected = {{0, 2.0f, 501, 0.0f}, {1, 4.0f, 502, 1.0f}, {2, 2.0f, 501, 0.0f}};
    EXPECT_EQ(expected, SeenReflections());
}

namespace
{
    // What the hooks of the render loop services were called with, in order, and how the deferred
    // one should behave. It is reached through Hooks() because the hooks cannot capture.
    struct HookLog
    {
        std::vector<std::string> calls;
        bool leaveFirstToForward = false;
    };
    HookLog& Hooks()
    {
        static HookLog log;
        return log;
    }
}

TEST_F(RenderLoopTest, DeferredPathsHandTheOpaqueListToTheirLoopAndDrawWhatItLeavesForward)
{
    RenderLoopServices services;
    services.renderDeferredLoop = [](int path, RenderLoopContext&, CullResults&, const dynamic_array<RenderObjectData>& opaque,
                                     dynamic_array<RenderObjectData>& leftovers) {
        // Logs the path number and the size of the opaque list, so "deferred 3 1" is the deferred
        // path with one object and "deferred 2 1" the legacy one.
        Hooks().calls.push_back("deferred " + std::to_string(path) + " " + std::to_string(opaque.size()));
        // What the hook adds to the leftovers is what the driver must still draw with the forward
        // loop.
        if (Hooks().leaveFirstToForward && !opaque.empty())
            leftovers.push_back(opaque[0]);
    };
    services.renderMotionVectors = [](RenderLoopContext&, CullResults&) { Hooks().calls.push_back("motion vectors"); };
    services.renderHalos = [](RenderLoopContext&) { Hooks().calls.push_back("halos"); };
    InstallRenderLoopServices(services);

    m_Slots.reserve(2);
    Shader* shader = NewShader({{{"FORWARDBASE"}}});
    AddNode(NewMaterial(shader, 1), 2000);
    FixSlots();
    // The two callback nodes show which forward runs took place: 2000 is reached by the opaque run
    // and 3000 by the transparent one.
    AddCallbackNode(2000);
    AddCallbackNode(3000);

    struct Case
    {
        int path;
        bool leftover;
        int32_t replacementShader;
        std::vector<std::string> hooks;
        std::vector<int> callbacks;
    };
    // On the deferred paths the forward loop's opaque run happens just for leftovers. Without any,
    // the callback node at 2000 is not called, while the transparent run calls 3000 in each case.
    // Motion vectors come before halos.
    const Case cases[] = {
        // The forward loop's opaque run reaches the callback node at 2000, the transparent run 3000.
        {kRenderingPathForward, false, 0, {"motion vectors", "halos"}, {2000, 3000}},
        {kRenderingPathDeferred, false, 0, {"deferred 3 1", "motion vectors", "halos"}, {3000}},
        {kRenderingPathDeferred, true, 0, {"deferred 3 1", "motion vectors", "halos"}, {2000, 3000}},
        {kRenderingPathLegacyDeferred, true, 0, {"deferred 2 1", "motion vectors", "halos"}, {2000, 3000}},
        // No halos while a replacement shader draws.
        {kRenderingPathForward, false, 12345, {"motion vectors"}, {2000, 3000}},
    };
    for (const Case& c : cases)
    {
        Hooks() = HookLog();
        Hooks().leaveFirstToForward = c.leftover;
        CallbackLog().clear();
        CullResults results;
        results.replacementShader = c.replacementShader;
        // The nodes were added once before the loop, so each run finds the same queue in the
        // context of m_Loop.
        DoRenderLoop(*m_Loop, c.path, results, nullptr, false);
        EXPECT_EQ(c.hooks, Hooks().calls) << c.path << " " << c.leftover;
        EXPECT_EQ(c.callbacks, CallbackLog()) << c.path << " " << c.leftover;
    }
    ResetRenderLoopServices();
}

TEST_F(RenderLoopTest, AReplacementShaderDrawsTheSlotsWhoseTagItMatchesWithItsSubshadersQueue)
{
    CameraServices services = GetCameraServices();
    // These three services let the list building look into the runtime shaders that NewShader made
    // by hand: the active subshader, their number and their tags.
    services.getActiveSubShaderIndex = [](const Shader& shader) { return int(shader.GetRuntimeShader()->m_ActiveSubShaderIndex); };
    services.getSubShaderCount = [](const Shader& shader) { return shader.GetRuntimeShader()->GetSubShaderCount(); };
    services.getSubShaderTag = [](const Shader& shader, int sub, int32_t tag) { return shader.GetRuntimeShader()->GetSubShader(sub).GetTag(tag); };
    InstallCameraServices(services);

    const int32_t renderType = ShaderTagRegistry::GetID("RenderType");
    Shader* replacement = NewShader({{{"FORWARDBASE"}}, {{"FORWARDBASE"}}});
    // The tag values decide which subshader of the replacement draws a slot: the first takes
    // "Opaque", the second "Transparent".
    replacement->GetRuntimeShader()->GetSubShader(0).m_Tags[renderType] = ShaderTagRegistry::GetID("Opaque");
    replacement->GetRuntimeShader()->GetSubShader(1).m_Tags[renderType] = ShaderTagRegistry::GetID("Transparent");
    // The first subshader keeps the default queue and so belongs to the opaque list; this one
    // sends its objects to the transparent list.
    replacement->GetRuntimeShader()->GetSubShader(1).m_Queue = 3000;
    Shader* own = NewShader({{{"FORWARDBASE"}}});
    own->GetRuntimeShader()->GetSubShader(0).m_Tags[renderType] = ShaderTagRegistry::GetID("Opaque");

    SharedMaterialData* transparent = NewMaterial(own, 1);
    // A material's own tag value goes before that of its shader, which says "Opaque" for all three
    // materials.
    transparent->SetTagOverride(renderType, ShaderTagRegistry::GetID("Transparent"));
    SharedMaterialData* cutout = NewMaterial(own, 2);
    cutout->SetTagOverride(renderType, ShaderTagRegistry::GetID("Cutout"));
    // Has no override, so the tag of its shader, "Opaque", is the one that gets matched.
    SharedMaterialData* plain = NewMaterial(own, 3);
    m_Slots.reserve(4);
    // With -1 the slot has no queue of its own, so the queue of the matching subshader takes
    // effect.
    AddNode(transparent, -1);
    AddNode(cutout, -1);
    AddNode(plain, -1);
    FixSlots();

    CullResults results;
    // The replacement shader is named by its instance ID and looked up while the lists are built;
    // the tag below is the one to compare.
    results.replacementShader = replacement->GetInstanceID();
    results.replacementTag = renderType;
    BuildRenderObjectLists(*m_Context, results);

    // The "Cutout" slot has no matching subshader and makes no record.
    ASSERT_EQ(1u, m_Context->opaque.size());
    EXPECT_EQ(2u, m_Context->opaque[0].nodeIndex);
    // Already chosen here, unlike in ordinary lists, because matching the tag is what selects the
    // subshader.
    EXPECT_EQ(0, m_Context->opaque[0].subShaderIndex);
    // The record carries the replacement and not the material's own shader, so the later steps
    // draw with it without knowing about the exchange.
    EXPECT_EQ(replacement, m_Context->opaque[0].shader);
    ASSERT_EQ(1u, m_Context->transparent.size());
    EXPECT_EQ(0u, m_Context->transparent[0].nodeIndex);
    EXPECT_EQ(1, m_Context->transparent[0].subShaderIndex);
    // The queue comes from the replacement's second subshader; the material's own shader would
    // have put the object among the opaque ones.
    EXPECT_EQ(3000, m_Context->transparent[0].renderQueue);
    ResetCameraServices();
}
