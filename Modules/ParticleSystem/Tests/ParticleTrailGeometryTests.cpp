// Trail geometry: the strips a trail job writes from hand-filled rings and particles (vertex counts,
// joins, point order, texture parameters, colours, widths, lit vertices, world-space heads,
// ribbons, fillers and split ribbons), and the trail batch the geometry set-up schedules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJob.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Rendering/ParticleTrailGeometry.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/Camera/CameraRenderInfo.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/LineStrip.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Objects/EngineClassImplementation.h"

namespace
{
    // Buffers start out filled with this byte, so a vertex that still holds it was not written. It
    // differs from zero, which the job writes over the part of its range it has no strip for, and
    // the tests can tell "left alone" from "cleared".
    constexpr uint8_t kTrailTestFill = 0xAB;

    // One renderer's trail job run by hand over a buffer of `vertices` vertices and a few guard
    // vertices after it, as the set-up would hand it over (with the job's store reference).
    struct TrailJobRun
    {
        // The reserved vertices followed by four guard vertices, all at `stride`.
        std::vector<uint8_t> bytes;
        uint32_t stride = kParticleTrailVertexStride;
        // The vertex count the job was told of. It is also the index of the first guard vertex.
        uint32_t reserved = 0;

        // Copies the vertex out, because the buffer is plain bytes and offers no LineVertex to
        // point at. There is no bounds check, so k has to stay below reserved + GuardVertices().
        LineVertex Vertex(size_t k) const
        {
            LineVertex v;
            std::memcpy(&v, bytes.data() + k * stride, sizeof(v));
            return v;
        }
        // For runs made with lit = true. At the smaller unlit stride the copy would reach into the
        // following vertices and give a mix of several.
        LitLineVertex LitVertex(size_t k) const
        {
            LitLineVertex v;
            std::memcpy(&v, bytes.data() + k * stride, sizeof(v));
            return v;
        }
        // True when vertex k's bytes are all `value`.
        bool VertexBytesAre(size_t k, uint8_t value) const
        {
            for (size_t b = 0; b < stride; ++b)
                if (bytes[k * stride + b] != value)
                    return false;
            return true;
        }
        // Works the guard count back from the buffer size: for 14 reserved vertices the buffer
        // holds 18, which leaves 4.
        size_t GuardVertices() const { return bytes.size() / stride - reserved; }
    };

    // Takes the job data by value: the job clears the store pointer when it is done, and this way
    // it clears the copy's, so a test can run the same data again. `vertices` need not match what
    // the rings call for; a test may pass less to see the job cut short.
    TrailJobRun RunTrailJob(ParticleTrailJobData job, uint32_t vertices, bool lit = false)
    {
        TrailJobRun run;
        run.stride = lit ? kParticleLitTrailVertexStride : kParticleTrailVertexStride;
        run.reserved = vertices;
        run.bytes.assign(size_t(vertices + 4) * run.stride, kTrailTestFill);
        GeometryJobData record;
        record.vertexData = run.bytes.data();
        record.vertexCount = vertices;
        record.vertexStride = run.stride;
        record.indexStride = 2;
        // Points at this function's own parameter, which is fine because the job is called
        // directly below and is done before the function returns.
        record.userData = &job;
        // The job gives one reference back when it ends. Without taking one first it would give
        // back the system's own, and the store would be freed while the system still uses it.
        job.store->userCount.fetch_add(1);
        ParticleTrailGeometryJob(&record);
        EXPECT_EQ(nullptr, job.store) << "the job dropped its reference";
        return run;
    }

    // Ring points (oldest first) of particle i, stored from ring index `oldest` on with wrapping.
    void SetTrailRing(ParticleStore& store, size_t i, uint64_t oldest, const std::vector<Vector3f>& oldestFirst)
    {
        // With maxPoints 4 and oldest 2, four points land in slots 2, 3, 0 and 1. The list must
        // not be longer than maxPoints, or its later points overwrite the first ones.
        ParticleTrailRings& rings = store.trailRings;
        float* ring = rings.GetRing(i);
        for (size_t k = 0; k < oldestFirst.size(); ++k)
        {
            float* point = ring + ((oldest + k) % rings.maxPoints) * ParticleTrailRings::kFloatsPerPoint;
            point[0] = oldestFirst[k].x;
            point[1] = oldestFirst[k].y;
            point[2] = oldestFirst[k].z;
            point[3] = float(k);
        }
        rings.oldest[i] = oldest;
        rings.count[i] = oldestFirst.size();
        // Adding maxPoints before taking 1 away keeps the unsigned sum from dropping below zero
        // when the list is empty and oldest is 0: (0 + 4 + 0 - 1) % 4 = 3. For the wrapped case,
        // (2 + 4 + 4 - 1) % 4 = 1.
        rings.newest[i] = (oldest + rings.maxPoints + oldestFirst.size() - 1) % rings.maxPoints;
    }

    // Particles at the positions, white, seeded, half way through a 1 s life, size 1.
    void FillTrailParticles(ParticleStore& store, const std::vector<Vector3f>& positions)
    {
        // Sizes the store before the loop writes by index. Each call sets the particles back to
        // the same state, so a test that loops over cases has to make its own changes after this,
        // not before.
        store.Resize(positions.size());
        for (size_t i = 0; i < positions.size(); ++i)
        {
            store.position[0][i] = positions[i].x;
            store.position[1][i] = positions[i].y;
            store.position[2][i] = positions[i].z;
            for (int axis = 0; axis < 3; ++axis)
            {
                store.velocity[axis][i] = 0.0f;
                store.animatedVelocity[axis][i] = 0.0f;
                // The y and z sizes are written just when the store has 3D sizes; otherwise the x
                // size stands for the whole particle.
                if (axis == 0 || store.has3DSize)
                    store.size[axis][i] = 1.0f;
            }
            store.rotation[2][i] = 0.0f;
            store.color[i] = 0xFFFFFFFFu;
            // The product is cut to 32 bits. Since the multiplier is odd, different particle
            // indices still give different seeds; particle 0 gets 17.
            store.randomSeed[i] = uint32_t(i * 2654435761u + 17u);
            // The age is in percent of the lifetime: 50 is half way, and a value above 100, such
            // as the 101 used further down, marks a particle as dead.
            store.ageFraction[i] = 50.0f;
            store.invStartLifetime[i] = 1.0f;
        }
    }

    class ParticleTrailJobTest : public ParticleFixture
    {
    protected:
        void SetUp() override
        {
            // The system does not play on awake, so the tests work on the particles they write by
            // hand. The three pointers are borrowed: they hold as long as the system lives, and
            // the game object is destroyed by the base fixture's TearDown.
            system = NewParticleSystem("Trails", nullptr, false);
            modules = &system->GetModules();
            store = &system->GetStore();
            modules->trail.enabled = true;
        }

        // Per-particle mode: particle i at its head with the ring points (oldest first); rings of
        // four points, so longer lists wrap.
        void PerParticle(const std::vector<Vector3f>& heads, const std::vector<std::vector<Vector3f>>& rings, uint64_t oldest = 0)
        {
            // Goes first because it resizes the store, and the rings are then grown to the store's
            // capacity.
            FillTrailParticles(*store, heads);
            store->EnsureTrailRings();
            store->GrowTrailRings(store->GetCapacity(), 4);
            // SetTrailRing leaves the vertex total alone, so it is summed here. A strip has a pair
            // for the head and for each point, plus a doubled first and last vertex: 2 points give
            // 2 × 2 + 4 = 8, one point gives 6, and a particle without points gives 0.
            uint64_t total = 0;
            for (size_t i = 0; i < heads.size(); ++i)
            {
                SetTrailRing(*store, i, oldest, rings[i]);
                if (!rings[i].empty())
                    total += 2 * rings[i].size() + 4;
            }
            store->trailRings.vertexTotal = total;
        }

        // Leaves the matrices, emitter scale, mesh mode and world conversion at their defaults for
        // the test to change. It takes no reference on the store; RunTrailJob does that, or the
        // test itself when it calls the job directly.
        ParticleTrailJobData Job() const
        {
            ParticleTrailJobData job;
            job.store = store;
            job.modules = modules;
            return job;
        }

        // Depends on the trail settings and the store as they are at the moment of the call, so it
        // has to come after the test has set the mode, the ribbon count and the particles.
        uint32_t Reserve() const { return uint32_t(ParticleTrailVertexCount(modules->trail, *store)); }

        ParticleSystem* system = nullptr;
        ParticleModuleBlock* modules = nullptr;
        ParticleStore* store = nullptr;
    };

    // Points along +x in front of the camera (z 5): the side vectors lie along y.
    Vector3f AlongX(float x) { return Vector3f(x, 0.0f, 5.0f); }

    // ---- Per-particle strips ---------------------------------------------------------------------

    TEST_F(ParticleTrailJobTest, EachParticleWithPointsTakesTwoVerticesPerPointPlusFourJoinedToTheNext)
    {
        // Particle 0 has 2 points, particle 1 none, particle 2 one: 8 + 0 + 6 vertices.
        PerParticle({AlongX(0), AlongX(10), AlongX(20)}, {{AlongX(2), AlongX(1)}, {}, {AlongX(21)}});
        ASSERT_EQ(14u, Reserve());
        const TrailJobRun run = RunTrailJob(Job(), Reserve());

        // Strip of particle 0: head x 0, the newest point (x 1), the oldest (x 2); the first
        // vertex and the last are written twice so that the strips join with empty triangles.
        const float xs[8] = {0, 0, 0, 1, 1, 2, 2, 2};
        // Within a pair v is 1 on the first side and 0 on the second. The doubled first vertex
        // repeats a 1 and the doubled last one a 0, which gives 1 | 1 0 | 1 0 | 1 0 | 0.
        const float vs[8] = {1, 1, 0, 1, 0, 1, 0, 0};
        for (size_t k = 0; k < 8; ++k)
        {
            SCOPED_TRACE(k);
            const LineVertex v = run.Vertex(k);
            EXPECT_NEAR(xs[k], v.position.x, 1e-4f);
            EXPECT_NEAR(0.5f, std::fabs(v.position.y), 1e-4f) << "half the width to either side";
            EXPECT_FLOAT_EQ(5.0f, v.position.z);
            EXPECT_FLOAT_EQ(vs[k], v.uv.y);
        }
        // The loop above compares absolute y values, so it does not say which side comes first.
        // These three lines check the rest: the doubled vertices lie on the same side as the ones
        // they repeat, and a pair lies on opposite sides.
        EXPECT_FLOAT_EQ(run.Vertex(0).position.y, run.Vertex(1).position.y);
        EXPECT_FLOAT_EQ(-run.Vertex(1).position.y, run.Vertex(2).position.y) << "the pair straddles the point";
        EXPECT_FLOAT_EQ(run.Vertex(6).position.y, run.Vertex(7).position.y);
        // Particle 2 starts right after, at its own head.
        EXPECT_NEAR(20.0f, run.Vertex(8).position.x, 1e-4f);
        // Strip 2 is 6 vertices long and starts at 8, so 13 is its last vertex, at the particle's
        // one ring point. Particle 1 has no points and takes no room in between.
        EXPECT_NEAR(21.0f, run.Vertex(13).position.x, 1e-4f);
        for (size_t k = 0; k < run.GuardVertices(); ++k)
            EXPECT_TRUE(run.VertexBytesAre(run.reserved + k, kTrailTestFill)) << "nothing past the reservation";
    }

    TEST_F(ParticleTrailJobTest, TheRingIsReadFromItsOldestIndexWrappingNewestFirst)
    {
        // Four points stored from ring index 2: indices 2, 3, 0, 1 oldest to newest.
        PerParticle({AlongX(0)}, {{AlongX(4), AlongX(3), AlongX(2), AlongX(1)}}, 2);
        // The ring holds x = 2, 1, 4, 3 in slots 0 to 3, with the newest point in slot 1. Walking
        // back from there through slots 1, 0, 3, 2 gives 1, 2, 3, 4, so point j lies at x = j. Any
        // other start or direction breaks that.
        const TrailJobRun run = RunTrailJob(Job(), Reserve());
        ASSERT_EQ(12u, run.reserved);
        // Vertex 1 + 2j opens point j (after the head's doubled first vertex).
        for (int j = 0; j <= 4; ++j)
            EXPECT_NEAR(float(j), run.Vertex(size_t(2 + 2 * j)).position.x, 1e-4f) << j;
    }

    TEST_F(ParticleTrailJobTest, TheTextureModeSetsUAlongTheStrip)
    {
        // Head at 0, points at 1 and 3: length 3, two segments.
        struct Case
        {
            int textureMode;
            float u[3];
        };
        // The segments are 1 and 2 long, so the four modes can be told apart. Modes 0 and 2 both
        // end at 1 but differ at the middle point (1/3 against 1/2); modes 1 and 3 agree there but
        // end at 3 and 2.
        const Case cases[] = {
            {0, {0.0f, 1.0f / 3.0f, 1.0f}},  // stretched over the length
            {1, {0.0f, 1.0f, 3.0f}},         // the distance from the head
            {2, {0.0f, 0.5f, 1.0f}},         // each segment an equal share
            {3, {0.0f, 1.0f, 2.0f}},         // the point's index
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.textureMode);
            PerParticle({AlongX(0)}, {{AlongX(3), AlongX(1)}});
            modules->trail.textureMode = c.textureMode;
            const TrailJobRun run = RunTrailJob(Job(), Reserve());
            // Point 0: vertices 0-2, point 1: 3-4, point 2: 5-7.
            const size_t firstOf[3] = {0, 3, 5};
            // Checking the first and the last vertex of a point shows that both sides share one u,
            // and that the doubled vertices at the two ends of the strip carry the u of their
            // point.
            const size_t lastOf[3] = {2, 4, 7};
            for (int j = 0; j < 3; ++j)
            {
                EXPECT_NEAR(c.u[j], run.Vertex(firstOf[j]).uv.x, 1e-5f) << j;
                EXPECT_NEAR(c.u[j], run.Vertex(lastOf[j]).uv.x, 1e-5f) << j;
            }
        }
    }

    TEST_F(ParticleTrailJobTest, ColoursMultiplyAsChannelTimesOnePlusChannelShiftedDown)
    {
        const ColorRGBAf white(1, 1, 1, 1);
        struct Case
        {
            const char* name;
            uint32_t particleColor;  // RGBA32, r in the low byte
            bool inherit;
            ColorRGBAf trailColor;
            ColorRGBAf lifetimeColor;  // the trail's colour over the particle's lifetime
            bool colorModule;          // the colour module tints the particle blue
            ColorRGBA32 expected;
        };
        // The product is a × (1 + b) >> 8. For 255 and 255 that is 255 × 256 >> 8 = 255, where a
        // plain 255 × 255 >> 8 would darken white to 254. A factor of 0 gives 0 either way round,
        // since 255 × 1 >> 8 is 0 as well.
        const Case cases[] = {
            {"white times white stays white", 0xFFFFFFFFu, true, white, white, false, ColorRGBA32(255, 255, 255, 255)},
            {"any channel times 0 is 0, times 255 is itself", 0x80C86411u, true, ColorRGBAf(1, 0, 1, 1), white, false, ColorRGBA32(0x11, 0, 0xC8, 0x80)},
            {"without inheriting, the trail colour alone", 0x00000000u, false, ColorRGBAf(0, 1, 0, 1), white, false, ColorRGBA32(0, 255, 0, 255)},
            {"the colour over lifetime tints too", 0xFFFFFFFFu, false, white, ColorRGBAf(1, 0, 0, 1), false, ColorRGBA32(255, 0, 0, 255)},
            {"inherited through the colour module", 0xFFFFFFFFu, true, white, white, true, ColorRGBA32(0, 0, 255, 255)},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            PerParticle({AlongX(0)}, {{AlongX(1)}});
            // Comes after PerParticle, which paints the particles white.
            store->color[0] = c.particleColor;
            modules->trail.inheritParticleColor = c.inherit;
            modules->trail.colorOverTrail.maxColor = c.trailColor;
            modules->trail.colorOverLifetime.maxColor = c.lifetimeColor;
            // The gradient is set to blue in every case, also where the module is off. The cases
            // that expect no blue tint therefore show that a disabled module is left out, not just
            // that its gradient is white.
            modules->color.enabled = c.colorModule;
            modules->color.gradient.Reset(kMinMaxGradientColor);
            modules->color.gradient.maxColor = ColorRGBAf(0, 0, 1, 1);
            const TrailJobRun run = RunTrailJob(Job(), Reserve());
            for (size_t k = 0; k < 6; ++k)
                EXPECT_TRUE(c.expected == run.Vertex(k).color) << k << ": " << int(run.Vertex(k).color.r) << " " << int(run.Vertex(k).color.g) << " "
                                                              << int(run.Vertex(k).color.b) << " " << int(run.Vertex(k).color.a);
        }
    }

    TEST_F(ParticleTrailJobTest, TheWidthComesFromTheSizeTheEmitterScaleAndTheWidthCurve)
    {
        struct Case
        {
            const char* name;
            Vector3f size;
            bool threeD;
            bool meshMode;
            bool sizeAffectsWidth;
            Vector3f emitterScale;
            float widthScalar;
            float width;
        };
        // The width is size × scale × curve, with the scale the cube root of the emitter's volume
        // without its sign: |-8 × 1 × 1| gives 2. For flat particles sqrt(2 × 8) = 4 leaves the z
        // size of 5 out, while meshes take all three: the cube root of 2 × 4 × 8 = 64 is 4.
        const Case cases[] = {
            {"x size", Vector3f(2, 9, 9), false, false, true, Vector3f(1, 1, 1), 1.0f, 2.0f},
            {"the width curve scales it", Vector3f(2, 9, 9), false, false, true, Vector3f(1, 1, 1), 0.5f, 1.0f},
            {"cube root of the emitter volume", Vector3f(1, 1, 1), false, false, true, Vector3f(8, 1, 1), 1.0f, 2.0f},
            {"a mirrored emitter still has a width", Vector3f(1, 1, 1), false, false, true, Vector3f(-8, 1, 1), 1.0f, 2.0f},
            {"3D size, flat particles: square root of x y", Vector3f(2, 8, 5), true, false, true, Vector3f(1, 1, 1), 1.0f, 4.0f},
            {"3D size, meshes: cube root of x y z", Vector3f(2, 4, 8), true, true, true, Vector3f(1, 1, 1), 1.0f, 4.0f},
            {"without size the width is 1 times the scale", Vector3f(3, 3, 3), false, false, false, Vector3f(1, 1, 27), 1.0f, 3.0f},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            PerParticle({AlongX(0)}, {{AlongX(10)}});
            // Nothing in this loop turns 3D sizes off again, so the cases with a single size stand
            // before those with three. A single-size case added after them could find y and z
            // sizes of 1 in the store; the last case is not affected, as it ignores the size.
            if (c.threeD)
                store->Ensure3DSize();
            store->size[0][0] = c.size.x;
            if (c.threeD)
            {
                store->size[1][0] = c.size.y;
                store->size[2][0] = c.size.z;
            }
            modules->trail.sizeAffectsWidth = c.sizeAffectsWidth;
            modules->trail.widthOverTrail.scalar = c.widthScalar;
            ParticleTrailJobData job = Job();
            job.emitterScale = c.emitterScale;
            job.meshMode = c.meshMode ? 1 : 0;
            const TrailJobRun run = RunTrailJob(job, Reserve());
            // The vertices lie half the width to either side of the strip's middle line, so a
            // width of 4 puts them at y = 2 and y = -2.
            for (size_t k = 0; k < 6; ++k)
                EXPECT_NEAR(c.width * 0.5f, std::fabs(run.Vertex(k).position.y), 1e-4f) << k;
        }
    }

    TEST_F(ParticleTrailJobTest, LitVerticesCarryTheCameraAxisAsNormalAndTheSideTurnedAsTangent)
    {
        PerParticle({AlongX(0)}, {{AlongX(1)}});
        // The flag is on for both runs below. What differs between them is the stride in the
        // record, and the job writes the vertex layout that fits it.
        modules->trail.generateLightingData = true;
        ParticleTrailJobData job = Job();
        // A camera moved to (0, 0, 7): vertices come out shifted by it.
        job.cameraToWorld.SetTranslate(Vector3f(0.0f, 0.0f, 7.0f));
        const TrailJobRun unlit = RunTrailJob(job, Reserve());
        const TrailJobRun lit = RunTrailJob(job, Reserve(), true);
        for (size_t k = 0; k < 6; ++k)
        {
            SCOPED_TRACE(k);
            const LitLineVertex v = lit.LitVertex(k);
            const LineVertex plain = unlit.Vertex(k);
            // The point's z of 5 plus the camera's 7. The normal checked below is a direction, so
            // moving the camera leaves it at (0, 0, 1).
            EXPECT_NEAR(12.0f, v.position.z, 1e-4f);
            EXPECT_NEAR(plain.position.x, v.position.x, 1e-5f);
            EXPECT_NEAR(plain.position.y, v.position.y, 1e-5f);
            EXPECT_NEAR(plain.uv.y, v.uv.y, 1e-6f);
            EXPECT_TRUE(plain.color == v.color);
            EXPECT_FLOAT_EQ(0.0f, v.normal.x);
            EXPECT_FLOAT_EQ(0.0f, v.normal.y);
            EXPECT_FLOAT_EQ(1.0f, v.normal.z);
            // The side lies along y, so the tangent (side.y, -side.x, 0) lies along x.
            EXPECT_NEAR(1.0f, std::fabs(v.tangent.x), 1e-5f);
            EXPECT_NEAR(0.0f, v.tangent.y, 1e-5f);
            EXPECT_FLOAT_EQ(1.0f, v.tangent.w);
        }
        for (size_t k = 0; k < lit.GuardVertices(); ++k)
            EXPECT_TRUE(lit.VertexBytesAre(lit.reserved + k, kTrailTestFill));
    }

    TEST_F(ParticleTrailJobTest, WorldSpaceHeadsFollowTheParticleAndAfterDeathItsNewestPoint)
    {
        struct Case
        {
            const char* name;
            float ageFraction;
            uint8_t worldConversion;
            float headX;
        };
        // The first head is local x 2 moved by 100. For the dead particle the head falls back to
        // the newest recorded point, x 5. In the last case the age of 101 changes nothing, because
        // that fallback belongs to the world conversion.
        const Case cases[] = {
            {"alive: the particle through the simulation matrix", 50.0f, 1, 102.0f},
            {"dead: the newest recorded point", 101.0f, 1, 5.0f},
            {"without conversion the particle's own position", 101.0f, 0, 2.0f},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // The particle at local x 2 of a system moved to x 100; points recorded in world space.
            PerParticle({AlongX(2)}, {{AlongX(3), AlongX(5)}});
            store->ageFraction[0] = c.ageFraction;
            ParticleTrailJobData job = Job();
            job.simulationMatrix.SetTranslate(Vector3f(100.0f, 0.0f, 0.0f));
            job.worldConversion = c.worldConversion;
            const TrailJobRun run = RunTrailJob(job, Reserve());
            EXPECT_NEAR(c.headX, run.Vertex(0).position.x, 1e-4f);
            // The ring points are in world space already, so the simulation matrix must not be
            // applied to them: the newest point stays at 5 and does not become 105.
            EXPECT_NEAR(5.0f, run.Vertex(3).position.x, 1e-4f) << "the newest point";
        }
    }

    TEST_F(ParticleTrailJobTest, RingsThatClaimMoreThanTheReservationWriteOnlyWhatFits)
    {
        // Two particles of 2 points each (8 vertices apiece) but room for 10: the first strip, then
        // zeros (empty triangles), never past the range.
        PerParticle({AlongX(0), AlongX(10)}, {{AlongX(2), AlongX(1)}, {AlongX(12), AlongX(11)}});
        // The two strips need 16 vertices. After the first one 2 of the 10 are left, too few for
        // the second, which is left out as a whole instead of being cut off in the middle.
        const TrailJobRun run = RunTrailJob(Job(), 10);
        EXPECT_NEAR(2.0f, run.Vertex(7).position.x, 1e-4f);
        EXPECT_TRUE(run.VertexBytesAre(8, 0));
        EXPECT_TRUE(run.VertexBytesAre(9, 0));
        for (size_t k = 0; k < run.GuardVertices(); ++k)
            EXPECT_TRUE(run.VertexBytesAre(run.reserved + k, kTrailTestFill));
    }

    TEST_F(ParticleTrailJobTest, ASystemDestroyedWhileItsTrailJobIsPendingIsFreedByTheJob)
    {
        PerParticle({AlongX(0)}, {{AlongX(1)}});
        ParticleTrailJobData job = Job();
        std::vector<uint8_t> bytes(size_t(Reserve()) * kParticleTrailVertexStride, kTrailTestFill);
        GeometryJobData record;
        record.vertexData = bytes.data();
        record.vertexCount = Reserve();
        record.vertexStride = kParticleTrailVertexStride;
        record.userData = &job;
        // Taken before the system is destroyed. Otherwise the system would hold the last
        // reference, and destroying it would free the store before the job has read it.
        store->userCount.fetch_add(1);
        // From here on `system` must not be used. The store can still be read, since the job's
        // reference keeps it until the job has run.
        EXPECT_TRUE(DestroyObjectChecked(system, true));
        EXPECT_EQ(1, store->userCount.load()) << "still the job's to read";
        // The job still reads the store, then frees it and the module block (the sanitizer build
        // sees a leak or a second free).
        ParticleTrailGeometryJob(&record);
        // Looks at the local job data, not at the store, which no longer exists at this point.
        EXPECT_EQ(nullptr, job.store);
    }

    // ---- Ribbons ---------------------------------------------------------------------------------

    // n particles along x (particle i at x i) with ages such that particle `oldest[k]` is the k-th
    // oldest; ribbon mode.
    void MakeRibbonParticles(ParticleStore& store, TrailModule& trail, size_t n)
    {
        std::vector<Vector3f> positions;
        for (size_t i = 0; i < n; ++i)
            positions.push_back(AlongX(float(i)));
        // Sets all ages to 50, so the ages of their own have to be written after it. Ten particles
        // get 5 to 14: no two are equal, so sorting by age has one possible result, and all stay
        // below 100.
        FillTrailParticles(store, positions);
        // Particle i is older the larger i is.
        for (size_t i = 0; i < n; ++i)
            store.ageFraction[i] = 5.0f + float(i);
        // Sets the mode but does not enable trails; the fixture's SetUp or NewTrailRenderer does
        // that.
        trail.mode = kParticleTrailRibbon;
    }

    TEST_F(ParticleTrailJobTest, RibbonsReserveTwoVerticesPerParticleAndTwoPerRibbon)
    {
        struct Case
        {
            size_t particles;
            int ribbonCount;
            bool split;
            uint32_t vertices;
        };
        // Ten particles in three ribbons take 2 × 10 + 2 × 3 = 26. Splitting doubles this to 52,
        // which is enough even if each particle ends up as a piece of its own at 4 vertices, 40 in
        // all. Two particles fill two of three ribbons: 4 + 4 = 8.
        const Case cases[] = {
            {10, 3, false, 26},
            {10, 3, true, 52},
            {2, 3, false, 8},  // more ribbons than particles: the empty ones take nothing
            {1, 1, false, 4},
            {0, 1, false, 0},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.particles) + " particles in " + std::to_string(c.ribbonCount) + (c.split ? " split" : ""));
            MakeRibbonParticles(*store, modules->trail, c.particles);
            modules->trail.ribbonCount = c.ribbonCount;
            modules->trail.splitSubEmitterRibbons = c.split;
            EXPECT_EQ(c.vertices, Reserve());
            // An empty reservation gives the job nothing to write. Split ribbons are left out
            // because they need not fill their range; their zeroed rest has a test of its own.
            if (c.vertices == 0 || c.split)
                continue;
            // The unsplit ribbons fill their reservation exactly.
            const TrailJobRun run = RunTrailJob(Job(), Reserve());
            // The last reserved vertex no longer holds the fill, so the strips reach the end of
            // the range, and the guard check below shows that they stop there.
            EXPECT_FALSE(run.VertexBytesAre(run.reserved - 1, kTrailTestFill));
            for (size_t k = 0; k < run.GuardVertices(); ++k)
                EXPECT_TRUE(run.VertexBytesAre(run.reserved + k, kTrailTestFill));
        }
    }

    TEST_F(ParticleTrailJobTest, RibbonKJoinsEveryRibbonCountthParticleOldestFirst)
    {
        // 10 particles, particle 9 the oldest: ribbon 0 joins 9, 6, 3, 0; ribbon 1 joins 8, 5, 2;
        // ribbon 2 joins 7, 4, 1.
        MakeRibbonParticles(*store, modules->trail, 10);
        modules->trail.ribbonCount = 3;
        const TrailJobRun run = RunTrailJob(Job(), Reserve());
        const std::vector<std::vector<float>> ribbons = {{9, 6, 3, 0}, {8, 5, 2}, {7, 4, 1}};
        size_t first = 0;
        for (const std::vector<float>& ribbon : ribbons)
        {
            // Point j of a strip opens at vertex first + 1 + 2j (after the doubled first vertex).
            for (size_t j = 0; j < ribbon.size(); ++j)
                EXPECT_NEAR(ribbon[j], run.Vertex(first + 1 + 2 * j).position.x, 1e-4f) << "ribbon from " << ribbon[0] << ", point " << j;
            // The strips follow each other without gaps: 4 particles take 10 vertices and 3 take
            // 8, so the ribbons start at 0, 10 and 18 and the last one ends at 26.
            first += 2 * ribbon.size() + 2;
        }
        EXPECT_EQ(26u, first);
    }

    TEST_F(ParticleTrailJobTest, ASingleParticleRibbonWritesFourFillersAtTheCamera)
    {
        for (bool lit : {false, true})
        {
            SCOPED_TRACE(lit ? "lit" : "unlit");
            MakeRibbonParticles(*store, modules->trail, 1);
            store->color[0] = 0xFF0000FFu;
            modules->trail.generateLightingData = lit;
            ParticleTrailJobData job = Job();
            // Away from the origin, so that fillers placed at the camera can be told from zeroed
            // vertices.
            job.cameraToWorld.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
            ASSERT_EQ(4u, Reserve());
            // One particle has no direction to lay a strip along. The four vertices of its
            // reservation all get the same position, which makes triangles without area. `lit` is
            // passed on here too, since the module's flag does not set the stride of the test
            // buffer.
            const TrailJobRun run = RunTrailJob(job, Reserve(), lit);
            for (size_t k = 0; k < 4; ++k)
            {
                SCOPED_TRACE(k);
                if (lit)
                {
                    const LitLineVertex v = run.LitVertex(k);
                    EXPECT_TRUE(Vector3f(1, 2, 3) == v.position);
                    EXPECT_TRUE(Vector3f(0, 0, 1) == v.normal);
                    EXPECT_TRUE(Vector4f(0, 0, 0, 1) == v.tangent);
                    EXPECT_TRUE(ColorRGBA32(255, 255, 255, 255) == v.color) << "white, not the particle's colour";
                    EXPECT_TRUE(Vector2f(0, 0) == v.uv);
                }
                else
                {
                    const LineVertex v = run.Vertex(k);
                    EXPECT_TRUE(Vector3f(1, 2, 3) == v.position);
                    EXPECT_TRUE(ColorRGBA32(255, 255, 255, 255) == v.color);
                    EXPECT_TRUE(Vector2f(0, 0) == v.uv);
                }
            }
        }
    }

    TEST_F(ParticleTrailJobTest, SplitRibbonsNeverJoinGroupsAndZeroTheirLeftovers)
    {
        // Six particles: 0, 1, 5 of group 1, and 2, 3, 4 of group 2; one ribbon.
        MakeRibbonParticles(*store, modules->trail, 6);
        // The group array has to exist before it is written, and it comes after
        // MakeRibbonParticles, which sizes the store.
        store->EnsureTrailExtra();
        const uint32_t groups[6] = {1, 1, 2, 2, 2, 1};
        for (size_t i = 0; i < 6; ++i)
            store->trailExtra[i] = groups[i];
        modules->trail.splitSubEmitterRibbons = true;
        ASSERT_EQ(28u, Reserve());
        // The group decides the order before the age does: particle 5 is the oldest of all, yet it
        // comes after 4, 3 and 2 because its group is lower.
        const TrailJobRun run = RunTrailJob(Job(), Reserve());
        // The highest group first, oldest first: 4, 3, 2; then 5, 1, 0. Each piece is a strip of
        // its own (8 vertices), the rest of the range zero.
        const float pieces[2][3] = {{4, 3, 2}, {5, 1, 0}};
        for (int p = 0; p < 2; ++p)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(pieces[p][j], run.Vertex(size_t(8 * p + 1 + 2 * j)).position.x, 1e-4f) << p << " " << j;
        for (size_t k = 16; k < 28; ++k)
            EXPECT_TRUE(run.VertexBytesAre(k, 0)) << k;
        for (size_t k = 0; k < run.GuardVertices(); ++k)
            EXPECT_TRUE(run.VertexBytesAre(run.reserved + k, kTrailTestFill));

        // Two ribbons over the same particles: ribbon 0 takes sorted entries 0, 2, 4 (4, 2 | 1),
        // ribbon 1 entries 1, 3, 5 (3 | 5, 0); a piece of one particle is four fillers.
        modules->trail.ribbonCount = 2;
        // The pieces follow each other whichever ribbon they belong to: 4 and 2 take 6 vertices, 1
        // alone takes 4, 3 alone takes 4, and 5 and 0 take 6. They start at 0, 6, 10 and 14.
        const TrailJobRun two = RunTrailJob(Job(), Reserve());
        EXPECT_NEAR(4.0f, two.Vertex(1).position.x, 1e-4f);
        EXPECT_NEAR(2.0f, two.Vertex(3).position.x, 1e-4f);
        // Vertices 6-9: particle 1 alone, at the camera (the origin here).
        for (size_t k = 6; k < 10; ++k)
            EXPECT_TRUE(Vector3f(0, 0, 0) == two.Vertex(k).position) << k;
        for (size_t k = 10; k < 14; ++k)
            EXPECT_TRUE(Vector3f(0, 0, 0) == two.Vertex(k).position) << "particle 3 alone, " << k;
        // The piece of 5 and 0 starts at vertex 14, so its points open at 14 + 1 and 14 + 3.
        EXPECT_NEAR(5.0f, two.Vertex(15).position.x, 1e-4f);
        EXPECT_NEAR(0.0f, two.Vertex(17).position.x, 1e-4f);
        EXPECT_TRUE(two.VertexBytesAre(20, 0)) << "20 written of 28, the rest zero";
        EXPECT_TRUE(two.VertexBytesAre(27, 0));
    }

    // ---- The batch of the geometry set-up --------------------------------------------------------

    // A memory-buffer device with a real dynamic VBO that keeps every batch's topology and records
    // after its jobs ran.
    class TrailBatchTestDevice : public BufferTestDevice
    {
    public:
        struct Batch
        {
            GfxPrimitiveType topology;
            // Kept to recognise the batch when its completion runs. The block it points to may be
            // gone afterwards, so tests read `records` instead.
            GeometryJobData* scheduled;
            int count;
            GeometryJobFunc* completion;
            // A copy taken at completion; while it is empty, the batch counts as not yet
            // completed.
            std::vector<GeometryJobData> records;
        };
        // A batch's completion may run on a worker while the next batch is scheduled: the list never
        // grows past its reserve, so no entry moves.
        static constexpr size_t kMaxBatches = 8;
        std::vector<Batch> batches;

        TrailBatchTestDevice() { batches.reserve(kMaxBatches); }
        DynamicVBO* CreateDynamicVBO() override { return VELTO_NEW(GenericDynamicVBO, GetMemoryLabel(), *this, 1, 0u, 0u); }
        // Calls GfxDevice's version by name, as the scheduling below does, so that the jobs take
        // the device's general path and not one that BufferTestDevice may define.
        void WaitForPendingGeometryJobs() override { GfxDevice::WaitForPendingGeometryJobs(); }
        void ScheduleDynamicVBOGeometryJobs(GeometryJobFunc* job, GeometryJobFunc* completion, GeometryJobPostScheduleFunc* postSchedule,
                                            GeometryJobData* records, int count, GfxPrimitiveType type, DynamicVBOChunkHandle* outChunk) override
        {
            // On failure this returns at once: the batch is neither noted nor scheduled, and
            // outChunk stays as it was.
            ASSERT_LT(batches.size(), kMaxBatches);
            // Noted before the jobs are scheduled, because the completion may run before the call
            // below returns and has to find its entry.
            batches.push_back(Batch{type, records, count, completion, {}});
            // The completion is a plain function that receives just the records, so it finds the
            // device through this static. It therefore works for one such device at a time.
            s_Owner = this;
            GfxDevice::ScheduleDynamicVBOGeometryJobs(job, &Completion, postSchedule, records, count, type, outChunk);
        }
        void Finish()
        {
            WaitForPendingGeometryJobs();
            EndDynamicVBOGeometryJobs();
        }

    private:
        // The batch is found by its records (a block may be reused by a later pass once freed).
        static void Completion(GeometryJobData* records)
        {
            // A later batch may get the same address as an earlier one. The earlier entry then has
            // its records filled in and is passed over, so the match falls on the entry still
            // waiting.
            for (Batch& batch : s_Owner->batches)
                if (batch.scheduled == records && batch.records.empty())
                {
                    // The copy is made before the real completion is called, since the records
                    // must not be read once that has run.
                    batch.records.assign(records, records + batch.count);
                    batch.completion(records);
                    return;
                }
        }
        static inline TrailBatchTestDevice* s_Owner = nullptr;
    };

    class ParticleTrailBatchTest : public ParticleFixture
    {
    protected:
        void SetUp() override
        {
            // The frame is advanced and the device installed before a test creates its first
            // object.
            DynamicVBO::AdvanceFrame();
            SetGfxDeviceForTests(&device);
        }
        void TearDown() override
        {
            // The order matters. The jobs end first, so that none reads a store while its system
            // is destroyed. The game objects go next, while the device is still installed, and the
            // device gives up its buffers and its slot last.
            device.Finish();
            ParticleSystem::SyncRenderFences();
            ParticleFixture::TearDown();
            device.EndAllGeometryJobs();
            device.ReleaseDynamicVBO();
            SetGfxDeviceForTests(nullptr);
        }

        // A renderer of `particles` particles in ribbon trails (one ribbon), in the render mode.
        ParticleSystemRenderer* NewTrailRenderer(const char* name, size_t particles, int renderMode, bool lit)
        {
            ParticleSystem* system = NewParticleSystem(name, nullptr, false);
            ParticleModuleBlock& modules = system->GetModules();
            MakeRibbonParticles(system->GetStore(), modules.trail, particles);
            modules.trail.enabled = true;
            modules.trail.generateLightingData = lit;
            // Uses the renderer the game object already has and adds one when there is none, so
            // the object does not end up with two.
            ParticleSystemRenderer* renderer = system->GetGameObject().QueryComponent<ParticleSystemRenderer>();
            if (renderer == nullptr)
            {
                renderer = CreateObjectOfType<ParticleSystemRenderer>();
                renderer->Reset();
                system->GetGameObject().AddComponentInternal(renderer);
            }
            ParticleRendererSettings& s = renderer->GetWritableSettings();
            s.m_RenderMode = uint16_t(renderMode);
            s.m_UseCustomVertexStreams = false;
            const uint8_t streams[5] = {0, 1, 3, 4, kParticleStreamEnd};
            // Both arrays are cleared first, so nothing remains behind the end mark, which is the
            // fifth entry copied in. The list and the active list are kept the same.
            std::memset(s.m_VertexStreams, 0, sizeof(s.m_VertexStreams));
            std::memset(s.m_ActiveVertexStreams, 0, sizeof(s.m_ActiveVertexStreams));
            std::memcpy(s.m_VertexStreams, streams, sizeof(streams));
            std::memcpy(s.m_ActiveVertexStreams, streams, sizeof(streams));
            s.m_VertexStride = 36;
            s.m_StreamBytes = 8;
            s.m_UVStreamCount = 1;
            s.m_VertexStreamHash = 0x5EED0001u;
            return renderer;
        }

        void Prepare(const std::vector<ParticleSystemRenderer*>& renderers)
        {
            // The set-up takes an array of BaseRenderer pointers. An array of pointers to the
            // derived class cannot stand in for it, so each pointer is converted into a new list.
            std::vector<BaseRenderer*> list(renderers.begin(), renderers.end());
            CameraRenderInfo camera;
            camera.worldToCamera.SetIdentity();
            camera.viewMatrix = camera.worldToCamera;
            camera.cullingMatrix.SetIdentity();
            camera.viewWidth = 2.0f;
            camera.farDistance = 100.0f;
            PrepareParticleRenderers(list.data(), int(list.size()), camera);
            // Waits for the jobs, so that the completions have run and the batches hold their
            // records when the test reads them.
            device.Finish();
        }

        TrailBatchTestDevice device;
    };

    TEST_F(ParticleTrailBatchTest, RenderersWithTrailsGetAStripBatchOfTheirOwnPlacedByStride)
    {
        // 5 unlit particles (12 vertices of 24 bytes = 288), then 3 lit ones in None mode (8 of 52
        // bytes, from 288 raised to 312).
        ParticleSystemRenderer* unlit = NewTrailRenderer("Unlit", 5, kParticleRenderBillboard, false);
        ParticleSystemRenderer* lit = NewTrailRenderer("Lit", 3, kParticleRenderNone, true);
        ParticleStore& store = unlit->GetParticleSystem()->GetStore();
        // The order of the list is the order of the vertices in the chunk: the unlit renderer
        // comes first and starts at byte 0.
        Prepare({unlit, lit});

        ASSERT_EQ(2u, device.batches.size()) << "the billboards' batch, then the trails'";
        EXPECT_EQ(kPrimitiveTriangles, device.batches[0].topology);
        EXPECT_EQ(2u, device.batches[0].records.size()) << "one billboard renderer and the shared index run";
        const TrailBatchTestDevice::Batch& trails = device.batches[1];
        EXPECT_EQ(kPrimitiveTriangleStrip, trails.topology);
        ASSERT_EQ(2u, trails.records.size());

        const ParticleRenderData& a = unlit->GetRenderData();
        const ParticleRenderData& b = lit->GetRenderData();
        EXPECT_EQ(12u, a.trailVertexCount);
        EXPECT_EQ(0u, a.trailVertexByteOffset);
        EXPECT_EQ(0, a.trailVerticesLit);
        EXPECT_EQ(8u, b.trailVertexCount);
        // The unlit vertices end at byte 288, which is not a multiple of 52. The next one is 6 ×
        // 52 = 312, so the lit strip begins at a whole vertex, number 6, when counted in its own
        // stride.
        EXPECT_EQ(312u, b.trailVertexByteOffset);
        EXPECT_EQ(1, b.trailVerticesLit);
        EXPECT_EQ(24u, trails.records[0].vertexStride);
        EXPECT_EQ(52u, trails.records[1].vertexStride);
        EXPECT_EQ(0u, trails.records[0].indexCount);
        ASSERT_TRUE(device.GetDynamicVBO()->IsChunkValid(a.trailChunk));
        // Both renderers share one chunk despite their different strides; what sets them apart is
        // the byte offset, which the check on the record's address below relies on.
        EXPECT_EQ(a.trailChunk.chunkIndex, b.trailChunk.chunkIndex);
        const uint8_t* chunkStart = static_cast<const uint8_t*>(a.trailChunk.vbPtr);
        EXPECT_EQ(chunkStart + b.trailVertexByteOffset, trails.records[1].vertexData) << "the device's placement";

        // Lit trails keep their renderer's nodes out of unlit batches.
        EXPECT_EQ(0, unlit->GetSettings().m_TrailBatchBreaker);
        EXPECT_EQ(-1, lit->GetSettings().m_TrailBatchBreaker);
        EXPECT_EQ(0u, lit->GetRenderData().meshSet.meshCount);
        // Updates wait for the trail batch through the manager's second fence; the jobs gave their
        // references back.
        EXPECT_FALSE(GetParticleSystemManager().renderFence[1].IsEmpty());
        // The 1 left is the system's own reference. A higher count would mean that a job had kept
        // its reference.
        EXPECT_EQ(1, store.userCount.load());
        EXPECT_EQ(1, lit->GetParticleSystem()->GetStore().userCount.load());
    }

    TEST_F(ParticleTrailBatchTest, RenderersWithoutTrailVerticesScheduleNoTrailJob)
    {
        struct Case
        {
            const char* name;
            size_t particles;
            bool enabled;
            int renderMode;
            int batches;
        };
        // With trails off the billboards still make their one triangle batch. Without particles,
        // or in None mode without trails, there is nothing at all to draw and no batch is
        // scheduled.
        const Case cases[] = {
            {"trails off", 4, false, kParticleRenderBillboard, 1},
            {"no particles", 0, true, kParticleRenderBillboard, 0},
            {"None mode without trails draws nothing", 4, false, kParticleRenderNone, 0},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystemRenderer* renderer = NewTrailRenderer(c.name, c.particles, c.renderMode, false);
            // NewTrailRenderer turns trails on, so the case's own setting has to follow it.
            renderer->GetParticleSystem()->GetModules().trail.enabled = c.enabled;
            // Plants a count as if left from an earlier frame. The set-up has to bring it back to
            // 0 even when it schedules no trails, or the renderer would go on with vertices that
            // no job wrote.
            renderer->GetRenderData().trailVertexCount = 30;
            // Drops the batches of the previous case. Prepare has waited for their completions, so
            // none still looks for its entry, and clearing a vector keeps its reserved room.
            device.batches.clear();
            Prepare({renderer});
            EXPECT_EQ(size_t(c.batches), device.batches.size());
            for (const TrailBatchTestDevice::Batch& batch : device.batches)
                EXPECT_EQ(kPrimitiveTriangles, batch.topology);
            EXPECT_EQ(0u, renderer->GetRenderData().trailVertexCount);
        }
    }
}
