#pragma once
// The particle lights module: a share of the particles carry real-time lights copied from a
// template light, pooled per system, that join the cameras' light culling.
#include "Modules/ParticleSystem/ParticleModules/LaterModules.h"

VELTO_SWITCH_ONLY_PARTICLE_MODULE(LightsModule, false)

class LightsModulePropertyBindings : public IParticleSystemModulePropertyBindings
{
public:
    void AddBindings(dynamic_array<PropertyBindingEntry>& entries) const override;
    float GetFloatValue(const ParticleSystem& system, uint32_t index) const override;
    void SetFloatValue(ParticleSystem& system, uint32_t index, float value) const override;
};
