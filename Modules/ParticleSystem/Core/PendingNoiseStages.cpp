// Placeholder until these modules' stages land.
#include "Modules/ParticleSystem/Core/ParticleModuleStages.h"

void RunNoiseStage(ParticleUpdateContext&, ParticleStore&, size_t, size_t, const float[4]) {}
