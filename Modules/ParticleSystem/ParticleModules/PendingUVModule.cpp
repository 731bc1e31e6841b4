// Stand-in bindings of the texture sheet module until its settings are built: none.
#include "Modules/ParticleSystem/ParticleModules/UVModule.h"

void UVModulePropertyBindings::AddBindings(dynamic_array<PropertyBindingEntry>&) const {}
float UVModulePropertyBindings::GetFloatValue(const ParticleSystem&, uint32_t) const { return 0.0f; }
void UVModulePropertyBindings::SetFloatValue(ParticleSystem&, uint32_t, float) const {}
