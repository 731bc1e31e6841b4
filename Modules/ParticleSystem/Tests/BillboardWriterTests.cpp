// The billboard writers of render mode 0: quad corners for every alignment and rotation kind
// against hand-computed values, pivots, size limits and age, normals, the slot layout of a job's
// output, sorting, texture-sheet coordinates, sprites, mirroring and the custom-stream vertex.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemModule.h"
#include "Modules/ParticleSystem/Rendering/BillboardCorners.h"
#include "Modules/ParticleSystem/Rendering/BillboardWriters.h"
#include "Modules/ParticleSystem/Rendering/ParticleVertexStreams.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/Graphics/VertexData.h"

namespace billboard_writer_tests
{

namespace
{
    // Checks the quad vertices that a billboard writer puts into a job's output against values
    // worked out by hand. A BillboardJob holds the inputs; a test changes its store, context or
    // settings, and Write then picks the writer from them, runs it on a sentinel-filled buffer and
    // returns the raw bytes, which WriteStandard turns into vertices. Inputs must therefore be set
    // before writing. Tests that need the stream records skip themselves when the stream sizes
    // read as zero.
    constexpr float kTolerance = 1e-5f;
    constexpr float kHalfPi = 1.5707964f;
    constexpr float kRootHalf = 0.70710678f;
    constexpr uint8_t kSentinel = 0xCD;

    // A job's inputs set by hand: n particles at (1, 2, 3), size 1, rotation 0, at rest, half way
    // through their lives, seeds 0, 1, 2, ..., colours 0x11000000 + i; an identity camera and no
    // size limit.
    struct BillboardJob
    {
        BillboardJob() : store(kMemParticles), modules(kMemParticles) { Fill(1); }

        // Call this before other changes to the job: it lays down n particles at rest again and
        // puts the largest size back to 1000, so a limit or position set earlier would be lost.
        void Fill(size_t n)
        {
            ParticleRestFill fill;
            fill.position = Vector3f(1.0f, 2.0f, 3.0f);
            FillParticlesAtRest(store, n, fill);
            // Colours and frames cover whole groups of four, as the writer's slots do: n = 5 gives
            // (5 + 3) / 4 * 4 = 8 entries. The spare entries get colours of their own, so a spare
            // slot that took colour 5 instead of repeating colour 4 would be noticed.
            colors.assign((n + 3) / 4 * 4, 0u);
            for (size_t i = 0; i < colors.size(); ++i)
                colors[i] = 0x11000000u + uint32_t(i);
            frames.assign(colors.size(), 0.0f);
            context.maxSizeOffset = 1000.0f;
        }

        void SetPosition(size_t i, float x, float y, float z)
        {
            store.position[0][i] = x;
            store.position[1][i] = y;
            store.position[2][i] = z;
        }

        // Runs the member the geometry job would pick and returns the output bytes; the bytes after
        // the expected vertex count must stay untouched.
        std::vector<uint8_t> Write(size_t vertexStride = sizeof(BillboardVertex))
        {
            // Mode, alignment, the store's three-angle flag and the need for the pivoted set
            // decide the writer. They are read here, at call time, so a change made after
            // construction still counts.
            BillboardParticleWriterFunction* writer = SelectBillboardParticleWriter(settings.m_RenderMode, settings.m_RenderAlignment, store.has3DRotation,
                                                                                    UsesPivotedBillboardWriter(settings, store, context));
            // EXPECT_NE lets the function go on, so the call below needs its own null test;
            // without a writer the returned vertices hold only sentinel bytes.
            EXPECT_NE(writer, nullptr);
            const size_t slots = (store.GetParticleCount() + 3) / 4 * 4;
            // Four vertices per slot: one particle takes 4 slots, so 16 vertices, and five take 8
            // slots, so 32. The 64 bytes added to the buffer are the guard area examined after the
            // call.
            const size_t bytes = slots * 4 * vertexStride;
            std::vector<uint8_t> output(bytes + 64, kSentinel);
            ParticleRenderScratch scratch;
            scratch.colors = colors.data();
            scratch.frames = frames.data();
            scratch.sortEntries = sortEntries.empty() ? nullptr : sortEntries.data();
            scratch.paddedCount = slots;
            if (writer != nullptr)
                writer(output.data(), context, settings, modules, store, scratch);
            for (size_t b = bytes; b < output.size(); ++b)
                EXPECT_EQ(output[b], kSentinel) << "byte " << b << " past the last vertex";
            output.resize(bytes);
            return output;
        }

        std::vector<BillboardVertex> WriteStandard()
        {
            const std::vector<uint8_t> bytes = Write();
            std::vector<BillboardVertex> vertices(bytes.size() / sizeof(BillboardVertex));
            std::memcpy(vertices.data(), bytes.data(), bytes.size());
            return vertices;
        }

        ParticleStore store;
        ParticleModuleBlock modules;
        ParticleRenderContext context;
        ParticleRendererSettings settings;
        std::vector<uint32_t> colors;
        std::vector<float> frames;
        // Left empty, the scratch gets a null pointer. When filled it needs an entry for each
        // padded slot, not each particle: three particles take four entries.
        std::vector<ParticleSortEntry> sortEntries;
    };

    void ExpectVector(const float* actual, const Vector3f& expected, const char* what)
    {
        EXPECT_NEAR(actual[0], expected.x, kTolerance) << what;
        EXPECT_NEAR(actual[1], expected.y, kTolerance) << what;
        EXPECT_NEAR(actual[2], expected.z, kTolerance) << what;
    }

    void ExpectUV(const BillboardVertex* quad, const float (&expected)[4][2], const char* what)
    {
        for (int j = 0; j < 4; ++j)
        {
            EXPECT_NEAR(quad[j].uv[0], expected[j][0], kTolerance) << what << ", vertex " << j;
            EXPECT_NEAR(quad[j].uv[1], expected[j][1], kTolerance) << what << ", vertex " << j;
        }
    }

    struct CornerCase
    {
        const char* name;
        std::function<void(BillboardJob&)> setUp;
        Vector3f offsets[4];  // corners 0 to 3 from the particle's world position
    };
}

TEST(BillboardWriterTests, QuadCornersOfRenderModeZeroMatchHandComputedValues)
{
    // Corners run clockwise from the upper left with x to the right and y up: 0 and 1 share the
    // upper edge, 2 and 3 the lower one.
    const Vector3f unit[4] = {{-0.5f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {-0.5f, -0.5f, 0.0f}};
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    // After the quarter turn the camera's right axis is (0, 0, -1) and up stays (0, 1, 0), so
    // corner 0 is -0.5 · right + 0.5 · up = (0, 0.5, 0.5).
    const Vector3f turnedCamera[4] = {{0.0f, 0.5f, 0.5f}, {0.0f, 0.5f, -0.5f}, {0.0f, -0.5f, -0.5f}, {0.0f, -0.5f, 0.5f}};
    const float h = 0.5f * kRootHalf;
    const std::vector<CornerCase> cases = {
        {"View, size 1", [](BillboardJob&) {}, {unit[0], unit[1], unit[2], unit[3]}},
        {"rotation pi/2 turns the quad clockwise", [](BillboardJob& j) { j.store.rotation[2][0] = kHalfPi; },
         {{0.5f, 0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {-0.5f, -0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}}},
        {"pivot (0.003, 0, 0) is ignored", [](BillboardJob& j) { j.settings.m_Pivot = Vector3f(0.003f, 0.0f, 0.0f); }, {unit[0], unit[1], unit[2], unit[3]}},
        {"pivot (0.004, 0, 0) moves by 0.004 of the x size",
         [](BillboardJob& j) {
             // Without three-dimensional sizes the x size serves both sides, so size 2 gives half
             // extents of 1. The pivot shifts by 0.004 · 2 = 0.008, hence x from -1 + 0.008 =
             // -0.992 to 1.008.
             j.settings.m_Pivot = Vector3f(0.004f, 0.0f, 0.0f);
             j.store.size[0][0] = 2.0f;
         },
         {{-0.992f, 1.0f, 0.0f}, {1.008f, 1.0f, 0.0f}, {1.008f, -1.0f, 0.0f}, {-0.992f, -1.0f, 0.0f}}},
        {"pivot along right, up and the camera z axis, z scaled by the x size",
         [](BillboardJob& j) {
             j.settings.m_Pivot = Vector3f(0.25f, 0.5f, 1.0f);
             j.store.size[0][0] = 2.0f;
         },
         {{-0.5f, 2.0f, 2.0f}, {1.5f, 2.0f, 2.0f}, {1.5f, 0.0f, 2.0f}, {-0.5f, 0.0f, 2.0f}}},
        {"age 100 collapses onto the pivot point",
         [](BillboardJob& j) {
             // An age of 100 takes the half extents to zero but leaves the pivot shift of 0.5 · 1,
             // so the four corners meet at (0.5, 0, 0) and not at the particle.
             j.settings.m_Pivot = Vector3f(0.5f, 0.0f, 0.0f);
             j.store.ageFraction[0] = 100.0f;
         },
         {{0.5f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f}}},
        {"age 99.9 draws", [](BillboardJob& j) { j.store.ageFraction[0] = 99.9f; }, {unit[0], unit[1], unit[2], unit[3]}},
        {"largest size shrinks both sides by one factor",
         [](BillboardJob& j) {
             // The longer side, 2, is over the limit of 1, so both sides are multiplied by 0.5 and
             // the shape is kept; limiting them one by one would give a 1 by 1 square.
             j.store.Ensure3DSize();
             j.store.size[0][0] = 2.0f;
             j.store.size[1][0] = 1.0f;
             j.context.maxSizeOffset = 1.0f;
         },
         {{-0.5f, 0.25f, 0.0f}, {0.5f, 0.25f, 0.0f}, {0.5f, -0.25f, 0.0f}, {-0.5f, -0.25f, 0.0f}}},
        {"the largest size grows with depth",
         [](BillboardJob& j) {
             j.store.size[0][0] = 4.0f;
             j.context.depthPlane[2] = 1.0f;  // depth 3
             j.context.maxSizeSlope = 0.5f;
             j.context.maxSizeOffset = 0.5f;  // 2 at depth 3
         },
         {{-1.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {1.0f, -1.0f, 0.0f}, {-1.0f, -1.0f, 0.0f}}},
        {"smallest size grows the quad", [](BillboardJob& j) { j.context.minSizeOffset = 3.0f; },
         {{-1.5f, 1.5f, 0.0f}, {1.5f, 1.5f, 0.0f}, {1.5f, -1.5f, 0.0f}, {-1.5f, -1.5f, 0.0f}}},
        {"behind the depth plane the quad has no area",
         [](BillboardJob& j) {
             // Depth is 1 · -1 = -1, which makes the slope term of the smallest size negative as
             // well. The quad must shrink to a point here instead of turning inside out through a
             // negative size.
             j.SetPosition(0, 1.0f, 2.0f, -1.0f);
             j.context.depthPlane[2] = 1.0f;
             j.context.minSizeSlope = 1.0f;
         },
         {zero, zero, zero, zero}},
        {"World with emitter scale (1, 2, 3): up is (0, 3, 0)",
         [](BillboardJob& j) {
             // World alignment ignores the quarter-turned camera. The world y axis is scaled by
             // the emitter's z scale, 0.5 · 3 = 1.5, the same swap of y and z that the scaled
             // camera axes have.
             j.settings.m_RenderAlignment = kParticleAlignWorld;
             j.context.emitterScale = Vector3f(1.0f, 2.0f, 3.0f);
             j.context.cameraToWorld = QuarterTurnAboutY(Vector3f(0.0f, 0.0f, 0.0f));
         },
         {{-0.5f, 1.5f, 0.0f}, {0.5f, 1.5f, 0.0f}, {0.5f, -1.5f, 0.0f}, {-0.5f, -1.5f, 0.0f}}},
        {"Local takes the local basis",
         [](BillboardJob& j) {
             j.settings.m_RenderAlignment = kParticleAlignLocal;
             // Get takes row, then column: right becomes (0, 1, 0) and up (-1, 0, 0), so corner 0
             // is -0.5 · right + 0.5 · up = (-0.5, -0.5, 0).
             Matrix4x4f basis = Matrix4x4f::identity;  // a quarter turn about z
             basis.Get(0, 0) = 0.0f;
             basis.Get(1, 0) = 1.0f;
             basis.Get(0, 1) = -1.0f;
             basis.Get(1, 1) = 0.0f;
             j.context.localBasis = basis;
         },
         {{-0.5f, -0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}}},
        {"View follows the camera axes", [](BillboardJob& j) { j.context.cameraToWorld = QuarterTurnAboutY(Vector3f(0.0f, 0.0f, 0.0f)); },
         {turnedCamera[0], turnedCamera[1], turnedCamera[2], turnedCamera[3]}},
        {"alignment 7 draws as View",
         [](BillboardJob& j) {
             // An alignment outside the known values must still draw; the quarter-turned camera
             // shows that View is taken and not World, which would give the unturned quad.
             j.settings.m_RenderAlignment = 7;
             j.context.cameraToWorld = QuarterTurnAboutY(Vector3f(0.0f, 0.0f, 0.0f));
         },
         {turnedCamera[0], turnedCamera[1], turnedCamera[2], turnedCamera[3]}},
        {"alignment -1 draws as View",
         [](BillboardJob& j) {
             j.settings.m_RenderAlignment = -1;
             j.context.cameraToWorld = QuarterTurnAboutY(Vector3f(0.0f, 0.0f, 0.0f));
         },
         {turnedCamera[0], turnedCamera[1], turnedCamera[2], turnedCamera[3]}},
        {"Facing a particle at the camera uses the forward axis (0, 0, 1)",
         [](BillboardJob& j) {
             // Camera and particle are both at (1, 2, 3), so there is no direction between them to
             // normalise. The fixed forward axis applies, and the camera's quarter turn leaves no
             // trace in the result.
             j.settings.m_RenderAlignment = kParticleAlignFacing;
             j.context.cameraToWorld = QuarterTurnAboutY(Vector3f(1.0f, 2.0f, 3.0f));
         },
         {unit[0], unit[1], unit[2], unit[3]}},
        {"Facing with emitter scale (1, 2, 3) doubles up",
         [](BillboardJob& j) {
             // Facing takes the y scale for up, 0.5 · 2 = 1, unlike World above, where the z scale
             // applies.
             j.settings.m_RenderAlignment = kParticleAlignFacing;
             j.context.cameraToWorld = QuarterTurnAboutY(Vector3f(1.0f, 2.0f, 3.0f));
             j.context.emitterScale = Vector3f(1.0f, 2.0f, 3.0f);
         },
         {{-0.5f, 1.0f, 0.0f}, {0.5f, 1.0f, 0.0f}, {0.5f, -1.0f, 0.0f}, {-0.5f, -1.0f, 0.0f}}},
        {"Facing turns the quad towards the camera",
         [](BillboardJob& j) {
             // From the camera at the origin the particle lies along (1, 0, 1) / √2, which makes
             // right (1, 0, -1) / √2; corner 0 is -0.5 · right + 0.5 · up = (-h, 0.5, h).
             j.settings.m_RenderAlignment = kParticleAlignFacing;
             j.SetPosition(0, 10.0f, 0.0f, 10.0f);
         },
         {{-h, 0.5f, h}, {h, 0.5f, -h}, {h, -0.5f, -h}, {-h, -0.5f, h}}},
        {"Velocity at rest: right (1, 0, 0), forward (0, 0, 1)",
         [](BillboardJob& j) {
             j.settings.m_RenderAlignment = kParticleAlignVelocity;
             j.context.cameraToWorld = QuarterTurnAboutY(Vector3f(0.0f, 0.0f, 0.0f));
         },
         {unit[0], unit[1], unit[2], unit[3]}},
        {"Velocity lies across velocity plus animated velocity",
         [](BillboardJob& j) {
             // The two velocities add up to (1, 1, 0). Right is perpendicular to that, (-0.7071,
             // 0.7071, 0), and up is (0, 0, 1), so corner 0 is (h, -h, 0.5).
             j.settings.m_RenderAlignment = kParticleAlignVelocity;
             j.store.velocity[0][0] = 1.0f;
             j.store.animatedVelocity[1][0] = 1.0f;
         },
         {{h, -h, 0.5f}, {-h, h, 0.5f}, {-h, h, -0.5f}, {h, -h, -0.5f}}},
        {"Velocity reversed by a negative speed modifier",
         [](BillboardJob& j) {
             // The modifier of -1 turns the motion into (-1, -1, 0). Right changes sign with it
             // while up stays (0, 0, 1), so corners 0 and 1 trade places, as do 2 and 3.
             j.settings.m_RenderAlignment = kParticleAlignVelocity;
             j.store.velocity[0][0] = 1.0f;
             j.store.animatedVelocity[1][0] = 1.0f;
             j.store.EnsureSpeedModifier();
             j.store.speedModifier[0] = -1.0f;
         },
         {{-h, h, 0.5f}, {h, -h, 0.5f}, {h, -h, -0.5f}, {-h, h, -0.5f}}},
        {"three angles with only z act as one angle",
         [](BillboardJob& j) {
             j.store.Ensure3DRotation();
             j.store.rotation[2][0] = kHalfPi;
         },
         {{0.5f, 0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {-0.5f, -0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}}},
        {"x angle pi/2 tips up onto -z",
         [](BillboardJob& j) {
             // The turn maps up (0, 1, 0) to (0, 0, -1) and leaves right alone, so corner 0 moves
             // from (-0.5, 0.5, 0) to (-0.5, 0, -0.5).
             j.store.Ensure3DRotation();
             j.store.rotation[0][0] = kHalfPi;
         },
         {{-0.5f, 0.0f, -0.5f}, {0.5f, 0.0f, -0.5f}, {0.5f, 0.0f, 0.5f}, {-0.5f, 0.0f, 0.5f}}},
        {"y angle pi/2 turns right onto +z",
         [](BillboardJob& j) {
             j.store.Ensure3DRotation();
             j.store.rotation[1][0] = kHalfPi;
         },
         {{0.0f, 0.5f, -0.5f}, {0.0f, 0.5f, 0.5f}, {0.0f, -0.5f, 0.5f}, {0.0f, -0.5f, -0.5f}}},
        {"three angles under Facing",
         [](BillboardJob& j) {
             j.settings.m_RenderAlignment = kParticleAlignFacing;
             j.context.cameraToWorld = QuarterTurnAboutY(Vector3f(1.0f, 2.0f, 3.0f));
             j.store.Ensure3DRotation();
             j.store.rotation[0][0] = kHalfPi;
         },
         {{-0.5f, 0.0f, -0.5f}, {0.5f, 0.0f, -0.5f}, {0.5f, 0.0f, 0.5f}, {-0.5f, 0.0f, 0.5f}}},
        {"three angles under Velocity at rest",
         [](BillboardJob& j) {
             j.settings.m_RenderAlignment = kParticleAlignVelocity;
             j.store.Ensure3DRotation();
             j.store.rotation[1][0] = kHalfPi;
         },
         {{0.0f, 0.5f, -0.5f}, {0.0f, 0.5f, 0.5f}, {0.0f, -0.5f, 0.5f}, {0.0f, -0.5f, -0.5f}}},
    };
    // A new job for each case keeps the optional arrays and limits of one case out of the next.
    for (const CornerCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        BillboardJob job;
        c.setUp(job);
        const std::vector<BillboardVertex> vertices = job.WriteStandard();
        ASSERT_EQ(vertices.size(), 16u);
        const Vector3f world(job.store.position[0][0], job.store.position[1][0], job.store.position[2][0]);
        for (int j = 0; j < 4; ++j)
            ExpectVector(vertices[j].position, world + c.offsets[j], "corner");
    }
}

// The stretched and plane modes take their corners from the corner functions; the writer hands
// them the limited half extents, the age and the velocity of each particle.
TEST(BillboardWriterTests, StretchedAndPlaneModesGetEachParticlesLimitedExtents)
{
    // At rotation 0 a plane quad's corners lie on diagonals at 45° to the plane axes, so size 1
    // reaches 0.5 · 0.7071 = 0.3536 along each axis, not 0.5.
    const float d = 0.5f * kRootHalf;
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    const std::vector<CornerCase> cases = {
        {"horizontal, size 1", [](BillboardJob& j) { j.settings.m_RenderMode = kParticleRenderHorizontalBillboard; },
         {{-d, 0.0f, d}, {d, 0.0f, d}, {d, 0.0f, -d}, {-d, 0.0f, -d}}},
        {"horizontal within the largest size",
         [](BillboardJob& j) {
             j.settings.m_RenderMode = kParticleRenderHorizontalBillboard;
             j.store.size[0][0] = 2.0f;
             j.context.maxSizeOffset = 0.5f;
         },
         {{-0.5f * d, 0.0f, 0.5f * d}, {0.5f * d, 0.0f, 0.5f * d}, {0.5f * d, 0.0f, -0.5f * d}, {-0.5f * d, 0.0f, -0.5f * d}}},
        {"horizontal with 3D size (2, 1)",
         [](BillboardJob& j) {
             j.settings.m_RenderMode = kParticleRenderHorizontalBillboard;
             j.store.Ensure3DSize();
             j.store.size[0][0] = 2.0f;
             j.store.size[1][0] = 1.0f;
         },
         {{-2.0f * d, 0.0f, d}, {2.0f * d, 0.0f, d}, {2.0f * d, 0.0f, -d}, {-2.0f * d, 0.0f, -d}}},
        {"horizontal, expired", [](BillboardJob& j) {
             j.settings.m_RenderMode = kParticleRenderHorizontalBillboard;
             j.store.ageFraction[0] = 100.0f;
         },
         {zero, zero, zero, zero}},
        {"vertical turned by pi/2",
         [](BillboardJob& j) {
             j.settings.m_RenderMode = kParticleRenderVerticalBillboard;
             j.context.planeRight = Vector3f(1.0f, 0.0f, 0.0f);
             j.context.planeUp = Vector3f(0.0f, 1.0f, 0.0f);
             // The first diagonal is at 45° + 90° = 135°, where the cosine is -0.7071 and the sine
             // 0.7071: corner 0 is (-d, d, 0). Corner 1 is a further quarter turn on, at (-d, -d,
             // 0).
             j.store.rotation[2][0] = kHalfPi;
         },
         {{-d, d, 0.0f}, {-d, -d, 0.0f}, {d, -d, 0.0f}, {d, d, 0.0f}}},
        {"stretched, length 2 and width 1",
         [](BillboardJob& j) {
             j.settings.m_RenderMode = kParticleRenderStretch;
             // On the camera's z axis, the plane through camera, head and tail contains z, so the
             // width comes out exactly along y. The head stays at the particle and the tail lies 2
             // behind it against the velocity, at x = -2.
             j.SetPosition(0, 0.0f, 0.0f, 5.0f);
             j.store.velocity[0][0] = 1.0f;
         },
         {{0.0f, 0.5f, 0.0f}, {-2.0f, 0.5f, 0.0f}, {-2.0f, -0.5f, 0.0f}, {0.0f, -0.5f, 0.0f}}},
        {"stretched, expired: full length, no width",
         [](BillboardJob& j) {
             j.settings.m_RenderMode = kParticleRenderStretch;
             j.SetPosition(0, 0.0f, 0.0f, 5.0f);
             j.store.velocity[0][0] = 1.0f;
             j.store.ageFraction[0] = 100.0f;
         },
         {zero, {-2.0f, 0.0f, 0.0f}, {-2.0f, 0.0f, 0.0f}, zero}},
    };
    for (const CornerCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        BillboardJob job;
        // World (-1, 0, 0) and (0, 0, 1) in the identity camera's space.
        job.context.planeRight = Vector3f(-1.0f, 0.0f, 0.0f);
        job.context.planeUp = Vector3f(0.0f, 0.0f, 1.0f);
        // Runs after the plane axes are set, so that the vertical case can replace them with its
        // own.
        c.setUp(job);
        const std::vector<BillboardVertex> vertices = job.WriteStandard();
        ASSERT_EQ(vertices.size(), 16u);
        const Vector3f world(job.store.position[0][0], job.store.position[1][0], job.store.position[2][0]);
        const float tolerance = job.settings.m_RenderMode == kParticleRenderStretch ? 0.01f : kTolerance;  // the 8-bit length estimate
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(vertices[j].position[k], world[k] + c.offsets[j][k], tolerance) << "corner " << j;
    }
}

TEST(BillboardWriterTests, SmallPivotsPickThePlainSetLargerOnesAndThreeDSizesThePivotedSet)
{
    BillboardJob job;
    job.settings.m_Pivot = Vector3f(0.003f, 0.0f, 0.0f);
    EXPECT_FALSE(UsesPivotedBillboardWriter(job.settings, job.store, job.context));
    job.settings.m_Pivot = Vector3f(0.004f, 0.0f, 0.0f);
    EXPECT_TRUE(UsesPivotedBillboardWriter(job.settings, job.store, job.context));
    job.settings.m_Pivot = Vector3f(0.0f, 0.0f, 0.0f);
    // The pivot is zero again, so a true answer can come only from the three-dimensional size.
    job.store.Ensure3DSize();
    EXPECT_TRUE(UsesPivotedBillboardWriter(job.settings, job.store, job.context));

    // Render modes past the quad modes have no writer; every quad mode and alignment has one.
    for (int mode : {-1, int(kParticleRenderMesh), int(kParticleRenderNone)})
        EXPECT_EQ(SelectBillboardParticleWriter(mode, kParticleAlignView, false, false), nullptr) << mode;
    // Alignment -1 is included because an unknown alignment still has to draw; 4 modes, 7
    // alignments and two flags make 112 combinations.
    for (int mode = 0; mode <= 3; ++mode)
        for (int alignment = -1; alignment <= 5; ++alignment)
            for (bool threeD : {false, true})
                for (bool pivoted : {false, true})
                    EXPECT_NE(SelectBillboardParticleWriter(mode, alignment, threeD, pivoted), nullptr);
}

TEST(BillboardWriterTests, NormalsBendTowardsTheCornersAndStayBaseOnCollapsedQuads)
{
    BillboardJob job;
    job.context.baseNormal = Vector3f(0.0f, 0.0f, -1.0f);
    job.context.normalBend = 0.5f;
    // The corner direction is normalised and scaled by the bend, 0.5 · 0.7071 = 0.3536, then added
    // to the base normal. The sum is not normalised again: z stays -1.
    const float b = 0.5f * kRootHalf;
    const Vector3f bent[4] = {{-b, b, -1.0f}, {b, b, -1.0f}, {b, -b, -1.0f}, {-b, -b, -1.0f}};
    std::vector<BillboardVertex> vertices = job.WriteStandard();
    for (int j = 0; j < 4; ++j)
        ExpectVector(vertices[j].normal, bent[j], "bent normal");

    // The pivoted set bends by the corner offsets from the particle, pivot included.
    job.settings.m_Pivot = Vector3f(0.5f, 0.0f, 0.0f);
    vertices = job.WriteStandard();
    // Pivot 0.5 moves corner 0 to (0, 0.5, 0), whose direction is (0, 1, 0). Corner 1 is at (1,
    // 0.5, 0) with length √1.25, so its direction is (2, 1, 0) / √5.
    ExpectVector(vertices[0].normal, Vector3f(0.0f, 0.5f, -1.0f), "pivoted corner 0");
    ExpectVector(vertices[1].normal, Vector3f(0.5f * 2.0f / std::sqrt(5.0f), 0.5f / std::sqrt(5.0f), -1.0f), "pivoted corner 1");

    // With the pivot kept, the collapsed corners would still lie 0.5 from the particle and have a
    // direction. At zero the offsets vanish, and the writer must leave the base normal instead of
    // normalising a null vector.
    job.settings.m_Pivot = Vector3f(0.0f, 0.0f, 0.0f);
    job.store.ageFraction[0] = 100.0f;
    vertices = job.WriteStandard();
    for (int j = 0; j < 4; ++j)
        ExpectVector(vertices[j].normal, job.context.baseNormal, "collapsed quad");
}

TEST(BillboardWriterTests, FiveParticlesWriteEightSlotsTheSpareOnesRepeatingTheLast)
{
    BillboardJob job;
    job.Fill(5);
    for (size_t i = 0; i < 5; ++i)
        job.SetPosition(i, float(i), 0.0f, 0.0f);
    const std::vector<BillboardVertex> vertices = job.WriteStandard();
    ASSERT_EQ(vertices.size(), 32u);
    for (size_t slot = 0; slot < 8; ++slot)
    {
        // Slots 5, 6 and 7 have no particle of their own and repeat particle 4, in position as
        // well as colour.
        const size_t particle = slot < 5 ? slot : 4;
        for (int j = 0; j < 4; ++j)
        {
            const BillboardVertex& v = vertices[slot * 4 + j];
            EXPECT_NEAR(v.position[0], float(particle) + (j == 0 || j == 3 ? -0.5f : 0.5f), kTolerance) << "slot " << slot;
            EXPECT_EQ(v.color, job.colors[particle]) << "slot " << slot;
        }
    }
}

TEST(BillboardWriterTests, SortedSlotsDrawTheParticlesTheSortOrderNames)
{
    BillboardJob job;
    job.Fill(3);
    for (size_t i = 0; i < 3; ++i)
        job.SetPosition(i, 10.0f * float(i), 0.0f, 0.0f);
    job.settings.m_SortMode = kParticleSortByDistance;
    // The first value of an entry names the particle to draw. Three particles pad to four slots,
    // so the last entry is there twice; slot 0 draws particle 2, whose left edge is at 20 - 0.5 =
    // 19.5.
    job.sortEntries = {{2, 0}, {0, 0}, {1, 0}, {1, 0}};
    const std::vector<BillboardVertex> vertices = job.WriteStandard();
    ASSERT_EQ(vertices.size(), 16u);
    const uint32_t drawn[4] = {2, 0, 1, 1};
    for (int slot = 0; slot < 4; ++slot)
    {
        EXPECT_NEAR(vertices[slot * 4].position[0], 10.0f * float(drawn[slot]) - 0.5f, kTolerance) << "slot " << slot;
        EXPECT_EQ(vertices[slot * 4].color, job.colors[drawn[slot]]) << "slot " << slot;
    }
}

TEST(BillboardWriterTests, MirroringPermutesTheCornerCoordinatesPerParticle)
{
    // Seed 6251849 draws exactly 1.0 for the u mirror: flipU 1 is not above it.
    ASSERT_EQ(ParticleRandom01(6251849u, 693089735u), 1.0f);
    // Seeds 0 and 1 draw 0.447 and 0.909 for u, 0.017 and 0.618 for v.
    const float identity[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    // The tables list u, v per corner with v = 1 at the upper edge. Mirroring u swaps corner 0
    // with 1 and 3 with 2; mirroring v swaps 0 with 3 and 1 with 2.
    const float mirrorU[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
    const float mirrorV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const float mirrorBoth[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
    struct Case
    {
        const char* name;
        bool mirrorBit;
        float flipU, flipV;
        uint32_t seed;
        const float (*expected)[4][2];
    };
    // A coordinate is mirrored when its flip value is above the particle's random value. With seed
    // 0, flipU 0.5 is above 0.447 and mirrors; with seed 1 it is below 0.909 and does not.
    const Case cases[] = {
        {"without the mirror bit", false, 1.0f, 1.0f, 0, &identity},
        {"flipU 1", true, 1.0f, 0.0f, 0, &mirrorU},
        {"flipU 1 against a random value of exactly 1", true, 1.0f, 0.0f, 6251849u, &identity},
        {"flipU 0.5 above 0.447", true, 0.5f, 0.0f, 0, &mirrorU},
        {"flipU 0.5 below 0.909", true, 0.5f, 0.0f, 1, &identity},
        {"flipV 1", true, 0.0f, 1.0f, 0, &mirrorV},
        {"both", true, 1.0f, 1.0f, 0, &mirrorBoth},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BillboardJob job;
        job.store.randomSeed[0] = c.seed;
        if (c.mirrorBit)
            job.context.sheetWord |= kParticleSheetMirrorBit;
        job.context.sheet.flipU = c.flipU;
        job.context.sheet.flipV = c.flipV;
        const std::vector<BillboardVertex> vertices = job.WriteStandard();
        ExpectUV(vertices.data(), *c.expected, "coordinates");
        // The positions stay where they are; only the coordinates move.
        ExpectVector(vertices[0].position, Vector3f(0.5f, 2.5f, 3.0f), "corner 0");
    }
}

TEST(BillboardWriterTests, GridSheetFramesRunLeftToRightAndTopToBottom)
{
    // Two by two tiles, four frames; the first coordinate set is replaced only with channel bit 0.
    struct Case
    {
        float frame;
        uint32_t channelMask;
        float expected[4][2];
    };
    // The tile is the whole part of frame · 4: 0.3 gives 1.2, so tile 1, the upper right one; 0.8
    // gives 3.2, so tile 3, the lower right one. Row 0 is at the top, where v runs from 1 down to
    // 0.5. The last case has channel bit 0 clear and keeps the full range of 0 to 1.
    const Case cases[] = {
        {0.0f, 1, {{0.0f, 1.0f}, {0.5f, 1.0f}, {0.5f, 0.5f}, {0.0f, 0.5f}}},
        {0.3f, 1, {{0.5f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.5f}, {0.5f, 0.5f}}},
        {0.6f, 1, {{0.0f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.0f}, {0.0f, 0.0f}}},
        {0.8f, 1, {{0.5f, 0.5f}, {1.0f, 0.5f}, {1.0f, 0.0f}, {0.5f, 0.0f}}},
        {0.8f, 2, {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "frame " << c.frame << ", mask " << c.channelMask);
        BillboardJob job;
        // The word packs the tile count in x from bit 0, in y from bit 12 and the channel mask
        // from bit 24. The frame count and the inverse tile counts are stored apart and have to be
        // set to match.
        job.context.sheetWord = 2u | (2u << 12) | (c.channelMask << 24) | kParticleSheetActiveBit;
        job.context.frameCount = 4.0f;
        job.context.invTilesX = job.context.invTilesY = 0.5f;
        job.frames[0] = c.frame;
        const std::vector<BillboardVertex> vertices = job.WriteStandard();
        ExpectUV(vertices.data(), c.expected, "coordinates");
    }

    // Mirroring applies to the sheet's coordinates.
    BillboardJob job;
    job.context.sheetWord = 2u | (2u << 12) | (1u << 24) | kParticleSheetActiveBit | kParticleSheetMirrorBit;
    job.context.frameCount = 4.0f;
    job.context.invTilesX = job.context.invTilesY = 0.5f;
    job.context.sheet.flipU = 1.0f;
    job.frames[0] = 0.3f;
    // Mirroring stays within the tile: frame 0.3 is tile 1 with u from 0.5 to 1, and corner 0
    // takes 1 instead of 0.5. Mirroring across the whole sheet would land in tile 0.
    const float mirrored[4][2] = {{1.0f, 1.0f}, {0.5f, 1.0f}, {0.5f, 0.5f}, {1.0f, 0.5f}};
    ExpectUV(job.WriteStandard().data(), mirrored, "mirrored frame 1");
}

namespace
{
    // Two sprites and a third record past the table that no frame may reach.
    struct SpriteSheet
    {
        // A record holds the lower and upper coordinates, the pivot offset and the size factors,
        // in that order. The row of nines is far from the expected values, so a read past the
        // count of 2 shows at once.
        SpriteFrameRecord records[3] = {
            {{0.0f, 0.0f}, {0.5f, 1.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}},
            {{0.5f, 0.25f}, {1.0f, 0.75f}, {0.25f, 0.0f}, {2.0f, 1.0f}},
            {{9.0f, 9.0f}, {9.0f, 9.0f}, {9.0f, 9.0f}, {9.0f, 9.0f}},
        };

        // The job gets a pointer into this object, so the sheet has to outlive the job's writes;
        // the tests declare it before the job.
        void Apply(BillboardJob& job, uint32_t channelMask = 1)
        {
            job.context.sheetWord = 2u | (1u << 12) | (channelMask << 24) | kParticleSheetActiveBit;
            job.context.frameCount = 2.0f;
            job.context.invTilesX = 0.5f;
            job.context.invTilesY = 1.0f;
            job.context.sheet.mode = 1;
            job.context.sheet.spriteFrames = records;
            job.context.sheet.spriteFrameCount = 2;
        }
    };
}

TEST(BillboardWriterTests, SpritesSetCoordinatesSizesAndPivotsAndTheLastFrameStaysInTheTable)
{
    SpriteSheet sheet;
    struct Case
    {
        const char* name;
        float frame;
        float uv[4][2];
        Vector3f offsets[4];
    };
    // Frame 0.5 · 2 = 1 picks record 1: size factors (2, 1) give half extents 1 and 0.5, and the
    // pivot 0.25 · 2 = 0.5 moves x from -1..1 to -0.5..1.5.
    const Case cases[] = {
        {"frame 0", 0.0f, {{0.0f, 1.0f}, {0.5f, 1.0f}, {0.5f, 0.0f}, {0.0f, 0.0f}},
         {{-0.5f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {-0.5f, -0.5f, 0.0f}}},
        // Size factors (2, 1), pivot offset 0.25 of the new x size.
        {"frame 1", 0.5f, {{0.5f, 0.75f}, {1.0f, 0.75f}, {1.0f, 0.25f}, {0.5f, 0.25f}},
         {{-0.5f, 0.5f, 0.0f}, {1.5f, 0.5f, 0.0f}, {1.5f, -0.5f, 0.0f}, {-0.5f, -0.5f, 0.0f}}},
        // A frame value of 1.0 gives floor(1 × 2) = 2: kept at the last sprite.
        {"frame value 1.0", 1.0f, {{0.5f, 0.75f}, {1.0f, 0.75f}, {1.0f, 0.25f}, {0.5f, 0.25f}},
         {{-0.5f, 0.5f, 0.0f}, {1.5f, 0.5f, 0.0f}, {1.5f, -0.5f, 0.0f}, {-0.5f, -0.5f, 0.0f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BillboardJob job;
        sheet.Apply(job);
        // No pivot is set here, yet the pivoted set is required, since the records bring their own
        // offsets and side ratios.
        EXPECT_TRUE(UsesPivotedBillboardWriter(job.settings, job.store, job.context));
        job.frames[0] = c.frame;
        const std::vector<BillboardVertex> vertices = job.WriteStandard();
        ExpectUV(vertices.data(), c.uv, "coordinates");
        for (int j = 0; j < 4; ++j)
            ExpectVector(vertices[j].position, Vector3f(1.0f, 2.0f, 3.0f) + c.offsets[j], "corner");
    }
}

TEST(BillboardWriterTests, CustomStreamsWritePositionNormalTangentAndColourPrefixes)
{
    BillboardJob job;
    job.settings.m_UseCustomVertexStreams = true;
    // The four streams follow one another at byte offsets 0, 12, 24 and 40, which makes a vertex
    // of 44 bytes.
    const uint8_t list[] = {kParticleStreamPosition, kParticleStreamNormal, kParticleStreamTangent, kParticleStreamColor, kParticleStreamEnd};
    std::memcpy(job.settings.m_ActiveVertexStreams, list, sizeof(list));
    // The billboard writer produces these four itself; the stream bytes count only what comes from
    // the stream records, here nothing.
    job.settings.m_StreamBytes = 0;
    job.store.rotation[2][0] = kHalfPi;  // corner 0 → 1 runs along (0, -1, 0)
    job.context.baseNormal = Vector3f(0.0f, 0.0f, -1.0f);
    const size_t stride = 12 + 12 + 16 + 4;
    const std::vector<uint8_t> bytes = job.Write(stride);
    ASSERT_EQ(bytes.size(), 16 * stride);
    const Vector3f corners[4] = {{1.5f, 2.5f, 3.0f}, {1.5f, 1.5f, 3.0f}, {0.5f, 1.5f, 3.0f}, {0.5f, 2.5f, 3.0f}};
    for (int j = 0; j < 4; ++j)
    {
        float v[10];
        uint32_t color;
        std::memcpy(v, bytes.data() + j * stride, sizeof(v));
        std::memcpy(&color, bytes.data() + j * stride + 40, sizeof(color));
        ExpectVector(v, corners[j], "position");
        ExpectVector(v + 3, job.context.baseNormal, "normal");
        ExpectVector(v + 6, Vector3f(0.0f, -1.0f, 0.0f), "tangent");
        EXPECT_EQ(v[9], -1.0f);
        EXPECT_EQ(color, job.colors[0]);
    }
}

// The chunk a geometry job writes into is sized from the layout's stride: a stored custom list that
// leaves out the position (or names nothing) must still give a stride the writer's vertices fit.
TEST(BillboardWriterTests, CustomListsWithoutPositionGetAStrideTheWrittenVerticesFill)
{
    // Without stream sizes there is no layout to derive, so the test skips instead of failing on a
    // stride.
    if (ParticleVertexStreamBytes(kParticleStreamTexCoord0) == 0)
        GTEST_SKIP() << "the vertex stream writer is not built";
    const std::vector<std::vector<uint8_t>> lists = {{kParticleStreamColor, kParticleStreamTexCoord0}, {kParticleStreamColor}, {}};
    for (const std::vector<uint8_t>& list : lists)
    {
        SCOPED_TRACE(testing::Message() << list.size() << " streams");
        BillboardJob job;
        job.Fill(5);
        job.settings.m_UseCustomVertexStreams = true;
        std::memset(job.settings.m_VertexStreams, 0, sizeof(job.settings.m_VertexStreams));
        std::copy(list.begin(), list.end(), job.settings.m_VertexStreams);
        // The terminator goes right behind the copied ids; for the empty list it is element 0.
        job.settings.m_VertexStreams[list.size()] = kParticleStreamEnd;
        VertexChannelsInfo channels;
        // Derives the active list, the stride and the stream bytes in the settings from the stored
        // list. The write below depends on them, so this has to come first.
        ComputeParticleVertexLayout(job.settings, nullptr, false, 0, channels);
        const size_t stride = job.settings.m_VertexStride;
        // Three floats of position are the least a vertex can take; with a smaller stride the
        // corner reads below would run into the next vertex, and past the buffer at the last one.
        ASSERT_GE(stride, 12u);
        const std::vector<uint8_t> bytes = job.Write(stride);
        ASSERT_EQ(bytes.size(), 32 * stride);
        // Every vertex starts with its corner, as in the standard vertex.
        BillboardJob standardJob;
        standardJob.Fill(5);
        const std::vector<BillboardVertex> standard = standardJob.WriteStandard();
        for (size_t v = 0; v < standard.size(); ++v)
        {
            float corner[3];
            std::memcpy(corner, bytes.data() + v * stride, sizeof(corner));
            ExpectVector(corner, Vector3f(standard[v].position[0], standard[v].position[1], standard[v].position[2]), "position");
        }
    }
}

// The records come from the stream writer; these need its layout.
TEST(BillboardWriterTests, CustomStreamRecordsCarryCentreCoordinatesAndVertexIndex)
{
    if (ParticleVertexStreamBytes(kParticleStreamTexCoord0) == 0)
        GTEST_SKIP() << "the vertex stream writer is not built";
    // 90 records of 28 bytes are more than the writer keeps on its stack.
    BillboardJob job;
    job.Fill(90);
    job.SetPosition(1, 5.0f, 6.0f, 7.0f);
    job.SetPosition(89, -5.0f, -6.0f, -7.0f);
    // Sizes differ per particle, 1.01 for particle 1 and 1.89 for particle 89, so a record taken
    // from the wrong particle shows.
    for (size_t i = 0; i < 90; ++i)
        job.store.size[0][i] = 1.0f + 0.01f * float(i);
    job.settings.m_UseCustomVertexStreams = true;
    const uint8_t list[] = {kParticleStreamPosition,   kParticleStreamColor, kParticleStreamTexCoord0, kParticleStreamCenter, kParticleStreamVertexIndex,
                            kParticleStreamSizeX, kParticleStreamEnd};
    std::memcpy(job.settings.m_ActiveVertexStreams, list, sizeof(list));
    // Two floats of coordinates, three of centre, one index and one size: 28 bytes, or 7 floats
    // per record. Position and colour are not counted; they come before the record in the 44-byte
    // vertex.
    job.settings.m_StreamBytes = 8 + 12 + 4 + 4;
    job.context.sheetWord |= kParticleSheetMirrorBit;
    job.context.sheet.flipU = 1.0f;
    const size_t stride = 12 + 4 + 28;
    const std::vector<uint8_t> bytes = job.Write(stride);
    const float mirrorU[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
    // flipU 1 mirrors only where the random value is below 1, so particle 89 is checked here
    // before its mirrored coordinates are expected.
    ASSERT_LT(ParticleRandom01(89u, 693089735u), 1.0f);
    for (int particle : {0, 1, 89})
        for (int j = 0; j < 4; ++j)
        {
            SCOPED_TRACE(testing::Message() << "particle " << particle << ", vertex " << j);
            float record[7];
            uint32_t color;
            std::memcpy(&color, bytes.data() + (particle * 4 + j) * stride + 12, sizeof(color));
            // The record follows 12 bytes of position and 4 of colour. Its floats 0 and 1 are the
            // coordinates, 2 to 4 the centre, 5 the vertex index and 6 the size.
            std::memcpy(record, bytes.data() + (particle * 4 + j) * stride + 16, sizeof(record));
            EXPECT_EQ(color, job.colors[particle]);
            EXPECT_EQ(record[0], mirrorU[j][0]);
            EXPECT_EQ(record[1], mirrorU[j][1]);
            ExpectVector(record + 2, Vector3f(job.store.position[0][particle], job.store.position[1][particle], job.store.position[2][particle]), "centre");
            EXPECT_EQ(record[5], float(j));
            EXPECT_EQ(record[6], job.store.size[0][particle]);
        }
}

TEST(BillboardWriterTests, NextFrameCoordinatesDoNotWrapInAGridAndWrapToTheFirstSprite)
{
    if (ParticleVertexStreamBytes(kParticleStreamTexCoord1) == 0)
        GTEST_SKIP() << "the vertex stream writer is not built";
    const uint8_t list[] = {kParticleStreamPosition, kParticleStreamTexCoord0, kParticleStreamTexCoord1, kParticleStreamEnd};
    const size_t stride = 12 + 16;
    // Takes a job whose sheet and frame are already set, adds the two coordinate streams and
    // returns the second set. That set begins at byte 12 + 8 = 20, after the position and the
    // first set.
    auto nextSet = [&](BillboardJob& job) {
        job.settings.m_UseCustomVertexStreams = true;
        std::memcpy(job.settings.m_ActiveVertexStreams, list, sizeof(list));
        job.settings.m_StreamBytes = 16;
        const std::vector<uint8_t> bytes = job.Write(stride);
        std::vector<float> uv2(8);
        for (int j = 0; j < 4; ++j)
            std::memcpy(&uv2[j * 2], bytes.data() + j * stride + 20, 2 * sizeof(float));
        return uv2;
    };

    // Grid: the last of four frames points one row below the sheet.
    BillboardJob grid;
    grid.context.sheetWord = 2u | (2u << 12) | (3u << 24) | kParticleSheetActiveBit;
    grid.context.frameCount = 4.0f;
    grid.context.invTilesX = grid.context.invTilesY = 0.5f;
    grid.frames[0] = 0.8f;
    const std::vector<float> gridNext = nextSet(grid);
    // Frame 0.8 · 4 gives tile 3 and its successor 4, which is column 0 of row 2. A row is 0.5
    // high, so v runs from 1 - 2 · 0.5 = 0 down to -0.5.
    const float gridExpected[8] = {0.0f, 0.0f, 0.5f, 0.0f, 0.5f, -0.5f, 0.0f, -0.5f};
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(gridNext[k], gridExpected[k], kTolerance) << k;

    // Sprites: the next frame of the last sprite is the first.
    SpriteSheet sheet;
    BillboardJob sprites;
    sheet.Apply(sprites, 3);
    // 0.75 · 2 = 1.5 picks sprite 1; the next index, 2, equals the count and goes back to 0, so
    // the expected coordinates are those of record 0 and not the nines.
    sprites.frames[0] = 0.75f;
    const std::vector<float> spriteNext = nextSet(sprites);
    const float spriteExpected[8] = {0.0f, 1.0f, 0.5f, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(spriteNext[k], spriteExpected[k], kTolerance) << k;
}

TEST(BillboardWriterTests, SharedSineAndCosineFollowThePolynomial)
{
    struct Case
    {
        float angle, sine, cosine;
    };
    // 20 radians is more than three full turns, so this case also checks that large angles are
    // handled; the two quarter turns check the sign of the sine.
    const Case cases[] = {{0.0f, 0.0f, 1.0f}, {kHalfPi, 1.0f, 0.0f}, {-kHalfPi, -1.0f, 0.0f}, {3.14159265f, 0.0f, -1.0f}, {0.5f, std::sin(0.5f), std::cos(0.5f)},
                          {20.0f, std::sin(20.0f), std::cos(20.0f)}};
    for (const Case& c : cases)
    {
        float s = 0.0f, co = 0.0f;
        ParticleSinCos(c.angle, s, co);
        // The tolerance is wider than elsewhere because these values come from an approximation,
        // not from the library functions.
        EXPECT_NEAR(s, c.sine, 2e-4f) << c.angle;
        EXPECT_NEAR(co, c.cosine, 2e-4f) << c.angle;
    }

    ParticleRenderContext context;
    // The scale applies per world component, with the y and z scales swapped: a camera axis (x, y,
    // z) becomes (x · 2, y · 5, z · 3). Right (0, 0, -1) therefore gives -3 in z, and up (0, 1, 0)
    // gives 5 in y.
    context.cameraToWorld = QuarterTurnAboutY(Vector3f(0.0f, 0.0f, 0.0f));
    context.emitterScale = Vector3f(2.0f, 3.0f, 5.0f);
    const ScaledCameraAxes axes = ComputeScaledCameraAxes(context);
    // (x·sx, y·sz, z·sy)
    EXPECT_EQ(axes.right, Vector3f(0.0f, 0.0f, -3.0f));
    EXPECT_EQ(axes.up, Vector3f(0.0f, 5.0f, 0.0f));
    EXPECT_EQ(axes.z, Vector3f(2.0f, 0.0f, 0.0f));
}

}  // namespace billboard_writer_tests
