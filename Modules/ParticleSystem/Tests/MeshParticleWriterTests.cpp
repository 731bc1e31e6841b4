// The mesh particle writers against copies of the mesh placed by hand: the placement of every
// alignment, rotation kind, size, age and pivot (in the vertex copy and in the instance record),
// the vertex limit and the reserved totals, instance slots of random meshes, the instance record
// layouts, vertex colours, UV sets and their defaults, texture-sheet frames and sprites, the
// velocity slot, the index copy and the geometry job's call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/Rendering/MeshParticleChoice.h"
#include "Modules/ParticleSystem/Rendering/MeshParticleWriters.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJob.h"
#include "Modules/ParticleSystem/Rendering/ParticleVertexStreams.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Objects/Core/BaseObject.h"

namespace mesh_particle_writer_tests
{

namespace
{
    // Allowed difference for each component, absolute rather than relative. It absorbs the
    // rounding of turns by kHalfPi, whose float cosine is a tiny non-zero number, so an axis
    // expected at exactly 0 comes out slightly off.
    constexpr float kTolerance = 2e-4f;
    constexpr float kHalfPi = 1.5707964f;
    // Fill value for output buffers before a writer runs. A byte that still holds it afterwards
    // counts as untouched, which is how the tests see both writes past the end and particles that
    // were skipped.
    constexpr uint8_t kSentinel = 0xCD;
    constexpr size_t kGuardBytes = 64;

    // The probe mesh: the origin and the three unit points, with the unit axes as normals of the
    // last three, so vertex 0 shows a copy's origin and vertices 1 to 3 its three placement axes.
    const std::vector<Vector3f> kProbePositions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The normal of vertex 0 is zero and has no direction to compare, so the placement test checks
    // normals on vertices 1 to 3.
    const std::vector<Vector3f> kProbeNormals = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const std::vector<uint32_t> kProbeIndices = {0, 1, 2, 0, 2, 3, 0, 3, 1};

    // The readers copy bytes out instead of casting the pointer, because the buffers are plain
    // byte arrays and a slot may start at an offset that is not aligned for a float.
    Vector3f ReadVector(const uint8_t* at)
    {
        float v[3];
        std::memcpy(v, at, sizeof(v));
        return Vector3f(v[0], v[1], v[2]);
    }

    float ReadFloat(const uint8_t* at)
    {
        float v;
        std::memcpy(&v, at, sizeof(v));
        return v;
    }

    uint32_t ReadWord(const uint8_t* at)
    {
        uint32_t v;
        std::memcpy(&v, at, sizeof(v));
        return v;
    }

    void ExpectVector(const Vector3f& actual, const Vector3f& expected, const std::string& what)
    {
        EXPECT_NEAR(actual.x, expected.x, kTolerance) << what;
        EXPECT_NEAR(actual.y, expected.y, kTolerance) << what;
        EXPECT_NEAR(actual.z, expected.z, kTolerance) << what;
    }

    // A renderer's job inputs set by hand: n particles at (1, 2, 3), size 1, no rotation, at rest,
    // half way through their lives, seeds 0, 1, 2, ..., colours 0x11223344; identity camera and
    // system; the meshes built through the mesh API.
    struct MeshJob
    {
        // Starts with a single particle and World alignment, so a placement case that changes
        // nothing expects the unturned mesh at (1, 2, 3).
        MeshJob() : store(kMemParticles), modules(kMemParticles)
        {
            settings.m_RenderAlignment = kParticleAlignWorld;
            Fill(1);
        }
        // Not copyable: the job deletes its meshes and releases their shared data, so a copy would
        // do both a second time, and its set would point into the index lists of the first job.
        MeshJob(const MeshJob&) = delete;
        MeshJob& operator=(const MeshJob&) = delete;

        ~MeshJob()
        {
            // The references taken in AddToSet are given back first, while the meshes still exist;
            // the meshes are deleted after that. Setting the count to 0 leaves no entry in use
            // that names released data.
            for (uint32_t k = 0; k < set.meshCount; ++k)
                if (set.meshes[k].drawData.sharedMesh != nullptr)
                    set.meshes[k].drawData.sharedMesh->Release();
            set.meshCount = 0;
            for (Mesh* mesh : meshes)
                DeleteEngineObject(mesh);
        }

        // Call this before setting values of single particles: colours and frame values are
        // overwritten here and sized for the new count. Changing the count later without it would
        // leave the arrays in Scratch too short.
        void Fill(size_t n)
        {
            ParticleRestFill fill;
            fill.position = Vector3f(1.0f, 2.0f, 3.0f);
            FillParticlesAtRest(store, n, fill);
            std::fill(store.color.begin(), store.color.end(), 0x11223344u);
            // The count is rounded up to a multiple of four, so 1 particle gets 4 entries, 10 get
            // 12 and 70 get 72. This padded size is what Scratch passes on as paddedCount.
            colors.assign((n + 3) / 4 * 4, 0x11223344u);
            frames.assign(colors.size(), 0.0f);
        }

        // The job keeps the pointer and deletes the mesh in its destructor; the caller gets a
        // reference that must not outlive the job. A failed SetVertices is reported but does not
        // stop the test.
        Mesh& NewMesh(const std::vector<Vector3f>& positions)
        {
            Mesh* mesh = CreateObjectOfType<Mesh>();
            meshes.push_back(mesh);
            EXPECT_TRUE(mesh->SetVertices(positions.data(), uint32_t(positions.size())));
            return *mesh;
        }

        Mesh& NewProbeMesh()
        {
            Mesh& mesh = NewMesh(kProbePositions);
            mesh.SetNormals(kProbeNormals.data(), uint32_t(kProbeNormals.size()));
            return mesh;
        }

        // The mesh joins the set with its triangle list, 16- or 32-bit.
        void AddToSet(Mesh& mesh, const std::vector<uint32_t>& indices, bool wideSource = false)
        {
            // The order of the calls gives the mesh numbers: the first mesh added is number 0, and
            // ChoiceOf and instanceCount use the same numbers. The tests set normals, colours and
            // UVs on a mesh before they add it.
            MeshParticleSetMesh& entry = set.meshes[set.meshCount++];
            entry.drawData.sharedMesh = mesh.AcquireSharedMeshData();
            entry.indexCount = uint32_t(indices.size());
            entry.sourceIndexFormat = wideSource ? 1u : 0u;
            // The set stores a bare pointer to the list, so the list must live as long as the job.
            // Adding at the end of a deque leaves the earlier elements in place, so pointers given
            // to earlier entries stay valid.
            if (wideSource)
                entry.indexData = indices32.emplace_back(indices).data();
            else
                entry.indexData = indices16.emplace_back(indices.begin(), indices.end()).data();
            // Layout computes the vertex layout from this one mesh, even when the set holds
            // several, so the first mesh added decides which channels a vertex has.
            if (set.meshCount == 1)
                settings.m_Meshes[0] = &mesh;
        }

        // The layout the renderer would build for the first mesh; instanced, also the record size
        // and the custom instance bytes the set-up puts in the job's settings.
        void Layout(bool instanced)
        {
            // Runs after the meshes are added and the streams chosen, since both shape the layout.
            // For instancing the seeds must also be final, because the records of each mesh are
            // counted here. The same job can be laid out again in the other mode, as the placement
            // test does.
            settings.m_RenderMode = kParticleRenderMesh;
            VertexChannelsInfo channels;
            ComputeParticleVertexLayout(settings, settings.m_Meshes[0], instanced, 0, channels);
            set.instanced = instanced ? 1 : 0;
            if (!instanced)
                return;
            // Position stands for 48 bytes (three axes and an origin, 12 bytes each) and colour
            // for 4. Normals, tangents and UV sets add nothing, as they come from the mesh itself.
            // The rest counts as custom bytes: a normalised age and a centre add 4 + 12, giving 48
            // + 16 = 64 without colour.
            uint32_t stride = 0, custom = 0;
            for (int k = 0; settings.m_ActiveVertexStreams[k] != kParticleStreamEnd; ++k)
            {
                const uint8_t id = settings.m_ActiveVertexStreams[k];
                if (id == kParticleStreamPosition)
                    stride += 48;
                else if (id == kParticleStreamColor)
                    stride += 4;
                else if (id != kParticleStreamNormal && id != kParticleStreamTangent && !(id >= kParticleStreamTexCoord0 && id <= kParticleStreamTexCoord3))
                    custom += ParticleVertexStreamBytes(id);
            }
            set.instanceStride = stride + custom;
            // The stride covers the whole record, while this value holds just the custom part
            // behind the placement and the colour.
            settings.m_StreamBytes = uint16_t(custom);
            // The counts start from zero on each call; otherwise a second instanced layout would
            // add to the first one's counts. They are taken with ChoiceOf, so they add up to the
            // particle count.
            for (uint32_t k = 0; k < set.meshCount; ++k)
                set.meshes[k].instanceCount = 0;
            for (size_t i = 0; i < store.GetParticleCount(); ++i)
                ++set.meshes[ChoiceOf(i)].instanceCount;
        }

        // Call before Layout, which turns the list into the active streams and the stride. The
        // list is closed with the end marker, so it must leave one free slot in m_VertexStreams.
        void UseCustomStreams(std::initializer_list<uint8_t> list)
        {
            settings.m_UseCustomVertexStreams = true;
            std::memset(settings.m_VertexStreams, 0, sizeof(settings.m_VertexStreams));
            int k = 0;
            for (uint8_t id : list)
                settings.m_VertexStreams[k++] = id;
            settings.m_VertexStreams[k] = kParticleStreamEnd;
        }

        // The mesh number of particle i. With a single mesh the seed is not looked at, and a
        // negative choice counts as mesh 0, so the result can index set.meshes directly.
        uint32_t ChoiceOf(size_t i) const
        {
            return set.meshCount > 1 ? uint32_t(std::max(MeshParticleChoice(store.randomSeed[i], set.meshCount), 0)) : 0u;
        }

        uint32_t VertexCountOf(uint32_t mesh) const { return set.meshes[mesh].drawData.sharedMesh->m_VertexData.GetVertexCount(); }

        // The set-up's totals: particles in store order until the first whose vertices reach the
        // limit.
        void Budget(uint64_t limit = 0xFFFF)
        {
            // The sums are 64-bit, so adding a copy cannot wrap before the comparison. The test is
            // >=, so a sum equal to the limit stops too: at 0xFFFF no more than 65534 vertices are
            // reserved. The loop ends at the first particle that does not fit, even if a later one
            // with a smaller mesh would.
            uint64_t vertices = 0, indices = 0;
            for (size_t i = 0; i < store.GetParticleCount(); ++i)
            {
                const uint32_t mesh = ChoiceOf(i);
                if (vertices + VertexCountOf(mesh) >= limit)
                    break;
                vertices += VertexCountOf(mesh);
                indices += set.meshes[mesh].indexCount;
            }
            set.vertexCount = uint32_t(vertices);
            set.indexCount = uint32_t(indices);
        }

        // The result points into the job's own vectors, so it is built anew for each run and must
        // not be kept across a call that resizes them. An empty sort list becomes a null pointer,
        // which leaves the particles in store order.
        ParticleRenderScratch Scratch()
        {
            ParticleRenderScratch scratch;
            scratch.colors = colors.data();
            scratch.frames = frames.data();
            scratch.sortEntries = sortEntries.empty() ? nullptr : sortEntries.data();
            scratch.paddedCount = colors.size();
            return scratch;
        }

        // The writer is picked at run time from the mesh count and the alignment, so a case may
        // change either up to this point. A failed assertion here ends this function but not its
        // caller, whose checks then still run on the untouched buffers.
        void Run(uint8_t* output, uint8_t* indexOutput)
        {
            MeshParticleWriterFunction* writer = SelectMeshParticleWriter(set.meshCount, settings.m_RenderAlignment);
            ASSERT_NE(writer, nullptr);
            const ParticleRenderScratch scratch = Scratch();
            writer(set, context, store, scratch, settings, modules, output, indexOutput);
        }

        // The mesh copies into buffers of the reserved totals; nothing after them may change.
        void WriteCopies()
        {
            // The totals are computed only when both are still zero. A test that wants other
            // totals sets them beforehand, as the limit test does with room for all 70 copies.
            if (set.vertexCount == 0 && set.indexCount == 0)
                Budget();
            const size_t vertexBytes = size_t(set.vertexCount) * settings.m_VertexStride;
            const size_t indexBytes = size_t(set.indexCount) * IndexWidth();
            // Room for one more copy of the largest mesh after the guard, so a writer that passes the
            // totals shows here rather than in the heap.
            size_t spareVertices = 0, spareIndices = 0;
            // The spare room is sized by the largest mesh in the set, since with several meshes
            // the copy that goes too far can be any of them.
            for (uint32_t k = 0; k < set.meshCount; ++k)
            {
                spareVertices = std::max<size_t>(spareVertices, VertexCountOf(k));
                spareIndices = std::max<size_t>(spareIndices, set.meshes[k].indexCount);
            }
            vertices.assign(vertexBytes + kGuardBytes + spareVertices * settings.m_VertexStride, kSentinel);
            indices.assign(indexBytes + kGuardBytes + spareIndices * IndexWidth(), kSentinel);
            Run(vertices.data(), indices.data());
            // Starts at the first byte after the reserved vertices and covers both the guard and
            // the spare copy. It stops at the first changed byte, whose offset tells how far past
            // the end the write landed.
            for (size_t b = vertexBytes; b < vertices.size(); ++b)
                ASSERT_EQ(vertices[b], kSentinel) << "vertex byte " << b << " past the reserved vertices";
            for (size_t b = indexBytes; b < indices.size(); ++b)
                ASSERT_EQ(indices[b], kSentinel) << "index byte " << b << " past the reserved indices";
        }

        // The instance records into a buffer of one record per particle.
        void WriteInstances()
        {
            // The instanced writer gets no index output, since a record describes a whole
            // placement. The size relies on instanceStride, so Layout(true) has to come first,
            // with the particle count the store still has now.
            const size_t bytes = store.GetParticleCount() * size_t(set.instanceStride);
            vertices.assign(bytes + kGuardBytes, kSentinel);
            Run(vertices.data(), nullptr);
            for (size_t b = bytes; b < vertices.size(); ++b)
                ASSERT_EQ(vertices[b], kSentinel) << "byte " << b << " past the last record";
        }

        // Format 1 means 32-bit indices and any other value 16-bit; buffer sizes and IndexAt both
        // depend on this choice.
        size_t IndexWidth() const { return set.outputIndexFormat == 1 ? 4 : 2; }
        uint32_t IndexAt(size_t k) const
        {
            if (set.outputIndexFormat == 1)
                return ReadWord(indices.data() + 4 * k);
            uint16_t v;
            std::memcpy(&v, indices.data() + 2 * k, sizeof(v));
            return v;
        }
        // VertexAt and RecordAt read the same buffer with different strides, so each gives
        // meaningful data only after the matching call, WriteCopies or WriteInstances. A later
        // call replaces what the earlier one wrote.
        const uint8_t* VertexAt(size_t v) const { return vertices.data() + v * settings.m_VertexStride; }
        const uint8_t* RecordAt(size_t slot) const { return vertices.data() + slot * set.instanceStride; }

        ParticleStore store;
        ParticleModuleBlock modules;
        ParticleRenderContext context;
        ParticleRendererSettings settings;
        MeshParticleSet set;
        // The colours the writers read. They are separate from store.color: the tint test changes
        // just this array and expects the change in the vertices.
        std::vector<uint32_t> colors;
        // The position in the sheet as a fraction of all frames: 0.65625 with 8 frames is frame
        // position 5.25.
        std::vector<float> frames;
        std::vector<ParticleSortEntry> sortEntries;
        std::vector<Mesh*> meshes;
        std::deque<std::vector<uint16_t>> indices16;
        std::deque<std::vector<uint32_t>> indices32;
        std::vector<uint8_t> vertices;
        std::vector<uint8_t> indices;
    };

    // One set-up with its expected placement. The same numbers are compared with the vertex copy
    // and with the instance record, so the two writers cannot differ without a failure.
    struct PlacementCase
    {
        const char* name;
        std::function<void(MeshJob&)> setUp;
        Vector3f origin;
        Vector3f orientation[3];  // the copy's axes before its size
        // Kept apart from the axes because positions take the size and normals do not.
        Vector3f scale;
    };

    const Vector3f kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);
    const Vector3f kAt(1, 2, 3);
    const Vector3f kUnit(1, 1, 1);
}

// Each case states the origin, the three turned axes and the size, worked out by hand. As the
// probe mesh has its vertices at the unit points, the position of vertex k minus that of vertex 0
// is placement axis k - 1, and no matrix needs to be taken apart.
TEST(MeshParticleWriterTests, EveryAlignmentRotationSizeAndPivotPlacesTheHandComputedCopy)
{
    const PlacementCase cases[] = {
        {"World, unrotated", [](MeshJob&) {}, kAt, {kX, kY, kZ}, kUnit},
        {"sizes times the emitter scale",
         [](MeshJob& t) {
             t.store.size[0][0] = 2.0f;
             // The single size 2 is multiplied by the emitter scale on each axis: 2 times (1, 2,
             // 3) gives (2, 4, 6).
             t.context.emitterScale = Vector3f(1, 2, 3);
         },
         kAt, {kX, kY, kZ}, Vector3f(2, 4, 6)},
        {"3D sizes from the size multiplier",
         [](MeshJob& t) {
             t.store.Ensure3DSize();
             t.store.EnsureSizeMultiplier();
             // This 5 must not show in the result: the expected y size is 3, from the multiplier,
             // and not 5 or 15.
             t.store.size[1][0] = 5.0f;
             t.store.sizeMultiplier[1][0] = 3.0f;
             t.store.sizeMultiplier[2][0] = 2.0f;
         },
         kAt, {kX, kY, kZ}, Vector3f(1, 3, 2)},
        {"age 100 collapses", [](MeshJob& t) { t.store.ageFraction[0] = 100.0f; }, kAt, {kX, kY, kZ}, Vector3f(0, 0, 0)},
        {"age 99.99 keeps its size", [](MeshJob& t) { t.store.ageFraction[0] = 99.99f; }, kAt, {kX, kY, kZ}, kUnit},
        {"a zero axis turns about y",
         [](MeshJob& t) {
             t.store.EnsureAxisOfRotation();
             for (int c = 0; c < 3; ++c)
                 t.store.axisOfRotation[c][0] = 0.0f;
             // Without 3D rotation, component 2 holds the one angle about the axis. A quarter turn
             // about y takes x to -z and z to x. Dividing by the length of the zero axis would
             // give no usable axis, hence the separate case.
             t.store.rotation[2][0] = kHalfPi;
         },
         kAt, {-kZ, kY, kX}, kUnit},
        {"an axis is normalised",
         [](MeshJob& t) {
             t.store.EnsureAxisOfRotation();
             t.store.axisOfRotation[0][0] = 0.0f;
             t.store.axisOfRotation[1][0] = 0.0f;
             // The axis has length 2 on purpose of the check: used as it is, it would distort the
             // copy. Normalised, a quarter turn about z takes x to y and y to -x.
             t.store.axisOfRotation[2][0] = 2.0f;
             t.store.rotation[2][0] = kHalfPi;
         },
         kAt, {kY, -kX, kZ}, kUnit},
        {"3D angles (0, 0, z) turn as the axis (0, 0, 1)",
         [](MeshJob& t) {
             // Once 3D rotation is on, the same component 2 is the angle about z rather than the
             // angle about a free axis.
             t.store.Ensure3DRotation();
             t.store.rotation[2][0] = kHalfPi;
         },
         kAt, {kY, -kX, kZ}, kUnit},
        {"3D angles turn X before Y",
         [](MeshJob& t) {
             // The two quarter turns do not commute, so this fixes their order. The y axis goes to
             // z by the X turn and then to x by the Y turn; the x axis is left alone by the X turn
             // and then goes to -z. In the other order the x axis would end at y.
             t.store.Ensure3DRotation();
             t.store.rotation[0][0] = kHalfPi;
             t.store.rotation[1][0] = kHalfPi;
         },
         kAt, {-kZ, kX, -kY}, kUnit},
        {"directions from the shape negate the 3D angles",
         [](MeshJob& t) {
             // The same angles as in the case before, but both turns run backwards: x goes to z, y
             // goes to -z and then to x, and z goes to y and stays there.
             t.store.Ensure3DRotation();
             t.store.rotation[0][0] = kHalfPi;
             t.store.rotation[1][0] = kHalfPi;
             t.modules.shape.enabled = true;
             t.modules.shape.alignToDirection = true;
         },
         kAt, {kZ, kX, kY}, kUnit},
        {"the direction flag does nothing with the shape off",
         [](MeshJob& t) {
             t.store.Ensure3DRotation();
             t.store.rotation[0][0] = kHalfPi;
             t.store.rotation[1][0] = kHalfPi;
             t.modules.shape.enabled = false;
             t.modules.shape.alignToDirection = true;
         },
         kAt, {-kZ, kX, -kY}, kUnit},
        {"View takes camera right, up and the z axis negated",
         [](MeshJob& t) {
             // The turned camera has its right axis at -z and its z axis at x, which is negated to
             // -x. The camera position of 5 must have no influence on the copy.
             t.settings.m_RenderAlignment = kParticleAlignView;
             t.context.cameraToWorld = QuarterTurnAboutY(Vector3f(5, 0, 0));
         },
         kAt, {-kZ, kY, -kX}, kUnit},
        {"Local takes the system's rotation",
         [](MeshJob& t) {
             t.settings.m_RenderAlignment = kParticleAlignLocal;
             t.context.localBasis = QuarterTurnAboutY(Vector3f(0, 0, 0));
         },
         kAt, {-kZ, kY, kX}, kUnit},
        {"the system's transform moves the particle", [](MeshJob& t) { t.context.simToWorld = QuarterTurnAboutY(Vector3f(10, 0, 0)); }, Vector3f(13, 2, -1),
         {kX, kY, kZ}, kUnit},
        {"Velocity faces along the velocity",
         [](MeshJob& t) {
             // The third axis follows the motion along x, y stays up, and the first axis is their
             // cross product, y × x = -z.
             t.settings.m_RenderAlignment = kParticleAlignVelocity;
             t.store.velocity[0][0] = 0.5f;
             t.store.animatedVelocity[0][0] = 0.5f;
         },
         kAt, {-kZ, kY, kX}, kUnit},
        {"alignment 7 is Velocity",
         [](MeshJob& t) {
             // A value other than the named ones used here, to pin down that it ends in the
             // Velocity branch and not in World.
             t.settings.m_RenderAlignment = 7;
             t.store.velocity[0][0] = 3.0f;
         },
         kAt, {-kZ, kY, kX}, kUnit},
        {"Velocity at rest is the identity", [](MeshJob& t) { t.settings.m_RenderAlignment = kParticleAlignVelocity; }, kAt, {kX, kY, kZ}, kUnit},
        {"Facing looks away from the camera",
         [](MeshJob& t) {
             // The third axis points from the camera at (-9, 2, 3) to the particle at (1, 2, 3),
             // which is along +x.
             t.settings.m_RenderAlignment = kParticleAlignFacing;
             t.context.cameraToWorld = QuarterTurnAboutY(Vector3f(-9, 2, 3));
         },
         kAt, {-kZ, kY, kX}, kUnit},
        {"Facing at the camera position",
         [](MeshJob& t) {
             // Camera and particle coincide, so the direction between them is zero and cannot be
             // normalised; the expected result is the unturned mesh, even though the camera itself
             // is turned.
             t.settings.m_RenderAlignment = kParticleAlignFacing;
             t.context.cameraToWorld = QuarterTurnAboutY(kAt);
         },
         kAt, {kX, kY, kZ}, kUnit},
        {"a pivot of (0, 0, 1) on a -1..1 box moves by -2 along the turned z axis, times the size",
         [](MeshJob& t) {
             // The box is 2 long in z, so a pivot of 1 means 2 units, and the size 2 makes that 4.
             // The turned z axis is x, so the origin moves from x = 1 to 1 - 4 = -3.
             t.settings.m_Pivot = Vector3f(0, 0, 1);
             t.settings.m_MeshBoundsMin = Vector3f(-1, -1, -1);
             t.settings.m_MeshBoundsMax = Vector3f(1, 1, 1);
             t.store.size[0][0] = 2.0f;
             t.store.EnsureAxisOfRotation();
             t.store.rotation[2][0] = kHalfPi;
         },
         Vector3f(-3, 2, 3), {-kZ, kY, kX}, Vector3f(2, 2, 2)},
    };
    for (const PlacementCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        MeshJob job;
        // The mesh joins the set before the case's set-up runs, and Layout follows it, so that
        // whatever the set-up changes is in place when the layout is computed.
        job.AddToSet(job.NewProbeMesh(), kProbeIndices);
        c.setUp(job);

        // The copy: vertex 0 at the origin, vertex k at the origin plus axis k - 1, normals turned.
        job.Layout(false);
        job.WriteCopies();
        // Position 12, normal 12 and colour 4 bytes. The offsets used below rest on this: the
        // normal at byte 12, and in other tests the colour at byte 24 and the first UV at byte 28.
        ASSERT_EQ(job.settings.m_VertexStride, 12u + 12u + 4u);
        ExpectVector(ReadVector(job.VertexAt(0)), c.origin, "origin");
        for (int k = 0; k < 3; ++k)
        {
            const std::string axis = std::to_string(k);
            ExpectVector(ReadVector(job.VertexAt(1 + k)) - ReadVector(job.VertexAt(0)), c.orientation[k] * c.scale[k], "axis " + axis);
            // Compared without the size: normals stay at unit length even where the size is uneven
            // or, at age 100, zero.
            ExpectVector(ReadVector(job.VertexAt(1 + k) + 12), c.orientation[k], "normal " + axis);
        }
        for (size_t k = 0; k < kProbeIndices.size(); ++k)
            EXPECT_EQ(job.IndexAt(k), kProbeIndices[k]);

        // The instance record holds the same placement.
        job.Layout(true);
        job.WriteInstances();
        // The record starts with the three sized axes at bytes 0, 12 and 24; the origin follows at
        // byte 36.
        for (int k = 0; k < 3; ++k)
            ExpectVector(ReadVector(job.RecordAt(0) + 12 * k), c.orientation[k] * c.scale[k], "record axis " + std::to_string(k));
        ExpectVector(ReadVector(job.RecordAt(0) + 36), c.origin, "record origin");
    }
}

TEST(MeshParticleWriterTests, ParticlesThatWouldReachTheSixteenBitLimitAreSkipped)
{
    // 70 particles of a 1000-vertex mesh: 65 copies take 65000 vertices, the 66th would reach
    // 66000 >= 65535, so it and every later one are skipped even though the totals hold them all.
    MeshJob job;
    job.Fill(70);
    // The x position equals the store index, so a vertex tells which particle it belongs to. The
    // vertices rise along y, so vertex 999 of the 65th copy is at (64, 2 + 999, 3).
    for (size_t i = 0; i < 70; ++i)
        job.store.position[0][i] = float(i);
    std::vector<Vector3f> positions(1000);
    for (size_t v = 0; v < positions.size(); ++v)
        positions[v] = Vector3f(0.0f, float(v), 0.0f);
    // 999 indices are 333 whole triangles, and the highest index is 998. Vertex 999 is written but
    // never addressed, so the last index of the 65th copy is 64 * 1000 + 998 = 64998.
    std::vector<uint32_t> triangles(999);
    for (size_t k = 0; k < triangles.size(); ++k)
        triangles[k] = uint32_t(k);
    job.AddToSet(job.NewMesh(positions), triangles);
    job.Layout(false);
    // Set by hand so that WriteCopies keeps them. With totals this large the skipped particles can
    // be explained only by the 16-bit limit and not by a lack of reserved room.
    job.set.vertexCount = 70000;
    job.set.indexCount = 70 * 999;
    job.WriteCopies();

    const uint32_t stride = job.settings.m_VertexStride;
    ExpectVector(ReadVector(job.VertexAt(64 * 1000 + 999)), Vector3f(64, 1001, 3), "last vertex of the 65th copy");
    // This range lies inside the reserved total, where the check in WriteCopies does not look.
    for (size_t b = 65000 * size_t(stride); b < 70000 * size_t(stride); ++b)
        ASSERT_EQ(job.vertices[b], kSentinel) << "vertex byte " << b << " of a skipped particle";
    EXPECT_EQ(job.IndexAt(64 * 999), 64000u);
    EXPECT_EQ(job.IndexAt(65 * 999 - 1), 64998u);
    // The reserved slots after the drawn copies only repeat the last index.
    for (size_t k = 65 * 999; k < 70 * 999; ++k)
        ASSERT_EQ(job.IndexAt(k), 64998u) << "index slot " << k;
}

TEST(MeshParticleWriterTests, SortedRandomMeshesNeverPassTheReservedTotals)
{
    // In store order: 65 particles of the 1000-vertex mesh, one more that the limit cuts, then 50
    // of the 10-vertex mesh the cut leaves out. Drawn back to front the small ones come first and
    // 65 large ones would still fit under the limit, but not in the reserved totals.
    MeshJob job;
    std::vector<uint32_t> small, large;
    // Seeds are tried in turn until both lists are long enough. One list usually grows past its
    // need; just its first entries are used below. Choice 0 means the small mesh, which is why
    // that mesh is added to the set first.
    for (uint32_t seed = 0; small.size() < 50 || large.size() < 66; ++seed)
        (MeshParticleChoice(seed, 2) == 0 ? small : large).push_back(seed);
    job.Fill(116);
    for (size_t i = 0; i < 116; ++i)
        job.store.randomSeed[i] = i < 66 ? large[i] : small[i - 66];
    std::vector<Vector3f> smallPositions(10, Vector3f(0, 0, 0)), largePositions(1000, Vector3f(0, 0, 0));
    std::vector<uint32_t> smallTriangles(9), largeTriangles(999);
    for (size_t k = 0; k < smallTriangles.size(); ++k)
        smallTriangles[k] = uint32_t(k);
    for (size_t k = 0; k < largeTriangles.size(); ++k)
        largeTriangles[k] = uint32_t(k);
    job.AddToSet(job.NewMesh(smallPositions), smallTriangles);
    job.AddToSet(job.NewMesh(largePositions), largeTriangles);
    job.Layout(false);
    // The 66th large particle ends the count at 65000 vertices and 65 * 999 = 64935 indices, so
    // the 50 small particles behind it are not counted at all.
    job.Budget();
    ASSERT_EQ(job.set.vertexCount, 65000u);
    ASSERT_EQ(job.set.indexCount, 65u * 999u);
    // Entry k names particle 115 - k, so drawing starts with the small meshes at the end of the
    // store. After their 500 vertices, 64 large copies reach 64500; a 65th would reach 65500,
    // which is below 65535 but above the reserved 65000.
    for (uint32_t k = 0; k < 116; ++k)
        job.sortEntries.push_back(ParticleSortEntry{115 - k, 0});

    job.WriteCopies();
    // 50 small copies (500 vertices) and 64 large ones fit; every reserved index addresses a
    // written vertex.
    for (size_t k = 0; k < job.set.indexCount; ++k)
        ASSERT_LT(job.IndexAt(k), 500u + 64000u) << "index slot " << k;
    // The 50 small copies fill 50 * 9 = 450 index slots and 500 vertices, so the next slot belongs
    // to the first large copy, whose vertices start at 500.
    EXPECT_EQ(job.IndexAt(50 * 9), 500u);
}

TEST(MeshParticleWriterTests, RandomInstancedRecordsLieTogetherMeshByMesh)
{
    // Ten particles whose seeds choose meshes 0, 2 and 3 three, five and two times, shuffled; each
    // particle's x position is its store index.
    MeshJob job;
    // Mesh 1 gets no particles, so its range of slots is empty and the records of mesh 2 must
    // follow those of mesh 0 directly.
    const uint32_t wanted[4] = {3, 0, 5, 2};
    std::vector<uint32_t> seeds[4];
    for (uint32_t seed = 0; seeds[0].size() < 3 || seeds[2].size() < 5 || seeds[3].size() < 2; ++seed)
    {
        const int mesh = MeshParticleChoice(seed, 4);
        if (mesh >= 0 && seeds[mesh].size() < wanted[mesh])
            seeds[mesh].push_back(seed);
    }
    const int order[10] = {2, 0, 3, 2, 2, 0, 3, 2, 0, 2};
    size_t taken[4] = {};
    job.Fill(10);
    for (size_t i = 0; i < 10; ++i)
    {
        // Hands out the seeds collected for the wanted mesh one after another; the ten entries of
        // order use up exactly 3, 5 and 2 of them.
        job.store.randomSeed[i] = seeds[order[i]][taken[order[i]]++];
        job.store.position[0][i] = float(i);
    }
    for (int k = 0; k < 4; ++k)
        job.AddToSet(job.NewProbeMesh(), kProbeIndices);
    // Comes after the seeds are set, since it counts the records of each mesh from them.
    job.Layout(true);
    ASSERT_EQ(job.set.instanceStride, 56u);
    for (int k = 0; k < 4; ++k)
        ASSERT_EQ(job.set.meshes[k].instanceCount, wanted[k]);
    job.WriteInstances();

    const size_t expected[10] = {1, 5, 8, 0, 3, 4, 7, 9, 2, 6};  // mesh 0's particles, then mesh 2's, then mesh 3's
    // Byte 36 is the x of the origin, which is the store index. Slots 0 to 2 belong to mesh 0, 3
    // to 7 to mesh 2, and 8 and 9 to mesh 3; within a mesh the store order is kept.
    for (size_t slot = 0; slot < 10; ++slot)
        EXPECT_FLOAT_EQ(ReadFloat(job.RecordAt(slot) + 36), float(expected[slot])) << "slot " << slot;
}

TEST(MeshParticleWriterTests, InstanceRecordsHoldColourThenFramePositionOrTheStreamRecord)
{
    struct RecordCase
    {
        const char* name;
        std::function<void(MeshJob&)> setUp;
        uint32_t stride;
        std::function<void(MeshJob&, const uint8_t*)> check;
    };
    const RecordCase cases[] = {
        {"standard streams, sheet off: 14 words, colour and 0.0", [](MeshJob&) {}, 56,
         [](MeshJob&, const uint8_t* record) {
             EXPECT_EQ(ReadWord(record + 48), 0x11223344u);
             EXPECT_EQ(ReadFloat(record + 52), 0.0f);
         }},
        {"standard streams, sheet on: the frame position",
         [](MeshJob& t) {
             t.context.sheetWord |= kParticleSheetActiveBit;
             t.context.frameCount = 8.0f;
             // 0.65625 of 8 frames is 5.25, which is the value expected at byte 52.
             t.frames[0] = 0.65625f;
         },
         56, [](MeshJob&, const uint8_t* record) { EXPECT_FLOAT_EQ(ReadFloat(record + 52), 5.25f); }},
        {"custom streams without colour: the stream record at byte 48",
         [](MeshJob& t) {
             // Normal and UV are in the list but take no room in the record, so the age directly
             // follows the placement at byte 48 and the centre comes 4 bytes later. An age of 40
             // percent is stored as 0.4.
             t.UseCustomStreams({kParticleStreamPosition, kParticleStreamNormal, kParticleStreamTexCoord0, kParticleStreamNormalizedAge,
                                 kParticleStreamCenter});
             t.store.ageFraction[0] = 40.0f;
         },
         48 + 4 + 12,
         [](MeshJob&, const uint8_t* record) {
             EXPECT_FLOAT_EQ(ReadFloat(record + 48), 0.4f);
             ExpectVector(ReadVector(record + 52), kAt, "centre slot");
         }},
        {"custom streams with colour: the stream record after it",
         [](MeshJob& t) {
             t.UseCustomStreams({kParticleStreamPosition, kParticleStreamColor, kParticleStreamNormalizedAge});
             t.store.ageFraction[0] = 40.0f;
         },
         48 + 4 + 4,
         [](MeshJob&, const uint8_t* record) {
             EXPECT_EQ(ReadWord(record + 48), 0x11223344u);
             EXPECT_FLOAT_EQ(ReadFloat(record + 52), 0.4f);
         }},
    };
    for (const RecordCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        MeshJob job;
        job.AddToSet(job.NewProbeMesh(), kProbeIndices);
        c.setUp(job);
        job.Layout(true);
        // Stops before the buffer is read if the record size is wrong, since each check uses fixed
        // byte offsets.
        ASSERT_EQ(job.set.instanceStride, c.stride);
        job.WriteInstances();
        ExpectVector(ReadVector(job.RecordAt(0) + 36), kAt, "origin");
        c.check(job, job.RecordAt(0));
    }
}

// Both paths get the same particle: velocity 1 plus animated velocity 1 gives 2 along x. The
// copies multiply this by the modifier 3 and expect 6, while the instance records keep 2. The
// speed slot follows the same rule as the vector.
TEST(MeshParticleWriterTests, TheSpeedModifierScalesOnlyTheCopiesVelocitySlot)
{
    for (const bool instanced : {false, true})
    {
        SCOPED_TRACE(instanced ? "instanced" : "copies");
        MeshJob job;
        job.AddToSet(job.NewProbeMesh(), kProbeIndices);
        job.UseCustomStreams({kParticleStreamPosition, kParticleStreamVelocity, kParticleStreamSpeed});
        job.store.EnsureSpeedModifier();
        job.store.speedModifier[0] = 3.0f;
        job.store.velocity[0][0] = 1.0f;
        job.store.animatedVelocity[0][0] = 1.0f;
        // Turned a quarter about y: the velocity slot turns with the orientation, x to -z.
        job.store.EnsureAxisOfRotation();
        job.store.rotation[2][0] = kHalfPi;
        job.Layout(instanced);
        const float expected = instanced ? 2.0f : 6.0f;
        if (instanced)
        {
            job.WriteInstances();
            // The stream record begins at byte 48 because the list has no colour: 12 bytes of
            // velocity, then the speed at byte 60.
            ExpectVector(ReadVector(job.RecordAt(0) + 48), Vector3f(0, 0, -expected), "velocity");
            EXPECT_NEAR(ReadFloat(job.RecordAt(0) + 60), expected, kTolerance);
        }
        else
        {
            job.WriteCopies();
            ASSERT_EQ(job.settings.m_VertexStride, 12u + 16u);
            // The velocity belongs to the particle, so all four vertices of the copy carry the
            // same value.
            for (size_t v = 0; v < 4; ++v)
            {
                ExpectVector(ReadVector(job.VertexAt(v) + 12), Vector3f(0, 0, -expected), "velocity");
                EXPECT_NEAR(ReadFloat(job.VertexAt(v) + 24), expected, kTolerance);
            }
        }
    }
}

TEST(MeshParticleWriterTests, VertexColoursTintTheParticleColourByteByByte)
{
    struct ColourCase
    {
        const char* name;
        bool meshColours;
        // Red, green, blue, alpha. The lowest byte of the particle colour pairs with red: with
        // 0xC8 = 200 in each channel, {255, 127, 0, 63} gives 200, 200 * 128 >> 8 = 100, 0 and 200
        // * 64 >> 8 = 50, which reads 0x320064C8.
        uint8_t mesh[4];
        uint32_t particle;
        uint32_t expected;
        bool floats = false;
    };
    const ColourCase cases[] = {
        {"a mesh without colours keeps the particle colour", false, {0, 0, 0, 0}, 0xC8FF0180u, 0xC8FF0180u},
        {"a mesh colour of 0 gives p >> 8", true, {0, 0, 0, 0}, 0xFFFFFFFFu, 0x00000000u},
        {"white keeps the colour", true, {255, 255, 255, 255}, 0xC8FF0180u, 0xC8FF0180u},
        {"each channel (p · (m + 1)) >> 8", true, {255, 127, 0, 63}, 0xC8C8C8C8u, 0x320064C8u},
        // Colours stored as floats are not what the kernels read: they read white instead of
        // running past the colour's bytes.
        {"float colours are left unread", true, {0, 0, 0, 0}, 0xC8FF0180u, 0xC8FF0180u, true},
    };
    for (const ColourCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        MeshJob job;
        Mesh& mesh = job.NewProbeMesh();
        if (c.floats)
        {
            // Black is chosen because it would show: if the floats were used as colours, the
            // result would drop to 0 instead of keeping the particle colour.
            const std::vector<float> black(16, 0.0f);
            mesh.SetColors(black.data(), 4);
        }
        else if (c.meshColours)
        {
            std::vector<uint8_t> rgba;
            for (int v = 0; v < 4; ++v)
                rgba.insert(rgba.end(), c.mesh, c.mesh + 4);
            mesh.SetColors32(rgba.data(), 4);
        }
        job.AddToSet(mesh, kProbeIndices);
        job.colors[0] = c.particle;
        job.Layout(false);
        job.WriteCopies();
        for (size_t v = 0; v < 4; ++v)
            EXPECT_EQ(ReadWord(job.VertexAt(v) + 24), c.expected) << "vertex " << v;
    }
}

TEST(MeshParticleWriterTests, UVSetsTheMeshLacksRepeatTheNearestLowerSetOrReadZero)
{
    const float uv0[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    const float uv1[8] = {1.1f, 1.2f, 1.3f, 1.4f, 1.5f, 1.6f, 1.7f, 1.8f};

    {
        SCOPED_TRACE("standard streams, two sets: set 0, set 1, then 0 and 0");
        MeshJob job;
        Mesh& mesh = job.NewProbeMesh();
        mesh.SetUVs(0, uv0, 2, 4);
        mesh.SetUVs(1, uv1, 2, 4);
        job.AddToSet(mesh, kProbeIndices);
        job.Layout(false);
        job.WriteCopies();
        // Three 8-byte UV slots follow the 28 bytes of position, normal and colour. The first two
        // hold the mesh's sets; the third holds the sheet's blend and frame position, both 0 while
        // no sheet is active.
        ASSERT_EQ(job.settings.m_VertexStride, 12u + 12u + 4u + 8u + 8u + 8u);
        for (size_t v = 0; v < 4; ++v)
        {
            const uint8_t* at = job.VertexAt(v) + 28;
            const float expected[6] = {uv0[2 * v], uv0[2 * v + 1], uv1[2 * v], uv1[2 * v + 1], 0.0f, 0.0f};
            for (int f = 0; f < 6; ++f)
                EXPECT_FLOAT_EQ(ReadFloat(at + 4 * f), expected[f]) << "vertex " << v << ", float " << f;
        }
    }
    for (const bool withSet0 : {true, false})
    {
        SCOPED_TRACE(withSet0 ? "set 0 only, three UV streams: all three read set 0" : "no UV set: every UV stream reads (0, 0)");
        MeshJob job;
        Mesh& mesh = job.NewProbeMesh();
        if (withSet0)
            mesh.SetUVs(0, uv0, 2, 4);
        job.AddToSet(mesh, kProbeIndices);
        // Neither normal nor colour is in this list, so the UV slots start right after the
        // position at byte 12, 8 bytes apart.
        job.UseCustomStreams({kParticleStreamPosition, kParticleStreamTexCoord0, kParticleStreamTexCoord1, kParticleStreamTexCoord2});
        job.Layout(false);
        job.WriteCopies();
        ASSERT_EQ(job.settings.m_VertexStride, 12u + 24u);
        for (size_t v = 0; v < 4; ++v)
            for (int set = 0; set < 3; ++set)
                for (int f = 0; f < 2; ++f)
                    EXPECT_FLOAT_EQ(ReadFloat(job.VertexAt(v) + 12 + 8 * set + 4 * f), withSet0 ? uv0[2 * v + f] : 0.0f)
                        << "vertex " << v << ", set " << set;
    }
}

TEST(MeshParticleWriterTests, TheSheetMovesTheMaskedSetsOntoTheFrameAndTheNextFrame)
{
    // UVs (0, 0) and (1, 1) on vertices 0 and 1 show each set's frame rectangle.
    const float uvs[8] = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    struct SheetCase
    {
        const char* name;
        bool sprites;
        float framePosition;
        float frameCount;
        float set0[4];  // (u, v) of vertex 0, then of vertex 1
        float set1[4];
        // The fraction between the two frames, then the frame position itself: 5.25 gives 0.25 and
        // 5.25.
        float extra[2];
    };
    const SheetCase cases[] = {
        // Grid 4 × 2: frame 5 is column 1 of row 1, frame 6 column 2, frame 8 lies below the sheet.
        {"grid at 5.25: frames 5 and 6", false, 5.25f, 8.0f, {0.25f, 0.0f, 0.5f, 0.5f}, {0.5f, 0.0f, 0.75f, 0.5f}, {0.25f, 5.25f}},
        {"grid at 7.5: frames 7 and 8", false, 7.5f, 8.0f, {0.75f, 0.0f, 1.0f, 0.5f}, {0.0f, -0.5f, 0.25f, 0.0f}, {0.5f, 7.5f}},
        // Three sprites at 2.9: both sets show the last sprite.
        {"sprites at 2.9: sprite 2 twice", true, 2.9f, 3.0f, {0.5f, 0.25f, 0.75f, 0.5f}, {0.5f, 0.25f, 0.75f, 0.5f}, {0.9f, 2.9f}},
    };
    // The first two pairs of a record are the lower and upper UV corner; sprite 2 therefore spans
    // (0.5, 0.25) to (0.75, 0.5), the rectangle both sets expect at 2.9, as there is no sprite 3
    // to move on to.
    const SpriteFrameRecord sprites[3] = {
        {{0.0f, 0.0f}, {0.25f, 0.25f}, {0, 0}, {1, 1}}, {{0.25f, 0.0f}, {0.5f, 0.25f}, {0, 0}, {1, 1}}, {{0.5f, 0.25f}, {0.75f, 0.5f}, {0, 0}, {1, 1}}};
    for (const SheetCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        MeshJob job;
        Mesh& mesh = job.NewProbeMesh();
        mesh.SetUVs(0, uvs, 2, 4);
        mesh.SetUVs(1, uvs, 2, 4);
        job.AddToSet(mesh, kProbeIndices);
        // The tile counts 4 and 2 packed here must agree with the inverses 0.25 and 0.5 set next.
        // Row 1 covers v from 0 to 0.5, so frame 5 starts at u = 0.25, v = 0, and frame 8 in row 2
        // starts at v = -0.5.
        job.context.sheetWord = 4u | (2u << 12) | (3u << 24) | kParticleSheetActiveBit;
        job.context.invTilesX = 0.25f;
        job.context.invTilesY = 0.5f;
        job.context.frameCount = c.frameCount;
        if (c.sprites)
        {
            job.context.sheet.mode = 1;
            job.context.sheet.spriteFrames = sprites;
            job.context.sheet.spriteFrameCount = 3;
        }
        // The scratch array holds a fraction, so the position is divided by the count here and
        // multiplied back by the writer. For 2.9 of 3 this rounds, hence the comparisons with a
        // tolerance below.
        job.frames[0] = c.framePosition / c.frameCount;
        job.Layout(false);
        job.WriteCopies();
        for (size_t v = 0; v < 2; ++v)
        {
            const uint8_t* at = job.VertexAt(v) + 28;
            for (int f = 0; f < 2; ++f)
            {
                EXPECT_NEAR(ReadFloat(at + 4 * f), c.set0[2 * v + f], kTolerance) << "set 0, vertex " << v;
                EXPECT_NEAR(ReadFloat(at + 8 + 4 * f), c.set1[2 * v + f], kTolerance) << "set 1, vertex " << v;
                EXPECT_NEAR(ReadFloat(at + 16 + 4 * f), c.extra[f], kTolerance) << "blend values, vertex " << v;
            }
        }
    }
}

// Calls the copy functions directly, without a mesh or a store. Each source index is moved by the
// base; slots left after the last whole triangle repeat the last index written, or the base if
// there was none, so the list keeps its length and the extra slots draw nothing.
TEST(MeshParticleWriterTests, IndexCopiesMoveByTheBaseAndCloseAPartialTriangleDegenerately)
{
    struct CopyCase
    {
        const char* name;
        uint32_t sourceFormat;
        uint32_t outputFormat;
        std::vector<uint32_t> source;
        uint32_t base;
        std::vector<uint32_t> expected;
    };
    const CopyCase cases[] = {
        {"16 to 16, two slots after a triangle", 0, 0, {0, 1, 2, 3, 4}, 10, {10, 11, 12, 12, 12}},
        {"16 to 32 past 65535", 0, 1, {0, 1, 2, 2, 1, 0}, 70000, {70000, 70001, 70002, 70002, 70001, 70000}},
        {"32 to 16 keeps the low bits", 1, 0, {70000, 1, 2, 3}, 5, {70005 & 0xFFFF, 6, 7, 7}},
        {"32 to 32, no whole triangle: the base", 1, 1, {4, 5}, 9, {9, 9}},
    };
    for (const CopyCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Built for each case but used only when the source format is 16-bit; the narrowing of
        // 70000 in the 32-bit case therefore does not matter.
        std::vector<uint16_t> source16(c.source.begin(), c.source.end());
        const void* source = c.sourceFormat == 1 ? static_cast<const void*>(c.source.data()) : source16.data();
        const size_t width = c.outputFormat == 1 ? 4 : 2;
        std::vector<uint8_t> output(c.expected.size() * width + 8, kSentinel);
        uint8_t* end = SelectMeshIndexCopy(c.sourceFormat, c.outputFormat)(source, uint32_t(c.source.size()), c.base, output.data());
        // The returned pointer must be just past the last slot, also when the tail was filled with
        // repeats, so that a caller can go on writing from there.
        EXPECT_EQ(end, output.data() + c.expected.size() * width);
        for (size_t k = 0; k < c.expected.size(); ++k)
        {
            uint32_t value = 0;
            // Copies 2 or 4 bytes into a zeroed word, so a 16-bit slot reads as its value on a
            // little-endian machine.
            std::memcpy(&value, output.data() + k * width, width);
            EXPECT_EQ(value, c.expected[k]) << "slot " << k;
        }
        for (size_t b = c.expected.size() * width; b < output.size(); ++b)
            EXPECT_EQ(output[b], kSentinel);
    }
}

TEST(MeshParticleWriterTests, TheGeometryJobDrawsAMeshSetThroughItsWriter)
{
    // Two particles of the probe mesh with a 32-bit list, through the job body: two copies, the
    // second one's indices moved by four vertices.
    MeshJob job;
    job.Fill(2);
    job.store.position[0][1] = 5.0f;
    job.AddToSet(job.NewProbeMesh(), kProbeIndices, true);
    job.Layout(false);
    // Called here because the buffers are not filled through WriteCopies, which would otherwise
    // compute the totals: 8 vertices and 18 indices.
    job.Budget();
    ParticleRenderJobData record;
    // The record points to the store and modules of the job, so the job must outlive the call;
    // context, settings and mesh set are assigned by value. No scratch arrays are passed, unlike
    // in Run.
    record.store = &job.store;
    record.modules = &job.modules;
    record.context = job.context;
    record.settings = job.settings;
    record.meshSet = job.set;
    std::vector<uint8_t> vertices(8 * job.settings.m_VertexStride, kSentinel);
    std::vector<uint16_t> indices(2 * kProbeIndices.size(), 0xCDCD);
    WriteParticleGeometry(record, vertices.data(), indices.data());
    ExpectVector(ReadVector(vertices.data()), kAt, "first copy");
    ExpectVector(ReadVector(vertices.data() + 4 * job.settings.m_VertexStride), Vector3f(5, 2, 3), "second copy");
    for (size_t k = 0; k < kProbeIndices.size(); ++k)
    {
        EXPECT_EQ(indices[k], kProbeIndices[k]);
        // The second copy starts at vertex 4, behind the four vertices of the first, so its
        // indices are the source list plus 4.
        EXPECT_EQ(indices[kProbeIndices.size() + k], kProbeIndices[k] + 4);
    }
}

}  // namespace mesh_particle_writer_tests
