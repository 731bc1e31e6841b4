// One system update: the playback clock and context, the cutting of pending time into steps, the
// start delay, emission into the store (capacity, placement, compaction), and the simulation
// space the particles live in.
#include <algorithm>
#include <cmath>

#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/ParticleSystem/Tests/SimulationTestSupport.h"
#include "Runtime/Math/Matrix4x4.h"

namespace simulation_step_tests
{

namespace
{
    constexpr float kTolerance = 1e-4f;

    // Particles that neither move nor die during a test: speed 0, lifetime 100 (so ageFraction is
    // the age in seconds), emission only where the test asks for it.
    void MakeStill(ParticleSystem& system)
    {
        InitialModule& initial = system.GetModules().initial;
        initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
        initial.startLifetime.Reset(kMinMaxCurveScalar, 100.0f);
        EmissionModule& emission = system.GetModules().emission;
        emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        emission.m_BurstCount = 0;
    }

    void SetBurst(ParticleSystem& system, float time, float count)
    {
        EmissionModule& emission = system.GetModules().emission;
        emission.m_BurstCount = 1;
        emission.m_Bursts[0].Reset();
        emission.m_Bursts[0].time = time;
        emission.m_Bursts[0].countCurve.Reset(kMinMaxCurveScalar, count);
    }

    // Fills the store with n particles marked by their seed (100 + i) and age 50.
    void FillStore(ParticleStore& store, size_t n)
    {
        store.Reserve((n + 31) & ~size_t(31));
        store.Resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            for (int c = 0; c < 3; ++c)
            {
                store.position[c][i] = float(i);
                store.velocity[c][i] = 0.0f;
                store.animatedVelocity[c][i] = 0.0f;
            }
            store.randomSeed[i] = uint32_t(100 + i);
            store.ageFraction[i] = 50.0f;
            store.invStartLifetime[i] = 0.01f;
        }
    }

    // TimeStepLoop over `pending` seconds with the given step.
    void RunLoop(ParticleSystem& system, float pending, float step, int options)
    {
        ParticleUpdateContext context;
        BuildUpdateContext(context, system, pending);
        system.GetState().accumulatedTime += pending;
        TimeStepLoop(context, system.GetStore(), options, step);
        DestroyUpdateContext(context);
    }

    void Emit(ParticleSystem& system, uint64_t rateCount, uint64_t count)
    {
        ParticleUpdateContext context;
        BuildUpdateContext(context, system, 0.1f);
        EmitParticles(context, system.GetStore(), rateCount, count, 0.1f, 0.1f, 0.0f);
        DestroyUpdateContext(context);
    }
}

class SimulationStepTest : public SimulationFixture
{
};

TEST(PlaybackClockTest, AdvancingCapsOrWrapsAtTheDuration)
{
    struct Case
    {
        bool looping;
        float expectedTime;
        int32_t expectedLoops;
    };
    const Case cases[] = {{false, 5.0f, 0}, {true, 1.0f, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.looping);
        PlaybackSettings settings(kMemParticles);
        settings.lengthInSec = 5.0f;
        settings.looping = c.looping;
        PlaybackState state(kMemParticles);
        AdvancePlaybackTime(state, settings, 4.0f);
        AdvancePlaybackTime(state, settings, 2.0f);
        EXPECT_FLOAT_EQ(c.expectedTime, state.playbackTime);
        EXPECT_EQ(c.expectedLoops, state.loopCount);
    }
}

TEST_F(SimulationStepTest, AContextHoldsTheSystemAndNothingElseUntilPrepared)
{
    ParticleSystem& system = StartedSystem();
    ParticleUpdateContext context;
    context.subEmitterCount = 3;
    BuildUpdateContext(context, system, 0.25f);
    EXPECT_EQ(&system, context.system);
    EXPECT_EQ(&system.GetSettings(), context.settings);
    EXPECT_EQ(&system.GetState(), context.state);
    EXPECT_FLOAT_EQ(0.25f, context.deltaTime);
    EXPECT_EQ(nullptr, context.subEmitters);
    EXPECT_EQ(0u, context.subEmitterCount);
    for (int kind = 0; kind < kSubEmitterKindCount; ++kind)
        EXPECT_EQ(0u, context.subEmitterCountOfKind[kind]);
    DestroyUpdateContext(context);
    EXPECT_EQ(nullptr, context.system);
}

// The main path of an update: emission, gravity, integration, ageing and death.
TEST_F(SimulationStepTest, UpdatesEmitMoveAgeAndKillParticles)
{
    ParticleSystem& system = StartedSystem();
    InitialModule& initial = system.GetModules().initial;
    initial.startLifetime.Reset(kMinMaxCurveScalar, 1.0f);
    initial.startSpeed.Reset(kMinMaxCurveScalar, 2.0f);
    initial.gravityModifier.Reset(kMinMaxCurveScalar, 1.0f);
    system.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 10.0f);

    for (int frame = 0; frame < 25; ++frame)
        RunSimulationUpdate(system, 0.02f, kParticleUpdateFixedSteps);
    const ParticleStore& store = system.GetStore();
    ASSERT_EQ(5u, store.GetParticleCount());
    for (size_t i = 0; i < store.GetParticleCount(); ++i)
    {
        SCOPED_TRACE(i);
        const float age = store.ageFraction[i] * 0.01f;
        EXPECT_GT(age, 0.0f);
        EXPECT_LT(age, 0.5f);
        // Straight out along the emitter's Z at the start speed, falling by gravity.
        EXPECT_NEAR(2.0f, store.velocity[2][i], kTolerance);
        EXPECT_NEAR(-10.0f * age, store.velocity[1][i], 10.0f * 0.02f + kTolerance);
        EXPECT_NEAR(2.0f * age, store.position[2][i], 2.0f * 0.02f + kTolerance);
        EXPECT_LT(store.position[1][i], 0.0f);
    }
    EXPECT_NEAR(0.5f, system.GetState().playbackTime, kTolerance);

    // A lifetime later the first ones are gone and the rate holds ten alive.
    for (int frame = 0; frame < 75; ++frame)
        RunSimulationUpdate(system, 0.02f, kParticleUpdateFixedSteps);
    EXPECT_EQ(10u, store.GetParticleCount());
    for (size_t i = 0; i < store.GetParticleCount(); ++i)
        EXPECT_LE(store.ageFraction[i], 100.0f);
}

TEST_F(SimulationStepTest, LargeBacklogsAreSteppedInLongPasses)
{
    // Duration 3 and 12 s pending with 0.02 steps: the passes are 1 s while more than 5 s are
    // pending. A burst at 0.5 s fires at the end of the first pass, so it is 11 s old at the end;
    // a first pass of 0.02 s would have made it 11.5 s old.
    ParticleSystem& system = StartedSystem();
    MakeStill(system);
    system.GetSettings().lengthInSec = 3.0f;
    SetBurst(system, 0.5f, 1.0f);
    RunLoop(system, 12.0f, 0.02f, kParticleUpdateFixedSteps);

    const ParticleStore& store = system.GetStore();
    ASSERT_EQ(4u, store.GetParticleCount());
    const float oldest = *std::max_element(store.ageFraction.begin(), store.ageFraction.end());
    EXPECT_NEAR(11.0f, oldest, 0.01f);
    EXPECT_LT(system.GetState().accumulatedTime, 0.02f);
}

TEST_F(SimulationStepTest, TheStartDelayRunsOutInsideAStep)
{
    // A delay of 1 s stepped by 0.4 s: the third step emits for the 0.2 s after the delay and
    // the cycle time starts moving in it (rate 12: two particles).
    ParticleSystem& system = StartedSystem();
    MakeStill(system);
    system.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 12.0f);
    system.GetState().startDelayLeft = 1.0f;
    struct Expected
    {
        float delayLeft;
        float playbackTime;
        size_t count;
    };
    const Expected steps[] = {{0.6f, 0.0f, 0}, {0.2f, 0.0f, 0}, {0.0f, 0.2f, 2}};
    for (size_t s = 0; s < 3; ++s)
    {
        SCOPED_TRACE(s);
        RunLoop(system, 0.4f, 0.4f, kParticleUpdateFixedSteps);
        EXPECT_NEAR(steps[s].delayLeft, system.GetState().startDelayLeft, kTolerance);
        EXPECT_NEAR(steps[s].playbackTime, system.GetState().playbackTime, kTolerance);
        EXPECT_EQ(steps[s].count, system.GetStore().GetParticleCount());
    }
    // The two were spread over the 0.2 s after the delay.
    const ParticleStore& store = system.GetStore();
    for (size_t i = 0; i < store.GetParticleCount(); ++i)
        EXPECT_LE(store.ageFraction[i], 0.2f + kTolerance);
}

TEST_F(SimulationStepTest, EmissionIsHeldToTheParticleLimitAndClosesTheGap)
{
    struct Case
    {
        size_t stored;
        int32_t maxParticles;
        uint64_t count;
        size_t expected;
    };
    const Case cases[] = {
        {5, 1000, 3, 8},     // the new ones start at 8 and are moved down to 5, 6, 7
        {8, 1000, 3, 11},    // no gap to close
        {10, 10, 5, 10},     // a full store takes nothing
        {7, 10, 5, 10},      // a burst is cut to the room left
        {120, 100, 5, 100},  // a store above the limit is cut to it and takes nothing
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        ParticleSystem& system = StartedSystem();
        MakeStill(system);
        system.GetModules().initial.maxNumParticles = c.maxParticles;
        ParticleStore& store = system.GetStore();
        FillStore(store, c.stored);
        Emit(system, 0, c.count);

        ASSERT_EQ(c.expected, store.GetParticleCount());
        EXPECT_EQ(0u, store.GetCapacity() % 32);
        const size_t kept = std::min(c.stored, c.expected);
        for (size_t i = 0; i < kept; ++i)
            EXPECT_EQ(uint32_t(100 + i), store.randomSeed[i]) << "kept particle " << i;
        for (size_t i = kept; i < c.expected; ++i)
        {
            // New particles: at the emitter, a burst's own age only.
            EXPECT_LT(store.ageFraction[i], 0.01f) << "new particle " << i;
            EXPECT_NEAR(0.0f, store.position[0][i], kTolerance) << "new particle " << i;
        }
    }
}

TEST_F(SimulationStepTest, AStoreAboveTheLimitIsCutOnlyWhenEmissionIsDue)
{
    ParticleSystem& system = StartedSystem();
    MakeStill(system);
    system.GetModules().initial.maxNumParticles = 100;
    FillStore(system.GetStore(), 120);
    RunLoop(system, 0.1f, 0.1f, kParticleUpdateFixedSteps);
    EXPECT_EQ(120u, system.GetStore().GetParticleCount());

    SetBurst(system, 0.15f, 5.0f);
    RunLoop(system, 0.1f, 0.1f, kParticleUpdateFixedSteps);
    EXPECT_EQ(100u, system.GetStore().GetParticleCount());
}

TEST_F(SimulationStepTest, ANonLoopingSystemStopsEmittingAtItsDurationAndKeepsItsParticles)
{
    ParticleSystem& system = StartedSystem();
    MakeStill(system);
    system.GetSettings().looping = false;
    system.GetSettings().lengthInSec = 1.0f;
    system.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 10.0f);
    RunLoop(system, 1.5f, 0.1f, 0);

    const PlaybackState& state = system.GetState();
    EXPECT_TRUE(state.stopEmitting);
    EXPECT_FLOAT_EQ(1.0f, state.playbackTime);
    // The particles stay, and nothing more is emitted.
    const size_t count = system.GetStore().GetParticleCount();
    EXPECT_GT(count, 5u);
    RunLoop(system, 0.5f, 0.1f, 0);
    EXPECT_EQ(count, system.GetStore().GetParticleCount());
}

// Particles of a local-space system live in the simulation space; what the parent's scale does
// to them in the world is the scaling mode's.
TEST_F(SimulationStepTest, TheScalingModeDecidesWhetherTheParentsScaleMovesParticles)
{
    struct Case
    {
        int32_t scalingMode;
        float worldFactor;
    };
    const Case cases[] = {{kParticleScalingHierarchy, 2.0f}, {kParticleScalingLocal, 1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scalingMode);
        GameObject* parent = NewGameObject("Parent");
        TransformOf(*parent).SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
        ParticleSystem& system = *NewParticleSystem("Emitter", &TransformOf(*parent), false);
        system.GetSettings().scalingMode = c.scalingMode;
        StartSimulation(system, 7);
        SetBurst(system, 0.0f, 4.0f);
        system.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        for (int frame = 0; frame < 10; ++frame)
            RunSimulationUpdate(system, 0.02f, kParticleUpdateFixedSteps);

        const ParticleStore& store = system.GetStore();
        const PlaybackState& state = system.GetState();
        ASSERT_EQ(4u, store.GetParticleCount());
        for (size_t i = 0; i < 4; ++i)
        {
            // Start speed 5 along Z for the 0.18 s since the first step's end, in both modes.
            const Vector3f local(store.position[0][i], store.position[1][i], store.position[2][i]);
            EXPECT_NEAR(0.9f, local.z, 0.01f);
            const Vector3f world = state.simulationMatrix.MultiplyPoint3(local) - state.simulationMatrix.GetPosition();
            EXPECT_NEAR(c.worldFactor * local.z, world.z, kTolerance);
        }
    }
}

TEST_F(SimulationStepTest, ACustomSpaceKeepsItsParticles)
{
    GameObject* space = NewGameObject("Space");
    TransformOf(*space).SetLocalPosition(Vector3f(100.0f, 0.0f, 0.0f));
    ParticleSystem& system = *NewParticleSystem("Emitter", nullptr, false);
    TransformOf(system).SetLocalPosition(Vector3f(3.0f, 0.0f, 0.0f));
    system.GetSettings().moveWithTransform = kParticleSimulationCustom;
    system.GetSettings().moveWithCustomTransform = &TransformOf(*space);
    StartSimulation(system, 7);
    MakeStill(system);
    SetBurst(system, 0.0f, 2.0f);
    RunSimulationUpdate(system, 0.02f, kParticleUpdateFixedSteps);

    // Born at the emitter, which stands at (-97, 0, 0) in the space.
    ParticleStore& store = system.GetStore();
    ASSERT_EQ(2u, store.GetParticleCount());
    EXPECT_NEAR(-97.0f, store.position[0][0], kTolerance);

    // Moving the emitter leaves them where they are in the space; moving the space carries them.
    TransformOf(system).SetLocalPosition(Vector3f(50.0f, 0.0f, 0.0f));
    UpdateEmitterTransform(system);
    RunSimulationUpdate(system, 0.02f, kParticleUpdateFixedSteps);
    EXPECT_NEAR(-97.0f, store.position[0][0], kTolerance);
    TransformOf(*space).SetLocalPosition(Vector3f(200.0f, 0.0f, 0.0f));
    UpdateEmitterTransform(system);
    RunSimulationUpdate(system, 0.02f, kParticleUpdateFixedSteps);
    const Vector3f world = system.GetState().simulationMatrix.MultiplyPoint3(
        Vector3f(store.position[0][0], store.position[1][0], store.position[2][0]));
    EXPECT_NEAR(103.0f, world.x, kTolerance);
}

} // namespace simulation_step_tests

namespace simulation_step_tests
{

TEST_F(SimulationStepTest, ASubEmitterRequestEmitsAlongTheParentsMotionAndStepsOverItsPendingTime)
{
    ParticleSystem& child = StartedSystem();
    TransformOf(child).SetLocalPosition(Vector3f(10.0f, 0.0f, 0.0f));
    UpdateEmitterTransform(child);
    FillStore(child.GetStore(), 2);

    ParticleSubEmitterRequest request;
    request.position = Vector3f(1.0f, 2.0f, 3.0f);
    request.velocity = Vector3f(2.0f, 0.0f, 0.0f);
    request.count = 3;
    request.sliceLength = 0.1f;
    request.parentPending = 0.1f;
    EmitFromSubEmitterRequest(child, request, nullptr);

    // The kept two, then the three new ones moved down next to them: born at the parent particle
    // (in the child's local space), flying along the parent's motion at the start speed 5, and
    // stepped over the parent's pending time.
    const ParticleStore& store = child.GetStore();
    ASSERT_EQ(5u, store.GetParticleCount());
    EXPECT_EQ(100u, store.randomSeed[0]);
    EXPECT_EQ(101u, store.randomSeed[1]);
    for (size_t i = 2; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        const float age = store.ageFraction[i] * 0.05f;
        EXPECT_GE(age, 0.08f - kTolerance);
        EXPECT_LE(age, 0.1f + kTolerance);
        EXPECT_NEAR(5.0f, store.velocity[0][i], kTolerance);
        EXPECT_NEAR(0.0f, store.velocity[1][i], kTolerance);
        EXPECT_NEAR(-9.0f + 5.0f * age, store.position[0][i], kTolerance);
        EXPECT_NEAR(2.0f, store.position[1][i], kTolerance);
        EXPECT_NEAR(3.0f, store.position[2][i], kTolerance);
    }
    // What the child inherits is put back afterwards.
    EXPECT_FLOAT_EQ(1.0f, child.GetModules().initial.inheritedValues.lifetimeFactor);

    // A request whose pending time outlives the child's particles is dropped.
    request.parentPending = 6.0f;
    EmitFromSubEmitterRequest(child, request, nullptr);
    EXPECT_EQ(5u, store.GetParticleCount());
}

} // namespace simulation_step_tests

namespace simulation_step_tests
{

TEST_F(SimulationStepTest, APendingTimeBeyondTheStepsPrecisionEndsTheLoop)
{
    // One second no longer changes a pending time of 1e9 s; the loop must still end.
    ParticleSystem& system = StartedSystem();
    MakeStill(system);
    RunLoop(system, 1e9f, 0.02f, kParticleUpdateFixedSteps);
    EXPECT_FLOAT_EQ(0.0f, system.GetState().accumulatedTime);
}

} // namespace simulation_step_tests

namespace simulation_step_tests
{

TEST_F(SimulationStepTest, RateOverDistanceEmitsForTheDistanceTheEmitterMoved)
{
    ParticleSystem& system = StartedSystem();
    MakeStill(system);
    system.GetSettings().moveWithTransform = kParticleSimulationWorld;
    system.GetModules().emission.rateOverDistance.Reset(kMinMaxCurveScalar, 4.0f);
    Transform& transform = TransformOf(system);
    // The first update measures no motion; then 0.5 per update at 4 per unit: 2 each.
    const size_t expected[] = {0, 2, 4, 6};
    for (size_t frame = 0; frame < 4; ++frame)
    {
        SCOPED_TRACE(frame);
        transform.SetLocalPosition(Vector3f(0.5f * float(frame), 0.0f, 0.0f));
        UpdateEmitterTransform(system);
        RunSimulationUpdate(system, 0.1f, kParticleUpdateFixedSteps);
        FinishEmitterVelocity(system.GetState());
        EXPECT_EQ(expected[frame], system.GetStore().GetParticleCount());
    }
}

TEST_F(SimulationStepTest, ThreeDimensionalArraysFollowTheModulesOrTheScript)
{
    struct Case
    {
        bool moduleWants;
        bool scriptWants;
        bool expected;
    };
    const Case cases[] = {{true, false, true}, {false, true, true}, {false, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.moduleWants << c.scriptWants);
        ParticleSystem& system = StartedSystem();
        ParticleStore& store = system.GetStore();
        store.Ensure3DSize();
        store.Ensure3DRotation();
        system.GetModules().initial.size3D = c.moduleWants;
        system.GetModules().initial.rotation3D = c.moduleWants;
        system.GetState().script3DSize = c.scriptWants;
        system.GetState().script3DRotation = c.scriptWants;
        EnsureArraysForModules(system);
        EXPECT_EQ(c.expected, store.has3DSize);
        EXPECT_EQ(c.expected, store.has3DRotation);
    }
}

} // namespace simulation_step_tests
