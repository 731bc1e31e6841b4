// Placeholder until these modules' stages land.
#include "Modules/ParticleSystem/Core/ParticleModuleStages.h"

// These three bodies touch neither the context nor the store, so a particle range passes through
// them unchanged.
void RunInheritVelocityStage(ParticleUpdateContext&, ParticleStore&, size_t, size_t, const float[4]) {}
void RunForceOverLifetimeStage(ParticleUpdateContext&, ParticleStore&, size_t, size_t, const float[4]) {}
void RunExternalForcesStage(ParticleUpdateContext&, ParticleStore&, size_t, size_t, const float[4]) {}
