#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"

#include <ctime>

namespace
{
    ParticleSystemManager* s_ParticleSystemManager = nullptr;
}

void SeedParticleXorshift(uint32_t state[4], uint32_t s)
{
    state[0] = s;
    state[1] = state[0] * 1812433253u + 1u;
    state[2] = state[1] * 1812433253u + 1u;
    state[3] = state[2] * 1812433253u + 1u;
}

uint32_t StepParticleXorshift(uint32_t state[4])
{
    const uint32_t t = state[0] ^ (state[0] << 11);
    state[0] = state[1];
    state[1] = state[2];
    state[2] = state[3];
    state[3] = state[3] ^ (state[3] >> 19) ^ t ^ (t >> 8);
    return state[3];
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
