// Mesh filters and mesh renderers: the mesh handed from filter to renderer, the user lists, local
// bounds and transform updates, the stored forms; render nodes with their draw buffers, the job and
// main-thread preparation and the references nodes hold.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/MeshBatching.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/LODGroupManager.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderingData.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Mesh/Renderers/Tests/MeshRenderersTestSupport.h"
#include "Runtime/Graphics/Tests/GraphicsTestSupport.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Runtime/Shaders/Material/MaterialsServices.h"

namespace
{
    // The filter as older data stores it.
    struct OldFilter
    {
        PPtr<GameObject> gameObject;
        PPtr<Mesh> lodMesh;
        // The current class's type name, so the stored data passes for a MeshFilter although this
        // struct wrote it.
        static const char* GetTypeString() { return "MeshFilter"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(gameObject, "m_GameObject");
            // This name is the point of the struct: the reader has to bring a field called
            // m_LodMesh into the filter's present mesh field.
            transfer.Transfer(lodMesh, "m_LodMesh");
        }
    };

    // Adds a switch to the buffer-recording device: stage 4 counts as active only while hull is
    // set, and no other stage ever does. Tests flip it between draws to see the topology change on
    // the same mesh.
    class HullDevice : public BufferTestDevice
    {
    public:
        bool hull = false;
        bool IsShaderActive(int stage) const override { return hull && stage == 4; }
    };

    class MeshRendererTest : public MeshRenderersFixture
    {
    protected:
        void SetUp() override
        {
            MeshRenderersFixture::SetUp();
            SetGfxDeviceForTests(&device);
        }
        void TearDown() override
        {
            // Ids are kept instead of pointers, so a mesh that a test has already deleted is
            // simply not found here and is not deleted twice.
            for (int32_t id : meshes)
                if (Object* mesh = FindRegisteredObject(id))
                    DeleteEngineObject(mesh);
            // Comes after the meshes are deleted, so they go while the test device is still
            // installed, and before the fixture, which owns that device, is destroyed.
            SetGfxDeviceForTests(nullptr);
            GetGraphicsCaps() = GraphicsCaps();
            MeshRenderersFixture::TearDown();
        }
        // n vertices at (v, v, 0); each sub-mesh (topology, indices) back to back.
        Mesh& NewMesh(uint32_t vertexCount, const std::vector<std::pair<int, std::vector<uint32_t>>>& subMeshes, const char* name = "Quad")
        {
            Mesh* mesh = CreateObjectOfType<Mesh>();
            mesh->SetName(name);
            meshes.push_back(mesh->GetInstanceID());
            std::vector<Vector3f> positions;
            // The diagonal makes bounds easy to work out by hand: four vertices run from 0 to 3,
            // giving centre (1.5, 1.5, 0) and extent (1.5, 1.5, 0).
            for (uint32_t v = 0; v < vertexCount; ++v)
                positions.push_back(Vector3f(float(v), float(v), 0));
            EXPECT_TRUE(mesh->SetVertices(positions.data(), vertexCount));
            // Set before the loop, because SetIndices addresses an existing sub-mesh by its
            // number.
            mesh->SetSubMeshCount(subMeshes.size(), false);
            for (size_t s = 0; s < subMeshes.size(); ++s)
                EXPECT_TRUE(mesh->SetIndices(subMeshes[s].second.data(), uint32_t(subMeshes[s].second.size()), uint32_t(s), subMeshes[s].first, true, 0));
            mesh->RecalculateBounds();
            return *mesh;
        }
        // Two triangles sharing the edge 0-2. All vertices lie on one line, so the tests rely on
        // counts and bounds, not on a visible shape.
        Mesh& Quad() { return NewMesh(4, {{kMeshTopologyTriangles, {0, 1, 2, 0, 2, 3}}}); }
        // An active game object with a filter on the mesh and a renderer added after it.
        MeshRenderer* NewRendered(Mesh* mesh, MeshFilter** filterOut = nullptr)
        {
            GameObject* go = NewGameObject("Quad");
            MeshFilter* filter = AddComponent<MeshFilter>(*go);
            // Instance id 0 stands for no mesh, which is how a test gets a renderer with nothing
            // to draw.
            filter->SetSharedMesh(mesh != nullptr ? mesh->GetInstanceID() : 0);
            MeshRenderer* renderer = AddComponent<MeshRenderer>(*go);
            renderer->SetMaterialCount(0);
            // The helper sends the component-added message itself, with the renderer passed as a
            // Component, and wakes the renderer afterwards. The filter is already on the object by
            // then, so this covers the order filter first, renderer second.
            MessageData added;
            added.SetData<Component*>(renderer, TYPEOF(Component));
            go->SendEngineMessage(kOnDidAddComponentMessage, added);
            renderer->AwakeAfterLoad(kActivateAwakeFromLoad);
            if (filterOut != nullptr)
                *filterOut = filter;
            return renderer;
        }
        HullDevice device;
        std::vector<int32_t> meshes;  // deleted at the end unless a test deleted them
    };

    // A queue with room for nodes and a page cursor.
    struct NodeQueue
    {
        // Declared before the page cursor, since the cursor is initialised from this queue's
        // allocator and must not outlive it.
        RenderNodeQueue queue{kMemTempAlloc};
        PerThreadPageAllocator pages;
        NodeQueue()
        {
            pages.Initialize(queue.GetPageAllocator());
            queue.ReserveNodes(4);
            // The four entries hold no valid node yet. An entry becomes usable only once
            // FillRenderNode has written it, which is why the number of filled ones is tracked
            // separately.
            queue.GetNodeArray().resize_uninitialized(4);
        }
        // Returns what the renderer returns: the index of the node written, or -1 when it has
        // nothing to draw. It leaves the filled count alone, so the caller sets that after a
        // success.
        int Add(Renderer& renderer, int index = 0)
        {
            RenderNodeAddContext context;
            context.nodeIndex = index;
            context.pages = &pages;
            return renderer.FillRenderNode(queue, context);
        }
        ~NodeQueue()
        {
            // Cut down to the filled entries first, because ReleaseNodes would otherwise run over
            // uninitialised ones. The array is then emptied so that nothing released remains in
            // it.
            queue.GetNodeArray().resize_uninitialized(size_t(used));
            queue.ReleaseNodes();
            queue.GetNodeArray().resize_uninitialized(0);
        }
        // How many leading nodes were filled. Left at 0 after a successful Add, the node's
        // references would never be given back.
        int used = 0;
    };

    TEST_F(MeshRendererTest, AQuadDrawsSixIndicesFromOneVertexAndOneIndexBuffer)
    {
        MeshRenderer* renderer = NewRendered(&Quad());
        ASSERT_NE(nullptr, renderer->GetCachedMesh()) << "the renderer added after the filter has the mesh";
        NodeQueue nodes;
        ASSERT_EQ(0, nodes.Add(*renderer));
        nodes.used = 1;
        // The mesh was not uploaded beforehand, so filling the node on this thread creates both
        // its vertex and its index buffer.
        EXPECT_EQ(2u, device.created.size());
        RenderNode& node = nodes.queue.GetNode(0);
        ASSERT_NE(nullptr, node.drawCallback);
        // The draw is asked for the position channel only, the one channel NewMesh fills.
        uint32_t channels = 1u << kShaderChannelVertex;
        node.drawCallback(nodes.queue.GetNodes(), 0, 0, &channels);
        ASSERT_EQ(1u, device.draws.size());
        // Two bytes per index; four vertices fit easily in 16 bits.
        EXPECT_EQ(2, device.draws[0].indexSize);
        ASSERT_EQ(1u, device.draws[0].ranges.size());
        EXPECT_EQ(6u, device.draws[0].ranges[0].indexCount);
        EXPECT_EQ(kPrimitiveTriangles, device.draws[0].ranges[0].topology);
        EXPECT_EQ(renderer->GetCachedMesh()->GetMeshID(), node.meshID);
    }

    TEST_F(MeshRendererTest, ARendererWithoutAMeshHasZeroBoundsAndNoNode)
    {
        MeshRenderer* renderer = NewRendered(nullptr);
        EXPECT_EQ(Vector3f(0, 0, 0), renderer->GetRendererData().localBounds.m_Extent);
        NodeQueue nodes;
        // No node is written, so the filled count stays 0 and the queue's destructor has nothing
        // to release.
        EXPECT_EQ(-1, nodes.Add(*renderer));
    }

    TEST_F(MeshRendererTest, NodesHoldTheirMeshDataUntilTheQueueIsCleared)
    {
        Mesh& mesh = Quad();
        MeshRenderer* renderer = NewRendered(&mesh);
        // Read once the renderer exists, so any reference the renderer itself holds is already
        // counted and the difference below belongs to the node alone.
        const int sharedBefore = mesh.GetSharedData().GetRefCount();
        {
            // The inner block ends the queue's life before the last two checks; its destructor is
            // what drops the node's references.
            NodeQueue nodes;
            ASSERT_EQ(0, nodes.Add(*renderer));
            nodes.used = 1;
            EXPECT_EQ(sharedBefore + 1, mesh.GetSharedData().GetRefCount());
            // One reference is the mesh's own, the other the node's.
            EXPECT_EQ(2, mesh.GetMeshBuffers()->GetRefCount());
        }
        EXPECT_EQ(sharedBefore, mesh.GetSharedData().GetRefCount());
        EXPECT_EQ(1, mesh.GetMeshBuffers()->GetRefCount());
    }

    TEST_F(MeshRendererTest, SubMeshIndexClampingAndTopologySubstitution)
    {
        // Three topologies in one mesh: one triangle, two quads from eight indices, and a strip of
        // five indices, which is three triangles.
        Mesh& mesh = NewMesh(8, {{kMeshTopologyTriangles, {0, 1, 2}},
                                 {kMeshTopologyQuads, {0, 1, 2, 3, 4, 5, 6, 7}},
                                 {kMeshTopologyTriangleStrip, {0, 1, 2, 3, 4}}});
        mesh.UploadBuffers();
        MeshRenderingData data;
        data.Init(mesh, nullptr, 1, nullptr, nullptr);
        MeshDrawBuffers buffers;
        DrawBuffersRange range;
        const uint32_t channels = 1u << kShaderChannelVertex;
        struct Row
        {
            int subMesh;
            bool hull;
            GfxPrimitiveType topology;
            uint32_t indexCount;
        };
        // Without a hull stage the two quads are drawn as triangles, 2 * 6 = 12 indices; with it
        // they stay quads with their 8. The strip goes the other way: 5 indices as a strip, but 3
        // * 3 = 9 as triangles once a hull stage is active. Sub-mesh 7 and sub-mesh -1 both end up
        // at the last one, the strip, so a negative number does not select the first.
        const Row rows[] = {
            {1, false, kPrimitiveTriangles, 12},     {1, true, kPrimitiveQuads, 8},        {2, false, kPrimitiveTriangleStrip, 5},
            {2, true, kPrimitiveTriangles, 9},       {7, false, kPrimitiveTriangleStrip, 5}, {-1, false, kPrimitiveTriangleStrip, 5},
            {0, false, kPrimitiveTriangles, 3},
        };
        for (const Row& row : rows)
        {
            device.hull = row.hull;
            ASSERT_TRUE(data.GetDrawBuffers(channels, row.subMesh, buffers, range)) << row.subMesh;
            EXPECT_EQ(row.topology, range.topology) << row.subMesh << " " << row.hull;
            EXPECT_EQ(row.indexCount, range.indexCount) << row.subMesh << " " << row.hull;
        }
        EXPECT_EQ(mesh.GetMeshBuffers()->indexBuffer, buffers.indexBuffer);
        // Init was called by hand and no node owns this data, so the matching Release has to be
        // made by hand too.
        data.Release();

        Mesh& waiting = Quad();
        MeshRenderingData notUploaded;
        notUploaded.Init(waiting, nullptr, 1, nullptr, nullptr);
        // GetDrawBuffers does not upload by itself; it only reports that there is nothing to draw
        // from yet.
        EXPECT_FALSE(notUploaded.GetDrawBuffers(channels, 0, buffers, range)) << "a mesh not uploaded yet gathers nothing";
        notUploaded.Release();
    }

    TEST_F(MeshRendererTest, StreamsStopAtFourSlotsAndTheMotionStreamNeedsAFreeOne)
    {
        Mesh& mesh = Quad();
        mesh.UploadBuffers();
        GfxBufferDesc desc;
        desc.size = 64;
        // Stands in for the previous frame's vertex buffer. It lives on the stack, so it must
        // outlast the data that is given its address below.
        BufferTestDevice::Buffer previous(desc);
        MeshRenderingData data;
        data.Init(mesh, nullptr, 1, nullptr, &previous);
        MeshDrawBuffers buffers;
        ASSERT_TRUE(data.GetStreams(1u << kShaderChannelVertex, buffers, true));
        // The mesh has one stream of its own, so the previous-position buffer lands in slot 1 and
        // takes over the stride of slot 0.
        EXPECT_EQ(2, buffers.streamCount);
        EXPECT_EQ(&previous, buffers.streams[1].buffer);
        EXPECT_EQ(buffers.streams[0].stride, buffers.streams[1].stride);
        // Four streams in use: no room for it.
        MeshBuffers* full = mesh.GetMeshBuffers();
        // Slot 0 is repeated into the other three to fake a mesh with every slot taken, without
        // building four real vertex buffers.
        for (int s = 1; s < 4; ++s)
            full->streams[s] = full->streams[0];
        ASSERT_TRUE(data.GetStreams(1u << kShaderChannelVertex, buffers, true));
        EXPECT_EQ(4, buffers.streamCount);
        for (int s = 0; s < 4; ++s)
            EXPECT_NE(&previous, buffers.streams[s].buffer);
        // The repeated slots are cleared again, so the mesh is torn down with its one real stream
        // and not with the same buffer listed four times.
        for (int s = 1; s < 4; ++s)
            full->streams[s] = VertexStreamSource();
        data.Release();
    }

    TEST_F(MeshRendererTest, TheStoredFilterReadsTheOldMeshFieldName)
    {
        Mesh& mesh = Quad();
        OldFilter stored;
        stored.lodMesh = PPtr<Mesh>(mesh.GetInstanceID());
        TypeTree tree;
        // The tree is generated from the old struct, so it describes the bytes under their old
        // field names.
        GenerateTypeTreeOf(stored, tree);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamWriter writer(bytes);
        StreamWriteTransfer transfer(writer);
        TransferRoot(transfer, stored);
        MeshFilter* filter = CreateObjectOfType<MeshFilter>();
        MemoryStreamReader reader(bytes.data(), bytes.size(), "level0");
        // Reads by matching the tree's names against the filter's own fields. A plain read in the
        // current layout would not exercise the renamed field.
        SafeReadOf(*filter, reader, tree.Root(), 0, int64_t(bytes.size()));
        EXPECT_EQ(mesh.GetInstanceID(), filter->GetSharedMeshID());
        // This filter was created without a game object, so the test deletes it directly.
        DeleteEngineObject(filter);
    }

    TEST_F(MeshRendererTest, ChangingTheMeshEndsTheStaticBatchButInstantiatingKeepsIt)
    {
        Mesh& first = NewMesh(4, {{kMeshTopologyTriangles, {0, 1, 2}}, {kMeshTopologyTriangles, {1, 2, 3}}});
        MeshFilter* filter = nullptr;
        MeshRenderer* renderer = NewRendered(&first, &filter);
        // The batch covers both sub-meshes, starting at 0.
        renderer->SetStaticBatchInfo(0, 2);
        // The filter swaps its shared mesh for a private copy and hands that to the renderer. The
        // batch range survives the swap and now refers to the copy's id.
        Mesh* instance = filter->GetInstantiatedMeshFromScript();
        ASSERT_NE(&first, instance);
        // The copy did not come from NewMesh, so it is put on the list that TearDown deletes.
        meshes.push_back(instance->GetInstanceID());
        EXPECT_EQ(instance, renderer->GetCachedMesh());
        EXPECT_EQ(2, renderer->GetRendererData().staticBatchSubMeshCount);
        EXPECT_EQ(instance, filter->GetInstantiatedMeshFromScript()) << "made once";
        EXPECT_EQ(instance->GetInstanceID(), renderer->GetStaticBatchMeshID());

        // A different mesh makes the old sub-mesh range meaningless, so the count and the batch's
        // mesh id are both cleared.
        filter->SetSharedMesh(Quad().GetInstanceID());
        EXPECT_EQ(0, renderer->GetRendererData().staticBatchSubMeshCount);
        EXPECT_EQ(0, renderer->GetStaticBatchMeshID());
    }

    TEST_F(MeshRendererTest, StaticBatchBoundsAreTheUnionOfItsSubMeshes)
    {
        Mesh& mesh = NewMesh(8, {{kMeshTopologyTriangles, {0, 1, 2}}, {kMeshTopologyTriangles, {3, 4, 5}}, {kMeshTopologyTriangles, {5, 6, 7}}});
        MeshRenderer* renderer = NewRendered(&mesh);
        // A range of one: first sub-mesh 1, count 1. Its vertices 3 to 5 alone decide the bounds.
        renderer->SetStaticBatchInfo(1, 1);
        renderer->UpdateLocalAABB();
        EXPECT_EQ(mesh.GetSubMesh(1).localAABB.m_Center, renderer->GetRendererData().localBounds.m_Center);
        // Now sub-meshes 1 and 2. Leaving out sub-mesh 0 is what makes the result telling: the
        // whole mesh, vertices 0 to 7, would have its centre at 3.5 and not at 5.
        renderer->SetStaticBatchInfo(1, 2);
        renderer->UpdateLocalAABB();
        // Positions 3 to 7 on the diagonal.
        EXPECT_EQ(Vector3f(5, 5, 0), renderer->GetRendererData().localBounds.m_Center);
        EXPECT_EQ(Vector3f(2, 2, 0), renderer->GetRendererData().localBounds.m_Extent);
    }

    TEST_F(MeshRendererTest, DestroyingTheFilterOrTheMeshLeavesTheRendererEmpty)
    {
        Mesh& mesh = Quad();
        MeshFilter* filter = nullptr;
        MeshRenderer* renderer = NewRendered(&mesh, &filter);
        AddComponent<SkinnedMeshRenderer>(renderer->GetGameObject());
        EXPECT_TRUE(renderer->GetMeshUserNode().IsInList());
        // Only the destroy notification is run; the filter object itself still exists. That is
        // enough to take the mesh away from the renderer and to unlink the renderer from the
        // mesh's user list.
        filter->WillDestroyComponent();
        EXPECT_EQ(0, renderer->GetSharedMeshID());
        EXPECT_EQ(nullptr, renderer->GetCachedMesh());
        EXPECT_FALSE(renderer->GetMeshUserNode().IsInList());
        // Exactly one such message is on record, with a skinned renderer sitting on the same game
        // object.
        EXPECT_EQ(1, std::count(ReceivedRendererMessages().begin(), ReceivedRendererMessages().end(), "OnMeshFilterChanged"));

        MeshRenderer* other = NewRendered(&mesh);
        ASSERT_TRUE(other->GetMeshUserNode().IsInList());
        // The other direction: here the mesh goes and the filter stays. The renderer must drop its
        // cached pointer and leave the user list, or it would keep pointing at freed memory.
        DeleteEngineObject(&mesh);
        EXPECT_EQ(nullptr, other->GetCachedMesh());
        EXPECT_FALSE(other->GetMeshUserNode().IsInList());
        EXPECT_EQ(Vector3f(0, 0, 0), other->GetRendererData().localBounds.m_Extent);
        EXPECT_EQ(Vector3f(0, 0, 0), other->GetRendererData().localBounds.m_Center);
    }

    TEST_F(MeshRendererTest, TheFirstTransformUpdateSetsBothMatricesLaterFramesShiftThem)
    {
        MeshRenderer* renderer = NewRendered(&Quad());
        ASSERT_TRUE(renderer->IsInScene());
        Transform* transform = renderer->GetGameObject().QueryComponent<Transform>();
        transform->SetPosition(Vector3f(1, 0, 0));
        // There is no earlier matrix on the first update, so the previous one is set equal to the
        // current one. Otherwise a new object would seem to have moved from the origin in its
        // first frame.
        renderer->UpdateTransformInfo();
        // A reference, so the checks further down see each later update without fetching the data
        // again.
        const BaseRendererData& data = renderer->GetRendererData();
        EXPECT_EQ(1.0f, data.worldMatrix.Get(0, 3));
        EXPECT_EQ(1.0f, data.previousWorldMatrix.Get(0, 3));
        // The quad's local centre (1.5, 1.5, 0) moved by 1 along x.
        EXPECT_EQ(Vector3f(2.5f, 1.5f, 0), data.worldBounds.m_Center);
        EXPECT_EQ(data.worldBounds.m_Center, GetRendererScene().GetBounds(renderer->GetSceneHandle()).m_Center);

        // Starts a new frame. The next update then shifts the current matrix, with x = 1, into the
        // previous one before it stores x = 2.
        GetRendererUpdateManager().OnTimeUpdate(true);
        transform->SetPosition(Vector3f(2, 0, 0));
        renderer->UpdateTransformInfo();
        EXPECT_EQ(2.0f, data.worldMatrix.Get(0, 3));
        EXPECT_EQ(1.0f, data.previousWorldMatrix.Get(0, 3));
        transform->SetPosition(Vector3f(3, 0, 0));
        renderer->UpdateTransformInfo();
        EXPECT_EQ(3.0f, data.worldMatrix.Get(0, 3));
        EXPECT_EQ(1.0f, data.previousWorldMatrix.Get(0, 3)) << "a second update in one frame keeps the previous matrix";
    }

    // The preparation of a scene list holding the renderers, all visible in list 1.
    struct PreparedScene
    {
        // Begin hands out raw pointers into this vector and the next one. All calls to Add must
        // therefore come before Begin, as a growing vector may move its storage, and the object
        // has to live until the preparation has ended.
        std::vector<SceneNode> records;
        std::vector<int32_t> visible;
        RenderNodeQueue queue{kMemTempAlloc};

        void Add(MeshRenderer& renderer, uint32_t lodGroup = 0, uint8_t lodMask = 0)
        {
            SceneNode record;
            record.renderer = &renderer;
            record.lodIndexWord = lodGroup;
            record.lodMask = lodMask;
            records.push_back(record);
            // The new index equals the position of the record just added, so record 0 is visible
            // entry 0 and so on, and nothing is culled.
            visible.push_back(int32_t(visible.size()));
        }
        RenderNodePreparation* Begin(const LODDataArray* lods = nullptr)
        {
            // One entry for every list, of which only list 1 is filled below; the rest keep their
            // default state.
            RenderNodeSceneList scenes[kRenderNodeListCount];
            RenderNodeVisibleList lists[kRenderNodeListCount];
            scenes[1].count = uint32_t(records.size());
            scenes[1].nodes = records.data();
            lists[1].indices = visible.data();
            lists[1].count = uint32_t(visible.size());
            return BeginPrepareRenderNodes(queue, scenes, lists, lods, 0, nullptr);
        }
        // The prepared nodes hold references to mesh data, which have to be given back before the
        // queue goes away.
        ~PreparedScene() { queue.ReleaseNodes(); }
    };

    TEST_F(MeshRendererTest, JobsDeferRenderersWhoseMeshWaitsForUploadAndTheMainThreadBuildsThem)
    {
        Mesh& uploaded = Quad();
        uploaded.UploadBuffers();
        Mesh& waiting = Quad();
        MeshRenderer* ready = NewRendered(&uploaded);
        MeshRenderer* later = NewRendered(&waiting);
        // Has no mesh at all, so it gets no node from the job or from the main thread.
        MeshRenderer* empty = NewRendered(nullptr);
        PreparedScene scene;
        scene.Add(*ready);
        scene.Add(*later);
        scene.Add(*empty);
        RenderNodePreparation* preparation = scene.Begin();
        ASSERT_NE(nullptr, preparation);
        EXPECT_EQ(1, scene.queue.nodeCountAfterJobs) << "the job built the uploaded renderer's node only";
        // The vertices are still marked dirty: the job left this mesh untouched and did not upload
        // it.
        EXPECT_NE(0, waiting.GetDirtyFlags() & kMeshVerticesDirty);
        (void)EndPrepareRenderNodes(preparation);
        // Two nodes for three renderers, and the deferred one follows the node the job had already
        // built.
        ASSERT_EQ(2, scene.queue.GetNodeCount());
        EXPECT_EQ(0, waiting.GetDirtyFlags() & (kMeshVerticesDirty | kMeshIndicesDirty)) << "uploaded on the main thread";
        EXPECT_EQ(uploaded.GetMeshID(), scene.queue.GetNode(0).meshID);
        EXPECT_EQ(waiting.GetMeshID(), scene.queue.GetNode(1).meshID);
        EXPECT_EQ(kRenderNodeDynamicBatchable | kRenderNodeInstanceable, scene.queue.GetNode(1).batchFlags);
    }

    TEST_F(MeshRendererTest, PreparedNodesTakeTheirFadeFromTheGroupsSelection)
    {
        Mesh& mesh = Quad();
        mesh.UploadBuffers();
        MeshRenderer* coarse = NewRendered(&mesh);
        MeshRenderer* fine = NewRendered(&mesh);
        PreparedScene scene;
        // Both renderers belong to group 1 and differ in their level bit: bit 1 for the coarse
        // one, bit 0 for the fine one.
        scene.Add(*coarse, 1, 0b010);
        scene.Add(*fine, 1, 0b001);
        // Indexed by group number, so entry 1 is the group used here. Its mask 0b011 has both
        // levels active at once, which is a cross-fade.
        const uint8_t masks[] = {0, 0b011};
        const float fades[] = {0, 0.3f};
        LODData data;
        data.activeMasks = masks;
        data.fades = fades;
        data.count = 2;
        LODDataArray lods;
        // The LOD structures only point at the local arrays above, so the preparation has to be
        // finished inside this scope.
        lods.managers = &data;
        lods.count = 1;
        (void)EndPrepareRenderNodes(scene.Begin(&lods));
        ASSERT_EQ(2, scene.queue.GetNodeCount());
        // The two fades of a cross-fade add up to 1: the finer level takes the group's 0.3 as it
        // stands, the coarser one 1 - 0.3 = 0.7.
        EXPECT_NEAR(0.7f, scene.queue.GetNode(0).lodFade, 1e-6f);
        EXPECT_NEAR(0.3f, scene.queue.GetNode(1).lodFade, 1e-6f);
    }

    TEST_F(MeshRendererTest, TheMaterialsLayerDrawsMeshesThroughTheFilledHooks)
    {
        Mesh& mesh = Quad();
        MeshDrawSetup setup;
        // The mesh has not been uploaded at this point. Unlike MeshRenderingData::GetDrawBuffers,
        // this hook therefore has to get the buffers ready itself.
        ASSERT_TRUE(GetMaterialsServices().getMeshDrawBuffers(mesh, 1u << kShaderChannelVertex, nullptr, setup));
        EXPECT_EQ(mesh.GetMeshBuffers()->indexBuffer, setup.indexBuffer);
        EXPECT_EQ(1, setup.streamCount);
        EXPECT_NE(nullptr, setup.declaration);
    }

    // Instanced draws take a prepared node's buffers and sub-mesh range from the node data's own
    // routine: a quad sub-mesh as its triangle copy, an index past the last as the last sub-mesh.
    TEST_F(MeshRendererTest, InstancedDrawsTakeANodesBuffersAndRangeAsItsOwnDrawDoes)
    {
        Mesh& mesh = NewMesh(4, {{kMeshTopologyTriangles, {0, 1, 2, 0, 2, 3}}, {kMeshTopologyQuads, {0, 1, 2, 3}}});
        mesh.UploadBuffers();
        MeshRenderer* renderer = NewRendered(&mesh);
        PreparedScene scene;
        scene.Add(*renderer);
        (void)EndPrepareRenderNodes(scene.Begin());
        ASSERT_EQ(1, scene.queue.GetNodeCount());
        const uint32_t channels = 1u << kShaderChannelVertex;
        // The cast holds only for nodes filled by a mesh renderer; the scene contains just that
        // one.
        const MeshRenderingData* data = static_cast<const MeshRenderingData*>(scene.queue.GetNode(0).nodeData);
        ASSERT_NE(nullptr, data);
        // The mesh has two sub-meshes, 0 and 1, so 2 and 100 are both past the end and have to
        // resolve to sub-mesh 1 on either path.
        for (int subMesh : {0, 1, 2, 100})
        {
            MeshDrawBuffers expectedBuffers, buffers;
            DrawBuffersRange expected, range;
            ASSERT_TRUE(data->GetDrawBuffers(channels, subMesh, expectedBuffers, expected));
            ASSERT_TRUE(GetCameraServices().getNodeDrawBuffers(scene.queue.GetNode(0), channels, subMesh, buffers, range)) << subMesh;
            EXPECT_EQ(expectedBuffers.indexBuffer, buffers.indexBuffer);
            EXPECT_EQ(expected.topology, range.topology) << subMesh;
            EXPECT_EQ(expected.firstIndexByte, range.firstIndexByte) << subMesh;
            EXPECT_EQ(expected.indexCount, range.indexCount) << subMesh;
        }
        MeshDrawBuffers buffers;
        DrawBuffersRange range;
        ASSERT_TRUE(GetCameraServices().getNodeDrawBuffers(scene.queue.GetNode(0), channels, 7, buffers, range));
        EXPECT_EQ(kPrimitiveTriangles, range.topology) << "the quad sub-mesh is drawn from its triangle copy";
        // One quad of four indices becomes two triangles, hence six.
        EXPECT_EQ(6u, range.indexCount);
        RenderNode foreign = scene.queue.GetNode(0);
        // The cleanup callback is how the hook recognises a mesh renderer's node. Clearing it on
        // this copy makes the node look foreign although its data is unchanged. The copy never
        // enters the queue, so nothing is released through it.
        foreign.cleanupCallback = nullptr;
        EXPECT_FALSE(GetCameraServices().getNodeDrawBuffers(foreign, channels, 0, buffers, range)) << "only mesh renderer nodes answer";
    }
}

namespace
{
    TEST_F(MeshRendererTest, TheSceneCountsItsMeshRenderers)
    {
        // The checks compare against this starting value, so other renderers already in the scene
        // do no harm.
        const uint32_t before = GetMeshRenderersInSceneCount();
        MeshRenderer* renderer = NewRendered(&Quad());
        ASSERT_TRUE(renderer->IsInScene());
        EXPECT_EQ(before + 1, GetMeshRenderersInSceneCount());
        renderer->SetEnabled(false);
        EXPECT_EQ(before, GetMeshRenderersInSceneCount());
        renderer->SetEnabled(true);
        EXPECT_EQ(before + 1, GetMeshRenderersInSceneCount());
        // Deleted while still enabled, so the deletion itself has to take the renderer out of the
        // count.
        DeleteEngineObject(renderer);
        EXPECT_EQ(before, GetMeshRenderersInSceneCount()) << "a renderer deleted while in the scene leaves the count";
    }
}

namespace
{
    TEST_F(MeshRendererTest, BatchingReadsAMeshNodesMeshAndStreams)
    {
        Mesh& mesh = Quad();
        MeshRenderer* renderer = NewRendered(&mesh);
        NodeQueue nodes;
        ASSERT_EQ(0, nodes.Add(*renderer));
        nodes.used = 1;
        MeshBatchSource source;
        ASSERT_TRUE(GetCameraServices().getNodeMeshData(nodes.queue.GetNode(0), 1u << kShaderChannelVertex, source));
        // The source points at the mesh's own shared data, not at a copy of it.
        EXPECT_EQ(&mesh.GetSharedData(), source.mesh);
        // The renderer was given no additional vertex streams.
        EXPECT_FALSE(source.additionalStreams);
        EXPECT_EQ(mesh.GetMeshBuffers()->indexBuffer, source.buffers.indexBuffer);
        EXPECT_EQ(1, source.buffers.streamCount);
    }

    TEST_F(MeshRendererTest, ASubMeshOutOfRangeDrawsNothingInstancedOrAlone)
    {
        // Sub-mesh 0 in range; sub-mesh 1 past the index buffer and sub-mesh 2 past the vertices, as
        // a damaged file leaves them (the reader keeps them and names the mesh).
        Mesh& mesh = NewMesh(4, {{kMeshTopologyTriangles, {0, 1, 2, 0, 2, 3}}, {kMeshTopologyTriangles, {0, 1, 2}}, {kMeshTopologyTriangles, {1, 2, 3}}});
        // The index buffer holds 6 + 3 + 3 = 12 indices, so 600 runs far past its end. The fields
        // are changed only after NewMesh has finished, so the mesh was built from valid values.
        mesh.GetWritableSharedData().m_SubMeshes[1].indexCount = 600;
        // Indices 1 to 3 now mean vertices 11 to 13 in a mesh of four.
        mesh.GetWritableSharedData().m_SubMeshes[2].baseVertex = 10;
        const uint32_t channels = 1u << kShaderChannelVertex;
        // The index count each sub-mesh should draw; 0 means that it must be refused.
        const uint32_t expected[] = {6, 0, 0};
        // The second pass reuses the same damaged mesh, so the ranges must still be refused when
        // there are no CPU indices left to look at.
        for (bool released : {false, true})
        {
            if (released)
            {
                // Not readable: the CPU indices are dropped after the upload, the ranges stay checked.
                mesh.UploadMeshData(true);
                ASSERT_TRUE(mesh.GetSharedData().m_IndexBuffer.empty());
            }
            // A new renderer and queue for each pass, so the node is filled from the mesh as it is
            // after the release.
            MeshRenderer* renderer = NewRendered(&mesh);
            NodeQueue nodes;
            ASSERT_EQ(0, nodes.Add(*renderer));
            nodes.used = 1;
            const RenderNode& node = nodes.queue.GetNode(0);
            const MeshRenderingData& data = *static_cast<const MeshRenderingData*>(node.nodeData);
            for (int subMesh = 0; subMesh < 3; ++subMesh)
            {
                MeshDrawBuffers buffers;
                DrawBuffersRange range;
                const int instanced = GetMeshNodeDrawBuffers(node, channels, subMesh, buffers, range);
                // Bit 0 of the result tells whether the sub-mesh can be drawn, so it is tested
                // alone and not the whole value.
                EXPECT_EQ(expected[subMesh] != 0, (instanced & 1) != 0) << subMesh << " released " << released;
                if ((instanced & 1) != 0)
                    EXPECT_EQ(expected[subMesh], range.indexCount) << subMesh << " released " << released;
                // Cleared between the two calls, so the count left by the instanced path cannot
                // make the second check pass.
                range = DrawBuffersRange();
                const bool alone = data.GetDrawBuffers(channels, subMesh, buffers, range);
                EXPECT_EQ(expected[subMesh] != 0, alone) << subMesh << " released " << released;
                if (alone)
                    EXPECT_EQ(expected[subMesh], range.indexCount) << subMesh << " released " << released;
            }
        }
    }
}
