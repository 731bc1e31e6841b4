// The particle renderer component: its stored form with the conversions of older data, mesh
// resolution, consistency clamps, its class set-up, the link between a system and its renderer
// (visibility, culling, the rendering flag) and the matrices and bounds of its transform updates.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Modules/ParticleSystem/Core/ParticleBounds.h"
#include "Modules/ParticleSystem/Core/ParticleRendererLink.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/Core/EmitterTransform.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJob.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Camera/RendererUpdateManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Serialize/PPtrTransfer.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace renderer_component_tests
{

namespace
{
    // The text has to match the renderer's message, since the log capture counts messages by it.
    const char* const kSubMeshError = "Particle system meshes will only work with exactly one (1) sub mesh";

    // Collects ids up to the end marker. The length check comes before the read, so a list without
    // a marker stops at the size of the fixed array. Ids are widened to int because a failing
    // comparison would otherwise print bytes as characters.
    std::vector<int> StreamsOf(const uint8_t* list)
    {
        std::vector<int> ids;
        for (int i = 0; i < kMaxParticleVertexStreams + 1 && list[i] != kParticleStreamEnd; ++i)
            ids.push_back(list[i]);
        return ids;
    }

    // A renderer as older (or other) data stores it: the fields of the renderer's own part that a
    // case sets, under the version given.
    struct StoredRenderer
    {
        // The defaults describe the current form, so a test changes just the fields its case is
        // about.
        int version = 5;
        uint16_t renderMode = 0;
        int32_t alignment = 0;
        Vector3f pivot = Vector3f(0.0f, 0.0f, 0.0f);
        bool useCustomStreams = false;
        bool instancing = true;
        // These switches decide whether a field exists in the stored data at all. A missing field
        // and a field with a default value are different inputs for the conversion.
        bool withStreams = true;
        std::vector<uint8_t> streams = {0, 1, 3, 4};
        bool withMask = false;
        int32_t mask = 0;

        // The type name is that of the real component, so the written tree looks like the
        // renderer's own.
        static const char* GetTypeString() { return "ParticleSystemRenderer"; }
        template<class T>
        void Transfer(T& t)
        {
            // The version is written into the type tree. The reader takes it from there and
            // chooses its conversions by it.
            t.SetVersion(version);
            t.Transfer(renderMode, "m_RenderMode");
            t.Transfer(alignment, "m_RenderAlignment");
            t.Transfer(pivot, "m_Pivot");
            t.Transfer(useCustomStreams, "m_UseCustomVertexStreams");
            t.Transfer(instancing, "m_EnableGPUInstancing");
            // The two flags before this take a byte each. Alignment pads to the next four-byte
            // boundary, where the stream list or the mask starts.
            t.Align();
            if (withStreams)
            {
                t.Transfer(streams, "m_VertexStreams");
                t.Align();
            }
            if (withMask)
                t.Transfer(mask, "m_VertexStreamMask");
        }
    };

    void ReadStored(StoredRenderer& stored, ParticleSystemRenderer& renderer)
    {
        // The data is written together with a tree that describes it, and the renderer is then
        // read by field name against that tree. This is the path on which absent fields and older
        // versions are dealt with.
        TypeTree tree;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ParticleWriteStored(stored, "ParticleSystemRenderer", tree, bytes);
        ParticleSafeRead(renderer, tree, bytes);
    }

    // Gives every instance id the next one and remembers the ids it saw.
    class ShiftIDs : public GenerateIDFunctor
    {
    public:
        // An id of 0 means no object and has to stay 0; adding 1 would turn an empty reference
        // into a reference to something.
        int32_t operator()(int32_t id, uint32_t) override
        {
            seen.push_back(id);
            return id != 0 ? id + 1 : 0;
        }
        std::vector<int32_t> seen;
    };

    // Seven vertices along x; the box is [0, 6] × [0, 1] × [0, 0] shifted by `offset`.
    void FillPositions(Mesh& mesh, const Vector3f& offset)
    {
        Vector3f positions[7];
        // The y values alternate between 0 and 1, which gives the box a height. Its half size is
        // (3, 0.5, 0) whatever the offset.
        for (int i = 0; i < 7; ++i)
            positions[i] = Vector3f(float(i), float(i % 2), 0.0f) + offset;
        EXPECT_TRUE(mesh.SetVertices(positions, 7));
    }
}

// Builds systems, lone renderers and meshes for the tests. Game objects are left to the base
// fixture, while the meshes, which belong to no game object, are tracked here by instance id.
class ParticleRendererTest : public ParticleFixture
{
protected:
    void TearDown() override
    {
        // The base class goes first, so the renderers are gone before the meshes they refer to.
        // Each mesh is then looked up by id, and one that a test has deleted already is simply not
        // found.
        ParticleFixture::TearDown();
        for (int32_t id : m_Meshes)
            if (Object* mesh = FindRegisteredObject(id))
                DeleteEngineObject(mesh);
        m_Meshes.clear();
    }

    // A system whose reset to defaults gave its game object a renderer.
    ParticleSystem* NewRenderedSystem(const char* name, bool playOnAwake = false)
    {
        GameObject* go = NewGameObject(name);
        // The order matters. The system must be on its game object before ResetWithContext, which
        // gives that object a renderer, and playOnAwake must be set before AwakeAfterLoad acts on
        // it.
        ParticleSystem* system = CreateObjectOfType<ParticleSystem>();
        system->Reset();
        go->AddComponentInternal(system);
        system->ResetWithContext();
        system->GetSettings().playOnAwake = playOnAwake;
        system->AwakeAfterLoad(kDefaultAwakeFromLoad);
        return system;
    }
    static ParticleSystemRenderer* RendererOf(const Component& component)
    {
        return component.GetGameObject().QueryComponent<ParticleSystemRenderer>();
    }
    // A renderer alone on a new game object.
    ParticleSystemRenderer* NewRenderer(const char* name)
    {
        // No particle system is put on this game object, so the renderer has nothing to take
        // bounds or simulation values from.
        GameObject* go = NewGameObject(name);
        ParticleSystemRenderer* renderer = CreateObjectOfType<ParticleSystemRenderer>();
        renderer->Reset();
        renderer->ResetWithContext();
        go->AddComponentInternal(renderer);
        renderer->AwakeAfterLoad(kDefaultAwakeFromLoad);
        return renderer;
    }

    // A triangle mesh (one sub-mesh) over seven vertices, or with the given sub-mesh count.
    Mesh* NewMesh(const Vector3f& offset = Vector3f(0.0f, 0.0f, 0.0f), size_t subMeshes = 1)
    {
        Mesh* mesh = CreateObjectOfType<Mesh>();
        // The id is stored instead of the pointer, because a pointer to a mesh deleted by the test
        // would dangle in TearDown.
        m_Meshes.push_back(mesh->GetInstanceID());
        FillPositions(*mesh, offset);
        mesh->SetSubMeshCount(subMeshes, false);
        const uint32_t indices[3] = {0, 1, 2};
        // Each sub-mesh gets the same triangle. The tests that use this care about the number of
        // sub-meshes, not about what they contain.
        for (size_t k = 0; k < subMeshes; ++k)
            EXPECT_TRUE(mesh->SetIndices(indices, 3, uint32_t(k), kMeshTopologyTriangles, true, 0));
        mesh->RecalculateBounds();
        return mesh;
    }
    // A strip mesh with the indices given, stored with 16- or 32-bit indices.
    Mesh* NewStripMesh(const std::vector<uint32_t>& strip, bool wide)
    {
        Mesh* mesh = CreateObjectOfType<Mesh>();
        m_Meshes.push_back(mesh->GetInstanceID());
        FillPositions(*mesh, Vector3f(0.0f, 0.0f, 0.0f));
        // The index width has to be chosen before SetIndices stores the strip. The check at the
        // end makes sure the mesh kept that width, since the strip test relies on both sizes being
        // covered.
        if (wide)
            mesh->GetWritableSharedData().m_IndexFormat = kIndexFormat32;
        mesh->SetSubMeshCount(1, false);
        EXPECT_TRUE(mesh->SetIndices(strip.data(), uint32_t(strip.size()), 0, kMeshTopologyTriangleStrip, true, 0));
        EXPECT_EQ(wide ? kIndexFormat32 : kIndexFormat16, mesh->GetIndexFormat());
        return mesh;
    }

    // Gives a test control of the clock, so that time passes by an exact amount through Advance.
    ParticleTimeScope time;

private:
    // The meshes made (instance ids; a test may delete one itself).
    std::vector<int32_t> m_Meshes;
};

// ---- Defaults, construction, consistency ---------------------------------------------------------

TEST_F(ParticleRendererTest, ANewRendererDrawsViewBillboardsWithoutShadowsOrProbesAndResetKeepsThoseFlags)
{
    ParticleSystemRenderer* renderer = NewRenderer("Defaults");
    const ParticleRendererSettings& s = renderer->GetSettings();
    EXPECT_EQ(kParticleRenderBillboard, s.m_RenderMode);
    EXPECT_EQ(0.5f, s.m_MaxParticleSize);
    EXPECT_EQ(2.0f, s.m_LengthScale);
    EXPECT_EQ(1.0f, s.m_NormalDirection);
    EXPECT_TRUE(s.m_EnableGPUInstancing);
    EXPECT_EQ((std::vector<int>{0, 1, 3, 4}), StreamsOf(s.m_VertexStreams));
    // An infinite minimum marks bounds that no mesh has contributed to yet. A box of zeros would
    // look like a real box at the origin.
    EXPECT_EQ(std::numeric_limits<float>::infinity(), s.m_MeshBoundsMin.x);
    EXPECT_EQ(kRendererTypeParticleSystem, renderer->GetRendererType());
    // Casting shadows takes two bits, hence the 3 shifted into place. The combined mask tests
    // shadows and probes with one comparison.
    const uint32_t probeAndShadowBits =
        (3u << kRendererCastShadowsShift) | kRendererReceiveShadowsBit | kRendererReflectionProbeUsageMask | kRendererLightProbeUsageMask;
    EXPECT_EQ(0u, renderer->GetRendererData().flags & probeAndShadowBits);
    EXPECT_EQ(kInvalidDynamicVBOChunk, renderer->GetRenderData().particleChunk.chunkIndex) << "the chunk starts unset";

    // Both a setting and a flag are changed before the second Reset. The length scale must return
    // from 9 to 2, while the flag must survive, because Reset restores the particle settings but
    // leaves the flags of the base renderer data.
    renderer->GetRendererData().flags |= kRendererReceiveShadowsBit;
    renderer->GetWritableSettings().m_LengthScale = 9.0f;
    renderer->Reset();
    EXPECT_EQ(2.0f, renderer->GetSettings().m_LengthScale);
    EXPECT_NE(0u, renderer->GetRendererData().flags & kRendererReceiveShadowsBit);
}

TEST_F(ParticleRendererTest, ConsistencyKeepsSizeLimitsOrderedAndTheNormalBendWithinZeroToOne)
{
    const struct
    {
        float min, max, normal;
        float expectMin, expectMax, expectNormal;
    } cases[] = {
        {-1.0f, -2.0f, 3.0f, 0.0f, 0.0f, 1.0f},
        {0.3f, 0.1f, -0.5f, 0.3f, 0.3f, 0.0f},
        {0.1f, 0.4f, 0.25f, 0.1f, 0.4f, 0.25f},
    };
    ParticleSystemRenderer* renderer = NewRenderer("Clamps");
    for (const auto& c : cases)
    {
        // This is a reference to the live settings, so the expectations after CheckConsistency
        // read the corrected values.
        ParticleRendererSettings& s = renderer->GetWritableSettings();
        s.m_MinParticleSize = c.min;
        s.m_MaxParticleSize = c.max;
        s.m_NormalDirection = c.normal;
        renderer->CheckConsistency();
        EXPECT_EQ(c.expectMin, s.m_MinParticleSize) << c.min;
        EXPECT_EQ(c.expectMax, s.m_MaxParticleSize) << c.min;
        EXPECT_EQ(c.expectNormal, s.m_NormalDirection) << c.normal;
    }
}

// Awakening fills a missing second material slot with 0, meaning no material, and keeps the first.
// It also writes the mask interaction into the renderer's own property sheet as 1 or 0, so a
// changed setting reaches that sheet with the next awakening.
TEST_F(ParticleRendererTest, AwakeningGrowsTheMaterialsToTwoAndSetsTheMaskPropertyFromTheInteraction)
{
    ParticleSystemRenderer* renderer = NewRenderer("Awake");
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(0, 77);
    renderer->GetWritableSettings().m_MaskInteraction = kParticleMaskVisibleInside;
    renderer->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ASSERT_EQ(2, renderer->GetMaterialCount());
    EXPECT_EQ(77, renderer->GetMaterial(0));
    EXPECT_EQ(0, renderer->GetMaterial(1));

    const int32_t id = ShaderPropertyNameToID("_MaskInteractionEnabled");
    ShaderPropertySheet* sheet = renderer->GetCustomProperties();
    ASSERT_NE(nullptr, sheet);
    // The float is looked up again by its id for each check, while the sheet pointer is kept over
    // the second awakening, which must update the same sheet and not replace it.
    EXPECT_EQ(1.0f, sheet->GetFloat(sheet->FindFloatProperty(id)));
    renderer->GetWritableSettings().m_MaskInteraction = kParticleMaskNone;
    renderer->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(0.0f, sheet->GetFloat(sheet->FindFloatProperty(id)));
    // A second awakening adds nothing: the count grows to two, not by one each time.
    EXPECT_EQ(2, renderer->GetMaterialCount());
}

// ---- Stored form -----------------------------------------------------------------------------------

TEST_F(ParticleRendererTest, TheStoredFormFollowsTheRendererPartWithTheSettingsInOrder)
{
    ParticleSystemRenderer* renderer = NewRenderer("Tree");
    TypeTree tree;
    GenerateTypeTree(*renderer, tree, 0);
    // The version has to agree with the default in StoredRenderer, which stands for current data
    // that needs no conversion.
    EXPECT_EQ(5, tree.Root().GetNode().m_Version);
    const struct
    {
        const char* name;
        const char* type;
    } fields[] = {{"m_RenderMode", "UInt16"},          {"m_SortMode", "UInt16"},      {"m_MinParticleSize", "float"},
                  {"m_NormalDirection", "float"},      {"m_RenderAlignment", "int"},  {"m_Pivot", "Vector3f"},
                  {"m_UseCustomVertexStreams", "bool"}, {"m_EnableGPUInstancing", "bool"}, {"m_VertexStreams", "vector"},
                  {"m_Mesh", "PPtr<Mesh>"},            {"m_Mesh3", "PPtr<Mesh>"},     {"m_MaskInteraction", "int"}};
    for (const auto& field : fields)
    {
        TypeTreeIterator node = tree.Root().FindChild(field.name);
        // Stops at the first missing field, since reading the type of a null node below would make
        // no sense.
        ASSERT_FALSE(node.IsNull()) << field.name;
        EXPECT_STREQ(field.type, node.Type()) << field.name;
    }
    // The flags sit on particular nodes: the second of the two bools carries the alignment for
    // both, and for the streams it is the inner array, not the vector around it. StoredRenderer
    // aligns at the same two places.
    EXPECT_NE(0u, tree.Root().FindChild("m_Pivot").GetNode().m_MetaFlag & kMetaFlagVectorValue);
    EXPECT_NE(0u, tree.Root().FindChild("m_EnableGPUInstancing").GetNode().m_MetaFlag & kMetaFlagAlignBytes);
    EXPECT_NE(0u, tree.Root().FindChild("m_VertexStreams").FindChild("Array").GetNode().m_MetaFlag & kMetaFlagAlignBytes);
}

// Writes one renderer with changed settings and reads the bytes back in two ways. The streamed
// read relies on the order of the fields alone, while the other matches fields through the type
// tree. Both must give the same settings and clear the layout hash.
TEST_F(ParticleRendererTest, StreamedAndSafeReadsCarryEverySettingAndAskForANewLayout)
{
    ParticleSystemRenderer* source = NewRenderer("Source");
    Mesh* mesh = NewMesh();
    ParticleRendererSettings& s = source->GetWritableSettings();
    s.m_RenderMode = kParticleRenderStretch;
    s.m_SortMode = kParticleSortOldestInFront;
    s.m_MinParticleSize = 0.125f;
    s.m_MaxParticleSize = 0.75f;
    s.m_CameraVelocityScale = 1.5f;
    s.m_VelocityScale = 2.5f;
    s.m_LengthScale = 3.5f;
    s.m_SortingFudge = -4.0f;
    s.m_NormalDirection = 0.5f;
    s.m_RenderAlignment = kParticleAlignFacing;
    s.m_Pivot = Vector3f(1.0f, 2.0f, 3.0f);
    s.m_UseCustomVertexStreams = true;
    s.m_EnableGPUInstancing = false;
    const uint8_t streams[] = {0, 3, 4, 10, 39, kParticleStreamEnd};
    // Just the six bytes up to the end marker are copied. What the fixed list holds after the
    // marker is left as it was and has no meaning.
    std::memcpy(s.m_VertexStreams, streams, sizeof streams);
    s.m_MaskInteraction = kParticleMaskVisibleOutside;
    // Using the last slot leaves two empty ones before it, so the read also has to keep empty
    // references in their places.
    source->SetMeshReference(2, PPtr<Mesh>(mesh));
    const dynamic_array<uint8_t> bytes = ParticleWriteStreamed(*source);
    TypeTree tree;
    GenerateTypeTree(*source, tree, 0);

    for (bool safe : {false, true})
    {
        ParticleSystemRenderer* copy = NewRenderer(safe ? "Safe" : "Streamed");
        // A hash other than 0 stands for a layout already built. Without it, the check that the
        // read sets it to 0 would pass even if the read left it alone.
        copy->GetWritableSettings().m_VertexStreamHash = 1234;
        if (safe)
            ParticleSafeRead(*copy, tree, bytes);
        else
            ParticleReadStreamed(*copy, bytes);
        const ParticleRendererSettings& c = copy->GetSettings();
        EXPECT_EQ(kParticleRenderStretch, c.m_RenderMode) << safe;
        EXPECT_EQ(kParticleSortOldestInFront, c.m_SortMode);
        EXPECT_EQ(0.125f, c.m_MinParticleSize);
        EXPECT_EQ(0.75f, c.m_MaxParticleSize);
        EXPECT_EQ(1.5f, c.m_CameraVelocityScale);
        EXPECT_EQ(2.5f, c.m_VelocityScale);
        EXPECT_EQ(3.5f, c.m_LengthScale);
        EXPECT_EQ(-4.0f, c.m_SortingFudge);
        EXPECT_EQ(0.5f, c.m_NormalDirection);
        EXPECT_EQ(kParticleAlignFacing, c.m_RenderAlignment);
        EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), c.m_Pivot);
        EXPECT_TRUE(c.m_UseCustomVertexStreams);
        EXPECT_FALSE(c.m_EnableGPUInstancing);
        EXPECT_EQ((std::vector<int>{0, 3, 4, 10, 39}), StreamsOf(c.m_VertexStreams));
        EXPECT_EQ(kParticleMaskVisibleOutside, c.m_MaskInteraction);
        EXPECT_EQ(mesh->GetInstanceID(), copy->GetMeshReference(2).GetInstanceID());
        EXPECT_EQ(0, copy->GetMeshReference(0).GetInstanceID());
        EXPECT_EQ(0u, c.m_VertexStreamHash) << "a read asks for a new layout";
    }

    // Remapping visits the mesh references and changes them only when asked to write back.
    for (bool writeBack : {false, true})
    {
        // The pass without write-back has to come first. The second one changes the source's
        // reference to the next id, after which the mesh's own id would no longer be found in it.
        ShiftIDs shift;
        PPtrRemapTransfer transfer(0, writeBack);
        transfer.SetGenerateIDFunctor(&shift);
        source->TransferRemapPPtrs(transfer);
        // The visit may also hand over ids of other references, so the test searches for the
        // mesh's id and does not compare the whole list.
        EXPECT_NE(shift.seen.end(), std::find(shift.seen.begin(), shift.seen.end(), mesh->GetInstanceID()));
        EXPECT_EQ(mesh->GetInstanceID() + (writeBack ? 1 : 0), source->GetMeshReference(2).GetInstanceID());
    }
}

// The fixed list has room for 45 ids and the end marker. Longer data is cut at 45, so the marker
// at index 45 stays in place and code that walks the list still finds its end.
TEST_F(ParticleRendererTest, AStoredListLongerThanTheFixedListKeepsItsFirst45Streams)
{
    StoredRenderer stored;
    stored.streams.clear();
    // The ids run from 0 to 44 and then start again. None equals the end marker 45, so it is the
    // length that cuts the list and not its content.
    for (int i = 0; i < 60; ++i)
        stored.streams.push_back(uint8_t(i % 45));
    ParticleSystemRenderer* renderer = NewRenderer("Long");
    ReadStored(stored, *renderer);
    const std::vector<int> read = StreamsOf(renderer->GetSettings().m_VertexStreams);
    ASSERT_EQ(45u, read.size());
    for (int i = 0; i < 45; ++i)
        EXPECT_EQ(i, read[size_t(i)]);
    EXPECT_EQ(kParticleStreamEnd, renderer->GetSettings().m_VertexStreams[45]);

    // A stored 45 ends the list where it stands.
    stored.streams = {0, 3, kParticleStreamEnd, 4};
    ReadStored(stored, *renderer);
    EXPECT_EQ((std::vector<int>{0, 3}), StreamsOf(renderer->GetSettings().m_VertexStreams));
}

// An empty list is a valid choice and must not be replaced by the default streams. The layout
// still needs something to draw with, so building it puts the position into the active list and
// leaves the stored list empty.
TEST_F(ParticleRendererTest, AnEmptyStoredListReadsAsAnEmptyListWhoseVerticesHoldThePositionOnly)
{
    StoredRenderer stored;
    stored.useCustomStreams = true;
    stored.streams.clear();
    ParticleSystemRenderer* renderer = NewRenderer("Empty");
    ReadStored(stored, *renderer);
    const ParticleRendererSettings& s = renderer->GetSettings();
    EXPECT_TRUE(s.m_UseCustomVertexStreams);
    EXPECT_TRUE(StreamsOf(s.m_VertexStreams).empty());
    EXPECT_EQ(kParticleStreamEnd, s.m_VertexStreams[0]);
    // The settings reference taken above sees the outcome, because the layout is written into the
    // same settings. Three floats of four bytes make the stride 12.
    renderer->BuildVertexLayout();
    EXPECT_EQ((std::vector<int>{kParticleStreamPosition}), StreamsOf(s.m_ActiveVertexStreams));
    EXPECT_EQ(12, s.m_VertexStride);
}

// The conversions add up as the version drops. Below 5 instancing is turned off, below 4 a
// stretched pivot is halved and mesh mode becomes Local, below 3 the streams come from the mask,
// and at version 1 the mask can also turn custom streams on.
TEST_F(ParticleRendererTest, OlderVersionsConvertInstancingAlignmentPivotAndTheStreamMask)
{
    const struct
    {
        const char* name;
        int version;
        uint16_t mode;
        bool withMask;
        int32_t mask;
        bool storedCustom;
        std::vector<int> streams;
        bool custom;
        bool instancing;
        int32_t alignment;
        Vector3f pivot;
    } cases[] = {
        {"current", 5, kParticleRenderStretch, false, 0, false, {0, 1, 3, 4}, false, true, kParticleAlignView, Vector3f(1, 2, 3)},
        {"v4 no instancing", 4, kParticleRenderStretch, false, 0, false, {0, 1, 3, 4}, false, false, kParticleAlignView, Vector3f(1, 2, 3)},
        {"v3 stretch halves", 3, kParticleRenderStretch, false, 0, false, {0, 1, 3, 4}, false, false, kParticleAlignView, Vector3f(0.5f, 1, 1.5f)},
        {"v3 mesh is local", 3, kParticleRenderMesh, false, 0, false, {0, 1, 3, 4}, false, false, kParticleAlignLocal, Vector3f(1, 2, 3)},
        {"v2 without mask", 2, kParticleRenderBillboard, false, 0, false, {0, 1, 3, 4, 5}, false, false, kParticleAlignView, Vector3f(1, 2, 3)},
        {"v2 mask keeps flag", 2, kParticleRenderBillboard, true, 31, false, {0, 1, 2, 3, 4, 5}, false, false, kParticleAlignView,
         Vector3f(1, 2, 3)},
        {"v1 mask 31", 1, kParticleRenderBillboard, true, 31, false, {0, 1, 2, 3, 4, 5}, true, false, kParticleAlignView, Vector3f(1, 2, 3)},
        {"v1 mask 27", 1, kParticleRenderBillboard, true, 27, false, {0, 1, 3, 4, 5}, false, false, kParticleAlignView, Vector3f(1, 2, 3)},
        {"v1 mask 27 custom", 1, kParticleRenderBillboard, true, 27, true, {0, 1, 3, 4, 5}, true, false, kParticleAlignView, Vector3f(1, 2, 3)},
        {"v1 every group", 1, kParticleRenderBillboard, true, 0x3FC0, false, {10, 11, 14, 12, 16, 15, 19, 31, 21, 22, 34, 38, 25, 27}, true,
         false, kParticleAlignView, Vector3f(1, 2, 3)},
    };
    for (const auto& c : cases)
    {
        StoredRenderer stored;
        stored.version = c.version;
        stored.renderMode = c.mode;
        stored.pivot = Vector3f(1.0f, 2.0f, 3.0f);
        stored.useCustomStreams = c.storedCustom;
        // Data of version 2 and below has no stream list, so the read has to derive one.
        // Instancing is written as true in each case, which shows that the older versions override
        // the stored value.
        stored.withStreams = c.version > 2;
        stored.withMask = c.withMask;
        stored.mask = c.mask;
        // A new renderer per case keeps streams or flags converted for one version from leaking
        // into the next.
        ParticleSystemRenderer* renderer = NewRenderer(c.name);
        ReadStored(stored, *renderer);
        const ParticleRendererSettings& s = renderer->GetSettings();
        EXPECT_EQ(c.streams, StreamsOf(s.m_VertexStreams)) << c.name;
        EXPECT_EQ(c.custom, s.m_UseCustomVertexStreams) << c.name;
        EXPECT_EQ(c.instancing, s.m_EnableGPUInstancing) << c.name;
        EXPECT_EQ(c.alignment, s.m_RenderAlignment) << c.name;
        EXPECT_EQ(c.pivot, s.m_Pivot) << c.name;
    }
}

// ---- Meshes ------------------------------------------------------------------------------------------

TEST_F(ParticleRendererTest, UsableMeshesPackToTheFrontAndTheirBoundsCoverAllOfThem)
{
    ParticleSystemRenderer* renderer = NewRenderer("Meshes");
    Mesh* near = NewMesh();
    // The shifted mesh covers x from 10 to 16, y from -3 to -2 and z at 2. Joined with the first
    // box of 0 to 6 by 0 to 1, that gives the minimum (0, -3, 0) and the maximum (16, 1, 2)
    // expected below.
    Mesh* far = NewMesh(Vector3f(10.0f, -3.0f, 2.0f));
    renderer->SetMeshReference(1, PPtr<Mesh>(near));
    renderer->ResolveMeshes();
    EXPECT_EQ(near, renderer->GetResolvedMesh(0)) << "an empty first slot lets the second mesh go first";
    EXPECT_EQ(nullptr, renderer->GetResolvedMesh(1));

    renderer->SetMeshReference(0, PPtr<Mesh>(near));
    // Slot 1 is emptied and slot 2 filled, so the gap now lies between two meshes. The far mesh
    // moves up to resolved place 1 and leaves place 2 null.
    renderer->SetMeshReference(1, PPtr<Mesh>());
    renderer->SetMeshReference(2, PPtr<Mesh>(far));
    renderer->ResolveMeshes();
    EXPECT_EQ(near, renderer->GetResolvedMesh(0));
    EXPECT_EQ(far, renderer->GetResolvedMesh(1));
    EXPECT_EQ(nullptr, renderer->GetResolvedMesh(2));
    const ParticleRendererSettings& s = renderer->GetSettings();
    EXPECT_EQ(Vector3f(0.0f, -3.0f, 0.0f), s.m_MeshBoundsMin);
    EXPECT_EQ(Vector3f(16.0f, 1.0f, 2.0f), s.m_MeshBoundsMax);

    // The core reads the extent of those bounds for mesh particles.
    ParticleSystem* system = NewRenderedSystem("Mesh particles");
    ParticleSystemRenderer* attached = RendererOf(*system);
    attached->SetMeshReference(0, PPtr<Mesh>(far));
    attached->GetWritableSettings().m_RenderMode = kParticleRenderMesh;
    // Setting a reference changes just the stored slot. The resolved meshes and their bounds,
    // which the core reads next, follow when ResolveMeshes runs.
    attached->ResolveMeshes();
    ParticleRendererValues values;
    ASSERT_TRUE(GetParticleRendererValues(*system, values));
    EXPECT_EQ(kParticleRenderMesh, values.renderMode);
    EXPECT_TRUE(values.meshBoundsSet);
    // The extent is half the size of the box, (6, 1, 0) / 2, so the mesh's offset of (10, -3, 2)
    // plays no part in it.
    EXPECT_EQ(Vector3f(3.0f, 0.5f, 0.0f), values.meshExtent);
}

// A mesh with two sub-meshes is treated like an empty slot: the next usable mesh takes its place,
// and it adds nothing to the bounds. The error names the renderer as its context, which leads the
// user to the component to correct.
TEST_F(ParticleRendererTest, AMeshWithoutExactlyOneSubMeshIsReportedAndSkipped)
{
    ParticleSystemRenderer* renderer = NewRenderer("Sub-meshes");
    Mesh* two = NewMesh(Vector3f(0.0f, 0.0f, 0.0f), 2);
    Mesh* one = NewMesh(Vector3f(5.0f, 0.0f, 0.0f));
    renderer->SetMeshReference(0, PPtr<Mesh>(two));
    renderer->SetMeshReference(1, PPtr<Mesh>(one));
    // The capture starts just before the call it observes, so the set-up cannot add to the count.
    ParticleLogCapture log;
    renderer->ResolveMeshes();
    EXPECT_EQ(1u, log.Count(kSubMeshError));
    ASSERT_FALSE(log.contexts.empty());
    EXPECT_EQ(renderer->GetInstanceID(), log.contexts.back());
    EXPECT_EQ(one, renderer->GetResolvedMesh(0));
    EXPECT_EQ(nullptr, renderer->GetResolvedMesh(1));
    // The mesh that was skipped starts at x = 0. A minimum of 5 therefore shows that its box was
    // left out.
    EXPECT_EQ(5.0f, renderer->GetSettings().m_MeshBoundsMin.x);
}

TEST_F(ParticleRendererTest, StripMeshesBecomeTriangleListsReadWithTheirOwnIndexSize)
{
    // Triples with a repeated index are dropped; odd triples swap their first two indices.
    const std::vector<uint32_t> strip = {0, 1, 2, 3, 3, 4, 5, 6};
    // Triple 0 is 0, 1, 2 as it stands. Triple 1 is 1, 2, 3 and swaps to 2, 1, 3, which keeps its
    // winding. Triples 2 and 3 repeat the 3 and are dropped but still count, so 3, 4, 5 is triple
    // 4 and stays, and 4, 5, 6 is triple 5 and becomes 5, 4, 6.
    const std::vector<uint32_t> expected = {0, 1, 2, 2, 1, 3, 3, 4, 5, 5, 4, 6};
    for (bool wide : {false, true})
    {
        ParticleSystemRenderer* renderer = NewRenderer(wide ? "Wide strip" : "Strip");
        Mesh* mesh = NewStripMesh(strip, wide);
        Mesh* list = NewMesh();
        // With slot 0 empty, the triangle mesh resolves to place 0 and the strip to place 1. The
        // index lists follow the resolved places and not the slots.
        renderer->SetMeshReference(1, PPtr<Mesh>(list));
        renderer->SetMeshReference(2, PPtr<Mesh>(mesh));
        renderer->ResolveMeshes();
        const dynamic_array<uint32_t>& triangles = renderer->GetMeshIndexList(1);
        // Both widths must give the same list. Reading 16-bit indices as 32-bit ones would join
        // two indices into one large number.
        EXPECT_EQ(expected, std::vector<uint32_t>(triangles.begin(), triangles.end())) << (wide ? "32-bit" : "16-bit");
        EXPECT_TRUE(renderer->GetMeshIndexList(0).empty()) << "a triangle mesh keeps no list";
    }
}

// Deleting a mesh clears each resolved place that names it without moving the others up, so the
// kept mesh stays at place 1 until the next resolve. A renderer that names the mesh twice must not
// upset the walk over the mesh's users, or the second renderer would keep a dangling pointer.
TEST_F(ParticleRendererTest, ADeletedMeshLeavesItsSlotsAndStillReachesItsOtherUsers)
{
    ParticleSystemRenderer* first = NewRenderer("First");
    ParticleSystemRenderer* second = NewRenderer("Second");
    Mesh* shared = NewMesh();
    Mesh* kept = NewMesh();
    // The first renderer names the mesh twice; the second once, after it in the mesh's users.
    second->SetMeshReference(0, PPtr<Mesh>(shared));
    second->ResolveMeshes();
    first->SetMeshReference(0, PPtr<Mesh>(shared));
    first->SetMeshReference(1, PPtr<Mesh>(kept));
    first->SetMeshReference(2, PPtr<Mesh>(shared));
    first->ResolveMeshes();
    // Confirms that the second use of the mesh was resolved before the deletion; otherwise the
    // null checks below would prove nothing.
    ASSERT_EQ(shared, first->GetResolvedMesh(2));

    DeleteEngineObject(shared);
    EXPECT_EQ(nullptr, first->GetResolvedMesh(0));
    EXPECT_EQ(kept, first->GetResolvedMesh(1));
    EXPECT_EQ(nullptr, first->GetResolvedMesh(2));
    EXPECT_EQ(nullptr, second->GetResolvedMesh(0));
}

// ---- Class set-up ------------------------------------------------------------------------------------

TEST_F(ParticleRendererTest, TheClassRegistersItsRenderNodesGeometryTransformsAndStencilStates)
{
    const RendererTypeCallbacks& callbacks = GetRendererTypeCallbacks(kRendererTypeParticleSystem);
    // Comparing function addresses shows that the type is connected to these very functions,
    // without having to render.
    EXPECT_EQ(&PrepareParticleRenderNodesMainThread, callbacks.mainThreadPrepare);
    EXPECT_EQ(&PrepareParticleRenderNodesJob, callbacks.jobPrepare);
    EXPECT_TRUE(GetRendererUpdateManager().IsRegistered(kRendererTypeParticleSystem));
    // The geometry set-up is reached once per camera pass, through the manager's forwarding callback.
    EXPECT_FALSE(GetGlobalCallbacks().rendererWillRender[kRendererTypeParticleSystem].IsRegistered(&PrepareParticleRenderers));
    // Exactly one callback is left on this event. A second one would run the geometry set-up twice
    // in a camera pass.
    EXPECT_EQ(1u, GetGlobalCallbacks().rendererWillRender[kRendererTypeParticleSystem].GetCount());
    EXPECT_TRUE(GetGlobalCallbacks().onGraphicsInitialized.IsRegistered(&BuildParticleStencilStates));
    // The pair holds the creation callbacks first and the release callbacks second. The states are
    // built when graphics start and again with the device's resources, so they must be released
    // with those as well.
    EXPECT_TRUE(GetGfxDeviceResourceCallbacks().first.IsRegistered(&BuildParticleStencilStates));
    EXPECT_TRUE(GetGfxDeviceResourceCallbacks().second.IsRegistered(&ReleaseParticleStencilStates));
}

// ---- The system and its renderer ---------------------------------------------------------------------

TEST_F(ParticleRendererTest, TheResetGivesASystemOneRendererThatTheCoreReads)
{
    ParticleSystem* system = NewRenderedSystem("Reset");
    // The helper has already run this once. Running it again must find the renderer that is there
    // and not add another, which the count below checks by exact type.
    system->ResetWithContext();
    GameObject& go = system->GetGameObject();
    int renderers = 0;
    for (size_t i = 0; i < go.GetComponentCount(); ++i)
        renderers += go.GetComponentPtrAtIndex(i)->GetType() == TYPEOF(ParticleSystemRenderer) ? 1 : 0;
    EXPECT_EQ(1, renderers);
    ParticleSystemRenderer* renderer = RendererOf(*system);
    ASSERT_NE(nullptr, renderer);
    EXPECT_TRUE(HasParticleRenderer(*system));
    EXPECT_TRUE(IsParticleRendererInScene(*system));

    // The streams the core sees: the automatic list, the stored list with custom streams, and the
    // active list once the layout is built.
    ParticleRendererSettings& s = renderer->GetWritableSettings();
    ParticleRendererValues values;
    ASSERT_TRUE(GetParticleRendererValues(*system, values));
    // Bits 0, 1, 3 and 4 give 1 + 2 + 8 + 16 = 27, or 0x1B, for the automatic list.
    EXPECT_EQ(0x1Bu, values.vertexStreamMask);
    // Ids 40 and 44 lie beyond 32 bits, so the mask must be built with 64-bit shifts.
    const uint8_t custom[] = {0, 40, 44, kParticleStreamEnd};
    std::memcpy(s.m_VertexStreams, custom, sizeof custom);
    s.m_UseCustomVertexStreams = true;
    ASSERT_TRUE(GetParticleRendererValues(*system, values));
    EXPECT_EQ((uint64_t(1) << 0) | (uint64_t(1) << 40) | (uint64_t(1) << 44), values.vertexStreamMask);
    const uint8_t active[] = {0, 3, 9, kParticleStreamEnd};
    std::memcpy(s.m_ActiveVertexStreams, active, sizeof active);
    // A hash other than 0 says that the layout is built. From then on the active list is what the
    // vertices hold, and it takes precedence over the custom list stored above.
    s.m_VertexStreamHash = 99;
    ASSERT_TRUE(GetParticleRendererValues(*system, values));
    EXPECT_EQ((uint64_t(1) << 0) | (uint64_t(1) << 3) | (uint64_t(1) << 9), values.vertexStreamMask);
}

// A culled looping system leaves the live list and is not simulated while out of view. On its
// return the missed time is reduced to the position inside the loop, so the cost does not grow
// with the absence.
TEST_F(ParticleRendererTest, ALoopingSystemLeavingTheViewIsCulledAndFastForwardedWhenItComesBack)
{
    // Duration 1, 10 particles a second, lifetime 5; out of view for 2.5 durations.
    ParticleSystem* system = NewRenderedSystem("Looping");
    ParticleSystemRenderer* renderer = RendererOf(*system);
    system->GetSettings().lengthInSec = 1.0f;
    system->Play();
    renderer->BecameVisible();
    EXPECT_TRUE(IsParticleRendererVisible(*system));
    EXPECT_FALSE(system->GetState().culled);

    renderer->BecameInvisible();
    // The reference stays bound to the system's state, so the checks after the return see the
    // updated values.
    const PlaybackState& state = system->GetState();
    EXPECT_FALSE(IsParticleRendererVisible(*system));
    EXPECT_TRUE(state.culled);
    EXPECT_EQ(-1, system->GetLiveIndex());
    time.Advance(2.5);

    renderer->BecameVisible();
    EXPECT_FALSE(state.culled);
    EXPECT_NE(-1, system->GetLiveIndex());
    // 2.5 durations of one second end 0.5 into a loop. Time that was received but not yet
    // simulated is held in accumulatedTime, so the sum of both is compared.
    EXPECT_NEAR(0.5f, state.playbackTime + state.accumulatedTime, 1e-3f);
    // Half a second at 10 particles a second gives 5, with one more or less allowed for where the
    // steps fall. Simulating the full 2.5 s would have left 25, since a lifetime of 5 s lets none
    // die.
    EXPECT_NEAR(5.0, double(system->GetStore().GetParticleCount()), 1.0);
}

// Switching the flag keeps three things in step: the renderer's own flag, its presence in the
// scene and the system's interest in changes of the transform hierarchy. If the interest stayed
// off after switching on again, moves of the object would go unnoticed.
TEST_F(ParticleRendererTest, TheRenderingFlagCarriesTheSystemsTransformInterest)
{
    ParticleSystem* system = NewRenderedSystem("Flag");
    ParticleSystemRenderer* renderer = RendererOf(*system);
    const TransformAccess access = TransformOf(*system).GetTransformAccess();
    const int32_t hierarchySystem = ParticleSystem::GetHierarchyChangeSystem();
    // An index of -1 would mean that the hierarchy system was not registered, and asking for
    // interest under it would be meaningless.
    ASSERT_NE(-1, hierarchySystem);
    // On, off and on again covers both changes and shows that the second start works like the
    // first.
    for (bool on : {true, false, true})
    {
        SetParticleRendererRenderingFlag(*system, on);
        EXPECT_EQ(on, renderer->GetRenderingFlag());
        EXPECT_EQ(on, TransformHierarchyChangeDispatch::GetSystemInterested(access, hierarchySystem));
        EXPECT_EQ(on, renderer->IsInScene());
    }
}

// ---- Transforms and bounds ---------------------------------------------------------------------------

namespace
{
    // Runs the transform update for a single renderer, as the update manager's job would for a
    // batch. It owns the scene bounds array into which the update writes the world box.
    struct TransformRun
    {
        RendererUpdateJobContext context;
        std::vector<AABB> sceneBounds;

        void Update(ParticleSystemRenderer& renderer, int frame, uint64_t mask)
        {
            context.frameNumber = frame;
            // The array is indexed by scene handle, so handle 3 needs four elements. A negative
            // handle, for a renderer outside the scene, still gives one element. The pointer is
            // taken after the assignment, because that may move the storage.
            sceneBounds.assign(size_t(std::max(renderer.GetSceneHandle(), 0) + 1), AABB());
            context.sceneBounds = sceneBounds.data();
            const TransformAccess access = static_cast<Transform*>(renderer.GetGameObject().GetTransformComponent())->GetTransformAccess();
            // Access and mask are arrays of one element here, so the addresses of two single
            // variables are enough for a count of 1.
            UpdateParticleRendererTransforms(&context, 0, &access, &mask, 1);
        }
    };

    // Compares the centre and the half size per axis, and names the box and the axis on failure,
    // since one test checks several boxes.
    void ExpectBox(const AABB& box, const Vector3f& centre, const Vector3f& extent, const char* what)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(centre[axis], box.m_Center[axis], 1e-5f) << what << " centre " << axis;
            EXPECT_NEAR(extent[axis], box.m_Extent[axis], 1e-5f) << what << " extent " << axis;
        }
    }

    void SetBounds(ParticleSystem& system, const Vector3f& low, const Vector3f& high)
    {
        float* b = system.GetState().bounds;
        // The state keeps the low corner in elements 0 to 2 and the high corner in 3 to 5, whereas
        // AABB uses centre and half size. The expected values therefore differ in form from what
        // is passed in here.
        b[0] = low.x, b[1] = low.y, b[2] = low.z, b[3] = high.x, b[4] = high.y, b[5] = high.z;
    }
}

// In world simulation space the particle bounds are not moved by the transform. The box from 0 to
// 2 keeps its centre at (1, 1, 1) although the emitter stands at x = 10, and the local box is
// found by going back through the emitter matrix, 1 - 10 = -9.
TEST_F(ParticleRendererTest, AWorldSpaceSystemsBoundsAreWorldBoundsAndTheEmitterMatrixGivesTheLocalOnes)
{
    ParticleSystem* system = NewRenderedSystem("World space");
    ParticleSystemRenderer* renderer = RendererOf(*system);
    system->GetSettings().moveWithTransform = kParticleSimulationWorld;
    SetBounds(*system, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(2.0f, 2.0f, 2.0f));
    TransformOf(*system).SetPosition(Vector3f(10.0f, 0.0f, 0.0f));

    // The change refreshes the emitter before the bounds are taken.
    TransformRun run;
    // The mask reports a change of the transform. That makes the update refresh the simulation
    // matrix first, and the local box would otherwise be worked out from the old position.
    run.Update(*renderer, 1, ParticleTransformChangeMask());
    EXPECT_EQ(Vector3f(10.0f, 0.0f, 0.0f), system->GetState().simulationMatrix.GetPosition());
    const BaseRendererData& data = renderer->GetRendererData();
    ExpectBox(data.worldBounds, Vector3f(1.0f, 1.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f), "world");
    ExpectBox(data.localBounds, Vector3f(-9.0f, 1.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f), "local");
    // A renderer in the scene has a valid handle, which the next check uses as an index.
    ASSERT_TRUE(renderer->IsInScene());
    ExpectBox(run.sceneBounds[size_t(renderer->GetSceneHandle())], Vector3f(1.0f, 1.0f, 1.0f), Vector3f(1.0f, 1.0f, 1.0f), "scene");
    EXPECT_EQ(Vector3f(10.0f, 0.0f, 0.0f), data.worldMatrix.GetPosition());
}

// View-aligned particles can turn any of their sides towards any axis, so their box must allow for
// the largest scale in all directions: half size 1 × 4 gives (4, 4, 4). World-aligned ones keep
// the scale of each axis, (1, 4, 1). The local box has no scale in it in either case.
TEST_F(ParticleRendererTest, ALocalSystemsWorldBoundsTakeItsLargestScaleOnEveryAxisOnlyWhenFacingTheView)
{
    const struct
    {
        int32_t alignment;
        Vector3f extent;
    } cases[] = {{kParticleAlignView, Vector3f(4.0f, 4.0f, 4.0f)}, {kParticleAlignWorld, Vector3f(1.0f, 4.0f, 1.0f)}};
    for (const auto& c : cases)
    {
        ParticleSystem* system = NewRenderedSystem("Scaled");
        ParticleSystemRenderer* renderer = RendererOf(*system);
        renderer->GetWritableSettings().m_RenderAlignment = c.alignment;
        system->GetSettings().scalingMode = 1;
        TransformOf(*system).SetLocalScale(Vector3f(1.0f, 4.0f, 1.0f));
        SetBounds(*system, Vector3f(-1.0f, -1.0f, -1.0f), Vector3f(1.0f, 1.0f, 1.0f));
        TransformRun run;
        run.Update(*renderer, 1, ParticleTransformChangeMask());
        // The expected sizes rest on this scale, so the test stops here if the update did not
        // bring it over from the transform.
        ASSERT_EQ(Vector3f(1.0f, 4.0f, 1.0f), system->GetState().emitterScale);
        ExpectBox(renderer->GetRendererData().worldBounds, Vector3f(0.0f, 0.0f, 0.0f), c.extent, c.alignment == 0 ? "view" : "world");
        ExpectBox(renderer->GetRendererData().localBounds, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f), "local");
    }
}

// A renderer without a system has no particles to enclose, so its box shrinks to a point at its
// position. The previous matrix is the one from the last frame, and further updates within the
// same frame must not push it on.
TEST_F(ParticleRendererTest, WithoutASystemTheBoundsArePointAtThePositionAndOneFrameKeepsOnePreviousMatrix)
{
    ParticleSystemRenderer* renderer = NewRenderer("Alone");
    Transform& transform = TransformOf(*renderer);
    transform.SetPosition(Vector3f(3.0f, 4.0f, 5.0f));
    TransformRun run;
    // The mask of 0 reports no change for the system, yet the world matrix and the bounds must
    // follow the transform all the same.
    run.Update(*renderer, 1, 0);
    const BaseRendererData& data = renderer->GetRendererData();
    ExpectBox(data.worldBounds, Vector3f(3.0f, 4.0f, 5.0f), Vector3f(0.0f, 0.0f, 0.0f), "world");
    ExpectBox(data.localBounds, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), "local");
    EXPECT_EQ(Vector3f(3.0f, 4.0f, 5.0f), data.previousWorldMatrix.GetPosition()) << "the first update has no earlier matrix";

    transform.SetPosition(Vector3f(6.0f, 0.0f, 0.0f));
    run.Update(*renderer, 2, 0);
    transform.SetPosition(Vector3f(7.0f, 0.0f, 0.0f));
    // Second update with frame number 2. Had it moved the previous matrix on again, that would now
    // hold x = 6, a position from the middle of the frame, and the motion since frame 1 would be
    // lost. It must still hold (3, 4, 5), while the current matrix shows 7.
    run.Update(*renderer, 2, 0);
    EXPECT_EQ(Vector3f(3.0f, 4.0f, 5.0f), data.previousWorldMatrix.GetPosition());
    EXPECT_EQ(Vector3f(7.0f, 0.0f, 0.0f), data.worldMatrix.GetPosition());
    EXPECT_EQ(2, renderer->GetLastTransformUpdateFrame());
}

}  // namespace renderer_component_tests
