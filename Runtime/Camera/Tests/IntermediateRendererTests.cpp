// Intermediate renderers: their initialisation, the lists with their culling lock, the canvas batch
// renderers with their pool, canvas link, counted buffers, clip-rect keyword and render node, the
// per-camera lists and a camera's cull of its own list.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

// The canvas module's buffer pair as these tests hand it around: only its address matters here.
namespace UI
{
    struct CanvasBuffers
    {
        // Starts at 1 for the test's own hold. The retain double adds one per batch renderer, so a
        // pair with one batch reads 2 and returns to 1 once that batch is gone.
        int uses = 1;
        GfxBuffer* vertexBuffer = nullptr;
        GfxBuffer* indexBuffer = nullptr;
    };
}

namespace
{
    // A plain intermediate renderer that records its destruction instead of freeing itself.
    class RecordingRenderer : public IntermediateRenderer
    {
    public:
        // The 3 passed to the base is the renderer type that GetRendererType later returns.
        RecordingRenderer(int id, std::vector<int>& destroyed) : IntermediateRenderer(3), m_ID(id), m_Destroyed(destroyed) {}
        // Only notes the id, in call order. The memory stays with the test, which deletes heap
        // instances itself or keeps them on the stack.
        void DestroyIntermediate() override { m_Destroyed.push_back(m_ID); }

    private:
        int m_ID;
        // Refers to the test's vector, which must be declared before the renderers that write to
        // it.
        std::vector<int>& m_Destroyed;
    };

    // What the service doubles saw: buffer pairs released in order, and the material keyword.
    struct BatchServiceLog
    {
        std::vector<UI::CanvasBuffers*> released;
        // Counts calls to the setter, including those that would not change the value.
        int keywordSets = 0;
        bool keyword = false;
        // When false the getter answers -1, the result for a material that does not resolve.
        bool keywordKnown = true;
        // The keyword's value at the moment the material data was acquired, kept because the
        // keyword is put back before the test can look.
        bool keywordAtAcquire = false;
    };
    // The doubles are lambdas without captures, stored as function pointers, so a global is the
    // only state they can reach.
    BatchServiceLog g_Log;
    // The material double that the wrapper below calls after taking its snapshot.
    SharedMaterialData* (*g_AcquireMaterial)(int32_t, bool, int32_t&) = nullptr;

    // Works on a copy of the services, so nothing takes effect until the install at the end. The
    // material doubles go in first because the acquire function saved here has to be theirs.
    void InstallBatchServiceDoubles()
    {
        CameraServices services = GetCameraServices();
        AddMaterialDoubles(services);
        g_AcquireMaterial = services.acquireSharedMaterialData;
        // The node takes the material as it is at this moment.
        services.acquireSharedMaterialData = [](int32_t id, bool loadedOnly, int32_t& queue) {
            g_Log.keywordAtAcquire = g_Log.keyword;
            return g_AcquireMaterial(id, loadedOnly, queue);
        };
        // Retaining and releasing only count; a pair is never freed here, since it belongs to the
        // test. The release also logs the address, which lets a test check the order of
        // destruction.
        services.retainCanvasBuffers = [](UI::CanvasBuffers& buffers) { ++buffers.uses; };
        services.releaseCanvasBuffers = [](UI::CanvasBuffers& buffers) {
            --buffers.uses;
            g_Log.released.push_back(&buffers);
        };
        services.getCanvasBuffers = [](const UI::CanvasBuffers& buffers, GfxBuffer*& vertices, GfxBuffer*& indices) {
            vertices = buffers.vertexBuffer;
            indices = buffers.indexBuffer;
        };
        // Three answers are possible: 1 for on, 0 for off and -1 for an unknown material. It also
        // checks that no keyword but the clip-rect one is asked for.
        services.getMaterialKeyword = [](int32_t, const char* keyword) {
            EXPECT_STREQ(kCanvasClipRectKeyword, keyword);
            return g_Log.keywordKnown ? (g_Log.keyword ? 1 : 0) : -1;
        };
        services.setMaterialKeyword = [](int32_t, const char*, bool enabled) {
            ++g_Log.keywordSets;
            g_Log.keyword = enabled;
        };
        InstallCameraServices(services);
    }

    class IntermediateRendererTest : public CameraFixture
    {
    protected:
        // The log is a global that survives from test to test, so it is reset here before the
        // doubles start writing to it.
        void SetUp() override
        {
            CameraFixture::SetUp();
            RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
            g_Log = BatchServiceLog();
            InstallBatchServiceDoubles();
            material = CreateObjectOfType<MaterialDouble>();
        }
        // Both kinds of list are emptied before the base fixture goes down, since they own the
        // batch renderers. The live count must then be 0, which catches a renderer that a test or
        // the code under test left behind.
        void TearDown() override
        {
            GetRendererScene().ClearIntermediateRenderers();
            if (PerCameraIntermediateRenderers* map = GetPerCameraIntermediateRenderers())
                ClearAllCameraIntermediateRenderers(*map);
            EXPECT_EQ(0, GetLiveCanvasBatchRendererCount());
            CameraFixture::TearDown();
        }

        // Makes a batch with fixed bounds, mask and layer, so that tests vary only what they are
        // about. The list that takes the renderer owns it, so callers must not delete the result.
        // It is null when the list refuses the addition. Without a camera the batch goes to the
        // scene's list.
        CanvasBatchIntermediateRenderer* MakeBatch(UI::CanvasBuffers& buffers, Camera* camera = nullptr, AssetUserList* canvas = nullptr,
                                                   int16_t sequence = 0, bool clipRect = false)
        {
            const AABB bounds(Vector3f(0, 0, 10), Vector3f(1, 1, 1));
            // The mask 0x19 and the layer 5 are read back from the finished render node in a later
            // test, so changing them here means changing them there.
            return CanvasBatchIntermediateRenderer::Create(canvas, &buffers, 0x19, Matrix4x4f::identity, sequence, bounds, material->GetInstanceID(), 5, 0,
                                                           false, camera, clipRect);
        }

        MaterialDouble* material = nullptr;
    };
}

TEST_F(IntermediateRendererTest, InitializeKeepsLayersUpTo31AndSetsShadowsMatrixAndBounds)
{
    std::vector<int> destroyed;
    // Layers 0 to 31 are kept, while 32, 40 and -1 fall back to 0 instead of being clamped or
    // masked: 40 masked to five bits would give 8.
    const struct
    {
        int layer;
        int stored;
    } layers[] = {{0, 0}, {5, 5}, {31, 31}, {32, 0}, {40, 0}, {-1, 0}};
    for (const auto& entry : layers)
    {
        RecordingRenderer renderer(0, destroyed);
        renderer.Initialize(Matrix4x4f::identity, AABB(), 7, entry.layer, 0, false);
        EXPECT_EQ(entry.stored, renderer.GetLayer()) << entry.layer;
    }

    RecordingRenderer renderer(0, destroyed);
    Matrix4x4f matrix;
    // Moves by 1 along x and scales by 2 on each axis, which is what the uniform scale check below
    // relies on.
    matrix.SetTRS(Vector3f(1, 0, 0), Quaternionf::identity, Vector3f(2, 2, 2));
    renderer.Initialize(matrix, AABB(Vector3f(1, 0, 0), Vector3f(1, 2, 3)), 7, 4, 2, true);
    const BaseRendererData& data = renderer.GetRendererData();
    // The casting mode sits in a two-bit field, hence the mask of 3.
    EXPECT_EQ(2u, (data.flags >> kRendererCastShadowsShift) & 3u);
    EXPECT_NE(0u, data.flags & kRendererReceiveShadowsBit);
    EXPECT_NE(0u, data.flags & kIntermediateRendererFlag);
    EXPECT_EQ(3, renderer.GetRendererType());
    EXPECT_EQ(uint32_t(kUniformScaleTransform), data.transformType);
    // World bounds come from the local box through the matrix: the centre is 1 * 2 + 1 = 3 on x,
    // and the extent (1, 2, 3) doubles to (2, 4, 6).
    EXPECT_EQ(Vector3f(3, 0, 0), data.worldBounds.m_Center);
    EXPECT_EQ(Vector3f(2, 4, 6), data.worldBounds.m_Extent);
    EXPECT_EQ(1, renderer.GetMaterialCount());
    // Index 3 lies past the single material, yet it still gives material 7.
    EXPECT_EQ(7, renderer.GetMaterial(3));

    // Receiving off and casting off clear the fields again.
    renderer.Initialize(matrix, AABB(), 7, 4, 0, false);
    // Initialising the same object again must replace the old bits, not merely add to them. It had
    // mode 2 and receiving on before.
    EXPECT_EQ(0u, renderer.GetRendererData().flags & ((3u << kRendererCastShadowsShift) | kRendererReceiveShadowsBit));
}

TEST_F(IntermediateRendererTest, AListTakesNodesUnlessCullingHoldsItAndDestroysWhatItDropsInOrder)
{
    std::vector<int> destroyed;
    RecordingRenderer* renderers[3];
    IntermediateRendererList list;
    for (int i = 0; i < 3; ++i)
    {
        renderers[i] = new RecordingRenderer(i + 1, destroyed);
        // Layer, casting mode and x position all depend on i, so the node checks below can tell
        // the third renderer from the others: layer 6 + 2 = 8, mode 2, centre x = 2.
        renderers[i]->Initialize(Matrix4x4f::identity, AABB(Vector3f(float(i), 0, 0), Vector3f(1, 1, 1)), 0, 6 + i, i, false);
        ASSERT_TRUE(list.Add(*renderers[i], 0x8000000000000000ull | uint64_t(i)));
    }
    ASSERT_EQ(3, list.GetCount());
    const RendererSceneNode& node = list.GetNodes()[2];
    EXPECT_EQ(0x8000000000000002ull, node.sceneCullingMask);
    EXPECT_EQ(renderers[2], node.renderer);
    EXPECT_EQ(8, node.layer);
    EXPECT_EQ(-1, node.staticIndex);
    EXPECT_EQ(1, node.rendererByte);
    EXPECT_EQ(2u, GetNodeShadowCastingMode(node));
    EXPECT_EQ(Vector3f(2, 0, 0), list.GetBounds()[2].m_Center);

    // While a cull reads the list, an addition is refused and named.
    RecordingRenderer late(9, destroyed);
    // The lock must be released again before the list can take or drop renderers in the rest of
    // the test.
    list.LockCulling();
    {
        GfxLogCapture log;
        // A refused renderer stays with its caller. The list does not destroy it either: id 9
        // never shows up in the exact comparisons of destroyed below.
        EXPECT_FALSE(list.Add(late, kSceneNodeNoScene));
        EXPECT_TRUE(log.Contains("Unable to add Renderer to the Scene after Culling.\nPossible cause: A Camera callback, such as OnPreRender, called "
                                 "Graphics.DrawMesh.\nSolution: If this is the cause, move the callback to earlier in the frame, to in OnPreCull, "
                                 "for example."));
    }
    list.UnlockCulling();
    EXPECT_EQ(3, list.GetCount());

    // Shrinking keeps the front and destroys the dropped tail from low index to high, so ids 2 and
    // 3 are recorded in that order and 1 stays.
    list.Resize(1);
    EXPECT_EQ((std::vector<int>{2, 3}), destroyed);
    EXPECT_EQ(1, list.GetCount());
    list.Resize(0);
    EXPECT_EQ((std::vector<int>{2, 3, 1}), destroyed);
    EXPECT_EQ(0, list.GetCount());
    // DestroyIntermediate only recorded the ids, so the objects still exist. They may be deleted
    // now because the list no longer points at them.
    for (RecordingRenderer* renderer : renderers)
        delete renderer;
}

TEST_F(IntermediateRendererTest, BatchRenderersGoToTheirCamerasListOrTheScenesAndComeFromThePool)
{
    ASSERT_NE(nullptr, GetCanvasBatchIntermediateRendererPool());
    // The pool hands out fixed blocks of exactly one renderer, so a change to the class size has
    // to carry over to the pool.
    EXPECT_EQ(sizeof(CanvasBatchIntermediateRenderer), GetCanvasBatchIntermediateRendererPool()->GetBlockSize());
    EXPECT_EQ(65536u, GetCanvasBatchIntermediateRendererPool()->GetBubbleSize());
    ASSERT_NE(nullptr, GetMeshIntermediateRendererPool());

    Camera* camera = NewCamera("Canvas Camera");
    Camera* other = NewCamera("Other");
    UI::CanvasBuffers buffers[3];
    CanvasBatchIntermediateRenderer* world = MakeBatch(buffers[0]);
    CanvasBatchIntermediateRenderer* own = MakeBatch(buffers[1], camera);
    ASSERT_NE(nullptr, world);
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(kRendererTypeCanvasBatch, world->GetRendererType());
    // One use is the test's own and one is the batch's.
    EXPECT_EQ(2, buffers[0].uses);
    EXPECT_EQ(2, GetLiveCanvasBatchRendererCount());

    const RendererScene& scene = GetRendererScene();
    ASSERT_EQ(1, scene.GetIntermediateCount());
    EXPECT_EQ(world, scene.GetIntermediateNodes()[0].renderer);
    EXPECT_EQ(kSceneNodeNoScene, scene.GetIntermediateNodes()[0].sceneCullingMask);
    PerCameraIntermediateRenderers& map = *GetPerCameraIntermediateRenderers();
    IntermediateRendererList* cameraList = FindCameraIntermediateRenderers(map, camera->GetInstanceID());
    ASSERT_NE(nullptr, cameraList);
    ASSERT_EQ(1, cameraList->GetCount());
    EXPECT_EQ(own, cameraList->GetRenderer(0));
    // Looking up a camera that never got a batch must not create a list for it.
    EXPECT_EQ(nullptr, FindCameraIntermediateRenderers(map, other->GetInstanceID()));

    // Emptying the scene's list destroys its renderers in order and gives the blocks back: the next
    // renderer takes a returned block.
    CanvasBatchIntermediateRenderer* second = MakeBatch(buffers[1]);
    // With this one the scene list holds world, second and third, while own sits in the camera's
    // list. Pair 1 is now shared between own and second.
    CanvasBatchIntermediateRenderer* third = MakeBatch(buffers[2]);
    ASSERT_EQ(3, scene.GetIntermediateCount());
    // Only the scene's three renderers go. The one in the camera's list lives on, which is why the
    // live count below is 1 and not 0.
    GetRendererScene().ClearIntermediateRenderers();
    EXPECT_EQ((std::vector<UI::CanvasBuffers*>{&buffers[0], &buffers[1], &buffers[2]}), g_Log.released);
    EXPECT_EQ(1, GetLiveCanvasBatchRendererCount());
    EXPECT_EQ(1, buffers[0].uses);
    CanvasBatchIntermediateRenderer* again = MakeBatch(buffers[0]);
    // The order in which the pool reuses blocks is left open; the address only has to be one of
    // the three that were returned.
    EXPECT_TRUE(again == world || again == second || again == third);
    // The last argument is how many renderers to keep. The one still counted as live afterwards is
    // again, which is in the scene's list.
    ClearCameraIntermediateRenderers(map, camera->GetInstanceID(), 0);
    EXPECT_EQ(1, GetLiveCanvasBatchRendererCount());
    // Clearing empties the list but keeps the object, so the pointer found earlier can still be
    // used.
    EXPECT_EQ(0, cameraList->GetCount());

    // The frame's clearing step empties the scene-wide list and the list of a camera that did not
    // render.
    ASSERT_NE(nullptr, MakeBatch(buffers[1], other));
    // Two renderers are alive at this point, again in the scene's list and the new one in the
    // other camera's.
    RendererSceneClearIntermediateRenderers();
    EXPECT_EQ(0, scene.GetIntermediateCount());
    EXPECT_EQ(0, FindCameraIntermediateRenderers(map, other->GetInstanceID())->GetCount());
    EXPECT_EQ(0, GetLiveCanvasBatchRendererCount());
}

TEST_F(IntermediateRendererTest, ABatchRefusedDuringCullingIsDestroyedAndReleasesWhatItTook)
{
    UI::CanvasBuffers buffers;
    AssetUserList canvas;
    // Holds the scene's list as a running cull would, so the creation below fails at its very last
    // step, after the batch has taken its buffers and its canvas link.
    GetRendererScene().Lock();
    {
        GfxLogCapture log;
        EXPECT_EQ(nullptr, MakeBatch(buffers, nullptr, &canvas));
        EXPECT_TRUE(log.Contains("Unable to add Renderer to the Scene after Culling."));
    }
    GetRendererScene().Unlock();
    EXPECT_EQ(0, GetRendererScene().GetIntermediateCount());
    EXPECT_EQ(0, GetLiveCanvasBatchRendererCount());
    // The use count is back to the test's own 1 and the canvas lists nobody, so the failed
    // creation undid both of its claims.
    EXPECT_EQ(1, buffers.uses);
    EXPECT_TRUE(canvas.IsEmpty());
}

TEST_F(IntermediateRendererTest, ACanvasListsItsBatchRenderersNewestFirstAndCanLetGoOfThem)
{
    UI::CanvasBuffers buffers;
    AssetUserList canvas;
    CanvasBatchIntermediateRenderer* first = MakeBatch(buffers, nullptr, &canvas);
    CanvasBatchIntermediateRenderer* second = MakeBatch(buffers, nullptr, &canvas);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(2, canvas.GetCount());
    canvas.NotifyAll();  // batch renderers do nothing when notified
    // 1 for the test plus 2 batches: notifying the canvas released nothing.
    EXPECT_EQ(3, buffers.uses);

    // A renderer destroyed by its list leaves the canvas's list.
    GetRendererScene().GetIntermediateRenderers().Resize(1);
    // The resize keeps the first renderer and destroys the second, which must take itself out of
    // the canvas's list while the first stays linked.
    EXPECT_EQ(1, canvas.GetCount());
    EXPECT_TRUE(first->IsLinkedToCanvas());

    // A canvas cleaned up first unlinks the rest; they are destroyed later without touching it.
    {
        // This canvas ends with the inner scope while its renderer is still in the scene's list,
        // so the link has to be cut before the closing brace.
        AssetUserList gone;
        CanvasBatchIntermediateRenderer* third = MakeBatch(buffers, nullptr, &gone);
        ASSERT_NE(nullptr, third);
        gone.UnlinkAll();
        EXPECT_FALSE(third->IsLinkedToCanvas());
    }
    // Destroys first, which is still linked, and third, which is not. Both must give up their use
    // of the buffers, bringing the count back to 1.
    GetRendererScene().ClearIntermediateRenderers();
    EXPECT_TRUE(canvas.IsEmpty());
    EXPECT_EQ(1, buffers.uses);
}

TEST_F(IntermediateRendererTest, ANodeIsMadeWithTheClipKeywordAsTheBatchNeedsItAndTheMaterialGetsItsOwnBack)
{
    const struct
    {
        bool keyword;
        bool clipRect;
        // Two calls mean one to switch the keyword and one to restore it. When the material
        // already agrees with the batch, neither call is made.
        int sets;
    } cases[] = {{true, false, 2}, {false, true, 2}, {true, true, 0}, {false, false, 0}};
    for (const auto& c : cases)
    {
        g_Log.keyword = c.keyword;
        g_Log.keywordSets = 0;
        UI::CanvasBuffers buffers;
        CanvasBatchIntermediateRenderer* batch = MakeBatch(buffers, nullptr, nullptr, 0, c.clipRect);
        ASSERT_NE(nullptr, batch);
        DrawBuffersRange range;
        range.indexCount = 6;
        // A batch without sub-draws makes no node, so one is needed before the keyword can be
        // observed.
        batch->AddSubDraw(range, nullptr);

        RenderNodeQueue queue(kMemTempJobAlloc);
        queue.ReserveNodes(1);
        // Adds one raw slot at index 0, so whatever is later read from the node must have been
        // written by AddAsRenderNode.
        queue.GetNodeArray().resize_uninitialized(1);
        PerThreadPageAllocator pages;
        pages.Initialize(queue.GetPageAllocator());
        RenderNodeAddContext context;
        context.pages = &pages;
        ASSERT_EQ(0, batch->AddAsRenderNode(queue, context));
        // The material has to be acquired between the two keyword calls. The next line checks that
        // its own value is back afterwards.
        EXPECT_EQ(c.clipRect, g_Log.keywordAtAcquire) << c.keyword << c.clipRect;
        EXPECT_EQ(c.keyword, g_Log.keyword) << c.keyword << c.clipRect;
        EXPECT_EQ(c.sets, g_Log.keywordSets) << c.keyword << c.clipRect;
        // The node holds one reference to the material data, and releasing the queue's nodes gives
        // it back.
        EXPECT_EQ(1, material->data.references);
        queue.ReleaseNodes();
        EXPECT_EQ(0, material->data.references);
        // The batch must go before this pass ends, because its buffers are a local of the loop
        // body.
        GetRendererScene().ClearIntermediateRenderers();
    }

    // A material that does not resolve skips the keyword.
    g_Log.keywordKnown = false;
    // The count still holds the value from the last case, so it is reset to make the 0 below
    // meaningful.
    g_Log.keywordSets = 0;
    UI::CanvasBuffers buffers;
    CanvasBatchIntermediateRenderer* batch = MakeBatch(buffers, nullptr, nullptr, 0, true);
    batch->AddSubDraw(DrawBuffersRange(), nullptr);
    RenderNodeQueue queue(kMemTempJobAlloc);
    queue.GetNodeArray().resize_uninitialized(1);
    PerThreadPageAllocator pages;
    pages.Initialize(queue.GetPageAllocator());
    RenderNodeAddContext context;
    context.pages = &pages;
    // The node is still made, at index 0, even though the keyword could not be read.
    EXPECT_EQ(0, batch->AddAsRenderNode(queue, context));
    EXPECT_EQ(0, g_Log.keywordSets);
    queue.ReleaseNodes();
}

TEST_F(IntermediateRendererTest, TheNodeCarriesTheBatchsBuffersSubDrawsAndOrderAndReleasesItsSheetReferences)
{
    // Made-up addresses that are only handed on and compared, never dereferenced by the test or
    // its doubles.
    GfxBuffer* vertices = reinterpret_cast<GfxBuffer*>(uintptr_t(0x1000));
    GfxBuffer* indices = reinterpret_cast<GfxBuffer*>(uintptr_t(0x2000));
    UI::CanvasBuffers buffers;
    buffers.vertexBuffer = vertices;
    buffers.indexBuffer = indices;
    CanvasBatchIntermediateRenderer* batch = MakeBatch(buffers, nullptr, nullptr, 17);
    ASSERT_NE(nullptr, batch);

    RenderNodeQueue queue(kMemTempJobAlloc);
    queue.GetNodeArray().resize_uninitialized(1);
    PerThreadPageAllocator pages;
    pages.Initialize(queue.GetPageAllocator());
    RenderNodeAddContext context;
    context.pages = &pages;
    EXPECT_EQ(-1, batch->AddAsRenderNode(queue, context));  // no sub-draw: no node

    ShaderPropertySheet* sheet = VELTO_NEW(ShaderPropertySheet, kMemDefault, kMemDefault);
    DrawBuffersRange first;
    first.indexCount = 6;
    DrawBuffersRange second;
    // Byte 12 is where the first range ends if indices are 16 bits wide: 6 * 2 = 12.
    second.firstIndexByte = 12;
    second.indexCount = 12;
    batch->AddSubDraw(first, sheet);
    batch->AddSubDraw(second, nullptr);
    // One reference is the creator's and one is the batch's. The second sub-draw has no sheet,
    // which is allowed.
    EXPECT_EQ(2, sheet->GetRefCount());

    ASSERT_EQ(0, batch->AddAsRenderNode(queue, context));
    const RenderNode& node = queue.GetNode(0);
    // The sequence given at creation becomes the tie-break for sorting.
    EXPECT_EQ(17, node.sortingTieBreak);
    EXPECT_EQ(5, node.layer);
    EXPECT_EQ(batch, node.rendererData);
    EXPECT_NE(nullptr, node.drawCallback);
    EXPECT_NE(nullptr, node.cleanupCallback);
    // The node takes a reference of its own, the third, so that it does not depend on the batch
    // staying alive.
    EXPECT_EQ(3, sheet->GetRefCount());
    // Mirrors the layout of the data behind the untyped nodeData pointer. Order and types of the
    // fields must match what AddAsRenderNode writes, or the checks below read the wrong bytes.
    struct NodeData
    {
        GfxBuffer* vertexBuffer;
        GfxBuffer* indexBuffer;
        uint32_t channelMask;
        uint32_t subDrawCount;
        CanvasBatchSubDraw* subDraws;
    };
    const NodeData* data = static_cast<const NodeData*>(node.nodeData);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(vertices, data->vertexBuffer);
    EXPECT_EQ(indices, data->indexBuffer);
    EXPECT_EQ(0x19u, data->channelMask);
    ASSERT_EQ(2u, data->subDrawCount);
    EXPECT_EQ(sheet, data->subDraws[0].sheet);
    EXPECT_EQ(12u, data->subDraws[1].range.indexCount);

    // The node outlives the renderer: the list is emptied first, then the queue is released.
    GetRendererScene().ClearIntermediateRenderers();
    // Destroying the batch drops its reference only; the node's and the test's remain.
    EXPECT_EQ(2, sheet->GetRefCount());
    queue.ReleaseNodes();
    EXPECT_EQ(1, sheet->GetRefCount());
    // Gives up the creator's reference, the last one.
    sheet->Release();
}

TEST_F(IntermediateRendererTest, PerCameraListsAreMadeOnDemandClearedAndRemoved)
{
    PerCameraIntermediateRenderers* map = GetPerCameraIntermediateRenderers();
    ASSERT_NE(nullptr, map);
    // The map is shared, so the counts are compared with this starting value and not with fixed
    // numbers.
    const int before = GetCameraIntermediateListCount(*map);
    // Clearing a camera that has no list is a no-op and must not create one.
    ClearCameraIntermediateRenderers(*map, 424242, 0);
    EXPECT_EQ(nullptr, FindCameraIntermediateRenderers(*map, 424242));
    EXPECT_EQ(before, GetCameraIntermediateListCount(*map));

    IntermediateRendererList& list = GetOrCreateCameraIntermediateRenderers(*map, 424242);
    // A second request returns the same list, so the count rises by one and not two.
    EXPECT_EQ(&list, &GetOrCreateCameraIntermediateRenderers(*map, 424242));
    EXPECT_EQ(before + 1, GetCameraIntermediateListCount(*map));

    std::vector<int> destroyed;
    RecordingRenderer* a = new RecordingRenderer(1, destroyed);
    RecordingRenderer* b = new RecordingRenderer(2, destroyed);
    ASSERT_TRUE(list.Add(*a, kSceneNodeNoScene));
    ASSERT_TRUE(list.Add(*b, kSceneNodeNoScene));
    // Keeps the first renderer and destroys the rest, so only id 2 is recorded.
    ClearCameraIntermediateRenderers(*map, 424242, 1);
    EXPECT_EQ((std::vector<int>{2}), destroyed);
    // Destroys the remaining renderer and drops the list itself, so the list reference above must
    // not be used from here on.
    RemoveCameraIntermediateRenderers(*map, 424242);
    EXPECT_EQ((std::vector<int>{2, 1}), destroyed);
    EXPECT_EQ(nullptr, FindCameraIntermediateRenderers(*map, 424242));
    EXPECT_EQ(before, GetCameraIntermediateListCount(*map));
    RemoveCameraIntermediateRenderers(*map, 424242);  // nothing left to remove
    delete a;
    delete b;
}

namespace
{
    // The culling callback takes no user data, so the test passes its input and gets its results
    // through these globals.
    UI::CanvasBuffers* g_LateBuffers = nullptr;
    Camera* g_CullingCamera = nullptr;
    bool g_LateAddRefused = false;
    // Starts at -1, which no list size can equal, so a callback that never ran cannot pass for an
    // empty list.
    int g_CameraListVisible = -1;

    // Runs as an after-culling callback and tries to add a batch to the camera being culled, much
    // as user code in a camera callback might. It only records what happened; the test does the
    // checking.
    void AddDuringCulling(CullingOutput& output, const SceneCullingParameters&)
    {
        g_CameraListVisible = output.visible[3].size;
        const AABB bounds(Vector3f(0, 0, 10), Vector3f(1, 1, 1));
        // A null result means the list refused the batch. Its use of the buffers must have been
        // returned by then.
        g_LateAddRefused = CanvasBatchIntermediateRenderer::Create(nullptr, g_LateBuffers, 0x19, Matrix4x4f::identity, 0, bounds, 0, 0, 0, false,
                                                                   g_CullingCamera, false) == nullptr;
    }
}

TEST_F(IntermediateRendererTest, ACameraCullsItsOwnListAsListThreeAndRefusesAdditionsMeanwhile)
{
    GetCameraServiceLog().screenWidth = 640;
    GetCameraServiceLog().screenHeight = 480;
    // Culling needs the job system, so it is started before the first cull and destroyed at the
    // very end of the test.
    CreateJobQueue("Test Job System", "Worker Thread", 2);
    Camera* camera = NewCamera("Canvas Camera");
    Camera* other = NewCamera("Other Camera");
    UI::CanvasBuffers buffers;
    ASSERT_NE(nullptr, MakeBatch(buffers, camera));
    ASSERT_NE(nullptr, MakeBatch(buffers, camera));

    g_LateBuffers = &buffers;
    g_CullingCamera = camera;
    g_LateAddRefused = false;
    // The callback list is global, so this must be undone below or later culls would call the
    // function too.
    GetGlobalCallbacks().onAfterCulling.Register(&AddDuringCulling);
    {
        GfxLogCapture log;
        CullResults results;
        camera->Cull(results);
        EXPECT_EQ(1, results.cullingDone);
        // Both batches lie within view, so the camera's group has two entries and the callback
        // sees two visible ones. The refused third is in neither number.
        EXPECT_EQ(2, results.groups[3].count);
        EXPECT_EQ(2, g_CameraListVisible);
        EXPECT_TRUE(g_LateAddRefused);
        EXPECT_TRUE(log.Contains("Unable to add Renderer to the Scene after Culling."));
    }
    {
        CullResults results;
        // The late addition now aims at the other camera, so it cannot disturb the first camera's
        // count checked at the end.
        g_CullingCamera = other;
        other->Cull(results);
        // Camera lists are separate: the first camera's two batches must not appear here.
        EXPECT_EQ(0, results.groups[3].count);
        EXPECT_EQ(0, g_CameraListVisible);
    }
    GetGlobalCallbacks().onAfterCulling.Unregister(&AddDuringCulling);
    // After the cull the camera's list takes renderers again.
    EXPECT_NE(nullptr, MakeBatch(buffers, camera));
    // Two from the start plus the one just added. A count of 4 would mean the refused batch had
    // slipped in.
    EXPECT_EQ(3, FindCameraIntermediateRenderers(*GetPerCameraIntermediateRenderers(), camera->GetInstanceID())->GetCount());
    // Done here because the renderers still refer to the local buffers.
    ClearAllCameraIntermediateRenderers(*GetPerCameraIntermediateRenderers());
    EXPECT_EQ(0, GetLiveCanvasBatchRendererCount());
    DestroyJobSystem();
}
