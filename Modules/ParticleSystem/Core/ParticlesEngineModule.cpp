/*
 * Links the particle code to the engine through callbacks in the module registry and one published
 * IParticleSystem object whose operation forwards to the static ParticleSystem::SyncAllJobs. The
 * initialise callback creates and publishes that object, and the clean-up callback withdraws and
 * frees it. Between the two, SynchronizeParticleSystems reaches the jobs through the published
 * pointer.
 */
#include "Modules/ParticleSystem/Core/ParticlesEngineModule.h"

#include <new>

#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/ParticleSystemModuleInterface.h"
#include "Runtime/Utilities/ModuleRegistry.h"

namespace
{
    class ParticlesModule final : public IParticleSystem
    {
    public:
        void SyncAllJobs() override { ParticleSystem::SyncAllJobs(); }
    };

    void ParticlesModuleSecondPhase() {}
}

void InitializeParticlesModule()
{
    // A repeated call keeps the object already published; replacing it would leak the first one.
    if (GetIParticleSystem() != nullptr)
        return;
    void* memory = VELTO_MALLOC_ALIGNED(kMemParticles, sizeof(ParticlesModule), 16);
    SetIParticleSystem(new (memory) ParticlesModule());
}

void CleanupParticlesModule()
{
    IParticleSystem* module = GetIParticleSystem();
    // Withdrawn before it is destroyed, so a later lookup finds null instead of a dead object.
    SetIParticleSystem(nullptr);
    if (module == nullptr)
        return;
    // The object was built by placement new, so its destructor is called by hand and the memory
    // goes back under the label it came from.
    module->~IParticleSystem();
    VELTO_FREE(kMemParticles, module);
}

void SynchronizeParticleSystems()
{
    if (IParticleSystem* module = GetIParticleSystem())
        module->SyncAllJobs();
}

void RegisterParticleSystemModule()
{
    // The module's required-component pairs (a particle system and its renderer need a Transform)
    // are already in the component rules' module tables, so it hands in no table of its own.
    ModuleRegistry& registry = ModuleRegistry::Get();
    if (!registry.secondPhase.IsRegistered(&ParticlesModuleSecondPhase))
        (void)registry.secondPhase.Register(&ParticlesModuleSecondPhase);
    if (!registry.initialize.IsRegistered(&InitializeParticlesModule))
        (void)registry.initialize.Register(&InitializeParticlesModule);
    if (!registry.cleanup.IsRegistered(&CleanupParticlesModule))
        (void)registry.cleanup.Register(&CleanupParticlesModule);
}
