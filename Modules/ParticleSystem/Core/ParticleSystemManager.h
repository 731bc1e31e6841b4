#pragma once
// The one global record of the particle systems: the systems updated every frame, the renderer
// side's fences and the random generator that hands out new seeds.
#include <cstdint>

#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/dynamic_array.h"

class ParticleSystem;

class ParticleSystemManager
{
public:
    // Seeds the random from the wall-clock seconds.
    explicit ParticleSystemManager(MemLabelId label);
    ParticleSystemManager(MemLabelId label, uint32_t seconds);

    // The next seed: one xorshift step of the manager's random.
    uint32_t NextRandom();
    void SeedRandom(uint32_t seconds);

    dynamic_array<ParticleSystem*> live;
    uint32_t gpuFence[3] = {0, 0, 0};
    JobFence renderFence[2];
    dynamic_array<JobFence> renderFences;
    uint32_t random[4] = {0, 0, 0, 0};   // x, y, z, w
};

// The manager made at class initialisation; only valid between the class's initialisation and
// cleanup. Creating it registers the particle renderers' batch callback with the cameras (renderer
// type 8); destroying it removes that callback and the lights hook.
ParticleSystemManager& GetParticleSystemManager();
ParticleSystemManager* GetParticleSystemManagerPtr();
void CreateParticleSystemManager();
void DestroyParticleSystemManager();

// The renderer type of particle system renderers.
enum { kParticleSystemRendererType = 8 };

// Puts the particle lights callback in light culling's list of additional lights, once; done when a
// system with the lights module on finishes an update. The second says whether it is in the list.
void AddParticleLightsToLightCulling();
bool ParticleLightsJoinLightCulling();

// Seeds a 128-bit xorshift state from s: x = s, then each next word is the previous · 1812433253 + 1.
void SeedParticleXorshift(uint32_t state[4], uint32_t s);
// One xorshift step; the result is the new w.
uint32_t StepParticleXorshift(uint32_t state[4]);
