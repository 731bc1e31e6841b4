// The particle module's part in the engine's start: what it installs in the service records of the
// layers below it.
#include "Runtime/Utilities/LayerRegistry.h"

void InstallParticleSystemLayer()
{
}

namespace
{
    LayerRegistration s_ParticleSystemLayer({"VeltoParticleSystem", &InstallParticleSystemLayer, nullptr, nullptr});
}
