// The size-over-lifetime and size-by-speed modules: their stored form, the size stages on a store,
// the size pass of a system with the arrays it needs, the one-particle queries, the animated
// properties and the culling margin the modules widen.
#include <gtest/gtest.h>

#include <cmath>

#include "Modules/ParticleSystem/Core/ParticleBounds.h"
#include "Modules/ParticleSystem/Core/ParticleRecords.h"
#include "Modules/ParticleSystem/Core/ParticleSimulation.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Modules/ParticleSystem/ParticleModules/SizeModules.h"
#include "Modules/ParticleSystem/Tests/GradientTransferTestSupport.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/ParticleSystem/Tests/SimulationTestSupport.h"

namespace size_module_tests
{

namespace
{
    constexpr float kTolerance = 1e-4f;

    // A store of n particles with the size-after-stages arrays, start size x (and y, z with 3D
    // size), at rest, with the given ages in percent.
    void FillStore(ParticleStore& store, size_t n, bool threeD, const float* ages, float startSize)
    {
        store.Reserve(n + 4);
        store.Resize(n);
        store.EnsureSizeMultiplier();
        if (threeD)
            store.Ensure3DSize();
        for (size_t i = 0; i < n; ++i)
        {
            for (int axis = 0; axis < 3; ++axis)
            {
                store.velocity[axis][i] = 0.0f;
                store.animatedVelocity[axis][i] = 0.0f;
                if (axis == 0 || threeD)
                {
                    store.size[axis][i] = startSize * float(axis + 1);
                    store.sizeMultiplier[axis][i] = -1.0f; // stale
                }
            }
            store.ageFraction[i] = ages != nullptr ? ages[i] : 0.0f;
            store.randomSeed[i] = uint32_t(1234 + 77 * i);
        }
    }

    void SetConstant(MinMaxCurve& curve, float value) { curve.Reset(kMinMaxCurveScalar, value); }
}

TEST(SizeModules, DefaultsAndTheStoredFormOfBothModules)
{
    SizeModule size(kMemParticles);
    SizeBySpeedModule bySpeed(kMemParticles);
    EXPECT_FALSE(size.enabled);
    EXPECT_FALSE(bySpeed.enabled);
    EXPECT_EQ(Vector2f(0.0f, 1.0f), bySpeed.range);
    for (const MinMaxCurve* c : {&size.curve, &size.y, &size.z, &bySpeed.curve, &bySpeed.y, &bySpeed.z})
    {
        // The ramp 0 to 1.
        EXPECT_EQ(kMinMaxCurveCurve, c->GetMode());
        EXPECT_EQ(1.0f, c->scalar);
        EXPECT_NEAR(0.0f, c->Evaluate(0.0f, 0.5f), kTolerance);
        EXPECT_NEAR(0.25f, c->Evaluate(0.25f, 0.5f), kTolerance);
        EXPECT_NEAR(1.0f, c->Evaluate(1.0f, 0.5f), kTolerance);
    }

    TypeTree sizeTree;
    GenerateTypeTreeOf(size, sizeTree);
    const char* const sizeNames[] = {"enabled", "curve", "y", "z", "separateAxes"};
    const char* const sizeTypes[] = {"bool", "MinMaxCurve", "MinMaxCurve", "MinMaxCurve", "bool"};
    ExpectTreeChildren(sizeTree.Root(), sizeNames, sizeTypes, 5);
    TypeTree speedTree;
    GenerateTypeTreeOf(bySpeed, speedTree);
    const char* const speedNames[] = {"enabled", "curve", "y", "z", "range", "separateAxes"};
    const char* const speedTypes[] = {"bool", "MinMaxCurve", "MinMaxCurve", "MinMaxCurve", "Vector2f", "bool"};
    ExpectTreeChildren(speedTree.Root(), speedNames, speedTypes, 6);
    EXPECT_NE(0u, speedTree.Root().FindChild("range").GetNode().m_MetaFlag & kMetaFlagVectorValue);
    for (const char* aligned : {"enabled", "separateAxes"})
        EXPECT_NE(0u, speedTree.Root().FindChild(aligned).GetNode().m_MetaFlag & kMetaFlagAlignBytes) << aligned;

    // Distinct settings come back from the streamed and the safe read; a range below 0 is read as 0.
    bySpeed.enabled = true;
    bySpeed.separateAxes = true;
    bySpeed.y.Reset(kMinMaxCurveTwoScalars, 3.0f);
    bySpeed.y.minScalar = 2.0f;
    bySpeed.range = Vector2f(-4.0f, 7.0f);
    for (uint32_t flags : {0u, uint32_t(kTransferSwapEndianess)})
    {
        SCOPED_TRACE(flags);
        const dynamic_array<uint8_t> bytes = gradienttest::WriteStreamed(bySpeed, flags);
        SizeBySpeedModule streamed(kMemParticles);
        EXPECT_EQ(int64_t(bytes.size()), gradienttest::ReadStreamed(streamed, bytes, flags));
        SizeBySpeedModule safe(kMemParticles);
        SafeReadStored(safe, speedTree, bytes, flags);
        for (const SizeBySpeedModule* m : {&streamed, &safe})
        {
            EXPECT_TRUE(m->enabled);
            EXPECT_TRUE(m->separateAxes);
            EXPECT_EQ(kMinMaxCurveTwoScalars, m->y.GetMode());
            EXPECT_EQ(2.0f, m->y.minScalar);
            EXPECT_EQ(Vector2f(0.0f, 7.0f), m->range);
        }
    }
    // The write stores the range as held and clamps it after.
    EXPECT_EQ(Vector2f(0.0f, 7.0f), bySpeed.range);
}

TEST(SizeModules, SizeOverLifetimeScalesTheStartSizeByTheNormalisedAge)
{
    SizeModule module(kMemParticles);
    module.enabled = true;
    const float ages[5] = {0.0f, 50.0f, 100.0f, 25.0f, 50.0f};
    ParticleStore store(kMemParticles);
    FillStore(store, 5, false, ages, 2.0f);

    // From 1 to 4: particle 0 and 4 are not written; the start size stays as it was.
    module.Update(store, 1, 4);
    EXPECT_EQ(-1.0f, store.sizeMultiplier[0][0]);
    EXPECT_NEAR(1.0f, store.sizeMultiplier[0][1], kTolerance);
    EXPECT_NEAR(2.0f, store.sizeMultiplier[0][2], kTolerance);
    EXPECT_NEAR(0.5f, store.sizeMultiplier[0][3], kTolerance);
    EXPECT_EQ(-1.0f, store.sizeMultiplier[0][4]);
    EXPECT_EQ(2.0f, store.size[0][2]);
    // A range beyond the particles writes only what the store holds.
    module.Update(store, 0, 8);
    EXPECT_NEAR(0.0f, store.sizeMultiplier[0][0], kTolerance);
    EXPECT_NEAR(1.0f, store.sizeMultiplier[0][4], kTolerance);

    // A negative curve value gives size 0, never a negative size.
    SetConstant(module.curve, -2.0f);
    module.Update(store, 0, 5);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(0.0f, store.sizeMultiplier[0][i]);
}

TEST(SizeModules, TheAxesFollowTheStoreAndTheCurvesFollowSeparateAxes)
{
    SizeModule module(kMemParticles);
    SetConstant(module.curve, 2.0f);
    SetConstant(module.y, 3.0f);
    SetConstant(module.z, 4.0f);
    ParticleStore store(kMemParticles);
    FillStore(store, 3, true, nullptr, 1.0f); // start sizes 1, 2, 3

    // Without separate axes every axis takes the first curve.
    module.Update(store, 0, 3);
    EXPECT_EQ(2.0f, store.sizeMultiplier[0][2]);
    EXPECT_EQ(4.0f, store.sizeMultiplier[1][2]);
    EXPECT_EQ(6.0f, store.sizeMultiplier[2][2]);
    module.separateAxes = true;
    module.Update(store, 0, 3);
    EXPECT_EQ(2.0f, store.sizeMultiplier[0][2]);
    EXPECT_EQ(6.0f, store.sizeMultiplier[1][2]);
    EXPECT_EQ(12.0f, store.sizeMultiplier[2][2]);

    // Two constants pick per particle, the same pick the one-particle query makes from the seed.
    module.curve.Reset(kMinMaxCurveTwoScalars, 4.0f);
    module.curve.minScalar = 1.0f;
    module.Update(store, 0, 3);
    ParticleRecord record{};
    for (size_t i = 0; i < 3; ++i)
    {
        record.randomSeed = store.randomSeed[i];
        record.startLifetime = 2.0f;
        record.remainingLifetime = 1.0f;
        float sizes[3] = {1.0f, 1.0f, 1.0f};
        module.UpdateSingle(record, sizes);
        EXPECT_FLOAT_EQ(store.sizeMultiplier[0][i], sizes[0]) << i;
        EXPECT_EQ(3.0f, sizes[1]);
    }
    EXPECT_NE(store.sizeMultiplier[0][0], store.sizeMultiplier[0][1]);
}

TEST(SizeModules, TheSpeedRangeMapsSpeedsOntoCurveTimes)
{
    // The default ramp shows the curve time: size = start size 2 x t.
    const struct
    {
        Vector2f range;
        float velocity;       // along x
        float moduleVelocity; // along x, added to it
        float t;
    } cases[] = {
        {Vector2f(2.0f, 4.0f), 2.0f, 1.0f, 0.5f},   // speed is the length of both velocities
        {Vector2f(2.0f, 4.0f), 10.0f, 0.0f, 1.0f},  // clamped above
        {Vector2f(2.0f, 4.0f), 0.0f, 0.0f, 0.0f},   // at rest
        {Vector2f(3.0f, 3.0f), 3.1f, 0.0f, 0.3f},   // an empty range: scale 3, offset -9
        {Vector2f(0.0f, 0.0f), 5.0f, 0.0f, 0.0f},   // scale 0: time 0 at every speed
        {Vector2f(4.0f, 2.0f), 3.0f, 0.0f, 0.5f},   // reversed: faster particles take earlier times
        {Vector2f(4.0f, 2.0f), 2.5f, 0.0f, 0.75f},
    };
    SizeBySpeedModule module(kMemParticles);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.range.x << ", " << c.range.y << " at " << c.velocity);
        module.range = c.range;
        ParticleStore store(kMemParticles);
        FillStore(store, 1, false, nullptr, 2.0f);
        store.velocity[0][0] = c.velocity;
        store.animatedVelocity[0][0] = c.moduleVelocity;
        module.Update(store, 0, 1, false);
        EXPECT_NEAR(2.0f * c.t, store.sizeMultiplier[0][0], kTolerance);
    }

    module.range = Vector2f(2.0f, 4.0f);
    ParticleRecord record{};
    record.velocity[0] = 2.0f;
    record.animatedVelocity[0] = 1.0f;
    float sizes[3] = {2.0f, 4.0f, 6.0f};
    module.UpdateSingle(record, sizes);
    EXPECT_NEAR(1.0f, sizes[0], kTolerance);
    EXPECT_NEAR(3.0f, sizes[2], kTolerance);
}

class SizeModuleSystemTest : public SimulationFixture
{
protected:
    ParticleSystem& SystemWithParticles(size_t n, const float* ages)
    {
        ParticleSystem& system = *NewParticleSystem("Sized", nullptr, false);
        ParticleStore& store = system.GetStore();
        store.Reserve(n + 4);
        store.Resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            for (int axis = 0; axis < 3; ++axis)
            {
                store.position[axis][i] = 0.0f;
                store.velocity[axis][i] = 0.0f;
                store.animatedVelocity[axis][i] = 0.0f;
            }
            store.size[0][i] = 2.0f;
            store.ageFraction[i] = ages[i];
            store.randomSeed[i] = uint32_t(i);
        }
        return system;
    }
};

TEST_F(SizeModuleSystemTest, TheSizePassMultipliesTheEnabledStagesFromTheStartSize)
{
    const float ages[2] = {50.0f, 100.0f};
    ParticleSystem& system = SystemWithParticles(2, ages);
    ParticleModuleBlock& modules = system.GetModules();
    ParticleStore& store = system.GetStore();

    // Without a size module no arrays are made and the pass does nothing.
    EnsureArraysForModules(system);
    EXPECT_FALSE(store.hasSizeMultiplier);
    ComputeSizes(system, store, 0, 2);

    // Size over lifetime alone: half life gives half the start size.
    modules.size.enabled = true;
    EnsureArraysForModules(system);
    ASSERT_TRUE(store.hasSizeMultiplier);
    EXPECT_FALSE(store.has3DSize);
    ComputeSizes(system, store, 0, 2);
    EXPECT_NEAR(1.0f, store.sizeMultiplier[0][0], kTolerance);
    EXPECT_NEAR(2.0f, store.sizeMultiplier[0][1], kTolerance);

    // Both modules multiply; passes do not compound.
    modules.sizeBySpeed.enabled = true;
    SetConstant(modules.sizeBySpeed.curve, 3.0f);
    for (int pass = 0; pass < 2; ++pass)
    {
        ComputeSizes(system, store, 0, 2);
        EXPECT_NEAR(3.0f, store.sizeMultiplier[0][0], kTolerance);
        EXPECT_NEAR(6.0f, store.sizeMultiplier[0][1], kTolerance);
    }

    // By speed alone starts from the start size, not from the last pass's size.
    modules.size.enabled = false;
    ComputeSizes(system, store, 0, 2);
    EXPECT_NEAR(6.0f, store.sizeMultiplier[0][0], kTolerance);
    EXPECT_NEAR(6.0f, store.sizeMultiplier[0][1], kTolerance);

    // Both off after they made the arrays: the start size again, not the last size drawn.
    modules.sizeBySpeed.enabled = false;
    ComputeSizes(system, store, 0, 2);
    EXPECT_EQ(2.0f, store.sizeMultiplier[0][0]);

    // Separate axes of either module ask for per-axis sizes; off, they are dropped again.
    modules.sizeBySpeed.enabled = true;
    modules.sizeBySpeed.separateAxes = true;
    EnsureArraysForModules(system);
    EXPECT_TRUE(store.has3DSize);
    modules.sizeBySpeed.separateAxes = false;
    EnsureArraysForModules(system);
    EXPECT_FALSE(store.has3DSize);
}

TEST_F(SizeModuleSystemTest, AnUpdateDrawsEachParticleAtItsSizeForItsAge)
{
    ParticleSystem& system = StartedSystem();
    ParticleModuleBlock& modules = system.GetModules();
    modules.initial.startLifetime.Reset(kMinMaxCurveScalar, 1.0f);
    modules.initial.startSize.Reset(kMinMaxCurveScalar, 2.0f);
    modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 10.0f);
    modules.size.enabled = true;
    for (int frame = 0; frame < 40; ++frame)
        RunSimulationUpdate(system, 0.02f, kParticleUpdateFixedSteps);

    const ParticleStore& store = system.GetStore();
    ASSERT_TRUE(store.hasSizeMultiplier);
    ASSERT_GT(store.GetParticleCount(), 3u);
    for (size_t i = 0; i < store.GetParticleCount(); ++i)
    {
        EXPECT_EQ(2.0f, store.size[0][i]) << i;
        EXPECT_NEAR(2.0f * store.ageFraction[i] * 0.01f, store.sizeMultiplier[0][i], kTolerance) << i;
    }
}

TEST_F(SizeModuleSystemTest, TheAnimatedPropertiesOfBothModules)
{
    const float ages[1] = {0.0f};
    ParticleSystem& system = SystemWithParticles(1, ages);
    ParticleModuleBlock& modules = system.GetModules();
    const SizeModulePropertyBindings size;
    const SizeBySpeedModulePropertyBindings bySpeed;

    dynamic_array<PropertyBindingEntry> entries(kMemParticles);
    size.AddBindings(entries);
    bySpeed.AddBindings(entries);
    ASSERT_EQ(16u, entries.size());
    EXPECT_EQ(ParticlePropertyKey("SizeModule.z.minScalar"), entries[6].key);
    EXPECT_EQ(ParticlePropertyKey("SizeBySpeedModule.range.y"), entries[15].key);
    EXPECT_EQ(8u, entries[15].index);
    EXPECT_EQ(ParticleBoolPropertyType(), entries[7].valueType);
    EXPECT_EQ(ParticleFloatPropertyType(), entries[8].valueType);

    // The switch turns on beyond ±0.001 only.
    size.SetFloatValue(system, 0, 0.0005f);
    EXPECT_FALSE(modules.size.enabled);
    size.SetFloatValue(system, 0, -0.5f);
    EXPECT_TRUE(modules.size.enabled);
    EXPECT_EQ(1.0f, size.GetFloatValue(system, 0));

    // Curve scalars are unclamped and the optimised form follows the scalar.
    size.SetFloatValue(system, 3, -7.0f);
    EXPECT_EQ(-7.0f, modules.size.y.scalar);
    EXPECT_NEAR(-3.5f, modules.size.y.Evaluate(0.5f, 0.0f), kTolerance);
    size.SetFloatValue(system, 6, 0.25f);
    EXPECT_EQ(0.25f, modules.size.z.minScalar);
    EXPECT_EQ(0.25f, size.GetFloatValue(system, 6));

    // A range write below 0 leaves 0.
    bySpeed.SetFloatValue(system, 8, -5.0f);
    EXPECT_EQ(0.0f, modules.sizeBySpeed.range.y);
    bySpeed.SetFloatValue(system, 7, 2.5f);
    EXPECT_EQ(2.5f, bySpeed.GetFloatValue(system, 7));

    // Beyond the table: 0, and nothing written.
    EXPECT_EQ(0.0f, size.GetFloatValue(system, 7));
    EXPECT_EQ(0.0f, bySpeed.GetFloatValue(system, 9));
    size.SetFloatValue(system, 7, 9.0f);
    bySpeed.SetFloatValue(system, 9, 9.0f);
    EXPECT_EQ(Vector2f(2.5f, 0.0f), modules.sizeBySpeed.range);
}

TEST_F(SizeModuleSystemTest, TheCullingMarginTakesTheSizeCurvesMaxima)
{
    const float ages[1] = {0.0f};
    ParticleSystem& system = SystemWithParticles(1, ages);
    system.GetState().supportsProcedural = false;
    system.GetState().maxSize = 0.0f;
    ParticleModuleBlock& modules = system.GetModules();
    SetConstant(modules.initial.startSize, 2.0f);
    SetConstant(modules.size.curve, 3.0f);
    SetConstant(modules.size.y, 10.0f);
    SetConstant(modules.sizeBySpeed.curve, 0.5f);
    const float reach = 0.71f;

    const struct
    {
        bool size;
        bool bySpeed;
        bool separate;
        float margin;
    } cases[] = {
        {false, false, false, 2.0f},      // the start size alone
        {true, false, false, 6.0f},       // times the lifetime curve's maximum
        {true, true, false, 3.0f},        // and the speed curve's
        {false, true, false, 1.0f},
        {true, false, true, 20.0f},       // separate axes: the y curve with the start size of x
    };
    for (const auto& c : cases)
    {
        modules.size.enabled = c.size;
        modules.size.separateAxes = c.separate;
        modules.sizeBySpeed.enabled = c.bySpeed;
        UpdateBounds(system);
        EXPECT_NEAR(c.margin * reach, system.GetState().bounds[3], kTolerance) << c.size << c.bySpeed << c.separate;
    }

    // A curve that is negative everywhere adds no reach.
    modules.size.enabled = true;
    modules.size.separateAxes = false;
    SetConstant(modules.size.curve, -2.0f);
    UpdateBounds(system);
    EXPECT_NEAR(0.0f, system.GetState().bounds[3], kTolerance);
}

}
