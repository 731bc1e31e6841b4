/*
 * Keeps the single particle manager and connects particle rendering and lights to the engine's
 * global callbacks. Creation allocates the manager and registers the geometry callback for the
 * particle renderer type; the lights callback joins later, on request, and destruction unregisters
 * both before freeing the manager. The manager's random draws go through the two xorshift
 * functions, which keep the generator as four plain words and borrow Random for the arithmetic.
 */
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"

#include <ctime>

#include "Modules/ParticleSystem/ParticleModules/LightsModule.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJob.h"

#include "Runtime/Math/Random.h"
#include "Runtime/Misc/GlobalCallbacks.h"

namespace
{
    ParticleSystemManager* s_ParticleSystemManager = nullptr;

    // The cameras' batch callback of the visible particle renderers: the renderers' geometry-job
    // set-up.
    void ManagerPrepareParticleRenderers(BaseRenderer* const* renderers, int count, const CameraRenderInfo& camera)
    {
        PrepareParticleRenderers(renderers, count, camera);
    }

    // Light culling's list of additional lights: each visible renderer of a particle system whose
    // lights module is on adds that module's lights.
    void ManagerCullParticleLights(LightCullingJobData& work, CullingOutput& output, CallbackLights& lights, int& added, int type)
    {
        GatherParticleSystemLights(work, output, lights, added, type);
    }
}

void SeedParticleXorshift(uint32_t state[4], uint32_t s)
{
    const Random seeded(s);
    state[0] = seeded.x;
    state[1] = seeded.y;
    state[2] = seeded.z;
    state[3] = seeded.w;
}

uint32_t StepParticleXorshift(uint32_t state[4])
{
    // The words this starts with don't matter, since all four are overwritten from the caller's
    // state.
    Random generator;
    generator.x = state[0];
    generator.y = state[1];
    generator.z = state[2];
    generator.w = state[3];
    const uint32_t value = generator.Get();
    // Without this write-back the next call would start from the same words and return the same
    // value again.
    state[0] = generator.x;
    state[1] = generator.y;
    state[2] = generator.z;
    state[3] = generator.w;
    return value;
}

// The time is cut to 32 bits; two managers made within the same second start with the same
// sequence.
ParticleSystemManager::ParticleSystemManager(MemLabelId label) : ParticleSystemManager(label, uint32_t(std::time(nullptr))) {}

ParticleSystemManager::ParticleSystemManager(MemLabelId label, uint32_t seconds) : live(label), renderFences(label)
{
    (void)live.reserve(32);
    // Replaces the zeros the words are initialised with, from which an xorshift step yields only
    // zeros.
    SeedRandom(seconds);
}

uint32_t ParticleSystemManager::NextRandom() { return StepParticleXorshift(random); }

void ParticleSystemManager::SeedRandom(uint32_t seconds) { SeedParticleXorshift(random, seconds); }

ParticleSystemManager& GetParticleSystemManager() { return *s_ParticleSystemManager; }
// Null before creation and after destruction; the per-frame update steps test for this and return
// early.
ParticleSystemManager* GetParticleSystemManagerPtr() { return s_ParticleSystemManager; }

void CreateParticleSystemManager()
{
    // A repeated call keeps the existing manager, with its live list, fences and random state.
    if (s_ParticleSystemManager != nullptr)
        return;
    s_ParticleSystemManager = VELTO_NEW(ParticleSystemManager, kMemManager, kMemManager);
    auto& batch = GetGlobalCallbacks().rendererWillRender[kParticleSystemRendererType];
    if (!batch.IsRegistered(&ManagerPrepareParticleRenderers))
        (void)batch.Register(&ManagerPrepareParticleRenderers);
}

void DestroyParticleSystemManager()
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.rendererWillRender[kParticleSystemRendererType].Unregister(&ManagerPrepareParticleRenderers);
    callbacks.cullLights.Unregister(&ManagerCullParticleLights);
    VELTO_DELETE(s_ParticleSystemManager, kMemManager);
    // Lets a later creation pass its null check and build a fresh manager.
    s_ParticleSystemManager = nullptr;
}

void AddParticleLightsToLightCulling()
{
    auto& lights = GetGlobalCallbacks().cullLights;
    // FinishUpdate asks again after each finished update with lights enabled, so this check keeps
    // the callback from being registered twice.
    if (!lights.IsRegistered(&ManagerCullParticleLights))
        (void)lights.Register(&ManagerCullParticleLights);
}

bool ParticleLightsJoinLightCulling() { return GetGlobalCallbacks().cullLights.IsRegistered(&ManagerCullParticleLights); }
