// The canvas vertex layout and buffer pair, and the geometry write: transforms, colours in both colour
// spaces, default channels, disabled items and indices re-based per batch.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Modules/UI/CanvasBatching.h"
#include "Modules/UI/CanvasGeometry.h"
#include "Modules/UI/Tests/CanvasBatchingTestSupport.h"
#include "Runtime/Graphics/VertexData.h"

namespace canvas_batching_test
{
    class CanvasGeometryTest : public CanvasBatchingFixture
    {
    };

    TEST(CanvasVertexLayoutTest, StrideAndChannelMaskFollowTheAdditionalChannels)
    {
        const struct
        {
            int32_t bits;
            int32_t stride;
            uint32_t mask;
        } cases[] = {
            {0, 24, 0x19},                                                  // position, colour, uv0
            {kCanvasChannelNormal | kCanvasChannelTangent, 52, 0x1F},       // + normal, tangent
            {kCanvasChannelUV2, 32, 0x19 | (1u << kShaderChannelTexCoord2)},
            {0x1F, 76, 0xFF},
        };
        for (const auto& c : cases)
        {
            EXPECT_EQ(c.stride, GetCanvasVertexStride(c.bits)) << c.bits;
            EXPECT_EQ(c.mask, GetCanvasVertexChannelMask(c.bits)) << c.bits;
        }
    }

    // The pair is kept while it is large enough and held only by its canvas; growing either count, or
    // sharing it, gets a new one; 0 vertices and 0 indices make none.
    TEST_F(CanvasGeometryTest, BuffersAreKeptOnShrinkingAndRenewedOnGrowing)
    {
        CanvasBatchOutput output;
        CanvasBuffers::Prepare(output, 100, 150, 0);
        ASSERT_NE(nullptr, output.buffers);
        ASSERT_EQ(2u, device.created.size());
        EXPECT_EQ(2400u, device.created[0].size);
        EXPECT_EQ(300u, device.created[1].size);
        EXPECT_EQ(0x19, output.channelMask);
        CanvasBuffers* first = output.buffers;

        CanvasBuffers::Prepare(output, 10, 15, 0);
        EXPECT_EQ(first, output.buffers);
        EXPECT_EQ(2u, device.created.size());

        CanvasBuffers::Prepare(output, 100, 151, 0);
        EXPECT_NE(nullptr, output.buffers);
        EXPECT_EQ(4u, device.created.size());
        EXPECT_EQ(2, device.deleted);

        // Wider vertices need more bytes than the pair holds.
        CanvasBuffers::Prepare(output, 100, 151, 0x1F);
        EXPECT_EQ(6u, device.created.size());
        EXPECT_EQ(7600u, device.created[4].size);

        // Held elsewhere too: the canvas lets go of it and makes its own.
        CanvasBuffers* shared = output.buffers;
        shared->AddRef();
        CanvasBuffers::Prepare(output, 1, 1, 0);
        EXPECT_NE(shared, output.buffers);
        EXPECT_EQ(8u, device.created.size());
        EXPECT_EQ(4, device.deleted);
        shared->Release();
        EXPECT_EQ(6, device.deleted);

        // Nothing to hold: a pair that exists is kept (shrinking), none is made.
        CanvasBuffers* kept = output.buffers;
        CanvasBuffers::Prepare(output, 0, 0, 0);
        EXPECT_EQ(kept, output.buffers);
        CanvasBatchOutput empty;
        CanvasBuffers::Prepare(empty, 0, 0, 0);
        EXPECT_EQ(nullptr, empty.buffers);
        EXPECT_EQ(8u, device.created.size());

        // One count 0 still makes a pair, its empty buffer one byte long.
        CanvasBuffers::Prepare(empty, 4, 0, 0);
        ASSERT_NE(nullptr, empty.buffers);
        EXPECT_EQ(1u, device.created.back().size);
    }

    // Colours: gamma keeps the 8-bit values; linear converts r, g, b (0 and 255 stay) and keeps alpha;
    // float colours are converted to bytes first; the item colour tints.
    TEST_F(CanvasGeometryTest, ColoursAreKeptInGammaAndConvertedInLinearSpace)
    {
        const ColorRGBAf meshColor(1.0f, 128.0f / 255.0f, 0.0f, 128.0f / 255.0f);
        const struct
        {
            bool floatColors;
            bool linear;
            ColorRGBAf tint;
            uint8_t expected[4];
        } cases[] = {
            {false, false, ColorRGBAf(1, 1, 1, 1), {255, 128, 0, 128}},
            {true, false, ColorRGBAf(1, 1, 1, 1), {255, 128, 0, 128}},
            {false, true, ColorRGBAf(1, 1, 1, 1), {255, 55, 0, 128}},
            {false, false, ColorRGBAf(0.5f, 1, 1, 0.5f), {128, 128, 0, 64}},
        };
        for (const auto& c : cases)
        {
            SharedMeshData* mesh = MakeQuadMesh({Rectf(0, 0, 1, 1)}, meshColor, c.floatColors);
            CanvasGeometryItem item;
            item.meshData = mesh;
            item.vertexCount = 4;
            item.indexCount = 6;
            item.color = c.tint;
            item.enabled = 1;
            std::vector<WrittenVertex> vertices(4);
            std::vector<uint16_t> indices(6);
            WriteCanvasGeometry(&item, 1, vertices.data(), indices.data(), c.linear, 0, 24);
            const uint8_t written[4] = {vertices[2].r, vertices[2].g, vertices[2].b, vertices[2].a};
            EXPECT_EQ(0, std::memcmp(c.expected, written, 4)) << int(written[0]) << " " << int(written[1]) << " " << int(written[2]) << " "
                                                              << int(written[3]);
            mesh->Release();
        }
        EXPECT_EQ(0.0f, CanvasGammaToLinear(0.0f));
        EXPECT_EQ(1.0f, CanvasGammaToLinear(1.0f));
        EXPECT_FLOAT_EQ(0.04f / 12.92f, CanvasGammaToLinear(0.04f));
    }

    // A disabled item writes nothing and takes no room; indices are re-based on the item's place in the
    // output and its batch's base vertex.
    TEST_F(CanvasGeometryTest, DisabledItemsWriteNothingAndIndicesAreRebasedPerBatch)
    {
        SharedMeshData* mesh = MakeQuadMesh({Rectf(0, 0, 1, 1), Rectf(10, 0, 1, 1), Rectf(20, 0, 1, 1)});
        CanvasGeometryItem items[3];
        for (int i = 0; i < 3; ++i)
        {
            items[i].meshData = mesh;
            items[i].firstVertex = mesh->m_SubMeshes[size_t(i)].firstVertex;
            items[i].vertexCount = 4;
            items[i].indexByteOffset = mesh->m_SubMeshes[size_t(i)].firstByte;
            items[i].indexCount = 6;
            items[i].enabled = 1;
        }
        items[1].enabled = 0;
        items[2].indexBias = 4;  // the third quad opens a second batch after the first quad
        items[2].transform.SetTranslate(Vector3f(0, 5, 0));
        std::vector<WrittenVertex> vertices(12);
        std::memset(vertices.data(), 0xAB, vertices.size() * sizeof(WrittenVertex));
        std::vector<uint16_t> indices(18, 0xABAB);
        WriteCanvasGeometry(items, 3, vertices.data(), indices.data(), false, 0, 24);

        EXPECT_EQ(0.0f, vertices[0].x);
        EXPECT_EQ(20.0f, vertices[4].x);  // the third quad follows the first
        EXPECT_EQ(5.0f, vertices[4].y);
        EXPECT_EQ(1.0f, vertices[6].u);
        EXPECT_EQ(0xAB, vertices[8].r);  // nothing after
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 0, 1, 2, 2, 3, 0}), std::vector<uint16_t>(indices.begin(), indices.begin() + 12));
        EXPECT_EQ(0xABAB, indices[12]);
        mesh->Release();
    }

    // All five extra channels: a mesh without normals, tangents or extra uvs gets the defaults, the
    // normal and tangent turned by the item's matrix and the position moved by it.
    TEST_F(CanvasGeometryTest, ExtraChannelsGetTransformedValuesOrDefaults)
    {
        SharedMeshData* mesh = MakeQuadMesh({Rectf(1, 1, 1, 1)});
        CanvasGeometryItem item;
        item.meshData = mesh;
        item.vertexCount = 4;
        item.indexCount = 6;
        item.enabled = 1;
        item.transform.SetIdentity();
        item.transform.Get(0, 0) = 0.0f;  // 90 degrees about z: x -> y, y -> -x
        item.transform.Get(1, 0) = 1.0f;
        item.transform.Get(0, 1) = -1.0f;
        item.transform.Get(1, 1) = 0.0f;
        item.transform.Get(0, 3) = 5.0f;
        std::vector<float> out(4 * 76 / 4);
        std::vector<uint16_t> indices(6);
        WriteCanvasGeometry(&item, 1, out.data(), indices.data(), false, 0x1F, 76);
        // Vertex 0: position (1, 1, 0) -> (4, 1, 0); normal (0, 0, -1); tangent (1, 0, 0) -> (0, 1, 0), w -1.
        const float* v = out.data();
        EXPECT_EQ(4.0f, v[0]);
        EXPECT_EQ(1.0f, v[1]);
        EXPECT_EQ(-1.0f, v[5]);
        EXPECT_EQ(0.0f, v[6]);
        EXPECT_EQ(1.0f, v[7]);
        EXPECT_EQ(-1.0f, v[9]);
        uint8_t color[4];
        std::memcpy(color, v + 10, 4);
        EXPECT_EQ(255, color[0]);
        EXPECT_EQ(0.0f, v[11]);  // uv0 of the lower-left corner
        for (int k = 13; k < 19; ++k)
            EXPECT_EQ(0.0f, v[k]) << k;  // uv1..uv3 missing
        EXPECT_EQ(1.0f, out[19 + 12]);   // vertex 1's uv0.y
        mesh->Release();
    }

    // Without mapped memory the job writes nothing and still gives back every reference it held.
    TEST_F(CanvasGeometryTest, AJobWithoutMemoryReleasesItsMeshes)
    {
        SharedMeshData* mesh = MakeQuadMesh({Rectf(0, 0, 1, 1)});
        CanvasGeometryJobData* data = CanvasGeometryJob::CreateJobData(2);
        for (int i = 0; i < 2; ++i)
        {
            mesh->AddRef();
            data->list->items[i].meshData = mesh;
            data->list->items[i].vertexCount = 4;
            data->list->items[i].indexCount = 6;
            data->list->items[i].enabled = 1;
        }
        EXPECT_EQ(3, mesh->GetRefCount());
        CanvasGeometryJob::Run(&data->device);
        EXPECT_EQ(1, mesh->GetRefCount());
        mesh->Release();
    }
}
