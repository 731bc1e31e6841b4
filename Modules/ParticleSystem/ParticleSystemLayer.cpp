// The particle module's part in the engine's start: the code of its classes, and what it installs
// in the service records of the layers below it.
#include "Modules/ParticleSystem/ParticleSystemLayer.h"

#include "ManagedApi/ParticleSystemModule/ParticleSystemModule.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Curves/GradientEvaluation.h"
#include "Runtime/Math/MathServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

void ProvideParticleSystemClassImplementations()
{
    ProvideParticleSystemClassImplementation();
}

void InstallParticleSystemLayer()
{
    MathServices mathServices = GetMathServices();
    mathServices.gradientEvaluate4 = &ParticleGradientEvaluate4;
    InstallMathServices(mathServices);
    // Scripts reach the particle system through the module's managed image.
    RegisterParticleSystemModuleImage();
}

namespace
{
    LayerRegistration s_ParticleSystemLayer({"VeltoParticleSystem", &InstallParticleSystemLayer, nullptr, nullptr});
}
