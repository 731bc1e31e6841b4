// The velocity module: its defaults, stored form and animated properties; the step's speed
// modifier, linear velocity and orbit on hand-filled stores, every orbit loop against one plain
// evaluation of the same particles; the closed form, the bounds and the arrays a system keeps.
#include <gtest/gtest.h>

#include <bit>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "Modules/ParticleSystem/Core/ParticleBounds.h"
#include "Modules/ParticleSystem/Core/ParticleSimulation.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Modules/ParticleSystem/ParticleModules/VelocityModule.h"
#include "Modules/ParticleSystem/Tests/GradientTransferTestSupport.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/ParticleSystem/Tests/SimulationTestSupport.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Quaternion.h"

namespace velocity_module_tests
{

namespace
{
    // Also the default end of Rig::Step, so a rig built with fewer particles has to pass its own
    // range. With groups of four, the last one holds particles 8 to 10 and has one lane with no
    // particle.
    constexpr size_t kCount = 11; // two whole groups and a partial one

    // The stream draws as the module defines them, written out plainly.
    float StreamDraw(uint32_t seed, uint32_t offset, int draw)
    {
        // Four words of xorshift state grown from one seed. The unsigned arithmetic wraps modulo
        // 2^32 on purpose, so a large seed plus offset is fine.
        uint32_t x = seed + offset;
        uint32_t y = x * 1812433253u + 1u;
        uint32_t z = y * 1812433253u + 1u;
        uint32_t w = z * 1812433253u + 1u;
        // The draw number is the count of steps taken, so the first value of a stream is draw 1.
        // Callers pass axis + 1 to give x, y and z the draws 1, 2 and 3 of one stream.
        for (int d = 0; d < draw; ++d)
        {
            const uint32_t s = x ^ (x << 11);
            x = y;
            y = z;
            z = w;
            w = w ^ (w >> 19) ^ s ^ (s >> 8);
        }
        // The factor is one float step above 2^-23, so the 23 bits span a closed range. All bits
        // clear give 0, and all bits set give 8388607 times the factor, which rounds to exactly 1.
        return float(w & 0x7FFFFFu) * std::bit_cast<float>(0x34000001u);
    }

    // Enough to call VelocityModule::Update directly, with no particle system around it. The tests
    // fill in module curves, settings and matrices, call Step, then read what was added to
    // animatedVelocity.
    struct Rig
    {
        PlaybackSettings settings{kMemParticles};
        PlaybackState state{kMemParticles};
        ParticleStore store{kMemParticles};
        VelocityModule module{kMemParticles};

        explicit Rig(size_t n = kCount)
        {
            // In local space the orbit works on the stored positions as they are. Tests of world
            // space switch this and must then fill the matrices in state too.
            settings.moveWithTransform = kParticleSimulationLocal;
            // Leaves capacity for a whole group beyond the particle count, since an update range
            // may end in a group that is partly past the last particle.
            store.Reserve(n + 4);
            store.Resize(n);
            for (size_t i = 0; i < n; ++i)
            {
                const float f = float(i);
                // Spreads the particles unevenly so that lanes mixed up between particles or axes
                // give visibly different results. Particle 0 sits at (1.5, -1, 0).
                const float p[3] = {std::cos(f) * 1.5f, 0.25f * f - 1.0f, std::sin(2.0f * f)};
                for (int c = 0; c < 3; ++c)
                {
                    store.position[c][i] = p[c];
                    store.velocity[c][i] = 0.0f;
                    // The tests read this array as the module's whole contribution, so it has to
                    // start at zero.
                    store.animatedVelocity[c][i] = 0.0f;
                }
                // The odd multiplier gives distinct seeds for distinct indices, and i + 1 keeps
                // particle 0 off seed 0.
                store.randomSeed[i] = 0x9E3779B9u * uint32_t(i + 1);
                // Age is a percentage of the lifetime, wrapped below 100: particle 7 is at 91,
                // particle 8 at 104 - 100 = 4. Curves are evaluated at a hundredth of this.
                store.ageFraction[i] = std::fmod(13.0f * f, 100.0f);
                // The inverse of a 2 s lifetime. The closed form test depends on it: an age of 50
                // percent means 1 s has passed.
                store.invStartLifetime[i] = 0.5f;
            }
            module.enabled = true;
        }

        // Runs one update with the same time in all four lanes. Groups are counted from first, not
        // from multiples of four, and a last group that is only partly inside the range is
        // processed whole.
        void Step(float dt, size_t first = 0, size_t end = kCount)
        {
            const float lanes[4] = {dt, dt, dt, dt};
            module.Update(settings, state, store, first, end, lanes);
        }
        // Everything the module added to particle i since the rig was built, summed over its
        // steps.
        Vector3f Animated(size_t i) const
        {
            return Vector3f(store.animatedVelocity[0][i], store.animatedVelocity[1][i], store.animatedVelocity[2][i]);
        }
        Vector3f Position(size_t i) const { return Vector3f(store.position[0][i], store.position[1][i], store.position[2][i]); }
    };

    // Builds a keyed curve in the order it needs: mode and scalar first, then the keys, then the
    // polynomial form, which is derived from both. Keys carry just time and value; a test that
    // needs particular slopes assigns its own keyframes.
    void SetKeys(MinMaxCurve& curve, int mode, float scalar, std::initializer_list<std::pair<float, float>> maxKeys,
                 std::initializer_list<std::pair<float, float>> minKeys = {})
    {
        curve.Reset(mode, scalar);
        auto assign = [](AnimationCurve& target, std::initializer_list<std::pair<float, float>> keys) {
            std::vector<AnimationCurve::Keyframe> frames;
            for (const auto& [t, v] : keys)
                frames.emplace_back(t, v);
            target.Assign(frames.data(), frames.data() + frames.size());
        };
        assign(curve.GetOrCreateMaxCurve(), maxKeys);
        // Min keys passed with another mode are dropped. SetClass relies on this when it hands the
        // same two key lists to all three axes.
        if (mode == kMinMaxCurveTwoCurves)
            assign(curve.GetOrCreateMinCurve(), minKeys);
        // Has to come last: a form built before the keys were assigned would describe the old
        // curve.
        curve.RebuildOptimized();
    }

    // The low end goes into minScalar and the high end into scalar. They need not be in order:
    // passing 2 and 0 gives a range that runs downwards as the draw grows.
    void SetTwoConstants(MinMaxCurve& curve, float lo, float hi)
    {
        curve.Reset(kMinMaxCurveTwoScalars, hi);
        curve.minScalar = lo;
    }

    // A curve of each evaluation class, different per axis: constant, two constants, two polynomial
    // curves, one polynomial curve, general (four keys; the third axis with two general curves).
    void SetClass(MinMaxCurve& curve, int evaluationClass, int axis)
    {
        // Shifts the curves by 0.2, 0.4 and 0.6 for x, y and z, so an axis read from a neighbour's
        // curve shows up. The constant class, for instance, gives about 0.4, 0.2 and 0.
        const float a = 0.2f * float(axis + 1);
        switch (evaluationClass)
        {
            case 0: curve.Reset(kMinMaxCurveScalar, 0.6f - a); break;
            case 1: SetTwoConstants(curve, -a, 0.9f - a); break;
            // Three keys make two segments, which is as many as the polynomial form holds; the min
            // curve has one segment, so both shapes are met in one pair.
            case 2: SetKeys(curve, kMinMaxCurveTwoCurves, 1.5f, {{0.0f, a}, {0.4f, -0.3f}, {1.0f, 0.5f}}, {{0.0f, -a}, {1.0f, 0.2f}}); break;
            case 3: SetKeys(curve, kMinMaxCurveCurve, 0.8f, {{0.0f, -a}, {0.6f, 0.7f}, {1.0f, a}}); break;
            default:
                // Four keys make three segments, one more than the polynomial form can hold, so
                // these curves are evaluated from their keys.
                SetKeys(curve, axis == 2 ? kMinMaxCurveTwoCurves : kMinMaxCurveCurve, 1.2f, {{0.0f, a}, {0.3f, -0.4f}, {0.7f, 0.6f}, {1.0f, -a}},
                        {{0.0f, 0.1f}, {0.2f, -0.2f}, {0.5f, 0.3f}, {1.0f, 0.0f}});
                break;
        }
    }

    // The orbit's added velocity as plain arithmetic: every curve by its own evaluation, the turn by
    // double-precision sine and cosine.
    Vector3f ReferenceOrbit(const VelocityModule& m, const ParticleStore& store, size_t i, float dt, const Matrix4x4f* worldToLocal,
                            const Matrix4x4f* localToWorld)
    {
        const float t = store.ageFraction[i] * 0.01f;
        const uint32_t seed = store.randomSeed[i];
        const MinMaxCurve* rates[3] = {&m.orbitalX, &m.orbitalY, &m.orbitalZ};
        const MinMaxCurve* centre[3] = {&m.orbitalOffsetX, &m.orbitalOffsetY, &m.orbitalOffsetZ};
        double o[3], f[3];
        // Without a speed modifier array the factor is 1, so the same formulas serve both kinds of
        // store.
        const double s = store.hasSpeedModifier ? store.speedModifier[i] : 1.0;
        for (int a = 0; a < 3; ++a)
        {
            // The modifier scales the turning rates but not the centre, which is a place and not a
            // speed. Rates and centre draw from streams with different offsets, so their random
            // values are independent of each other.
            o[a] = rates[a]->Evaluate(t, StreamDraw(seed, VelocityModule::kOrbitalRandomOffset, a + 1)) * s;
            f[a] = centre[a]->Evaluate(t, StreamDraw(seed, VelocityModule::kOffsetRandomOffset, a + 1));
        }
        // The push is a single curve and takes the first draw of its own stream. It is scaled by
        // the modifier like the rates.
        const double r = m.radial.Evaluate(t, StreamDraw(seed, VelocityModule::kRadialRandomOffset, 1)) * s;
        Vector3f local = Vector3f(store.position[0][i], store.position[1][i], store.position[2][i]);
        // The centre is given in the emitter's space, so a world position is brought there before
        // the centre is subtracted.
        if (worldToLocal != nullptr)
            local = worldToLocal->MultiplyPoint3(local);
        const double p[3] = {local.x - f[0], local.y - f[1], local.z - f[2]};
        // Rates are radians per second, so rate times dt is the angle turned in this step.
        const double cx = std::cos(o[0] * dt), sx = std::sin(o[0] * dt);
        const double cy = std::cos(o[1] * dt), sy = std::sin(o[1] * dt);
        const double cz = std::cos(o[2] * dt), sz = std::sin(o[2] * dt);
        // About z, then x, then y.
        double q[3] = {cz * p[0] - sz * p[1], sz * p[0] + cz * p[1], p[2]};
        double q2[3] = {q[0], cx * q[1] - sx * q[2], sx * q[1] + cx * q[2]};
        double q3[3] = {cy * q2[0] + sy * q2[2], q2[1], -sy * q2[0] + cy * q2[2]};
        const double length = std::sqrt(q3[0] * q3[0] + q3[1] * q3[1] + q3[2] * q3[2]);
        // A particle on the centre has no direction away from it. Skipping the push there avoids
        // dividing by a zero length.
        if (length * length > 1e-30)
            for (double& c : q3)
                c += r * dt * c / length;
        // The result is the straight line from the old place to the new one divided by the time,
        // not the speed along the arc. Moving by it for dt lands exactly on the turned position.
        // It needs dt to be non-zero.
        Vector3f d(float((q3[0] - p[0]) / dt), float((q3[1] - p[1]) / dt), float((q3[2] - p[2]) / dt));
        // A velocity is a direction, so the matrix's translation must not enter.
        if (localToWorld != nullptr)
            d = localToWorld->MultiplyVector3(d);
        // Takes the modifier back out of the velocity it helped to produce. A push of 0.25 with
        // modifier 2 covers 0.5 * dt, a velocity of 0.5, and is reported as 0.25. With a modifier
        // near zero the division has no meaning, so the orbit adds nothing.
        if (store.hasSpeedModifier)
            d = std::fabs(s) > 1e-9 ? d / float(s) : Vector3f(0.0f, 0.0f, 0.0f);
        return d;
    }

    // The tolerance is absolute and applies to each component. Callers with large expected values
    // scale it themselves.
    void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance, const std::string& what)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
        EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
        EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
    }
}

TEST(VelocityModule, DefaultsAndStoredForm)
{
    VelocityModule module(kMemParticles);
    EXPECT_FALSE(module.enabled);
    EXPECT_FALSE(module.inWorldSpace);
    // One curve from each group stands for its group: linear, orbital, offset and radial.
    for (const MinMaxCurve* c : {&module.x, &module.orbitalY, &module.orbitalOffsetZ, &module.radial})
    {
        EXPECT_EQ(kMinMaxCurveScalar, c->GetMode());
        EXPECT_EQ(0.0f, c->scalar);
        EXPECT_EQ(0.0f, c->minScalar);
    }
    // The modifier is a factor, so its neutral value is 1 in both scalars, and at that value the
    // module asks for no modifier array.
    EXPECT_EQ(1.0f, module.speedModifier.scalar);
    EXPECT_EQ(1.0f, module.speedModifier.minScalar);
    EXPECT_FALSE(module.NeedsSpeedModifiers());

    TypeTree tree;
    GenerateTypeTreeOf(module, tree);
    // Names and types are matched by position, so both lists follow the order in which the module
    // transfers its fields and must grow together with the count of 13.
    const char* const names[] = {"enabled", "x", "y", "z", "orbitalX", "orbitalY", "orbitalZ", "orbitalOffsetX", "orbitalOffsetY",
                                 "orbitalOffsetZ", "radial", "speedModifier", "inWorldSpace"};
    const char* const types[] = {"bool", "MinMaxCurve", "MinMaxCurve", "MinMaxCurve", "MinMaxCurve", "MinMaxCurve", "MinMaxCurve",
                                 "MinMaxCurve", "MinMaxCurve", "MinMaxCurve", "MinMaxCurve", "MinMaxCurve", "bool"};
    ExpectTreeChildren(tree.Root(), names, types, 13);

    // Distinct settings come back from the streamed and the safe read, with current polynomial forms.
    module.enabled = true;
    module.inWorldSpace = true;
    // A ramp from 1 down to 0 with scalar 2. The later check at time 0.5 expects 2 * 0.5 = 1,
    // which a lost scalar or lost keys would miss.
    SetKeys(module.orbitalZ, kMinMaxCurveCurve, 2.0f, {{0.0f, 1.0f}, {1.0f, 0.0f}});
    SetTwoConstants(module.speedModifier, 0.5f, 1.5f);
    // Runs once in native byte order and once with the bytes swapped.
    for (uint32_t flags : {0u, uint32_t(kTransferSwapEndianess)})
    {
        const dynamic_array<uint8_t> bytes = gradienttest::WriteStreamed(module, flags);
        VelocityModule streamed(kMemParticles);
        // The streamed read must use up exactly the bytes that were written; a field read but not
        // written, or the reverse, shows up here.
        EXPECT_EQ(int64_t(bytes.size()), gradienttest::ReadStreamed(streamed, bytes, flags));
        VelocityModule safe(kMemParticles);
        // The tree was generated before the settings changed. That is fine because it describes
        // the layout of the data and not its values.
        SafeReadStored(safe, tree, bytes, flags);
        for (const VelocityModule* m : {&streamed, &safe})
        {
            EXPECT_TRUE(m->enabled);
            EXPECT_TRUE(m->inWorldSpace);
            EXPECT_TRUE(m->orbitalZ.IsOptimized());
            EXPECT_NEAR(1.0f, m->orbitalZ.Evaluate(0.5f, 0.0f), 1e-5f);
            EXPECT_EQ(kMinMaxCurveTwoScalars, m->speedModifier.GetMode());
            EXPECT_EQ(0.5f, m->speedModifier.minScalar);
            EXPECT_TRUE(m->NeedsSpeedModifiers());
        }
    }
}

class VelocityBindingTest : public ParticleFixture
{
};

// Property 0 is the enabled flag. The eleven curves follow in stored order with two properties
// apiece, scalar before minScalar, so curve n starts at 1 + 2n: orbitalOffsetX is curve 6 and has
// 13 and 14, radial is curve 9 and starts at 19, speedModifier ends the list at 22.
TEST_F(VelocityBindingTest, PropertiesReadAndWriteTheirFields)
{
    ParticleSystem& system = *NewParticleSystem("Velocity", nullptr, false);
    VelocityModule& module = system.GetModules().velocity;
    const VelocityModulePropertyBindings bindings;
    dynamic_array<PropertyBindingEntry> entries(kMemTempAlloc);
    bindings.AddBindings(entries);
    // Fatal, because the next check reads entry 22.
    ASSERT_EQ(size_t(23), entries.size());
    EXPECT_EQ(22u, entries[22].index);

    // A float switches the flag by its magnitude: -0.0011 turns it on although it is negative,
    // while exactly 0.001 turns it off. Reading gives 1 for on, not the value that was written.
    bindings.SetFloatValue(system, 0, -0.0011f);
    EXPECT_TRUE(module.enabled);
    EXPECT_EQ(1.0f, bindings.GetFloatValue(system, 0));
    bindings.SetFloatValue(system, 0, 0.001f);
    EXPECT_FALSE(module.enabled);

    bindings.SetFloatValue(system, 13, 4.0f);
    bindings.SetFloatValue(system, 14, -3.0f);
    EXPECT_EQ(4.0f, module.orbitalOffsetX.scalar);
    EXPECT_EQ(-3.0f, module.orbitalOffsetX.minScalar);
    EXPECT_EQ(4.0f, bindings.GetFloatValue(system, 13));
    EXPECT_EQ(-3.0f, bindings.GetFloatValue(system, 14));
    // A curve's scalar is inside its polynomial form: setting it rebuilds the form.
    SetKeys(module.radial, kMinMaxCurveCurve, 1.0f, {{0.0f, 1.0f}, {1.0f, 1.0f}});
    // Both keys are 1, so the curve's value equals its scalar and must follow it from 1 to 3. A
    // form left from before the write would still give 1.
    bindings.SetFloatValue(system, 19, 3.0f);
    EXPECT_NEAR(3.0f, module.radial.Evaluate(0.5f, 0.0f), 1e-5f);
    bindings.SetFloatValue(system, 22, 0.25f);
    EXPECT_EQ(0.25f, module.speedModifier.minScalar);

    // Past the last property: nothing written, 0 read.
    const VelocityModule before = module;
    // Index 23 is one past the end. The speed modifier owns the last two valid properties, so it
    // is the curve a write clamped to the last index would hit.
    bindings.SetFloatValue(system, 23, 9.0f);
    EXPECT_EQ(0.0f, bindings.GetFloatValue(system, 23));
    EXPECT_EQ(before.speedModifier.scalar, module.speedModifier.scalar);
    EXPECT_EQ(before.speedModifier.minScalar, module.speedModifier.minScalar);
}

TEST(VelocityModuleUpdate, CurvesInDifferentModesLogAndChangeNothing)
{
    Rig rig;
    // The array must exist, filled with 1, for the final check to see that the modifier stage did
    // not write to it.
    rig.store.EnsureSpeedModifier();
    rig.module.x.Reset(kMinMaxCurveScalar, 1.0f);
    SetKeys(rig.module.y, kMinMaxCurveCurve, 1.0f, {{0.0f, 1.0f}, {1.0f, 1.0f}});
    // The orbit and the modifier are valid and non-zero here, so the zeros and ones checked below
    // show that the whole update stops, not just the linear part.
    rig.module.orbitalY.Reset(kMinMaxCurveScalar, 2.0f);
    SetTwoConstants(rig.module.speedModifier, 2.0f, 3.0f);
    ParticleLogCapture log;
    rig.Step(0.1f);
    rig.Step(0.1f);
    // The message is logged once for each update, not once for each particle or just the first
    // time.
    EXPECT_EQ(2u, log.Count("Particle Velocity curves must all be in the same mode"));
    for (size_t i = 0; i < kCount; ++i)
    {
        EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), rig.Animated(i));
        EXPECT_EQ(1.0f, rig.store.speedModifier[i]);
    }
}

TEST(VelocityModuleUpdate, ZeroCurvesAddNothingEvenWithACentre)
{
    Rig rig;
    // A centre has no effect by itself: it matters only as the point that rates turn about and the
    // push points away from.
    rig.module.orbitalOffsetX.Reset(kMinMaxCurveScalar, 3.0f);
    SetTwoConstants(rig.module.orbitalOffsetY, 1.0f, 2.0f);
    rig.Step(0.1f);
    // Rates held at 0 with a push of 0 run the orbit, and still add exactly nothing.
    rig.module.orbitalX.Reset(kMinMaxCurveTwoScalars, 0.0f);
    rig.Step(0.1f);
    for (size_t i = 0; i < kCount; ++i)
        EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), rig.Animated(i)) << i;
}

TEST(VelocityModuleUpdate, LinearVelocityPerClassRangeAndSpace)
{
    {
        // Two constants from 2 down to 0: each particle its own value in [0, 2], from its own draw.
        Rig rig;
        for (MinMaxCurve* c : {&rig.module.x, &rig.module.y, &rig.module.z})
            SetTwoConstants(*c, 2.0f, 0.0f);
        rig.Step(0.1f);
        for (size_t i = 0; i < kCount; ++i)
            for (int axis = 0; axis < 3; ++axis)
            {
                // Compared exactly, so the operations are written in the order of the module's own
                // lerp. A draw of 0.25 gives 2 + 0.25 * (0 - 2) = 1.5.
                const float expected = 2.0f + StreamDraw(rig.store.randomSeed[i], VelocityModule::kLinearRandomOffset, axis + 1) * (0.0f - 2.0f);
                EXPECT_EQ(expected, rig.store.animatedVelocity[axis][i]) << i << " " << axis;
            }
    }
    {
        // The range 5 to 8 covers the group 5..8; nothing before it or after; an empty range nothing.
        Rig rig;
        rig.module.x.Reset(kMinMaxCurveScalar, 1.0f);
        rig.module.y.Reset(kMinMaxCurveScalar, 0.0f);
        rig.module.z.Reset(kMinMaxCurveScalar, 0.0f);
        // Starts off a multiple of four and ends inside a group, so particle 8 is still written
        // although the range ends at 8.
        rig.Step(0.1f, 5, 8);
        rig.Step(0.1f, 3, 3);
        for (size_t i = 0; i < kCount; ++i)
            EXPECT_EQ(i >= 5 && i <= 8 ? 1.0f : 0.0f, rig.store.animatedVelocity[0][i]) << i;
        // A group running past the particles writes only those the store holds.
        rig.Step(0.1f, 9, 12);
        // The group covers 9 to 12, but the store holds particles up to 10. Particle 8 keeps the 1
        // it received from the first step.
        EXPECT_EQ(1.0f, rig.store.animatedVelocity[0][9]);
        EXPECT_EQ(1.0f, rig.store.animatedVelocity[0][10]);
        EXPECT_EQ(1.0f, rig.store.animatedVelocity[0][8]);
    }
    // Local values on a world system turn and scale with the emitter; on a local system they are
    // added as they are; world values on a local system go through worldToSimulation.
    const Matrix4x4f turnedAndScaled = [] {
        Matrix4x4f m;
        // The rotation is the identity, so the expected values show just the scale of 2. The
        // translation is there to prove that it does not leak into a velocity.
        m.SetTRS(Vector3f(4.0f, 5.0f, 6.0f), Quaternionf::identity, Vector3f(2.0f, 2.0f, 2.0f));
        return m;
    }();
    // With a scale of 2, both kinds of value double on a world system. World values on a local
    // system are doubled as well and then halved by the inverse matrix, so 1 comes back as 1 * 2 *
    // 0.5 = 1.
    const struct
    {
        int space;
        bool inWorld;
        Vector3f expected;
    } cases[] = {
        {kParticleSimulationWorld, false, Vector3f(2.0f, -4.0f, 6.0f)},
        {kParticleSimulationLocal, false, Vector3f(1.0f, -2.0f, 3.0f)},
        {kParticleSimulationLocal, true, Vector3f(1.0f, -2.0f, 3.0f)},
        {kParticleSimulationWorld, true, Vector3f(2.0f, -4.0f, 6.0f)},
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.settings.moveWithTransform = c.space;
        rig.module.inWorldSpace = c.inWorld;
        // The matrix, its inverse and the emitter scale describe one transform and have to be set
        // together.
        rig.state.simulationMatrix = turnedAndScaled;
        (void)InvertAffineMatrix4x4(turnedAndScaled, rig.state.worldToSimulation);
        rig.state.emitterScale = Vector3f(2.0f, 2.0f, 2.0f);
        rig.module.x.Reset(kMinMaxCurveScalar, 1.0f);
        rig.module.y.Reset(kMinMaxCurveScalar, -2.0f);
        rig.module.z.Reset(kMinMaxCurveScalar, 3.0f);
        rig.Step(0.1f);
        ExpectNear(c.expected, rig.Animated(3), 1e-5f, "space " + std::to_string(c.space) + " world " + std::to_string(c.inWorld));
    }
}

TEST(VelocityModuleUpdate, SpeedModifierDrawsEndAtTheScalars)
{
    // Seeds whose first speed-modifier draw has the low 23 bits all set and all clear.
    uint32_t ones = 0, zeros = 0;
    bool foundOnes = false, foundZeros = false;
    // Tries seeds in order until both extremes have turned up. About one seed in 8388608 gives
    // either of them, so this loop runs through millions of draws.
    for (uint32_t s = 0; !(foundOnes && foundZeros); ++s)
    {
        const float u = StreamDraw(s, VelocityModule::kSpeedModifierRandomOffset, 1);
        if (u == 1.0f && !foundOnes)
            ones = s, foundOnes = true;
        if (u == 0.0f && !foundZeros)
            zeros = s, foundZeros = true;
    }
    Rig rig(8);
    rig.store.EnsureSpeedModifier();
    SetTwoConstants(rig.module.speedModifier, 1.0f, 3.0f);
    rig.store.randomSeed[0] = ones;
    rig.store.randomSeed[1] = zeros;
    rig.Step(0.1f, 0, 8);
    // A draw of 1 gives 1 + 1 * (3 - 1) = 3 and a draw of 0 gives 1. Both ends of the range can
    // therefore be reached exactly, and the checks allow no tolerance.
    EXPECT_EQ(3.0f, rig.store.speedModifier[0]);
    EXPECT_EQ(1.0f, rig.store.speedModifier[1]);
    // The others differ by seed.
    EXPECT_NE(rig.store.speedModifier[2], rig.store.speedModifier[3]);
    EXPECT_GT(rig.store.speedModifier[2], 1.0f);
    EXPECT_LT(rig.store.speedModifier[2], 3.0f);
}

TEST(VelocityModuleOrbit, CentreRadialPushHalfTurnAndSplitTime)
{
    {
        // Only the push: r times the unit vector away from the centre; nothing at the centre.
        Rig rig(4);
        rig.module.radial.Reset(kMinMaxCurveScalar, 0.5f);
        rig.module.orbitalOffsetX.Reset(kMinMaxCurveScalar, 1.0f);
        // Offsets from the centre (1, 0, 0) are (2, 0, 0), zero, (0, -4, 0) and (0, 3, 4). The
        // last has length 5, so a push of 0.5 becomes 0.5 * (0, 0.6, 0.8) = (0, 0.3, 0.4),
        // whatever the distance.
        const float points[4][3] = {{3.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {1.0f, -4.0f, 0.0f}, {1.0f, 3.0f, 4.0f}};
        for (size_t i = 0; i < 4; ++i)
            for (int c = 0; c < 3; ++c)
                rig.store.position[c][i] = points[i][c];
        rig.Step(0.2f, 0, 4);
        ExpectNear(Vector3f(0.5f, 0.0f, 0.0f), rig.Animated(0), 1e-5f, "along x");
        // Exact, because a direction computed from a zero offset would give NaN here instead of a
        // small error.
        EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), rig.Animated(1));
        ExpectNear(Vector3f(0.0f, -0.5f, 0.0f), rig.Animated(2), 1e-5f, "along -y");
        ExpectNear(Vector3f(0.0f, 0.3f, 0.4f), rig.Animated(3), 1e-5f, "along (0, 3, 4)");
    }
    {
        // π rad/s about y over one second: half a turn about the centre, covered by the velocity.
        Rig rig(4);
        rig.module.orbitalY.Reset(kMinMaxCurveScalar, std::numbers::pi_v<float>);
        rig.module.orbitalOffsetZ.Reset(kMinMaxCurveScalar, 1.0f);
        // The centre is (0, 0, 1), so the offset (2, 0.5, 0) turns to (-2, 0.5, 0). The particle
        // crosses 4 units in one second, hence -4 along x; the speed along the arc would be 2π.
        rig.store.position[0][0] = 2.0f;
        rig.store.position[1][0] = 0.5f;
        rig.store.position[2][0] = 1.0f;
        rig.Step(1.0f, 0, 1);
        ExpectNear(Vector3f(-4.0f, 0.0f, 0.0f), rig.Animated(0), 1e-4f, "half turn");
    }
    {
        // At exactly the split time the first segment holds: a step curve whose first segment stays 0.
        Rig rig(4);
        // An infinite slope on both sides of a segment makes it a step. The slopes must be set
        // before Assign, which is why SetKeys is not used here.
        const float inf = std::numeric_limits<float>::infinity();
        rig.module.radial.Reset(kMinMaxCurveCurve, 1.0f);
        AnimationCurve& keys = rig.module.radial.GetOrCreateMaxCurve();
        AnimationCurve::Keyframe frames[3] = {{0.0f, 0.0f}, {0.5f, 2.0f}, {1.0f, 2.0f}};
        frames[0].outSlope = inf;
        frames[1].inSlope = inf;
        keys.Assign(frames, frames + 3);
        rig.module.radial.RebuildOptimized();
        // Fatal, because the polynomial form is dereferenced below.
        ASSERT_TRUE(rig.module.radial.IsOptimized());
        // One particle exactly on the split and one just after it, so each must take a different
        // segment.
        rig.store.ageFraction[0] = 50.0f;
        rig.store.ageFraction[1] = 50.001f;
        for (size_t i = 0; i < 2; ++i)
            rig.store.position[0][i] = 1.0f, rig.store.position[1][i] = 0.0f, rig.store.position[2][i] = 0.0f;
        const float split = rig.module.radial.GetMaxOptimized()->splitTime;
        ASSERT_EQ(0.5f, split);
        // Confirms that an age of 50 percent times the factor of a hundredth rounds to exactly
        // 0.5. Otherwise particle 0 would not sit on the split and the test would prove nothing.
        ASSERT_EQ(0.5f, 50.0f * std::bit_cast<float>(0x3C23D70Au));
        // The two segments disagree at the split: the step holds 0 up to it, the second segment starts at 2.
        const OptimizedCurve& form = *rig.module.radial.GetMaxOptimized();
        // The first segment's cubic at time 0.5, with the highest power stored first.
        const float first = form.segment0[3] + 0.5f * (form.segment0[2] + 0.5f * (form.segment0[1] + 0.5f * form.segment0[0]));
        // If both segments agreed at the split, the check on particle 0 would pass whichever of
        // them was used.
        ASSERT_GT(std::fabs(first - form.segment1[3]), 1.0f);
        rig.Step(0.1f, 0, 4);
        // The push r at the unit distance along x is the velocity r.
        EXPECT_NEAR(first, rig.Animated(0).x, 1e-4f);
        EXPECT_NEAR(2.0f, rig.Animated(1).x, 1e-3f);
    }
}

TEST(VelocityModuleOrbit, SpeedModifiersScaleAndDivideAndNearZeroAddNothing)
{
    // Each modifier as the constant the speed-modifier stage writes before the orbit reads it.
    for (float modifier : {1e-9f, -1e-10f, 0.0f, -0.7f, 2.0f})
    {
        Rig rig(4);
        rig.store.EnsureSpeedModifier();
        rig.module.orbitalZ.Reset(kMinMaxCurveScalar, 1.5f);
        rig.module.radial.Reset(kMinMaxCurveScalar, 0.25f);
        rig.module.speedModifier.Reset(kMinMaxCurveScalar, modifier);
        rig.Step(0.1f, 0, 4);
        // The reference takes the modifier from the store, so it must be known to be there first.
        ASSERT_EQ(modifier, rig.store.speedModifier[0]);
        if (std::fabs(modifier) <= 1e-9f)
            EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), rig.Animated(0)) << modifier;
        else
            ExpectNear(ReferenceOrbit(rig.module, rig.store, 0, 0.1f, nullptr, nullptr), rig.Animated(0), 2e-4f,
                       "modifier " + std::to_string(modifier));
    }
}

TEST(VelocityModuleOrbit, ALaneWithoutTimeAddsNothing)
{
    Rig rig(4);
    rig.module.orbitalX.Reset(kMinMaxCurveScalar, 2.0f);
    rig.module.radial.Reset(kMinMaxCurveScalar, 1.0f);
    // Lane i belongs to particle i because the range starts at 0. The times differ per lane, so
    // Update is called directly and not through Step.
    const float lanes[4] = {0.1f, 0.0f, 0.05f, 0.0f};
    rig.module.Update(rig.settings, rig.state, rig.store, 0, 4, lanes);
    for (size_t i = 0; i < 4; ++i)
    {
        const Vector3f v = rig.Animated(i);
        // Displacement over time is 0 / 0 in a lane without time, and a NaN stored there would
        // stay in the sum.
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << i;
        // ReferenceOrbit divides by dt itself, so it can serve only the lanes that have time.
        if (lanes[i] == 0.0f)
            EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), v) << i;
        else
            ExpectNear(ReferenceOrbit(rig.module, rig.store, i, lanes[i], nullptr, nullptr), v, 2e-4f, "lane " + std::to_string(i));
    }
}

TEST(VelocityModuleOrbit, EveryClassCombinationAgreesWithThePlainEvaluation)
{
    Matrix4x4f localToWorld;
    // Rotation and translation without scale: the translation shows whether positions go through
    // the whole matrix, and the rotation shows whether the result is turned back.
    localToWorld.SetTRS(Vector3f(1.0f, -2.0f, 0.5f), EulerToQuaternion(Vector3f(0.3f, -0.7f, 1.1f)), Vector3f(1.0f, 1.0f, 1.0f));
    Matrix4x4f worldToLocal;
    ASSERT_TRUE(InvertAffineMatrix4x4(localToWorld, worldToLocal));
    const float dt = 0.5f;
    // Five classes each for rates, centre and push, in two spaces, make 250 set-ups of 11
    // particles. The partial last group is part of every one.
    for (int rates = 0; rates < 5; ++rates)
        for (int centre = 0; centre < 5; ++centre)
            for (int push = 0; push < 5; ++push)
                for (bool world : {false, true})
                {
                    // A fresh rig for each combination, since steps add to what is already in
                    // animatedVelocity.
                    Rig rig;
                    if (world)
                    {
                        rig.settings.moveWithTransform = kParticleSimulationWorld;
                        rig.state.simulationMatrix = localToWorld;
                        rig.state.worldToSimulation = worldToLocal;
                    }
                    MinMaxCurve* rateCurves[3] = {&rig.module.orbitalX, &rig.module.orbitalY, &rig.module.orbitalZ};
                    MinMaxCurve* centreCurves[3] = {&rig.module.orbitalOffsetX, &rig.module.orbitalOffsetY, &rig.module.orbitalOffsetZ};
                    for (int axis = 0; axis < 3; ++axis)
                    {
                        SetClass(*rateCurves[axis], rates, axis);
                        SetClass(*centreCurves[axis], centre, axis);
                    }
                    // The push takes the y variant of its class, so its constant is 0.2.
                    SetClass(rig.module.radial, push, 1);
                    // A zero rate scalar with a random pair still runs the orbit; make sure it runs.
                    if (rates == 0 && push == 0)
                        rig.module.radial.scalar = 0.3f;
                    rig.Step(dt);
                    for (size_t i = 0; i < kCount; ++i)
                    {
                        // Evaluated after the step, which works because the step leaves positions,
                        // ages and seeds as they were.
                        const Vector3f expected = ReferenceOrbit(rig.module, rig.store, i, dt, world ? &worldToLocal : nullptr,
                                                                 world ? &localToWorld : nullptr);
                        // Relative for large velocities and absolute below 1: an expected
                        // magnitude of 4 allows an error of 4e-5.
                        ExpectNear(expected, rig.Animated(i), 1e-5f * std::max(1.0f, Magnitude(expected)),
                                   "classes " + std::to_string(rates) + std::to_string(centre) + std::to_string(push) + (world ? " world" : " local") +
                                       " particle " + std::to_string(i));
                    }
                }
}

TEST(VelocityModuleOrbit, TriplesWithAxesInOtherModes)
{
    const struct
    {
        const char* what;
        void (*set)(VelocityModule&);
    } cases[] = {
        // The two readings the x class keeps: two constants read y's own pair, whatever its mode;
        // one polynomial curve reads only y's max curve of its two.
        {"two constants, y constant",
         [](VelocityModule& m) {
             SetTwoConstants(m.orbitalX, 0.5f, 1.0f);
             m.orbitalY.Reset(kMinMaxCurveScalar, 0.7f);
             // A constant normally ignores its minScalar. Setting it apart from the scalar makes
             // it visible that the pair is read here.
             m.orbitalY.minScalar = -0.4f;
         }},
        {"one curve, y two curves",
         [](VelocityModule& m) {
             SetKeys(m.orbitalX, kMinMaxCurveCurve, 1.0f, {{0.0f, 0.2f}, {1.0f, 0.8f}});
             // The min curve stays at -3, far from the max curve's 1 to -1, so any use of it would
             // miss the expected value clearly.
             SetKeys(m.orbitalY, kMinMaxCurveTwoCurves, 1.0f, {{0.0f, 1.0f}, {1.0f, -1.0f}}, {{0.0f, -3.0f}, {1.0f, -3.0f}});
             SetKeys(m.orbitalZ, kMinMaxCurveCurve, 1.0f, {{0.0f, 0.1f}, {1.0f, 0.1f}});
         }},
        // Axes without the data the x class reads go by their own mode.
        {"two curves, y one curve",
         [](VelocityModule& m) {
             SetKeys(m.orbitalX, kMinMaxCurveTwoCurves, 1.0f, {{0.0f, 0.2f}, {1.0f, 0.8f}}, {{0.0f, -0.5f}, {1.0f, 0.0f}});
             SetKeys(m.orbitalY, kMinMaxCurveCurve, 1.0f, {{0.0f, 1.0f}, {1.0f, -1.0f}});
             SetKeys(m.orbitalZ, kMinMaxCurveTwoCurves, 1.0f, {{0.0f, 0.3f}, {1.0f, 0.3f}}, {{0.0f, 0.1f}, {1.0f, 0.6f}});
         }},
        {"general, y and z constants",
         [](VelocityModule& m) {
             // Four keys put x in the general class, which leaves y and z to be read as the
             // constants they are.
             SetKeys(m.orbitalX, kMinMaxCurveCurve, 1.0f, {{0.0f, 0.2f}, {0.3f, 0.5f}, {0.6f, -0.5f}, {1.0f, 0.8f}});
             m.orbitalY.Reset(kMinMaxCurveScalar, 0.6f);
             SetTwoConstants(m.orbitalZ, -0.5f, 0.5f);
             SetKeys(m.orbitalOffsetX, kMinMaxCurveCurve, 1.0f, {{0.0f, 0.2f}, {0.3f, 0.5f}, {0.6f, -0.5f}, {1.0f, 0.8f}});
             m.orbitalOffsetZ.Reset(kMinMaxCurveScalar, -1.0f);
         }},
    };
    for (const auto& c : cases)
    {
        Rig rig;
        c.set(rig.module);
        rig.Step(0.25f);
        for (size_t i = 0; i < kCount; ++i)
        {
            Vector3f expected = ReferenceOrbit(rig.module, rig.store, i, 0.25f, nullptr, nullptr);
            // The label also selects the expected reading, so renaming a case in the table means
            // renaming it here.
            if (std::string(c.what) == "two constants, y constant")
            {
                // y lerps its own pair with its own draw even though its mode is the constant.
                VelocityModule asPair = rig.module;
                // The copy puts y in the mode that the reference lerps, with the same two values.
                // The z curve needs no such change, as its untouched pair is 0 and 0.
                SetTwoConstants(asPair.orbitalY, -0.4f, 0.7f);
                expected = ReferenceOrbit(asPair, rig.store, i, 0.25f, nullptr, nullptr);
            }
            if (std::string(c.what) == "one curve, y two curves")
            {
                VelocityModule maxOnly = rig.module;
                // Keeps y's max keys alone, so the reference evaluates what the x class reads.
                // Without this it would blend in the -3 curve.
                SetKeys(maxOnly.orbitalY, kMinMaxCurveCurve, 1.0f, {{0.0f, 1.0f}, {1.0f, -1.0f}});
                expected = ReferenceOrbit(maxOnly, rig.store, i, 0.25f, nullptr, nullptr);
            }
            ExpectNear(expected, rig.Animated(i), 1e-4f, std::string(c.what) + " particle " + std::to_string(i));
        }
    }
}

TEST(VelocityModule, ClosedFormAndBounds)
{
    // A constant 2 along x and the ramp 0 to 1 along y, at half of a 2 s lifetime: velocity (2, 0.5)
    // and distance (2, 0.25).
    Rig rig(4);
    rig.module.x.Reset(kMinMaxCurveScalar, 2.0f);
    SetKeys(rig.module.y, kMinMaxCurveCurve, 1.0f, {{0.0f, 0.0f}, {1.0f, 1.0f}});
    rig.module.y.GetOrCreateMaxCurve();
    AnimationCurve::Keyframe ramp[2] = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    // Slopes of 1 at both ends turn the cubic into a straight line, which gives the integral a
    // simple value: half of 0.5 squared is 0.125, times the 2 s lifetime is 0.25.
    ramp[0].outSlope = ramp[1].inSlope = 1.0f;
    rig.module.y.GetOrCreateMaxCurve().Assign(ramp, ramp + 2);
    rig.module.y.RebuildOptimized();
    rig.module.z.Reset(kMinMaxCurveScalar, 0.0f);
    for (size_t i = 0; i < 4; ++i)
        rig.store.ageFraction[i] = 50.0f;
    // Taken first, because the closed form writes the distance into the position as well as the
    // velocity into animatedVelocity.
    const Vector3f before = rig.Position(0);
    rig.module.UpdateProcedural(rig.settings, rig.state, rig.store);
    ExpectNear(Vector3f(2.0f, 0.5f, 0.0f), rig.Animated(0), 1e-5f, "velocity");
    ExpectNear(before + Vector3f(2.0f, 0.25f, 0.0f), rig.Position(0), 1e-5f, "distance");
    // Not optimisable (four keys): the pieces give the same integral.
    SetKeys(rig.module.y, kMinMaxCurveCurve, 1.0f, {{0.0f, 0.0f}, {0.25f, 0.25f}, {0.75f, 0.75f}, {1.0f, 1.0f}});
    EXPECT_FALSE(rig.module.y.IsOptimized());
    EXPECT_TRUE(rig.module.SupportsProcedural());
    // Each condition is broken alone and then restored, so a refusal can be traced to the modifier
    // or to the orbit rate.
    rig.module.speedModifier.Reset(kMinMaxCurveScalar, 2.0f);
    EXPECT_FALSE(rig.module.SupportsProcedural()) << "the modifier scales the stepped motion only";
    rig.module.speedModifier.Reset(kMinMaxCurveScalar, 1.0f);
    EXPECT_TRUE(rig.module.SupportsProcedural());
    rig.module.orbitalX.scalar = 0.1f;
    EXPECT_FALSE(rig.module.SupportsProcedural());

    // Bounds of (2, -2, 0) over 3 s; world values are turned into the local space.
    VelocityModule module(kMemParticles);
    module.x.Reset(kMinMaxCurveScalar, 2.0f);
    module.y.Reset(kMinMaxCurveScalar, -2.0f);
    MinMaxAABB box;
    module.GetVelocityBounds(box, Matrix4x4f::identity, 3.0f);
    // The box spans from the start point to the farthest reach: (2, -2, 0) over 3 s is (6, -6, 0),
    // and the origin supplies the other corner.
    EXPECT_EQ(Vector3f(0.0f, -6.0f, 0.0f), box.m_Min);
    EXPECT_EQ(Vector3f(6.0f, 0.0f, 0.0f), box.m_Max);
    module.inWorldSpace = true;
    Matrix4x4f quarterTurn;
    // A quarter turn about z takes (2, -2, 0) to (2, 2, 0), so the reach is (6, 6, 0). The offset
    // of 100 must not move the box, because velocities have no position.
    quarterTurn.SetTRS(Vector3f(100.0f, 0.0f, 0.0f), EulerToQuaternion(Vector3f(0.0f, 0.0f, std::numbers::pi_v<float> / 2.0f)),
                       Vector3f(1.0f, 1.0f, 1.0f));
    module.GetVelocityBounds(box, quarterTurn, 3.0f);
    ExpectNear(Vector3f(0.0f, 0.0f, 0.0f), box.m_Min, 1e-4f, "world min");
    ExpectNear(Vector3f(6.0f, 6.0f, 0.0f), box.m_Max, 1e-4f, "world max");
}

TEST_F(SimulationFixture, VelocitySystemKeepsSpeedModifiersWhileItNeedsThem)
{
    ParticleSystem& system = StartedSystem();
    VelocityModule& velocity = system.GetModules().velocity;
    velocity.enabled = true;
    velocity.x.Reset(kMinMaxCurveScalar, 1.0f);
    velocity.y.Reset(kMinMaxCurveScalar, 0.0f);
    velocity.z.Reset(kMinMaxCurveScalar, 0.0f);
    velocity.speedModifier.Reset(kMinMaxCurveScalar, 2.0f);
    RunSimulationUpdate(system, 0.1f, 0);
    RunSimulationUpdate(system, 0.1f, 0);
    ParticleStore& store = system.GetStore();
    // Fatal checks: the modifier array is read at index 0 next, so there must be a particle and
    // the array must exist.
    ASSERT_GT(store.GetParticleCount(), 0u);
    ASSERT_TRUE(store.hasSpeedModifier);
    EXPECT_EQ(2.0f, store.speedModifier[0]);
    // Switched off, the modifiers go back to 1.
    velocity.enabled = false;
    // One update after switching off must reset the values. Otherwise the old factor of 2 would
    // stay on particles that no longer have a velocity module to refresh it.
    RunSimulationUpdate(system, 0.1f, 0);
    for (size_t i = 0; i < store.GetParticleCount(); ++i)
        EXPECT_EQ(1.0f, store.speedModifier[i]) << i;
}


TEST_F(SimulationFixture, AFastForwardedVelocitySystemMatchesTheSteppedOne)
{
    // Both systems are built and set up alike; only the flags of the final update differ, so a
    // difference in the results comes from the way time is advanced.
    ParticleSystem* systems[2] = {&StartedSystem(5), &StartedSystem(5)};
    for (ParticleSystem* system : systems)
    {
        system->GetModules().initial.startSpeed.Reset(kMinMaxCurveScalar, 1.0f);
        system->GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 10.0f);
        VelocityModule& velocity = system->GetModules().velocity;
        velocity.enabled = true;
        velocity.x.Reset(kMinMaxCurveScalar, 2.0f);
        velocity.y.Reset(kMinMaxCurveScalar, -1.0f);
        velocity.z.Reset(kMinMaxCurveScalar, 0.5f);
        ASSERT_TRUE(ComputeSupportsProcedural(*system));
    }
    // Rates or a push make the motion depend on the path: no closed form.
    systems[0]->GetModules().velocity.radial.scalar = 1.0f;
    // Checked on the first system and then undone, so that both have the same settings again
    // before they run.
    EXPECT_FALSE(ComputeSupportsProcedural(*systems[0]));
    systems[0]->GetModules().velocity.radial.scalar = 0.0f;

    // The first system steps through the 3 s, while the second may skip ahead and rebuild its
    // particles from the closed form.
    RunSimulationUpdate(*systems[0], 3.0f, kParticleUpdateFixedSteps);
    RunSimulationUpdate(*systems[1], 3.0f, kParticleUpdateFixedSteps | kParticleUpdateFastForward);
    const ParticleStore& stepped = systems[0]->GetStore();
    const ParticleStore& rebuilt = systems[1]->GetStore();
    ASSERT_EQ(stepped.GetParticleCount(), rebuilt.GetParticleCount());
    // Ten particles a second for 3 s give about 30. The lower bound makes sure the comparison is
    // not passed by nearly empty stores.
    ASSERT_GE(stepped.GetParticleCount(), 20u);
    // The two ways of advancing may leave the particles in different slots, so they are paired by
    // age. The sort is stable, so equal ages keep their store order.
    auto byAge = [](const ParticleStore& store) {
        std::vector<size_t> order(store.GetParticleCount());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return store.ageFraction[a] < store.ageFraction[b]; });
        return order;
    };
    const std::vector<size_t> a = byAge(stepped);
    const std::vector<size_t> b = byAge(rebuilt);
    for (size_t n = 0; n < a.size(); ++n)
    {
        const size_t i = a[n];
        const size_t j = b[n];
        for (int c = 0; c < 3; ++c)
        {
            // Stepping adds up rounding over many small moves and the closed form does not, so
            // positions get a wider tolerance than the constant velocities.
            EXPECT_NEAR(stepped.position[c][i], rebuilt.position[c][j], 2e-3f) << n << " axis " << c;
            EXPECT_NEAR(stepped.animatedVelocity[c][i], rebuilt.animatedVelocity[c][j], 1e-4f) << n << " axis " << c;
        }
    }
}


class VelocityBoundsTest : public ParticleFixture
{
};

TEST_F(VelocityBoundsTest, AProceduralSystemsBoxTakesTheVelocityReachOverTheLifetime)
{
    ParticleSystem& system = *NewParticleSystem("Procedural", nullptr, false);
    // With no emission shape, the box holds less that is unrelated to the velocity under test.
    system.GetModules().shape.enabled = false;
    ASSERT_TRUE(system.GetState().supportsProcedural);
    system.GetStore().Resize(1);
    UpdateBounds(system);
    const float* b = system.GetState().bounds;
    // Copied by value, because b points into the live state and the second UpdateBounds overwrites
    // it.
    const float before[6] = {b[0], b[1], b[2], b[3], b[4], b[5]};

    // (2, -2, 0) over the lifetime of 5 s: 10 further along x, 10 lower along y.
    VelocityModule& velocity = system.GetModules().velocity;
    velocity.enabled = true;
    velocity.x.Reset(kMinMaxCurveScalar, 2.0f);
    velocity.y.Reset(kMinMaxCurveScalar, -2.0f);
    UpdateBounds(system);
    // The six values are the minimum x, y, z followed by the maximum x, y, z. A reach of 2 * 5 =
    // 10 moves only the minimum y down and the maximum x up; the opposite sides stay where the
    // particles start.
    const float expected[6] = {before[0], before[1] - 10.0f, before[2], before[3] + 10.0f, before[4], before[5]};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(expected[i], system.GetState().bounds[i], 1e-4f) << i;
}

} // namespace velocity_module_tests
