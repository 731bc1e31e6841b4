// The rotation over lifetime and rotation by speed modules: stored forms and defaults, the spin
// stages on small stores, the speed range, the closed form of the fast-forward, the animated
// properties, and the spin inside a system update.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "Modules/ParticleSystem/Core/ParticleSimulation.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/ParticleModules/InitialModule.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Modules/ParticleSystem/ParticleModules/RotationModules.h"
#include "Modules/ParticleSystem/Tests/GradientTransferTestSupport.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/ParticleSystem/Tests/SimulationTestSupport.h"
#include "Runtime/Math/AnimationCurve.h"

namespace rotation_module_tests
{

namespace
{
    constexpr float kTolerance = 1e-4f;

    // n particles at rest with angular velocity arrays (all three axes with threeD), the given age
    // in percent, a lifetime of 4 s and distinct seeds.
    void FillStore(ParticleStore& store, size_t n, bool threeD, float age)
    {
        store.Reserve(n + 4);
        store.Resize(n);
        store.EnsureAngularVelocity();
        if (threeD)
            store.Ensure3DRotation();
        for (size_t i = 0; i < n; ++i)
        {
            for (int c = 0; c < 3; ++c)
            {
                store.velocity[c][i] = 0.0f;
                store.animatedVelocity[c][i] = 0.0f;
                if (c == 2 || threeD)
                {
                    store.angularVelocity[c][i] = 0.0f;
                    store.rotation[c][i] = 0.0f;
                }
            }
            store.ageFraction[i] = age;
            store.invStartLifetime[i] = 0.25f;
            store.randomSeed[i] = uint32_t(4099 + 13 * i);
        }
    }

    // A key with equal in and out slopes.
    Keyframe SlopedKey(float time, float value, float slope)
    {
        Keyframe key(time, value);
        key.inSlope = slope;
        key.outSlope = slope;
        return key;
    }

    float SignOf(const ParticleStore& store, size_t i, float threshold)
    {
        return ParticleRandom01(store.randomSeed[i], InitialModule::kRotationDirectionRandomOffset) > threshold ? 1.0f : -1.0f;
    }
}

TEST(RotationModules, DefaultsAndTheStoredFormsOfBothModules)
{
    RotationModule rotation(kMemParticles);
    RotationBySpeedModule bySpeed(kMemParticles);
    for (const MinMaxCurve* z : {&rotation.curve, &bySpeed.curve})
    {
        EXPECT_EQ(kMinMaxCurveScalar, z->GetMode());
        EXPECT_EQ(0x3F490FDBu, std::bit_cast<uint32_t>(z->scalar)) << "pi/4";
    }
    EXPECT_EQ(0.0f, rotation.x.scalar);
    EXPECT_EQ(Vector2f(0.0f, 1.0f), bySpeed.range);

    TypeTree rotationTree;
    GenerateTypeTreeOf(rotation, rotationTree);
    const char* const names[] = {"enabled", "x", "y", "curve", "separateAxes", "range"};
    const char* const types[] = {"bool", "MinMaxCurve", "MinMaxCurve", "MinMaxCurve", "bool", "Vector2f"};
    ExpectTreeChildren(rotationTree.Root(), names, types, 5);
    TypeTree speedTree;
    GenerateTypeTreeOf(bySpeed, speedTree);
    ExpectTreeChildren(speedTree.Root(), names, types, 6);
    EXPECT_NE(0u, speedTree.Root().FindChild("separateAxes").GetNode().m_MetaFlag & kMetaFlagAlignBytes);

    // A stored negative range component loads as 0; curves come back with their forms rebuilt.
    bySpeed.enabled = true;
    bySpeed.separateAxes = true;
    bySpeed.range = Vector2f(-2.0f, 5.0f);
    bySpeed.y.Reset(kMinMaxCurveCurve, 3.0f);
    const dynamic_array<uint8_t> bytes = gradienttest::WriteStreamed(bySpeed);
    RotationBySpeedModule streamed(kMemParticles);
    EXPECT_EQ(int64_t(bytes.size()), gradienttest::ReadStreamed(streamed, bytes));
    RotationBySpeedModule safe(kMemParticles);
    SafeReadStored(safe, speedTree, bytes);
    for (const RotationBySpeedModule* m : {&streamed, &safe})
    {
        EXPECT_TRUE(m->enabled);
        EXPECT_TRUE(m->separateAxes);
        EXPECT_EQ(Vector2f(0.0f, 5.0f), m->range);
        EXPECT_TRUE(m->y.IsOptimized());
        EXPECT_NEAR(1.5f, m->y.Evaluate(0.5f, 0.0f), kTolerance);
    }

    rotation.separateAxes = true;
    rotation.x.Reset(kMinMaxCurveScalar, 2.0f);
    rotation.Reset();
    EXPECT_FALSE(rotation.separateAxes);
    EXPECT_EQ(0.0f, rotation.x.scalar);
}

TEST(RotationModules, TheSpinIsAddedPerAxisWithTheParticlesDirection)
{
    RotationModule rotation(kMemParticles);
    rotation.x.Reset(kMinMaxCurveScalar, 1.0f);
    rotation.y.Reset(kMinMaxCurveScalar, 2.0f);
    rotation.curve.Reset(kMinMaxCurveCurve, 4.0f);  // the ramp: 2 at half life
    ParticleStore store(kMemParticles);
    FillStore(store, 7, true, 50.0f);

    // Without separate axes only z changes, even with 3D rotation arrays.
    rotation.Update(store, 0.5f, 0, 7);
    for (size_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ(0.0f, store.angularVelocity[0][i]);
        EXPECT_EQ(0.0f, store.angularVelocity[1][i]);
        EXPECT_NEAR(2.0f * SignOf(store, i, 0.5f), store.angularVelocity[2][i], kTolerance) << i;
    }
    // A threshold of 1 spins every particle the other way; with separate axes all three spin.
    rotation.separateAxes = true;
    for (size_t i = 0; i < 7; ++i)
        store.angularVelocity[2][i] = 0.0f;
    rotation.Update(store, 1.0f, 0, 7);
    for (size_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ(-1.0f, store.angularVelocity[0][i]);
        EXPECT_EQ(-2.0f, store.angularVelocity[1][i]);
        EXPECT_NEAR(-2.0f, store.angularVelocity[2][i], kTolerance);
    }

    // Both modules add: rotation by speed at rest (curve time 0) adds its constant.
    RotationBySpeedModule bySpeed(kMemParticles);
    bySpeed.curve.Reset(kMinMaxCurveScalar, 0.5f);
    bySpeed.Update(store, 1.0f, 0, 7);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_NEAR(-2.5f, store.angularVelocity[2][i], kTolerance);

    // Two constants pick per particle with the module's own offset.
    rotation.separateAxes = false;
    rotation.curve.Reset(kMinMaxCurveTwoScalars, 3.0f);
    rotation.curve.minScalar = 1.0f;
    ParticleStore picks(kMemParticles);
    FillStore(picks, 3, false, 0.0f);
    rotation.Update(picks, 0.0f, 0, 3);
    for (size_t i = 0; i < 3; ++i)
    {
        const float r = ParticleRandom01(picks.randomSeed[i], RotationModule::kRandomOffset);
        EXPECT_NEAR(SignOf(picks, i, 0.0f) * (1.0f + 2.0f * r), picks.angularVelocity[2][i], kTolerance) << i;
    }

    // Without angular velocity arrays the stages do nothing.
    ParticleStore bare(kMemParticles);
    bare.Reserve(4);
    bare.Resize(2);
    rotation.Update(bare, 0.0f, 0, 2);
    bySpeed.Update(bare, 0.0f, 0, 2);
    EXPECT_FALSE(bare.hasAngularVelocity);
}

TEST(RotationModules, TheSpeedRangeMapsSpeedsOntoCurveTimes)
{
    // The ramp shows the curve time: spin = t.
    const struct
    {
        Vector2f range;
        float speed;  // split between velocity and animated velocity along different axes
        float t;
    } cases[] = {
        {Vector2f(2.0f, 4.0f), 3.0f, 0.5f},
        {Vector2f(2.0f, 4.0f), 10.0f, 1.0f},
        {Vector2f(2.0f, 4.0f), 1.0f, 0.0f},
        {Vector2f(3.0f, 3.0f), 3.0f, 0.0f},    // an empty range: scale 3, offset -9
        {Vector2f(3.0f, 3.0f), 3.2f, 0.6f},
        {Vector2f(3.0f, 3.0f), 3.4f, 1.0f},
        {Vector2f(0.0f, 0.0f), 7.0f, 0.0f},    // time 0 at every speed
        {Vector2f(4.0f, 2.0f), 3.0f, 0.5f},    // reversed: faster particles take earlier times
        {Vector2f(4.0f, 2.0f), 2.5f, 0.75f},
        {Vector2f(0.0f, 1.0f), 0.0f, 0.0f},    // at rest
    };
    RotationBySpeedModule module(kMemParticles);
    module.curve.Reset(kMinMaxCurveCurve, 1.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.range.x << ", " << c.range.y << " at " << c.speed);
        module.range = c.range;
        ParticleStore store(kMemParticles);
        FillStore(store, 1, false, 0.0f);
        store.velocity[0][0] = 0.6f * c.speed;
        store.animatedVelocity[1][0] = 0.8f * c.speed;
        module.Update(store, 0.0f, 0, 1);
        EXPECT_NEAR(c.t * SignOf(store, 0, 0.0f), store.angularVelocity[2][0], kTolerance);
    }
}

TEST(RotationModules, TheClosedFormAddsTheAngleTurnedSinceBirth)
{
    RotationModule module(kMemParticles);
    module.curve.Reset(kMinMaxCurveScalar, 1.0f);
    ParticleStore store(kMemParticles);
    FillStore(store, 3, true, 50.0f);
    store.ageFraction[1] = 0.0f;
    store.rotation[2][2] = 1.0f;

    // 1 rad/s over half of 4 s adds 2; age 0 adds nothing; the angle adds to what is there.
    module.IntegrateOverAge(store, 0.0f);
    EXPECT_NEAR(2.0f * SignOf(store, 0, 0.0f), store.rotation[2][0], kTolerance);
    EXPECT_EQ(0.0f, store.rotation[2][1]);
    EXPECT_NEAR(1.0f + 2.0f * SignOf(store, 2, 0.0f), store.rotation[2][2], kTolerance);
    EXPECT_EQ(0.0f, store.rotation[0][0]) << "x and y only with separate axes";

    // The ramp 0 to 3 integrates to 1.5 t^2: at half life 0.375 x 4 s. With separate axes x takes
    // two constants, and a curve of four keys (no polynomial form) integrates through its
    // segments: the same ramp through extra keys.
    module.separateAxes = true;
    module.curve.Reset(kMinMaxCurveCurve, 3.0f);
    module.x.Reset(kMinMaxCurveTwoScalars, 2.0f);
    module.x.minScalar = 1.0f;
    module.y.Reset(kMinMaxCurveCurve, 3.0f);
    AnimationCurve& keyed = module.y.GetOrCreateMaxCurve();
    keyed = AnimationCurve(kMemParticles);
    for (float t : {0.0f, 0.25f, 0.75f, 1.0f})
        (void)keyed.AddKey(SlopedKey(t, t, 1.0f));
    module.y.RebuildOptimized();
    ASSERT_FALSE(module.y.IsOptimized());
    ASSERT_TRUE(module.IsIntegrable());
    ParticleStore curved(kMemParticles);
    FillStore(curved, 2, true, 50.0f);
    module.IntegrateOverAge(curved, 1.0f);
    for (size_t i = 0; i < 2; ++i)
    {
        const float r = ParticleRandom01(curved.randomSeed[i], RotationModule::kRandomOffset);
        EXPECT_NEAR(-(1.0f + r) * 0.5f * 4.0f, curved.rotation[0][i], kTolerance) << i;
        EXPECT_NEAR(-1.5f, curved.rotation[1][i], 1e-3f) << i;
        EXPECT_NEAR(-1.5f, curved.rotation[2][i], kTolerance) << i;
    }
}

class RotationSystemTest : public SimulationFixture
{
};

TEST_F(RotationSystemTest, AnUpdateSpinsEachParticleAtTheSumOfThisStepsSpins)
{
    ParticleSystem& system = StartedSystem();
    ParticleModuleBlock& modules = system.GetModules();
    modules.initial.startLifetime.Reset(kMinMaxCurveScalar, 5.0f);
    modules.initial.startRotation.Reset(kMinMaxCurveScalar, 0.0f);
    modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    modules.rotation.enabled = true;
    modules.rotation.curve.Reset(kMinMaxCurveScalar, 2.0f);
    EXPECT_TRUE(ComputeSupportsProcedural(system));

    // The arrays: angular velocity for either module; all three axes with separate axes.
    ParticleStore& store = system.GetStore();
    EnsureArraysForModules(system);
    EXPECT_TRUE(store.hasAngularVelocity);
    EXPECT_FALSE(store.has3DRotation);
    modules.rotationBySpeed.enabled = true;
    modules.rotationBySpeed.separateAxes = true;
    EnsureArraysForModules(system);
    EXPECT_TRUE(store.has3DRotation);
    EXPECT_FALSE(ComputeSupportsProcedural(system)) << "spin by speed needs stepping";
    modules.rotationBySpeed.enabled = false;
    modules.rotationBySpeed.separateAxes = false;
    EXPECT_TRUE(ComputeSupportsProcedural(system));

    // One burst of particles, then ten steps of 0.02 s: the angular velocity is the spin of the
    // step, not the sum of all steps, and the angle grows by it each step.
    modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 200.0f);
    RunSimulationUpdate(system, 0.02f, kParticleUpdateFixedSteps);
    modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    ASSERT_GT(store.GetParticleCount(), 0u);
    const size_t n = store.GetParticleCount();
    dynamic_array<float> before(kMemTempAlloc);
    for (size_t i = 0; i < n; ++i)
        before.push_back(store.rotation[2][i]);
    for (int frame = 0; frame < 10; ++frame)
        RunSimulationUpdate(system, 0.02f, kParticleUpdateFixedSteps);
    ASSERT_EQ(n, store.GetParticleCount());
    for (size_t i = 0; i < n; ++i)
    {
        const float sign = SignOf(store, i, modules.initial.randomizeRotationDirection);
        EXPECT_NEAR(2.0f * sign, store.angularVelocity[2][i], kTolerance) << i;
        EXPECT_NEAR(before[i] + 0.4f * sign, store.rotation[2][i], 1e-3f) << i;
    }

    // A curve the closed form cannot integrate (a wrap mode it cannot continue) rules it out.
    modules.rotation.curve.Reset(kMinMaxCurveCurve, 1.0f);
    AnimationCurve& keyed = modules.rotation.curve.GetOrCreateMaxCurve();
    keyed = AnimationCurve(kMemParticles);
    (void)keyed.AddKey(Keyframe(0.2f, 0.0f));
    (void)keyed.AddKey(Keyframe(0.8f, 1.0f));
    keyed.SetPreInfinity(kCurveWrapRepeat);
    modules.rotation.curve.RebuildOptimized();
    EXPECT_FALSE(modules.rotation.IsIntegrable());
    EXPECT_FALSE(ComputeSupportsProcedural(system));
}

TEST_F(RotationSystemTest, TheAnimatedPropertiesOfBothModules)
{
    ParticleSystem& system = StartedSystem();
    ParticleModuleBlock& modules = system.GetModules();
    const RotationModulePropertyBindings rotation;
    const RotationBySpeedModulePropertyBindings bySpeed;
    dynamic_array<PropertyBindingEntry> entries(kMemParticles);
    rotation.AddBindings(entries);
    bySpeed.AddBindings(entries);
    ASSERT_EQ(16u, entries.size());
    EXPECT_EQ(ParticlePropertyKey("RotationModule.curve.minScalar"), entries[6].key);
    EXPECT_EQ(ParticlePropertyKey("RotationBySpeedModule.range.x"), entries[14].key);
    EXPECT_EQ(7u, entries[14].index);
    EXPECT_EQ(ParticleBoolPropertyType(), entries[7].valueType);

    rotation.SetFloatValue(system, 0, 0.0005f);
    EXPECT_FALSE(modules.rotation.enabled);
    rotation.SetFloatValue(system, 0, 0.002f);
    EXPECT_TRUE(modules.rotation.enabled);
    EXPECT_EQ(1.0f, rotation.GetFloatValue(system, 0));

    // Curve values are radians per second, unclamped, and the polynomial form follows them.
    modules.rotation.curve.Reset(kMinMaxCurveCurve, 1.0f);
    rotation.SetFloatValue(system, 5, -6.0f);
    EXPECT_NEAR(-3.0f, modules.rotation.curve.Evaluate(0.5f, 0.0f), kTolerance);
    rotation.SetFloatValue(system, 2, -1.5f);
    EXPECT_EQ(-1.5f, rotation.GetFloatValue(system, 2));

    // A range write below 0 leaves 0.
    bySpeed.SetFloatValue(system, 7, -5.0f);
    EXPECT_EQ(0.0f, modules.rotationBySpeed.range.x);
    bySpeed.SetFloatValue(system, 8, 3.0f);
    EXPECT_EQ(3.0f, bySpeed.GetFloatValue(system, 8));
    bySpeed.SetFloatValue(system, 3, 2.0f);
    EXPECT_EQ(2.0f, modules.rotationBySpeed.y.scalar);

    // Beyond the tables: 0, and nothing written.
    EXPECT_EQ(0.0f, rotation.GetFloatValue(system, 7));
    EXPECT_EQ(0.0f, bySpeed.GetFloatValue(system, 9));
    rotation.SetFloatValue(system, 7, 1.0f);
    bySpeed.SetFloatValue(system, 9, 1.0f);
    EXPECT_EQ(Vector2f(0.0f, 3.0f), modules.rotationBySpeed.range);
}

}  // namespace rotation_module_tests
