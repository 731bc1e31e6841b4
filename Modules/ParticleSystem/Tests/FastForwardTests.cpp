// Fast-forward: emission records held to the particle limit, the rebuild of particles from the
// records with the records that no longer contribute removed, and a fast-forwarded system agreeing
// with the same system stepped, also with the closed forms of the velocity, force and rotation
// modules.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "Runtime/Math/AnimationCurve.h"

#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/ParticleSystem/Tests/SimulationTestSupport.h"

namespace fast_forward_tests
{

namespace
{
    ParticleEmissionRecord MakeRecord(float age, int32_t count)
    {
        ParticleEmissionRecord record;
        record.cycleTime = 0.5f;
        record.age = age;
        record.spreadOffset = 0.0f;
        record.spreadStep = 0.0f;
        record.count = count;
        record.rateCount = 0;
        return record;
    }

    // Store indices ordered by age.
    std::vector<size_t> ByAge(const ParticleStore& store)
    {
        std::vector<size_t> order(store.GetParticleCount());
        std::iota(order.begin(), order.end(), size_t(0));
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return store.ageFraction[a] < store.ageFraction[b]; });
        return order;
    }

    // A straight ramp from `from` at age 0 to `to` at age 1 through `keys` evenly spaced keys (two
    // keys give the polynomial form, more the segmented one), times the scalar.
    void SetRamp(MinMaxCurve& curve, float from, float to, int keys, float scalar = 1.0f)
    {
        curve.Reset(kMinMaxCurveCurve, scalar);
        std::vector<Keyframe> frames;
        for (int k = 0; k < keys; ++k)
        {
            const float t = float(k) / float(keys - 1);
            Keyframe key(t, from + (to - from) * t);
            key.inSlope = key.outSlope = to - from;
            frames.push_back(key);
        }
        curve.GetOrCreateMaxCurve().Assign(frames.data(), frames.data() + frames.size());
        curve.RebuildOptimized();
    }
}

class FastForwardTest : public SimulationFixture
{
protected:
    void Rebuild(ParticleSystem& system)
    {
        ParticleUpdateContext context;
        BuildUpdateContext(context, system, 0.0f);
        RebuildFromRecords(context, system.GetStore());
        DestroyUpdateContext(context);
    }
};

TEST_F(FastForwardTest, RecordsAreHeldToTheParticleLimit)
{
    struct Case
    {
        int32_t recorded;
        uint64_t count;
        size_t expectedRecords;
        int32_t expectedLast;
    };
    const Case cases[] = {
        {25, 30, 2, 15},  // a burst of 30 with room for 15 more
        {0, 30, 1, 30},
        {40, 30, 1, 40},  // no room: nothing is recorded
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.recorded);
        ParticleSystem& system = StartedSystem();
        system.GetModules().initial.maxNumParticles = 40;
        PlaybackState& state = system.GetState();
        if (c.recorded > 0)
            state.emissionRecords.push_back(MakeRecord(1.0f, c.recorded));
        state.emissionCarry[0] = 0.25f;
        state.emissionCarry[1] = 0.5f;
        RecordEmission(system, 3, c.count, 1.5f, 0.2f);

        ASSERT_EQ(c.expectedRecords, state.emissionRecords.size());
        const ParticleEmissionRecord& last = state.emissionRecords.back();
        EXPECT_EQ(c.expectedLast, last.count);
        if (c.recorded == 0)
        {
            EXPECT_FLOAT_EQ(1.5f, last.cycleTime);
            EXPECT_FLOAT_EQ(0.0f, last.age);
            EXPECT_FLOAT_EQ(0.5f, last.spreadOffset);
            EXPECT_FLOAT_EQ(0.25f * 0.2f, last.spreadStep);
            EXPECT_EQ(3u, last.rateCount);
        }
    }
}

TEST_F(FastForwardTest, TheRebuildRemovesTheRecordsThatNoLongerContribute)
{
    // Lifetime 1: a record aged 5 has only dead particles, one aged 0.5 only living ones.
    struct Case
    {
        const char* what;
        std::vector<float> ages;
        size_t expectedParticles;
        size_t expectedRecords;
    };
    const Case cases[] = {
        {"all died", {5.0f}, 0, 0},
        {"only the oldest died", {5.0f, 0.5f}, 4, 2},
        {"the newest died", {0.5f, 5.0f}, 4, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ParticleSystem& system = StartedSystem();
        system.GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 1.0f);
        PlaybackState& state = system.GetState();
        for (float age : c.ages)
            state.emissionRecords.push_back(MakeRecord(age, 4));
        Rebuild(system);
        EXPECT_EQ(c.expectedParticles, system.GetStore().GetParticleCount());
        EXPECT_EQ(c.expectedRecords, state.emissionRecords.size());
        for (const ParticleEmissionRecord& record : state.emissionRecords)
            EXPECT_GE(record.age, 0.5f);
    }
}

TEST_F(FastForwardTest, AFastForwardedSystemMatchesTheSteppedOne)
{
    ParticleSystem* systems[2] = {&StartedSystem(11), &StartedSystem(11)};
    for (ParticleSystem* system : systems)
    {
        InitialModule& initial = system->GetModules().initial;
        initial.startSpeed.Reset(kMinMaxCurveScalar, 3.0f);
        initial.gravityModifier.Reset(kMinMaxCurveScalar, 1.0f);
        system->GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 10.0f);
        ASSERT_TRUE(ComputeSupportsProcedural(*system));
    }
    const float step = 0.02f;
    RunSimulationUpdate(*systems[0], 4.0f, kParticleUpdateFixedSteps);
    RunSimulationUpdate(*systems[1], 4.0f, kParticleUpdateFixedSteps | kParticleUpdateFastForward);

    const ParticleStore& stepped = systems[0]->GetStore();
    const ParticleStore& rebuilt = systems[1]->GetStore();
    ASSERT_EQ(stepped.GetParticleCount(), rebuilt.GetParticleCount());
    EXPECT_GE(stepped.GetParticleCount(), 39u);
    EXPECT_FALSE(systems[1]->GetState().emissionRecords.empty());
    EXPECT_FLOAT_EQ(systems[0]->GetState().playbackTime, systems[1]->GetState().playbackTime);

    const std::vector<size_t> a = ByAge(stepped);
    const std::vector<size_t> b = ByAge(rebuilt);
    for (size_t n = 0; n < a.size(); ++n)
    {
        SCOPED_TRACE(n);
        const size_t i = a[n];
        const size_t j = b[n];
        const float age = stepped.ageFraction[i] * 0.05f; // lifetime 5
        EXPECT_NEAR(stepped.ageFraction[i], rebuilt.ageFraction[j], 1e-3f);
        const float positionError = 0.5f * 10.0f * step * age + 1e-3f;
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_NEAR(stepped.position[c][i], rebuilt.position[c][j], positionError) << "axis " << c;
            EXPECT_NEAR(stepped.velocity[c][i], rebuilt.velocity[c][j], 1e-3f) << "axis " << c;
        }
    }
}

TEST_F(FastForwardTest, TheClosedFormsOfVelocityForceAndRotationMatchStepping)
{
    // Per axis: the velocity module's ramp (scaled by 1.5), the force's ramp and the spin's ramp
    // over the normalised age.
    struct Ramp
    {
        float from;
        float to;
    };
    const Ramp velocity[3] = {{0.0f, 2.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}};
    const Ramp force[3] = {{0.0f, 4.0f}, {2.0f, 2.0f}, {-1.0f, 1.0f}};
    const Ramp spin[3] = {{0.0f, 3.14159265f}, {1.0f, 1.0f}, {2.0f, 0.0f}};
    constexpr float kVelocityScalar = 1.5f;
    constexpr float kLifetime = 4.0f;
    constexpr float kGravity[3] = {0.0f, -10.0f, 0.0f};

    const struct
    {
        const char* what;
        int keys;
        bool optimized;
    } forms[] = {
        {"polynomial forms", 2, true},
        {"segmented curves", 4, false},
    };
    for (const auto& form : forms)
    {
        SCOPED_TRACE(form.what);
        ParticleSystem* systems[2] = {&StartedSystem(11), &StartedSystem(11)};
        for (ParticleSystem* system : systems)
        {
            ParticleModuleBlock& modules = system->GetModules();
            modules.initial.startSpeed.Reset(kMinMaxCurveScalar, 3.0f);
            modules.initial.startLifetime.Reset(kMinMaxCurveScalar, kLifetime);
            modules.initial.gravityModifier.Reset(kMinMaxCurveScalar, 1.0f);
            modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 10.0f);
            modules.velocity.enabled = true;
            modules.force.enabled = true;
            modules.rotation.enabled = true;
            modules.rotation.separateAxes = true;
            MinMaxCurve* linear[3] = {&modules.velocity.x, &modules.velocity.y, &modules.velocity.z};
            MinMaxCurve* pushed[3] = {&modules.force.x, &modules.force.y, &modules.force.z};
            MinMaxCurve* spun[3] = {&modules.rotation.x, &modules.rotation.y, &modules.rotation.curve};
            for (int c = 0; c < 3; ++c)
            {
                SetRamp(*linear[c], velocity[c].from, velocity[c].to, form.keys, kVelocityScalar);
                SetRamp(*pushed[c], force[c].from, force[c].to, form.keys);
                SetRamp(*spun[c], spin[c].from, spin[c].to, form.keys);
                ASSERT_EQ(form.optimized, linear[c]->IsOptimized());
                ASSERT_EQ(form.optimized, pushed[c]->IsOptimized());
                ASSERT_EQ(form.optimized, spun[c]->IsOptimized());
            }
            ASSERT_TRUE(ComputeSupportsProcedural(*system));
        }
        // Fixed steps outside play are 0.02 s; 3 s stay below the lengths where steps grow.
        const float step = 0.02f;
        RunSimulationUpdate(*systems[0], 3.0f, kParticleUpdateFixedSteps);
        RunSimulationUpdate(*systems[1], 3.0f, kParticleUpdateFixedSteps | kParticleUpdateFastForward);

        const ParticleStore& stepped = systems[0]->GetStore();
        const ParticleStore& rebuilt = systems[1]->GetStore();
        ASSERT_EQ(stepped.GetParticleCount(), rebuilt.GetParticleCount());
        EXPECT_GE(stepped.GetParticleCount(), 29u);
        ASSERT_TRUE(rebuilt.has3DRotation);

        // Stepping evaluates each curve at the start of a step and holds it for the step (h at most
        // `step`): over an age T a rate r of change costs the velocity at most h T r / 2, the
        // animated velocity (the value of the last step's start, h before the age) h r, and the
        // rotation h T r / 2 of the spin. The position carries the velocity's lag: h T |a| / 2 for
        // the acceleration a at birth plus h |dV| / 2 for the module velocity's change dV over T.
        // Each bound is doubled for the terms of higher order; 1e-3 covers the float sums of 150
        // steps. A closed form off by a lifetime factor or an integration order misses them by far.
        const std::vector<size_t> a = ByAge(stepped);
        const std::vector<size_t> b = ByAge(rebuilt);
        for (size_t n = 0; n < a.size(); ++n)
        {
            SCOPED_TRACE(n);
            const size_t i = a[n];
            const size_t j = b[n];
            EXPECT_NEAR(stepped.ageFraction[i], rebuilt.ageFraction[j], 1e-3f);
            const float age = stepped.ageFraction[i] * 0.01f * kLifetime;
            const float u = age / kLifetime;
            for (int c = 0; c < 3; ++c)
            {
                const float forceRate = std::fabs(force[c].to - force[c].from) / kLifetime;
                const float velocityRate = kVelocityScalar * std::fabs(velocity[c].to - velocity[c].from) / kLifetime;
                const float spinRate = std::fabs(spin[c].to - spin[c].from) / kLifetime;
                const float birthAcceleration = std::fabs(kGravity[c] + force[c].from);
                const float velocityError = step * age * forceRate + 1e-3f;
                const float animatedError = 2.0f * step * velocityRate + 1e-3f;
                const float positionError = step * (age * birthAcceleration + velocityRate * age) + 1e-3f;
                const float rotationError = step * age * spinRate + 1e-3f;
                EXPECT_NEAR(stepped.position[c][i], rebuilt.position[c][j], positionError) << "axis " << c << " at age " << age;
                EXPECT_NEAR(stepped.velocity[c][i], rebuilt.velocity[c][j], velocityError) << "axis " << c << " at age " << age;
                EXPECT_NEAR(stepped.animatedVelocity[c][i], rebuilt.animatedVelocity[c][j], animatedError) << "axis " << c << " at age " << age;
                EXPECT_NEAR(stepped.rotation[c][i], rebuilt.rotation[c][j], rotationError) << "axis " << c << " at age " << age;
                // The module velocity at the particle's age, as the closed form gives it.
                EXPECT_NEAR(kVelocityScalar * (velocity[c].from + (velocity[c].to - velocity[c].from) * u), rebuilt.animatedVelocity[c][j], 1e-4f)
                    << "axis " << c;
            }
        }
    }
}

} // namespace fast_forward_tests
