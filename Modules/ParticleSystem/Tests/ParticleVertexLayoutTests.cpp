// The particle renderer's vertex layout (active list, channels, stride, hash) and the per-particle
// stream records of custom vertex streams, on hand-set settings blocks and filled stores.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Rendering/ParticleVertexStreams.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshVertexFormat.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Shaders/Material/Material.h"

namespace
{
    // The part of the message that is the same for whichever id is reported. Tests that care about
    // the id append it in parentheses, as in (26).
    const char kLayoutStreamError[] = "Unexpected Particle System vertex stream";

    // Reads back the active list without its terminator, so the result compares directly with an
    // expected list of ids.
    std::vector<int> LayoutActiveList(const ParticleRendererSettings& s)
    {
        std::vector<int> list;
        // The index is checked before the entry is read, so a list that lacks its terminator ends
        // the loop after kMaxParticleVertexStreams + 1 entries.
        for (int i = 0; i <= kMaxParticleVertexStreams && s.m_ActiveVertexStreams[i] != kParticleStreamEnd; ++i)
            list.push_back(s.m_ActiveVertexStreams[i]);
        return list;
    }

    // Stores a custom list the way the settings hold it: one byte per id, then the terminator. The
    // caller must pass no more ids than the array holds, as nothing here checks it.
    void LayoutSetList(ParticleRendererSettings& s, const std::vector<int>& ids)
    {
        // Zero is also the id of the position stream, so clearing alone does not end a list. The
        // terminator written below separates the listed ids from the unused tail.
        std::memset(s.m_VertexStreams, 0, sizeof(s.m_VertexStreams));
        for (size_t i = 0; i < ids.size(); ++i)
            s.m_VertexStreams[i] = uint8_t(ids[i]);
        // A list that fills the whole array has no room for a terminator and is stored without
        // one.
        if (ids.size() < sizeof(s.m_VertexStreams))
            s.m_VertexStreams[ids.size()] = kParticleStreamEnd;
    }

    // Dimensions of the twelve channels (0: absent).
    std::vector<int> LayoutDimensions(const VertexChannelsInfo& channels)
    {
        std::vector<int> dims;
        for (const ChannelInfo& channel : channels.channels)
            dims.push_back(int(channel.GetDimension()));
        return dims;
    }

    // A four-vertex mesh with the given texture-coordinate sets and, optionally, normals.
    Mesh* LayoutNewMesh(int uvSets, bool normals)
    {
        // The mesh belongs to the caller, who has to delete it with DeleteEngineObject.
        Mesh* mesh = CreateObjectOfType<Mesh>();
        const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
        EXPECT_TRUE(mesh->SetVertices(positions, 4));
        if (normals)
        {
            const Vector3f n[4] = {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)};
            mesh->SetNormals(n, 4);
        }
        const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        // Every set gets the same four coordinate pairs. The tests differ only in how many sets
        // exist, not in their values.
        for (int set = 0; set < uvSets; ++set)
            mesh->SetUVs(set, uv, 2, 4);
        return mesh;
    }

    // The table names the kind of mesh instead of holding a pointer, because the rows are built
    // before the test creates its mesh.
    enum LayoutMeshKind
    {
        kLayoutNoMesh,
        kLayoutMeshTwoUVSetsWithNormals,
    };

    // One row of the layout table: the settings and arguments that go in, then what
    // ComputeParticleVertexLayout must leave in the settings and the channels.
    struct LayoutCase
    {
        const char* name;
        int mode;
        bool custom;
        // Copied into the settings only when custom is true. The other rows leave it empty and get
        // the list the layout chooses for their render mode.
        std::vector<int> stored;
        LayoutMeshKind mesh;
        bool canUseInstancing;
        // The expected ids without the terminator. Its length also tells the test where the
        // terminator must stand.
        std::vector<int> active;
        // Position, normal, tangent, colour, then texture coordinates 0 to 7.
        std::vector<int> dimensions;
        // Bytes of one whole vertex. The default list gives 12 + 12 + 4 + 8 = 36 for position,
        // normal, colour and one coordinate pair.
        int stride;
        // Bytes of one per-particle record, which leaves out position, normal and colour. It need
        // not equal the size of the texture-coordinate channels: with two uv sets on a mesh those
        // take 8 + 16 = 24 bytes, while the record counts 8 + 8 = 16.
        int streamBytes;
        // Not simply the number of coordinate ids in the active list: the instanced mesh row lists
        // none and still expects the mesh's two sets, while the instanced custom row expects only
        // the one it lists.
        int uvStreams;
        // How many stream errors the call must log, counting both invalid ids and streams that
        // found no room.
        int errors;
    };

    // Position followed by nine streams of four floats. The eight texture-coordinate channels hold
    // 32 floats and the list asks for 36, so the last 26 finds no room. Repeating an id is allowed
    // for these streams, unlike for the base ones.
    const std::vector<int> kLayoutNineWholeChannels = {0, 26, 30, 34, 38, 26, 30, 34, 38, 26};
}

TEST(ParticleVertexLayout, ListsPackIntoChannelsWhoseSizesAddUpToTheStride)
{
    // Streams after the base ones are packed into texture coordinates four floats at a time. A
    // pair and a centre need 2 + 3 floats: the centre's first two fill channel 0 and its third
    // opens channel 1, giving dimensions 4 and 1. With 8 (one float) before 26 (four floats), the
    // four take channel 0 whole and the single float moves to channel 1, so the stride is 12 + 16
    // + 4 = 32.
    const std::vector<LayoutCase> cases = {
        {"default billboard", kParticleRenderBillboard, false, {}, kLayoutNoMesh, false, {0, 1, 3, 4}, {3, 3, 0, 4, 2, 0, 0, 0, 0, 0, 0, 0}, 36, 8, 1, 0},
        {"stretch ignores instancing", kParticleRenderStretch, false, {}, kLayoutNoMesh, true, {0, 1, 3, 4}, {3, 3, 0, 4, 2, 0, 0, 0, 0, 0, 0, 0}, 36, 8, 1, 0},
        {"uv pair and centre share a channel", kParticleRenderBillboard, true, {0, 3, 4, 10}, kLayoutNoMesh, false, {0, 3, 4, 10},
         {3, 0, 0, 4, 4, 1, 0, 0, 0, 0, 0, 0}, 36, 20, 1, 0},
        {"a whole stream goes before the waiting one", kParticleRenderBillboard, true, {0, 8, 26}, kLayoutNoMesh, false, {0, 8, 26},
         {3, 0, 0, 0, 4, 1, 0, 0, 0, 0, 0, 0}, 32, 20, 0, 0},
        {"mesh with two uv sets", kParticleRenderMesh, false, {}, kLayoutMeshTwoUVSetsWithNormals, false, {0, 1, 3, 4, 5},
         {3, 3, 0, 4, 2, 4, 0, 0, 0, 0, 0, 0}, 52, 16, 2, 0},
        {"instanced mesh", kParticleRenderMesh, false, {}, kLayoutMeshTwoUVSetsWithNormals, true, {0, 3, 9}, {3, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0}, 16, 0, 2, 0},
        {"mesh mode without a mesh", kParticleRenderMesh, false, {}, kLayoutNoMesh, false, {}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0},
        {"instanced custom list keeps only uvs", kParticleRenderMesh, true, {0, 3, 4, 12, 26}, kLayoutMeshTwoUVSetsWithNormals, true, {0, 3, 4, 12, 26},
         {3, 0, 0, 4, 2, 0, 0, 0, 0, 0, 0, 0}, 24, 8, 1, 0},
        // The writers put the position first in every vertex: a custom list that leaves it out (or
        // names a base stream twice) still counts it, once.
        {"a custom list without position", kParticleRenderBillboard, true, {3, 4}, kLayoutNoMesh, false, {0, 3, 4},
         {3, 0, 0, 4, 2, 0, 0, 0, 0, 0, 0, 0}, 24, 8, 1, 0},
        {"an empty custom list", kParticleRenderBillboard, true, {}, kLayoutNoMesh, false, {0}, {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 12, 0, 0, 0},
        {"base streams listed twice", kParticleRenderBillboard, true, {0, 3, 0, 3, 4}, kLayoutNoMesh, false, {0, 3, 4},
         {3, 0, 0, 4, 2, 0, 0, 0, 0, 0, 0, 0}, 24, 8, 1, 0},
        {"a terminator inside the stored list ends it", kParticleRenderBillboard, true, {0, 3, 45, 4}, kLayoutNoMesh, false, {0, 3},
         {3, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0}, 16, 0, 0, 0},
        {"an invalid id stays listed and adds nothing", kParticleRenderBillboard, true, {0, 200, 3, 4}, kLayoutNoMesh, false, {0, 200, 3, 4},
         {3, 0, 0, 4, 2, 0, 0, 0, 0, 0, 0, 0}, 24, 8, 1, 1},
        {"a ninth whole channel is left out", kParticleRenderBillboard, true, kLayoutNineWholeChannels, kLayoutNoMesh, false,
         {0, 26, 30, 34, 38, 26, 30, 34, 38}, {3, 0, 0, 0, 4, 4, 4, 4, 4, 4, 4, 4}, 140, 128, 0, 1},
        // Seven whole channels, then the centre waits in channel 7; a size xyz would spill into a
        // ninth and is left out, a later single float still fits.
        {"only the streams that overflow are left out", kParticleRenderBillboard, true, {0, 26, 30, 34, 38, 26, 30, 34, 10, 14, 12}, kLayoutNoMesh, false,
         {0, 26, 30, 34, 38, 26, 30, 34, 10, 12}, {3, 0, 0, 0, 4, 4, 4, 4, 4, 4, 4, 4}, 140, 128, 0, 1},
    };
    // One mesh serves every row that asks for one, so it is deleted only after the loop.
    Mesh* mesh = LayoutNewMesh(2, true);
    for (const LayoutCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Fresh settings for each row, so no flag, list or hash carries over from the row before.
        ParticleRendererSettings s;
        s.m_RenderMode = uint16_t(c.mode);
        s.m_UseCustomVertexStreams = c.custom;
        if (c.custom)
            LayoutSetList(s, c.stored);
        VertexChannelsInfo channels;
        ParticleLogCapture log;
        ComputeParticleVertexLayout(s, c.mesh == kLayoutNoMesh ? nullptr : mesh, c.canUseInstancing, 0, channels);
        EXPECT_EQ(c.active, LayoutActiveList(s));
        EXPECT_EQ(c.dimensions, LayoutDimensions(channels));
        EXPECT_EQ(c.stride, s.m_VertexStride);
        EXPECT_EQ(c.streamBytes, s.m_StreamBytes);
        EXPECT_EQ(c.uvStreams, s.m_UVStreamCount);
        EXPECT_EQ(size_t(c.errors), log.Count(kLayoutStreamError)) << log.Text();
        // The hash must differ from zero even for an empty layout, because the renderer keeps a
        // built layout for as long as its hash is set.
        EXPECT_NE(0u, s.m_VertexStreamHash);
        // The channels lie back to back in stream 0 and together are one vertex.
        uint32_t end = 0;
        // The running end is the offset the next present channel must have. For the default list
        // the offsets are 0, 12, 24 and 28, and the end comes to 36. Absent channels are skipped
        // and take no bytes.
        for (const ChannelInfo& channel : channels.channels)
            if (channel.IsValid())
            {
                EXPECT_EQ(0, channel.stream);
                EXPECT_EQ(end, channel.offset);
                end += channel.GetSize();
            }
        EXPECT_EQ(uint32_t(c.stride), end);
        // The list is terminated and zero after the terminator.
        const size_t length = c.active.size();
        // The index equals the number of active ids, so this is the entry right after the last
        // one.
        EXPECT_EQ(kParticleStreamEnd, s.m_ActiveVertexStreams[length]);
        for (size_t i = length + 1; i < sizeof(s.m_ActiveVertexStreams); ++i)
            EXPECT_EQ(0, s.m_ActiveVertexStreams[i]);
    }
    DeleteEngineObject(mesh);
}

TEST(ParticleVertexLayout, BaseChannelsAreFloatsButTheColourIsFourBytes)
{
    ParticleRendererSettings s;
    VertexChannelsInfo channels;
    ComputeParticleVertexLayout(s, nullptr, false, 0, channels);
    EXPECT_EQ(uint32_t(kChannelFormatFloat), channels.channels[kShaderChannelVertex].format);
    EXPECT_EQ(uint32_t(kChannelFormatFloat), channels.channels[kShaderChannelNormal].format);
    EXPECT_EQ(uint32_t(kChannelFormatColor), channels.channels[kShaderChannelColor].format);
    // The colour has dimension 4 like a four-float channel, but one byte per component. That is
    // why it adds 4 and not 16 to every stride in the table above.
    EXPECT_EQ(4u, channels.channels[kShaderChannelColor].GetSize());
    EXPECT_EQ(uint32_t(kChannelFormatFloat), channels.channels[kShaderChannelTexCoord0].format);
}

TEST(ParticleVertexLayout, NoiseStreamsMarkTheNoiseOutputsTheSystemMustKeep)
{
    // A custom list and the two noise flags it must set. The flags are independent: ids 41 and 44
    // in one list raise both, 39 alone only the first and 43 alone only the second.
    struct NoiseCase
    {
        std::vector<int> list;
        bool canUseInstancing;
        int a;
        int b;
    };
    const NoiseCase cases[] = {
        {{0, 3, 4}, false, 0, 0},
        {{0, 39}, false, 1, 0},
        {{0, 41, 44}, false, 1, 1},
        {{0, 43}, false, 0, 1},
        {{0, 40, 42}, true, 1, 1},  // marked even when an instanced mesh renderer skips them
    };
    for (const NoiseCase& c : cases)
    {
        ParticleRendererSettings s;
        // Mesh mode with no mesh passed: the flags follow from the custom list alone, so they are
        // expected even though there is no geometry to lay out.
        s.m_RenderMode = kParticleRenderMesh;
        s.m_UseCustomVertexStreams = true;
        LayoutSetList(s, c.list);
        VertexChannelsInfo channels;
        ComputeParticleVertexLayout(s, nullptr, c.canUseInstancing, 0, channels);
        // The list length is only a label that helps find the failing row.
        EXPECT_EQ(c.a, s.m_UsesNoiseOutputA) << c.list.size();
        EXPECT_EQ(c.b, s.m_UsesNoiseOutputB) << c.list.size();
    }
}

TEST(ParticleVertexLayout, TheHashFollowsTheActiveList)
{
    // Builds a layout from new settings on each call, so the hash returned depends on the two
    // arguments alone. With custom false the stored list is written too, but has no effect.
    auto hashOf = [](bool custom, const std::vector<int>& list) {
        ParticleRendererSettings s;
        s.m_UseCustomVertexStreams = custom;
        LayoutSetList(s, list);
        VertexChannelsInfo channels;
        ComputeParticleVertexLayout(s, nullptr, false, 0, channels);
        return s.m_VertexStreamHash;
    };
    // The default list and the same list brought as custom streams make one layout.
    EXPECT_EQ(hashOf(false, {}), hashOf(true, {0, 1, 3, 4}));
    // Order counts: both lists hold the same ids and differ only in the places of 3 and 4.
    EXPECT_NE(hashOf(true, {0, 1, 3, 4}), hashOf(true, {0, 1, 4, 3}));
    EXPECT_NE(hashOf(true, {0, 3, 4}), hashOf(true, {0, 3, 4, 8}));
    // Whatever the stored list held after its terminator.
    EXPECT_EQ(hashOf(true, {0, 3, 4}), hashOf(true, {0, 3, 4, 45, 9, 9}));
}

// Gives each test a renderer of its own and deletes the meshes a test hands over through the
// vector.
class ParticleRendererLayoutTest : public ParticleFixture
{
protected:
    void SetUp() override { renderer = CreateObjectOfType<ParticleSystemRenderer>(); }
    void TearDown() override
    {
        // The renderer goes before the meshes because its settings may still point to them.
        DeleteEngineObject(renderer);
        for (Mesh* mesh : meshes)
            DeleteEngineObject(mesh);
        ParticleFixture::TearDown();
    }

    ParticleSystemRenderer* renderer = nullptr;
    // Tests push a mesh here as soon as it is created, so it is deleted even when a fatal
    // assertion ends the test early.
    std::vector<Mesh*> meshes;
};

TEST_F(ParticleRendererLayoutTest, TheLayoutIsRebuiltOnlyAfterItWasInvalidated)
{
    renderer->BuildVertexLayout();
    // A reference to the live settings, so the expectations further down see each rebuild without
    // fetching them again.
    const ParticleRendererSettings& s = renderer->GetSettings();
    ASSERT_NE(nullptr, renderer->GetRenderData().vertexFormat);
    EXPECT_EQ(36, s.m_VertexStride);
    // The coordinates start at 12 + 12 + 4 = 28 and take 8 bytes, which makes them the end of the
    // 36-byte vertex.
    EXPECT_EQ(36u, renderer->GetRenderData().vertexFormat->GetLayout().channels[kShaderChannelTexCoord0].offset + 8u);
    const MeshVertexFormat* billboardFormat = renderer->GetRenderData().vertexFormat;

    // Writing to the settings does not invalidate the layout by itself. The build that follows
    // must keep the old stride until InvalidateVertexLayout is called.
    renderer->GetWritableSettings().m_UseCustomVertexStreams = true;
    LayoutSetList(renderer->GetWritableSettings(), {0, 3});
    renderer->BuildVertexLayout();
    EXPECT_EQ(36, s.m_VertexStride) << "kept while the hash is set";

    renderer->InvalidateVertexLayout();
    renderer->BuildVertexLayout();
    // Position and colour only: 12 + 4 = 16.
    EXPECT_EQ(16, s.m_VertexStride);
    EXPECT_EQ((std::vector<int>{0, 3}), LayoutActiveList(s));
    EXPECT_NE(billboardFormat, renderer->GetRenderData().vertexFormat);
    EXPECT_EQ(uint32_t((1u << kShaderChannelVertex) | (1u << kShaderChannelColor)), renderer->GetRenderData().vertexFormat->GetAvailableChannels());

    // Back to the first list: the shared format of that layout again.
    renderer->GetWritableSettings().m_UseCustomVertexStreams = false;
    renderer->InvalidateVertexLayout();
    renderer->BuildVertexLayout();
    // The pointers are compared, not the contents: equal layouts must yield the very same format
    // object.
    EXPECT_EQ(billboardFormat, renderer->GetRenderData().vertexFormat);
}

TEST_F(ParticleRendererLayoutTest, MeshModeReadsTheFirstResolvedMesh)
{
    Mesh* mesh = LayoutNewMesh(2, true);
    meshes.push_back(mesh);
    ParticleRendererSettings& s = renderer->GetWritableSettings();
    s.m_RenderMode = kParticleRenderMesh;
    s.m_Meshes[0] = mesh;
    renderer->InvalidateVertexLayout();
    renderer->BuildVertexLayout();
    EXPECT_EQ((std::vector<int>{0, 1, 3, 4, 5}), LayoutActiveList(s));
    // Position 12, normal 12, colour 4, first coordinates 8 and a second channel widened to four
    // floats, 16: together 52.
    EXPECT_EQ(52, s.m_VertexStride);

    // One uv set, no normals: no extra bytes for a second set.
    Mesh* plain = LayoutNewMesh(1, false);
    meshes.push_back(plain);
    s.m_Meshes[0] = plain;
    renderer->InvalidateVertexLayout();
    renderer->BuildVertexLayout();
    // Without normals id 1 drops out, and without a second set id 5 does too, leaving 12 + 4 + 8 =
    // 24 bytes.
    EXPECT_EQ((std::vector<int>{0, 3, 4}), LayoutActiveList(s));
    EXPECT_EQ(24, s.m_VertexStride);
}

TEST_F(ParticleRendererLayoutTest, InstancingNeedsTheFlagTheDeviceAndAnInstancedPass)
{
    // The test device reports no instancing.
    EXPECT_FALSE(renderer->CanUseGPUInstancing());

    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are global. They are put back at the end of the test, and the checks in
    // between are non-fatal, so a failure does not skip the restore.
    const uint32_t savedCaps = caps.shaderCaps;
    caps.shaderCaps |= kShaderCapsInstancing;
    // No material, then a material slot naming nothing, then a material without a shader (and no
    // error shader loaded): nothing to draw instanced with.
    EXPECT_FALSE(renderer->CanUseGPUInstancing());
    renderer->SetMaterialCount(1);
    EXPECT_FALSE(renderer->CanUseGPUInstancing());
    Material* material = CreateObjectOfType<Material>();
    // The slot stores an instance ID, so the test still owns the material and deletes it itself.
    renderer->SetMaterial(0, material->GetInstanceID());
    EXPECT_FALSE(renderer->CanUseGPUInstancing());
    caps.shaderCaps = savedCaps;
    DeleteEngineObject(material);
}

TEST_F(ParticleRendererLayoutTest, StreamsLeftOutAreReportedWithTheRenderer)
{
    ParticleRendererSettings& s = renderer->GetWritableSettings();
    s.m_UseCustomVertexStreams = true;
    LayoutSetList(s, kLayoutNineWholeChannels);
    ParticleLogCapture log;
    renderer->BuildVertexLayout();
    EXPECT_EQ(1u, log.Count("Unexpected Particle System vertex stream (26)")) << log.Text();
    // Fatal on purpose: the next line reads the first entry, which must exist.
    ASSERT_EQ(1u, log.contexts.size());
    EXPECT_EQ(renderer->GetInstanceID(), log.contexts[0]);
    // Once per rebuild, not per frame.
    renderer->BuildVertexLayout();
    EXPECT_EQ(1u, log.Count(kLayoutStreamError));
}

// ---- Stream records ------------------------------------------------------------------------------

namespace
{
    // Drives WriteParticleVertexStreams on a hand-filled store: Fill sets up particles, Write
    // produces the records, and At, Floats and SlotOffset read them back by byte offset. The store
    // lives through the whole test, so arrays added between two Writes show their effect.
    class LayoutStreamsTest : public ::testing::Test
    {
    protected:
        LayoutStreamsTest() : store(kMemParticles) {}

        void Fill(size_t n)
        {
            store.Resize(n);
            for (size_t i = 0; i < n; ++i)
            {
                // Values differ per particle so that a record read from the wrong one is noticed.
                // Age fractions are percentages: the second particle gets 10, which reads 0.1 as a
                // normalized age.
                store.size[0][i] = 1.0f + float(i);
                store.rotation[2][i] = 0.5f + float(i);
                store.randomSeed[i] = 1234u + uint32_t(i);
                store.ageFraction[i] = 10.0f * float(i);
                store.invStartLifetime[i] = 0.25f;
            }
        }

        // Writes the list's records for all particles, stride bytes apart, into a buffer of 0xCD.
        void Write(const std::vector<int>& list, size_t stride, uint32_t flags = 0, bool callerWritesTexCoords = false)
        {
            // Room for the longest list plus its terminator, so the list passed in may hold at
            // most kMaxParticleVertexStreams ids.
            ids.assign(kMaxParticleVertexStreams + 1, 0);
            for (size_t i = 0; i < list.size(); ++i)
                ids[i] = uint8_t(list[i]);
            ids[list.size()] = kParticleStreamEnd;
            // The 16 bytes after the last record are a margin: any of them that loses its 0xCD
            // shows a write past the end. Refilling may move the buffer, so slot offsets are
            // meaningful only for the latest Write.
            records.assign(stride * store.GetParticleCount() + 16, 0xCD);
            WriteParticleVertexStreams(ids.data(), records.data(), stride, flags, context, store, scratch, table, callerWritesTexCoords);
        }

        float At(size_t byte) const
        {
            float value;
            // Copied bytewise because the offset is a plain byte position in a byte buffer.
            std::memcpy(&value, &records[byte], sizeof(value));
            return value;
        }
        std::vector<float> Floats(size_t byte, int n) const
        {
            std::vector<float> values;
            for (int i = 0; i < n; ++i)
                values.push_back(At(byte + 4 * size_t(i)));
            return values;
        }
        // Offset of a stream's slot from the start of the first record, or -1 when the stream was
        // given no slot.
        ptrdiff_t SlotOffset(int id) const { return table.slots[id] != nullptr ? table.slots[id] - records.data() : -1; }

        ParticleStore store;
        ParticleRenderContext context;
        ParticleRenderScratch scratch;
        StreamSlotTable table;
        std::vector<uint8_t> ids;
        std::vector<uint8_t> records;
    };

    // A particle's random value written out on 32-bit words: the first output of a xorshift state
    // seeded from the seed, its low 23 bits over 8388607.
    float LayoutRandom(uint32_t seed)
    {
        const uint32_t x = seed;
        const uint32_t w = x * 1790253981u + 1900727103u;
        const uint32_t t = x ^ (x << 11);
        // The state word shifted by 19 has at most 13 bits left, so it can be mixed in after the
        // mask without leaving the low 23 bits.
        const uint32_t r = ((w ^ t ^ (t >> 8)) & 0x7FFFFFu) ^ (w >> 19);
        // The tests compare these floats exactly, so the multiplication by the reciprocal must
        // stay: a division could round differently. The result lies between 0 and 1, both
        // included.
        return float(r) * (1.0f / 8388607.0f);
    }
}

TEST(ParticleVertexStreamBytes, SizesFollowTheComponentsOfEachStream)
{
    // Ids paired with their common size. The last group holds the terminator 45 and ids beyond it,
    // which must count as zero bytes.
    const std::vector<std::pair<std::vector<int>, uint32_t>> groups = {
        {{0, 1, 10, 14, 16, 18, 19, 25, 29, 33, 37, 41, 44}, 12u},
        {{2, 26, 30, 34, 38}, 16u},
        {{3, 8, 9, 11, 12, 15, 17, 20, 21, 22, 23, 27, 31, 35, 39, 42}, 4u},
        {{4, 5, 6, 7, 13, 24, 28, 32, 36, 40, 43}, 8u},
        {{45, 46, 200, 255}, 0u},
    };
    for (const auto& group : groups)
        for (int id : group.first)
            EXPECT_EQ(group.second, ParticleVertexStreamBytes(uint32_t(id))) << id;
}

TEST_F(LayoutStreamsTest, TheDefaultListLeavesAnEightByteRecordWithTheFirstUVSlot)
{
    Fill(2);
    Write({0, 1, 3, 4}, 8);
    // Position, normal and colour take no room in the record, so the offset is still 0 when the
    // coordinate pair is reached and all four slots coincide.
    EXPECT_EQ(0, SlotOffset(kParticleStreamPosition));
    EXPECT_EQ(0, SlotOffset(kParticleStreamNormal));
    EXPECT_EQ(0, SlotOffset(kParticleStreamColor));
    EXPECT_EQ(0, SlotOffset(kParticleStreamTexCoord0));
    EXPECT_EQ(-1, SlotOffset(kParticleStreamTangent));
    EXPECT_EQ(-1, SlotOffset(kParticleStreamTexCoord1));
    // Slots are the writers' to fill: nothing in the records was touched.
    for (uint8_t byte : records)
        EXPECT_EQ(0xCD, byte);
}

TEST_F(LayoutStreamsTest, SlotsAndRecordsFollowInListOrder)
{
    Fill(2);
    // centre (slot, 12), size x (record, 4), velocity (slot, 12), normalized age (record, 4)
    Write({0, 10, 12, 19, 21, 11}, 36);
    EXPECT_EQ(0, SlotOffset(kParticleStreamCenter));
    EXPECT_EQ(16, SlotOffset(kParticleStreamVelocity));
    EXPECT_EQ(32, SlotOffset(kParticleStreamVertexIndex));
    EXPECT_EQ(-1, SlotOffset(kParticleStreamSizeX));
    EXPECT_EQ(1.0f, At(12));
    EXPECT_EQ(2.0f, At(36 + 12));
    EXPECT_FLOAT_EQ(0.0f, At(28));
    EXPECT_FLOAT_EQ(0.1f, At(36 + 28));
    // The texture coordinates take no room when the caller writes them itself.
    Write({0, 4, 12}, 4, 0, true);
    // The slot is still recorded, but the size that follows starts at the same byte, so a 4-byte
    // stride is enough.
    EXPECT_EQ(0, SlotOffset(kParticleStreamTexCoord0));
    EXPECT_EQ(1.0f, At(0));
    EXPECT_EQ(2.0f, At(4));
}

TEST_F(LayoutStreamsTest, SizesRepeatXWithout3DSizeAndPreferTheMultiplier)
{
    Fill(1);
    Write({14}, 12);
    EXPECT_EQ((std::vector<float>{1.0f, 1.0f, 1.0f}), Floats(0, 3));

    store.Ensure3DSize();
    store.size[1][0] = 2.0f;
    store.size[2][0] = 3.0f;
    Write({13, 14}, 20);
    EXPECT_EQ((std::vector<float>{1.0f, 2.0f, 1.0f, 2.0f, 3.0f}), Floats(0, 5));

    store.EnsureSizeMultiplier();
    store.sizeMultiplier[0][0] = 0.5f;
    store.sizeMultiplier[1][0] = 0.25f;
    store.sizeMultiplier[2][0] = 0.125f;
    // The multiplier replaces the size rather than scaling it. Y and z show this: scaling would
    // give 2 * 0.25 = 0.5 and 3 * 0.125 = 0.375 instead of 0.25 and 0.125.
    Write({12, 14}, 16);
    EXPECT_EQ((std::vector<float>{0.5f, 0.5f, 0.25f, 0.125f}), Floats(0, 4));
}

TEST_F(LayoutStreamsTest, RotationsAndAngularSpeedsAre3DOnlyWhenTheCallerSaysSo)
{
    Fill(1);
    // No angular velocity array: zeros.
    Write({15, 17, 18}, 20);
    EXPECT_EQ((std::vector<float>{0.5f, 0.0f, 0.0f, 0.0f, 0.0f}), Floats(0, 5));

    store.Ensure3DRotation();
    store.EnsureAngularVelocity();
    store.rotation[0][0] = 7.0f;
    store.rotation[1][0] = 8.0f;
    store.angularVelocity[0][0] = 1.0f;
    store.angularVelocity[1][0] = 2.0f;
    store.angularVelocity[2][0] = 3.0f;
    // The x and y arrays exist now, yet without the flag only the z values may come through.
    Write({16, 17, 18}, 28);
    EXPECT_EQ((std::vector<float>{0.0f, 0.0f, 0.5f, 3.0f, 0.0f, 0.0f, 3.0f}), Floats(0, 7));
    Write({16, 17, 18}, 28, kParticleStreamsHave3DRotation);
    EXPECT_EQ((std::vector<float>{7.0f, 8.0f, 0.5f, 3.0f, 1.0f, 2.0f, 3.0f}), Floats(0, 7));
}

TEST_F(LayoutStreamsTest, FrameStreamsAreZeroWithoutASheet)
{
    Fill(2);
    Write({8, 9}, 8);
    EXPECT_EQ((std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}), Floats(0, 4));

    // A frame value is a fraction of the sheet: 0.6 of 4 frames is position 2.4, so stream 9 holds
    // 2.4 and stream 8 its fractional part 0.4. For the second particle 0.25 * 4 = 1, with nothing
    // left over.
    float frames[4] = {0.6f, 0.25f, 0.0f, 0.0f};
    scratch.frames = frames;
    context.frameCount = 4.0f;
    Write({8, 9}, 8);
    // The scratch outlives this local array, so the pointer is taken back at once.
    scratch.frames = nullptr;
    EXPECT_NEAR(0.4f, At(0), 1e-5f);
    EXPECT_NEAR(2.4f, At(4), 1e-5f);
    EXPECT_NEAR(0.0f, At(8), 1e-6f);
    EXPECT_NEAR(1.0f, At(12), 1e-6f);
}

TEST_F(LayoutStreamsTest, FixedRandomValuesStayWhileAgeRandomValuesMoveWithAge)
{
    Fill(2);
    store.ageFraction[0] = 0.0f;
    Write({26, 27}, 20);
    const std::vector<float> fixed = Floats(0, 4);
    // Each of the four components adds its index to the seed, so they are four separate draws. The
    // fixed offset must match the one the writer uses.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(LayoutRandom(1234u + 1068538453u + uint32_t(k)), fixed[size_t(k)]) << k;
    // At age 0 the age-dependent value is the fixed one.
    EXPECT_EQ(fixed[0], At(16));

    store.ageFraction[0] = 0.5f;  // 50000 steps of 0.00001 percent
    Write({26, 27}, 20);
    EXPECT_EQ(fixed, Floats(0, 4));
    EXPECT_EQ(LayoutRandom(1234u + 50000u + 1068538453u), At(16));
    EXPECT_NE(fixed[0], At(16));
    // The second particle has its own seed.
    EXPECT_NE(fixed[0], At(20));
}

TEST_F(LayoutStreamsTest, AbsentSourcesWriteZeros)
{
    Fill(1);
    Write({34, 38, 41, 44, 22}, 60);
    // Two custom data sets of 4 floats and two noise outputs of 3 make 14 zeros. The 0.25 behind
    // them shows that absent sources still take their full room.
    std::vector<float> expected(14, 0.0f);
    expected.push_back(0.25f);
    EXPECT_EQ(expected, Floats(0, 15));

    store.EnsureCustomData(1);
    store.EnsureNoiseOutputA();
    // Second set, fourth component, first particle: the 9 therefore lands at index 3. The 5 is the
    // third float of stream 41, at index 4 + 2 = 6, and stream 44 stays zero as its array was
    // never made.
    store.customData[1][3][0] = 9.0f;
    store.noiseOutputA[2][0] = 5.0f;
    Write({38, 41, 44}, 40);
    EXPECT_EQ((std::vector<float>{0, 0, 0, 9, 0, 0, 5, 0, 0, 0}), Floats(0, 10));
}

TEST_F(LayoutStreamsTest, AnInvalidIdIsReportedAndTakesNoRoom)
{
    Fill(1);
    ParticleLogCapture log;
    Write({0, 200, 12, 4}, 12);
    EXPECT_EQ(1u, log.Count("Unexpected Particle System vertex stream (200)")) << log.Text();
    // The invalid id leaves no gap: the size is at byte 0 and the coordinates follow at byte 4.
    EXPECT_EQ(1.0f, At(0));
    EXPECT_EQ(4, SlotOffset(kParticleStreamTexCoord0));
}

TEST_F(LayoutStreamsTest, RecordsOfALayoutWithStreamsLeftOutFillExactlyItsStreamBytes)
{
    ParticleRendererSettings s;
    s.m_UseCustomVertexStreams = true;
    LayoutSetList(s, {0, 26, 30, 34, 38, 26, 30, 34, 10, 14, 12});
    VertexChannelsInfo channels;
    {
        // This capture takes the reports about the stream that found no room, so the one below
        // starts empty and would show any that the writer adds.
        ParticleLogCapture log;
        ComputeParticleVertexLayout(s, nullptr, false, 0, channels);
    }
    Fill(2);
    ParticleLogCapture log;
    // Only the ids up to the terminator are passed on, since Write appends its own.
    Write(std::vector<int>(s.m_ActiveVertexStreams, s.m_ActiveVertexStreams + LayoutActiveList(s).size()), s.m_StreamBytes);
    EXPECT_EQ(0u, log.Count(kLayoutStreamError));
    // Seven whole streams of 16 bytes come first, so the centre spans bytes 112 to 123 and the
    // single size 124 to 127, the end of the 128-byte record.
    EXPECT_EQ(7 * 16, SlotOffset(kParticleStreamCenter));
    // The size is the last value of each record, in the place the layout gave it.
    EXPECT_EQ(1.0f, At(s.m_StreamBytes - 4u));
    EXPECT_EQ(2.0f, At(2u * s.m_StreamBytes - 4u));
    EXPECT_EQ(0xCD, records[2u * s.m_StreamBytes]);
}
