// How a particle system starts, pauses, stops emitting, dies, restarts, prewarms, is simulated at
// once and is culled while its renderer is invisible. Everything here runs on the main thread on
// the system's playback state and settings; the per-frame stepping is the update's.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "Modules/ParticleSystem/Core/EmitterTransform.h"
#include "Modules/ParticleSystem/Core/ParticleBounds.h"
#include "Modules/ParticleSystem/Core/ParticleRendererLink.h"
#include "Modules/ParticleSystem/Core/ParticleSimulation.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Core/ParticleUpdateContext.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // The destroy delay of the destroy stop action: already due, so the next run of the delayed
    // calls destroys the game object.
    constexpr float kPlaybackDestroyDelay = -100.0f;
    // The smallest simulation speed the prewarm divides by.
    constexpr float kPlaybackMinimumPrewarmSpeed = 0.001f;
    // Replayed emission steps end this close to the end of the replay.
    constexpr float kPlaybackReplayEpsilon = 0.0001f;

    double PlaybackNow()
    {
        const TimeManager* time = GetTimeManagerPtr();
        return time != nullptr ? time->GetCurTime() : 0.0;
    }

    float PlaybackFixedStep()
    {
        const TimeManager* time = GetTimeManagerPtr();
        return time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
    }

    bool PlaybackIsActive(const ParticleSystem& system)
    {
        const GameObject* go = system.GetGameObjectPtr();
        return go != nullptr && go->IsActiveInHierarchy();
    }

    // Emission stopped now, and the next Play restarts.
    void PlaybackMarkStopped(PlaybackState& state)
    {
        state.needRestart = true;
        state.stopEmitting = true;
        state.stopTime = PlaybackNow();
    }

    // Clear without waiting for the system's job.
    void PlaybackClearNow(ParticleSystem& system)
    {
        system.ClearParticles();
        PlaybackState& state = system.GetState();
        if (state.stopEmitting)
        {
            state.playState = kParticleStopped;
            // The lights culling no longer holds go back to the pool.
            system.GetModules().lights.RecycleUnusedLights();
        }
        UpdateBounds(system);
    }

    // Stops emission; clears unless the particles are kept and there are any (or emission records
    // that will make them). Does not wait for the system's job.
    void PlaybackStopEmitting(ParticleSystem& system, bool keepParticles)
    {
        PlaybackState& state = system.GetState();
        PlaybackMarkStopped(state);
        if (!keepParticles || (system.GetStore().GetParticleCount() == 0 && state.emissionRecords.empty()))
            PlaybackClearNow(system);
    }

    // Paused and not updated every frame; the next Play resumes.
    void PlaybackPause(ParticleSystem& system)
    {
        system.SyncJobs(false);
        PlaybackState& state = system.GetState();
        state.playState = kParticlePaused;
        state.needRestart = false;
        system.RemoveFromLiveList();
    }

    bool PlaybackContains(const dynamic_array<ParticleSystem*>& list, const ParticleSystem* system)
    {
        return std::find(list.begin(), list.end(), system) != list.end();
    }

    // Appends the usable systems the sub-emitter module drives (while it is on), each once.
    void PlaybackAppendSubEmitters(const ParticleSystem& system, dynamic_array<ParticleSystem*>& out)
    {
        const SubModule& sub = system.GetModules().sub;
        if (!sub.enabled)
            return;
        const size_t n = sub.CountSubEmitters();
        if (n == 0)
            return;
        dynamic_array<ParticleSystem*> found(n, kMemTempAlloc);
        int32_t counts[kSubEmitterKindCount];
        const size_t written = sub.CollectSubEmitters(found.data(), nullptr, counts);
        for (size_t i = 0; i < written; ++i)
            if (!PlaybackContains(out, found[i]))
                out.push_back(found[i]);
    }

    float PlaybackMaxStartLifetime(const ParticleSystem& system)
    {
        return system.GetModules().initial.startLifetime.GetValueRange().second;
    }

    // The longest sum of maximum start lifetimes along a chain of sub-emitters starting at the
    // system; `visited` keeps a system that lists itself (directly or further down) from looping.
    float PlaybackLongestLifetimeChain(const ParticleSystem& system, dynamic_array<const ParticleSystem*>& visited)
    {
        visited.push_back(&system);
        dynamic_array<ParticleSystem*> children(kMemTempAlloc);
        PlaybackAppendSubEmitters(system, children);
        float longest = 0.0f;
        for (const ParticleSystem* child : children)
            if (std::find(visited.begin(), visited.end(), child) == visited.end())
                longest = std::max(longest, PlaybackLongestLifetimeChain(*child, visited));
        visited.pop_back();
        return PlaybackMaxStartLifetime(system) + longest;
    }

    // Visits the system on the transform and, with children, every system below it, depth first.
    template<class Visit>
    void PlaybackWalkFrom(Transform& transform, bool withChildren, Visit& visit)
    {
        if (GameObject* go = transform.GetGameObjectPtr())
            if (ParticleSystem* system = go->QueryComponent<ParticleSystem>())
                visit(*system);
        if (!withChildren)
            return;
        for (size_t i = 0; i < transform.GetChildCount(); ++i)
            PlaybackWalkFrom(transform.GetChild(i), true, visit);
    }

    // The walk from the system's own transform; nothing without one.
    template<class Visit>
    void PlaybackWalk(const ParticleSystem& root, bool withChildren, Visit& visit)
    {
        GameObject* go = root.GetGameObjectPtr();
        if (Transform* transform = go != nullptr ? static_cast<Transform*>(go->GetTransformComponent()) : nullptr)
            PlaybackWalkFrom(*transform, withChildren, visit);
    }

    // The prewarm parameters of a span t: the playback time the prewarm starts at, the emission
    // carry replayed up to it, and the time to simulate. False when nothing would be left alive or
    // the duration and lifetime are too large for the fixed step to change the time.
    bool PlaybackPrewarmParameters(ParticleSystem& system, float t, float& run)
    {
        const PlaybackSettings& settings = system.GetSettings();
        PlaybackState& state = system.GetState();
        const float duration = settings.lengthInSec;
        const float lifetime = PlaybackMaxStartLifetime(system);
        const float fixedStep = PlaybackFixedStep();
        if (!settings.looping && lifetime + duration < t)
            return false;

        dynamic_array<const ParticleSystem*> visited(kMemTempAlloc);
        const float chain = std::max(PlaybackLongestLifetimeChain(system, visited), lifetime);
        const float remainder = std::fmod(t, fixedStep);
        float skip = t - chain - remainder;
        run = remainder + chain;
        if (!settings.prewarm)
        {
            skip = std::max(skip, 0.0f);
            run = std::min(run, t);
        }
        run /= std::max(settings.simulationSpeed, kPlaybackMinimumPrewarmSpeed);

        const float sign = skip < 0.0f ? -1.0f : 1.0f;
        const float skipBefore = skip;
        if (skip < 0.0f)
            skip += duration * std::ceil(-skip / duration);
        const float end = std::fabs(skipBefore) + skip;
        state.playbackTime = std::fmod(skip, duration);

        if (!(fixedStep + end > end && fixedStep + skip > skip))
        {
            ErrorStringObject("Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too large value.",
                              system.GetInstanceID());
            return false;
        }

        // Replays the emission counts from skip to end, only for the carry they leave.
        EmissionState replay;
        replay.Restart(settings.randomSeed);
        const EmissionModule& emission = system.GetModules().emission;
        if (emission.enabled)
            for (float start = skip; start + kPlaybackReplayEpsilon < end; start += fixedStep)
            {
                uint64_t continuous = 0;
                (void)emission.EmitOverTime(replay, continuous, std::fmod(start, duration), std::fmod(start + fixedStep, duration), duration);
            }
        const float carry = replay.carry;
        state.emissionCarry[1] = (sign > 0.0f ? carry : 1.0f - carry) + kPlaybackReplayEpsilon;
        return true;
    }

    // The run-time data of the system's own modules back to their start.
    void PlaybackResetOwnModuleRuntime(ParticleSystem& system)
    {
        // The initial module keeps no run-time data beyond its generator, which every fill seeds.
        // The shape module reseeds its generator and rewinds its sweeps.
        system.GetModules().shape.OnSystemRestart(system.GetSettings());
        // The force module reseeds its per-update generator and the noise module starts its scroll
        // again.
        system.GetModules().force.SeedGenerator(system.GetSettings().randomSeed);
        system.GetModules().collision.SetRandomSeed(system.GetSettings().randomSeed);
        system.GetModules().noise.ResetScrollOffset();
        // The lights module's picks start again from the seed; its pooled lights stay.
        system.GetModules().lights.SeedRandom(system.GetSettings().randomSeed);
    }

    // Playing, simulated at once or paused: the sub-emitters refresh their bounds and scene nodes.
    void PlaybackRefreshSubEmitters(ParticleSystem& system)
    {
        dynamic_array<ParticleSystem*> children(kMemTempAlloc);
        PlaybackAppendSubEmitters(system, children);
        for (ParticleSystem* child : children)
            if (child != &system)
            {
                UpdateBounds(*child);
                RefreshParticleRendererSceneNode(*child);
            }
    }
}

// ---- Play, pause, stop, clear --------------------------------------------------------------------

float ParticleSystem::EvaluateStartDelay() const
{
    return m_Settings->startDelay.Evaluate(0.0f, ParticleRandom01(m_Settings->randomSeed, 0));
}

void ParticleSystem::Play(bool allowPrewarm)
{
    if (!PlaybackIsActive(*this))
        return;
    SyncJobs(false);
    PlaybackState& state = *m_State;
    PlaybackSettings& settings = *m_Settings;
    m_Particles->Reserve(EstimateParticleCapacity(*m_Modules));
    ParticleSystemManager* manager = GetParticleSystemManagerPtr();

    if (state.isSubEmitter)
    {
        // Driven by its parent: it only becomes playing.
        if (state.playState == kParticlePlaying)
            return;
        state.playState = kParticlePlaying;
        state.needRestart = true;
        AddToLiveList();
        if (settings.autoRandomSeed && manager != nullptr)
            settings.randomSeed = manager->NextRandom();
        return;
    }

    const bool restart = state.needRestart;
    if (restart)
    {
        if (settings.autoRandomSeed && manager != nullptr)
            settings.randomSeed = manager->NextRandom();
        state.playState = kParticlePlaying;
        // The prewarm runs before the cycle restarts below, so its particles stay while the cycle
        // starts again at time 0.
        if (settings.prewarm)
        {
            if (allowPrewarm && settings.looping)
                Simulate(kParticleSimulateFixedSteps | kParticleSimulateRestart, 0.0f);
        }
        else
            state.startDelayLeft = EvaluateStartDelay();
        state.playbackTime = 0.0f;
        state.loopCount = 0;
        state.proceduralBroken = false;
        state.script3DRotation = false;
        state.script3DSize = false;
        state.supportsProcedural = ComputeSupportsProcedural(*this);
        state.accumulatedTime = 0.0f;
        EmissionState emission;
        emission.Restart(settings.randomSeed);
        emission.StoreTo(state);
        ResetModuleRuntime();
    }

    state.playState = kParticlePlaying;
    state.stopEmitting = false;
    RestartEmitterMotion(*this);
    SetTransformInterest(true);
    const bool procedural = state.supportsProcedural && !state.proceduralBroken;
    if (restart && procedural)
        UpdateBounds(*this);
    if (state.culled && procedural)
    {
        RefreshParticleRendererSceneNode(*this);
        SetParticleRendererRenderingFlag(*this, true);
        Cull();
    }
    else
        AddToLiveList();
}

void ParticleSystem::PlayHierarchy(bool withChildren)
{
    dynamic_array<ParticleSystem*> subEmitters(kMemTempAlloc);
    auto visit = [&subEmitters](ParticleSystem& system)
    {
        PlaybackAppendSubEmitters(system, subEmitters);
        if (PlaybackContains(subEmitters, &system))
        {
            // Its parent starts it when it emits; only where it stands is brought up to date.
            UpdateEmitterTransform(system);
            system.SetTransformInterest(true);
        }
        else
            system.Play(true);
    };
    PlaybackWalk(*this, withChildren, visit);
}

void ParticleSystem::PauseHierarchy(bool withChildren)
{
    dynamic_array<ParticleSystem*> subEmitters(kMemTempAlloc);
    auto visit = [&subEmitters](ParticleSystem& system)
    {
        const size_t known = subEmitters.size();
        PlaybackAppendSubEmitters(system, subEmitters);
        for (size_t i = known; i < subEmitters.size(); ++i)
            PlaybackPause(*subEmitters[i]);
        if (!PlaybackContains(subEmitters, &system))
            PlaybackPause(system);
    };
    PlaybackWalk(*this, withChildren, visit);
}

void ParticleSystem::StopEmitting(bool keepParticles)
{
    SyncJobs(false);
    PlaybackStopEmitting(*this, keepParticles);
}

void ParticleSystem::StopEmittingFromUpdate() { PlaybackStopEmitting(*this, true); }

void ParticleSystem::Clear()
{
    SyncJobs(false);
    PlaybackClearNow(*this);
}

// ---- Simulating at once --------------------------------------------------------------------------

void ParticleSystem::UpdateNow(float dt, int options)
{
    SyncJobs(false);
    UpdateEmitterTransform(*this);
    ParticleUpdateContext context;
    BuildUpdateContext(context, *this, dt);
    PrepareUpdateContext(context);
    UpdateParticleSystem(context, options);
    FinishUpdate();
    DestroyUpdateContext(context);
}

void ParticleSystem::Simulate(int options, float t)
{
    SyncJobs(false);
    PlaybackState& state = *m_State;
    const PlaybackSettings& settings = *m_Settings;
    if ((options & kParticleSimulateRestart) == 0)
    {
        state.playState = kParticlePlaying;
        UpdateNow(t, (options & kParticleSimulateFixedSteps) != 0 ? int(kParticleUpdateFixedSteps) : 0);
        PlaybackPause(*this);
    }
    else
    {
        ResetModuleRuntime();
        PlaybackMarkStopped(state);
        Clear();
        Play(false);
        const bool split = t == 0.0f || !settings.looping;
        float first = 0.0f;
        if (split)
        {
            first = t;
            if (state.playbackTime == 0.0f)
            {
                // The start delay is used up first.
                const float delay = state.startDelayLeft;
                state.startDelayLeft = std::max(delay - first, 0.0f);
                if (delay > 0.0f && first > 0.0f)
                {
                    // The first update would take the whole delay again: what it does on its
                    // first run happens here instead, so that the delay counts once.
                    FinishEmitterVelocity(state);
                    state.rigidbody.valid = false;
                    state.firstUpdate = false;
                }
                first = std::max(first - delay, 0.0f);
            }
        }
        float run = 0.0f;
        if (!PlaybackPrewarmParameters(*this, first, run))
        {
            PlaybackMarkStopped(state);
            Clear();
        }
        else
        {
            int prewarmOptions = kParticleUpdateFixedSteps;
            if (state.supportsProcedural && !state.proceduralBroken)
                prewarmOptions |= kParticleUpdateFastForward;
            UpdateNow(run, prewarmOptions);
            if (!split)
                UpdateNow(t, kParticleUpdateFixedSteps);
            PlaybackPause(*this);
        }
    }
    PlaybackRefreshSubEmitters(*this);
}

// ---- Culling -------------------------------------------------------------------------------------

void ParticleSystem::Cull()
{
    if (!IsWorldPlaying())
        return;
    m_State->culled = true;
    m_State->cullTime = PlaybackNow();
    RemoveFromLiveList();
}

void ParticleSystem::CullIfInvisible()
{
    const PlaybackState& state = *m_State;
    if (HasParticleRenderer(*this) && IsParticleRendererInScene(*this) && !state.culled && state.supportsProcedural &&
        !state.proceduralBroken)
        Cull();
}

void ParticleSystem::Uncull()
{
    PlaybackState& state = *m_State;
    if (!state.culled)
        return;
    state.culled = false;
    if (!IsPlaying() || !IsWorldPlaying())
        return;
    SyncJobs(false);
    const double now = PlaybackNow();
    if (!IsAliveAt(now))
    {
        PlaybackMarkStopped(state);
        Clear();
        return;
    }

    // At most one duration of a looping system is simulated.
    const bool looping = m_Settings->looping;
    const float duration = m_Settings->lengthInSec;
    auto span = [looping, duration](double seconds)
    {
        return looping ? float(std::fmod(seconds, double(duration))) : float(seconds);
    };
    const bool stopEmittingBefore = state.stopEmitting;
    const double stopTimeBefore = state.stopTime;
    const double elapsed = now - state.cullTime;
    if (state.stopTime > state.cullTime)
    {
        // Emission stopped while culled: it emits up to the stop, then only ages.
        const double emitting = state.stopTime - state.cullTime;
        state.stopEmitting = false;
        Simulate(kParticleSimulateFixedSteps, span(emitting));
        state.stopEmitting = true;
        Simulate(kParticleSimulateFixedSteps, span(elapsed - emitting));
    }
    else if (elapsed > 0.0)
        Simulate(kParticleSimulateFixedSteps, span(elapsed));

    const bool needRestartBefore = state.needRestart;
    state.needRestart = false;
    Play(true);
    state.needRestart = needRestartBefore;
    state.stopEmitting = stopEmittingBefore;
    state.stopTime = stopTimeBefore;
}

// ---- Queries -------------------------------------------------------------------------------------

bool ParticleSystem::IsAliveAt(double t) const
{
    const PlaybackSettings& settings = *m_Settings;
    const PlaybackState& state = *m_State;
    const double lifetime = m_Modules->initial.startLifetime.scalar;
    if (!settings.looping && t - state.cullTime + state.playbackTime > double(settings.lengthInSec) + lifetime)
        return false;
    if (state.stopEmitting && t - state.stopTime > lifetime)
        return false;
    return true;
}

bool ParticleSystem::IsPlaying() const
{
    return m_State->playState == kParticlePlaying && (!m_State->culled || IsAliveAt(PlaybackNow()));
}

bool ParticleSystem::IsEmitting() const { return !m_State->stopEmitting && IsPlaying(); }

bool ParticleSystem::IsPaused() const { return m_State->playState == kParticlePaused; }

bool ParticleSystem::IsStopped() const
{
    if (m_State->culled)
        return !IsAliveAt(PlaybackNow()) || m_State->playState == kParticleStopped;
    return m_State->playState == kParticleStopped;
}

// ---- Sub-emitters, module run time, stop action --------------------------------------------------

void ParticleSystem::ActivateAsSubEmitter()
{
    if (!PlaybackIsActive(*this))
        return;
    PlaybackState& state = *m_State;
    if (state.playState != kParticlePlaying)
    {
        state.playState = kParticlePlaying;
        state.stopEmitting = true;
        SetTransformInterest(true);
    }
    AddToLiveList();
}

void ParticleSystem::ResetModuleRuntime()
{
    PlaybackResetOwnModuleRuntime(*this);
    dynamic_array<ParticleSystem*> children(kMemTempAlloc);
    PlaybackAppendSubEmitters(*this, children);
    for (ParticleSystem* child : children)
        if (child != this)
            PlaybackResetOwnModuleRuntime(*child);
}

void ParticleSystem::RunStopAction()
{
    if (!IsWorldPlaying() || m_State->isSubEmitter)
        return;
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return;
    switch (m_Settings->stopAction)
    {
        case kParticleStopActionNone:
            break;
        case kParticleStopActionDisable:
            go->SetActive(false);
            break;
        case kParticleStopActionDestroy:
            DestroyObjectDelayed(go, kPlaybackDestroyDelay);
            break;
        case kParticleStopActionCallback:
            go->SendEngineMessage(kOnParticleSystemStoppedMessage);
            break;
        default:
            ErrorStringObject("Unexpected ParticleSystemStopAction", GetInstanceID());
            break;
    }
}
