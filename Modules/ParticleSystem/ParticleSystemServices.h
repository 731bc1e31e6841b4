#pragma once
// What the particle systems need from the layers above them: the scene's wind sources (the wind
// layer's zone list), which the external-forces module reads once per update. The provider fills
// its members once at start-up (copy the current record, set the members, install it). Without a
// provider a member does what its comment names.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"

// One registered wind source as the particle systems read it.
struct ParticleWindSourceInfo
{
    Matrix4x4f localToWorld;   // its transform: position in the fourth column, forward in the third
    int32_t kind = 0;          // 0 directional, 1 spherical
    float radius = 0.0f;       // reach of a spherical source
    float mainStrength = 0.0f;
    float pulseMagnitude = 0.0f;
    float pulseFrequency = 0.0f;
};

struct ParticleSystemServices
{
    // Writes the registered wind sources, in registration order, into `out` (at most `capacity` of
    // them) and answers how many are registered; a null `out` only counts. Null: no wind sources.
    // Filled by VeltoWind.
    size_t (*getWindSources)(ParticleWindSourceInfo* out, size_t capacity) = nullptr;
};

const ParticleSystemServices& GetParticleSystemServices();
// Replaces the whole record.
void InstallParticleSystemServices(const ParticleSystemServices& services);
// Back to the defaults (all null).
void ResetParticleSystemServices();
