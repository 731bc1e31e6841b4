#pragma once
// The texture sheet animation module: each particle shows one cell of a texture cut into tiles, or
// one sprite of a list, chosen over its lifetime.
#include "Modules/ParticleSystem/ParticleModules/LaterModules.h"

VELTO_SWITCH_ONLY_PARTICLE_MODULE(UVModule, false)

class UVModulePropertyBindings : public IParticleSystemModulePropertyBindings
{
public:
    void AddBindings(dynamic_array<PropertyBindingEntry>& entries) const override;
    float GetFloatValue(const ParticleSystem& system, uint32_t index) const override;
    void SetFloatValue(ParticleSystem& system, uint32_t index, float value) const override;
};
