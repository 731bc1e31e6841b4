#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"

#include <ctime>

#include "Runtime/Math/Random.h"

namespace
{
    ParticleSystemManager* s_ParticleSystemManager = nullptr;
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
    Random generator;
    generator.x = state[0];
    generator.y = state[1];
    generator.z = state[2];
    generator.w = state[3];
    const uint32_t value = generator.Get();
    state[0] = generator.x;
    state[1] = generator.y;
    state[2] = generator.z;
    state[3] = generator.w;
    return value;
}

ParticleSystemManager::ParticleSystemManager(MemLabelId label) : ParticleSystemManager(label, uint32_t(std::time(nullptr))) {}

ParticleSystemManager::ParticleSystemManager(MemLabelId label, uint32_t seconds) : live(label), renderFences(label)
{
    (void)live.reserve(32);
    SeedRandom(seconds);
}

uint32_t ParticleSystemManager::NextRandom() { return StepParticleXorshift(random); }

void ParticleSystemManager::SeedRandom(uint32_t seconds) { SeedParticleXorshift(random, seconds); }

ParticleSystemManager& GetParticleSystemManager() { return *s_ParticleSystemManager; }
ParticleSystemManager* GetParticleSystemManagerPtr() { return s_ParticleSystemManager; }

void CreateParticleSystemManager()
{
    if (s_ParticleSystemManager == nullptr)
        s_ParticleSystemManager = VELTO_NEW(ParticleSystemManager, kMemManager, kMemManager);
}

void DestroyParticleSystemManager()
{
    VELTO_DELETE(s_ParticleSystemManager, kMemManager);
    s_ParticleSystemManager = nullptr;
}
