// The velocity limit and drag module and the custom data module: their stored forms and resets,
// the limit and drag stages on small stores, the spaces of per-axis limits, the data streams, the
// animated properties, and both modules inside a system update.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Modules/ParticleSystem/Core/ParticleSimulation.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/ClampVelocityModule.h"
#include "Modules/ParticleSystem/ParticleModules/CustomDataModule.h"
#include "Modules/ParticleSystem/ParticleModules/ModuleCurveSampler.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Modules/ParticleSystem/Tests/GradientTransferTestSupport.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/ParticleSystem/Tests/SimulationTestSupport.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Random.h"

namespace limit_and_data_tests
{

namespace
{
    // An absolute margin for results that pass through arithmetic. Values that should arrive
    // untouched, such as resets, clamps and stored fields, are compared exactly instead.
    constexpr float kTolerance = 1e-4f;

    // A store of n particles at rest, start size 1, age 50 %, distinct seeds.
    void FillStore(ParticleStore& store, size_t n)
    {
        // The seeds have to differ between particles because later tests compare random draws from
        // one particle to the next, and equal seeds would give equal draws.
        ParticleRestFill fill;
        fill.seedBase = 977;
        fill.seedStep = 31;
        FillParticlesAtRest(store, n, fill);
    }

    // The limit and drag stages judge a particle by this sum but correct only the plain velocity,
    // so a test that read one part alone would miss what the module promises.
    Vector3f TotalOf(const ParticleStore& store, size_t i)
    {
        return Vector3f(store.velocity[0][i] + store.animatedVelocity[0][i], store.velocity[1][i] + store.animatedVelocity[1][i],
                        store.velocity[2][i] + store.animatedVelocity[2][i]);
    }

    // Both parts are overwritten together, so nothing is left from the fill or an earlier case.
    // Index i has to be below the particle count, since the arrays are indexed directly.
    void SetVelocity(ParticleStore& store, size_t i, const Vector3f& velocity, const Vector3f& animated)
    {
        for (int c = 0; c < 3; ++c)
        {
            store.velocity[c][i] = velocity[c];
            store.animatedVelocity[c][i] = animated[c];
        }
    }

    // One limit stage with a local simulation and identity matrices.
    void RunLimit(const ClampVelocityModule& module, ParticleStore& store, float dt)
    {
        // Settings and state are built afresh for each call, so repeated calls on one store share
        // nothing but the particles. The test of two half steps depends on that.
        PlaybackSettings settings(kMemParticles);
        PlaybackState state(kMemParticles);
        // The update takes one step length per lane of a group of four. Four equal entries give
        // each particle the same dt, whatever its place in the group.
        const float steps[4] = {dt, dt, dt, dt};
        module.Update(settings, state, store, 0, store.GetParticleCount(), steps);
    }
}

TEST(ParticleRandomOutputs, TheFirstOutputIsTheParticleRandomValueAndTheNextContinueTheGenerator)
{
    // Both ends of the 32-bit range are included because the offset is added to the seed, and at
    // the top the sum can wrap around.
    for (uint32_t seed : {0u, 1u, 977u, 0xFFFFFFFFu})
    {
        float outputs[3];
        ModuleRandomOutputs(seed, ClampVelocityModule::kLimitRandomOffset, outputs, 3);
        EXPECT_EQ(ParticleRandom01(seed, ClampVelocityModule::kLimitRandomOffset), outputs[0]) << seed;
        // The sequence is rebuilt by hand from the same starting seed. Two outputs are thrown away
        // so that the next one is the third, which has to equal outputs[2] bit for bit.
        Random generator(seed + ClampVelocityModule::kLimitRandomOffset);
        generator.Get();
        generator.Get();
        EXPECT_EQ(ParticleRandomBitsTo01(generator.Get()), outputs[2]) << seed;
        // Catches a fill that repeats the first value, which would give two axes of a particle the
        // same random limit.
        EXPECT_NE(outputs[0], outputs[1]);
    }
}

TEST(ClampVelocityModule, DefaultsResetAndTheStoredFormWithItsClamps)
{
    ClampVelocityModule module(kMemParticles);
    EXPECT_FALSE(module.enabled);
    for (const MinMaxCurve* limit : {&module.x, &module.y, &module.z, &module.magnitude})
    {
        EXPECT_EQ(kMinMaxCurveScalar, limit->GetMode());
        EXPECT_EQ(1.0f, limit->scalar);
    }
    EXPECT_EQ(0.0f, module.drag.scalar);
    EXPECT_TRUE(module.multiplyDragByParticleSize);
    EXPECT_TRUE(module.multiplyDragByParticleVelocity);

    // Reset keeps a changed limit and returns the drag and the switches to their defaults.
    module.x.Reset(kMinMaxCurveScalar, 4.0f);
    // The mode is changed as well as the value, so the checks after the reset can tell a full
    // return to a constant of 0 from one that just clears the number.
    module.drag.Reset(kMinMaxCurveTwoScalars, 3.0f);
    module.dampen = 0.5f;
    module.separateAxis = true;
    module.multiplyDragByParticleSize = false;
    module.Reset();
    EXPECT_EQ(4.0f, module.x.scalar);
    EXPECT_EQ(kMinMaxCurveScalar, module.drag.GetMode());
    EXPECT_EQ(0.0f, module.drag.scalar);
    EXPECT_EQ(0.0f, module.drag.minScalar);
    EXPECT_EQ(0.0f, module.dampen);
    EXPECT_FALSE(module.separateAxis);
    EXPECT_TRUE(module.multiplyDragByParticleSize);

    TypeTree tree;
    // The layout is generated once here and serves twice: for the check of names and types, and
    // for the read by tree further down.
    GenerateTypeTreeOf(module, tree);
    const char* const names[] = {"enabled", "x", "y", "z", "magnitude", "separateAxis", "inWorldSpace", "multiplyDragByParticleSize",
                                 "multiplyDragByParticleVelocity", "dampen", "drag"};
    const char* const types[] = {"bool", "MinMaxCurve", "MinMaxCurve", "MinMaxCurve", "MinMaxCurve", "bool", "bool", "bool", "bool", "float",
                                 "MinMaxCurve"};
    // The two arrays run in parallel and in stored order, so a new field needs an entry at the
    // same place in both and a higher count here.
    ExpectTreeChildren(tree.Root(), names, types, 11);
    // This is the last of four bools in a row and the float dampen comes next. The flag on it asks
    // for padding after the run, so the float starts on an aligned position.
    EXPECT_NE(0u, tree.Root().FindChild("multiplyDragByParticleVelocity").GetNode().m_MetaFlag & kMetaFlagAlignBytes);

    // Out-of-range values are written as held and read back clamped; the writer is clamped after.
    module.enabled = true;
    module.separateAxis = true;
    module.multiplyDragByParticleVelocity = false;
    // Both ends of the range are put below zero, so a clamp that looked at the scalar alone would
    // leave minScalar at -1 and be noticed.
    module.y.Reset(kMinMaxCurveTwoScalars, -2.0f);
    module.y.minScalar = -1.0f;
    module.magnitude.Reset(kMinMaxCurveScalar, 2.5f);
    module.dampen = 3.0f;
    module.drag.Reset(kMinMaxCurveScalar, 200000.0f);
    // The bytes carry the raw values, such as 3.0 for dampen. The two readers below therefore
    // prove the clamp on loading, instead of receiving numbers that were already in range.
    const dynamic_array<uint8_t> bytes = gradienttest::WriteStreamed(module);
    EXPECT_EQ(1.0f, module.dampen);
    EXPECT_EQ(0.0f, module.y.scalar);
    ClampVelocityModule streamed(kMemParticles);
    // The count of bytes read has to match the count written, which shows that reader and writer
    // agree on fields and padding down to the end.
    EXPECT_EQ(int64_t(bytes.size()), gradienttest::ReadStreamed(streamed, bytes));
    ClampVelocityModule safe(kMemParticles);
    // The second way in takes the type tree along with the bytes. It has to clamp just as the
    // plain read does, so both results go through the same checks.
    SafeReadStored(safe, tree, bytes);
    for (const ClampVelocityModule* m : {&streamed, &safe})
    {
        EXPECT_TRUE(m->enabled);
        EXPECT_TRUE(m->separateAxis);
        EXPECT_FALSE(m->inWorldSpace);
        EXPECT_FALSE(m->multiplyDragByParticleVelocity);
        EXPECT_EQ(kMinMaxCurveTwoScalars, m->y.GetMode());
        EXPECT_EQ(0.0f, m->y.scalar);
        EXPECT_EQ(0.0f, m->y.minScalar);
        EXPECT_EQ(2.5f, m->magnitude.scalar);
        EXPECT_EQ(1.0f, m->dampen);
        // Drag is held to a range that ends at 100000, so the stored 200000 comes back as half of
        // that.
        EXPECT_EQ(100000.0f, m->drag.scalar);
    }
}

TEST(ClampVelocityModule, TheLimitPullsTheExcessBackByTheDampeningOfTheStep)
{
    // The expected speeds fit limit + excess * (1 - dampen)^(30 * dt). For 10 over 4 with 0.5 and
    // 1/30 s the excess of 6 is halved once, giving 4 + 3 = 7. With dampen 1 nothing of the excess
    // is left after a step above 0, however short, while a step of 0 keeps all of it.
    const struct
    {
        const char* what;
        bool separateAxis;
        float dampen;
        float dt;
        float limit;
        float speed;     // along x, split between velocity and animated velocity
        float expected;  // total speed afterwards
    } cases[] = {
        {"dampen 0 leaves the speed over the limit", false, 0.0f, 0.1f, 4.0f, 10.0f, 10.0f},
        {"dampen 1 snaps the speed to the limit", false, 1.0f, 0.001f, 4.0f, 10.0f, 4.0f},
        {"a step of 0 changes nothing", false, 1.0f, 0.0f, 4.0f, 10.0f, 10.0f},
        {"0.5 over 1/30 s takes 10 over 4 to 7", false, 0.5f, 1.0f / 30.0f, 4.0f, 10.0f, 7.0f},
        {"a speed exactly at the limit is kept", false, 1.0f, 0.1f, 4.0f, 4.0f, 4.0f},
        {"below the limit nothing changes", false, 1.0f, 0.1f, 4.0f, 3.0f, 3.0f},
        {"per axis, dampen 1 snaps the component", true, 1.0f, 0.1f, 4.0f, -10.0f, -4.0f},
        {"per axis, 0.5 over 1/30 s", true, 0.5f, 1.0f / 30.0f, 4.0f, 10.0f, 7.0f},
        {"per axis, exactly at the limit", true, 1.0f, 0.1f, 4.0f, -4.0f, -4.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClampVelocityModule module(kMemParticles);
        module.separateAxis = c.separateAxis;
        module.dampen = c.dampen;
        // The limit goes into both x and magnitude, so one table serves both paths and
        // separateAxis picks which is read. The y and z limits stay at 1 and have no effect,
        // because those components are zero.
        module.x.Reset(kMinMaxCurveScalar, c.limit);
        module.magnitude.Reset(kMinMaxCurveScalar, c.limit);
        ParticleStore store(kMemParticles);
        FillStore(store, 1);
        // A quarter of the speed sits in the animated part, so the limit has to look at the sum.
        // In the snap from 10 to 4 the animated 2.5 stays, and velocity has to fall from 7.5 to
        // 1.5.
        const Vector3f animated(0.25f * c.speed, 0.0f, 0.0f);
        SetVelocity(store, 0, Vector3f(0.75f * c.speed, 0.0f, 0.0f), animated);
        RunLimit(module, store, c.dt);
        EXPECT_NEAR(c.expected, TotalOf(store, 0).x, kTolerance);
        // The animated velocity is never written.
        EXPECT_EQ(animated.x, store.animatedVelocity[0][0]);
    }

    // Each lane has its own step (particles born within a step): lane k of a group of four takes
    // step k, also for a range that starts at a later group.
    {
        ClampVelocityModule lanes(kMemParticles);
        lanes.dampen = 0.5f;
        lanes.magnitude.Reset(kMinMaxCurveScalar, 4.0f);
        ParticleStore store(kMemParticles);
        // Eight particles make two groups of four. The update below covers the second group, and
        // the first serves as a control.
        FillStore(store, 8);
        for (size_t i = 0; i < 8; ++i)
            SetVelocity(store, i, Vector3f(10.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        PlaybackSettings settings(kMemParticles);
        PlaybackState state(kMemParticles);
        // Lanes 0 and 2 have no time to pass and keep 10. Lane 1 halves the excess of 6 once and
        // ends at 7; lane 3 has twice the step, halves it twice to 1.5 and ends at 5.5.
        const float steps[4] = {0.0f, 1.0f / 30.0f, 0.0f, 2.0f / 30.0f};
        lanes.Update(settings, state, store, 4, 8, steps);
        // The first four entries stay at 10 because they lie before the range. Particles 1 and 3
        // would show 7 and 5.5 if the start of the range were ignored.
        const float expected[8] = {10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 7.0f, 10.0f, 5.5f};
        for (size_t i = 0; i < 8; ++i)
            EXPECT_NEAR(expected[i], store.velocity[0][i], kTolerance) << i;
    }

    // Two half steps remove what one whole step does, along the direction of the velocity.
    ClampVelocityModule module(kMemParticles);
    // The kept share multiplies over steps: 0.7^3 = 0.343 for 0.1 s, and 0.7^1.5 twice gives the
    // same. A dampening applied once per call, without regard to dt, would make the result depend
    // on the frame rate.
    module.dampen = 0.3f;
    module.magnitude.Reset(kMinMaxCurveScalar, 2.0f);
    ParticleStore whole(kMemParticles);
    ParticleStore halves(kMemParticles);
    for (ParticleStore* store : {&whole, &halves})
    {
        FillStore(*store, 1);
        // The total is (3, 4, 12), of length 13, with the 12 held in the animated part. The excess
        // over 2 is 11, so one step of 0.1 s leaves about 2 + 11 * 0.343 = 5.77.
        SetVelocity(*store, 0, Vector3f(3.0f, 4.0f, 0.0f), Vector3f(0.0f, 0.0f, 12.0f));
    }
    RunLimit(module, whole, 0.1f);
    RunLimit(module, halves, 0.05f);
    RunLimit(module, halves, 0.05f);
    const Vector3f a = TotalOf(whole, 0);
    const Vector3f b = TotalOf(halves, 0);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(a[c], b[c], kTolerance) << c;
    // The cross product of parallel vectors is zero, so this holds if the three components were
    // scaled by one common factor.
    EXPECT_NEAR(0.0f, Magnitude(Cross(a, Vector3f(3.0f, 4.0f, 12.0f))), kTolerance) << "the direction is kept";
    // An untouched velocity would pass the checks above as well, so this one makes sure that the
    // limit acted.
    EXPECT_LT(Magnitude(a), 13.0f);
}

TEST(ClampVelocityModule, EachAxisLimitIsReadByItsOwnCurveMode)
{
    // x a curve, y a constant (which holds no curve), z two constants; then x a constant with y and
    // z curves. At half life the ramps give half their scale.
    const struct
    {
        int xMode;
        int yMode;
        int zMode;
        Vector3f limits;
    } cases[] = {
        {kMinMaxCurveCurve, kMinMaxCurveScalar, kMinMaxCurveTwoScalars, Vector3f(2.0f, 3.0f, 5.0f)},
        {kMinMaxCurveScalar, kMinMaxCurveCurve, kMinMaxCurveTwoCurves, Vector3f(4.0f, 3.0f, 5.0f)},
        {kMinMaxCurveTwoScalars, kMinMaxCurveScalar, kMinMaxCurveCurve, Vector3f(6.0f, 3.0f, 5.0f)},
    };
    // Each mode is set up to give a known limit at age 50 %, with no influence from the random
    // draw: a pair of ramps is equal at both ends, and so is a pair of constants.
    auto setAxis = [](MinMaxCurve& curve, int mode, float constant, float rampScale) {
        if (mode == kMinMaxCurveCurve || mode == kMinMaxCurveTwoCurves)
            curve.Reset(mode, rampScale);  // both ramps 0 to 1 times the scale
        else
        {
            curve.Reset(mode, constant);   // two constants with equal ends
            curve.minScalar = constant;
        }
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.xMode << c.yMode << c.zMode);
        ClampVelocityModule module(kMemParticles);
        module.separateAxis = true;
        module.dampen = 1.0f;
        // The ramp gets twice the wanted limit because it is read half way: for a limit of 2 it
        // runs from 0 to 4 and gives 0.5 * 4 = 2.
        setAxis(module.x, c.xMode, c.limits.x, 2.0f * c.limits.x);
        setAxis(module.y, c.yMode, c.limits.y, 2.0f * c.limits.y);
        setAxis(module.z, c.zMode, c.limits.z, 2.0f * c.limits.z);
        ParticleStore store(kMemParticles);
        // Six particles fill one group of four and half of another, so a group that is only partly
        // occupied is covered too.
        FillStore(store, 6);
        for (size_t i = 0; i < 6; ++i)
            SetVelocity(store, i, Vector3f(20.0f, -20.0f, 20.0f), Vector3f(1.0f, 1.0f, 1.0f));
        RunLimit(module, store, 0.1f);
        for (size_t i = 0; i < 6; ++i)
        {
            const Vector3f total = TotalOf(store, i);
            EXPECT_NEAR(c.limits.x, total.x, kTolerance) << i;
            EXPECT_NEAR(-c.limits.y, total.y, kTolerance) << i;
            EXPECT_NEAR(c.limits.z, total.z, kTolerance) << i;
        }
    }

    // Two constants per axis draw per particle from one generator: x, y and z take its first three
    // outputs.
    ClampVelocityModule module(kMemParticles);
    module.separateAxis = true;
    module.dampen = 1.0f;
    for (MinMaxCurve* axis : {&module.x, &module.y, &module.z})
    {
        // Limits between 1 and 2 lie well below the speed of 9. With dampen 1 each component is
        // snapped to its limit, so the velocity afterwards shows the drawn limit itself.
        axis->Reset(kMinMaxCurveTwoScalars, 2.0f);
        axis->minScalar = 1.0f;
    }
    ParticleStore store(kMemParticles);
    FillStore(store, 3);
    for (size_t i = 0; i < 3; ++i)
        SetVelocity(store, i, Vector3f(9.0f, 9.0f, 9.0f), Vector3f(0.0f, 0.0f, 0.0f));
    RunLimit(module, store, 0.1f);
    for (size_t i = 0; i < 3; ++i)
    {
        float r[3];
        // Axis a of a particle should end at 1 + r[a]. Reading one output for all axes, or taking
        // them in another order, would put a component at the wrong value.
        ModuleRandomOutputs(store.randomSeed[i], ClampVelocityModule::kLimitRandomOffset, r, 3);
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(1.0f + r[a], store.velocity[a][i], kTolerance) << i << a;
    }
}

TEST(ClampVelocityModule, PerAxisLimitsInTheOtherSpaceConvertTheTotalVelocityBothWays)
{
    // The emitter turned 45 degrees about z and scaled by 2. Limits of the emitter's axes on a
    // world system, and world limits on a local system: the limited total is the module-space clamp
    // brought back, and velocity + animated velocity is that total.
    Matrix4x4f simulation;
    // A quaternion takes half the angle, hence 0.125 pi for 45 degrees. The scale of 2 makes
    // lengths differ between the spaces as well as directions, so a conversion by rotation alone
    // would miss the expected values.
    simulation.SetTRS(Vector3f(5.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, std::sin(0.125f * 3.14159265f), std::cos(0.125f * 3.14159265f)), Vector3f(2.0f, 2.0f, 2.0f));
    Matrix4x4f inverse;
    ASSERT_TRUE(InvertAffineMatrix4x4(simulation, inverse));
    // Just the x limit binds. The total (2, 3, 0.5) has x of about 1.77 in the emitter's axes and
    // about -1.41 in the world's, so the two passes clamp at +0.5 and at -0.5, while y and z stay
    // far below 100.
    const Vector3f limits(0.5f, 100.0f, 100.0f);
    const Vector3f velocity(3.0f, 1.0f, 0.5f);
    const Vector3f animated(-1.0f, 2.0f, 0.0f);
    for (bool worldSystem : {true, false})
    {
        SCOPED_TRACE(worldSystem ? "world system, local limits" : "local system, world limits");
        ClampVelocityModule module(kMemParticles);
        module.separateAxis = true;
        // The limits are put in the space the system does not simulate in, so neither pass can
        // succeed without a conversion.
        module.inWorldSpace = !worldSystem;
        module.dampen = 1.0f;
        module.x.Reset(kMinMaxCurveScalar, limits.x);
        module.y.Reset(kMinMaxCurveScalar, limits.y);
        module.z.Reset(kMinMaxCurveScalar, limits.z);
        PlaybackSettings settings(kMemParticles);
        settings.moveWithTransform = worldSystem ? kParticleSimulationWorld : kParticleSimulationLocal;
        PlaybackState state(kMemParticles);
        state.simulationMatrix = simulation;
        state.worldToSimulation = inverse;
        ParticleStore store(kMemParticles);
        FillStore(store, 1);
        SetVelocity(store, 0, velocity, animated);
        const float steps[4] = {0.1f, 0.1f, 0.1f, 0.1f};
        module.Update(settings, state, store, 0, 1, steps);

        // A world system's module space is the emitter's (world to emitter is the inverse); a local
        // system's is the world (emitter to world is the simulation matrix).
        const Matrix4x4f& toModule = worldSystem ? inverse : simulation;
        const Matrix4x4f& toSimulation = worldSystem ? simulation : inverse;
        // The sum is converted, not the plain velocity, since the limit applies to the whole
        // motion. A plain clamp then gives the reference because dampen 1 leaves no excess.
        Vector3f inModule = toModule.MultiplyVector3(velocity + animated);
        for (int a = 0; a < 3; ++a)
            inModule[a] = std::clamp(inModule[a], -limits[a], limits[a]);
        const Vector3f expected = toSimulation.MultiplyVector3(inModule);
        const Vector3f total = TotalOf(store, 0);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(expected[c], total[c], kTolerance) << c;
        // The whole correction has to go into velocity, even though it was worked out on the sum
        // and in another space.
        EXPECT_EQ(animated.y, store.animatedVelocity[1][0]);
    }
}

TEST(ClampVelocityModule, DragSlowsButNeverReverses)
{
    // Drag removes dt * drag * factors from the speed. By speed: 0.1 * 0.1 * 25 = 0.25, so 5
    // becomes 4.75. By size: a size of 2 is a disc of radius 1 and area pi, so 0.1 * 4 * pi is
    // taken. The large drag asks for 2500 out of 5 and stops at 0.
    const struct
    {
        const char* what;
        float dragScalar;
        float dragMin;      // two constants when not equal to the scalar
        bool bySize;
        bool bySpeed;
        float size;
        float speed;
        float dt;
        float expected;
    } cases[] = {
        {"plain drag takes step x drag", 2.0f, 2.0f, false, false, 1.0f, 5.0f, 0.5f, 4.0f},
        {"by speed: times the squared speed", 0.1f, 0.1f, false, true, 1.0f, 5.0f, 0.1f, 4.75f},
        {"by size: times the cross-section", 4.0f, 4.0f, true, false, 2.0f, 5.0f, 0.1f, 5.0f - 0.4f * 3.1415927f},
        {"a large drag stops the particle", 1000.0f, 1000.0f, false, true, 1.0f, 5.0f, 0.1f, 0.0f},
        {"a scalar of 0 skips drag even with a minimum", 0.0f, 5.0f, false, false, 1.0f, 5.0f, 0.1f, 5.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClampVelocityModule module(kMemParticles);
        module.multiplyDragByParticleSize = c.bySize;
        module.multiplyDragByParticleVelocity = c.bySpeed;
        // Equal ends are stored as one constant. The row with scalar 0 and minimum 5 needs the
        // two-constant form, to show that the scalar alone decides whether drag runs at all.
        if (c.dragMin != c.dragScalar)
        {
            module.drag.Reset(kMinMaxCurveTwoScalars, c.dragScalar);
            module.drag.minScalar = c.dragMin;
        }
        else
            module.drag.Reset(kMinMaxCurveScalar, c.dragScalar);
        ParticleStore store(kMemParticles);
        FillStore(store, 1);
        // Replaces the start size of 1 from the fill. The size counts as a diameter, so doubling
        // it makes the cross-section four times as large.
        store.size[0][0] = c.size;
        const Vector3f animated(0.0f, 0.6f * c.speed, 0.0f);
        // The total points along the unit vector (0, 0.6, 0.8), with its y part wholly in the
        // animated velocity. Slowing 5 to 4 gives a total of (0, 2.4, 3.2), so the plain y
        // velocity has to go from 0 to -0.6.
        SetVelocity(store, 0, Vector3f(0.0f, 0.6f * c.speed, 0.8f * c.speed) - animated, animated);
        // Dampen is left at 0, so the default limit of 1 takes nothing away and the change in
        // speed comes from drag alone.
        RunLimit(module, store, c.dt);
        const Vector3f total = TotalOf(store, 0);
        EXPECT_NEAR(c.expected, Magnitude(total), kTolerance);
        // The projection on the starting direction turns negative if drag overshoots, which the
        // magnitude check cannot show because a length has no sign.
        EXPECT_GE(Dot(total, Vector3f(0.0f, 0.6f, 0.8f)), -kTolerance) << "never reversed";
    }

    // Drag by size reads the size after the size stages when the store keeps it, the largest axis
    // with 3D sizes; a particle at rest stays at rest with a total of zero.
    ClampVelocityModule module(kMemParticles);
    module.drag.Reset(kMinMaxCurveScalar, 1.0f);
    module.multiplyDragByParticleVelocity = false;
    ParticleStore store(kMemParticles);
    FillStore(store, 2);
    // Both arrays have to exist before the multipliers below are written, as those lines index
    // straight into them.
    store.EnsureSizeMultiplier();
    store.Ensure3DSize();
    // The largest axis is z, with size 1 * 2 and so area pi, which takes 0.1 * pi from 10. Reading
    // x alone would give a diameter of 0.5 and a sixteenth of that area.
    store.sizeMultiplier[0][0] = 0.5f;
    store.sizeMultiplier[2][0] = 2.0f;
    SetVelocity(store, 0, Vector3f(10.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    // The two parts cancel, so the total has no direction. Scaling it by new speed over old speed
    // would be a division by zero, and drag has to leave such a particle alone.
    SetVelocity(store, 1, Vector3f(0.0f, 0.0f, 1.0f), Vector3f(0.0f, 0.0f, -1.0f));
    RunLimit(module, store, 0.1f);
    EXPECT_NEAR(10.0f - 0.1f * 3.1415927f, store.velocity[0][0], kTolerance);
    EXPECT_EQ(0.0f, Magnitude(TotalOf(store, 1)));
    EXPECT_EQ(1.0f, store.velocity[2][1]) << "a zero total is kept, velocity still the negated animated part";
}

// Gives these tests a started system from the shared fixture. It adds no state of its own.
class LimitSystemTest : public SimulationFixture
{
};

TEST_F(LimitSystemTest, AnUpdateKeepsEveryParticleUnderTheLimitAndTheSystemAsksForWhatTheModuleNeeds)
{
    ParticleSystem& system = StartedSystem();
    ParticleModuleBlock& modules = system.GetModules();
    modules.initial.startSpeed.Reset(kMinMaxCurveScalar, 5.0f);
    modules.initial.startLifetime.Reset(kMinMaxCurveScalar, 3.0f);
    // Gravity speeds the particles up again in each step, so the limit has to work throughout
    // their lives and not just once on the start speed of 5.
    modules.initial.gravityModifier.Reset(kMinMaxCurveScalar, 1.0f);
    modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 50.0f);
    ClampVelocityModule& limit = modules.clampVelocity;
    // Asked before the module is switched on, so the later refusal can be put down to the limit
    // and not to the start and emission settings above.
    EXPECT_TRUE(ComputeSupportsProcedural(system));
    limit.enabled = true;
    limit.magnitude.Reset(kMinMaxCurveScalar, 1.5f);
    limit.dampen = 1.0f;
    EXPECT_FALSE(ComputeSupportsProcedural(system)) << "the limit depends on each step's velocities";
    EXPECT_FALSE(NeedsSizesEveryStep(system));

    // Thirty updates of 0.02 s make 0.6 s. At 50 per second that is about 30 particles, and with a
    // lifetime of 3 s those born here are all still alive at the check.
    for (int frame = 0; frame < 30; ++frame)
        RunSimulationUpdate(system, 0.02f, kParticleUpdateFixedSteps);
    const ParticleStore& store = system.GetStore();
    // An empty store would let the loop below pass without checking anything.
    ASSERT_GT(store.GetParticleCount(), 10u);
    for (size_t i = 0; i < store.GetParticleCount(); ++i)
        EXPECT_LE(Magnitude(TotalOf(store, i)), 1.5f + 1e-3f) << i;

    // Drag scaled by size reads this step's sizes.
    limit.drag.Reset(kMinMaxCurveScalar, 0.5f);
    // The answer changed from false with the drag alone, as a drag of 0 has no use for sizes. It
    // needs three things at once: the module enabled, a drag above 0 and scaling by size.
    EXPECT_TRUE(NeedsSizesEveryStep(system));
    limit.multiplyDragByParticleSize = false;
    EXPECT_FALSE(NeedsSizesEveryStep(system));
    limit.multiplyDragByParticleSize = true;
    limit.enabled = false;
    EXPECT_FALSE(NeedsSizesEveryStep(system));
}

TEST_F(LimitSystemTest, TheAnimatedPropertiesOfTheLimitModule)
{
    ParticleSystem& system = StartedSystem();
    ClampVelocityModule& module = system.GetModules().clampVelocity;
    const ClampVelocityModulePropertyBindings bindings;
    dynamic_array<PropertyBindingEntry> entries(kMemParticles);
    bindings.AddBindings(entries);
    // One entry for enabled, two for each of the five curves and one for dampen make 12. The
    // limits take 1 to 8, dampen is 9 and drag takes 10 and 11, with the scalar before minScalar
    // in each pair.
    ASSERT_EQ(12u, entries.size());
    EXPECT_EQ(ParticlePropertyKey("ClampVelocityModule.magnitude.minScalar"), entries[8].key);
    EXPECT_EQ(ParticlePropertyKey("ClampVelocityModule.dampen"), entries[9].key);
    EXPECT_EQ(ParticlePropertyKey("ClampVelocityModule.drag.minScalar"), entries[11].key);
    EXPECT_EQ(ParticleBoolPropertyType(), entries[0].valueType);
    EXPECT_EQ(ParticleFloatPropertyType(), entries[9].valueType);

    // A bool is driven by a float, and its distance from zero decides. 0.0005 still counts as off,
    // while -0.002 counts as on in spite of its sign.
    bindings.SetFloatValue(system, 0, 0.0005f);
    EXPECT_FALSE(module.enabled);
    bindings.SetFloatValue(system, 0, -0.002f);
    EXPECT_TRUE(module.enabled);

    const struct
    {
        uint32_t index;
        float value;
        float stored;
        // Points into the live module, so the loop compares what was really stored and not just
        // what the getter reports.
        const float* field;
    } cases[] = {
        {1, -3.0f, 0.0f, &module.x.scalar},        // a limit is never below 0
        {2, 2.0f, 2.0f, &module.x.minScalar},
        {4, -1.0f, 0.0f, &module.y.minScalar},
        {5, 1e9f, 1e9f, &module.z.scalar},         // without an upper bound
        {7, 2.5f, 2.5f, &module.magnitude.scalar},
        {9, 1.5f, 1.0f, &module.dampen},           // 0 to 1
        {9, -0.5f, 0.0f, &module.dampen},
        {10, 2e5f, 1e5f, &module.drag.scalar},     // 0 to 100000
        {11, -4.0f, 0.0f, &module.drag.minScalar},
    };
    for (const auto& c : cases)
    {
        // The rows run in order on one module. The two dampen rows show a value clamped from above
        // and then one from below, each replacing what was there.
        bindings.SetFloatValue(system, c.index, c.value);
        EXPECT_EQ(c.stored, *c.field) << c.index << " " << c.value;
        EXPECT_EQ(c.stored, bindings.GetFloatValue(system, c.index)) << c.index;
    }
    // The rebuilt form follows the written scalar.
    module.magnitude.Reset(kMinMaxCurveCurve, 1.0f);
    // The ramp now runs to 4 and gives 2 at half life. A curve still evaluated in the form built
    // for scale 1 would give 0.5.
    bindings.SetFloatValue(system, 7, 4.0f);
    EXPECT_NEAR(2.0f, module.magnitude.Evaluate(0.5f, 0.0f), kTolerance);
    // Index 12 is one past the last entry. Reading it gives 0 and writing it is ignored, and the
    // enabled flag read next is still on.
    EXPECT_EQ(0.0f, bindings.GetFloatValue(system, 12));
    bindings.SetFloatValue(system, 12, 3.0f);
    EXPECT_EQ(1.0f, bindings.GetFloatValue(system, 0));
}

// ---- custom data ------------------------------------------------------------------------------------

TEST(CustomDataModule, DefaultsAndTheStoredFormWithItsClamps)
{
    CustomDataModule module(kMemParticles);
    EXPECT_FALSE(module.enabled);
    for (int s = 0; s < 2; ++s)
    {
        // Both streams start off, yet with a full count of four components, so switching a stream
        // to vector mode uses the four curves unless the count is lowered.
        EXPECT_EQ(kCustomDataOff, module.mode[s]);
        EXPECT_EQ(4, module.vectorComponentCount[s]);
        for (const MinMaxCurve& c : module.vector[s])
        {
            EXPECT_EQ(kMinMaxCurveScalar, c.GetMode());
            EXPECT_EQ(0.0f, c.scalar);
            EXPECT_EQ(0.0f, c.minScalar);
        }
        EXPECT_EQ(kMinMaxGradientColor, module.color[s].GetMode());
        EXPECT_EQ(1.0f, module.color[s].maxColor.r);
        EXPECT_EQ(1.0f, module.color[s].minColor.a);
    }

    TypeTree tree;
    GenerateTypeTreeOf(module, tree);
    // Stream 0 is stored whole before stream 1, seven fields each after enabled, which makes 15.
    // In a vector name the first digit is the stream and the second the component.
    const char* const names[] = {"enabled", "mode0", "vectorComponentCount0", "color0", "vector0_0", "vector0_1", "vector0_2", "vector0_3",
                                 "mode1", "vectorComponentCount1", "color1", "vector1_0", "vector1_1", "vector1_2", "vector1_3"};
    const char* const types[] = {"bool", "int", "int", "MinMaxGradient", "MinMaxCurve", "MinMaxCurve", "MinMaxCurve", "MinMaxCurve",
                                 "int", "int", "MinMaxGradient", "MinMaxCurve", "MinMaxCurve", "MinMaxCurve", "MinMaxCurve"};
    ExpectTreeChildren(tree.Root(), names, types, 15);

    // Stored modes and counts out of range load clamped: 3 and 7 as 2, -1 as 0; 0 as 1, 9 as 4.
    const struct
    {
        int32_t mode;
        int32_t count;
        int32_t loadedMode;
        int32_t loadedCount;
    } cases[] = {{3, 0, 2, 1}, {7, 9, 2, 4}, {-1, -5, 0, 1}, {1, 2, 1, 2}};
    for (const auto& c : cases)
    {
        CustomDataModule stored(kMemParticles);
        // Only stream 1 is changed. The check that mode[0] still reads as off would catch values
        // landing in the other stream.
        stored.mode[1] = c.mode;
        stored.vectorComponentCount[1] = c.count;
        // The fourth curve lies beyond the count in each of these rows and still has to survive
        // the round trip, because a lower count does not drop curves from the stored form.
        stored.vector[1][3].Reset(kMinMaxCurveTwoScalars, 2.0f);
        const dynamic_array<uint8_t> bytes = gradienttest::WriteStreamed(stored);
        CustomDataModule streamed(kMemParticles);
        EXPECT_EQ(int64_t(bytes.size()), gradienttest::ReadStreamed(streamed, bytes));
        CustomDataModule safe(kMemParticles);
        // The tree comes from the default module and fits each row, since the layout does not
        // depend on the values held.
        SafeReadStored(safe, tree, bytes);
        for (const CustomDataModule* m : {&streamed, &safe})
        {
            EXPECT_EQ(c.loadedMode, m->mode[1]) << c.mode;
            EXPECT_EQ(c.loadedCount, m->vectorComponentCount[1]) << c.count;
            EXPECT_EQ(kMinMaxCurveTwoScalars, m->vector[1][3].GetMode());
            EXPECT_EQ(kCustomDataOff, m->mode[0]);
        }
    }
}

TEST(CustomDataModule, TheStreamsTakeTheirVectorsAndColoursFromAgeAndSeed)
{
    CustomDataModule module(kMemParticles);
    module.enabled = true;
    ParticleStore store(kMemParticles);
    FillStore(store, 6);
    // The arrays of a stream have to exist before the stale values are written and before the
    // update fills them.
    store.EnsureCustomData(0);
    store.EnsureCustomData(1);
    for (int s = 0; s < 2; ++s)
        for (int c = 0; c < 4; ++c)
            for (size_t i = 0; i < 6; ++i)
                store.customData[s][c][i] = -9.0f; // stale

    // Stream 0: a vector of two components, constant 3.5 and two constants 1 to 2. Stream 1: a
    // colour of two unclamped colours.
    module.mode[0] = kCustomDataVector;
    module.vectorComponentCount[0] = 2;
    module.vector[0][0].Reset(kMinMaxCurveScalar, 3.5f);
    module.vector[0][1].Reset(kMinMaxCurveTwoScalars, 2.0f);
    module.vector[0][1].minScalar = 1.0f;
    // Set to a value that would stand out. With a count of 2 this component is not read, so 7 must
    // not appear in the data.
    module.vector[0][2].Reset(kMinMaxCurveScalar, 7.0f);
    module.mode[1] = kCustomDataColor;
    module.color[1].SetMode(kMinMaxGradientTwoColors);
    // The channels run from 0 to 2, 0.5, -1 and 1. One draw serves all of them: a draw of 0.25
    // gives red 0.5, blue -0.25 and alpha 0.25.
    module.color[1].minColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    module.color[1].maxColor = ColorRGBAf(2.0f, 0.5f, -1.0f, 1.0f);

    // From 0 to 5: the last particle is not written.
    module.Update(store, 0, 5);
    float first[5];
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(3.5f, store.customData[0][0][i]);
        // Component 1 draws at the vector offset plus 1. Working it out from the seed shows that
        // the value belongs to the particle and not to the order of updates.
        const float r = ParticleRandom01(store.randomSeed[i], CustomDataModule::kVectorRandomOffset + 1);
        EXPECT_FLOAT_EQ(1.0f + r, store.customData[0][1][i]);
        first[i] = store.customData[0][1][i];
        // Components beyond the count keep what they held.
        EXPECT_EQ(-9.0f, store.customData[0][2][i]);
        EXPECT_EQ(-9.0f, store.customData[0][3][i]);
        // Stream 1 takes its colour draw at one below the colour offset, and the same draw is
        // expected in red, blue and alpha.
        const float rc = ParticleRandom01(store.randomSeed[i], CustomDataModule::kColorRandomOffset - 1);
        EXPECT_NEAR(2.0f * rc, store.customData[1][0][i], kTolerance) << "colours are not clamped";
        EXPECT_NEAR(-rc, store.customData[1][2][i], kTolerance);
        EXPECT_NEAR(rc, store.customData[1][3][i], kTolerance);
    }
    // The end of the range is exclusive, so particle 5 still holds its stale value.
    EXPECT_EQ(-9.0f, store.customData[0][0][5]);
    EXPECT_NE(first[0], first[1]);

    // Another update, the particles older: the constants are the same per particle.
    for (size_t i = 0; i < 6; ++i)
        store.ageFraction[i] = 90.0f;
    module.Update(store, 0, 6);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(first[i], store.customData[0][1][i]);

    // The same settings on both streams still draw differently.
    module.mode[1] = kCustomDataVector;
    module.vectorComponentCount[1] = 2;
    // Copies the curve of 1 to 2, so any difference between the streams has to come from their
    // random offsets and not from their settings.
    module.vector[1][1] = module.vector[0][1];
    module.Update(store, 0, 6);
    size_t differing = 0;
    for (size_t i = 0; i < 6; ++i)
        differing += store.customData[0][1][i] != store.customData[1][1][i] ? 1 : 0;
    // The particles are compared one by one and all six must differ; a shared offset would give
    // equal values and a count of 0.
    EXPECT_EQ(6u, differing);

    // A gradient at the particle's age, and a single colour held as it is.
    module.mode[1] = kCustomDataColor;
    module.color[1].SetMode(kMinMaxGradientGradient);
    // Red rises from 0 to 1 over the life while green stays at 1, and the alpha keys rise with
    // red. Red and alpha can therefore be read as the age itself.
    const GradientColorKey colours[2] = {{ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 0.0f}, {ColorRGBAf(1.0f, 1.0f, 0.0f, 1.0f), 1.0f}};
    const GradientAlphaKey alphas[2] = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    module.color[1].GetOrCreateMaxGradient().SetColorKeys(colours, 2);
    module.color[1].GetOrCreateMaxGradient().SetAlphaKeys(alphas, 2);
    store.ageFraction[2] = 25.0f;
    module.Update(store, 0, 6);
    // Age is held in percent and gradient keys in 0 to 1, so 25 has to be looked up at 0.25.
    EXPECT_NEAR(0.25f, store.customData[1][0][2], 1e-3f);
    EXPECT_NEAR(1.0f, store.customData[1][1][2], 1e-3f);
    EXPECT_NEAR(0.25f, store.customData[1][3][2], 1e-3f);
    // Particle 4 still has the age of 90 set earlier, which shows that each particle is looked up
    // at its own age.
    EXPECT_NEAR(0.9f, store.customData[1][0][4], 1e-3f);
    module.color[1].SetMode(kMinMaxGradientColor);
    module.Update(store, 0, 6);
    // The single-colour mode uses maxColor, which kept its 2 and -1 while the gradient mode was in
    // use. The values come through without a clamp to 0 and 1.
    EXPECT_EQ(2.0f, store.customData[1][0][4]);
    EXPECT_EQ(-1.0f, store.customData[1][2][4]);
}

TEST_F(LimitSystemTest, CustomDataStreamsExistForTheStreamsInUseAndFollowTheAnimatedProperties)
{
    ParticleSystem& system = StartedSystem();
    ParticleModuleBlock& modules = system.GetModules();
    modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 50.0f);
    CustomDataModule& module = modules.customData;
    // The mode is set while the module is still off, so the first check below shows that a stream
    // in use is not enough to get arrays.
    module.mode[1] = kCustomDataVector;
    module.vector[1][0].Reset(kMinMaxCurveScalar, 3.0f);

    // Off: no arrays. On: the arrays of stream 1 only.
    ParticleStore& store = system.GetStore();
    EnsureArraysForModules(system);
    EXPECT_FALSE(store.hasCustomData2);
    module.enabled = true;
    EnsureArraysForModules(system);
    // The flags count from 1 and the streams from 0: stream 0, which is off, belongs to
    // hasCustomData1, and stream 1 to hasCustomData2.
    EXPECT_FALSE(store.hasCustomData1);
    EXPECT_TRUE(store.hasCustomData2);

    const CustomDataModulePropertyBindings bindings;
    dynamic_array<PropertyBindingEntry> entries(kMemParticles);
    bindings.AddBindings(entries);
    // Entry 0 is enabled. The vectors take 1 to 16, a scalar being at 1 + 8 * stream + 2 *
    // component with its minScalar next, so vector1_0 is 9. The colours take 17 to 32, eight per
    // stream with minColor before maxColor.
    ASSERT_EQ(33u, entries.size());
    EXPECT_EQ(ParticlePropertyKey("CustomDataModule.vector1_0.scalar"), entries[9].key);
    EXPECT_EQ(ParticlePropertyKey("CustomDataModule.color0.maxColor.a"), entries[24].key);
    EXPECT_EQ(ParticlePropertyKey("CustomDataModule.color1.maxColor.a"), entries[32].key);

    // A written scalar is what the next update writes; the optimised form is rebuilt with it.
    bindings.SetFloatValue(system, 9, 6.0f);
    EXPECT_EQ(6.0f, bindings.GetFloatValue(system, 9));
    // Five updates of 0.02 s cover 0.1 s, enough for a few births at 50 per second. The particles
    // then have to show 6, not the 3 set before the binding wrote.
    for (int frame = 0; frame < 5; ++frame)
        RunSimulationUpdate(system, 0.02f, kParticleUpdateFixedSteps);
    // Without particles the loop below would check nothing and still pass.
    ASSERT_GT(store.GetParticleCount(), 0u);
    for (size_t i = 0; i < store.GetParticleCount(); ++i)
        EXPECT_EQ(6.0f, store.customData[1][0][i]) << i;
    module.vector[0][2].Reset(kMinMaxCurveCurve, 1.0f);
    // Index 5 is 1 + 2 * 2, the scalar of vector0_2. With the ramp rescaled to 4 the value at half
    // life is 2.
    bindings.SetFloatValue(system, 5, 4.0f);
    EXPECT_NEAR(2.0f, module.vector[0][2].Evaluate(0.5f, 0.0f), kTolerance);
    bindings.SetFloatValue(system, 6, 1.5f);
    EXPECT_EQ(1.5f, module.vector[0][2].minScalar);

    // Colour channels, unclamped.
    bindings.SetFloatValue(system, 17, 3.0f);
    EXPECT_EQ(3.0f, module.color[0].minColor.r);
    bindings.SetFloatValue(system, 32, -2.0f);
    EXPECT_EQ(-2.0f, module.color[1].maxColor.a);
    EXPECT_EQ(-2.0f, bindings.GetFloatValue(system, 32));
    // Index 33 is one past the last entry and reads as 0, not as a neighbouring channel.
    EXPECT_EQ(0.0f, bindings.GetFloatValue(system, 33));
    bindings.SetFloatValue(system, 0, 0.0f);
    EXPECT_FALSE(module.enabled);
}

}  // namespace limit_and_data_tests
