// Stand-in of the trail module until its settings are built: the switch alone, no bindings, no
// stage.
#include "Modules/ParticleSystem/ParticleModules/TrailModule.h"

#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

TrailModule::TrailModule(MemLabelId label) : lifetime(label), colorOverLifetime(label), widthOverTrail(label), colorOverTrail(label)
{
    Reset();
}

void TrailModule::Reset()
{
    // Only the switch is reset, so the lifetime, colour and width members keep whatever they hold.
    enabled = false;
}

template<class TransferFunction>
void TrailModule::Transfer(TransferFunction& transfer)
{
    // Trail settings other than the switch are neither read nor written.
    TransferEnabled(transfer);
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(TrailModule)

void TrailModule::Update(ParticleUpdateContext&, ParticleStore&, size_t, const float*) {}

// Adding no entries means the property table never leads to the two functions below, so these
// bindings make no trail property animatable.
void TrailModulePropertyBindings::AddBindings(dynamic_array<PropertyBindingEntry>&) const {}
float TrailModulePropertyBindings::GetFloatValue(const ParticleSystem&, uint32_t) const { return 0.0f; }
void TrailModulePropertyBindings::SetFloatValue(ParticleSystem&, uint32_t, float) const {}
