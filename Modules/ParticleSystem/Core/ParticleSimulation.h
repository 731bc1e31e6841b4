#pragma once
// The inside of one particle system update: the update context and the playback clock, the
// optional arrays the modules need, cutting the frame's time into steps, emission into the store,
// one simulation step of all particles, the size stages, particles requested by a parent's
// sub-emitter module, and the fast-forward that records emission and rebuilds the particles from
// the records afterwards. Runs in the system's update job, or on the main thread under Simulate.
#include <cstddef>
#include <cstdint>

#include "Modules/ParticleSystem/ParticleModules/InitialModule.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class ParticleSystem;
class ParticleStore;
class PlaybackSettings;
struct PlaybackState;
struct ParticleUpdateContext;

// ---- Update context and playback clock ----------------------------------------------------------

// Fills the system, settings, state and delta of a context and empties everything else.
void BuildUpdateContext(ParticleUpdateContext& context, ParticleSystem& system, float deltaTime);
// Frees what the preparation put into the context (sub-emitter entries, the later modules'
// per-update records) and empties it.
void DestroyUpdateContext(ParticleUpdateContext& context);
// Advances playbackTime by step: capped at the duration when not looping, else wrapped once with
// the loop count counted up.
void AdvancePlaybackTime(PlaybackState& state, const PlaybackSettings& settings, float step);

// ---- The update ---------------------------------------------------------------------------------

// The system update one job runs (options: ParticleUpdateOptions): collision budget, first-update
// work, emitter velocity, arrays, time stepping with emission, bounds.
void UpdateParticleSystem(ParticleUpdateContext& context, int options);

// Creates the optional store arrays the enabled modules and the renderer need.
void EnsureArraysForModules(ParticleSystem& system);
// Whether the system can be culled and fast-forwarded in closed form.
bool ComputeSupportsProcedural(const ParticleSystem& system);
// Whether the size stages must run after every step rather than once after the loop.
bool NeedsSizesEveryStep(const ParticleSystem& system);
// The step the time-stepping loop uses for a frame of dt seconds.
float ParticleStepSize(bool fixedSteps, bool useUnscaledTime, float dt);

// Steps the state's accumulatedTime away (options: ParticleUpdateOptions).
void TimeStepLoop(ParticleUpdateContext& context, ParticleStore& store, int options, float step);
// Emits count particles, rateCount of them from the continuous rate, at the end of a step of v
// seconds after the delay; cycleTime is playbackTime after the step.
void EmitParticles(ParticleUpdateContext& context, ParticleStore& store, uint64_t rateCount, uint64_t count,
                   float cycleTime, float v, float backlog);
// One simulation step of dt seconds of the particles from `first`: module stages, integration and
// ageing, killing, post stages. `emitted` counts particles emitted by the step's stages.
void StepParticles(ParticleUpdateContext& context, ParticleStore& store, size_t first, float dt, size_t& emitted);
// The size stages over particles [from, to).
void ComputeSizes(ParticleSystem& system, ParticleStore& store, size_t from, size_t to);

// What a parent's sub-emitter module asks a child system to emit.
struct ParticleSubEmitterRequest
{
    uint32_t emissionRandom[4] = {0u, 0u, 0u, 0u};   // the parent's emission random record
    float emissionCarry[2] = {0.0f, 0.0f};
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);  // the parent particle, world space
    Vector3f velocity = Vector3f(0.0f, 0.0f, 0.0f);
    InitialInheritedValues overrides;                // applied to the child's initial module
    Vector3f rotationAxis = Vector3f(0.0f, 0.0f, 0.0f);
    uint64_t count = 0;
    uint64_t rateCount = 0;
    float sliceLength = 0.0f;   // the part of the parent particle's life the event covers
    float eventTime = 0.0f;     // 0..1, the normalized time of the child's start curves
    float parentPending = 0.0f; // the parent's accumulatedTime at the event
};
// Emits a request's particles into the child and steps them over the parent's pending time.
// childContext may be null: a local context with the slice length as delta is used then.
void EmitFromSubEmitterRequest(ParticleSystem& child, const ParticleSubEmitterRequest& request,
                               ParticleUpdateContext* childContext);

// ---- Fast-forward -------------------------------------------------------------------------------

// Records one step's emission (the total held to maxNumParticles).
void RecordEmission(ParticleSystem& system, uint64_t rateCount, uint64_t count, float cycleTime, float v);
// Ages every record by d.
void AgeRecords(PlaybackState& state, float d);
// Rebuilds the store's particles from the records in closed form.
void RebuildFromRecords(ParticleUpdateContext& context, ParticleStore& store);
