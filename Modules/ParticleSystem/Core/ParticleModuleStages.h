#pragma once
// The per-step stages of the modules after the initial one, each over the particles [from, to) of
// one step with the four lanes' step times; each does nothing while its module is off. The step runs
// them in this order: rotation over lifetime, velocity over lifetime, noise, inherit velocity, force,
// external forces, clamp velocity and drag, rotation by speed, custom data. After the step's
// integration and killing come the post stages: collision, then trigger; after the size pass the
// sub-emitter module's birth stage.
#include <cstddef>

class ParticleStore;
class ParticleSystem;
struct ParticleUpdateContext;

void RunRotationOverLifetimeStage(ParticleUpdateContext& context, ParticleStore& store, size_t from, size_t to, const float deltaTimes[4]);
void RunVelocityOverLifetimeStage(ParticleUpdateContext& context, ParticleStore& store, size_t from, size_t to, const float deltaTimes[4]);
void RunNoiseStage(ParticleUpdateContext& context, ParticleStore& store, size_t from, size_t to, const float deltaTimes[4]);
// The noise field's drift, once per step over all particles (not in the passes that step particles
// born during a step over the rest of it).
void AdvanceNoiseScroll(ParticleUpdateContext& context, float dt);
void RunInheritVelocityStage(ParticleUpdateContext& context, ParticleStore& store, size_t from, size_t to, const float deltaTimes[4]);
void RunForceOverLifetimeStage(ParticleUpdateContext& context, ParticleStore& store, size_t from, size_t to, const float deltaTimes[4]);
void RunExternalForcesStage(ParticleUpdateContext& context, ParticleStore& store, size_t from, size_t to, const float deltaTimes[4]);
void RunClampVelocityStage(ParticleUpdateContext& context, ParticleStore& store, size_t from, size_t to, const float deltaTimes[4]);
void RunRotationBySpeedStage(ParticleUpdateContext& context, ParticleStore& store, size_t from, size_t to, const float deltaTimes[4]);
void RunCustomDataStage(ParticleUpdateContext& context, ParticleStore& store, size_t from, size_t to, const float deltaTimes[4]);

// Post stages over the particles [from, particle count).
void RunCollisionStage(ParticleUpdateContext& context, ParticleStore& store, size_t from, const float deltaTimes[4]);
void RunTriggerStage(ParticleUpdateContext& context, ParticleStore& store, size_t from, const float deltaTimes[4]);
// The birth sub-emitters over the parent particles [first, end).
void RunSubEmitterBirthStage(ParticleUpdateContext& context, ParticleStore& store, size_t first, size_t end, const float deltaTimes[4]);

// Main thread, while an update context is prepared (before the job): the sub-emitter table, then
// the collision module's cache and planes. Each does nothing while its module is off.
void PrepareSubEmitterStage(ParticleUpdateContext& context);
void PrepareCollisionStage(ParticleUpdateContext& context);
