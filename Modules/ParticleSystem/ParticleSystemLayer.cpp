// The particle module's part in the engine's start: the code of its classes, its registration with
// the static modules, and what it installs in the service records of the layers below it.
#include "Modules/ParticleSystem/ParticleSystemLayer.h"

#include "ManagedApi/ParticleSystemModule/ParticleSystemModule.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticlesEngineModule.h"
#include "Modules/ParticleSystem/Curves/GradientEvaluation.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Math/MathServices.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Utilities/LayerRegistry.h"

void ProvideParticleSystemClassImplementations()
{
    ProvideParticleSystemClassImplementation();
    ProvideParticleSystemRendererClassImplementation();
}

void InstallParticleSystemLayer()
{
    MathServices mathServices = GetMathServices();
    mathServices.gradientEvaluate4 = &ParticleGradientEvaluate4;
    InstallMathServices(mathServices);
    // The per-frame renderer update completes every particle update job first.
    CameraServices cameras = GetCameraServices();
    cameras.synchronizeParticleSystems = &SynchronizeParticleSystems;
    InstallCameraServices(cameras);
    // Scripts reach the particle system through the module's managed image.
    RegisterParticleSystemModuleImage();
}

namespace
{
    struct ParticleSystemModuleRegistration
    {
        ParticleSystemModuleRegistration() { AddStaticModuleRegistration(&RegisterParticleSystemModule); }
    } s_ParticleSystemModuleRegistration;

    LayerRegistration s_ParticleSystemLayer({"VeltoParticleSystem", &InstallParticleSystemLayer, nullptr, nullptr});
}
