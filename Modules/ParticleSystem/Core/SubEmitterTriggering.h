#pragma once
// Where every sub-emitter event ends (a parent particle's birth stage, collision, death, trigger
// event): how many particles the child emits and what they take from the parent particle, handed to
// the child as sub-emitter requests. Runs in the parent's update job.
#include <cstddef>
#include <cstdint>

#include "Modules/ParticleSystem/ParticleModules/EmissionModule.h"
#include "Modules/ParticleSystem/ParticleModules/InitialModule.h"

class ParticleStore;
class ParticleSystem;
struct PlaybackState;
struct ParticleUpdateContext;

// What the child's particles take from the parent particle while the child emits for it.
using SubEmitterInheritance = InitialInheritedValues;

// The counting state an event hands to TriggerSubEmitter: carry 0 and the generator seeded from the
// parent particle's seed plus the first word of the parent's emission generator.
EmissionState MakeSubEmitterEmissionState(const PlaybackState& parentState, uint32_t particleSeed);

// Sub-emitter `index` of kind `kind` (ParticleSubEmitterKind) of the parent context fires for
// particle `particle` of the parent store over the slice (t0, t1) of the particle's life, at the
// normalised event time `eventTime`; `d` goes on to the child's emission counts (birth).
void TriggerSubEmitter(EmissionState& random, ParticleUpdateContext& parent, ParticleStore& store, int kind, size_t index, size_t particle,
                       float t0, float t1, float eventTime, float d);

// A collision or trigger event of particle `particle`: every sub-emitter of that kind fires with a
// fresh counting state of the particle's seed, over the particle's life so far (its normalised age,
// held to 0..1, as the event time).
void TriggerEventSubEmitters(ParticleUpdateContext& parent, ParticleStore& store, int kind, size_t particle);
