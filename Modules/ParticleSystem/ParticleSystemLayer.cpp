// The particle module's part in the engine's start: the code of its classes, and what it installs
// in the service records of the layers below it.
#include "Modules/ParticleSystem/ParticleSystemLayer.h"

#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Runtime/Utilities/LayerRegistry.h"

void ProvideParticleSystemClassImplementations()
{
    ProvideParticleSystemClassImplementation();
}

void InstallParticleSystemLayer()
{
}

namespace
{
    LayerRegistration s_ParticleSystemLayer({"VeltoParticleSystem", &InstallParticleSystemLayer, nullptr, nullptr});
}
