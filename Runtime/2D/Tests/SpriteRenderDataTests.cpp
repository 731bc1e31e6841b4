// The render data of sprites: its defaults, the quad, copy on write of the mesh block against render
// nodes, texture-coordinate generation, the upload of the GPU buffers and the stored form.
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/2D/SpriteRenderData.h"
#include "Runtime/2D/SpriteTransferFields.h"
#include "Runtime/2D/Tests/SpriteDataTestSupport.h"
#include "Runtime/Graphics/Mesh/VertexDataTransfer.h"
#include "Runtime/Graphics/Tests/GraphicsTestSupport.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Serialize/TypeTree.h"

namespace render_data_tests
{
    using Floats = std::vector<float>;

    // The quad of a rectangle with its pivot at the centre of the rectangle plus the offset.
    Floats QuadPositions(float w, float h, float ox, float oy, float k)
    {
        // Corners run upper left, upper right, lower left, lower right, each with z = 0. For 100 x
        // 50 with offset (-50, -25) and k = 100 the first is ((-50 + 50) / 100, (25 + 25) / 100) =
        // (0, 0.5).
        return {(-w / 2 - ox) / k, (h / 2 - oy) / k, 0, (w / 2 - ox) / k, (h / 2 - oy) / k, 0,
                (-w / 2 - ox) / k, (-h / 2 - oy) / k, 0, (w / 2 - ox) / k, (-h / 2 - oy) / k, 0};
    }
}
using namespace render_data_tests;

TEST_F(SpriteDataTest, NewRenderDataIsUnpackedWithAnIdentityTransformAndBothFlagsSet)
{
    SpriteRenderData rd;
    EXPECT_EQ(Vector2f(-1, -1), rd.atlasRectOffset);
    // The transform holds scale and offset for x, then for y, so this one leaves positions
    // unchanged.
    EXPECT_EQ(Vector4f(1, 0, 1, 0), rd.uvTransform);
    EXPECT_EQ(1.0f, rd.downscaleMultiplier);
    EXPECT_EQ(0u, rd.settingsRaw);
    EXPECT_EQ(0, rd.texture.GetInstanceID());
    EXPECT_TRUE(rd.IsUVDirty());
    EXPECT_TRUE(rd.IsUploadDirty());
    // A mesh block exists from the start and the render data holds its one reference, so readers
    // need no null check before the first build.
    EXPECT_EQ(1, rd.GetSharedMeshData().GetRefCount());
    EXPECT_EQ(0u, rd.GetSharedMeshData().m_VertexData.GetVertexCount());
}

TEST_F(SpriteDataTest, AQuadCoversTheRectangleAroundThePivotInUnits)
{
    struct Case
    {
        Vector2f offset;
        Floats positions;
        Vector4f uvTransform;
    };
    // The transform's offsets are the pivot in texture texels. For the rectangle at (10, 20) the
    // centre is (10 + 50, 20 + 25) = (60, 45), and the lower left corner is (10, 20) itself.
    const Case cases[] = {
        // 100 x 50 texels at 100 pixels per unit, pivot at the centre.
        {Vector2f(0, 0), Floats{-0.5f, 0.25f, 0, 0.5f, 0.25f, 0, -0.5f, -0.25f, 0, 0.5f, -0.25f, 0}, Vector4f(100, 60, 100, 45)},
        // Pivot at the lower left corner: the offset is (-50, -25) texels.
        {Vector2f(-50, -25), Floats{0, 0.5f, 0, 1, 0.5f, 0, 0, 0, 0, 1, 0, 0}, Vector4f(100, 10, 100, 20)},
    };
    for (const Case& c : cases)
    {
        SpriteRenderData rd;
        // Both flags start out set, so they are cleared first; otherwise the last check could not
        // show that BuildQuad sets them.
        rd.SetDirty(false, false);
        rd.BuildQuad(Rectf(10, 20, 100, 50), c.offset, 100);
        const SharedMeshData& mesh = rd.GetSharedMeshData();
        EXPECT_EQ(c.positions, MeshPositions(mesh));
        // Checks the helper against the literal numbers above, since later tests rely on it alone.
        EXPECT_EQ(QuadPositions(100, 50, c.offset.x, c.offset.y, 100), MeshPositions(mesh));
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 1, 3}), MeshIndices(mesh));
        EXPECT_EQ(Floats(8, 0.0f), MeshUVs(mesh)) << "texture coordinates wait for UpdateUVs";
        ASSERT_EQ(1u, mesh.m_SubMeshes.size());
        EXPECT_EQ(6u, mesh.m_SubMeshes[0].indexCount);
        EXPECT_EQ(4u, mesh.m_SubMeshes[0].vertexCount);
        EXPECT_EQ(kMeshTopologyTriangles, mesh.m_SubMeshes[0].topology);
        // One bit per channel: the quad carries positions and one set of texture coordinates and
        // nothing else.
        EXPECT_EQ((1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0), mesh.m_VertexData.GetChannelMask());
        EXPECT_EQ(c.uvTransform, rd.uvTransform);
        EXPECT_TRUE(rd.IsUVDirty() && rd.IsUploadDirty());
    }
}

TEST_F(SpriteDataTest, AWriteWhileANodeHoldsTheMeshBlockLeavesTheNodesCopyAlone)
{
    SpriteRenderData rd;
    rd.BuildQuad(Rectf(0, 0, 100, 50), Vector2f(0, 0), 100);
    // Takes a reference of its own, as a render node would, and must be paired with the release at
    // the end of the test.
    SharedMeshData* held = rd.GetMeshData();
    EXPECT_EQ(held, &rd.GetSharedMeshData()) << "readers share the block";

    // Because the block has a second holder, the render data switches to a fresh one before
    // handing it out for writing. This call also gives the caller a reference, hence the release
    // after the resize.
    SharedMeshData* written = rd.AcquireUniqueMeshData();
    EXPECT_NE(held, written);
    SpriteRenderData::ResizeSpriteVertices(*written, 1);
    written->Release();

    // The one reference left is the test's own. The old block still has its four vertices although
    // the new one was cut to a single vertex.
    EXPECT_EQ(1, held->GetRefCount()) << "the render data let go of the old block";
    EXPECT_EQ(QuadPositions(100, 50, 0, 0, 100), MeshPositions(*held));
    EXPECT_EQ(1u, rd.GetSharedMeshData().m_VertexData.GetVertexCount());
    held->Release();
}

TEST_F(SpriteDataTest, UVsFollowTheTransformAndTheSkipBitHoldsUnlessForced)
{
    // The texture has the size of the sprite's rectangle, so correct coordinates are exactly 0 or
    // 1.
    Texture2D& texture = NewOpaqueTexture(100, 50);
    SpriteRenderData rd;
    rd.texture = &texture;
    rd.BuildQuad(Rectf(0, 0, 100, 50), Vector2f(0, 0), 100);
    rd.textureRect = Rectf(0, 0, 100, 50);
    // Sets the skip bit together with a bit that has no meaning here, to see that clearing the
    // first leaves the second alone.
    rd.settingsRaw = kSpriteSkipUVUpdateBit | 0x200;

    rd.UpdateUVs(false, Vector2f(0.5f, 0.5f), Rectf(0, 0, 100, 50));
    EXPECT_EQ(Floats(8, 0.0f), MeshUVs(rd.GetSharedMeshData())) << "an unforced update skips";
    EXPECT_EQ(uint32_t(kSpriteSkipUVUpdateBit | 0x200), rd.settingsRaw);
    // Skipping leaves the flag set, so the work remains marked as outstanding.
    EXPECT_TRUE(rd.IsUVDirty());

    // Clears the upload flag so that the check below shows the coordinate update setting it:
    // changed vertices have to reach the GPU again.
    rd.SetDirty(true, false);
    rd.UpdateUVs(true, Vector2f(0.5f, 0.5f), Rectf(0, 0, 100, 50));
    // In corner order: upper left (0, 1), upper right (1, 1), lower left (0, 0), lower right (1,
    // 0).
    EXPECT_EQ((Floats{0, 1, 1, 1, 0, 0, 1, 0}), MeshUVs(rd.GetSharedMeshData()));
    EXPECT_EQ(0x200u, rd.settingsRaw) << "the skip bit is cleared, the meaningless bits kept";
    EXPECT_FALSE(rd.IsUVDirty());
    EXPECT_TRUE(rd.IsUploadDirty());

    // Without a texture nothing is generated, forced or not.
    SpriteRenderData bare;
    bare.BuildQuad(Rectf(0, 0, 100, 50), Vector2f(0, 0), 100);
    bare.UpdateUVs(true, Vector2f(0.5f, 0.5f), Rectf(0, 0, 100, 50));
    // The flag stays set, so coordinates can still be generated once a texture is assigned.
    EXPECT_TRUE(bare.IsUVDirty());
}

TEST(GenerateSpriteUVs, PackingRotationsMirrorInsideTheTextureRectangle)
{
    // The quad of a 100 x 50 texel sprite at (50, 20) of a 200 x 100 texture, 100 pixels per unit.
    const Floats positions = QuadPositions(100, 50, 0, 0, 100);
    // The offsets are the pivot in the texture: 50 + 100 / 2 = 100 and 20 + 50 / 2 = 45.
    const Vector4f transform(100, 100, 100, 45);
    const Rectf rect(50, 20, 100, 50);
    struct Case
    {
        uint32_t rotation;
        float downscale;
        Floats uvs;
    };
    // Unrotated, the left edge is (-0.5 * 100 + 100) / 200 = 0.25 and the top edge (0.25 * 100 +
    // 45) / 100 = 0.7. Rotation 1 swaps left and right, 2 swaps top and bottom, and 3 does both. A
    // downscale of 0.5 halves the finished coordinates, so 0.25 becomes 0.125 and 0.7 becomes
    // 0.35.
    const Case cases[] = {
        {0, 1.0f, {0.25f, 0.7f, 0.75f, 0.7f, 0.25f, 0.2f, 0.75f, 0.2f}},
        {1, 1.0f, {0.75f, 0.7f, 0.25f, 0.7f, 0.75f, 0.2f, 0.25f, 0.2f}},
        {2, 1.0f, {0.25f, 0.2f, 0.75f, 0.2f, 0.25f, 0.7f, 0.75f, 0.7f}},
        {3, 1.0f, {0.75f, 0.2f, 0.25f, 0.2f, 0.75f, 0.7f, 0.25f, 0.7f}},
        {0, 0.5f, {0.125f, 0.35f, 0.375f, 0.35f, 0.125f, 0.1f, 0.375f, 0.1f}},
        // Rotations above 3 leave whatever the channel held.
        {4, 1.0f, Floats(8, -1.0f)},
        {15, 1.0f, Floats(8, -1.0f)},
    };
    for (const Case& c : cases)
    {
        // Filled with -1, a value none of the real results takes, so entries that were not written
        // can be recognised.
        Floats uvs(8, -1.0f);
        // Strides are in bytes: 8 for the two floats of a coordinate, 12 for the three of a
        // position. Four vertices and the 200 x 100 texture size follow.
        GenerateSpriteUVs(reinterpret_cast<uint8_t*>(uvs.data()), 8, reinterpret_cast<const uint8_t*>(positions.data()), 12, 4, 200, 100,
                          Vector2f(0.5f, 0.5f), rect, transform, rect, c.downscale, Vector2f(0, 0), c.rotation);
        ASSERT_EQ(c.uvs.size(), uvs.size());
        for (size_t i = 0; i < uvs.size(); ++i)
            EXPECT_NEAR(c.uvs[i], uvs[i], 1e-6f) << "rotation " << c.rotation << " value " << i;
    }
}

TEST_F(SpriteDataTest, UploadNamesItsBuffersAndMakesNoIndexBufferWithoutIndices)
{
    SpriteRenderData rd;
    // Gives the mesh vertices but no indices. The reference is released before the upload, which
    // leaves the render data as the block's one owner.
    SharedMeshData* mesh = rd.AcquireUniqueMeshData();
    SpriteRenderData::ResizeSpriteVertices(*mesh, 3);
    mesh->Release();
    // Uploads without further marking, because new render data starts with its upload flag set.
    rd.UploadIfDirty();
    EXPECT_EQ((std::vector<std::string>{"Sprite-Mesh-VB"}), device.LiveNames());
    EXPECT_EQ(nullptr, rd.GetMeshBuffers()->indexBuffer);
    // Three position floats take 12 bytes and two coordinate floats 8.
    EXPECT_EQ(20u, rd.GetMeshBuffers()->streams[0].stride) << "position and one texture coordinate";
    EXPECT_NE(nullptr, rd.GetMeshBuffers()->vertexFormat);
    EXPECT_FALSE(rd.IsUploadDirty());

    // Counts the buffers created so far; comparing names alone would not reveal a buffer that was
    // replaced by an identical one.
    const size_t created = device.created.size();
    rd.UploadIfDirty();
    EXPECT_EQ(created, device.created.size()) << "nothing changed, nothing uploaded";

    rd.BuildQuad(Rectf(0, 0, 4, 4), Vector2f(0, 0), 1);
    rd.UploadIfDirty();
    EXPECT_EQ((std::vector<std::string>{"Sprite-Mesh-IB", "Sprite-Mesh-VB"}), device.LiveNames());
    // The test device's own buffer type keeps the uploaded bytes, which makes the contents
    // readable here.
    const auto* indexBuffer = static_cast<const BufferTestDevice::Buffer*>(rd.GetMeshBuffers()->indexBuffer);
    ASSERT_NE(nullptr, indexBuffer);
    std::vector<uint16_t> uploaded(indexBuffer->bytes.size() / 2);
    std::memcpy(uploaded.data(), indexBuffer->bytes.data(), indexBuffer->bytes.size());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 1, 3}), uploaded);
}

TEST_F(SpriteDataTest, BuffersReplacedUnderARenderNodeAreDeletedWhenTheNodeLetsGo)
{
    SpriteRenderData rd;
    rd.BuildQuad(Rectf(0, 0, 4, 4), Vector2f(0, 0), 1);
    rd.UploadIfDirty();
    // Stands in for a render node: it holds a reference to the buffer set, not to the individual
    // buffers.
    MeshBuffers* node = rd.AcquireMeshBuffers();
    // Kept for looking the buffer up in the device's table. After the node's release it is just a
    // key and must not be dereferenced.
    GfxBuffer* nodeVertices = node->streams[0].buffer;

    // The sprite changes and uploads again while the node still draws the old buffers.
    rd.MarkMeshChanged();
    // The set is swapped as soon as the mesh is marked as changed, before the upload, because the
    // old one is still held elsewhere.
    EXPECT_NE(node, rd.GetMeshBuffers());
    rd.UploadIfDirty();
    EXPECT_EQ(1u, device.names.count(nodeVertices)) << "the node's buffers stay alive while it holds them";
    // Two sets are alive, each with a vertex and an index buffer.
    EXPECT_EQ(4u, device.names.size());

    node->Release();
    // The node held the last reference to the old set, so its release deletes those buffers and
    // leaves the new pair.
    EXPECT_EQ(0u, device.names.count(nodeVertices));
    EXPECT_EQ((std::vector<std::string>{"Sprite-Mesh-IB", "Sprite-Mesh-VB"}), device.LiveNames());

    // Destroyed while a node holds the set: the buffers go with the node.
    MeshBuffers* last = rd.AcquireMeshBuffers();
    rd.Destroy();
    // Destroy gives up the render data's reference, but the set survives with its two buffers
    // until the holder lets go.
    EXPECT_EQ(2u, device.names.size());
    last->Release();
    EXPECT_TRUE(device.names.empty());
}

// ---- Stored form ---------------------------------------------------------------------------------

namespace render_data_tests
{
    // A sub-mesh as version 1 stored it: a strip flag (when WithStrip) instead of the topology.
    template<bool WithStrip>
    struct StoredSubMeshV1
    {
        // The strip flag defaults to 1 and the counts to 0, so a default element is an empty strip
        // that needs no indices or vertices behind it.
        uint32_t firstByte = 0, indexCount = 0, isTriStrip = 1, baseVertex = 0, firstVertex = 0, vertexCount = 0;
        AABB localAABB;
        // Carries the type name of the current sub-mesh, because in the type tree this stands for
        // an earlier version of that same type.
        static const char* GetTypeString() { return "SubMesh"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(firstByte, "firstByte");
            transfer.Transfer(indexCount, "indexCount");
            // Leaves the field out of both the bytes and the type tree. That is a different case
            // from a stored flag of 0, as the reader finds no such field at all.
            if constexpr (WithStrip)
                transfer.Transfer(isTriStrip, "isTriStrip");
            transfer.Transfer(baseVertex, "baseVertex");
            transfer.Transfer(firstVertex, "firstVertex");
            transfer.Transfer(vertexCount, "vertexCount");
            transfer.Transfer(localAABB, "localAABB");
        }
    };

    // Render data of version 2 whose sub-meshes are of the given stored type.
    template<class StoredSubMesh>
    struct StoredRenderData
    {
        PPtr<Texture2D> texture, alphaTexture;
        dynamic_array<StoredSubMesh> subMeshes;
        dynamic_array<uint8_t> indexBuffer;
        VertexData vertices;
        dynamic_array<Matrix4x4f> bindposes;
        dynamic_array<BoneWeights4> skin;
        // The defaults are all different, so values landing in the wrong field would show up in
        // the comparisons.
        Rectf textureRect = Rectf(1, 2, 3, 4);
        Vector2f textureRectOffset{5, 6}, atlasRectOffset{7, 8};
        uint32_t settingsRaw = 0x41;
        Vector4f uvTransform{9, 10, 11, 12};
        float downscale = 0.5f;

        static const char* GetTypeString() { return "SpriteRenderData"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The version goes into the type tree and tells the reader which layout it is dealing
            // with.
            transfer.SetVersion(2);
            transfer.Transfer(texture, "texture");
            transfer.Transfer(alphaTexture, "alphaTexture");
            transfer.Transfer(subMeshes, "m_SubMeshes");
            // The same function writes the bytes and describes them in the type tree, so alignment
            // and field order agree between the two by construction.
            transfer.Align();
            transfer.Transfer(indexBuffer, "m_IndexBuffer");
            transfer.Align();
            // The vertex data is transferred through a record that wraps it, rather than directly.
            VertexDataRecord record{vertices};
            transfer.Transfer(record, "m_VertexData");
            transfer.Transfer(bindposes, "m_Bindpose");
            transfer.Align();
            transfer.Transfer(skin, "m_SourceSkin");
            transfer.Align();
            TransferRectf(transfer, textureRect, "textureRect");
            transfer.Transfer(textureRectOffset, "textureRectOffset");
            transfer.Transfer(atlasRectOffset, "atlasRectOffset");
            transfer.Transfer(settingsRaw, "settingsRaw");
            TransferVector4f(transfer, uvTransform, "uvTransform");
            transfer.Transfer(downscale, "downscaleMultiplier");
        }
    };

    struct StoredSpriteVertexV1
    {
        Vector3f pos{0, 0, 0};
        Vector2f uv{0, 0};
        static const char* GetTypeString() { return "SpriteVertex"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // Position and coordinate were stored together per vertex here, so reading this layout
            // means spreading them over the mesh's channels.
            transfer.SetVersion(1);
            transfer.Transfer(pos, "pos");
            transfer.Transfer(uv, "uv");
        }
    };

    // Render data of version 1: vertices and 16-bit indices in place of the mesh fields.
    struct StoredOldRenderData
    {
        PPtr<Texture2D> texture, alphaTexture;
        dynamic_array<StoredSpriteVertexV1> vertices;
        dynamic_array<uint16_t> indices;
        Rectf textureRect = Rectf(0, 0, 2, 2);
        static const char* GetTypeString() { return "SpriteRenderData"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(texture, "texture");
            transfer.Transfer(alphaTexture, "alphaTexture");
            transfer.Transfer(vertices, "vertices");
            transfer.Transfer(indices, "indices");
            // An odd number of 16-bit indices ends off a four-byte boundary, as the three in the
            // test below do with 6 bytes, so the rectangle after them needs aligning.
            transfer.Align();
            TransferRectf(transfer, textureRect, "textureRect");
        }
    };

    // Takes the data by non-const reference because one Transfer function serves both reading and
    // writing.
    template<class T>
    dynamic_array<uint8_t> WriteStreamed(T& data)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamWriter writer(bytes);
        StreamWriteTransfer transfer(writer);
        TransferRoot(transfer, data);
        return bytes;
    }

    // Reads the render data through the stored layout's own type tree.
    template<class Stored>
    void SafeRead(SpriteRenderData& rd, Stored& stored)
    {
        TypeTree tree;
        // The tree describes the stored type, not SpriteRenderData. The reader therefore has to
        // match the old fields to the current ones, which is the conversion under test.
        GenerateTypeTreeOf(stored, tree);
        dynamic_array<uint8_t> bytes = WriteStreamed(stored);
        // The name given here is what error messages about the data mention.
        MemoryStreamReader reader(bytes.data(), bytes.size(), "old.sprites");
        SafeReadOf(rd, reader, tree.Root(), 0, int64_t(bytes.size()));
    }
}

TEST_F(SpriteDataTest, RenderDataRoundTripsThroughTheStreamedAndTheSafeRead)
{
    SpriteRenderData source;
    source.BuildQuad(Rectf(2, 4, 100, 50), Vector2f(10, 5), 50);
    source.textureRect = Rectf(2, 4, 100, 50);
    source.textureRectOffset = Vector2f(1, 2);
    source.atlasRectOffset = Vector2f(3, 4);
    // Sets the upper half as well, so that bits without meaning take part in the round trip.
    source.settingsRaw = 0xFFFF0041u;
    source.downscaleMultiplier = 0.25f;
    // Written once and read both ways, so a difference between the two results can come from the
    // reading alone.
    dynamic_array<uint8_t> bytes = WriteStreamed(source);

    for (bool safe : {false, true})
    {
        SCOPED_TRACE(safe ? "safe read" : "streamed read");
        SpriteRenderData back;
        MemoryStreamReader reader(bytes.data(), bytes.size());
        if (safe)
        {
            TypeTree tree;
            // The tree comes from the current layout, so the safe read finds every field in its
            // present form and has nothing to convert.
            GenerateTypeTreeOf(source, tree);
            SafeReadOf(back, reader, tree.Root(), 0, int64_t(bytes.size()));
        }
        else
        {
            // This path has no description of the data and depends on reading and writing visiting
            // the fields in the same order.
            StreamReadTransfer transfer(reader);
            TransferRoot(transfer, back);
        }
        const SharedMeshData& mesh = back.GetSharedMeshData();
        EXPECT_EQ(MeshPositions(source.GetSharedMeshData()), MeshPositions(mesh));
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 1, 3}), MeshIndices(mesh));
        ASSERT_EQ(1u, mesh.m_SubMeshes.size());
        EXPECT_EQ(6u, mesh.m_SubMeshes[0].indexCount);
        EXPECT_EQ(Rectf(2, 4, 100, 50), back.textureRect);
        EXPECT_EQ(Vector2f(1, 2), back.textureRectOffset);
        EXPECT_EQ(Vector2f(3, 4), back.atlasRectOffset);
        EXPECT_EQ(0xFFFF0041u, back.settingsRaw) << "bits without meaning come back unchanged";
        EXPECT_EQ(source.uvTransform, back.uvTransform);
        EXPECT_EQ(0.25f, back.downscaleMultiplier);
    }
}

TEST_F(SpriteDataTest, VersionOneSubMeshesTakeTheirTopologyFromTheStripFlag)
{
    StoredRenderData<StoredSubMeshV1<true>> strip;
    // One default element is enough: its flag is 1 and its empty ranges fit the empty buffers.
    strip.subMeshes.resize_initialized(1);
    SpriteRenderData stripRead;
    SafeRead(stripRead, strip);
    ASSERT_EQ(1u, stripRead.GetSharedMeshData().m_SubMeshes.size());
    EXPECT_EQ(kMeshTopologyTriangleStrip, stripRead.GetSharedMeshData().m_SubMeshes[0].topology);
    // These fields are stored after the sub-meshes, so they also show that the reader kept its
    // place after the converted array.
    EXPECT_EQ(0x41u, stripRead.settingsRaw);
    EXPECT_EQ(Vector4f(9, 10, 11, 12), stripRead.uvTransform);

    StoredRenderData<StoredSubMeshV1<false>> plain;
    plain.subMeshes.resize_initialized(1);
    SpriteRenderData plainRead;
    SafeRead(plainRead, plain);
    ASSERT_EQ(1u, plainRead.GetSharedMeshData().m_SubMeshes.size());
    // Without a stored flag the topology falls back to plain triangles.
    EXPECT_EQ(kMeshTopologyTriangles, plainRead.GetSharedMeshData().m_SubMeshes[0].topology);
}

TEST_F(SpriteDataTest, TheOldLayoutReadsIntoOneSubMeshOverAllIndicesAndVertices)
{
    StoredOldRenderData stored;
    stored.vertices.resize_initialized(3);
    for (int v = 0; v < 3; ++v)
    {
        // The values differ from vertex to vertex and between x and y, which exposes swapped
        // components or a wrong stride.
        stored.vertices[v].pos = Vector3f(float(v), float(v) * 2, 0);
        stored.vertices[v].uv = Vector2f(0.5f * float(v), 1);
    }
    // Descending on purpose: indices that were numbered afresh instead of read would come out as
    // 0, 1, 2.
    stored.indices.push_back(2);
    stored.indices.push_back(1);
    stored.indices.push_back(0);
    SpriteRenderData rd;
    SafeRead(rd, stored);
    const SharedMeshData& mesh = rd.GetSharedMeshData();
    EXPECT_EQ((Floats{0, 0, 0, 1, 2, 0, 2, 4, 0}), MeshPositions(mesh));
    EXPECT_EQ((Floats{0, 1, 0.5f, 1, 1, 1}), MeshUVs(mesh));
    EXPECT_EQ((std::vector<uint16_t>{2, 1, 0}), MeshIndices(mesh));
    // The old layout stores no sub-meshes, so the reader has to make one that spans what it found.
    ASSERT_EQ(1u, mesh.m_SubMeshes.size());
    EXPECT_EQ(3u, mesh.m_SubMeshes[0].indexCount);
    EXPECT_EQ(3u, mesh.m_SubMeshes[0].vertexCount);
    EXPECT_EQ(Rectf(0, 0, 2, 2), rd.textureRect);

    // Either array empty: the mesh stays as it was.
    StoredOldRenderData noIndices;
    noIndices.vertices.resize_initialized(3);
    SpriteRenderData untouched;
    // The quad is there before the read. Its four vertices must survive, rather than give way to
    // the three stored ones that have no indices.
    untouched.BuildQuad(Rectf(0, 0, 4, 4), Vector2f(0, 0), 1);
    SafeRead(untouched, noIndices);
    EXPECT_EQ(4u, untouched.GetSharedMeshData().m_VertexData.GetVertexCount());
    EXPECT_EQ(1u, untouched.GetSharedMeshData().m_SubMeshes.size());
}

TEST_F(SpriteDataTest, StoredSubMeshesReachingPastTheirIndicesLeaveNoMeshAndNameTheFile)
{
    StoredRenderData<SubMesh> stored;
    stored.subMeshes.resize_initialized(1);
    // Six 16-bit indices need 12 bytes, but the buffer gets 6, enough for three.
    stored.subMeshes[0].indexCount = 6;
    stored.indexBuffer.resize_initialized(6, 0);
    // Has to exist before the read, since it is the read that logs the error.
    GraphicsLogCapture log;
    SpriteRenderData rd;
    SafeRead(rd, stored);
    EXPECT_TRUE(log.Contains("Sprite render data in file 'old.sprites': a sub-mesh's index range lies outside its index buffer or vertices"))
        << log.Text();
    // The mesh is dropped as a whole: the index bytes go too, although they were readable in
    // themselves.
    EXPECT_TRUE(rd.GetSharedMeshData().m_SubMeshes.empty());
    EXPECT_TRUE(rd.GetSharedMeshData().m_IndexBuffer.empty());
}
