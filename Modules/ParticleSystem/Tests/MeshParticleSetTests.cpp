// The mesh particle set of a Mesh-mode renderer: the vertex and index budget within the device's
// index limit and its warning, the output index format, the mesh choice at an interval boundary,
// the instance counts, record stride and instance buffer of instanced drawing, the texture-sheet
// shift and mesh-colour flag, and the meshes the renderer refuses to resolve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/Rendering/MeshParticleChoice.h"
#include "Modules/ParticleSystem/Rendering/MeshParticleSet.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Shaders/Material/ComputeShader.h"

namespace
{
    // The index count of the test meshes: whole triangles over their first 300 vertices at most.
    uint32_t MeshSetTestIndices(uint32_t vertices) { return std::min<uint32_t>(vertices, 300) / 3 * 3; }

    // Fixture shared by the tests below. The graphics caps and the current device are global
    // state, so both are replaced for one test and put back afterwards. Meshes are remembered by
    // instance id, and the settings copy and render context are members so that a test can adjust
    // the context before a Prepare call and read the settings after it.
    class MeshParticleSetTest : public ParticleFixture
    {
    protected:
        void SetUp() override
        {
            savedWideIndices = GetGraphicsCaps().features.has32BitIndices;
            savedShaderCaps = GetGraphicsCaps().shaderCaps;
            SetGfxDeviceForTests(&device);
        }
        // The order matters: the base teardown runs first, then the remaining meshes are deleted
        // while the test device is still installed, and only then is the device removed and the
        // caps restored. Looking each id up in the registry skips a mesh that has already been
        // destroyed, where a stored pointer would dangle.
        void TearDown() override
        {
            ParticleFixture::TearDown();
            for (int32_t id : meshes)
                if (Object* mesh = FindRegisteredObject(id))
                    DeleteEngineObject(mesh);
            SetGfxDeviceForTests(nullptr);
            GetGraphicsCaps().features.has32BitIndices = savedWideIndices;
            GetGraphicsCaps().shaderCaps = savedShaderCaps;
        }

        void SetWideIndices(bool on) { GetGraphicsCaps().features.has32BitIndices = on; }
        // Changes only the compute bit, so the other shader capabilities keep the values they had
        // in SetUp.
        void SetComputeBuffers(bool on)
        {
            uint32_t& caps = GetGraphicsCaps().shaderCaps;
            caps = on ? (caps | kShaderCapsCompute) : (caps & ~uint32_t(kShaderCapsCompute));
        }

        // A triangle-list mesh of `vertices` vertices in a row whose triangles run over its first
        // 300 vertices at most (MeshSetTestIndices), 16- or 32-bit.
        Mesh* NewMesh(uint32_t vertices, bool wide = false)
        {
            Mesh* mesh = NewParticleRowMesh(vertices, MeshSetTestIndices(vertices), wide);
            meshes.push_back(mesh->GetInstanceID());
            return mesh;
        }

        // A Mesh-mode renderer with a particle system of `particles` particles whose seeds are given
        // (else 0, 1, 2, ...), drawing the meshes.
        ParticleSystemRenderer* NewRenderer(const std::vector<Mesh*>& drawn, size_t particles, const std::vector<uint32_t>& seeds = {})
        {
            // The seeds decide which mesh a particle draws, so fixing them makes the split between
            // meshes repeatable. A seed list shorter than the particle count is allowed: the
            // particles past its end get their own index as seed.
            ParticleSystem* system = NewParticleSystem("Mesh particles", nullptr, false);
            ParticleStore& store = system->GetStore();
            store.Resize(particles);
            for (size_t i = 0; i < particles; ++i)
                store.randomSeed[i] = i < seeds.size() ? seeds[i] : uint32_t(i);
            GameObject& go = system->GetGameObject();
            // The game object may already carry a renderer; one is created and attached only if
            // the query finds none.
            ParticleSystemRenderer* renderer = go.QueryComponent<ParticleSystemRenderer>();
            if (renderer == nullptr)
            {
                renderer = CreateObjectOfType<ParticleSystemRenderer>();
                renderer->Reset();
                go.AddComponentInternal(renderer);
            }
            ParticleRendererSettings& s = renderer->GetWritableSettings();
            s.m_RenderMode = kParticleRenderMesh;
            // The instanced default list (the layout's, set by hand).
            const uint8_t list[] = {kParticleStreamPosition, kParticleStreamColor, kParticleStreamFrameIndex, kParticleStreamEnd};
            // The whole array is cleared before the copy, so nothing from an earlier list remains
            // behind the end marker, which is itself part of the copied bytes.
            std::memset(s.m_ActiveVertexStreams, 0, sizeof s.m_ActiveVertexStreams);
            std::memcpy(s.m_ActiveVertexStreams, list, sizeof list);
            // The references are set before ResolveMeshes because resolving works from them. A
            // test that alters a mesh's channels has to do so before calling NewRenderer.
            for (size_t k = 0; k < drawn.size(); ++k)
                renderer->SetMeshReference(int(k), PPtr<Mesh>(drawn[k]));
            renderer->ResolveMeshes();
            return renderer;
        }

        // The set as the geometry set-up prepares it (the job's settings copy and context).
        bool Prepare(ParticleSystemRenderer& renderer, MeshParticleSet& set, bool instanced = false)
        {
            // Works on a copy, so values that the preparation writes into the settings show up in
            // the fixture's member and not in the renderer. The set is overwritten with an empty
            // one, so a caller that reuses a set has to pass it to ReleaseMeshParticleSet first.
            // The context is not reset here and carries over from one call to the next within a
            // test.
            settings = renderer.GetSettings();
            set = MeshParticleSet();
            set.instanced = instanced ? 1 : 0;
            return renderer.PrepareMeshParticleSet(set, *renderer.GetParticleSystem(), context, settings);
        }

        BufferTestDevice device;
        ParticleRendererSettings settings;
        ParticleRenderContext context;
        std::vector<int32_t> meshes;
        bool savedWideIndices = false;
        uint32_t savedShaderCaps = 0;
    };

    const char kMeshSetTestTooManyVertices[] = "Mesh particle system has too many vertices - some particles will be ignored";

    // Seeds whose particles choose mesh 0 and mesh 1 of two.
    void MeshSetTestSeedsChoosing(uint32_t& toFirst, uint32_t& toSecond)
    {
        // Tries seeds upwards from 0 with the renderer's own choice function and keeps the
        // smallest seed for each mesh, so the tests do not depend on particular seed values. The
        // loop ends only when both meshes have been chosen.
        bool first = false, second = false;
        for (uint32_t s = 0; !(first && second); ++s)
        {
            const int m = MeshParticleChoice(s, 2);
            if (m == 0 && !first)
                toFirst = s, first = true;
            if (m == 1 && !second)
                toSecond = s, second = true;
        }
    }
}

// A particle is kept whole or not at all. With 300 vertices each and a limit of 65535, 218
// particles make 65400 and a 219th would make 65700, so the walk stops there. The warning quotes
// the total that was asked for, 500 x 300 = 150000. Without a narrow limit the total selects the
// output format: 60000 stays 16-bit (0), 66000 becomes 32-bit (1).
TEST_F(MeshParticleSetTest, TheBudgetStopsBeforeTheIndexLimitAndPicksTheOutputIndexFormat)
{
    struct Case
    {
        const char* name;
        bool wideIndices;
        uint32_t meshVertices;
        bool wideMesh;
        size_t particles;
        uint32_t vertices;  // the set's total
        uint32_t outputFormat;
        bool usable;
        std::string warning;  // empty: none
    };
    // The last two rows show that a 32-bit source mesh forces 32-bit output even for 300 vertices.
    // On a 16-bit device the counts are still filled in, but the preparation returns false.
    const Case cases[] = {
        {"16-bit device: 218 of 500 fit (218 x 300 = 65400)", false, 300, false, 500, 65400, 0, true, "(150000 exceeds limit of 65535)"},
        {"16-bit device, a mesh past the limit: the walk stops at the first particle, quietly", false, 70000, false, 3, 0, 0, true, ""},
        {"32-bit device, 200 particles (60000): 16-bit output", true, 300, false, 200, 60000, 0, true, ""},
        {"32-bit device, 220 particles (66000): 32-bit output", true, 300, false, 220, 66000, 1, true, ""},
        {"32-bit mesh on a 16-bit device: not drawable", false, 30, true, 10, 300, 1, false, ""},
        {"32-bit mesh on a 32-bit device", true, 30, true, 10, 300, 1, true, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetWideIndices(c.wideIndices);
        Mesh* mesh = NewMesh(c.meshVertices, c.wideMesh);
        ParticleSystemRenderer* renderer = NewRenderer({mesh}, c.particles);
        // The capture starts after the mesh and renderer are built, so the counts below cover the
        // preparation alone.
        ParticleLogCapture log;
        MeshParticleSet set;
        EXPECT_EQ(c.usable, Prepare(*renderer, set));
        ASSERT_EQ(1u, set.meshCount);
        EXPECT_EQ(c.vertices, set.vertexCount);
        // The division recovers the number of kept particles: 65400 / 300 = 218, times 300 indices
        // per mesh. For the 70000-vertex mesh it is 0, so no indices are expected either.
        EXPECT_EQ(c.vertices / c.meshVertices * MeshSetTestIndices(c.meshVertices), set.indexCount) << "each kept particle's whole index list";
        EXPECT_EQ(c.outputFormat, set.outputIndexFormat);
        EXPECT_EQ(c.wideMesh ? 1u : 0u, set.meshes[0].sourceIndexFormat);
        // Comparing addresses rather than contents shows that the set points into the mesh's index
        // buffer and holds no copy of it.
        EXPECT_EQ(mesh->GetSharedData().m_IndexBuffer.data(), set.meshes[0].indexData) << "the mesh's own CPU indices";
        if (c.warning.empty())
            EXPECT_EQ(0u, log.Count(kMeshSetTestTooManyVertices)) << log.Text();
        else
        {
            EXPECT_EQ(1u, log.Count(std::string(kMeshSetTestTooManyVertices) + " " + c.warning)) << log.Text();
            // The warning must name the renderer as its context object, not just carry the right
            // text.
            EXPECT_EQ(renderer->GetInstanceID(), log.contexts.back());
        }
        ReleaseMeshParticleSet(set);
    }
}

TEST_F(MeshParticleSetTest, AParticleOnAnIntervalBoundaryTakesTheLowerMeshAndTheBudgetCountsEachParticlesMesh)
{
    // The value exactly on the boundary of two meshes takes the first; just above it the second.
    EXPECT_EQ(0, MeshParticleChoiceOfValue(0.5f, 2));
    EXPECT_EQ(1, MeshParticleChoiceOfValue(0.50000006f, 2));
    EXPECT_EQ(0, MeshParticleChoiceOfValue(0.0f, 4));
    EXPECT_EQ(3, MeshParticleChoiceOfValue(1.0f, 4));
    EXPECT_EQ(1, MeshParticleChoiceOfValue(1.0f / 3.0f + 1e-6f, 3));

    SetWideIndices(false);
    uint32_t toFirst = 0, toSecond = 0;
    MeshSetTestSeedsChoosing(toFirst, toSecond);
    Mesh* big = NewMesh(300);
    Mesh* small = NewMesh(9);
    ParticleSystemRenderer* renderer = NewRenderer({big, small}, 3, {toFirst, toSecond, toSecond});
    MeshParticleSet set;
    EXPECT_TRUE(Prepare(*renderer, set));
    ASSERT_EQ(2u, set.meshCount);
    // One particle takes the 300-vertex mesh and two take the 9-vertex one, 318 in total. Charging
    // each particle for the largest mesh would give 900.
    EXPECT_EQ(300u + 2u * 9u, set.vertexCount);
    EXPECT_EQ(MeshSetTestIndices(300) + 2u * MeshSetTestIndices(9), set.indexCount);
    ReleaseMeshParticleSet(set);

    // Drawn instanced, the same choices count the instances of each mesh.
    EXPECT_TRUE(Prepare(*renderer, set, true));
    EXPECT_EQ(1u, set.meshes[0].instanceCount);
    EXPECT_EQ(2u, set.meshes[1].instanceCount);
    EXPECT_EQ(0u, set.vertexCount) << "instanced meshes take no vertices of the pass";
    ReleaseMeshParticleSet(set);
}

// The expected strides break down as 48 bytes of placement, 4 more when the colour stream (3) is
// listed, and then the custom bytes. {0, 3, 9} is 48 + 4 + 4 = 56. {0, 10, 26} lists no colour and
// is 48 + 28 = 76, the 28 being 12 for the centre and 16 for the four floats.
TEST_F(MeshParticleSetTest, TheInstanceRecordTakesThePlacementTheColourAndTheCustomStreamsOnly)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> streams;
        uint32_t stride;
        uint32_t customBytes;
        bool error;
    };
    const Case cases[] = {
        {"the instanced default list 0, 3, 9", {0, 3, 9}, 56, 4, false},
        {"what the mesh supplies takes nothing", {0, 1, 2, 3, 4, 5, 6, 7}, 52, 0, false},
        {"centre and a four-float stream", {0, 10, 26}, 76, 28, false},
        {"an unknown id is reported and adds nothing", {0, 200, 3}, 52, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // One entry longer than the stream limit, so the end marker fits even behind a full list.
        uint8_t list[kMaxParticleVertexStreams + 1] = {};
        for (size_t i = 0; i < c.streams.size(); ++i)
            list[i] = c.streams[i];
        list[c.streams.size()] = kParticleStreamEnd;
        ParticleLogCapture log;
        // Starts at a value no case expects, so a function that left the output untouched would
        // fail the cases that expect 0.
        uint32_t custom = 99;
        EXPECT_EQ(c.stride, ComputeMeshParticleInstanceStride(list, custom, 7));
        EXPECT_EQ(c.customBytes, custom);
        EXPECT_EQ(c.error ? 1u : 0u, log.Count("Unexpected Particle System vertex stream (200)")) << log.Text();
    }

    // The set takes the stride and hands the custom bytes to the job as its stream bytes.
    SetComputeBuffers(true);
    ParticleSystemRenderer* renderer = NewRenderer({NewMesh(30)}, 5);
    renderer->GetWritableSettings().m_UseCustomVertexStreams = true;
    const uint8_t custom[] = {0, 3, 9, kParticleStreamEnd};
    // Written to the renderer's settings before Prepare, which copies them; a change made after
    // that call would not reach the set.
    std::memcpy(renderer->GetWritableSettings().m_ActiveVertexStreams, custom, sizeof custom);
    MeshParticleSet set;
    EXPECT_TRUE(Prepare(*renderer, set, true));
    EXPECT_EQ(56u, set.instanceStride);
    EXPECT_EQ(4u, settings.m_StreamBytes);
    ASSERT_NE(nullptr, renderer->GetRenderData().instanceBuffer);
    EXPECT_EQ(56u, renderer->GetRenderData().instanceBuffer->GetStride());
    ReleaseMeshParticleSet(set);
}

// The steps form a sequence: each starts from the buffer the previous one left, so reordering them
// changes the expected results. A buffer is kept while its stride matches and its count is large
// enough, which is why 5 particles still see a count of 20. A new stride recreates it at the count
// needed now, 5.
TEST_F(MeshParticleSetTest, TheInstanceBufferIsRecreatedToGrowOrChangeStrideAndKeptWhenItFits)
{
    SetComputeBuffers(true);
    ParticleSystemRenderer* renderer = NewRenderer({NewMesh(30)}, 10);
    ParticleStore& store = renderer->GetParticleSystem()->GetStore();
    // A reference to the renderer's pointer, not a copy of it, so it follows the pointer when a
    // step replaces the buffer.
    ComputeBuffer* const& buffer = renderer->GetRenderData().instanceBuffer;
    struct Step
    {
        const char* name;
        size_t particles;
        uint8_t thirdStream;
        bool recreated;
        bool oldDeleted;
        uint64_t count;
        uint64_t stride;
    };
    const Step steps[] = {
        {"first use", 10, 9, true, false, 10, 56},
        {"growing", 20, 9, true, true, 20, 56},
        {"shrinking keeps the larger buffer", 5, 9, false, false, 20, 56},
        {"the same count", 20, 9, false, false, 20, 56},
        {"another stride", 5, 10, true, true, 5, 64},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        store.Resize(step.particles);
        // Replaces the third stream and leaves the end marker behind it. Stream 10 takes 12 bytes
        // where stream 9 takes 4, so the stride goes from 56 to 48 + 4 + 12 = 64.
        renderer->GetWritableSettings().m_ActiveVertexStreams[2] = step.thirdStream;
        // The device's tallies run on across the steps, so each step compares against the values
        // from just before its own preparation.
        const int createdBefore = int(device.created.size());
        const int deletedBefore = device.deleted;
        MeshParticleSet set;
        EXPECT_TRUE(Prepare(*renderer, set, true));
        ASSERT_NE(nullptr, buffer);
        EXPECT_EQ(step.recreated, int(device.created.size()) > createdBefore);
        EXPECT_EQ(step.oldDeleted, device.deleted > deletedBefore) << "the old buffer goes to the device";
        EXPECT_EQ(step.count, buffer->GetCount());
        EXPECT_EQ(step.stride, buffer->GetStride());
        EXPECT_EQ(uint32_t(step.stride), set.instanceStride);
        ASSERT_NE(nullptr, buffer->GetGfxBuffer());
        EXPECT_TRUE(buffer->GetBufferID().IsValid());
        ReleaseMeshParticleSet(set);
    }

    // Without compute buffers the buffer has no device side (its id is 0).
    SetComputeBuffers(false);
    // 40 particles outgrow the 5-element buffer of the last step. Without that growth the existing
    // buffer would be kept, device side included, and the changed capability would not show.
    store.Resize(40);
    MeshParticleSet set;
    EXPECT_TRUE(Prepare(*renderer, set, true));
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(nullptr, buffer->GetGfxBuffer());
    EXPECT_EQ(0u, buffer->GetBufferID().id);
    ReleaseMeshParticleSet(set);
}

// The sheet counts only when the module is enabled and the word has its active bit; either one
// missing gives the neutral {0, 1, 1, 1}. When it counts, the shift holds a flag for moving the
// first UV set, the tiles across, and the two inverse tile sizes. The flag also needs the first
// set in the mask and at least one UV stream, while the other three values are filled in
// regardless.
TEST_F(MeshParticleSetTest, InstancedSetsCarryTheSheetShiftAndWhetherTheFirstMeshHasColours)
{
    Mesh* plain = NewMesh(30);
    Mesh* coloured = NewMesh(30);
    std::vector<uint8_t> colors(30 * 4, 255);
    coloured->SetColors32(colors.data(), 30);
    struct Case
    {
        const char* name;
        Mesh* first;
        bool sheetModule;
        uint32_t sheetWord;
        uint16_t uvStreams;
        float shift[4];
        uint8_t meshColors;
    };
    // The sheet word packs the tiles across in its low bits and the tiles down from bit 12. In the
    // cases below, bit 24 selects the first UV set and bit 25 the second.
    const uint32_t grid4x2 = 4u | (2u << 12);
    const Case cases[] = {
        {"no texture sheet", plain, false, grid4x2 | kParticleSheetActiveBit | (1u << 24), 1, {0, 1, 1, 1}, 0},
        {"module on but the sheet inactive", coloured, true, grid4x2 | (1u << 24), 1, {0, 1, 1, 1}, 1},
        {"active, the first set moves", coloured, true, grid4x2 | kParticleSheetActiveBit | (1u << 24), 1, {1, 4, 0.25f, 0.5f}, 1},
        {"active, only the second set in the mask", plain, true, grid4x2 | kParticleSheetActiveBit | (1u << 25), 2, {0, 4, 0.25f, 0.5f}, 0},
        {"active, no UV stream", plain, true, grid4x2 | kParticleSheetActiveBit | (1u << 24), 0, {0, 4, 0.25f, 0.5f}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystemRenderer* renderer = NewRenderer({c.first}, 3);
        renderer->GetWritableSettings().m_UVStreamCount = c.uvStreams;
        renderer->GetParticleSystem()->GetModules().uv.enabled = c.sheetModule;
        context.sheetWord = c.sheetWord;
        // The inverses of the 4 x 2 grid. Both are exact in binary, so the shift can be compared
        // with plain equality.
        context.invTilesX = 0.25f;
        context.invTilesY = 0.5f;
        MeshParticleSet set;
        EXPECT_TRUE(Prepare(*renderer, set, true));
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(c.shift[k], set.uvShift[k]) << k;
        EXPECT_EQ(c.meshColors, set.firstMeshHasColors);
        ReleaseMeshParticleSet(set);
    }
}

TEST_F(MeshParticleSetTest, MeshesWhoseChannelsTheWritersWouldMisreadAreNotResolved)
{
    struct Case
    {
        const char* name;
        int channel;
        uint32_t format;
        uint32_t dimension;
        bool resolved;
    };
    // Each refused row differs from what is accepted in either the format or the number of
    // components: half-float normals have the right count but the wrong type, while a one-float UV
    // set has the right type but too few components.
    const Case cases[] = {
        {"float normals", kShaderChannelNormal, kChannelFormatFloat, 3, true},
        {"half-float normals", kShaderChannelNormal, kChannelFormatFloat16, 3, false},
        {"two-float tangents", kShaderChannelTangent, kChannelFormatFloat, 2, false},
        {"four-byte colours", kShaderChannelColor, kChannelFormatColor, 4, true},
        {"float colours", kShaderChannelColor, kChannelFormatFloat, 4, false},
        {"float UV set 2", kShaderChannelTexCoord0 + 2, kChannelFormatFloat, 2, true},
        {"16-bit UV set 1", kShaderChannelTexCoord0 + 1, kChannelFormatUNorm16, 2, false},
        {"one-float UV set 0", kShaderChannelTexCoord0, kChannelFormatFloat, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh* odd = NewMesh(30);
        odd->AddChannel(c.channel, c.format, c.dimension);
        Mesh* good = NewMesh(9);
        // Created before the renderer this time, because NewRenderer resolves the meshes and a
        // message about the refusal would be logged there.
        ParticleLogCapture log;
        // The odd mesh in the first slot: refused, it leaves the good one first, as a missing one would.
        ParticleSystemRenderer* renderer = NewRenderer({odd, good}, 1);
        // Resolved meshes are packed to the front. If the odd mesh is refused, the good one moves
        // from slot 1 to index 0 and index 1 reads as null, so an index into the resolved meshes
        // need not equal the slot a mesh was assigned to.
        EXPECT_EQ(c.resolved ? odd : good, renderer->GetResolvedMesh(0));
        EXPECT_EQ(c.resolved ? good : nullptr, renderer->GetResolvedMesh(1));
        EXPECT_EQ(c.resolved, MeshParticleMeshIsReadable(*odd));
        EXPECT_EQ(std::string(), log.Text()) << "refused quietly, as a missing mesh";
    }
}
