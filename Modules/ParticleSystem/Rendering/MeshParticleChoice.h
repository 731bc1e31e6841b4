#pragma once
// Which of a mesh renderer's meshes a particle draws: a hash of its seed in 0..1 cut into equal
// intervals, the lower interval winning at a boundary. The budget walk, the instance counts and the
// writers all make the same choice.
#include <cstdint>

// The hash value in 0..1 of a particle seed (the first draw of a generator seeded from it).
inline float MeshParticleChoiceValue(uint32_t seed)
{
    const uint32_t x = seed + 0xBC524E5Fu;
    const uint32_t w = x * 1790253981u + 1900727103u;
    const uint32_t t = x ^ (x << 11);
    const uint32_t r = ((w ^ t ^ (t >> 8)) & 0x7FFFFFu) ^ (w >> 19);
    return float(r & 0x7FFFFFu) * (1.0f / 8388607.0f);
}

// The mesh a hash value in 0..1 picks among meshCount (2 to 4), or -1 when no interval holds it.
inline int MeshParticleChoiceOfValue(float v, uint32_t meshCount)
{
    const float d = 1.0f / float(meshCount);
    for (uint32_t l = 0; l < meshCount; ++l)
        if (d * float(l) <= v && v <= d * float(l + 1))
            return int(l);
    return -1;
}

// The mesh of a particle among meshCount (1 to 4), or -1 when no interval holds the value (the
// budget counts such a particle for no mesh; the writers draw mesh 0).
inline int MeshParticleChoice(uint32_t seed, uint32_t meshCount)
{
    if (meshCount <= 1)
        return meshCount == 1 ? 0 : -1;
    return MeshParticleChoiceOfValue(MeshParticleChoiceValue(seed), meshCount);
}
