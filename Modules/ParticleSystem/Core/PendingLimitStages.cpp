// Placeholder until these modules' stages land.
#include "Modules/ParticleSystem/Core/ParticleModuleStages.h"

// None of these four reads or writes its arguments: rotations, velocities and custom data leave
// the call with the values they had before it.
void RunRotationOverLifetimeStage(ParticleUpdateContext&, ParticleStore&, size_t, size_t, const float[4]) {}
void RunClampVelocityStage(ParticleUpdateContext&, ParticleStore&, size_t, size_t, const float[4]) {}
void RunRotationBySpeedStage(ParticleUpdateContext&, ParticleStore&, size_t, size_t, const float[4]) {}
void RunCustomDataStage(ParticleUpdateContext&, ParticleStore&, size_t, size_t, const float[4]) {}
