/*
 * Runs mesh uploads against a test device that keeps buffer contents in plain memory, and checks
 * which buffers are made, updated or deleted and when. A test builds a small mesh through the
 * fixture, triggers an upload directly or by asking for draw or skin buffers, and then compares
 * the device's records with the mesh's state. Dirty flags carry control between the steps:
 * changing a mesh and reporting the change sets them, an upload clears them, and a clean mesh
 * causes no device call. The fixture installs the device before the meshes exist and removes it
 * after they are deleted, so the buffer counts can be balanced at the end.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshLayer.h"
#include "Runtime/Graphics/Mesh/MeshServices.h"
#include "Runtime/Graphics/MeshVertexFormat.h"
#include "Runtime/Graphics/Tests/GraphicsTestSupport.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/EngineClassImplementation.h"

namespace
{
    // Counts in-place updates besides what the buffer device records.
    class UploadDevice : public BufferTestDevice
    {
    public:
        // Holds one entry per update call in call order, so a test can check both which buffers
        // were rewritten and in what sequence. The pointers are not owned.
        std::vector<GfxBuffer*> updated;
        int sharedDataReleases = 0;
        // The copy length comes from the buffer's own storage and the size argument is ignored, so
        // the data must cover the full size the buffer was created with.
        void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t) override
        {
            updated.push_back(buffer);
            Buffer* memory = static_cast<Buffer*>(buffer);
            std::memcpy(memory->bytes.data(), data, memory->bytes.size());
        }
        void ReleaseSharedMeshData(SharedMeshData*) override { ++sharedDataReleases; }
    };

    // Installs the device for one test; meshes made through it are deleted before the device goes.
    class MeshUploadTest : public ::testing::Test
    {
    protected:
        void SetUp() override { SetGfxDeviceForTests(&device); }
        void TearDown() override
        {
            // The meshes have to go while the test device is still installed, because deleting
            // them is what returns their buffers to it and makes the count below come out even.
            for (Mesh* mesh : meshes)
                DeleteEngineObject(mesh);
            // The created list keeps entries for buffers that are already gone, so it compares
            // with total deletions. A mesh whose index buffer was re-created once has three
            // created and one deleted before this loop, and three of both after it.
            EXPECT_EQ((int)device.created.size(), device.deleted) << "every device buffer is deleted with its mesh";
            SetGfxDeviceForTests(nullptr);
            // The capabilities are global and some tests change them, so they go back to their
            // defaults here; otherwise a later test would upload under another test's settings.
            GetGraphicsCaps() = GraphicsCaps();
        }

        // The fixture owns the mesh, and the reference stays good until TearDown. The name matters
        // to the abnormal-bounds test, whose expected log text quotes it.
        Mesh& NewMesh(const char* name = "Quad")
        {
            Mesh* mesh = CreateObjectOfType<Mesh>();
            mesh->SetName(name);
            meshes.push_back(mesh);
            return *mesh;
        }

        // n vertices at (v, 0, 0) and the indices as one sub-mesh of the topology.
        Mesh& MeshWith(uint32_t vertexCount, const std::vector<uint16_t>& indices, int topology = kMeshTopologyTriangles)
        {
            Mesh& mesh = NewMesh();
            mesh.ResizeVertices(vertexCount, 1u << kShaderChannelVertex);
            uint32_t stride = 0;
            // Yields the address of vertex 0's position and writes the byte distance between
            // vertices into stride, which the loop below uses to step.
            uint8_t* p = mesh.GetChannelPointerChecked(kShaderChannelVertex, kChannelFormatFloat, 3, stride);
            for (uint32_t v = 0; v < vertexCount; ++v)
            {
                const float position[3] = {(float)v, 0.0f, 0.0f};
                std::memcpy(p + v * stride, position, sizeof(position));
            }
            SharedMeshData& shared = mesh.GetWritableSharedData();
            // Indices are 16-bit, hence two bytes each. The resize leaves the bytes undefined, so
            // the copy must follow before anything reads them.
            shared.m_IndexBuffer.resize_uninitialized(indices.size() * 2);
            // An empty vector may hand out a null pointer, and memcpy must not be given one even
            // for zero bytes.
            if (!indices.empty())
                std::memcpy(shared.m_IndexBuffer.data(), indices.data(), indices.size() * 2);
            shared.m_SubMeshes[0] = SubMesh();
            shared.m_SubMeshes[0].indexCount = (uint32_t)indices.size();
            shared.m_SubMeshes[0].topology = topology;
            shared.m_SubMeshes[0].vertexCount = vertexCount;
            // Has to run after the positions and the sub-mesh are in place, since the upload looks
            // at the bounds and refuses a mesh whose bounds are not finite.
            mesh.RecalculateBounds();
            // The writes above went straight into the mesh's memory, so the changed channel and
            // the index change are reported here. This leaves the mesh filled but not uploaded,
            // and the test chooses what triggers the upload.
            mesh.NotifyMeshModified(1u << kShaderChannelVertex, true);
            return mesh;
        }

        std::vector<uint16_t> IndexBufferContents(const Mesh& mesh) const
        {
            // Reads what reached the device, not the mesh's CPU copy, so triangle lists appended
            // during the upload show up. The mesh must have been uploaded already, as its buffer
            // record is dereferenced without a check.
            const auto* buffer = static_cast<const BufferTestDevice::Buffer*>(mesh.GetMeshBuffers()->indexBuffer);
            std::vector<uint16_t> indices(buffer->bytes.size() / 2);
            std::memcpy(indices.data(), buffer->bytes.data(), buffer->bytes.size());
            return indices;
        }

        // A member of the fixture, which the framework constructs anew for each test, so the
        // records and counters start out empty.
        UploadDevice device;
        std::vector<Mesh*> meshes;
    };

    TEST_F(MeshUploadTest, AQuadMakesOneVertexAndOneIndexBufferAndDrawsSixIndices)
    {
        Mesh& mesh = MeshWith(4, {0, 1, 2, 0, 2, 3});
        mesh.UploadMeshData(false);

        ASSERT_EQ(2u, device.created.size());
        EXPECT_EQ(kGfxBufferTargetVertex, device.created[0].target);
        // Four vertices of one three-float position, 12 bytes each, make 48 bytes. The vertex
        // buffer is created before the index buffer, which the positions in the created list rely
        // on.
        EXPECT_EQ(4u * 12u, device.created[0].size);
        EXPECT_EQ(12, device.created[0].stride);
        EXPECT_EQ(kGfxBufferTargetIndex, device.created[1].target);
        EXPECT_EQ(12u, device.created[1].size);
        EXPECT_EQ(2, device.created[1].stride);
        EXPECT_EQ(1, device.sharedDataReleases);
        // Both flags must be down after an upload, since they decide whether the next one does any
        // work.
        EXPECT_EQ(0, mesh.GetDirtyFlags() & (kMeshVerticesDirty | kMeshIndicesDirty));
        EXPECT_EQ(1, mesh.GetSharedData().GetRefCount()) << "the device's reference is given back";

        MeshDrawBuffers draw;
        ASSERT_TRUE(mesh.GetMeshBuffers(draw, 1u << kShaderChannelVertex));
        EXPECT_EQ(mesh.GetMeshBuffers()->indexBuffer, draw.indexBuffer);
        ASSERT_EQ(1, draw.streamCount);
        EXPECT_EQ(12u, draw.streams[0].stride);
        EXPECT_NE(nullptr, draw.vertexDeclaration);
        const MeshSubMeshDrawRange range = mesh.GetSubMeshDrawRange(0, false);
        EXPECT_EQ(6u, range.indexCount);

        // Readable: the CPU copy stays.
        EXPECT_EQ(4u, mesh.GetVertexCount());
        EXPECT_NE(nullptr, mesh.GetVertexData().GetDataPtr());
    }

    TEST_F(MeshUploadTest, QuadAndStripSubMeshesGetTriangleListsBehindTheIndices)
    {
        struct Case
        {
            int topology;
            std::vector<uint16_t> indices;
            std::vector<uint16_t> triangles;
        };
        // A quad a b c d becomes a b c and a c d, and indices left over after the last full quad
        // are dropped: six indices give one quad, and 4 and 5 go unused. In a strip, each second
        // triangle swaps its first two indices to keep the winding, so 1 2 3 turns into 2 1 3.
        // Strip triangles that repeat an index are left out, so 0 1 1 2 yields nothing.
        const Case cases[] = {
            {kMeshTopologyQuads, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
            {kMeshTopologyQuads, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 0, 2, 3}},
            {kMeshTopologyTriangleStrip, {0, 1, 2, 3, 4}, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
            {kMeshTopologyTriangleStrip, {0, 1, 1, 2}, {}},
        };
        for (const Case& test : cases)
        {
            Mesh& mesh = MeshWith(8, test.indices, test.topology);
            mesh.UploadBuffers();
            const SubMesh& subMesh = mesh.GetSubMesh(0);
            // The list starts right behind the mesh's own indices: eight quad indices put it at
            // byte 16, and its twelve entries bring the buffer to 40 bytes. The offset is set even
            // when the list is empty.
            EXPECT_EQ(test.indices.size() * 2, subMesh.triangleListFirstByte);
            EXPECT_EQ(test.triangles.size(), subMesh.triangleListIndexCount);
            std::vector<uint16_t> expected = test.indices;
            expected.insert(expected.end(), test.triangles.begin(), test.triangles.end());
            EXPECT_EQ(expected, IndexBufferContents(mesh));
            // The mesh's own indices are unchanged.
            EXPECT_EQ(test.indices.size() * 2, mesh.GetSharedData().m_IndexBuffer.size());
        }
    }

    TEST_F(MeshUploadTest, AbnormalBoundsLogTheErrorClearTheMeshAndUploadNothing)
    {
        GraphicsLogCapture log;
        Mesh& mesh = MeshWith(4, {0, 1, 2});
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // The vertex positions stay finite; only the stored bounds are spoiled. The upload is
        // therefore shown to judge the mesh by its bounds. This must come after MeshWith, which
        // computes proper ones.
        mesh.SetLocalAABB(AABB(Vector3f(nan, 0, 0), Vector3f(1, 1, 1)));
        mesh.UploadMeshData(false);

        EXPECT_TRUE(log.Contains("Mesh 'Quad': abnormal mesh bounds - most likely it has some invalid vertices (+/-inifinity or NANs)"));
        EXPECT_TRUE(device.created.empty());
        EXPECT_EQ(0u, mesh.GetVertexCount());
        EXPECT_EQ(1u << kShaderChannelVertex, mesh.GetAvailableChannels()) << "the layout stays";
        // The bounds go back to zero along with the vertices, so the NaN does not stay in the
        // mesh.
        EXPECT_EQ(0.0f, mesh.GetLocalAABB().m_Center.x);
        EXPECT_EQ(0.0f, mesh.GetLocalAABB().m_Extent.x);
        MeshDrawBuffers draw;
        EXPECT_FALSE(mesh.GetMeshBuffers(draw, 1u << kShaderChannelVertex));
    }

    TEST_F(MeshUploadTest, OnlyWhatChangedIsUploadedAgain)
    {
        Mesh& mesh = MeshWith(4, {0, 1, 2, 0, 2, 3});
        mesh.UploadBuffers();
        ASSERT_EQ(2u, device.created.size());

        // Unchanged: no device call at all.
        mesh.UploadMeshData(false);
        EXPECT_EQ(2u, device.created.size());
        EXPECT_TRUE(device.updated.empty());
        EXPECT_EQ(1, device.sharedDataReleases);

        // An index change re-creates only the index buffer (static usage).
        GfxBuffer* vertexBuffer = mesh.GetMeshBuffers()->streams[0].buffer;
        // An empty channel mask with the index flag set marks the indices alone as changed, so the
        // vertex buffer must survive the next upload.
        mesh.NotifyMeshModified(0, true);
        mesh.UploadBuffers();
        ASSERT_EQ(3u, device.created.size());
        EXPECT_EQ(kGfxBufferTargetIndex, device.created[2].target);
        // The one deletion is the replaced index buffer, since no other reference kept the old one
        // in use.
        EXPECT_EQ(1, device.deleted);
        EXPECT_EQ(vertexBuffer, mesh.GetMeshBuffers()->streams[0].buffer);

        // Dynamic buffers with an unchanged descriptor are updated in place.
        Mesh& dynamic = MeshWith(4, {0, 1, 2});
        // Set before the first upload, so that the buffers are created as dynamic ones and can
        // take later changes in place.
        dynamic.MarkDynamic();
        dynamic.UploadBuffers();
        const size_t createdBefore = device.created.size();
        dynamic.NotifyMeshModified(1u << kShaderChannelVertex, true);
        dynamic.UploadBuffers();
        EXPECT_EQ(createdBefore, device.created.size());
        // No update was recorded before this point, so the list must hold exactly these two, with
        // vertices ahead of indices.
        EXPECT_EQ((std::vector<GfxBuffer*>{dynamic.GetMeshBuffers()->streams[0].buffer, dynamic.GetMeshBuffers()->indexBuffer}), device.updated);
    }

    TEST_F(MeshUploadTest, NodesKeepDrawingTheirBuffersAfterAReupload)
    {
        Mesh& mesh = MeshWith(4, {0, 1, 2});
        mesh.UploadBuffers();
        MeshBuffers* held = mesh.GetMeshBuffers();
        // With this reference the record has two owners, which is what makes the next upload leave
        // it alone and build another one.
        held->AddRef();  // a render node's reference
        GfxBuffer* heldIndex = held->indexBuffer;

        mesh.NotifyMeshModified(0, true);
        mesh.UploadBuffers();
        EXPECT_NE(held, mesh.GetMeshBuffers()) << "the mesh moves to a fresh record";
        EXPECT_EQ(heldIndex, held->indexBuffer) << "the node's record is untouched";
        // The vertices did not change, so both records share one vertex buffer, and it has to
        // outlive the release of the older record.
        EXPECT_EQ(held->streams[0].buffer, mesh.GetMeshBuffers()->streams[0].buffer);
        // The mesh has let go of the old record, so only the reference taken above remains, and
        // the release below is the last one. Without that release the old index buffer would still
        // be alive when TearDown compares the counts.
        EXPECT_EQ(1, held->GetRefCount());
        held->Release();
    }

    TEST_F(MeshUploadTest, ANonReadableMeshFreesItsCPUCopyUnlessKeptOrSkinned)
    {
        Mesh& plain = MeshWith(4, {0, 1, 2});
        plain.UploadMeshData(true);
        EXPECT_FALSE(plain.IsReadable());
        EXPECT_EQ(nullptr, plain.GetVertexData().GetDataPtr());
        EXPECT_EQ(4u, plain.GetVertexCount()) << "the layout and count stay";
        EXPECT_TRUE(plain.GetSharedData().m_IndexBuffer.empty());
        // The sub-mesh description outlives the index bytes, so draw ranges can still be worked
        // out without the CPU copy.
        EXPECT_EQ(3u, plain.GetSubMesh(0).indexCount);
        // Not readable and not keeping vertices: no lazy upload, the buffers are still handed out.
        MeshDrawBuffers draw;
        EXPECT_TRUE(plain.GetMeshBuffers(draw, 1u << kShaderChannelVertex));

        Mesh& kept = MeshWith(4, {0, 1, 2});
        kept.SetKeepVertices(true);
        kept.SetKeepIndices(true);
        kept.UploadMeshData(true);
        EXPECT_NE(nullptr, kept.GetVertexData().GetDataPtr());
        // Three 16-bit indices take six bytes; the size here is in bytes, not in indices.
        EXPECT_EQ(6u, kept.GetSharedData().m_IndexBuffer.size());

        Mesh& skinned = MeshWith(4, {0, 1, 2});
        // Having one weight entry per vertex is enough to count as skinned; the values in them
        // play no part here.
        skinned.GetWritableSharedData().m_BoneWeights.resize_initialized(4, BoneWeights4());
        skinned.UploadMeshData(true);
        EXPECT_NE(nullptr, skinned.GetVertexData().GetDataPtr());
        EXPECT_EQ(6u, skinned.GetSharedData().m_IndexBuffer.size());
    }

    TEST_F(MeshUploadTest, AChannelTheDeviceCannotFetchBecomesFloat)
    {
        GraphicsLogCapture log;
        Mesh& mesh = MeshWith(3, {0, 1, 2});
        mesh.AddChannel(kShaderChannelTexCoord1, kChannelFormatSNorm8, 1);
        mesh.AddChannel(kShaderChannelNormal, kChannelFormatSNorm8, 3);
        uint32_t stride = 0;
        // Asked for after both channels are added, because adding a channel changes the vertex
        // layout and with it the offsets and the stride.
        int8_t* uv = reinterpret_cast<int8_t*>(mesh.GetChannelPointerChecked(kShaderChannelTexCoord1, kChannelFormatSNorm8, 1, stride));
        // The pointer is to single bytes, so indexing by the stride lands on the second vertex.
        // 127 is the largest signed normalised byte and stands for 1.0, the value expected after
        // the conversion.
        uv[stride] = 127;  // vertex 1
        // Bit d - 1 stands for dimension d, so 0xA, with bits 1 and 3 set, rules out the one- and
        // three-component channels added above.
        GetGraphicsCaps().vertexFormatDimensionMasks[kChannelFormatSNorm8] = 0xA;  // dimensions 2 and 4
        mesh.ValidateVertexFormats();
        EXPECT_EQ("", log.Text());
        const VertexData& data = mesh.GetVertexData();
        EXPECT_EQ(kChannelFormatFloat, data.GetChannel(kShaderChannelTexCoord1).format);
        EXPECT_EQ(1u, data.GetChannel(kShaderChannelTexCoord1).GetDimension());
        EXPECT_EQ(kChannelFormatFloat, data.GetChannel(kShaderChannelNormal).format);
        EXPECT_EQ(3u, data.GetChannel(kShaderChannelNormal).GetDimension());
        EXPECT_EQ(kChannelFormatFloat, data.GetChannel(kShaderChannelVertex).format);
        EXPECT_NE(0, mesh.GetDirtyFlags() & kMeshVerticesDirty);
        // The conversion widened the channels, so the earlier pointer and stride no longer
        // describe the data and both are fetched again.
        const float* converted = reinterpret_cast<const float*>(mesh.GetChannelPointerChecked(kShaderChannelTexCoord1, kChannelFormatFloat, 1, stride));
        ASSERT_NE(nullptr, converted);
        EXPECT_FLOAT_EQ(1.0f, *reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(converted) + stride));
    }

    TEST_F(MeshUploadTest, DrawBuffersStopAtFourStreams)
    {
        Mesh& mesh = MeshWith(3, {0, 1, 2});
        Mesh& other = MeshWith(3, {0, 1, 2});
        mesh.UploadBuffers();
        other.UploadBuffers();
        MeshDrawBuffers draw;
        // The loop below uses the count as its write position, so it has to start from zero.
        draw.streamCount = 0;
        // Three streams already in the record: the mesh's own fills the fourth slot, nothing more.
        for (int i = 0; i < 3; ++i)
            draw.streams[draw.streamCount++] = other.GetMeshBuffers()->streams[0];
        ASSERT_TRUE(mesh.GetMeshBuffers(draw, 1u << kShaderChannelVertex, &other, true));
        EXPECT_EQ(4, draw.streamCount);
        EXPECT_EQ(mesh.GetMeshBuffers()->streams[0].buffer, draw.streams[3].buffer);

        // The required colour needs the default stream, which has no room behind four streams.
        MeshDrawBuffers full;
        // MeshWith makes positions only, so neither mesh can supply the colour and a further
        // stream has to.
        ASSERT_TRUE(mesh.GetMeshBuffers(full, (1u << kShaderChannelVertex) | (1u << kShaderChannelColor), &other));
        EXPECT_EQ(3, full.streamCount) << "own stream, the other mesh's, the default stream";
    }

    TEST_F(MeshUploadTest, ALoadedMeshUploadsWhenItWakesThroughTheLayer)
    {
        // The services are global. They are saved before the layer is installed and put back at
        // the end, so that later tests in the same process see what was there before.
        const MeshServices saved = GetMeshServices();
        InstallMeshLayer();
        Mesh& mesh = MeshWith(4, {0, 1, 2});
        // Must precede the wake-up, as the readable flag decides whether the CPU copy is freed
        // once the buffers exist.
        mesh.SetIsReadable(false);
        mesh.AwakeAfterLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(2u, device.created.size());
        EXPECT_EQ(nullptr, mesh.GetVertexData().GetDataPtr());
        InstallMeshServices(saved);
    }

    // Two vertices on bones 0 and 1 (weights 0.25 and 0.5 on the first, so the two-bone form shows
    // its renormalising).
    void PrepSkinWeights(Mesh& mesh)
    {
        BoneWeights4 weights[4];
        weights[0].weight[0] = 0.25f;
        weights[0].weight[1] = 0.5f;
        weights[0].boneIndex[1] = 1;
        for (int v = 1; v < 4; ++v)
            weights[v].weight[0] = 1.0f;
        // A failed ASSERT in a helper ends only the helper, so the calling test would still run
        // on.
        ASSERT_TRUE(mesh.SetBoneWeights(weights, 4));
    }

    TEST_F(MeshUploadTest, SkinBuffersAreBuiltOnFirstRequestAndDroppedAtReupload)
    {
        Mesh& unskinned = MeshWith(4, {0, 1, 2});
        EXPECT_EQ(nullptr, unskinned.GetSkinBuffer(4)) << "no bone weights";

        Mesh& mesh = MeshWith(4, {0, 1, 2});
        PrepSkinWeights(mesh);
        // Influences come in forms of one, two or four bones; a request for three gets null and
        // does not fall back to a neighbouring form.
        EXPECT_EQ(nullptr, mesh.GetSkinBuffer(3));
        const size_t before = device.created.size();
        GfxBuffer* four = mesh.GetSkinBuffer(4);
        ASSERT_NE(nullptr, four);
        ASSERT_EQ(before + 3, device.created.size()) << "the pending upload (vertices, indices), then the skin buffer";
        // This refers into the device's list, so it is read before the two-bone request below adds
        // another entry.
        const GfxBufferDesc& desc = device.created.back();
        EXPECT_EQ(kGfxBufferTargetVertex, desc.target);
        EXPECT_EQ(32, desc.stride);
        EXPECT_EQ(4u * 32u, desc.size);
        EXPECT_EQ(0, desc.usage);
        EXPECT_EQ(0u, desc.computeBufferID.id);
        // The four-bone form is a plain copy of the mesh's weights, 4 vertices of 32 bytes, so the
        // first vertex keeps its sum of 0.75.
        EXPECT_EQ(0, std::memcmp(static_cast<BufferTestDevice::Buffer*>(four)->bytes.data(), mesh.GetSharedData().m_BoneWeights.data(), 128));
        EXPECT_EQ(four, mesh.GetSkinBuffer(4)) << "cached";

        GfxBuffer* two = mesh.GetSkinBuffer(2);
        ASSERT_NE(nullptr, two);
        EXPECT_EQ(16, device.created.back().stride);
        float firstTwo[2];
        // The two weights lead each 16-byte entry. The first vertex has 0.25 and 0.5, which
        // divided by their sum of 0.75 give 1/3 and 2/3.
        std::memcpy(firstTwo, static_cast<BufferTestDevice::Buffer*>(two)->bytes.data(), 8);
        EXPECT_FLOAT_EQ(1.0f / 3.0f, firstTwo[0]);
        EXPECT_FLOAT_EQ(2.0f / 3.0f, firstTwo[1]);
        ASSERT_NE(nullptr, mesh.GetSkinBuffer(1));
        // With one bone per vertex an entry is just a 4-byte bone index, with no weight stored.
        EXPECT_EQ(4, device.created.back().stride);

        // New vertices: the next request uploads them, which drops all three.
        const int deleted = device.deleted;
        mesh.NotifyMeshModified(1u << kShaderChannelVertex, false);
        ASSERT_NE(nullptr, mesh.GetSkinBuffer(4));
        // A lower bound, because the vertex buffer being replaced may be deleted as well as the
        // three skin buffers.
        EXPECT_GE(device.deleted, deleted + 3);
        EXPECT_EQ(32, device.created.back().stride);
        // Cleared skinning caches drop them too.
        const int deletedAgain = device.deleted;
        mesh.ClearSkinningCaches();
        // Only the four-bone buffer was built again after the reupload, so exactly one is left to
        // drop.
        EXPECT_EQ(deletedAgain + 1, device.deleted);
    }

    TEST_F(MeshUploadTest, ComputeSkinningGivesSkinnedStreamsAndSkinBuffersRawAccess)
    {
        GetGraphicsCaps().features.hasComputeSkinning = true;
        GetGraphicsCaps().shaderCaps |= kShaderCapsCompute;
        Mesh& mesh = MeshWith(4, {0, 1, 2});
        // The weights have to be there before the upload, because a buffer's target is fixed when
        // it is created and depends on whether the mesh is skinned.
        PrepSkinWeights(mesh);
        mesh.UploadMeshData(false);
        ASSERT_GE(device.created.size(), 1u);
        EXPECT_EQ(kGfxBufferTargetVertex | kGfxBufferTargetStructured, device.created[0].target);
        EXPECT_NE(0u, device.created[0].computeBufferID.id);
        ASSERT_NE(nullptr, mesh.GetSkinBuffer(4));
        // Unlike the vertex stream, the skin buffer gives up the vertex target here and is bound
        // as a structured buffer only.
        EXPECT_EQ(kGfxBufferTargetStructured, device.created.back().target);
        EXPECT_NE(0u, device.created.back().computeBufferID.id);

        // Compute skinning without compute shaders is not in use.
        GetGraphicsCaps().shaderCaps &= ~kShaderCapsCompute;
        Mesh& other = MeshWith(4, {0, 1, 2});
        PrepSkinWeights(other);
        // Marks where the next mesh's buffers begin in the list, so its vertex buffer can be found
        // behind those of the first mesh.
        const size_t first = device.created.size();
        other.UploadMeshData(false);
        ASSERT_GT(device.created.size(), first);
        EXPECT_EQ(kGfxBufferTargetVertex, device.created[first].target);
        EXPECT_EQ(0u, device.created[first].computeBufferID.id);
    }
}
