// Static, dynamic and node-by-node drawing of batched mesh nodes, on a recording device with meshes
// handed out by a double of the mesh data hook.
#include <cstring>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Camera/MeshBatching.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace mesh_batching_tests
{
    // A mesh of a row of vertices along x (positions only) with one sub-mesh per index list.
    struct TestMesh
    {
        // The vertex data is given a pointer into positions, so that vector is sized once in the
        // initialiser list and must not be resized while the mesh is in use.
        TestMesh(uint32_t vertexCount, const std::vector<std::vector<uint16_t>>& subMeshes, int topology = kMeshTopologyTriangles)
            : shared(VELTO_NEW(SharedMeshData, kMemDefault, kMemDefault)), positions(vertexCount * 3)
        {
            // Only x is written; y and z keep the zeros the vector was created with, so vertex v
            // sits at (v, 0, 0).
            for (uint32_t v = 0; v < vertexCount; ++v)
                positions[v * 3] = float(v);
            shared->m_VertexData.InitWithExternalChannel(positions.data(), vertexCount, kShaderChannelVertex, kChannelFormatFloat, 3);
            uint32_t firstByte = 0;
            for (const std::vector<uint16_t>& indices : subMeshes)
            {
                // The lists are packed without padding at two bytes per index, so lists of three
                // indices start at bytes 0, 6, 12 and 18.
                SubMesh subMesh;
                subMesh.firstByte = firstByte;
                subMesh.indexCount = uint32_t(indices.size());
                subMesh.topology = topology;
                subMesh.vertexCount = vertexCount;
                shared->m_SubMeshes.push_back(subMesh);
                const uint8_t* bytes = reinterpret_cast<const uint8_t*>(indices.data());
                shared->m_IndexBuffer.insert(shared->m_IndexBuffer.end(), bytes, bytes + indices.size() * 2);
                firstByte += uint32_t(indices.size() * 2);
            }
        }
        ~TestMesh() { shared->Release(); }
        SharedMeshData* shared;
        std::vector<float> positions;
        // A made-up, non-null address that serves as a handle. The tests here must not read
        // through it.
        GfxBuffer* vertexBuffer = reinterpret_cast<GfxBuffer*>(uintptr_t(0x100));
    };

    // The pointers are borrowed from meshes on the stack of the running test, so entries must not
    // be looked up once that test body has ended.
    std::map<uint32_t, TestMesh*> s_Meshes;  // by the node's mesh id

    // An unknown mesh id returns false and leaves out untouched. For a known one the stride of 12
    // is three floats, matching the position-only layout of TestMesh.
    bool GetTestMeshData(const RenderNode& node, uint32_t, MeshBatchSource& out)
    {
        auto it = s_Meshes.find(node.meshID);
        if (it == s_Meshes.end())
            return false;
        out.mesh = it->second->shared;
        out.channelMask = 1;
        out.buffers.streamCount = 1;
        out.buffers.streams[0].buffer = it->second->vertexBuffer;
        out.buffers.streams[0].stride = 12;
        return true;
    }

    // Filled by DrawNodeAlone as (node index, sub-mesh) pairs, so an empty list means that no node
    // was drawn through its own callback.
    std::vector<std::pair<int, int>> s_NodeDraws;
    void DrawNodeAlone(const RenderNode*, int nodeIndex, int subMesh, void*) { s_NodeDraws.push_back({nodeIndex, subMesh}); }

    struct BatchingDevice : BufferTestDevice
    {
        // The generic buffer is built on this recording device, which lets a test read back the
        // vertex and index bytes that dynamic batching wrote.
        DynamicVBO* CreateDynamicVBO() override { return VELTO_NEW(GenericDynamicVBO, kMemGfxDevice, *this, 1, 0u, 0u); }
    };

    struct MeshBatchingTest : CameraFixture
    {
        void SetUp() override
        {
            CameraFixture::SetUp();
            // Starts from the services in force after the base SetUp and replaces one hook, so the
            // others stay as the base left them.
            CameraServices services = GetCameraServices();
            services.getNodeMeshData = &GetTestMeshData;
            InstallCameraServices(services);
            device = new BatchingDevice;
            SetGfxDeviceForTests(device);
            // Created only when there is none yet, since TearDown destroys whichever queue exists
            // at the end of the test.
            if (!IsJobQueueCreated())
                CreateJobQueue("Test Job System", "Worker Thread", 2);
            s_Meshes.clear();
            s_NodeDraws.clear();
        }
        void TearDown() override
        {
            if (IsJobQueueCreated())
                DestroyJobSystem();
            // The global device is cleared before the object is deleted, so it never points at
            // freed memory.
            SetGfxDeviceForTests(nullptr);
            delete device;
            s_Meshes.clear();
            CameraFixture::TearDown();
        }
        // A node of mesh id per entry, with its world matrix moved along y by its index.
        void AddNodes(const std::vector<uint32_t>& meshIDs, bool staticBatched = false)
        {
            for (uint32_t id : meshIDs)
            {
                RenderNode node{};
                node.worldMatrix.SetIdentity();
                // Element 13 is the y translation. The count is read before the push, so it equals
                // the new node's own index: the third node gets y = 2.
                node.worldMatrix.m_Data[13] = float(queue.GetNodeCount());
                node.meshID = id;
                node.rendererFlags = kRendererTypeMeshRenderer;
                // A non-zero count marks the node as part of a static batch; the tests that expect
                // dynamic or single-node drawing leave it at 0.
                node.staticBatchSubsetCount = staticBatched ? 4 : 0;
                node.drawCallback = &DrawNodeAlone;
                queue.GetNodeArray().push_back(node);
            }
        }
        // The run borrows the item array, which therefore has to stay alive until the draw call
        // returns. The default channel mask of 1 equals the one GetTestMeshData reports.
        void Draw(const std::vector<BatchedDrawItem>& items, uint32_t channels = 1)
        {
            MeshBatchRun run;
            run.items = items.data();
            run.count = int(items.size());
            DrawMeshNodesBatched(queue, run, channels);
        }

        BatchingDevice* device = nullptr;
        RenderNodeQueue queue{kMemTempAlloc};
    };

    TEST(DynamicBatchEligibility, FollowsVertexComponentAndIndexLimits)
    {
        // The vertex count is passed apart from the mesh, so one 250-vertex mesh serves for the
        // 301 case as well.
        TestMesh mesh(250, {{0, 1, 2}});
        EXPECT_FALSE(CanDynamicBatchMesh(*mesh.shared, 0xF, 250, 0));  // 1000 components
        EXPECT_TRUE(CanDynamicBatchMesh(*mesh.shared, 0x7, 250, 0));   // 750
        // One channel makes just 301 components, fewer than the 750 accepted above, so here the
        // vertex count itself is what gets refused.
        EXPECT_FALSE(CanDynamicBatchMesh(*mesh.shared, 0x1, 301, 0));
        EXPECT_FALSE(CanDynamicBatchMesh(*mesh.shared, 0x1, 250, 4));
        // Changed last because it alters the shared mesh for the calls after it.
        mesh.shared->m_IndexFormat = kIndexFormat32;
        EXPECT_FALSE(CanDynamicBatchMesh(*mesh.shared, 0x1, 250, 0));

        // The budgets fit 32000 divided by the argument: 32000 / 8 = 4000 and 32000 / 4 = 8000.
        // Zero yields the full 32000 instead of a division by zero.
        EXPECT_EQ(4000u, GetDynamicBatchJobIndexBudget(8));
        EXPECT_EQ(8000u, GetDynamicBatchJobIndexBudget(4));
        EXPECT_EQ(32000u, GetDynamicBatchJobIndexBudget(0));
    }

    TEST_F(MeshBatchingTest, LargeMeshesDrawNodeByNode)
    {
        // 301 vertices is a count the eligibility test also sees refused, so the run has to fall
        // back to the node callbacks, in item order.
        TestMesh big(301, {{0, 1, 2}});
        s_Meshes[1] = &big;
        AddNodes({1, 1});
        Draw({{0, 0}, {1, 0}});
        EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 0}, {1, 0}}), s_NodeDraws);
        EXPECT_TRUE(device->draws.empty());
    }

    TEST_F(MeshBatchingTest, SmallMeshesAreCombinedIntoOneWorldSpaceChunk)
    {
        TestMesh small(3, {{0, 1, 2}});
        s_Meshes[1] = &small;
        AddNodes({1, 1, 1});
        Draw({{0, 0}, {1, 0}, {2, 0}});
        EXPECT_TRUE(s_NodeDraws.empty());
        ASSERT_EQ(1u, device->draws.size());
        const BufferTestDevice::Draw& draw = device->draws[0];
        ASSERT_EQ(1u, draw.ranges.size());
        // Three nodes of three indices each give 9 in a single range.
        EXPECT_EQ(9u, draw.ranges[0].indexCount);
        EXPECT_EQ(9u, draw.ranges[0].vertexCount);
        const auto& vertexBytes = static_cast<BufferTestDevice::Buffer*>(draw.streams[0].buffer)->bytes;
        const auto& indexBytes = static_cast<BufferTestDevice::Buffer*>(draw.indexBuffer)->bytes;
        uint16_t indices[9];
        // The range may begin anywhere in the index buffer, so its byte offset is added before
        // copying.
        std::memcpy(indices, indexBytes.data() + draw.ranges[0].firstIndexByte, sizeof(indices));
        // Indices are rebased by the vertices already written: the second node's 0, 1, 2 become 3,
        // 4, 5 and the third's become 6, 7, 8.
        EXPECT_EQ(std::vector<uint16_t>({0, 1, 2, 3, 4, 5, 6, 7, 8}), std::vector<uint16_t>(indices, indices + 9));
        // The third node's second vertex: x 1, y moved by the node's index 2.
        float position[3];
        // Vertex 7 is 2 nodes x 3 vertices + 1, at 12 bytes per vertex, counted from the range's
        // base vertex.
        std::memcpy(position, vertexBytes.data() + (draw.ranges[0].baseVertex + 7) * 12, 12);
        EXPECT_EQ(1.0f, position[0]);
        EXPECT_EQ(2.0f, position[1]);
        // Back to the creation reference alone: any reference taken while drawing must have been
        // returned by now.
        EXPECT_EQ(1, small.shared->GetRefCount());
    }

    TEST_F(MeshBatchingTest, StaticSubMeshesMergeWhenAdjacentAndSplitAtAGap)
    {
        // Sub-meshes 0 and 1 are back to back, 2 leaves a gap of one triangle after 1.
        TestMesh combined(9, {{0, 1, 2}, {3, 4, 5}, {0, 0, 0}, {6, 7, 8}});
        s_Meshes[7] = &combined;
        AddNodes({7, 7, 7}, true);
        Draw({{0, 0}, {1, 1}, {2, 3}});
        ASSERT_EQ(1u, device->draws.size());
        const BufferTestDevice::Draw& draw = device->draws[0];
        ASSERT_EQ(2u, draw.ranges.size());
        EXPECT_EQ(0u, draw.ranges[0].firstIndexByte);
        // Sub-meshes 0 and 1 join as 3 + 3 indices; sub-mesh 3 starts its own range at byte 18.
        EXPECT_EQ(6u, draw.ranges[0].indexCount);
        EXPECT_EQ(18u, draw.ranges[1].firstIndexByte);
        EXPECT_EQ(3u, draw.ranges[1].indexCount);
        EXPECT_TRUE(s_NodeDraws.empty());
    }

    TEST_F(MeshBatchingTest, QuadSubMeshesMergeOnlyWhenTheirTriangulatedCopiesAreAdjacent)
    {
        // Two adjacent quad sub-meshes whose triangulated copies are not adjacent in the buffer.
        std::vector<SubMesh> subMeshes(2);
        subMeshes[0].topology = kMeshTopologyQuads;
        subMeshes[0].firstByte = 0;
        subMeshes[0].indexCount = 4;
        subMeshes[0].triangleListFirstByte = 100;
        subMeshes[0].triangleListIndexCount = 6;
        subMeshes[1] = subMeshes[0];
        // Four 16-bit quad indices take 8 bytes, so the quad lists themselves touch. A merge
        // decided on firstByte would wrongly join the two.
        subMeshes[1].firstByte = 8;
        subMeshes[1].triangleListFirstByte = 300;
        const BatchedDrawItem items[2] = {{0, 0}, {0, 1}};
        DrawStaticBatch(*device, Matrix4x4f::identity, subMeshes.data(), 2, MeshDrawBuffers(), items, 2, 2);
        ASSERT_EQ(1u, device->draws.size());
        ASSERT_EQ(2u, device->draws[0].ranges.size());
        // The triangulated copies are what gets drawn, hence the triangle topology and the offsets
        // 100 and 300.
        EXPECT_EQ(kPrimitiveTriangles, device->draws[0].ranges[0].topology);
        EXPECT_EQ(100u, device->draws[0].ranges[0].firstIndexByte);
        EXPECT_EQ(300u, device->draws[0].ranges[1].firstIndexByte);

        // Copies laid out back to back do share a range.
        subMeshes[1].triangleListFirstByte = 112;
        DrawStaticBatch(*device, Matrix4x4f::identity, subMeshes.data(), 2, MeshDrawBuffers(), items, 2, 2);
        // The device keeps the earlier draw, so the second call is found at index 1, with 6 + 6
        // indices in one range.
        ASSERT_EQ(2u, device->draws.size());
        ASSERT_EQ(1u, device->draws[1].ranges.size());
        EXPECT_EQ(12u, device->draws[1].ranges[0].indexCount);
    }
}
