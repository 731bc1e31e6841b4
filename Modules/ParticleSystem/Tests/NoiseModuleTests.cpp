// The noise module: its defaults, stored form, clamps and animated properties; the curl-noise
// field (lattice, gradients, derivatives, octaves, period); the field stage with its job split,
// strengths, remapping, amounts and outputs; the size stage; and the module inside a system's
// update (its arrays, the scroll, the size pass).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include "Modules/ParticleSystem/Core/ParticleSimulation.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/ParticleModules/NoiseField.h"
#include "Modules/ParticleSystem/ParticleModules/NoiseModule.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Modules/ParticleSystem/Rendering/ParticleRenderTypes.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Tests/GradientTransferTestSupport.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/ParticleSystem/Tests/SimulationTestSupport.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Utilities/CRC32.h"

namespace noise_module_tests
{

namespace
{
    constexpr float kTolerance = 1e-4f;
    // All four steps are equal, which lets the expected values further down use a plain factor of
    // 0.1.
    const float kSteps[4] = {0.1f, 0.1f, 0.1f, 0.1f};

    // n particles spread through space (not on lattice points), at rest, with distinct seeds and
    // ages, both noise outputs present.
    void FillStore(ParticleStore& store, size_t n)
    {
        // Rounds the capacity up to a multiple of 32, so 1 particle reserves 32 and 1001 reserve
        // 1024. The stage works in groups of four, and this leaves room behind a last group that
        // is only partly filled.
        store.Reserve((n + 31) & ~size_t(31));
        store.Resize(n);
        store.EnsureNoiseOutputA();
        store.EnsureNoiseOutputB();
        for (size_t i = 0; i < n; ++i)
        {
            const float k = float(i);
            store.position[0][i] = 0.37f * k - 3.1f;
            store.position[1][i] = 1.3f + 0.11f * k;
            store.position[2][i] = std::sin(k) * 4.0f;
            for (int c = 0; c < 3; ++c)
            {
                // Starting from rest means that whatever stands in the animated velocity after an
                // update was put there by the noise stage alone.
                store.velocity[c][i] = 0.0f;
                store.animatedVelocity[c][i] = 0.0f;
            }
            store.rotation[2][i] = 0.0f;
            store.size[0][i] = 2.0f;
            // The seeds run 13, 990, 1967 and so on, so two particles don't draw the same random
            // strength because of a shared seed.
            store.randomSeed[i] = uint32_t(977 * i + 13);
            store.ageFraction[i] = float(i % 100);
            store.invStartLifetime[i] = 1.0f;
        }
    }

    // The seed is the one setting these tests vary; the stage takes the offset of the field from
    // it.
    PlaybackSettings SettingsWithSeed(uint32_t seed)
    {
        PlaybackSettings settings(kMemParticles);
        settings.randomSeed = seed;
        return settings;
    }

    float Velocity(const ParticleStore& store, int axis, size_t i) { return store.animatedVelocity[axis][i]; }

    // The module's field at one particle's place as the stage adds it (strength 1, no damping).
    uint32_t PathKey(const char* path) { return CRCDone(CRCFeed(CRCBegin(), path, std::strlen(path))); }

    // Runs the whole stage for a single particle and returns what it added. The seed is fixed at
    // 0, so two calls at the same place sample the same point of the field, and their results
    // differ only through the module's settings.
    void StageVelocity(NoiseModule& module, float x, float y, float z, float out[3])
    {
        ParticleStore store(kMemParticles);
        FillStore(store, 1);
        store.position[0][0] = x;
        store.position[1][0] = y;
        store.position[2][0] = z;
        module.Update(SettingsWithSeed(0), store, 0, 1, kSteps);
        for (int c = 0; c < 3; ++c)
            out[c] = Velocity(store, c, 0);
    }
}

// ---- settings --------------------------------------------------------------------------------------

TEST(NoiseModuleSettings, DefaultsAndTheStoredFieldOrder)
{
    NoiseModule module(kMemParticles);
    EXPECT_FALSE(module.enabled);
    EXPECT_FLOAT_EQ(0.5f, module.frequency);
    EXPECT_TRUE(module.damping);
    EXPECT_EQ(1, module.octaves);
    EXPECT_EQ(2, module.quality);
    EXPECT_EQ(0.0f, module.scrollSpeed.scalar);
    EXPECT_EQ(1.0f, module.positionAmount.scalar);
    EXPECT_EQ(0.0f, module.rotationAmount.scalar);
    for (const MinMaxCurve* remap : {&module.remap, &module.remapY, &module.remapZ})
    {
        // The straight line from -1 to 1, in its optimised form.
        EXPECT_EQ(kMinMaxCurveCurve, remap->GetMode());
        EXPECT_TRUE(remap->IsOptimized());
        // At 0.25 the line gives -0.5 and at 0.9 it gives 0.8. Points between the ends are sampled
        // because a curve with the right ends could still bend in between.
        for (float t : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f})
            EXPECT_NEAR(2.0f * t - 1.0f, remap->Evaluate(t, 1.0f), kTolerance) << t;
    }

    TypeTree tree;
    GenerateTypeTreeOf(module, tree);
    // The names and the types below are parallel lists, compared by position. Inserting a field
    // means adding an entry at the same index in both and raising the count of 19.
    const char* const names[] = {"enabled", "strength", "strengthY", "strengthZ", "separateAxes", "frequency", "damping",
                                 "octaves", "octaveMultiplier", "octaveScale", "quality", "scrollSpeed", "remap", "remapY",
                                 "remapZ", "remapEnabled", "positionAmount", "rotationAmount", "sizeAmount"};
    const char* const types[] = {"bool", "MinMaxCurve", "MinMaxCurve", "MinMaxCurve", "bool", "float", "bool", "int", "float",
                                 "float", "int", "MinMaxCurve", "MinMaxCurve", "MinMaxCurve", "MinMaxCurve", "bool",
                                 "MinMaxCurve", "MinMaxCurve", "MinMaxCurve"};
    ExpectTreeChildren(tree.Root(), names, types, 19);
    // Each of these is a one-byte bool with a wider field behind it, so the flag must be set for
    // the reader to skip the same padding the writer left.
    for (const char* aligned : {"enabled", "separateAxes", "damping", "remapEnabled"})
        EXPECT_NE(0u, tree.Root().FindChild(aligned).GetNode().m_MetaFlag & kMetaFlagAlignBytes) << aligned;

    // A module read back from its own write is unchanged, and the drift is not stored.
    module.scrollOffset = 3.0f;
    // These values differ from the defaults, so a field that was skipped on the way would show as
    // a default in the copy.
    module.separateAxes = true;
    module.strengthY.Reset(kMinMaxCurveTwoScalars, 4.0f);
    module.strengthY.minScalar = -2.0f;
    NoiseModule back(kMemParticles);
    // The copy's drift is set to 5 and cleared before the read, while the written module holds 3.
    // If the drift were stored, the copy would end at 3 and not at 0.
    back.scrollOffset = 5.0f;
    back.ResetScrollOffset();
    gradienttest::ReadStreamed(back, gradienttest::WriteStreamed(module));
    EXPECT_EQ(0.0f, back.scrollOffset);
    EXPECT_TRUE(back.separateAxes);
    EXPECT_EQ(kMinMaxCurveTwoScalars, back.strengthY.GetMode());
    EXPECT_EQ(-2.0f, back.strengthY.minScalar);
    // The middle of the default line is 0, so this shows that the curve itself still evaluates
    // after the read.
    EXPECT_NEAR(0.0f, back.remap.Evaluate(0.5f, 1.0f), kTolerance);

    // The reset has to clear the drift as well, although it is not a stored field; a reset module
    // would otherwise start partway through the scroll.
    module.Reset();
    EXPECT_EQ(0.0f, module.scrollOffset);
    EXPECT_FALSE(module.separateAxes);
}

TEST(NoiseModuleSettings, LoadsClampEveryRangedField)
{
    // One function puts a value out of range and the other tells whether the member now holds the
    // expected limit. They capture nothing, so plain function pointers are enough.
    struct Case
    {
        const char* name;
        void (*set)(NoiseModule&);
        bool (*holds)(const NoiseModule&);
    };
    // The limits that follow are octaves 1 to 4, quality 0 to 2, frequency 0.0001 to 100000,
    // multiplier 0 to 1, scale 1 to 4, and 100000 either way for strength and remap. NaN must end
    // at the lower frequency limit, which a clamp gets wrong if its comparisons let NaN through.
    // The size amount has no limit and keeps its 250000.
    const Case cases[] = {
        {"octaves 0", [](NoiseModule& m) { m.octaves = 0; }, [](const NoiseModule& m) { return m.octaves == 1; }},
        {"octaves 7", [](NoiseModule& m) { m.octaves = 7; }, [](const NoiseModule& m) { return m.octaves == 4; }},
        {"quality -3", [](NoiseModule& m) { m.quality = -3; }, [](const NoiseModule& m) { return m.quality == 0; }},
        {"quality 5", [](NoiseModule& m) { m.quality = 5; }, [](const NoiseModule& m) { return m.quality == 2; }},
        {"frequency 0", [](NoiseModule& m) { m.frequency = 0.0f; }, [](const NoiseModule& m) { return m.frequency == 0.0001f; }},
        {"frequency 1e9", [](NoiseModule& m) { m.frequency = 1e9f; }, [](const NoiseModule& m) { return m.frequency == 100000.0f; }},
        {"frequency NaN", [](NoiseModule& m) { m.frequency = std::numeric_limits<float>::quiet_NaN(); },
         [](const NoiseModule& m) { return m.frequency == 0.0001f; }},
        {"multiplier 1.5", [](NoiseModule& m) { m.octaveMultiplier = 1.5f; }, [](const NoiseModule& m) { return m.octaveMultiplier == 1.0f; }},
        {"multiplier -0.2", [](NoiseModule& m) { m.octaveMultiplier = -0.2f; }, [](const NoiseModule& m) { return m.octaveMultiplier == 0.0f; }},
        {"scale 0.5", [](NoiseModule& m) { m.octaveScale = 0.5f; }, [](const NoiseModule& m) { return m.octaveScale == 1.0f; }},
        {"scale 10", [](NoiseModule& m) { m.octaveScale = 10.0f; }, [](const NoiseModule& m) { return m.octaveScale == 4.0f; }},
        {"strength 250000", [](NoiseModule& m) { m.strength.scalar = 250000.0f; },
         [](const NoiseModule& m) { return m.strength.scalar == 100000.0f; }},
        {"remapZ min -250000", [](NoiseModule& m) { m.remapZ.minScalar = -250000.0f; },
         [](const NoiseModule& m) { return m.remapZ.minScalar == -100000.0f; }},
        {"size amount 250000 kept", [](NoiseModule& m) { m.sizeAmount.scalar = 250000.0f; },
         [](const NoiseModule& m) { return m.sizeAmount.scalar == 250000.0f; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NoiseModule stored(kMemParticles);
        c.set(stored);
        // The bytes still hold the value out of range, 7 octaves for example, so the reads below
        // have to clamp for themselves.
        const dynamic_array<uint8_t> bytes = gradienttest::WriteStreamed(stored);
        // The write clamps the member after writing it as it was; the read clamps what it reads.
        EXPECT_TRUE(c.holds(stored));
        NoiseModule loaded(kMemParticles);
        // The read returns how many bytes it used, and a mismatch would mean that writer and
        // reader disagree about the layout.
        EXPECT_EQ(int64_t(bytes.size()), gradienttest::ReadStreamed(loaded, bytes));
        EXPECT_TRUE(c.holds(loaded));
        TypeTree tree;
        GenerateTypeTreeOf(loaded, tree);
        NoiseModule safe(kMemParticles);
        // This second way of reading goes through the type tree and not through the raw layout, so
        // its clamping needs a check of its own.
        SafeReadStored(safe, tree, bytes);
        EXPECT_TRUE(c.holds(safe));
    }
}

class NoiseModuleBindingTest : public ParticleFixture
{
};

TEST_F(NoiseModuleBindingTest, PropertiesReadAndWriteWithTheirClamps)
{
    NoiseModulePropertyBindings bindings;
    dynamic_array<PropertyBindingEntry> entries(kMemTempAlloc);
    bindings.AddBindings(entries);
    // This stops the test on a wrong count, because the lines below index up to entry 24.
    ASSERT_EQ(25u, entries.size());
    // An entry is found by the CRC32 of its property path, so renaming a path would break
    // animations that refer to it.
    EXPECT_EQ(PathKey("NoiseModule.sizeAmount.minScalar"), entries[24].key);
    EXPECT_EQ(24u, entries[24].index);
    EXPECT_EQ(PathKey("NoiseModule.damping"), entries[8].key);

    ParticleSystem& system = *NewParticleSystem("Noise", nullptr, false);
    const NoiseModule& module = system.GetModules().noise;
    // The read-back value differs from the written one wherever a clamp or a switch threshold
    // takes effect.
    struct Case
    {
        uint32_t index;
        float value;
        float readBack;
    };
    // A switch is written as a float. For enabled, 0.0005 counts as 0 while -0.002 counts as on,
    // so the sign doesn't matter; damping is off only at exactly 0. Index 7 is the frequency, 9
    // the octave multiplier and 10 the octave scale, and they take the same limits as a load.
    const Case cases[] = {
        {0, 0.0005f, 0.0f},         // too close to 0: off
        {0, -0.002f, 1.0f},
        {8, 0.0f, 0.0f},
        {8, 0.0005f, 1.0f},         // damping: anything but exactly 0
        {7, 0.0f, 0.0001f},
        {7, 2e6f, 100000.0f},
        {9, 3.0f, 1.0f},
        {10, 0.2f, 1.0f},
        {1, 250000.0f, 100000.0f},  // strength scalar
        {4, -250000.0f, -100000.0f}, // strengthY minScalar
        {11, 7.0f, 7.0f},           // scroll speed
        {18, 3.0f, 3.0f},           // remapZ minScalar
        {23, 250000.0f, 250000.0f}, // size amount: not clamped
        {22, -9.0f, -9.0f},         // rotation amount minScalar
    };
    // All cases write to the same system, so the values remain for the checks on the members after
    // the loop.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        bindings.SetFloatValue(system, c.index, c.value);
        EXPECT_FLOAT_EQ(c.readBack, bindings.GetFloatValue(system, c.index));
    }
    // Reading the members directly shows that the clamped value was stored, and not just clamped
    // on the way out.
    EXPECT_EQ(100000.0f, module.strength.scalar);
    EXPECT_EQ(-100000.0f, module.strengthY.minScalar);
    EXPECT_EQ(-9.0f, module.rotationAmount.minScalar);
    EXPECT_EQ(3.0f, module.remapZ.minScalar);
    // Writing minScalar at index 18 must leave its neighbour alone, so the upper value is still
    // the default 1.
    EXPECT_EQ(1.0f, module.remapZ.scalar);
    // An index past the list reads 0 and writes nothing.
    bindings.SetFloatValue(system, 25, 5.0f);
    EXPECT_EQ(0.0f, bindings.GetFloatValue(system, 25));
}

// ---- the field -------------------------------------------------------------------------------------

TEST(NoiseField, LatticeCellsWrapAndTheFadeFollowsTheQuintic)
{
    EXPECT_EQ(151, NoisePermutation(0));
    EXPECT_EQ(13, NoisePermutation(7));
    // A set drops duplicates, so 256 entries with lowest 0 and highest 255 prove that each of
    // these values occurs exactly once.
    std::set<int32_t> values;
    for (int32_t i = 0; i < 256; ++i)
    {
        values.insert(NoisePermutation(i));
        // The table can be read past 255 and repeats there, so the neighbour of cell 255 needs no
        // wrapping of its own.
        EXPECT_EQ(NoisePermutation(i), NoisePermutation(i + 256));
    }
    EXPECT_EQ(256u, values.size());
    EXPECT_EQ(0, *values.begin());
    EXPECT_EQ(255, *values.rbegin());

    struct Case
    {
        float x;
        int32_t index;
        float t;
    };
    // The index is the floor of the coordinate modulo 256 and t is what remains above the floor.
    // For -0.25 the floor is -1, which wraps to 255 with t 0.75; for -256.5 it is -257, again 255,
    // with t 0.5. Truncating toward zero would get the negative cases wrong.
    const Case cases[] = {{0.0f, 0, 0.0f}, {-0.25f, 255, 0.75f}, {-1.0f, 255, 0.0f}, {3.5f, 3, 0.5f}, {-256.5f, 255, 0.5f}, {513.0f, 1, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.x);
        const NoiseLatticeStep step = NoiseLattice(c.x);
        EXPECT_EQ(c.index, step.index);
        EXPECT_FLOAT_EQ(c.t, step.t);
    }
    const NoiseLatticeStep half = NoiseLattice(0.5f);
    // The quintic 6t^5 - 15t^4 + 10t^3 at 0.5 is 0.1875 - 0.9375 + 1.25 = 0.5, and its derivative
    // 30t^4 - 60t^3 + 30t^2 is 1.875 - 7.5 + 7.5 = 1.875.
    EXPECT_FLOAT_EQ(0.5f, half.fade);
    EXPECT_FLOAT_EQ(1.875f, half.fadeDerivative);
    // On a lattice point both the fade and its slope are 0, so neighbouring cells join without a
    // jump or a kink.
    const NoiseLatticeStep start = NoiseLattice(2.0f);
    EXPECT_EQ(0.0f, start.fade);
    EXPECT_EQ(0.0f, start.fadeDerivative);

    // Coordinates beyond any integer range or not numbers still land in a cell.
    for (float x : {1e30f, -1e30f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
    {
        const NoiseLatticeStep step = NoiseLattice(x);
        // The index is used to look up the permutation table, so it has to stay within 0 to 255
        // for any input. The test promises nothing about t for such coordinates.
        EXPECT_GE(step.index, 0);
        EXPECT_LE(step.index, 255);
    }
}

TEST(NoiseField, OneDimensionalSlopesAtLatticePoints)
{
    // At a lattice point the derivative is the gradient ramp's slope, 2 x frequency x g0, with g0 +1
    // for an even permutation entry and -1 for an odd one: P[0] = 151, P[4] = 90.
    EXPECT_FLOAT_EQ(-4.0f, PerlinNoiseDerivatives1D(0.0f, 9.0f, 9.0f, 2.0f).d1);
    // Coordinate 2 at frequency 2 is lattice point 4, whose entry 90 is even, so the slope is 2 x
    // 2 x 1 = 4.
    EXPECT_FLOAT_EQ(4.0f, PerlinNoiseDerivatives1D(2.0f, 9.0f, 9.0f, 2.0f).d1);
    // With one dimension there is no second direction to derive by, so d2 must be exactly 0.
    EXPECT_EQ(0.0f, PerlinNoiseDerivatives1D(0.3f, 9.0f, 9.0f, 2.0f).d2);
    // The next cell of index 255 reads entry 256, which is entry 0's value.
    EXPECT_FLOAT_EQ(PerlinNoiseDerivatives1D(-0.25f, 0.0f, 0.0f, 1.0f).d1, PerlinNoiseDerivatives1D(255.75f, 0.0f, 0.0f, 1.0f).d1);
}

TEST(NoiseField, TheCurlIsDivergenceFreeInEveryDimensionCount)
{
    // Numerical divergence of the field from central differences: only exact partial derivatives
    // of one potential per component cancel; a wrong derivative or swapped axis leaves it of the
    // order of the field's gradient.
    const NoiseOctaves one = {1, 2.0f, 0.5f};
    const NoiseOctaves three = {3, 2.0f, 0.5f};
    using Sampler = void (*)(float, float, float, float, float, const NoiseOctaves&, float[3]);
    struct Case
    {
        const char* name;
        Sampler sample;
        const NoiseOctaves* octaves;
    };
    // The second template argument turns the octave loop on, so the cases with false get a single
    // octave and the fractal ones get three.
    const Case cases[] = {
        {"1D", &SampleCurlNoise<1, false>, &one}, {"2D", &SampleCurlNoise<2, false>, &one},
        {"3D", &SampleCurlNoise<3, false>, &one}, {"2D fractal", &SampleCurlNoise<2, true>, &three},
        {"3D fractal", &SampleCurlNoise<3, true>, &three},
    };
    // The sample points lie this far to either side, so the differences below are divided by
    // 0.004.
    const float h = 0.002f;
    const float f = 0.5f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        float largestGradient = 0.0f;
        for (int p = 0; p < 8; ++p)
        {
            const float x = 0.71f * float(p) - 2.3f, y = 1.17f + 0.53f * float(p), z = -0.61f * float(p) + 0.4f;
            float div = 0.0f;
            for (int axis = 0; axis < 3; ++axis)
            {
                float lo[3], hi[3];
                // Only the axis being derived is moved, so each pass of this loop gives the
                // partial derivatives along one axis.
                const float d[3] = {axis == 0 ? h : 0.0f, axis == 1 ? h : 0.0f, axis == 2 ? h : 0.0f};
                c.sample(x - d[0], y - d[1], z - d[2], 0.3f, f, *c.octaves, lo);
                c.sample(x + d[0], y + d[1], z + d[2], 0.3f, f, *c.octaves, hi);
                // The divergence adds the change of x along x, of y along y and of z along z. In
                // the 1D case no component follows its own axis, so each of the three terms is 0.
                div += (hi[axis] - lo[axis]) / (2.0f * h);
                // The largest partial derivative of any component is kept as a yardstick for how
                // strongly the field varies around these points.
                for (int k = 0; k < 3; ++k)
                    largestGradient = std::max(largestGradient, std::fabs(hi[k] - lo[k]) / (2.0f * h));
            }
            EXPECT_NEAR(0.0f, div, 0.02f) << p;
        }
        // A flat field would have no divergence either, so the other cases must also show that the
        // field really varies. The gradient has to exceed 0.1, well above the 0.02 allowed for the
        // divergence.
        if (c.sample != &SampleCurlNoise<1, false>)
            EXPECT_GT(largestGradient, 0.1f);
    }
}

TEST(NoiseField, OneDimensionalComponentsFollowOneAxisEach)
{
    // cx follows y, cy follows z, cz follows x (each plus the scroll).
    const NoiseOctaves one = {1, 2.0f, 0.5f};
    float base[3], moved[3];
    // After the position come the scroll, 0 here, and the frequency, 1. Each later call moves one
    // coordinate and leaves the other two as they are in this one.
    SampleCurlNoise<1, false>(0.3f, 0.7f, 1.9f, 0.0f, 1.0f, one, base);
    SampleCurlNoise<1, false>(0.3f, 5.2f, 1.9f, 0.0f, 1.0f, one, moved);
    EXPECT_NE(base[0], moved[0]);
    // The comparison is exact because a component that doesn't read the moved coordinate goes
    // through the same arithmetic as before.
    EXPECT_EQ(base[1], moved[1]);
    EXPECT_EQ(base[2], moved[2]);
    SampleCurlNoise<1, false>(0.3f, 0.7f, 4.4f, 0.0f, 1.0f, one, moved);
    EXPECT_EQ(base[0], moved[0]);
    EXPECT_NE(base[1], moved[1]);
    SampleCurlNoise<1, false>(2.1f, 0.7f, 1.9f, 0.0f, 1.0f, one, moved);
    EXPECT_NE(base[2], moved[2]);
    EXPECT_EQ(base[0], moved[0]);
}

TEST(NoiseField, OctavesAreNormalisedByTheirAmplitudes)
{
    const float a = 0.37f, b = 1.91f, c = -2.2f, f = 0.8f;
    for (int dimensions = 1; dimensions <= 3; ++dimensions)
    {
        SCOPED_TRACE(dimensions);
        using Octave = NoiseDerivatives (*)(float, float, float, float);
        // The one, two and three dimensional functions share a signature, so the expected sum can
        // be built from single octaves in the same way for all of them.
        const Octave octave = dimensions == 1 ? &PerlinNoiseDerivatives1D : dimensions == 2 ? &PerlinNoiseDerivatives2D : &PerlinNoiseDerivatives3D;
        const NoiseDerivatives single = FractalNoiseDerivatives(dimensions, a, b, c, f, {1, 2.0f, 0.5f});
        // With one octave the sum divides by an amplitude of 1, so the result must equal the plain
        // octave exactly.
        EXPECT_EQ(octave(a, b, c, f).d1, single.d1);
        const NoiseDerivatives two = FractalNoiseDerivatives(dimensions, a, b, c, f, {2, 2.0f, 0.5f});
        const NoiseDerivatives r1 = octave(a, b, c, f), r2 = octave(a, b, c, 2.0f * f);
        // The second octave runs at twice the frequency with amplitude 0.5, and the sum is divided
        // by 1 + 0.5. More octaves therefore add detail without making the field stronger overall.
        EXPECT_NEAR((r1.d1 + 0.5f * r2.d1) / 1.5f, two.d1, kTolerance);
        EXPECT_NEAR((r1.d2 + 0.5f * r2.d2) / 1.5f, two.d2, kTolerance);
        // A multiplier of 0 leaves the first octave alone.
        EXPECT_NEAR(r1.d1, FractalNoiseDerivatives(dimensions, a, b, c, f, {4, 3.0f, 0.0f}).d1, kTolerance);
    }
}

TEST(NoiseField, TheFieldRepeatsEvery256OverTheFrequency)
{
    const NoiseOctaves one = {1, 2.0f, 0.5f};
    const float f = 2.0f;
    // The lattice repeats after 256 cells, and at frequency 2 a distance of 128 spans them.
    const float period = 256.0f / f;
    float base[3], shifted[3], scrolled[3];
    for (int p = 0; p < 4; ++p)
    {
        const float x = 0.3f + 0.9f * float(p), y = -1.7f + 0.2f * float(p), z = 2.25f;
        SampleCurlNoise<3, false>(x, y, z, 0.0f, f, one, base);
        // The three axes move by 128, -128 and 256, all whole periods, so the sign and multiples
        // are covered as well.
        SampleCurlNoise<3, false>(x + period, y - period, z + 2.0f * period, 0.0f, f, one, shifted);
        // The scroll is added to the coordinates, so scrolling by one period leads back to the
        // same field. A scroll offset could thus be wrapped at this length without a visible jump.
        SampleCurlNoise<3, false>(x, y, z, period, f, one, scrolled);
        for (int k = 0; k < 3; ++k)
        {
            // The tolerance is wider here because adding 128 or 256 to a small coordinate costs it
            // some of its lowest bits.
            EXPECT_NEAR(base[k], shifted[k], 1e-3f) << p << " " << k;
            EXPECT_NEAR(base[k], scrolled[k], 1e-3f) << p << " " << k;
        }
    }
}

// ---- the field stage -------------------------------------------------------------------------------

TEST(NoiseStage, RangesAreCutIntoJobsOfAtMost500WholeGroups)
{
    struct Case
    {
        size_t n;
        std::vector<size_t> sizes;
    };
    // The job count is n / 500 rounded up, and the share per job is rounded up to a multiple of
    // four. For 501 that is two jobs, 251 rounded up to 252, leaving 249; for 1001 it is three
    // jobs, 334 rounded up to 336, leaving 329.
    const Case cases[] = {{1, {1}}, {500, {500}}, {501, {252, 249}}, {1001, {336, 336, 329}}, {2000, {500, 500, 500, 500}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.n);
        const NoiseJobSplit split = SplitNoiseJobs(c.n);
        ASSERT_EQ(c.sizes.size(), split.count);
        // Whole groups keep two jobs from ever writing to the same group of four particles.
        EXPECT_EQ(0u, split.perJob % 4);
        // The last job is cut off at n, which is also why one particle gives a size of 1 although
        // the share per job is a multiple of four.
        for (size_t k = 0; k < split.count; ++k)
            EXPECT_EQ(c.sizes[k], std::min(c.n, (k + 1) * split.perJob) - k * split.perJob);
    }
    // An empty range must give no jobs at all, and the split must not divide by a job count of
    // zero on the way.
    EXPECT_EQ(0u, SplitNoiseJobs(0).count);
}

TEST(NoiseStage, JobsOnTheWorkersGiveWhatOneGroupAtATimeGives)
{
    // 1001 particles in three jobs on the workers against the same particles stepped one group of
    // four at a time (a single inline job each): every particle is written once, all the same.
    NoiseModule module(kMemParticles);
    module.quality = 2;
    module.octaves = 2;
    module.separateAxes = true;
    // This strength is drawn between two constants, so the comparison also covers the random
    // values, which must not depend on how the range is cut.
    module.strengthY.Reset(kMinMaxCurveTwoScalars, 2.0f);
    const PlaybackSettings settings = SettingsWithSeed(42);
    ParticleStore whole(kMemParticles), grouped(kMemParticles);
    FillStore(whole, 1001);
    FillStore(grouped, 1001);
    module.Update(settings, whole, 0, 1001, kSteps);
    // The last group runs from 1000 to 1004 with only 1001 particles, so this loop relies on the
    // stage stopping at the particle count.
    for (size_t group = 0; group < 1001; group += 4)
        module.Update(settings, grouped, group, group + 4, kSteps);
    for (size_t i = 0; i < 1001; ++i)
        for (int c = 0; c < 3; ++c)
        {
            // The results must be equal to the bit, as a group is computed in the same way
            // whichever job it falls into. The accumulated output would also reveal a particle
            // that was stepped twice.
            ASSERT_EQ(grouped.animatedVelocity[c][i], whole.animatedVelocity[c][i]) << i;
            ASSERT_EQ(grouped.noiseOutputA[c][i], whole.noiseOutputA[c][i]) << i;
            // Both stores could agree on a particle that neither run reached, so the latest output
            // must have been written for each one.
            ASSERT_NE(0.0f, whole.noiseOutputB[c][i]) << i;
        }
    // A range past the particles stops at the last one.
    module.Update(settings, whole, 996, 1010, kSteps);
    EXPECT_EQ(1001u, whole.GetParticleCount());
}

TEST(NoiseStage, TheOffsetComesFromTheSystemSeed)
{
    NoiseModule module(kMemParticles);
    ParticleStore a(kMemParticles), b(kMemParticles), other(kMemParticles);
    // All three stores start with the same particles, so the seed is the only thing that can make
    // the results differ.
    for (ParticleStore* store : {&a, &b, &other})
        FillStore(*store, 8);
    module.Update(SettingsWithSeed(5), a, 0, 8, kSteps);
    module.Update(SettingsWithSeed(5), b, 0, 8, kSteps);
    module.Update(SettingsWithSeed(6), other, 0, 8, kSteps);
    int differing = 0;
    for (size_t i = 0; i < 8; ++i)
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_EQ(a.animatedVelocity[c][i], b.animatedVelocity[c][i]);
            differing += a.animatedVelocity[c][i] != other.animatedVelocity[c][i];
        }
    // Eight particles with three axes give 24 values, and a new seed must change every one of
    // them, so the offset has to act on all axes.
    EXPECT_EQ(24, differing);
}

TEST(NoiseStage, StrengthDampingAndRemapScaleTheField)
{
    NoiseModule module(kMemParticles);
    // Damping is off and the frequency is 4 in the baseline, so switching damping on shows as a
    // clear factor of 1/4.
    module.damping = false;
    module.frequency = 4.0f;
    float plain[3];
    StageVelocity(module, 0.3f, -0.8f, 1.6f, plain);
    // A field near 0 at this place would satisfy any factor in the table, so the test stops if
    // there is too little to measure.
    ASSERT_GT(std::fabs(plain[0]) + std::fabs(plain[1]) + std::fabs(plain[2]), 0.1f);

    struct Case
    {
        const char* name;
        void (*set)(NoiseModule&);
        float factor[3];
    };
    // Each case changes the baseline in one respect and gives the factor expected per axis. For
    // the default remap, a field value of 2 at frequency 4 is 0.25 of the limit 8, which is read
    // at 0.625 on the curve; there the line from -1 to 1 gives 0.25 again, and times 8 that is 2.
    const Case cases[] = {
        {"damping divides by the frequency", [](NoiseModule& m) { m.damping = true; }, {0.25f, 0.25f, 0.25f}},
        {"strength for all axes", [](NoiseModule& m) { m.strength.Reset(kMinMaxCurveScalar, 3.0f); }, {3.0f, 3.0f, 3.0f}},
        {"strength per axis", [](NoiseModule& m) {
             m.separateAxes = true;
             m.strength.Reset(kMinMaxCurveScalar, 2.0f);
             // A negative and a zero strength show that the value is used as it stands, and
             // different values per axis would reveal axes that were swapped.
             m.strengthY.Reset(kMinMaxCurveScalar, -1.0f);
             m.strengthZ.Reset(kMinMaxCurveScalar, 0.0f);
         }, {2.0f, -1.0f, 0.0f}},
        {"y and z ignored without separate axes", [](NoiseModule& m) { m.strengthY.Reset(kMinMaxCurveScalar, 5.0f); }, {1.0f, 1.0f, 1.0f}},
        {"default remap curves change nothing", [](NoiseModule& m) { m.remapEnabled = true; }, {1.0f, 1.0f, 1.0f}},
        {"remap scalar halves", [](NoiseModule& m) {
             m.remapEnabled = true;
             m.remap.scalar = 0.5f;
             m.remap.RebuildOptimized();
         }, {0.5f, 0.5f, 0.5f}},
        {"position amount", [](NoiseModule& m) { m.positionAmount.Reset(kMinMaxCurveScalar, -2.0f); }, {-2.0f, -2.0f, -2.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new module is built for each case, so no setting carries over from the one before.
        NoiseModule changed(kMemParticles);
        changed.damping = false;
        changed.frequency = 4.0f;
        c.set(changed);
        float v[3];
        StageVelocity(changed, 0.3f, -0.8f, 1.6f, v);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(plain[k] * c.factor[k], v[k], 1e-3f) << k;
    }

    // The remap curve's value is scaled back by twice the frequency: a constant curve gives that
    // constant x 2f everywhere.
    NoiseModule flat(kMemParticles);
    flat.remapEnabled = true;
    flat.frequency = 0.01f;
    flat.damping = false;
    flat.remap.Reset(kMinMaxCurveTwoScalars, 3.0f);
    float remapped[3];
    StageVelocity(flat, 0.3f, -0.8f, 1.6f, remapped);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(3.0f * 2.0f * 0.01f, remapped[k], 1e-6f);

    // With the default curves a value beyond twice the frequency is clamped to the curve's end:
    // nothing leaves [-2f, 2f], while the field itself does somewhere among the particles.
    NoiseModule wide(kMemParticles);
    wide.damping = false;
    wide.frequency = 1.0f;
    // Both stores hold the same particles and are updated with the same seed, so each clamped
    // value can be checked against its own raw value.
    ParticleStore raw(kMemParticles), clamped(kMemParticles);
    FillStore(raw, 400);
    FillStore(clamped, 400);
    wide.Update(SettingsWithSeed(9), raw, 0, 400, kSteps);
    wide.remapEnabled = true;
    wide.Update(SettingsWithSeed(9), clamped, 0, 400, kSteps);
    float largestRaw = 0.0f;
    for (size_t i = 0; i < 400; ++i)
        for (int c = 0; c < 3; ++c)
        {
            const float r = raw.animatedVelocity[c][i];
            largestRaw = std::max(largestRaw, std::fabs(r));
            // At frequency 1 the limit is 2, so a raw value of 2.5 comes out as 2, while 1.5
            // passes through unchanged.
            EXPECT_NEAR(std::min(2.0f, std::max(-2.0f, r)), clamped.animatedVelocity[c][i], 1e-3f);
        }
    // Without at least one raw value beyond the limit, the loop above would pass without the clamp
    // ever having been needed.
    EXPECT_GT(largestRaw, 2.0f);
}

TEST(NoiseStage, RandomStrengthsDrawOneValuePerAxisAndParticle)
{
    // Strengths between 0 and 1 against strength 1: the ratio is the particle's random value. Per
    // axis each axis has its own; combined, one for all three. The values stay in [0, 1] and differ
    // between particles.
    for (bool separate : {true, false})
    {
        SCOPED_TRACE(separate);
        // The first module keeps the default strength of 1 and provides the divisor for the
        // ratios.
        NoiseModule unit(kMemParticles), drawn(kMemParticles);
        unit.separateAxes = drawn.separateAxes = separate;
        // All three strengths get the same range, but the y and z ones take effect only while the
        // axes are separate.
        for (MinMaxCurve* c : {&drawn.strength, &drawn.strengthY, &drawn.strengthZ})
        {
            c->Reset(kMinMaxCurveTwoScalars, 1.0f);
            c->minScalar = 0.0f;
        }
        ParticleStore a(kMemParticles), b(kMemParticles);
        FillStore(a, 8);
        FillStore(b, 8);
        unit.Update(SettingsWithSeed(2), a, 0, 8, kSteps);
        drawn.Update(SettingsWithSeed(2), b, 0, 8, kSteps);
        std::set<float> firstAxis;
        for (size_t i = 0; i < 8; ++i)
        {
            float r[3];
            for (int c = 0; c < 3; ++c)
            {
                // This guards the division on the next line, as a field value close to 0 would
                // make the ratio meaningless.
                ASSERT_GT(std::fabs(a.animatedVelocity[c][i]), 1e-4f);
                // A strength drawn between 0 and 1 equals the random value itself. If the plain
                // field gives 0.4 and the drawn one 0.1, the value was 0.25.
                r[c] = b.animatedVelocity[c][i] / a.animatedVelocity[c][i];
                EXPECT_GE(r[c], -1e-4f);
                EXPECT_LE(r[c], 1.0f + 1e-4f);
            }
            firstAxis.insert(r[0]);
            if (separate)
            {
                // Three different ratios show that the axes don't share one random value.
                EXPECT_GT(std::fabs(r[0] - r[1]), 1e-5f) << i;
                EXPECT_GT(std::fabs(r[1] - r[2]), 1e-5f) << i;
            }
            else
            {
                EXPECT_NEAR(r[0], r[1], 1e-4f) << i;
                EXPECT_NEAR(r[0], r[2], 1e-4f) << i;
            }
        }
        // Eight distinct values among eight particles show that the draw depends on the particle
        // and not just on the system.
        EXPECT_EQ(8u, firstAxis.size());
    }
}

TEST(NoiseStage, AmountsAndOutputs)
{
    const PlaybackSettings settings = SettingsWithSeed(3);
    // Position amount 0: no velocity, but the latest output is still written and the accumulated
    // one grows by it times the step.
    NoiseModule module(kMemParticles);
    module.positionAmount.Reset(kMinMaxCurveScalar, 0.0f);
    ParticleStore store(kMemParticles);
    FillStore(store, 6);
    module.Update(settings, store, 0, 6, kSteps);
    // Neither the particles nor the scroll move between the two calls, so both sample the same
    // noise. The accumulated output is then twice the latest one times the step of 0.1.
    module.Update(settings, store, 0, 6, kSteps);
    for (size_t i = 0; i < 6; ++i)
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_EQ(0.0f, store.animatedVelocity[c][i]);
            EXPECT_NE(0.0f, store.noiseOutputB[c][i]);
            EXPECT_NEAR(2.0f * 0.1f * store.noiseOutputB[c][i], store.noiseOutputA[c][i], 1e-6f);
        }

    // Rotation: off while the rotation amount's scalar is 0, whatever minScalar says.
    module.rotationAmount.Reset(kMinMaxCurveTwoScalars, 0.0f);
    // The scalar alone decides whether the stage turns particles, so a minScalar of 5 beside a
    // scalar of 0 must have no effect.
    module.rotationAmount.minScalar = 5.0f;
    module.Update(settings, store, 0, 6, kSteps);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(0.0f, store.rotation[2][i]);

    // Without 3D rotation only z turns, by amount x step x pi / 360 x the noise's z.
    module.rotationAmount.Reset(kMinMaxCurveScalar, 4.0f);
    module.Update(settings, store, 0, 6, kSteps);
    // The rotation was still 0 before this update, so the angle comes from one step alone. The
    // factor 0.008726646 is pi / 360; a noise of 0.5 turns the particle by 4 x 0.1 x 0.008726646 x
    // 0.5, about 0.00175.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR(4.0f * 0.1f * 0.008726646f * store.noiseOutputB[2][i], store.rotation[2][i], 1e-7f);
    // With 3D rotation all three turn.
    store.Ensure3DRotation();
    module.Update(settings, store, 0, 6, kSteps);
    // The x angle is compared because this is its first turn, while z already carries the angle
    // from the update before.
    EXPECT_NEAR(4.0f * 0.1f * 0.008726646f * store.noiseOutputB[0][1], store.rotation[0][1], 1e-7f);

    // Without the output arrays nothing but velocity and rotation is written.
    ParticleStore bare(kMemParticles);
    FillStore(bare, 4);
    // Only the flags are cleared and the arrays remain, so the 9 placed below would be overwritten
    // if the stage ignored the flags.
    bare.hasNoiseOutputA = false;
    bare.hasNoiseOutputB = false;
    bare.noiseOutputB[0][0] = 9.0f;
    NoiseModule plain(kMemParticles);
    plain.Update(settings, bare, 0, 4, kSteps);
    EXPECT_EQ(9.0f, bare.noiseOutputB[0][0]);
    EXPECT_NE(0.0f, bare.animatedVelocity[0][0]);
}

TEST(NoiseStage, AQualityOutsideTheRangeLogsAndLeavesParticlesAlone)
{
    NoiseModule module(kMemParticles);
    // The member is set directly and doesn't pass through the clamp of a load, so 3 reaches the
    // stage although only 0 to 2 select a field.
    module.quality = 3;
    ParticleStore store(kMemParticles);
    FillStore(store, 4);
    // The capture has to exist before the update to receive the message. Four particles make a
    // single job, which fits the one message expected.
    ParticleLogCapture log;
    module.Update(SettingsWithSeed(1), store, 0, 4, kSteps);
    EXPECT_EQ(1u, log.Count("Unexpected number of dimensions passed to particle noise"));
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(0.0f, store.animatedVelocity[0][i]);
}

TEST(NoiseStage, SizeScalesByTheLatestNoise)
{
    NoiseModule module(kMemParticles);
    ParticleStore store(kMemParticles);
    FillStore(store, 3);
    store.EnsureSizeMultiplier();
    // The size stage reads only the latest output, so the values are written by hand and no field
    // update is needed.
    store.noiseOutputB[0][0] = -1.0f;
    store.noiseOutputB[0][1] = 0.5f;
    store.noiseOutputB[0][2] = -3.0f;
    // Size amount 0: nothing.
    store.sizeMultiplier[0][0] = 7.0f;
    // The return value tells the caller whether the size multiplier was written. It is false here,
    // and the 7 must still be in place.
    EXPECT_FALSE(module.UpdateSize(store, false, 0, 3));
    EXPECT_EQ(7.0f, store.sizeMultiplier[0][0]);

    module.sizeAmount.Reset(kMinMaxCurveScalar, 2.0f);
    // With false the stage starts from the particle's own size of 2 and scales it by amount / 2 x
    // noise + 1. The noise values -1, 0.5 and -3 give factors of 0, 1.5 and -2, and the last is
    // raised to 0.
    ASSERT_TRUE(module.UpdateSize(store, false, 0, 3));
    EXPECT_EQ(0.0f, store.sizeMultiplier[0][0]);
    EXPECT_FLOAT_EQ(2.0f * 1.5f, store.sizeMultiplier[0][1]);
    EXPECT_EQ(0.0f, store.sizeMultiplier[0][2]); // never below 0
    // After another size stage it scales what that stage wrote.
    store.sizeMultiplier[0][1] = 10.0f;
    // With true the stage continues from the multiplier already there, so 10 x 1.5 gives 15 and
    // the size of 2 isn't applied again. The range covers the second particle only.
    ASSERT_TRUE(module.UpdateSize(store, true, 1, 2));
    EXPECT_FLOAT_EQ(15.0f, store.sizeMultiplier[0][1]);

    // Without the latest output there is nothing to scale by.
    store.hasNoiseOutputB = false;
    EXPECT_FALSE(module.UpdateSize(store, false, 0, 3));
}

// ---- inside a system's update ----------------------------------------------------------------------

class NoiseSystemTest : public SimulationFixture
{
protected:
    // A started system whose particles stay put and live long, with a burst of 8 at time 0 and the
    // noise module on.
    ParticleSystem& NoiseSystem()
    {
        // Starting speed and gravity are set to 0 below, so any animated velocity the tests find
        // comes from the noise.
        ParticleSystem& system = StartedSystem(11);
        InitialModule& initial = system.GetModules().initial;
        initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
        // With a lifetime of 100 no particle dies during the few steps of 0.1, so the indices and
        // the count stay the same throughout.
        initial.startLifetime.Reset(kMinMaxCurveScalar, 100.0f);
        initial.gravityModifier.Reset(kMinMaxCurveScalar, 0.0f);
        EmissionModule& emission = system.GetModules().emission;
        // Without a steady rate the burst is the only source, which is what lets the tests expect
        // exactly 8 particles.
        emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        emission.m_BurstCount = 1;
        emission.m_Bursts[0].Reset();
        emission.m_Bursts[0].time = 0.0f;
        emission.m_Bursts[0].countCurve.Reset(kMinMaxCurveScalar, 8.0f);
        system.GetModules().shape.enabled = true;
        system.GetModules().noise.enabled = true;
        return system;
    }
};

TEST_F(NoiseSystemTest, TheScrollAdvancesOncePerStepNotInTheNewbornPass)
{
    ParticleSystem& system = NoiseSystem();
    NoiseModule& noise = system.GetModules().noise;
    noise.scrollSpeed.Reset(kMinMaxCurveScalar, 2.0f);
    // The first update emits the burst (its newborn pass runs the stages too), the second only steps.
    RunSimulationUpdate(system, 0.1f, kParticleUpdateFixedSteps);
    ASSERT_EQ(8u, system.GetStore().GetParticleCount());
    // One step gives 2 x 0.1 = 0.2. If the newborn pass advanced the scroll too, it would already
    // be at 0.4 here.
    EXPECT_NEAR(0.2f, noise.scrollOffset, kTolerance);
    RunSimulationUpdate(system, 0.1f, kParticleUpdateFixedSteps);
    EXPECT_NEAR(0.4f, noise.scrollOffset, kTolerance);
    // Two constants scroll at the upper one.
    noise.scrollSpeed.Reset(kMinMaxCurveTwoScalars, 3.0f);
    // The lower value is negative, so an average or a random pick would give less than the 3 x 0.1
    // = 0.3 that takes the offset from 0.4 to 0.7.
    noise.scrollSpeed.minScalar = -1.0f;
    RunSimulationUpdate(system, 0.1f, kParticleUpdateFixedSteps);
    EXPECT_NEAR(0.7f, noise.scrollOffset, kTolerance);
    // The particles moved through the field.
    const ParticleStore& store = system.GetStore();
    EXPECT_NE(0.0f, store.animatedVelocity[0][0]);

    // A switched-off module neither scrolls nor pushes.
    noise.enabled = false;
    RunSimulationUpdate(system, 0.1f, kParticleUpdateFixedSteps);
    EXPECT_NEAR(0.7f, noise.scrollOffset, kTolerance);
    // The animated velocity is built anew in an update, so the push of the last step must not
    // linger once the module is off.
    EXPECT_EQ(0.0f, store.animatedVelocity[0][0]);
    // Only a switched-off module lets the system fast-forward in closed form.
    EXPECT_TRUE(ComputeSupportsProcedural(system));
    noise.enabled = true;
    // The noise depends on where the particle has been carried so far, so its path must be stepped
    // and the system can't jump ahead while the module is on.
    EXPECT_FALSE(ComputeSupportsProcedural(system));
}

TEST_F(NoiseSystemTest, ASizeAmountKeepsTheArraysAndScalesTheSizePass)
{
    ParticleSystem& system = NoiseSystem();
    NoiseModule& noise = system.GetModules().noise;
    RunSimulationUpdate(system, 0.1f, kParticleUpdateFixedSteps);
    const ParticleStore& store = system.GetStore();
    // With a size amount of 0 and nothing else asking for the outputs, a noise module that is on
    // still pushes the particles but leaves these arrays out.
    EXPECT_FALSE(store.hasNoiseOutputB);
    EXPECT_FALSE(store.hasSizeMultiplier);

    noise.sizeAmount.Reset(kMinMaxCurveScalar, 1.0f);
    RunSimulationUpdate(system, 0.1f, kParticleUpdateFixedSteps);
    ASSERT_TRUE(store.hasNoiseOutputB);
    ASSERT_TRUE(store.hasSizeMultiplier);
    ASSERT_EQ(8u, store.GetParticleCount());
    // The multiplier is the size times amount / 2 x noise + 1, held at 0 from below. With an
    // amount of 1, a noise of 0.4 gives a factor of 1.2.
    for (size_t i = 0; i < store.GetParticleCount(); ++i)
        EXPECT_NEAR(store.size[0][i] * std::max(0.0f, 0.5f * store.noiseOutputB[0][i] + 1.0f), store.sizeMultiplier[0][i], kTolerance);

    // A size amount at or below 0 asks for nothing new; the arrays already there stay and the size
    // stage still scales by the negative amount.
    ParticleSystem& other = NoiseSystem();
    other.GetModules().noise.sizeAmount.Reset(kMinMaxCurveScalar, -1.0f);
    RunSimulationUpdate(other, 0.1f, kParticleUpdateFixedSteps);
    // This system never had the array, so it shows that a negative amount does not ask for it.
    EXPECT_FALSE(other.GetStore().hasNoiseOutputB);
    // The first system still has its arrays from the positive amount, so here the negative one
    // takes effect: a noise of 0.4 now gives a factor of 0.8.
    noise.sizeAmount.Reset(kMinMaxCurveScalar, -1.0f);
    RunSimulationUpdate(system, 0.1f, kParticleUpdateFixedSteps);
    for (size_t i = 0; i < store.GetParticleCount(); ++i)
        EXPECT_NEAR(store.size[0][i] * std::max(0.0f, -0.5f * store.noiseOutputB[0][i] + 1.0f), store.sizeMultiplier[0][i], kTolerance);
}

TEST_F(NoiseSystemTest, TheRenderersNoiseStreamsKeepTheirOutputs)
{
    struct Case
    {
        // The custom stream put into the renderer's list; the two flags at the end tell which
        // output arrays the store should hold after an update.
        uint8_t stream;
        bool noiseOn;
        bool accumulated;
        bool latest;
    };
    const Case cases[] = {
        {39, true, true, false}, {41, true, true, false}, {42, true, false, true}, {44, true, false, true},
        {38, true, false, false}, {40, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.stream));
        // A new system is needed for each case, because arrays once created stay and would hide
        // that a stream asked for nothing.
        ParticleSystem& system = NoiseSystem();
        system.GetModules().noise.enabled = c.noiseOn;
        // The renderer is set up by hand in the order reset, attach, awake, and has to be complete
        // before the update, in which the system decides which outputs to keep.
        ParticleSystemRenderer* renderer = CreateObjectOfType<ParticleSystemRenderer>();
        renderer->Reset();
        renderer->ResetWithContext();
        system.GetGameObject().AddComponentInternal(renderer);
        renderer->AwakeAfterLoad(kDefaultAwakeFromLoad);
        ParticleRendererSettings& settings = renderer->GetWritableSettings();
        // The list is read up to the end marker, so the marker must follow the stream under test;
        // only these three entries are overwritten.
        const uint8_t streams[] = {0, c.stream, kParticleStreamEnd};
        std::memcpy(settings.m_VertexStreams, streams, sizeof streams);
        // Without this switch the custom list would not be used, whatever it contains.
        settings.m_UseCustomVertexStreams = true;
        RunSimulationUpdate(system, 0.1f, kParticleUpdateFixedSteps);
        const ParticleStore& store = system.GetStore();
        EXPECT_EQ(c.accumulated, store.hasNoiseOutputA);
        EXPECT_EQ(c.latest, store.hasNoiseOutputB);
        // What the stage wrote: the accumulated output grows by the latest times the step.
        if (c.accumulated)
            EXPECT_NE(0.0f, store.noiseOutputA[0][0]);
        if (c.latest)
            EXPECT_NE(0.0f, store.noiseOutputB[0][0]);
    }
}

// Update jobs on the workers run their noise sub-jobs on the same workers and wait for them inside
// the job: several systems of 1200 particles (three sub-jobs each) end as the same systems updated
// one by one on the main thread.
TEST_F(NoiseSystemTest, SubJobsInsideUpdateJobsGiveTheMainThreadResult)
{
    ParticleTimeScope time;
    constexpr int kPairs = 4;
    std::vector<ParticleSystem*> onWorkers, onMainThread;
    for (int i = 0; i < kPairs; ++i)
        for (std::vector<ParticleSystem*>* list : {&onWorkers, &onMainThread})
        {
            ParticleSystem& system = *NewParticleSystem("Noisy", nullptr, false);
            // The automatic seed is turned off so that both systems of a pair can be given the
            // same one; otherwise they would emit different particles.
            system.GetSettings().autoRandomSeed = false;
            system.GetSettings().randomSeed = uint32_t(50 + i);
            InitialModule& initial = system.GetModules().initial;
            // The limit has to lie above the burst of 1200, or the count would fall short of the
            // three sub-jobs the test needs.
            initial.maxNumParticles = 5000;
            initial.startLifetime.Reset(kMinMaxCurveScalar, 100.0f);
            EmissionModule& emission = system.GetModules().emission;
            emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
            emission.m_BurstCount = 1;
            emission.m_Bursts[0].Reset();
            emission.m_Bursts[0].countCurve.Reset(kMinMaxCurveScalar, 1200.0f);
            NoiseModule& noise = system.GetModules().noise;
            noise.enabled = true;
            // The four pairs take qualities 0, 1, 2 and 0 with 1, 2, 1 and 2 octaves, so every
            // dimension count is run within the jobs.
            noise.quality = i % 3;
            noise.octaves = 1 + i % 2;
            noise.scrollSpeed.Reset(kMinMaxCurveScalar, 1.0f);
            system.Play();
            list->push_back(&system);
        }
    // Off the live list these systems are left out of the common update, so the direct call in the
    // loop below is their only step per frame.
    for (ParticleSystem* system : onMainThread)
        system->RemoveFromLiveList();
    for (int frame = 0; frame < 6; ++frame)
    {
        time.Advance(0.02);
        // The workers' systems are started here and finished by the matching end call. The systems
        // on the main thread are stepped in between, with the same delta time.
        ParticleSystem::BeginUpdateAll();
        for (ParticleSystem* system : onMainThread)
            system->UpdateNow(time.Time().GetDeltaTime(), 0);
        ParticleSystem::EndUpdateAll();
    }
    // The stores must not be read while a job may still be writing to them, so the test waits for
    // all jobs first.
    ParticleSystem::SyncAllJobs();
    for (int i = 0; i < kPairs; ++i)
    {
        SCOPED_TRACE(i);
        const ParticleStore& a = onWorkers[size_t(i)]->GetStore();
        const ParticleStore& b = onMainThread[size_t(i)]->GetStore();
        ASSERT_EQ(1200u, a.GetParticleCount());
        ASSERT_EQ(1200u, b.GetParticleCount());
        for (size_t p = 0; p < a.GetParticleCount(); ++p)
            for (int axis = 0; axis < 3; ++axis)
            {
                // Exact equality is asked for, since the way the work is spread over threads must
                // not change a single bit. The position is compared too because differences in the
                // velocity would add up in it over the six frames.
                ASSERT_EQ(b.position[axis][p], a.position[axis][p]) << p;
                ASSERT_EQ(b.animatedVelocity[axis][p], a.animatedVelocity[axis][p]) << p;
            }
        // The last particle belongs to the third sub-job, as 1200 splits into three times 400, so
        // this shows that the final part was processed too.
        EXPECT_NE(0.0f, a.animatedVelocity[0][1199]);
        // Equal offsets show that the scroll advanced once per step in both ways of updating, and
        // not once per sub-job.
        EXPECT_EQ(onMainThread[size_t(i)]->GetModules().noise.scrollOffset, onWorkers[size_t(i)]->GetModules().noise.scrollOffset);
    }
}

} // namespace noise_module_tests
