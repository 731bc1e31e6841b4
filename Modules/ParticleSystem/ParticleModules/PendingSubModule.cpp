// Stand-in until the sub-emitter module is built: the switch alone, no sub-emitters.
#include "Modules/ParticleSystem/ParticleModules/SubModule.h"

#include "Modules/ParticleSystem/Core/ParticleModuleStages.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Runtime/Serialize/ObjectTransfer.h"

SubModule::SubModule(MemLabelId label) : subEmitters(label) { Reset(); }

void SubModule::Reset()
{
    enabled = false;
    // Empties the list; with a size of 0 no element is left uninitialised.
    subEmitters.resize_uninitialized(0);
}

template<class TransferFunction>
void SubModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(SubModule)

bool SubEmitterData::Less(const SubEmitterData& a, const SubEmitterData& b)
{
    // Orders by type first and by the emitter's instance ID within a type: type 0 with ID 50 comes
    // before type 1 with ID 10. Equal pairs compare false both ways, as sorting needs.
    return a.type != b.type ? a.type < b.type : a.emitter.GetInstanceID() < b.emitter.GetInstanceID();
}

size_t SubModule::CountSubEmitters() const { return 0; }

size_t SubModule::CollectSubEmitters(ParticleSystem**, int32_t*, int32_t counts[5]) const
{
    // The two arrays are left untouched, but the caller gets five zero counts that agree with the
    // returned total.
    for (int k = 0; k < 5; ++k)
        counts[k] = 0;
    return 0;
}

void SubModule::UpdateBirths(ParticleUpdateContext&, ParticleStore&, size_t, size_t, const float[4]) const {}

void PrepareSubEmitters(ParticleUpdateContext&, ParticleSystem&) {}

void PrepareSubEmitterRecord(ParticleSubEmitterEntry&, ParticleSystem&, int32_t) {}

void RunSubEmitterBirthStage(ParticleUpdateContext&, ParticleStore&, size_t, size_t, const float[4]) {}

void PrepareSubEmitterStage(ParticleUpdateContext&) {}
