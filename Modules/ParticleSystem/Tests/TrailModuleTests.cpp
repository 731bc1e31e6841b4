// The trail module: its stored form with its clamps and reset flag, its animated properties, the
// stage that records and expires the point rings on small stores, and the system's side of it
// (arrays, procedural support, sizes every step, particles outliving their life while their trails
// last, the bounds and the vertex total the trail geometry reserves from).
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "Modules/ParticleSystem/Core/ParticleBounds.h"
#include "Modules/ParticleSystem/Core/ParticleSimulation.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleUpdateContext.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Modules/ParticleSystem/ParticleModules/TrailModule.h"
#include "Modules/ParticleSystem/Tests/GradientTransferTestSupport.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/ParticleSystem/Tests/SimulationTestSupport.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace trail_module_tests
{

namespace
{
    constexpr float kTolerance = 1e-4f;

    // n particles at the origin with rings, 10 % through a 4 s life, size 1, distinct seeds.
    void TrailFillStore(ParticleStore& store, size_t n)
    {
        // Ages are percentages of the life and lifetimes are held as inverses: 10.0 is 10 %, and
        // 0.25 per second is a life of 4 s. The expiry tests build on that 4 s.
        ParticleRestFill fill;
        fill.ageFraction = 10.0f;
        fill.invStartLifetime = 0.25f;
        fill.seedBase = 1234;
        fill.seedStep = 7919;
        FillParticlesAtRest(store, n, fill);
        // The stage writes its points into the store's rings, so they have to exist before a test
        // steps the module or fills a ring by hand.
        store.EnsureTrailRings();
    }

    // Moves the particle without recording anything; the position becomes a point when the next
    // Step reads it.
    void TrailPlace(ParticleStore& store, size_t i, const Vector3f& p)
    {
        for (int c = 0; c < 3; ++c)
            store.position[c][i] = p[c];
    }

    // Here k is an index into the ring's storage, not an age rank, so callers pass oldest, newest
    // or a wrapped index. A point is four floats; the fourth, the clock at which it was recorded,
    // is left out.
    Vector3f TrailPointAt(const ParticleStore& store, size_t i, uint64_t k)
    {
        const float* point = store.trailRings.GetPoint(i, k);
        return Vector3f(point[0], point[1], point[2]);
    }

    // Particle i's points from the oldest to the newest.
    std::vector<Vector3f> TrailPointsOf(const ParticleStore& store, size_t i)
    {
        // A ring may wrap, so storage order is not age order. With oldest 2, count 4 and maxPoints
        // 4 the walk visits indices 2, 3, 0, 1; without the modulo it would run past the ring.
        const ParticleTrailRings& rings = store.trailRings;
        std::vector<Vector3f> points;
        for (uint64_t j = 0; j < rings.count[i]; ++j)
            points.push_back(TrailPointAt(store, i, (rings.oldest[i] + j) % rings.maxPoints));
        return points;
    }

    // The settings and state one stage call reads.
    struct TrailStageFrame
    {
        // Settings and state live as long as the frame, so a test sets a space or matrix once and
        // steps many times. The trail clock is not here but in the module, as trailTime.
        PlaybackSettings settings{kMemParticles};
        PlaybackState state{kMemParticles};

        // Runs one stage call from slot first to the end of the store. With first at 0 it is an
        // ordinary step and the clock moves on by dt; a later first stands for a pass over newly
        // added particles, which leaves the clock alone.
        void Step(TrailModule& module, ParticleStore& store, float dt, size_t first = 0)
        {
            ParticleUpdateContext context;
            context.settings = &settings;
            context.state = &state;
            // Update takes its time step as four floats; giving them the same value makes each
            // particle age by the same dt.
            const float steps[4] = {dt, dt, dt, dt};
            module.Update(context, store, first, steps);
        }
    };

    // The other settings stay at their defaults. Ratio 1 lets every living particle record, and
    // lifetime 1 keeps a point for the particle's whole 4 s, so tests of a second or two see no
    // point expire unless they shorten the lifetime.
    TrailModule TrailRecording(float minVertexDistance)
    {
        TrailModule module(kMemParticles);
        module.enabled = true;
        module.minVertexDistance = minVertexDistance;
        return module;
    }

    // Some other layout's trail node: mode and ribbon count alone.
    struct TrailStoredSubset
    {
        // Mode 0 equals the mode of a fresh module, so reading this node must not count as a mode
        // change and must leave the reset flag down.
        int32_t mode = 0;
        int32_t ribbonCount = 1;
        // Carries the real module's type name so that the read treats this as an older or smaller
        // layout of the same node.
        static const char* GetTypeString() { return "TrailModule"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(mode, "mode");
            transfer.Transfer(ribbonCount, "ribbonCount");
        }
    };
}

// ---- settings ---------------------------------------------------------------------------------------

TEST(TrailModule, DefaultsResetAndTheStoredFormWithItsClamps)
{
    TrailModule module(kMemParticles);
    EXPECT_FALSE(module.enabled);
    EXPECT_EQ(kParticleTrailPerParticle, module.mode);
    EXPECT_EQ(1.0f, module.ratio);
    EXPECT_EQ(kMinMaxCurveScalar, module.lifetime.GetMode());
    EXPECT_EQ(1.0f, module.lifetime.scalar);
    EXPECT_EQ(0.2f, module.minVertexDistance);
    EXPECT_EQ(1, module.ribbonCount);
    EXPECT_TRUE(module.dieWithParticles);
    EXPECT_TRUE(module.sizeAffectsWidth);
    EXPECT_TRUE(module.inheritParticleColor);
    EXPECT_FALSE(module.sizeAffectsLifetime || module.worldSpace || module.generateLightingData || module.splitSubEmitterRibbons);
    EXPECT_EQ(kMinMaxGradientColor, module.colorOverTrail.GetMode());
    EXPECT_EQ(1.0f, module.widthOverTrail.scalar);

    // The tree is taken from an untouched module and serves twice: its children are compared with
    // the expected order, and further down it describes the written bytes for the read that
    // matches fields by name.
    TypeTree tree;
    GenerateTypeTreeOf(module, tree);
    // The two arrays run in parallel and in stored order, so a new field needs an entry in both at
    // the same place, and the count of 17 below has to follow.
    const char* const names[] = {"enabled", "mode", "ratio", "lifetime", "minVertexDistance", "textureMode", "ribbonCount",
                                 "worldSpace", "dieWithParticles", "sizeAffectsWidth", "sizeAffectsLifetime", "inheritParticleColor",
                                 "generateLightingData", "splitSubEmitterRibbons", "colorOverLifetime", "widthOverTrail", "colorOverTrail"};
    const char* const types[] = {"bool", "int", "float", "MinMaxCurve", "float", "int", "int", "bool", "bool", "bool", "bool", "bool",
                                 "bool", "bool", "MinMaxGradient", "MinMaxCurve", "MinMaxGradient"};
    ExpectTreeChildren(tree.Root(), names, types, 17);
    EXPECT_EQ(4, tree.Root().FindChild("ribbonCount").GetNode().m_ByteSize);
    EXPECT_EQ(1, tree.Root().FindChild("worldSpace").GetNode().m_ByteSize);
    // Seven one-byte bools sit in a row from worldSpace to this one. The align flag on the last
    // pads the stream before the gradient that follows; on another field it would shift the data
    // behind it.
    EXPECT_NE(0u, tree.Root().FindChild("splitSubEmitterRibbons").GetNode().m_MetaFlag & kMetaFlagAlignBytes);

    // Out-of-range values are written as held, and read back clamped; the writer is clamped after.
    TrailModule writer(kMemParticles);
    writer.enabled = true;
    // Clamps to 1, the ribbon mode. That differs from the default mode 0 of the fresh modules that
    // read it, so loading raises their reset flag too.
    writer.mode = 5;
    writer.ratio = 1.5f;
    writer.lifetime.Reset(kMinMaxCurveTwoScalars, 2.0f);
    // Two-scalar mode gives the curve a lower value as well, so both ends are checked: 2 comes
    // back as 1 and -1 as 0.
    writer.lifetime.minScalar = -1.0f;
    writer.minVertexDistance = -3.0f;
    writer.textureMode = 7;
    writer.ribbonCount = 0;
    writer.dieWithParticles = false;
    writer.splitSubEmitterRibbons = true;
    writer.widthOverTrail.Reset(kMinMaxCurveScalar, -2.0f);
    writer.colorOverTrail.maxColor = ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f);
    const dynamic_array<uint8_t> bytes = gradienttest::WriteStreamed(writer);
    EXPECT_EQ(1, writer.mode);
    EXPECT_TRUE(writer.trailResetPending) << "clamping the mode changed it";

    TrailModule streamed(kMemParticles);
    // The byte count must match exactly: a reader that skips or adds a field would stop short of
    // the end or run beyond it.
    EXPECT_EQ(int64_t(bytes.size()), gradienttest::ReadStreamed(streamed, bytes));
    TrailModule safe(kMemParticles);
    SafeReadStored(safe, tree, bytes);
    // The direct read and the read through the type tree must end in the same state, since both
    // have to apply the clamps: ratio 1.5 to 1, distance -3 to 0, texture mode 7 to 3, ribbon
    // count 0 to 1, width -2 to 0.
    for (const TrailModule* m : {&streamed, &safe})
    {
        EXPECT_TRUE(m->enabled);
        EXPECT_EQ(kParticleTrailRibbon, m->mode);
        EXPECT_TRUE(m->trailResetPending);
        EXPECT_EQ(1.0f, m->ratio);
        EXPECT_EQ(1.0f, m->lifetime.scalar);
        EXPECT_EQ(0.0f, m->lifetime.minScalar);
        EXPECT_EQ(0.0f, m->minVertexDistance);
        EXPECT_EQ(3, m->textureMode);
        EXPECT_EQ(1, m->ribbonCount);
        EXPECT_FALSE(m->dieWithParticles);
        EXPECT_TRUE(m->splitSubEmitterRibbons);
        EXPECT_EQ(0.0f, m->widthOverTrail.scalar);
        EXPECT_EQ(1.0f, m->colorOverTrail.maxColor.g);
        EXPECT_EQ(0.0f, m->colorOverTrail.maxColor.r);
    }

    // Loading the same mode and space leaves the flag; a changed world-space flag sets it.
    TrailModule again(kMemParticles);
    // The stored mode is 5, yet it counts as equal to this one: the comparison is made with the
    // clamped value, 1. Comparing the raw value would drop the trails on each load of such data.
    again.mode = kParticleTrailRibbon;
    (void)gradienttest::ReadStreamed(again, bytes);
    EXPECT_FALSE(again.trailResetPending);
    // The first write left the writer clamped, and this module has already loaded those values, so
    // the world-space switch is the one difference that can raise the flag.
    writer.worldSpace = true;
    (void)gradienttest::ReadStreamed(again, gradienttest::WriteStreamed(writer));
    EXPECT_TRUE(again.worldSpace);
    EXPECT_TRUE(again.trailResetPending);

    // A safe read of a node without most fields keeps them and still clamps what it reads.
    TrailStoredSubset subset;
    subset.ribbonCount = -4;
    TrailModule partial(kMemParticles);
    // Ratio is missing from the subset and 0.5 is not its default, so the check below tells a kept
    // value from one put back to 1.
    partial.ratio = 0.5f;
    gradienttest::SafeReadFrom(subset, partial);
    EXPECT_EQ(1, partial.ribbonCount);
    EXPECT_EQ(0.5f, partial.ratio);
    EXPECT_FALSE(partial.trailResetPending);

    // Reset brings back every default and the run-time fields.
    partial.trailTime = 5.0f;
    partial.trailResetPending = true;
    partial.worldSpace = true;
    partial.colorOverLifetime.Reset(kMinMaxGradientTwoColors);
    partial.Reset();
    EXPECT_EQ(0.0f, partial.trailTime);
    EXPECT_FALSE(partial.trailResetPending);
    EXPECT_FALSE(partial.worldSpace);
    EXPECT_EQ(1.0f, partial.ratio);
    EXPECT_EQ(kMinMaxGradientColor, partial.colorOverLifetime.GetMode());
}

// gtest names a TEST_F suite after its fixture class, so this empty subclass gives the system-side
// tests a suite of their own without adding to SimulationFixture.
class TrailSystemTest : public SimulationFixture
{
};

TEST_F(TrailSystemTest, TheAnimatedPropertiesOfTheTrailModule)
{
    ParticleSystem& system = StartedSystem();
    TrailModule& module = system.GetModules().trail;
    const TrailModulePropertyBindings bindings;
    dynamic_array<PropertyBindingEntry> entries(kMemParticles);
    bindings.AddBindings(entries);
    // An entry's position is the index that the get and set calls take. The order is enabled,
    // ratio, two lifetime scalars, distance, four switches, eight colour channels, two width
    // scalars and eight more channels: 5 + 4 + 8 + 2 + 8 = 27. Inserting a property shifts each
    // index after it.
    ASSERT_EQ(27u, entries.size());
    EXPECT_EQ(ParticlePropertyKey("TrailModule.minVertexDistance"), entries[4].key);
    EXPECT_EQ(ParticlePropertyKey("TrailModule.colorOverLifetime.maxColor.a"), entries[16].key);
    EXPECT_EQ(ParticlePropertyKey("TrailModule.widthOverTrail.minScalar"), entries[18].key);
    EXPECT_EQ(ParticlePropertyKey("TrailModule.colorOverTrail.maxColor.a"), entries[26].key);
    for (uint32_t i = 0; i < 27; ++i)
        EXPECT_EQ(i == 0 || (i >= 5 && i <= 8) ? ParticleBoolPropertyType() : ParticleFloatPropertyType(), entries[i].valueType) << i;

    // Each row writes value through the binding and expects stored afterwards, both in the
    // module's field and through the binding's getter. The field pointer catches an index wired to
    // a neighbouring field, which a set and get pair alone would not notice.
    const struct
    {
        uint32_t index;
        float value;
        float stored;
        const float* field;
    } cases[] = {
        {1, 1.5f, 1.0f, &module.ratio},
        {1, -0.5f, 0.0f, &module.ratio},
        {2, 2.0f, 1.0f, &module.lifetime.scalar},
        {3, -1.0f, 0.0f, &module.lifetime.minScalar},
        {3, 0.25f, 0.25f, &module.lifetime.minScalar},
        {4, -1.0f, 0.0f, &module.minVertexDistance},
        {4, 3.0f, 3.0f, &module.minVertexDistance},
        {9, 2.0f, 2.0f, &module.colorOverLifetime.minColor.r},      // colours unclamped
        {16, -1.0f, -1.0f, &module.colorOverLifetime.maxColor.a},
        {17, -2.0f, 0.0f, &module.widthOverTrail.scalar},
        {17, 1e7f, 1e7f, &module.widthOverTrail.scalar},            // no upper bound
        {18, -3.0f, 0.0f, &module.widthOverTrail.minScalar},
        {21, 0.5f, 0.5f, &module.colorOverTrail.minColor.b},
        {26, 0.25f, 0.25f, &module.colorOverTrail.maxColor.a},
    };
    // The rows run on the same module in turn, so a later row for an index overwrites what an
    // earlier one left, as -0.5 does after 1.5 for the ratio.
    for (const auto& c : cases)
    {
        bindings.SetFloatValue(system, c.index, c.value);
        EXPECT_EQ(c.stored, *c.field) << c.index << " " << c.value;
        EXPECT_EQ(c.stored, bindings.GetFloatValue(system, c.index)) << c.index;
    }

    const struct
    {
        uint32_t index;
        bool* field;
    } switches[] = {{0, &module.enabled}, {5, &module.dieWithParticles}, {6, &module.sizeAffectsWidth},
                    {7, &module.sizeAffectsLifetime}, {8, &module.inheritParticleColor}};
    for (const auto& s : switches)
    {
        // A switch is animated as a float and counts as on by its magnitude: 0.0005 is near enough
        // to zero to be off, while -0.002 is on despite its sign. It then reads back as exactly 0
        // or 1, not as the number written.
        bindings.SetFloatValue(system, s.index, 0.0005f);
        EXPECT_FALSE(*s.field) << s.index;
        EXPECT_EQ(0.0f, bindings.GetFloatValue(system, s.index));
        bindings.SetFloatValue(system, s.index, -0.002f);
        EXPECT_TRUE(*s.field) << s.index;
        EXPECT_EQ(1.0f, bindings.GetFloatValue(system, s.index));
    }

    // The rebuilt form follows a written scalar, the clamp included.
    module.lifetime.Reset(kMinMaxCurveCurve, 0.5f);
    // 4 is clamped to 1, and the curve then gives 0.5 at its middle. An evaluation still built
    // from the old scalar 0.5, or from the raw 4, would give another value.
    bindings.SetFloatValue(system, 2, 4.0f);
    EXPECT_NEAR(0.5f, module.lifetime.Evaluate(0.5f, 0.0f), kTolerance);
    // Index 27 is one past the last entry: reading gives 0 and writing changes nothing. The loop
    // above left enabled true, so a write of 0 that landed on entry 0 would show.
    EXPECT_EQ(0.0f, bindings.GetFloatValue(system, 27));
    bindings.SetFloatValue(system, 27, 0.0f);
    EXPECT_TRUE(module.enabled);
}

// ---- the stage ----------------------------------------------------------------------------------------

TEST(TrailStage, ANewPointNeedsMoreThanTheMinimumDistanceFromTheNewest)
{
    // Steps and distances are multiples of 0.25, which floats hold exactly, so the case of a step
    // equal to the distance is a true tie. In the last row the particle is at 0, 0.5, 1, 1.5, 2,
    // 2.5: 0.5 is too near to 0, 1 is recorded, 1.5 is too near to 1, and 2 is recorded.
    const struct
    {
        const char* what;
        float minVertexDistance;
        float stepDistance;  // along x per step
        int steps;
        std::vector<float> recordedX;
    } cases[] = {
        {"distance 0, moving: every step", 0.0f, 0.5f, 4, {0.0f, 0.5f, 1.0f, 1.5f}},
        {"distance 0, at rest: the first point only", 0.0f, 0.0f, 4, {0.0f}},
        {"a step of exactly the distance is not above it", 0.5f, 0.5f, 5, {0.0f, 1.0f, 2.0f}},
        {"the distance is measured from the newest point", 0.75f, 0.5f, 6, {0.0f, 1.0f, 2.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TrailModule module = TrailRecording(c.minVertexDistance);
        ParticleStore store(kMemParticles);
        TrailFillStore(store, 1);
        TrailStageFrame frame;
        std::vector<float> times;
        for (int s = 0; s < c.steps; ++s)
        {
            // The position is set before the step because the stage records where the particle
            // stands at the call. With y and z constant, the distance is the x step alone.
            TrailPlace(store, 0, Vector3f(c.stepDistance * float(s), 1.0f, 2.0f));
            frame.Step(module, store, 0.25f);
        }
        const std::vector<Vector3f> points = TrailPointsOf(store, 0);
        ASSERT_EQ(c.recordedX.size(), points.size());
        for (size_t k = 0; k < points.size(); ++k)
        {
            EXPECT_EQ(c.recordedX[k], points[k].x) << k;
            EXPECT_EQ(1.0f, points[k].y);
        }
        // Each point carries the clock of its step, in recording order.
        const ParticleTrailRings& rings = store.trailRings;
        // Index 3 of a point is its time. Neighbours are taken through the modulo, as the newer of
        // two may sit at the start of the storage.
        for (uint64_t j = 1; j < rings.count[0]; ++j)
            EXPECT_LT(rings.GetPoint(0, (rings.oldest[0] + j - 1) % rings.maxPoints)[3], rings.GetPoint(0, (rings.oldest[0] + j) % rings.maxPoints)[3]);
        // The clock moves with each step, also with those that record no point; otherwise a
        // resting particle's points would never grow old.
        EXPECT_EQ(0.25f * float(c.steps), module.trailTime);
    }
}

TEST(TrailStage, PointsExpireOnceTheClockPassesTheirLifetimeTimesTheStartLifetime)
{
    // Lifetime 0.5 of a 4 s particle: 2 s; with its size, times the largest axis.
    const struct
    {
        const char* what;
        bool sizeAffectsLifetime;
        bool sizes3D;
        Vector3f size;
        float pointLifetime;
    } cases[] = {
        {"half of a 4 s life", false, false, Vector3f(3.0f, 1.0f, 1.0f), 2.0f},
        {"3D sizes (1, 3, 2) triple it", true, true, Vector3f(1.0f, 3.0f, 2.0f), 6.0f},
        {"without 3D sizes, x", true, false, Vector3f(1.5f, 5.0f, 5.0f), 3.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TrailModule module = TrailRecording(0.0f);
        module.lifetime.Reset(kMinMaxCurveScalar, 0.5f);
        module.sizeAffectsLifetime = c.sizeAffectsLifetime;
        ParticleStore store(kMemParticles);
        TrailFillStore(store, 1);
        if (c.sizes3D)
            store.Ensure3DSize();
        // Without 3D sizes just the x array is written, as y and z belong to the arrays that
        // Ensure3DSize asks for.
        for (int a = 0; a < (c.sizes3D ? 3 : 1); ++a)
            store.size[a][0] = c.size[a];
        TrailStageFrame frame;
        // At rest the particle keeps its one point until it expires; the same call records a new
        // one in its place.
        frame.Step(module, store, 0.25f);
        ASSERT_EQ(1u, store.trailRings.count[0]);
        float renewedAt = 0.0f;
        // 40 steps of 0.25 s make 10 s, beyond the longest lifetime of 6 s, so the loop ends by
        // finding the renewal; a point that never expires leaves renewedAt at 0 and fails the
        // check below.
        for (int s = 0; s < 40 && renewedAt == 0.0f; ++s)
        {
            frame.Step(module, store, 0.25f);
            ASSERT_EQ(1u, store.trailRings.count[0]);
            // The count stays 1 throughout, so the renewal shows in the time alone: the first
            // point was recorded at 0.25, and another time means another point.
            if (store.trailRings.GetPoint(0, store.trailRings.newest[0])[3] != 0.25f)
                renewedAt = module.trailTime;
        }
        // For a 2 s lifetime, the point of 0.25 is exactly 2 s old at 2.25 and still stays; at 2.5
        // it is older and goes. That is the extra 0.25 in the sum.
        EXPECT_EQ(0.25f + c.pointLifetime + 0.25f, renewedAt) << "the first step more than the lifetime past the point";
    }

    // A moving particle loses its oldest points first, its newest stay.
    TrailModule module = TrailRecording(0.0f);
    module.lifetime.Reset(kMinMaxCurveScalar, 0.25f);  // 1 s
    ParticleStore store(kMemParticles);
    TrailFillStore(store, 1);
    TrailStageFrame frame;
    for (int s = 0; s < 8; ++s)
    {
        TrailPlace(store, 0, Vector3f(float(s), 0.0f, 0.0f));
        frame.Step(module, store, 0.25f);
    }
    // The clock ends at 2.0 and the point at x = s was recorded at 0.25 x (s + 1). Points from
    // time 1.0 on remain, which are those with x from 3 to 7.
    const std::vector<Vector3f> points = TrailPointsOf(store, 0);
    ASSERT_EQ(5u, points.size()) << "points of the last 1 s, the one exactly 1 s old included";
    EXPECT_EQ(3.0f, points.front().x);
    EXPECT_EQ(7.0f, points.back().x);
}

TEST(TrailStage, WhoRecordsDependsOnTheSeedAloneAndADeadParticleRecordsNothing)
{
    constexpr size_t kCount = 1000;
    // The bounds for ratio 0.5 leave room for an uneven spread, but the seeds are fixed, so the
    // number chosen is the same on each run. Age 100 is the end of the life in percent.
    const struct
    {
        const char* what;
        float ratio;
        float age;
        size_t least;
        size_t most;
    } cases[] = {
        {"ratio 1: all", 1.0f, 10.0f, kCount, kCount},
        {"ratio 0: none", 0.0f, 10.0f, 0, 0},
        {"ratio 0.5: about half", 0.5f, 10.0f, 450, 550},
        {"a life that is over records nothing", 1.0f, 100.0f, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TrailModule module = TrailRecording(0.0f);
        module.ratio = c.ratio;
        ParticleStore store(kMemParticles);
        TrailFillStore(store, kCount);
        for (size_t i = 0; i < kCount; ++i)
            store.ageFraction[i] = c.age;
        TrailStageFrame frame;
        std::set<size_t> first;
        for (int s = 0; s < 3; ++s)
        {
            // Even at distance 0 a point needs some movement, so the particles shift by 1 between
            // steps; at rest their counts would stay at 1 and the check against s + 1 would fail.
            for (size_t i = 0; i < kCount; ++i)
                TrailPlace(store, i, Vector3f(0.0f, float(s), 0.0f));
            frame.Step(module, store, 0.1f);
            std::set<size_t> recording;
            for (size_t i = 0; i < kCount; ++i)
                if (store.trailRings.count[i] > 0)
                {
                    recording.insert(i);
                    EXPECT_EQ(uint64_t(s + 1), store.trailRings.count[i]) << "a chosen particle records every step";
                }
            if (s == 0)
                first = recording;
            // The choice must not change from step to step: a particle that dropped in and out of
            // the set would leave a trail with gaps.
            EXPECT_EQ(first, recording) << "the same particles every step";
        }
        EXPECT_GE(first.size(), c.least);
        EXPECT_LE(first.size(), c.most);
        // Recomputes the draw behind the choice from the particle's seed and the module's own
        // offset, and so ties the set to that value and not merely to its size.
        for (size_t i : first)
            EXPECT_LE(ParticleRandom01(store.randomSeed[i], TrailModule::kRatioRandomOffset), c.ratio);
    }
}

TEST(TrailStage, WorldSpacePointsOfALocalSimulationGoThroughTheEmitterMatrix)
{
    // The sine and cosine of 45 degrees, half the angle of the turn, as a quaternion needs. The
    // quarter turn takes (1, 2, 3) to (3, 2, -1), and the translation then gives (13, 2, -1).
    const float h = std::sqrt(0.5f);
    Matrix4x4f emitter;
    emitter.SetTRS(Vector3f(10.0f, 0.0f, 0.0f), Quaternionf(0.0f, h, 0.0f, h), Vector3f(1.0f, 1.0f, 1.0f));
    const Vector3f local(1.0f, 2.0f, 3.0f);
    const Vector3f world(13.0f, 2.0f, -1.0f);  // a quarter turn about y, then 10 along x
    const struct
    {
        const char* what;
        int32_t space;
        bool worldSpace;
        Vector3f expected;
    } cases[] = {
        {"local simulation, world-space trails", kParticleSimulationLocal, true, world},
        {"custom space, world-space trails", kParticleSimulationCustom, true, world},
        {"world simulation: positions as they are", kParticleSimulationWorld, true, local},
        {"local trails", kParticleSimulationLocal, false, local},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TrailModule module = TrailRecording(0.2f);
        module.worldSpace = c.worldSpace;
        ParticleStore store(kMemParticles);
        TrailFillStore(store, 1);
        TrailPlace(store, 0, local);
        TrailStageFrame frame;
        frame.settings.moveWithTransform = c.space;
        // The matrix is set for all rows, also where it must not be used, so a point converted by
        // mistake lands at 13 and not at 1.
        frame.state.simulationMatrix = emitter;
        frame.Step(module, store, 0.1f);
        ASSERT_EQ(1u, store.trailRings.count[0]);
        const Vector3f p = TrailPointAt(store, 0, store.trailRings.newest[0]);
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(c.expected[a], p[a], kTolerance) << a;
    }
}

TEST(TrailStage, AFullRingDoublesEveryRingKeepingThePointsInOrder)
{
    TrailModule module = TrailRecording(0.2f);
    ParticleStore store(kMemParticles);
    TrailFillStore(store, 3);
    // Refers to the ring object inside the store, so the reads after the step see the doubled
    // layout and not a copy of the old one.
    ParticleTrailRings& rings = store.trailRings;
    ASSERT_EQ(4u, rings.maxPoints);
    // Particle 0's ring is full and wrapped: its oldest point A sits at index 2, then B, C, D.
    const float xs[4] = {3.0f, 4.0f, 1.0f, 2.0f};  // ring indices 0 to 3
    for (uint64_t k = 0; k < 4; ++k)
    {
        float* point = rings.GetPoint(0, k);
        point[0] = xs[k];
        point[1] = point[2] = point[3] = 0.0f;
    }
    // The three fields have to agree, as the stage relies on them: newest is (oldest + count - 1)
    // % maxPoints, here (2 + 3) % 4 = 1.
    rings.oldest[0] = 2;
    rings.newest[0] = 1;
    rings.count[0] = 4;
    // Particle 1 holds two points and stays at its newest; particle 2 has none and records its first.
    for (uint64_t k = 0; k < 2; ++k)
    {
        float* point = rings.GetPoint(1, k);
        point[0] = 10.0f + float(k);
        point[1] = point[2] = point[3] = 0.0f;
    }
    rings.oldest[1] = 0;
    rings.newest[1] = 1;
    rings.count[1] = 2;
    // Particle 0 has its newest point at x = 4, so 5 is 1 away, above the 0.2 needed, and its full
    // ring must grow. Particle 1 stands on its newest point and records nothing, yet its ring must
    // survive the move, because maxPoints is shared by all rings.
    TrailPlace(store, 0, Vector3f(5.0f, 0.0f, 0.0f));
    TrailPlace(store, 1, Vector3f(11.0f, 0.0f, 0.0f));
    TrailPlace(store, 2, Vector3f(20.0f, 0.0f, 0.0f));

    TrailStageFrame frame;
    frame.Step(module, store, 0.1f);
    EXPECT_EQ(8u, rings.maxPoints);
    const std::vector<std::vector<float>> expected = {{1.0f, 2.0f, 3.0f, 4.0f, 5.0f}, {10.0f, 11.0f}, {20.0f}};
    for (size_t i = 0; i < 3; ++i)
    {
        const std::vector<Vector3f> points = TrailPointsOf(store, i);
        ASSERT_EQ(expected[i].size(), points.size()) << i;
        for (size_t k = 0; k < points.size(); ++k)
            EXPECT_EQ(expected[i][k], points[k].x) << i << " " << k;
    }
    // Growing also unwraps the ring: A to D move to indices 0 to 3 and the new point takes index
    // 4. Keeping the old indices under the new modulo of 8 would read 2, 3, 4, 5, 6 instead.
    EXPECT_EQ(0u, rings.oldest[0]);
    EXPECT_EQ(4u, rings.newest[0]);
    EXPECT_EQ(0.1f, rings.GetPoint(0, 4)[3]);
}

TEST(TrailStage, APendingResetEmptiesEveryRingAndOnlyTheSystemsOwnStepsMoveTheClock)
{
    TrailModule module = TrailRecording(0.0f);
    ParticleStore store(kMemParticles);
    TrailFillStore(store, 8);
    TrailStageFrame frame;
    // Leaves each ring with points of the times 0.5, 1.0 and 1.5, at z = 0, 1 and 2.
    for (int s = 0; s < 3; ++s)
    {
        for (size_t i = 0; i < 8; ++i)
            TrailPlace(store, i, Vector3f(0.0f, 0.0f, float(s)));
        frame.Step(module, store, 0.5f);
    }
    ASSERT_EQ(3u, store.trailRings.count[0]);

    // A pass over particles a parent's sub-emitter just added (from slot 4) steps them alone:
    // the older points keep their age, while the new ones record.
    module.lifetime.Reset(kMinMaxCurveScalar, 0.25f);  // 1 s: the oldest point (0.5) is due after 1.5
    for (size_t i = 4; i < 8; ++i)
        TrailPlace(store, i, Vector3f(0.0f, 0.0f, 9.0f));
    // Four passes of 0.5 s would take the clock to 3.5 and expire the older points if they moved
    // it. At 1.5 the oldest point is exactly 1 s old and stays. Slots 4 to 7 gain a single point,
    // 3 + 1 = 4, since they rest at z = 9 after the first pass.
    for (int s = 0; s < 4; ++s)
        frame.Step(module, store, 0.5f, 4);
    EXPECT_EQ(1.5f, module.trailTime);
    EXPECT_EQ(3u, store.trailRings.count[0]);
    EXPECT_EQ(4u, store.trailRings.count[4]);

    // A reset empties every ring before this call's points are recorded, then clears itself.
    module.trailResetPending = true;
    // An ordinary step to 2.0 would drop just the points older than 1 s and keep later ones. The
    // reset leaves one point each, stamped 2.0, even though no particle has moved since: an empty
    // ring takes its first point whatever the distance.
    frame.Step(module, store, 0.5f);
    EXPECT_FALSE(module.trailResetPending);
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(1u, store.trailRings.count[i]) << i;
        EXPECT_EQ(2.0f, store.trailRings.GetPoint(i, store.trailRings.newest[i])[3]);
    }
}

// ---- the system's side --------------------------------------------------------------------------------

TEST_F(TrailSystemTest, TheSystemKeepsWhatTheModuleNeedsAndPredictsNoBoundsWhileItRecords)
{
    // Rings go with an enabled per-particle trail, the extra array with enabled ribbons split by
    // sub-emitter, and sizes every step with rings whose lifetime depends on size. Procedural
    // support is lost exactly in the rows that have rings, because recorded points cannot be
    // worked out from the time alone.
    const struct
    {
        const char* what;
        bool enabled;
        int32_t mode;
        bool sizeAffectsLifetime;
        bool split;
        bool rings;
        bool extra;
        bool sizesEveryStep;
        bool procedural;
    } cases[] = {
        {"off", false, 0, false, false, false, false, false, true},
        {"per particle", true, 0, false, false, true, false, false, false},
        {"ribbons", true, 1, false, false, false, false, false, true},
        {"per particle, size affects lifetime", true, 0, true, false, true, false, true, false},
        {"off, size affects lifetime", false, 0, true, false, false, false, false, true},
        {"ribbons split by sub-emitter", true, 1, false, true, false, true, false, true},
        {"off, split", false, 1, false, true, false, false, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ParticleSystem& system = StartedSystem();
        TrailModule& trail = system.GetModules().trail;
        trail.enabled = c.enabled;
        trail.mode = c.mode;
        trail.sizeAffectsLifetime = c.sizeAffectsLifetime;
        trail.splitSubEmitterRibbons = c.split;
        // The arrays and the answers below follow from the module's settings, so this has to come
        // after the four assignments.
        EnsureArraysForModules(system);
        EXPECT_EQ(c.rings, system.GetStore().hasTrailData);
        EXPECT_EQ(c.extra, system.GetStore().hasTrailExtra);
        EXPECT_EQ(c.sizesEveryStep, NeedsSizesEveryStep(system));
        EXPECT_EQ(c.procedural, ComputeSupportsProcedural(system));
    }
}

TEST_F(TrailSystemTest, AnUpdateRecordsTrailsSumsTheirVerticesAndBoundsTheirOldestPoints)
{
    ParticleSystem& system = StartedSystem();
    ParticleModuleBlock& modules = system.GetModules();
    modules.initial.startLifetime.Reset(kMinMaxCurveScalar, 2.0f);
    modules.initial.startSpeed.Reset(kMinMaxCurveScalar, 5.0f);
    modules.initial.gravityModifier.Reset(kMinMaxCurveScalar, 0.0f);
    // 20 per second over 40 steps of 0.02 s give about 16 particles, and with a 2 s life none dies
    // within the 0.8 s. No gravity keeps them flying straight, so a trail's oldest point is its
    // farthest back.
    modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 20.0f);
    TrailModule& trail = modules.trail;
    trail.enabled = true;
    trail.ratio = 0.5f;
    // The answer turned false when the trail was enabled, so the copy in the state is worked out
    // again before the first update.
    system.GetState().supportsProcedural = ComputeSupportsProcedural(system);
    for (int f = 0; f < 40; ++f)
        RunSimulationUpdate(system, 0.02f, kParticleUpdateFixedSteps);

    const ParticleStore& store = system.GetStore();
    const ParticleTrailRings& rings = store.trailRings;
    ASSERT_GT(store.GetParticleCount(), 5u);
    uint64_t vertices = 0;
    size_t withPoints = 0;
    const PlaybackState& state = system.GetState();
    for (size_t i = 0; i < store.GetParticleCount(); ++i)
    {
        if (rings.count[i] == 0)
            continue;
        ++withPoints;
        // Two vertices for each point and four more per trail, so a ring of 10 points counts 24. A
        // particle without points adds nothing, not even the four. The geometry reserves from this
        // sum, so the two must keep the same formula.
        vertices += 2 * rings.count[i] + 4;
        // Each point is a recorded position of the particle, which flies along z.
        const Vector3f oldest = TrailPointAt(store, i, rings.oldest[i]);
        EXPECT_LE(oldest.z, store.position[2][i]);
        // The bounds hold the three minima first and the three maxima after them, so index 2 is
        // the lowest z. The box must reach back to the tail, not just to the particle.
        EXPECT_GE(oldest.z, state.bounds[2]);
    }
    EXPECT_GT(withPoints, 0u);
    EXPECT_LT(withPoints, store.GetParticleCount()) << "ratio 0.5 leaves some without trails";
    EXPECT_EQ(vertices, rings.vertexTotal);

    // In ribbon mode (and while off) the rings are emptied and nothing is reserved.
    trail.mode = kParticleTrailRibbon;
    RunSimulationUpdate(system, 0.02f, kParticleUpdateFixedSteps);
    EXPECT_EQ(0u, rings.vertexTotal);
    // Goes over the whole ring array and not just the living particles, as a slot taken later must
    // not find old points in it.
    for (size_t i = 0; i < rings.count.size(); ++i)
        EXPECT_EQ(0u, rings.count[i]) << i;
    trail.mode = kParticleTrailPerParticle;
    RunSimulationUpdate(system, 0.02f, kParticleUpdateFixedSteps);
    EXPECT_GT(rings.vertexTotal, 0u);
    // A single update can record one point at most, and particles outside the ratio have none,
    // hence at most 1 and not exactly 1.
    for (size_t i = 0; i < store.GetParticleCount(); ++i)
        EXPECT_LE(rings.count[i], 1u) << "the points of before the switch are gone";
}

TEST_F(TrailSystemTest, TheBoundsTakeTheOldestPointInTheSimulationSpace)
{
    const struct
    {
        const char* what;
        bool worldSpace;
        Vector3f oldest;     // as recorded
        Vector3f inBox;      // where the box must reach
    } cases[] = {
        {"local points", false, Vector3f(0.0f, 0.0f, -5.0f), Vector3f(0.0f, 0.0f, -5.0f)},
        {"world points of a local simulation", true, Vector3f(100.0f, 0.0f, -5.0f), Vector3f(0.0f, 0.0f, -5.0f)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ParticleSystem& system = StartedSystem();
        // Tiny sizes keep the margin that a particle adds to the box small, so the limits of 1
        // unit below show where the point itself was put.
        system.GetModules().initial.startSize.Reset(kMinMaxCurveScalar, 0.01f);
        TrailModule& trail = system.GetModules().trail;
        trail.enabled = true;
        trail.worldSpace = c.worldSpace;
        PlaybackState& state = system.GetState();
        // A recording trail rules procedural support out. The flag is set by hand to match, as
        // this test calls UpdateBounds without a full update.
        state.supportsProcedural = false;
        // The two matrices must stay inverse to each other. The world point at x = 100 comes back
        // to x = 0; taken as it is, it would push the box's largest x to 100 and fail the check
        // against 1.
        state.simulationMatrix.SetTranslate(Vector3f(100.0f, 0.0f, 0.0f));
        state.worldToSimulation.SetTranslate(Vector3f(-100.0f, 0.0f, 0.0f));
        ParticleStore& store = system.GetStore();
        TrailFillStore(store, 1);
        store.size[0][0] = 0.01f;
        // Builds a one-point ring by hand: with a count of 1, oldest and newest are the same
        // index.
        store.trailRings.count[0] = 1;
        store.trailRings.oldest[0] = 0;
        store.trailRings.newest[0] = 0;
        float* point = store.trailRings.GetPoint(0, 0);
        for (int a = 0; a < 3; ++a)
            point[a] = c.oldest[a];
        UpdateBounds(system);
        EXPECT_LE(state.bounds[2], c.inBox.z);
        EXPECT_GE(state.bounds[2], c.inBox.z - 1.0f);
        EXPECT_LT(state.bounds[3], 1.0f) << "no world point in the local box";
        EXPECT_GE(state.bounds[5], 0.0f);
    }
}

TEST_F(TrailSystemTest, WithoutDieWithParticlesADeadParticleStaysStillUntilItsLastPointHasExpired)
{
    // One particle of a 0.5 s life flying at 2 per second; its points live 0.25 s. Its death
    // sub-emitter (a burst of 2) fires when it is removed.
    for (bool dieWithParticles : {true, false})
    {
        SCOPED_TRACE(dieWithParticles ? "dies with its particle" : "outlives it");
        ParticleSystem& parent = StartedSystem();
        ParticleModuleBlock& modules = parent.GetModules();
        modules.initial.startLifetime.Reset(kMinMaxCurveScalar, 0.5f);
        modules.initial.startSpeed.Reset(kMinMaxCurveScalar, 2.0f);
        modules.initial.gravityModifier.Reset(kMinMaxCurveScalar, 0.0f);
        // No steady emission and a single burst of one, so the parent holds one particle and an
        // empty store means that this particle was removed.
        modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        modules.emission.m_BurstCount = 1;
        modules.emission.m_Bursts[0].Reset();
        modules.emission.m_Bursts[0].countCurve.Reset(kMinMaxCurveScalar, 1.0f);
        TrailModule& trail = modules.trail;
        trail.enabled = true;
        trail.minVertexDistance = 0.0f;
        // A share of the particle's own life: 0.5 of 0.5 s is 0.25 s.
        trail.lifetime.Reset(kMinMaxCurveScalar, 0.5f);
        trail.dieWithParticles = dieWithParticles;

        ParticleSystem& child = *NewParticleSystem("Child", nullptr, false);
        StartSimulation(child, 11);
        ParticleModuleBlock& childModules = child.GetModules();
        childModules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        childModules.emission.m_BurstCount = 1;
        childModules.emission.m_Bursts[0].Reset();
        childModules.emission.m_Bursts[0].countCurve.Reset(kMinMaxCurveScalar, 2.0f);
        // 10 s outlasts the loop's 1.2 s at most, so the two children are still there to be
        // counted at the end.
        childModules.initial.startLifetime.Reset(kMinMaxCurveScalar, 10.0f);

        float diedAt = -1.0f;
        Vector3f restingAt(0.0f, 0.0f, 0.0f);
        bool emptied = false;
        for (int f = 1; f <= 60 && diedAt < 0.0f; ++f)
        {
            ParticleUpdateContext context;
            BuildUpdateContext(context, parent, 0.02f);
            // The context holds a pointer to this local entry, so the entry has to stay in scope
            // until the update has returned. A context is built for each step and destroyed after
            // it.
            ParticleSubEmitterEntry entry{0u, &child, nullptr};
            context.subEmittersOfKind[kSubEmitterDeath] = &entry;
            context.subEmitterCountOfKind[kSubEmitterDeath] = 1;
            UpdateParticleSystem(context, kParticleUpdateFixedSteps);
            DestroyUpdateContext(context);
            const ParticleStore& store = parent.GetStore();
            const float t = 0.02f * float(f);
            // Relies on the burst coming out in the first update; a store still empty then would
            // be taken for the removal, at 0.02 s.
            if (store.GetParticleCount() == 0)
            {
                diedAt = t;
                break;
            }
            // As long as the particle is in the store, past its life or not, the death sub-emitter
            // must stay silent: it goes with the removal and not with the end of the life.
            EXPECT_EQ(0u, child.GetStore().GetParticleCount()) << t;
            if (store.ageFraction[0] > 100.0f)
            {
                // Past its life it no longer moves, and holds points.
                const Vector3f p(store.position[0][0], store.position[1][0], store.position[2][0]);
                // The zero vector stands for not set yet. After 0.5 s at 2 per second the particle
                // is about 1 unit along, so its resting place is not mistaken for it.
                if (restingAt == Vector3f(0.0f, 0.0f, 0.0f))
                    restingAt = p;
                EXPECT_EQ(restingAt, p) << t;
                // The step whose trail stage drops the last point is its last one.
                EXPECT_FALSE(emptied) << "kept a step after its trail was empty, " << t;
                // Set after the check, so one sighting with an empty ring is allowed and a second
                // one fails.
                emptied = store.trailRings.count[0] == 0;
            }
        }
        EXPECT_EQ(2u, child.GetStore().GetParticleCount()) << "the death sub-emitter fired at the removal";
        // The tolerance is about one step, as summing 0.02 in floats may end the 0.5 s life a step
        // sooner or later.
        if (dieWithParticles)
            EXPECT_NEAR(0.52f, diedAt, 0.021f);
        else
        {
            // The last point was recorded just before the end of the life, and lives 0.25 s.
            EXPECT_GT(diedAt, 0.74f);
            // The room above 0.75 is for whole steps: one for the clock to pass the last point's
            // lifetime, and one more for the removal that follows the emptied ring.
            EXPECT_LT(diedAt, 0.81f);
        }
    }
}

}  // namespace trail_module_tests
