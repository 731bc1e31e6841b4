// Playing, pausing, stopping, clearing and restarting particle systems, alone and through their
// hierarchy; prewarm and its precision failure; culling and coming back; the stop action of a system
// that died; and playing on awake.
#include <algorithm>
#include <string>

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleUpdateContext.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Utilities/Tests/LogMessageCapture.h"

namespace playback_control_tests
{

namespace
{
    // Must agree word for word with the logged text, as CountMessages searches for it as a
    // substring.
    constexpr const char* kPrecisionError =
        "Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too large value.";

    // Counts messages that contain the text. One message counts once, however often the text
    // occurs in it.
    size_t CountMessages(const LogMessageCapture& log, const std::string& text)
    {
        size_t count = 0;
        for (const std::string& message : log.messages)
            if (message.find(text) != std::string::npos)
                ++count;
        return count;
    }

    // Gives the store n particles with a recognisable x position.
    void GiveParticles(ParticleSystem& system, size_t n)
    {
        ParticleStore& store = system.GetStore();
        // Replaces whatever count the store had. Only positions are set here, so tests that need
        // ages or lifetimes must run the simulation instead.
        store.Resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            store.position[0][i] = float(i);
            store.position[1][i] = 0.0f;
            store.position[2][i] = 0.0f;
        }
    }

    // A start delay that differs with the seed: a random pick between 0 and 10 s.
    void RandomStartDelay(ParticleSystem& system)
    {
        MinMaxCurve& delay = system.GetSettings().startDelay;
        delay.Reset(kMinMaxCurveTwoScalars, 10.0f);
        delay.minScalar = 0.0f;
        // The lower bound was written straight into the field after Reset, so the optimized form
        // has to be rebuilt to take it in.
        delay.RebuildOptimized();
    }

    // Counts "OnParticleSystemStopped" reaching the rigidbody stand-in.
    int s_StoppedMessages = 0;
    // The counter is shared by all tests in this file, so a test sets it to zero before it counts.
    void PlaybackCountStopped(Component*, int, MessageData&) { ++s_StoppedMessages; }
}

// Base for the playback tests: systems start out stopped, and time moves only when a test advances
// it.
class PlaybackTest : public ParticleFixture
{
protected:
    // A stopped system (it did not play on awake) under parent when given.
    ParticleSystem* NewStopped(const char* name, Transform* parent = nullptr) { return NewParticleSystem(name, parent, false); }

    // Standing still between calls to Advance, it lets the tests compare recorded stop and cull
    // times with Now() exactly.
    ParticleTimeScope time;
};

// ---- Play, pause and restart ---------------------------------------------------------------------

TEST_F(PlaybackTest, PlayResumesAPausedSystemAndRestartsAStoppedOneWithANewDelayAndSeed)
{
    ParticleSystem* system = NewStopped("Player");
    RandomStartDelay(*system);
    // References to the live state and settings, so every check below sees what the last call
    // left.
    PlaybackState& state = system->GetState();
    PlaybackSettings& settings = system->GetSettings();
    ASSERT_TRUE(system->IsStopped());

    system->Play();
    EXPECT_TRUE(system->IsPlaying() && system->IsEmitting());
    EXPECT_FALSE(system->IsStopped() || system->IsPaused());
    // A live index of -1 means the system is not in the list of systems being updated. Playing
    // enters it, pausing and culling leave it.
    EXPECT_NE(-1, system->GetLiveIndex());
    EXPECT_TRUE(state.firstUpdate);
    const uint32_t firstSeed = settings.randomSeed;
    // Evaluating the delay again with the same seed gives the same value, so equality shows that
    // the stored delay was drawn from the current seed.
    EXPECT_EQ(system->EvaluateStartDelay(), state.startDelayLeft);
    EXPECT_GE(system->GetStore().GetCapacity(), 64u) << "the capacity estimate is reserved";

    // Paused: it keeps its clock, delay, seed and particles, and resumes where it was.
    GiveParticles(*system, 5);
    // Set to values a restart would not leave behind, so that the checks after Play can tell
    // resuming from restarting.
    state.playbackTime = 1.5f;
    state.startDelayLeft = 0.25f;
    system->PauseHierarchy(false);
    EXPECT_TRUE(system->IsPaused());
    EXPECT_FALSE(system->IsPlaying());
    EXPECT_FALSE(state.needRestart);
    EXPECT_EQ(-1, system->GetLiveIndex());
    system->Play();
    EXPECT_TRUE(system->IsPlaying());
    EXPECT_EQ(1.5f, state.playbackTime);
    EXPECT_EQ(0.25f, state.startDelayLeft);
    EXPECT_EQ(firstSeed, settings.randomSeed);
    EXPECT_EQ(5u, system->GetStore().GetParticleCount());

    // Stopped and cleared: a restart with a new seed and the delay of that seed.
    system->StopEmitting(false);
    EXPECT_TRUE(system->IsStopped());
    EXPECT_EQ(0u, system->GetStore().GetParticleCount());
    system->Play();
    EXPECT_TRUE(system->IsPlaying() && system->IsEmitting());
    // The delay is drawn at random from the seed, so the new seed has to be in place before the
    // delay is evaluated, as the check two lines below confirms.
    EXPECT_NE(firstSeed, settings.randomSeed);
    EXPECT_EQ(0.0f, state.playbackTime);
    EXPECT_EQ(system->EvaluateStartDelay(), state.startDelayLeft);

    // Without autoRandomSeed the seed stays.
    settings.autoRandomSeed = false;
    // Taken after the previous restart, so only the restart that follows could change it.
    const uint32_t fixedSeed = settings.randomSeed;
    system->StopEmitting(false);
    system->Play();
    EXPECT_EQ(fixedSeed, settings.randomSeed);
}

TEST_F(PlaybackTest, ASecondPlayAfterARestartWithoutPrewarmRestartsTheCycleAndKeepsTheParticles)
{
    ParticleSystem* system = NewStopped("Twice");
    PlaybackState& state = system->GetState();
    system->Play();
    GiveParticles(*system, 4);
    // Non-zero clock, loop count and left-over time make each reset visible.
    state.playbackTime = 2.0f;
    state.loopCount = 3;
    state.accumulatedTime = 0.01f;
    const uint32_t seed = system->GetSettings().randomSeed;

    // The system is already playing, but the first restart left needRestart set, so this call
    // begins the cycle again instead of resuming.
    system->Play();
    EXPECT_TRUE(state.needRestart) << "a restart does not clear it";
    EXPECT_EQ(0.0f, state.playbackTime);
    EXPECT_EQ(0, state.loopCount);
    EXPECT_EQ(0.0f, state.accumulatedTime);
    EXPECT_NE(seed, system->GetSettings().randomSeed);
    // A restart rewinds the cycle but does not clear the store. Particles disappear only through a
    // clear or a stop that does not keep them.
    EXPECT_EQ(4u, system->GetStore().GetParticleCount());

    // Once paused, Play only resumes.
    system->PauseHierarchy(false);
    state.playbackTime = 2.0f;
    system->Play();
    EXPECT_EQ(2.0f, state.playbackTime);
}

TEST_F(PlaybackTest, PlayOnAnInactiveGameObjectDoesNothing)
{
    // The false argument makes the object inactive before the system is added, so Play has no
    // active object to run on.
    GameObject* go = NewGameObject("Inactive", nullptr, false);
    ParticleSystem* system = AddParticleSystem(*go);
    system->Play();
    EXPECT_TRUE(system->IsStopped());
    EXPECT_EQ(-1, system->GetLiveIndex());
}

TEST_F(PlaybackTest, ASubEmitterOnlyBecomesPlaying)
{
    ParticleSystem* system = NewStopped("Sub");
    PlaybackState& state = system->GetState();
    state.isSubEmitter = true;
    // Cleared by hand, so the check after Play proves that Play itself sets it again.
    state.needRestart = false;
    state.playbackTime = 1.0f;
    system->Play();
    EXPECT_EQ(kParticlePlaying, state.playState);
    EXPECT_TRUE(state.needRestart);
    EXPECT_EQ(1.0f, state.playbackTime) << "no restart of the cycle";
    EXPECT_NE(-1, system->GetLiveIndex());

    // Activated by a parent: playing without emission of its own.
    ParticleSystem* child = NewStopped("Activated");
    child->ActivateAsSubEmitter();
    EXPECT_EQ(kParticlePlaying, child->GetState().playState);
    // Activation sets both the playing state and stopEmitting, which is why IsEmitting is false
    // for a system that is playing.
    EXPECT_TRUE(child->GetState().stopEmitting);
    EXPECT_FALSE(child->IsEmitting());
    EXPECT_NE(-1, child->GetLiveIndex());
}

TEST_F(PlaybackTest, TheHierarchyWalksPlayAndPauseEverySystemBelowWhenAsked)
{
    ParticleSystem* top = NewStopped("Top");
    // An object without a particle system stands between the two, so the walk has to pass through
    // it to reach the one below.
    GameObject* plain = NewGameObject("Plain", &TransformOf(*top));
    ParticleSystem* below = NewStopped("Below", &TransformOf(*plain));
    ParticleSystem* outside = NewStopped("Outside");

    top->PlayHierarchy(false);
    EXPECT_TRUE(top->IsPlaying());
    EXPECT_TRUE(below->IsStopped());

    top->PlayHierarchy(true);
    EXPECT_TRUE(below->IsPlaying());
    // A system that is not below the top one stays untouched even when children are included.
    EXPECT_TRUE(outside->IsStopped());

    top->PauseHierarchy(false);
    EXPECT_TRUE(top->IsPaused());
    EXPECT_TRUE(below->IsPlaying());
    top->PauseHierarchy(true);
    EXPECT_TRUE(below->IsPaused());
    EXPECT_EQ(-1, below->GetLiveIndex());

    // Pausing a stopped system pauses it too.
    outside->PauseHierarchy(true);
    EXPECT_TRUE(outside->IsPaused());
    EXPECT_FALSE(outside->GetState().needRestart);
}

// ---- Stop emitting and clear ---------------------------------------------------------------------

TEST_F(PlaybackTest, StopEmittingKeepsTheParticlesOnlyWhenAskedAndThereAreAny)
{
    // A stop request with what the system holds at that moment, then the particles left and
    // whether it counts as stopped. It goes on playing only if keep is set and there is a particle
    // or a pending emission record.
    struct Case
    {
        bool keep;
        size_t particles;
        size_t records;
        size_t left;
        bool stopped;
    };
    const Case cases[] = {
        {true, 6, 0, 6, false},
        {true, 0, 1, 0, false},   // emission recorded while fast-forwarding still makes particles
        {true, 0, 0, 0, true},
        {false, 6, 1, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.keep << " " << c.particles << " " << c.records);
        ParticleSystem* system = NewStopped("Stop");
        // Each row makes its own system, so the flags and particles of earlier rows cannot affect
        // it.
        PlaybackState& state = system->GetState();
        system->Play();
        GiveParticles(*system, c.particles);
        for (size_t i = 0; i < c.records; ++i)
            state.emissionRecords.push_back(ParticleEmissionRecord{0.0f, 0.0f, 0.0f, 0.0f, 1, 1});
        // Moves the clock away from the moment of Play, so the stop time cannot match by accident.
        time.Advance(0.5);
        system->StopEmitting(c.keep);
        // Both flags are raised in every row, whether or not particles remain. Only the playing
        // state depends on what is left.
        EXPECT_TRUE(state.needRestart && state.stopEmitting);
        EXPECT_EQ(time.Now(), state.stopTime);
        EXPECT_FALSE(system->IsEmitting());
        EXPECT_EQ(c.left, system->GetStore().GetParticleCount());
        EXPECT_EQ(c.stopped, system->IsStopped());
        EXPECT_EQ(!c.stopped, system->IsPlaying());
    }
}

TEST_F(PlaybackTest, ClearEmptiesTheRunAndStopsOnlyASystemWhoseEmissionStopped)
{
    ParticleSystem* system = NewStopped("Clear");
    PlaybackState& state = system->GetState();
    system->Play();
    GiveParticles(*system, 3);
    // Entries, records and bounds are planted by hand so that each part of the clearing can be
    // seen on its own.
    system->GetStore().triggerLists[2].push_back(1);
    state.emissionRecords.push_back(ParticleEmissionRecord{0.0f, 0.0f, 0.0f, 0.0f, 1, 1});
    // Far larger than the bounds an empty system has, so a smaller value afterwards shows they
    // were computed again.
    state.bounds[3] = 50.0f;
    system->Clear();
    EXPECT_EQ(0u, system->GetStore().GetParticleCount());
    EXPECT_TRUE(system->GetStore().triggerLists[2].empty());
    EXPECT_TRUE(state.emissionRecords.empty());
    EXPECT_TRUE(system->IsPlaying()) << "still emitting: it goes on";
    EXPECT_LT(state.bounds[3], 50.0f) << "the bounds are recomputed";

    // With emission stopped and nothing left in the store, the same call now ends in the stopped
    // state.
    state.stopEmitting = true;
    system->Clear();
    EXPECT_TRUE(system->IsStopped());
}

// ---- Prewarm and Simulate ------------------------------------------------------------------------

TEST_F(PlaybackTest, APrewarmThatLosesPrecisionLogsAndLeavesTheSystemCleared)
{
    ParticleSystem* system = NewStopped("Precision");
    PlaybackSettings& settings = system->GetSettings();
    PlaybackState& state = system->GetState();
    settings.prewarm = true;
    settings.looping = true;
    // Near the lifetime of one million seconds used here, neighbouring floats are 0.0625 apart, so
    // small time steps added to such values are rounded away.
    settings.lengthInSec = 100000.0f;
    system->GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 1.0e6f);

    {
        // Inside Play the restart goes on: playing from time 0 without prewarmed particles.
        LogMessageCapture log;
        // The failed prewarm must not cancel Play: the system ends up playing at time 0 with an
        // empty store.
        system->Play();
        EXPECT_EQ(1u, CountMessages(log, kPrecisionError));
        EXPECT_TRUE(system->IsPlaying());
        EXPECT_EQ(0.0f, state.playbackTime);
        EXPECT_EQ(0u, system->GetStore().GetParticleCount());
    }
    {
        // Simulated directly: cleared, stopping and not paused.
        LogMessageCapture log;
        // Particles are put back so that the empty store checked below is the work of this call.
        // The log in this block is new, so the error is again counted from zero.
        GiveParticles(*system, 2);
        system->Simulate(kParticleSimulateFixedSteps | kParticleSimulateRestart, 5.0f);
        EXPECT_EQ(1u, CountMessages(log, kPrecisionError));
        EXPECT_EQ(0u, system->GetStore().GetParticleCount());
        EXPECT_TRUE(state.needRestart && state.stopEmitting);
        EXPECT_FALSE(system->IsPaused());
        EXPECT_TRUE(system->IsStopped());
    }
}

TEST_F(PlaybackTest, SimulatingANonLoopingSystemPastItsLifeEndsClearedAndStoppingWithoutAMessage)
{
    ParticleSystem* system = NewStopped("Past");
    system->GetSettings().looping = false;
    system->GetSettings().lengthInSec = 1.0f;
    LogMessageCapture log;
    // With a duration of 1 s and a lifetime of 5 s the last particle is gone after 6 s, well
    // within the 10 s simulated.
    system->Simulate(kParticleSimulateFixedSteps | kParticleSimulateRestart, 10.0f);
    // Ending empty here is an ordinary outcome, unlike the precision failure above, so nothing at
    // all may be logged.
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(0u, system->GetStore().GetParticleCount());
    EXPECT_TRUE(system->GetState().stopEmitting);
    EXPECT_TRUE(system->IsStopped());
}

TEST_F(PlaybackTest, SimulateWithoutRestartLeavesTheSystemPaused)
{
    ParticleSystem* system = NewStopped("Simulated");
    system->Play();
    // Without the restart flag the system continues from its current state and is then paused,
    // which also takes it off the live list and clears needRestart.
    system->Simulate(kParticleSimulateFixedSteps, 0.5f);
    EXPECT_TRUE(system->IsPaused());
    EXPECT_FALSE(system->GetState().needRestart);
    EXPECT_EQ(-1, system->GetLiveIndex());
}

TEST_F(PlaybackTest, APrewarmedLoopingSystemStartsItsCycleHoldingALifetimesWorthOfParticles)
{
    // Duration 5, lifetime 5, 10 particles a second.
    ParticleSystem* system = NewStopped("Prewarmed");
    system->GetSettings().prewarm = true;
    const PlaybackState& state = system->GetState();
    system->Play();
    EXPECT_TRUE(system->IsPlaying() && system->IsEmitting());
    EXPECT_EQ(0.0f, state.playbackTime);
    const size_t count = system->GetStore().GetParticleCount();
    // 5 s at 10 particles a second gives at most 50. The small allowance is for particles at the
    // edges of the span.
    EXPECT_GE(count, 48u);
    EXPECT_LE(count, 50u);
    const ParticleStore& store = system->GetStore();
    float oldest = 0.0f;
    for (size_t i = 0; i < count; ++i)
        oldest = std::max(oldest, store.ageFraction[i]);
    // Age fractions run from 0 to 100, so a value above 90 means the prewarm really covered almost
    // a whole lifetime.
    EXPECT_GT(oldest, 90.0f) << "the oldest particles are near the end of their life";
    EXPECT_LE(oldest, 100.0f);

    // The prewarm's Simulate cleared needRestart: a second Play only resumes.
    EXPECT_FALSE(state.needRestart);
    system->UpdateNow(0.5f, kParticleUpdateFixedSteps);
    const float playbackTime = state.playbackTime;
    // Fixed steps may not divide 0.5 s evenly. The remainder stays in accumulatedTime, so only the
    // sum matches the time passed in.
    EXPECT_NEAR(0.5f, playbackTime + state.accumulatedTime, 1e-4f);
    system->Play();
    EXPECT_EQ(playbackTime, state.playbackTime);
}

TEST_F(PlaybackTest, SimulateWithRestartRunsTheSpanFromTheStartAndPauses)
{
    ParticleSystem* system = NewStopped("Restarted");
    const PlaybackState& state = system->GetState();
    system->Play();
    // One second of earlier playing must be discarded: if it were kept, the clock and the particle
    // count below would both come out too high.
    system->UpdateNow(1.0f, kParticleUpdateFixedSteps);
    ASSERT_GT(system->GetStore().GetParticleCount(), 0u);

    // Looping: the span is simulated after an empty prewarm, from time 0.
    system->Simulate(kParticleSimulateFixedSteps | kParticleSimulateRestart, 2.5f);
    EXPECT_TRUE(system->IsPaused());
    EXPECT_FALSE(state.needRestart);
    EXPECT_EQ(-1, system->GetLiveIndex());
    EXPECT_NEAR(2.5f, state.playbackTime, 1e-4f);
    // 2.5 s at 10 a second is 25 particles, none old enough to have died, as the lifetime is 5 s.
    EXPECT_NEAR(25.0, double(system->GetStore().GetParticleCount()), 1.0);

    // Non-looping: the span is the prewarm.
    system->GetSettings().looping = false;
    system->Simulate(kParticleSimulateFixedSteps | kParticleSimulateRestart, 2.5f);
    EXPECT_TRUE(system->IsPaused());
    EXPECT_NEAR(2.5f, state.playbackTime, 1e-4f);
    EXPECT_NEAR(25.0, double(system->GetStore().GetParticleCount()), 1.0);
}

TEST_F(PlaybackTest, SimulateWithRestartCountsTheStartDelayOnce)
{
    // 3 s with a delay of 1 s: 2 s of emission at 10 a second, looping or not.
    for (bool looping : {false, true})
    {
        SCOPED_TRACE(looping);
        ParticleSystem* system = NewStopped("Delayed");
        system->GetSettings().looping = looping;
        system->GetSettings().startDelay.Reset(kMinMaxCurveScalar, 1.0f);
        system->Simulate(kParticleSimulateFixedSteps | kParticleSimulateRestart, 3.0f);
        const PlaybackState& state = system->GetState();
        // 3 - 1 = 2 s of playing. Had the delay been taken off twice, 1 s and about 10 particles
        // would remain.
        EXPECT_NEAR(2.0f, state.playbackTime + state.accumulatedTime, 1e-3f);
        EXPECT_EQ(0.0f, state.startDelayLeft);
        EXPECT_NEAR(20.0, double(system->GetStore().GetParticleCount()), 1.0);
    }
}

TEST_F(PlaybackTest, TheFirstUpdateAfterPlayHasNoEmitterVelocity)
{
    ParticleSystem* system = NewStopped("Moving");
    system->GetSettings().moveWithTransform = kParticleSimulationWorld;
    const PlaybackState& state = system->GetState();
    Transform& transform = TransformOf(*system);
    system->Play();
    system->UpdateNow(0.1f, kParticleUpdateFixedSteps);
    // With no earlier update there is no previous position to measure from, so the velocity must
    // be exactly zero.
    EXPECT_EQ(0.0f, state.emitterVelocity.x);

    // Moved between two updates: the velocity follows the motion.
    transform.SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    system->UpdateNow(0.1f, kParticleUpdateFixedSteps);
    // 10 units within 0.1 s is 100 units a second.
    EXPECT_NEAR(100.0f, state.emitterVelocity.x, 1e-2f);

    // Moved, then played: the first update measures from where the emitter stands.
    for (bool restart : {false, true})
    {
        SCOPED_TRACE(restart);
        // Each pass moves the emitter to a new place. A position remembered from before Play would
        // show as (20 - 10) / 0.1 = 100 in the first pass and (40 - 20) / 0.1 = 200 in the second.
        transform.SetPosition(Vector3f(restart ? 40.0f : 20.0f, 0.0f, 0.0f));
        if (restart)
            system->StopEmitting(false);
        system->Play();
        system->UpdateNow(0.1f, kParticleUpdateFixedSteps);
        EXPECT_EQ(0.0f, state.emitterVelocity.x);
    }
}

// ---- Culling -------------------------------------------------------------------------------------

TEST_F(PlaybackTest, ACulledSystemAnswersByWhetherItWouldStillBeAlive)
{
    ParticleSystem* system = NewStopped("Culled");
    PlaybackSettings& settings = system->GetSettings();
    settings.looping = false;
    settings.lengthInSec = 2.0f;   // lifetime 5: alive up to 7 s after the start
    system->Play();
    system->Cull();
    const PlaybackState& state = system->GetState();
    EXPECT_TRUE(state.culled);
    EXPECT_EQ(time.Now(), state.cullTime);
    // A culled system is no longer updated, so the answers below come from the clock and its
    // settings, not from simulated particles.
    EXPECT_EQ(-1, system->GetLiveIndex());

    // 6.5 s is still inside the 2 + 5 = 7 s of duration plus lifetime; one more second passes the
    // end.
    time.Advance(6.5);
    EXPECT_TRUE(system->IsPlaying() && !system->IsStopped());
    time.Advance(1.0);
    EXPECT_FALSE(system->IsPlaying());
    EXPECT_TRUE(system->IsStopped());

    // A looping system lives on while it emits, and for a lifetime after its emission stopped.
    settings.looping = true;
    EXPECT_TRUE(system->IsAliveAt(time.Now() + 1000.0));
    system->GetState().stopEmitting = true;
    // From here the last particle can live 5 s more, so the system is alive after 4.5 s and no
    // longer after 5.5 s.
    system->GetState().stopTime = time.Now();
    EXPECT_TRUE(system->IsAliveAt(time.Now() + 4.5));
    EXPECT_FALSE(system->IsAliveAt(time.Now() + 5.5));
}

TEST_F(PlaybackTest, ANonLoopingSystemThatWouldHaveFinishedWhileCulledComesBackEmptyAndStopping)
{
    ParticleSystem* system = NewStopped("Finished");
    system->GetSettings().looping = false;
    system->GetSettings().lengthInSec = 1.0f;
    system->Play();
    GiveParticles(*system, 4);
    system->Cull();
    // Longer than the 1 s duration plus the 5 s lifetime, so nothing could be left to simulate on
    // coming back.
    time.Advance(10.0);
    system->Uncull();
    const PlaybackState& state = system->GetState();
    EXPECT_FALSE(state.culled);
    EXPECT_EQ(0u, system->GetStore().GetParticleCount());
    EXPECT_TRUE(state.stopEmitting && state.needRestart);
    // The stop time is the moment of return, not the moment the run would have ended.
    EXPECT_EQ(time.Now(), state.stopTime);
    EXPECT_TRUE(system->IsStopped());

    // Not culled: nothing happens.
    GiveParticles(*system, 2);
    system->Uncull();
    EXPECT_EQ(2u, system->GetStore().GetParticleCount());
}

TEST_F(PlaybackTest, ALoopingSystemCulledForSeveralDurationsSimulatesOnlyTheLastPartOfOne)
{
    // Duration 1, lifetime 5, 10 particles a second; culled for 2.5 durations.
    ParticleSystem* system = NewStopped("Looping");
    system->GetSettings().lengthInSec = 1.0f;
    const PlaybackState& state = system->GetState();
    system->Play();
    system->Cull();
    time.Advance(2.5);
    system->Uncull();
    EXPECT_FALSE(state.culled);
    EXPECT_TRUE(system->IsPlaying() && system->IsEmitting());
    EXPECT_NE(-1, system->GetLiveIndex());
    // What the fixed steps left over waits for the next update.
    EXPECT_NEAR(0.5f, state.playbackTime + state.accumulatedTime, 1e-3f);
    // Two whole durations are skipped and the remaining 0.5 s is simulated: 5 particles at 10 a
    // second.
    EXPECT_NEAR(5.0, double(system->GetStore().GetParticleCount()), 1.0);
    const ParticleStore& store = system->GetStore();
    // No particle can be older than the simulated 0.5 s, which is 10 percent of a 5 s lifetime.
    // Simulating the whole absence would leave older ones.
    for (size_t i = 0; i < store.GetParticleCount(); ++i)
        EXPECT_LE(store.ageFraction[i], 100.0f * 0.5f / 5.0f + 1e-3f);
}

TEST_F(PlaybackTest, EmissionStoppedWhileCulledEmitsUpToTheStopOnlyWhenTheSystemComesBack)
{
    ParticleSystem* system = NewStopped("Stopped while culled");
    const PlaybackState& state = system->GetState();
    system->Play();
    system->UpdateNow(0.15f, kParticleUpdateFixedSteps);   // one particle
    ASSERT_EQ(1u, system->GetStore().GetParticleCount());
    system->Cull();
    time.Advance(0.3);
    // Stopped after 0.15 + 0.3 = 0.45 s of the run, so about four particles belong in it. Emitting
    // until the return at 0.85 s would give about eight.
    system->StopEmitting(true);
    const double stopTime = state.stopTime;
    time.Advance(0.4);
    system->Uncull();
    EXPECT_NEAR(4.0, double(system->GetStore().GetParticleCount()), 1.0) << "three more up to the stop, none after";
    EXPECT_NEAR(0.85f, state.playbackTime + state.accumulatedTime, 1e-3f);
    EXPECT_TRUE(state.stopEmitting);
    // Coming back must keep the original stop time: how long the remaining particles may live is
    // measured from it.
    EXPECT_EQ(stopTime, state.stopTime);
    EXPECT_FALSE(system->IsEmitting());
    EXPECT_TRUE(system->IsPlaying());
}

TEST_F(PlaybackTest, WithoutARendererNoSystemCullsItself)
{
    ParticleSystem* system = NewStopped("Visible");
    system->Play();
    // Visibility is judged through a renderer. This system has none, so it has to stay live.
    system->CullIfInvisible();
    EXPECT_FALSE(system->GetState().culled);
    EXPECT_NE(-1, system->GetLiveIndex());
}

// ---- Stop action ---------------------------------------------------------------------------------

TEST_F(PlaybackTest, TheStopActionDisablesDestroysOrTellsTheGameObject)
{
    // The delayed calls run on a clock of their own here.
    class StopClock final : public DelayedCallTimeSource
    {
    public:
        // All times are the same constant, so a call queued without delay is due the next time the
        // manager runs.
        double GetFixedTime() override { return 5.0; }
        double GetFrameTime() override { return 5.0; }
        double GetCurTime() override { return 5.0; }
        int32_t GetFrameCount() override { return 1; }
    } clock;
    // Kept so that the services can be put back at the end, before the local clock they would
    // otherwise point to goes out of scope.
    const ObjectServices previous = GetObjectServices();
    ObjectServices services = previous;
    services.delayedCallTimeSource = &clock;
    // The cast is valid only because game objects are what this test sends for destruction.
    services.delayedDestroy = [](Object* object) { DestroyGameObjectHierarchy(*static_cast<GameObject*>(object)); };
    InstallObjectServices(services);
    DelayedCallManager* calls = CreateObjectOfType<DelayedCallManager>();
    SetManagerInSlot(kDelayedCallManagerSlot, calls);
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.RegisterHandler(TYPEOF(Rigidbody), kOnParticleSystemStoppedMessage, &PlaybackCountStopped, nullptr);
    table.CheckParameterTypes();

    // Disable.
    ParticleSystem* disabled = NewStopped("Disable");
    disabled->GetSettings().stopAction = kParticleStopActionDisable;
    disabled->RunStopAction();
    EXPECT_FALSE(disabled->GetGameObject().IsActive());

    // Destroy: due at once, gone at the next run of the delayed calls.
    ParticleSystem* destroyed = NewStopped("Destroy");
    destroyed->GetSettings().stopAction = kParticleStopActionDestroy;
    // The ID is taken beforehand because the pointers may no longer be used once the object is
    // destroyed.
    const int32_t destroyedID = destroyed->GetGameObject().GetInstanceID();
    destroyed->RunStopAction();
    // Running the action only queues the destruction, so the object must still be registered until
    // the manager updates.
    EXPECT_NE(nullptr, FindRegisteredObject(destroyedID));
    calls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(nullptr, FindRegisteredObject(destroyedID));

    // Tell: the message reaches the game object's components.
    ParticleSystem* told = NewStopped("Tell");
    // A component of the type the handler above was registered for, so the message has a receiver
    // on this object.
    Component* body = static_cast<Component*>(ProduceObjectFromType(TYPEOF(Rigidbody), TYPEOF(Rigidbody), 0, kMemBaseObject, kCreateObjectDefault));
    told->GetGameObject().AddComponentInternal(body);
    told->GetSettings().stopAction = kParticleStopActionCallback;
    s_StoppedMessages = 0;
    told->RunStopAction();
    EXPECT_EQ(1, s_StoppedMessages);

    // A sub-emitter runs none; a value out of range is an error.
    told->GetState().isSubEmitter = true;
    // The action is still the callback, so an unchanged counter shows that the sub-emitter flag
    // alone suppresses it.
    told->RunStopAction();
    EXPECT_EQ(1, s_StoppedMessages);
    told->GetState().isSubEmitter = false;
    {
        LogMessageCapture log;
        told->GetSettings().stopAction = 7;
        told->RunStopAction();
        EXPECT_EQ(1u, CountMessages(log, "Unexpected ParticleSystemStopAction"));
        EXPECT_EQ(1, s_StoppedMessages);
    }

    // Undoes the registration, so later tests do not reach this handler.
    table.RegisterHandler(TYPEOF(Rigidbody), kOnParticleSystemStoppedMessage, nullptr, nullptr);
    table.CheckParameterTypes();
    // The slot is emptied before the manager is deleted, so it never holds a pointer to a dead
    // object.
    SetManagerInSlot(kDelayedCallManagerSlot, nullptr);
    DeleteEngineObject(calls);
    InstallObjectServices(previous);
}

TEST_F(PlaybackTest, ASystemThatDiesInTheFrameUpdateRunsItsStopAction)
{
    ParticleSystem* system = NewStopped("Dies");
    PlaybackSettings& settings = system->GetSettings();
    settings.looping = false;
    settings.lengthInSec = 0.2f;
    settings.stopAction = kParticleStopActionDisable;
    // 0.2 s of emission plus 0.2 s of lifetime is about 0.4 s, or 8 frames of 0.05 s. Five frames
    // are only 0.25 s, when late particles are still alive.
    system->GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 0.2f);
    system->Play();
    GameObject& go = system->GetGameObject();
    int frames = 0;
    // The limit of 100 frames ends the loop even if the stop action never runs, and the check
    // after it then fails.
    for (; frames < 100 && go.IsActive(); ++frames)
    {
        time.Advance(0.05);
        ParticleSystem::UpdateAllNow();
    }
    EXPECT_FALSE(go.IsActive());
    EXPECT_GT(frames, 5) << "not before its duration is over and its last particle died";
    EXPECT_TRUE(system->IsStopped());
    EXPECT_EQ(-1, system->GetLiveIndex());
}

// ---- Play on awake -------------------------------------------------------------------------------

TEST_F(PlaybackTest, ALoadedSystemPlaysOnAwakeWhenItsSettingsSaySo)
{
    // A way of awaking combined with the setting. Both must agree: playOnAwake has no effect for
    // modes other than the first two listed.
    struct Case
    {
        AwakeFromLoadMode mode;
        bool playOnAwake;
        bool plays;
    };
    const Case cases[] = {
        {kDidLoadFromDisk, true, true},
        {kActivateAwakeFromLoad, true, true},
        {kDidLoadFromDisk, false, false},
        {AwakeFromLoadMode(16), true, false},
        {kDefaultAwakeFromLoad, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " " << c.playOnAwake);
        ParticleSystem* system = NewStopped("Awake");
        system->GetSettings().playOnAwake = c.playOnAwake;
        // Through the stored form, as a loaded system gets its settings.
        ParticleReadStreamed(*system, ParticleWriteStreamed(*system));
        system->AwakeAfterLoad(c.mode);
        EXPECT_EQ(c.plays, system->IsPlaying());
        EXPECT_EQ(c.plays, system->GetLiveIndex() != -1);
    }
    // A system added to an active game object awakes and plays.
    EXPECT_TRUE(NewParticleSystem("Added")->IsPlaying());
}

}
