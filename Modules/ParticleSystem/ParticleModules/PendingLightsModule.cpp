// Stand-in bindings of the lights module until its settings are built: none.
#include "Modules/ParticleSystem/ParticleModules/LightsModule.h"

void LightsModulePropertyBindings::AddBindings(dynamic_array<PropertyBindingEntry>&) const {}
float LightsModulePropertyBindings::GetFloatValue(const ParticleSystem&, uint32_t) const { return 0.0f; }
void LightsModulePropertyBindings::SetFloatValue(ParticleSystem&, uint32_t, float) const {}
