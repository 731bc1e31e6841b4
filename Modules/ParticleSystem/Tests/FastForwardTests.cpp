// Fast-forward: emission records held to the particle limit, the rebuild of particles from the
// records with the records that no longer contribute removed, and a fast-forwarded system agreeing
// with the same system stepped.
#include <algorithm>
#include <numeric>
#include <vector>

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

} // namespace fast_forward_tests
