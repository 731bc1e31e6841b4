/*
 * Checks dynamic batching at three levels: joining index lists, moving vertices into a shared
 * layout, and a whole begin, add and end run on a test device. The index tests go through a helper
 * that also compares the predicted index count with the written one. The vertex and device tests
 * share a source builder for interleaved positions and normals, and the device test reads back the
 * recorded draw and the frame statistics.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace dynamic_batching_tests
{
    // Each mesh is a list of indices with the signed offset added to them. Meshes are written one
    // behind another into a 64-entry buffer, so a case must stay within 64 indices in all.
    std::vector<uint16_t> Write(const std::vector<std::pair<std::vector<uint16_t>, int32_t>>& meshes, GfxPrimitiveType topology)
    {
        std::vector<uint16_t> out(64, 0xFFFF);
        uint32_t written = 0;
        bool first = true;
        for (const auto& mesh : meshes)
        {
            const uint32_t expected = GetBatchIndexCount(topology, uint32_t(mesh.first.size()), first);
            const uint32_t n = WriteBatchIndices(out.data() + written, mesh.first.data(), uint32_t(mesh.first.size()), topology, mesh.second, first);
            EXPECT_EQ(expected, n);
            written += n;
            // Later meshes may need joining indices, which changes both the predicted and the
            // written count of a strip.
            first = false;
        }
        out.resize(written);
        return out;
    }

    TEST(BatchIndices, StripsAreJoinedAndMadeEven)
    {
        // A 5-index strip after another: two joining indices and its last index repeated.
        const std::vector<uint16_t> out = Write({{{0, 1, 2, 3}, 0}, {{0, 1, 2, 3, 4}, 4}}, kPrimitiveTriangleStrip);
        // The first strip gives 4 indices. The second adds 3 and 4 as the join, its own five moved
        // up to 4 through 8, and a repeated 8, so 2 + 5 + 1 = 8 and 12 in all.
        EXPECT_EQ(std::vector<uint16_t>({0, 1, 2, 3, 3, 4, 4, 5, 6, 7, 8, 8}), out);
        EXPECT_EQ(8u, GetBatchIndexCount(kPrimitiveTriangleStrip, 5, false));
    }

    TEST(BatchIndices, QuadsBecomeTrianglesAndListsAreRebased)
    {
        EXPECT_EQ(std::vector<uint16_t>({10, 11, 12, 10, 12, 13}), Write({{{0, 1, 2, 3}, 10}}, kPrimitiveQuads));
        // An offset may be negative: 5, 6, 7 with -2 become 3, 4, 5, following straight on from
        // the first list.
        EXPECT_EQ(std::vector<uint16_t>({0, 1, 2, 3, 4, 5}), Write({{{0, 1, 2}, 0}, {{5, 6, 7}, -2}}, kPrimitiveTriangles));
    }

    // Six floats per vertex give the 24-byte stride, with the normal 12 bytes in. The source holds
    // a bare pointer into the vector, so the vector must outlive it.
    BatchVertexSource PositionNormalSource(const std::vector<float>& vertices)
    {
        BatchVertexSource source;
        source.streams[0] = reinterpret_cast<const uint8_t*>(vertices.data());
        source.strides[0] = 24;
        source.channels[0] = {0, 0, 0, 3};
        source.channels[1] = {0, 12, 0, 3};
        return source;
    }

    TEST(BatchVertices, AreMovedIntoWorldSpaceWithDefaultsForMissingChannels)
    {
        const std::vector<float> vertices = {1, 2, 3, 0, 2, 0, /**/ 4, 5, 6, 0, 0, 1};
        const BatchVertexSource source = PositionNormalSource(vertices);
        // Shader reads position, normal, colour and the first texture coordinate.
        const uint32_t shader = 1 | 2 | 8 | 16;
        BatchVertexLayout layout;
        EXPECT_EQ(12u + 12 + 4 + 8, BuildBatchVertexLayout(layout, source.channels, 3, shader));
        EXPECT_EQ(24, layout.channels[3].offset);
        EXPECT_EQ(28, layout.channels[4].offset);
        // The mesh mask 3 covers position and normal, while the shader also asks for channels 3
        // and 4, hence the two fill flags.
        const uint32_t mode = GetBatchTransformMode(3, shader, 2);
        EXPECT_EQ(kBatchHasNormals | kBatchFillColor | kBatchFillTexCoord | kBatchRenormalize, mode);

        Matrix4x4f matrix;
        matrix.SetIdentity();
        matrix.m_Data[0] = 2.0f;   // scale x
        matrix.m_Data[13] = 10.0f; // move y
        std::vector<uint8_t> out(layout.stride * 2);
        TransformBatchVertices(matrix, source, 0, 2, layout, out.data(), mode);
        float values[9];
        std::memcpy(values, out.data(), 24);
        // The first vertex (1, 2, 3) becomes (1 * 2, 2 + 10, 3), and its normal of length 2 comes
        // out with length 1.
        EXPECT_EQ(2.0f, values[0]);
        EXPECT_EQ(12.0f, values[1]);
        EXPECT_EQ(1.0f, values[4]);  // the normal renormalised
        EXPECT_EQ(0xFFu, out[24]);
        std::memcpy(values, out.data() + layout.stride, 12);
        EXPECT_EQ(8.0f, values[0]);
        EXPECT_EQ(15.0f, values[1]);
    }

    struct BatchingDevice : BufferTestDevice
    {
        DynamicVBO* CreateDynamicVBO() override { return VELTO_NEW(GenericDynamicVBO, kMemGfxDevice, *this, 1, 0u, 0u); }
    };

    TEST(ImmediateDynamicBatching, DrawsTheMeshesAsOneChunkAndCountsThem)
    {
        BatchingDevice* device = new BatchingDevice;
        const std::vector<float> vertices = {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1};
        const BatchVertexSource source = PositionNormalSource(vertices);
        const uint16_t indices[3] = {0, 1, 2};
        BatchVertexLayout layout;
        const uint32_t stride = BuildBatchVertexLayout(layout, source.channels, 3, 3);
        // Two meshes of three vertices and three indices each account for both sixes.
        device->BeginDynamicBatching(3, 3, stride, nullptr, 6, 6, kPrimitiveTriangles);
        Matrix4x4f matrix;
        matrix.SetIdentity();
        device->DynamicBatchMesh(matrix, source, 0, 3, indices, 3);
        matrix.m_Data[12] = 5.0f;
        device->DynamicBatchMesh(matrix, source, 0, 3, indices, 3);
        device->EndDynamicBatching(0);
        ASSERT_EQ(1u, device->draws.size());
        const GfxDeviceStats& stats = device->GetFrameStats();
        EXPECT_EQ(1, stats.dynamicBatches);
        EXPECT_EQ(2, stats.dynamicBatchedMeshes);
        EXPECT_EQ(2, stats.dynamicBatchedPrimitives);
        EXPECT_EQ(6, stats.dynamicBatchedVertices);
        EXPECT_GE(stats.dynamicBatchingTime, 0.0);

        // The index buffer of the draw holds the second mesh rebased.
        const BufferTestDevice::Draw& draw = device->draws[0];
        ASSERT_NE(nullptr, draw.indexBuffer);
        const auto* indexBytes = static_cast<BufferTestDevice::Buffer*>(draw.indexBuffer)->bytes.data();
        uint16_t written[6];
        std::memcpy(written, indexBytes + draw.ranges[0].firstIndexByte, 12);
        // The second mesh follows three vertices, so its indices 0, 1, 2 are stored as 3, 4, 5.
        EXPECT_EQ(3, written[3]);
        EXPECT_EQ(5, written[5]);

        // Without a begin nothing is drawn.
        device->EndDynamicBatching(0);
        EXPECT_EQ(1u, device->draws.size());
        delete device;
    }
}
