// Placeholder bodies of the simulation step until it lands; its owner deletes this file.
#include "Modules/ParticleSystem/Core/ParticleSimulation.h"
#include "Modules/ParticleSystem/Core/ParticleUpdateContext.h"

// Sets just the system and the time step. The settings and state pointers stay null and the
// sub-emitter counts stay 0.
void BuildUpdateContext(ParticleUpdateContext& context, ParticleSystem& system, float deltaTime)
{
    // The reset has to come first, as it would wipe the two fields set below. It also drops
    // whatever a reused context still held.
    context = ParticleUpdateContext();
    context.system = &system;
    context.deltaTime = deltaTime;
}
// Returns the context to its defaults and frees nothing; BuildUpdateContext above attaches no
// allocation to it.
void DestroyUpdateContext(ParticleUpdateContext& context) { context = ParticleUpdateContext(); }
void AdvancePlaybackTime(PlaybackState&, const PlaybackSettings&, float) {}
void UpdateParticleSystem(ParticleUpdateContext&, int) {}
void EnsureArraysForModules(ParticleSystem&) {}
bool ComputeSupportsProcedural(const ParticleSystem&) { return false; }
bool NeedsSizesEveryStep(const ParticleSystem&) { return false; }
// The whole interval comes back as one step whatever the two flags say: a dt of 0.1 gives a step
// of 0.1.
float ParticleStepSize(bool, bool, float dt) { return dt; }
void TimeStepLoop(ParticleUpdateContext&, ParticleStore&, int, float) {}
void EmitParticles(ParticleUpdateContext&, ParticleStore&, uint64_t, uint64_t, float, float, float) {}
// The size_t passed by reference is not written, so the caller's value stands.
void StepParticles(ParticleUpdateContext&, ParticleStore&, size_t, float, size_t&) {}
void ComputeSizes(ParticleSystem&, ParticleStore&, size_t, size_t) {}
void EmitFromSubEmitterRequest(ParticleSystem&, const ParticleSubEmitterRequest&, ParticleUpdateContext*) {}
void RecordEmission(ParticleSystem&, uint64_t, uint64_t, float, float) {}
void AgeRecords(PlaybackState&, float) {}
void RebuildFromRecords(ParticleUpdateContext&, ParticleStore&) {}
