// Placeholder bodies of playback control and bounds until they land; their owner deletes this file.
#include "Modules/ParticleSystem/Core/ParticleBounds.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"

void ParticleSystem::Play(bool) {}
void ParticleSystem::PlayHierarchy(bool) {}
void ParticleSystem::PauseHierarchy(bool) {}
void ParticleSystem::StopEmitting(bool) {}
// Forwards to ClearParticles, so unlike the empty controls around it this call has an effect.
void ParticleSystem::Clear() { ClearParticles(); }
void ParticleSystem::Simulate(int, float) {}
void ParticleSystem::Cull() {}
void ParticleSystem::Uncull() {}
void ParticleSystem::CullIfInvisible() {}
// The four state queries give fixed answers that agree with each other: stopped, and neither
// playing, emitting nor paused. A call to Play does not change them.
bool ParticleSystem::IsPlaying() const { return false; }
bool ParticleSystem::IsEmitting() const { return false; }
bool ParticleSystem::IsPaused() const { return false; }
bool ParticleSystem::IsStopped() const { return true; }
bool ParticleSystem::IsAliveAt(double) const { return false; }
void ParticleSystem::ActivateAsSubEmitter() {}
void ParticleSystem::ResetModuleRuntime() {}
void ParticleSystem::RunStopAction() {}

void UpdateBounds(ParticleSystem&) {}
// The output is left exactly as the caller passed it in.
void ComputeRenderColors(const ParticleModuleBlock&, const ParticleStore&, ParticleRenderColorOutput&) {}
void GetTextureSheetTiles(const ParticleModuleBlock&, int32_t& tilesX, int32_t& tilesY)
{
    // A 1 by 1 grid treats the whole texture as a single tile, and neither count is zero for a
    // caller that divides by them.
    tilesX = 1;
    tilesY = 1;
}
void EnsureAxisOfRotationForRenderer(ParticleStore&) {}
// A mask of 0 has no bit set, so it selects no kind of transform change.
uint64_t ParticleTransformChangeMask() { return 0; }
void ParticleSystem::UpdateNow(float, int) {}
