// One particle system update: the context and the playback clock, the arrays the modules need, the
// time-stepping loop, emission into the store, one simulation step and the particles a parent's
// sub-emitter module asks for.
#include "Modules/ParticleSystem/Core/ParticleSimulation.h"

#include "Modules/ParticleSystem/Core/ParticleModuleStages.h"

#include <algorithm>
#include <cmath>

#include "Modules/ParticleSystem/Core/EmitterTransform.h"
#include "Modules/ParticleSystem/Core/ParticleBounds.h"
#include "Modules/ParticleSystem/Core/ParticleRendererLink.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleUpdateContext.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
    // Vertex streams 39 to 41 read the accumulated noise output, 42 to 44 the latest one.
    constexpr uint64_t kNoiseAccumulatedStreamBits = uint64_t(7) << 39;
    constexpr uint64_t kNoiseLatestStreamBits = uint64_t(7) << 42;

    constexpr float kStepMinimumStep = 0.00001f;        // a smaller step ends the update
    constexpr float kStepVariableMinimumPending = 0.000001f;
    constexpr float kStepOutsidePlay = 0.02f;
    constexpr float kStepDeadAge = 100.0f;
    constexpr float kStepAgeLimit = 100.00001f;
    constexpr float kStepMinimumSpread = 0.000001f;
    constexpr float kStepSubEmitterMinimumStep = 0.0001f;

    inline size_t StepRoundUp4(size_t n) { return (n + 3) & ~size_t(3); }
    inline size_t StepRoundUp32(size_t n) { return (n + 31) & ~size_t(31); }

    // The end of one update of the system: its shape module and those of its sub-emitters (whose
    // sources their preparation took for this update's requests) give back this update's sources.
    void StepEndFrame(ParticleUpdateContext& context)
    {
        context.system->GetModules().shape.ReleaseFrameSources();
        for (size_t i = 0; i < context.subEmitterCount; ++i)
            if (ParticleSystem* child = context.subEmitters[i].child)
                child->GetModules().shape.ReleaseFrameSources();
    }

    // The emission frame and inputs one Emit works with.
    struct StepEmission
    {
        uint64_t rateCount = 0;
        uint64_t count = 0;
        float curveTime = 0.0f;      // normalized cycle time of the start curves
        float v = 0.0f;              // emission time of the step
        float backlog = 0.0f;
        float spreadInterval = 0.0f; // the emission carry after the count
        float spreadCarry = 0.0f;
        Matrix4x4f frame = Matrix4x4f::identity;
        Vector3f emitterVelocity = Vector3f(0.0f, 0.0f, 0.0f);
        bool inheritVelocity = false; // the inherit-velocity module's birth rule applies
        bool shapeSetsAxes = true;    // the shape module gives the new particles rotation axes
    };

    // Where Emit put the new particles: kept particles [0, kept), new ones [first, first + count).
    struct StepEmitted
    {
        size_t kept = 0;
        size_t first = 0;
        size_t count = 0;
    };

    // The initial stage's per-step work over [from, to), the lanes' steps given.
    void StepInitialStage(ParticleUpdateContext& context, ParticleStore& store, size_t from, size_t to, const float deltaTimes[4])
    {
        // While a rotation module is on, the angular velocity is the sum of this step's spins.
        const ParticleModuleBlock& modules = context.system->GetModules();
        const bool rotationRewritesAngularVelocity = modules.rotation.enabled || modules.rotationBySpeed.enabled;
        modules.initial.UpdateStage(*context.settings, *context.state, store, from, to, deltaTimes, rotationRewritesAngularVelocity);
    }

    // The module stages of one step over [from, to), in their fixed order, after the shape module's
    // per-step stage (which only the main step runs, StepParticles).
    void StepModuleStages(ParticleUpdateContext& context, ParticleStore& store, size_t from, size_t to, const float deltaTimes[4])
    {
        StepInitialStage(context, store, from, to, deltaTimes);
        RunRotationOverLifetimeStage(context, store, from, to, deltaTimes);
        RunVelocityOverLifetimeStage(context, store, from, to, deltaTimes);
        RunNoiseStage(context, store, from, to, deltaTimes);
        RunInheritVelocityStage(context, store, from, to, deltaTimes);
        RunForceOverLifetimeStage(context, store, from, to, deltaTimes);
        RunExternalForcesStage(context, store, from, to, deltaTimes);
        RunClampVelocityStage(context, store, from, to, deltaTimes);
        RunRotationBySpeedStage(context, store, from, to, deltaTimes);
        RunCustomDataStage(context, store, from, to, deltaTimes);
    }

    void StepAddRotation(ParticleStore& store, size_t i, float dt)
    {
        if (!store.hasAngularVelocity)
            return;
        for (int c = store.has3DRotation ? 0 : 2; c < 3; ++c)
            store.rotation[c][i] += store.angularVelocity[c][i] * dt;
    }

    // Moves the particles [first, first + count) down into [kept, first) where there is a gap: the
    // last ones fill it. Returns the new particle count.
    size_t StepCloseGap(ParticleStore& store, const StepEmitted& emitted)
    {
        const size_t gap = emitted.first - emitted.kept;
        const size_t moved = std::min(gap, emitted.count);
        for (size_t j = 0; j < moved; ++j)
            store.CopyParticle(emitted.kept + j, emitted.first + emitted.count - 1 - j);
        const size_t total = emitted.kept + emitted.count;
        store.Resize(total);
        return total;
    }

    // Emit's steps up to the compaction: capacity, start values, start speed, inherited velocity,
    // the spread inside the step and the removal of particles already past their life. The store
    // holds [0, first + count) afterwards, the gap [kept, first) not yet closed.
    StepEmitted StepEmitUncompacted(ParticleUpdateContext& context, ParticleStore& store, const StepEmission& emission)
    {
        ParticleSystem& system = *context.system;
        ParticleModuleBlock& modules = system.GetModules();
        InitialModule& initial = modules.initial;

        const size_t maxParticles = size_t(std::max(initial.maxNumParticles, 0));
        const size_t current = store.GetParticleCount();
        StepEmitted emitted;
        emitted.kept = std::min(current, maxParticles);
        const uint64_t room = uint64_t(maxParticles - emitted.kept);
        const size_t n = size_t(std::min(emission.count, room));
        emitted.first = StepRoundUp4(emitted.kept);
        const size_t size = StepRoundUp4(current) + StepRoundUp4(n);
        if (n == 0)
            return emitted;
        store.Reserve(StepRoundUp32(size));
        store.Resize(size);

        // Start values, then the shape module places and aims the new particles and the lights
        // module picks the lit ones.
        const size_t end = emitted.first + StepRoundUp4(n);
        const float times[4] = {emission.curveTime, emission.curveTime, emission.curveTime, emission.curveTime};
        initial.FillImmediate(store, emission.frame, times, emitted.first, end);
        ShapeModule& shape = modules.shape;
        if (shape.enabled)
        {
            const float timing[2] = {emission.spreadInterval, emission.spreadCarry};
            shape.Emit(*context.state, store, timing, emission.frame, emitted.first, emission.shapeSetsAxes ? 1 : 0, n);
        }
        if (modules.lights.enabled)
            modules.lights.AssignLightsToNewParticles(store, emitted.first, n);

        for (size_t i = emitted.first; i < end; ++i)
        {
            const uint32_t seed = store.randomSeed[i];
            const float speed = initial.startSpeed.Evaluate(emission.curveTime, ParticleRandom01(seed, InitialModule::kStartSpeedRandomOffset));
            for (int c = 0; c < 3; ++c)
                store.velocity[c][i] *= speed;
        }
        if (emission.inheritVelocity)
            modules.inheritVelocity.ApplyAtBirth(store, emitted.first, end, emission.emitterVelocity);

        // The spread inside the step: rate particle k lived (carry + k) / due of the step, the newest
        // first; burst particles were born at its end.
        const bool sizesEveryStep = NeedsSizesEveryStep(system);
        const Vector3f& ev = emission.emitterVelocity;
        for (size_t group = emitted.first; group < end; group += 4)
        {
            float spread[4];
            float deltaTimes[4];
            for (size_t lane = 0; lane < 4; ++lane)
            {
                const uint64_t k = uint64_t(group - emitted.first + lane);
                const float e = k < emission.rateCount ? emission.spreadInterval * (emission.spreadCarry + float(k)) : 0.0f;
                spread[lane] = std::clamp(e, kStepMinimumSpread, 1.0f);
                deltaTimes[lane] = emission.v * spread[lane];
            }
            StepModuleStages(context, store, group, group + 4, deltaTimes);
            for (size_t lane = 0; lane < 4; ++lane)
            {
                const size_t i = group + lane;
                const float dt = deltaTimes[lane];
                const float back = emission.v * (emission.backlog + spread[lane]);
                store.ageFraction[i] += dt * 100.0f * store.invStartLifetime[i];
                store.position[0][i] += (store.velocity[0][i] + store.animatedVelocity[0][i]) * dt - ev.x * back;
                store.position[1][i] += (store.velocity[1][i] + store.animatedVelocity[1][i]) * dt - ev.y * back;
                store.position[2][i] += (store.velocity[2][i] + store.animatedVelocity[2][i]) * dt - ev.z * back;
                StepAddRotation(store, i, dt);
            }
            if (sizesEveryStep)
                ComputeSizes(system, store, group, group + 4);
            RunSubEmitterBirthStage(context, store, group, std::min(group + 4, emitted.first + n), deltaTimes);
        }

        // New particles already past their life go; the spare lanes of the last group go with them.
        size_t newEnd = emitted.first + n;
        for (size_t i = emitted.first; i < newEnd;)
        {
            if (store.ageFraction[i] > kStepDeadAge)
                store.KillParticle(context, i, newEnd);
            else
                ++i;
        }
        emitted.count = newEnd - emitted.first;
        store.Resize(newEnd);
        return emitted;
    }

    // The rest of an Emit for the store's own system: the emitter frame and velocity of its space.
    StepEmission StepSystemEmission(const ParticleUpdateContext& context, uint64_t rateCount, uint64_t count, float cycleTime,
                                    float v, float backlog)
    {
        const PlaybackSettings& settings = *context.settings;
        const PlaybackState& state = *context.state;
        StepEmission emission;
        emission.rateCount = rateCount;
        emission.count = count;
        emission.curveTime = cycleTime / settings.lengthInSec;
        emission.v = v;
        emission.backlog = backlog;
        emission.spreadInterval = state.emissionCarry[0];
        emission.spreadCarry = state.emissionCarry[1];
        const bool world = settings.moveWithTransform == kParticleSimulationWorld;
        if (settings.moveWithTransform != kParticleSimulationLocal)
            emission.frame = state.emissionMatrix;
        if (world)
            emission.emitterVelocity = state.emitterVelocity;
        emission.inheritVelocity = world;
        return emission;
    }

    // The emission count of one step over [from, to) of the cycle, counted with the state's
    // emission random and carry.
    uint64_t StepCountEmission(const EmissionModule& module, PlaybackState& state, uint64_t& rateCount, float from, float to,
                               float duration)
    {
        EmissionState counting = EmissionState::LoadFrom(state);
        const uint64_t count = module.EmitOverTime(counting, rateCount, from, to, duration);
        counting.StoreTo(state);
        return count;
    }
}

// ---- Update context and playback clock ----------------------------------------------------------

void BuildUpdateContext(ParticleUpdateContext& context, ParticleSystem& system, float deltaTime)
{
    context = ParticleUpdateContext();
    context.system = &system;
    context.settings = &system.GetSettings();
    context.state = &system.GetState();
    context.deltaTime = deltaTime;
}

void DestroyUpdateContext(ParticleUpdateContext& context)
{
    if (context.subEmitters != nullptr)
        VELTO_FREE(kMemTempJobAlloc, context.subEmitters);
    if (context.collisionPlanes != nullptr)
        VELTO_FREE(kMemTempJobAlloc, context.collisionPlanes);
    ExternalForcesModule::ReleaseWindSources(context);
    context = ParticleUpdateContext();
}

void AdvancePlaybackTime(PlaybackState& state, const PlaybackSettings& settings, float step)
{
    const float t = state.playbackTime + step;
    if (!settings.looping)
        state.playbackTime = std::min(t, settings.lengthInSec);
    else if (t > settings.lengthInSec)
    {
        state.playbackTime = t - settings.lengthInSec;
        ++state.loopCount;
    }
    else
        state.playbackTime = t;
}

// ---- The update ---------------------------------------------------------------------------------

void UpdateParticleSystem(ParticleUpdateContext& context, int options)
{
    ParticleSystem& system = *context.system;
    PlaybackState& state = *context.state;
    const PlaybackSettings& settings = *context.settings;
    ParticleStore& store = system.GetStore();

    state.collisionBudget = int32_t(StepRoundUp4(size_t(std::max(system.collisionBudget, 0))));
    if (state.firstUpdate && state.playbackTime == 0.0f && state.cullTime == 0.0)
        state.startDelayLeft = system.EvaluateStartDelay();
    UpdateEmitterVelocity(state, context.deltaTime);
    state.firstUpdate = false;

    store.collisionEvents.clear();
    EnsureArraysForModules(system);

    const float dt = context.deltaTime * std::max(settings.simulationSpeed, 0.0f);
    const float step = ParticleStepSize((options & kParticleUpdateFixedSteps) != 0, settings.useUnscaledTime, dt);
    if (!(step >= kStepMinimumStep))
    {
        // The update ends here; its sources are still given back.
        StepEndFrame(context);
        return;
    }

    state.accumulatedTime += dt;
    const EmissionModule& emission = system.GetModules().emission;
    if (!state.stopEmitting && emission.enabled && emission.rateOverDistance.scalar > 0.0f)
    {
        const float duration = settings.lengthInSec;
        float t = state.accumulatedTime + state.playbackTime;
        t = settings.looping ? std::fmod(t, duration) : std::min(duration, t);
        EmissionState counting = EmissionState::LoadFrom(state);
        const uint64_t count = emission.EmitOverDistance(counting, state.emitterVelocity, t, dt, duration);
        counting.StoreTo(state);
        if (count > 0)
            EmitParticles(context, store, count, count, t, dt, 0.0f);
    }

    TimeStepLoop(context, store, options, step);
    if ((options & kParticleUpdateFastForward) != 0)
        RebuildFromRecords(context, store);

    UpdateBounds(system);
    StepEndFrame(context);
    // The renderer's trail geometry reserves its vertices from this update's rings.
    UpdateTrailVertexTotal(system.GetModules().trail, store);
}

void EnsureArraysForModules(ParticleSystem& system)
{
    ParticleStore& store = system.GetStore();
    const ParticleModuleBlock& modules = system.GetModules();
    const PlaybackState& state = system.GetState();

    ParticleRendererValues renderer;
    if (GetParticleRendererValues(system, renderer) && renderer.renderMode == 4)
        store.EnsureAxisOfRotation();

    bool wants3DRotation = false;
    bool wants3DSize = false;
    if (modules.initial.rotation3D)
        wants3DRotation = true;
    if (modules.initial.size3D)
        wants3DSize = true;
    // Turning particles towards their direction needs all three rotation angles.
    if (modules.shape.enabled && modules.shape.alignToDirection)
        wants3DRotation = true;
    // Either rotation module keeps angular velocities; with separate axes, all three.
    const bool rotationOn = modules.rotation.enabled;
    const bool rotationBySpeedOn = modules.rotationBySpeed.enabled;
    if ((rotationOn && modules.rotation.separateAxes) || (rotationBySpeedOn && modules.rotationBySpeed.separateAxes))
        wants3DRotation = true;
    if (rotationOn || rotationBySpeedOn)
        store.EnsureAngularVelocity();
    // Either size module on keeps the size after the stages; with separate axes, sizes per axis.
    const bool sizeOn = modules.size.enabled;
    const bool sizeBySpeedOn = modules.sizeBySpeed.enabled;
    if ((sizeOn && modules.size.separateAxes) || (sizeBySpeedOn && modules.sizeBySpeed.separateAxes))
        wants3DSize = true;
    if (sizeOn || sizeBySpeedOn)
        store.EnsureSizeMultiplier();
    // The noise module keeps the outputs the renderer's streams read, and the latest one with the
    // size when it scales sizes.
    if (modules.noise.enabled)
    {
        if ((renderer.vertexStreamMask & kNoiseAccumulatedStreamBits) != 0)
            store.EnsureNoiseOutputA();
        if ((renderer.vertexStreamMask & kNoiseLatestStreamBits) != 0)
            store.EnsureNoiseOutputB();
        if (modules.noise.sizeAmount.scalar > 0.0f)
        {
            store.EnsureNoiseOutputB();
            store.EnsureSizeMultiplier();
        }
    }
    // The velocity module's per-particle speed modifiers; kept arrays go back to 1 once it stops
    // writing them, so that the integration does not scale by stale values.
    if (modules.velocity.NeedsSpeedModifiers())
        store.EnsureSpeedModifier();
    else if (store.hasSpeedModifier)
        std::fill(store.speedModifier.begin(), store.speedModifier.end(), 1.0f);
    // The custom-data module keeps the arrays of each stream that is not off.
    if (modules.customData.enabled)
        for (int s = 0; s < CustomDataModule::kStreamCount; ++s)
            if (modules.customData.mode[s] != kCustomDataOff)
                store.EnsureCustomData(s);
    // The lights module keeps one bit per particle: lit or not.
    if (modules.lights.enabled)
        store.EnsureLightBits();

    if (modules.inheritVelocity.UsesBirthEmitterVelocity())
        store.EnsureBirthEmitterVelocity();

    // The trail module keeps point rings while it records them; otherwise they stay allocated but
    // unused, and its stage empties them. Split ribbons need every particle's parent seed.
    const TrailModule& trail = modules.trail;
    if (trail.RecordsTrails())
        store.EnsureTrailRings();
    else
        store.hasTrailData = false;
    if (trail.enabled && trail.splitSubEmitterRibbons)
        store.EnsureTrailExtra();

    if (wants3DRotation)
        store.Ensure3DRotation();
    else if (!state.script3DRotation)
        store.has3DRotation = false;
    if (wants3DSize)
        store.Ensure3DSize();
    else if (!state.script3DSize)
        store.has3DSize = false;
}

bool ComputeSupportsProcedural(const ParticleSystem& system)
{
    const PlaybackSettings& settings = system.GetSettings();
    const ParticleModuleBlock& modules = system.GetModules();
    if (settings.moveWithTransform != kParticleSimulationLocal || settings.stopAction != kParticleStopActionNone)
        return false;
    if (modules.emission.rateOverDistance.scalar != 0.0f)
        return false;
    if (modules.velocity.enabled && !modules.velocity.SupportsProcedural())
        return false;
    // Collisions, triggers and sub-emitters act on each step's particles, and recorded trails on
    // each step's positions. Noise, external forces, velocity limits and spin by speed depend on
    // each step's positions or velocities; spin over lifetime and force have closed forms while
    // their curves can be integrated.
    if (modules.collision.enabled || modules.trigger.enabled || modules.sub.enabled)
        return false;
    if (modules.trail.RecordsTrails())
        return false;
    if (modules.noise.enabled)
        return false;
    if (modules.externalForces.enabled)
        return false;
    if (modules.clampVelocity.enabled || modules.rotationBySpeed.enabled)
        return false;
    if (modules.rotation.enabled && !modules.rotation.IsIntegrable())
        return false;
    if (modules.force.enabled && !modules.force.CanIntegrateOverAge())
        return false;
    // The shape's sweeps and spreads depend on the emission's history: only random placement can
    // be predicted.
    const ShapeModule& shape = modules.shape;
    switch (shape.type)
    {
        case kShapeCone:
        case kShapeConeVolume:
        case kShapeCircle:
        case kShapeDonut:
            if (shape.arc.mode != MultiModeParameter::kModeRandom)
                return false;
            break;
        case kShapeSingleSidedEdge:
            if (shape.radius.mode != MultiModeParameter::kModeRandom)
                return false;
            break;
        default:
            break;
    }
    const InitialModule& initial = modules.initial;
    if (initial.enabled)
    {
        if (initial.gravityModifier.GetMode() != kMinMaxCurveScalar)
            return false;
        if (!std::isfinite(initial.startLifetime.scalar))
            return false;
    }
    return true;
}

bool NeedsSizesEveryStep(const ParticleSystem& system)
{
    // Drag scaled by the particle's size, the collision and trigger radii, light ranges and trail
    // points living by the particle's size read this step's sizes.
    const ParticleModuleBlock& modules = system.GetModules();
    if (modules.collision.enabled || modules.trigger.enabled)
        return true;
    if (modules.lights.enabled && modules.lights.sizeAffectsRange)
        return true;
    if (modules.trail.enabled && modules.trail.sizeAffectsLifetime)
        return true;
    const ClampVelocityModule& limit = modules.clampVelocity;
    return limit.enabled && limit.drag.scalar != 0.0f && limit.multiplyDragByParticleSize;
}

float ParticleStepSize(bool fixedSteps, bool useUnscaledTime, float dt)
{
    const TimeManager* time = GetTimeManagerPtr();
    if (fixedSteps)
    {
        if (!IsWorldPlaying() || time == nullptr)
            return kStepOutsidePlay;
        const float fixed = time->GetFixedDeltaTime();
        const float scale = time->GetTimeScale();
        return useUnscaledTime && scale > 0.0f ? fixed / scale : fixed;
    }
    const float maximum = time != nullptr ? time->GetMaximumParticleDeltaTime() : 0.03f;
    if (maximum > 0.0f && dt > maximum)
        return dt / std::ceil(dt / maximum);
    return dt;
}

void TimeStepLoop(ParticleUpdateContext& context, ParticleStore& store, int options, float step)
{
    ParticleSystem& system = *context.system;
    PlaybackState& state = *context.state;
    const PlaybackSettings& settings = *context.settings;
    const EmissionModule& emission = system.GetModules().emission;
    const bool fixed = (options & kParticleUpdateFixedSteps) != 0;
    const bool fastForward = (options & kParticleUpdateFastForward) != 0;
    const float duration = settings.lengthInSec;
    const float t0 = state.playbackTime;

    float pending = state.accumulatedTime;
    float prev = step;
    float d = step;
    while (pending >= (fixed ? d : kStepVariableMinimumPending))
    {
        if (pending > 10.0f)
            d = prev > 1.0f ? prev : std::min(duration, 1.0f);
        else
        {
            d = std::min(pending, step);
            if (pending > 5.0f)
                d = prev > 0.2f ? prev : std::min(duration, 0.2f);
        }
        prev = d;

        const float tBefore = state.playbackTime;
        if (state.startDelayLeft < d)
            AdvancePlaybackTime(state, settings, d - state.startDelayLeft);
        const float tAfter = state.playbackTime;
        if (!settings.looping && tAfter >= duration && !state.stopEmitting)
            system.StopEmittingFromUpdate();

        if (fastForward)
            AgeRecords(state, d);
        else
        {
            size_t emitted = 0;
            AdvanceNoiseScroll(context, d);
            StepParticles(context, store, 0, d, emitted);
        }

        if (!state.stopEmitting)
        {
            float v = d;
            if (t0 == 0.0f)
            {
                const float delay = state.startDelayLeft;
                state.startDelayLeft = std::max(delay - v, 0.0f);
                v = std::max(v - delay, 0.0f);
            }
            if (v > 0.0f && emission.enabled)
            {
                uint64_t rateCount = 0;
                const uint64_t count = StepCountEmission(emission, state, rateCount, tBefore, tAfter, duration);
                if (fastForward)
                    RecordEmission(system, rateCount, count, tAfter, v);
                else if (count > 0)
                    EmitParticles(context, store, rateCount, count, tAfter, v, std::max(pending / d - 1.0f, 0.0f));
            }
        }

        const float left = pending - d;
        // A pending time so large that a step no longer changes it cannot be stepped away.
        if (!(left < pending))
        {
            pending = 0.0f;
            state.accumulatedTime = 0.0f;
            break;
        }
        pending = left;
        state.accumulatedTime = pending;
        // Spherical wind sources are tested against the bounds: between passes they follow the
        // particles.
        if (!fastForward && pending >= d && system.GetModules().externalForces.enabled)
            UpdateBounds(system);
    }

    if (!NeedsSizesEveryStep(system))
        ComputeSizes(system, store, 0, store.GetParticleCount());
}

void EmitParticles(ParticleUpdateContext& context, ParticleStore& store, uint64_t rateCount, uint64_t count, float cycleTime,
                   float v, float backlog)
{
    const StepEmission emission = StepSystemEmission(context, rateCount, count, cycleTime, v, backlog);
    const StepEmitted emitted = StepEmitUncompacted(context, store, emission);
    StepCloseGap(store, emitted);
}

void StepParticles(ParticleUpdateContext& context, ParticleStore& store, size_t first, float dt, size_t& emitted)
{
    // No stage emits into this system's own store (the sub-emitter stage below emits into its child
    // systems), so the step adds nothing to `emitted`.
    (void)emitted;
    ParticleSystem& system = *context.system;
    // The shape module's per-step stage: the arc and radius sweeps move on before the step's
    // emission, whether or not there are particles to step.
    ShapeModule& shape = system.GetModules().shape;
    if (shape.enabled)
        shape.AdvancePhases(*context.settings, *context.state, dt);
    const float deltaTimes[4] = {dt, dt, dt, dt};
    size_t count = store.GetParticleCount();
    if (first < count)
    {
        StepModuleStages(context, store, first, count, deltaTimes);

        // Integration and ageing. One array at a time, so that each loop is a plain vector loop.
        const float ageStep = dt * 100.0f;
        float* age = store.ageFraction.data();
        const float* inverseLifetime = store.invStartLifetime.data();
        // Whether any particle died, found as a reduction so that the loop stays a vector loop.
        bool anyDead = false;
        for (size_t i = first; i < count; ++i)
        {
            const float aged = std::min(age[i] + ageStep * inverseLifetime[i], kStepAgeLimit);
            age[i] = aged;
            anyDead |= aged > kStepDeadAge;
        }
        // Recorded trails that outlive their particles: a particle whose life is over stands still
        // and stays until its last point has expired.
        const TrailModule& trail = system.GetModules().trail;
        const bool trailsOutliveParticles = trail.RecordsTrails() && !trail.dieWithParticles && store.hasTrailData;
        if (anyDead && trailsOutliveParticles)
            for (size_t i = first; i < count; ++i)
                if (age[i] > kStepDeadAge)
                    for (int c = 0; c < 3; ++c)
                    {
                        store.velocity[c][i] = 0.0f;
                        store.animatedVelocity[c][i] = 0.0f;
                    }
        for (int c = 0; c < 3; ++c)
        {
            float* position = store.position[c].data();
            const float* velocity = store.velocity[c].data();
            const float* animated = store.animatedVelocity[c].data();
            if (store.hasSpeedModifier)
            {
                const float* modifier = store.speedModifier.data();
                for (size_t i = first; i < count; ++i)
                    position[i] += (velocity[i] + animated[i]) * (dt * modifier[i]);
            }
            else
                for (size_t i = first; i < count; ++i)
                    position[i] += (velocity[i] + animated[i]) * dt;
        }
        if (store.hasAngularVelocity)
            for (int c = store.has3DRotation ? 0 : 2; c < 3; ++c)
            {
                float* rotation = store.rotation[c].data();
                const float* angular = store.angularVelocity[c].data();
                for (size_t i = first; i < count; ++i)
                    rotation[i] += angular[i] * dt;
            }

        if (anyDead)
        {
            for (size_t i = first; i < count;)
            {
                const bool lingers = trailsOutliveParticles && store.trailRings.count[i] > 0;
                if (store.ageFraction[i] > kStepDeadAge && !lingers)
                    store.KillParticle(context, i, count);
                else
                    ++i;
            }
            store.Resize(count);
        }
    }

    // Post stages, in this order: collision, trigger, lights, then trails, which record in the
    // per-particle mode and otherwise empty any rings kept.
    RunCollisionStage(context, store, first, deltaTimes);
    RunTriggerStage(context, store, first, deltaTimes);
    if (system.GetModules().lights.enabled)
        system.GetModules().lights.Update(context, store);
    RunTrailStage(context, store, first, deltaTimes);
    if (NeedsSizesEveryStep(system))
        ComputeSizes(system, store, first, store.GetParticleCount());
    RunSubEmitterBirthStage(context, store, first, store.GetParticleCount(), deltaTimes);
}

void ComputeSizes(ParticleSystem& system, ParticleStore& store, size_t from, size_t to)
{
    // Each stage multiplies what a stage before it wrote in this pass, the first starts from the
    // start size. The arrays exist once the update has ensured them for the enabled modules.
    if (!store.hasSizeMultiplier)
        return;
    const ParticleModuleBlock& modules = system.GetModules();
    const bool sizeOn = modules.size.enabled;
    if (sizeOn)
        modules.size.Update(store, from, to);
    if (modules.sizeBySpeed.enabled)
        modules.sizeBySpeed.Update(store, from, to, sizeOn);
    const bool noiseSized = modules.noise.enabled && modules.noise.UpdateSize(store, sizeOn || modules.sizeBySpeed.enabled, from, to);
    // With no stage on (a module switched off after it made the arrays) the size is the start size
    // again, not the last pass's.
    if (!sizeOn && !modules.sizeBySpeed.enabled && !noiseSized)
        for (int axis = 0; axis < (store.has3DSize ? 3 : 1); ++axis)
        {
            const size_t end = std::min(to, store.size[axis].size());
            for (size_t i = from; i < end; ++i)
                store.sizeMultiplier[axis][i] = store.size[axis][i];
        }
}

void EmitFromSubEmitterRequest(ParticleSystem& child, const ParticleSubEmitterRequest& request, ParticleUpdateContext* childContext)
{
    if (request.count == 0)
        return;
    ParticleUpdateContext local;
    ParticleUpdateContext* context = childContext;
    if (context == nullptr)
    {
        BuildUpdateContext(local, child, request.sliceLength);
        context = &local;
    }
    const PlaybackSettings& settings = child.GetSettings();
    const PlaybackState& state = child.GetState();
    InitialModule& initial = child.GetModules().initial;
    float pending = request.parentPending;

    const bool dropped = IsWorldPlaying() && pending >= initial.startLifetime.scalar;
    if (!dropped)
    {
        // The emitter frame: looking along the parent particle's motion.
        Vector3f forward = request.velocity;
        const float speed = Magnitude(forward);
        forward = speed > 0.00001f ? forward / speed : Vector3f(0.0f, 0.0f, 0.0f);
        const float a = std::fabs(forward.z);
        const Vector3f up = Vector3f(0.0f, a, 1.0f - a);
        Matrix3x3f look = Matrix3x3f::identity;
        if (!LookRotationToMatrix(forward, up, &look))
            look = Matrix3x3f::identity;
        const Matrix3x3f rotation = look * state.localRotation;
        Matrix4x4f frame;
        frame.SetPositionAndAxes(request.position, rotation.GetColumn(0), rotation.GetColumn(1), rotation.GetColumn(2));
        Vector3f velocity = request.velocity;
        if (settings.moveWithTransform != kParticleSimulationWorld)
        {
            frame = state.worldToSimulation * frame;
            velocity = state.worldToSimulation.MultiplyVector3(velocity);
        }
        const Vector3f& scale = state.emitterScale;
        frame.SetPositionAndAxes(frame.GetPosition(), frame.GetAxisX() * scale.x, frame.GetAxisY() * scale.y,
                                 frame.GetAxisZ() * scale.z);

        float step = ParticleStepSize(true, settings.useUnscaledTime, pending);
        if (pending > 10.0f && step <= 1.0f)
            step = std::min(settings.lengthInSec, 1.0f);
        else if (pending > 5.0f && step <= 0.2f)
            step = std::min(settings.lengthInSec, 0.2f);

        StepEmission emission;
        emission.rateCount = request.rateCount;
        emission.count = request.count;
        emission.curveTime = request.eventTime;
        emission.v = request.sliceLength;
        emission.spreadInterval = request.emissionCarry[0];
        emission.spreadCarry = request.emissionCarry[1];
        emission.frame = frame;
        emission.emitterVelocity = velocity;
        emission.inheritVelocity = true;
        // The request asks for rotation axes with a vector of (almost) no length.
        emission.shapeSetsAxes = SqrMagnitude(request.rotationAxis) < 0.00001f;
        initial.SetInheritedValues(request.overrides);
        ParticleStore& store = child.GetStore();
        StepEmitted emitted = StepEmitUncompacted(*context, store, emission);
        initial.SetInheritedValues(InitialInheritedValues());

        if (step > kStepSubEmitterMinimumStep)
            while (step <= pending && store.GetParticleCount() > emitted.first)
            {
                size_t stepEmitted = 0;
                StepParticles(*context, store, emitted.first, step, stepEmitted);
                pending -= step;
            }
        emitted.count = store.GetParticleCount() > emitted.first ? store.GetParticleCount() - emitted.first : 0;
        StepCloseGap(store, emitted);
    }
    if (context == &local)
        DestroyUpdateContext(local);
}
