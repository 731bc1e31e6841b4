// Stand-in until the trigger module is built: the switch alone, no stage.
#include "Modules/ParticleSystem/ParticleModules/TriggerModule.h"

#include "Modules/ParticleSystem/Core/ParticleModuleStages.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Runtime/Serialize/ObjectTransfer.h"

// The label is ignored; the switch starts off.
TriggerModule::TriggerModule(MemLabelId) { Reset(); }

void TriggerModule::Reset() { enabled = false; }

template<class TransferFunction>
void TriggerModule::Transfer(TransferFunction& transfer)
{
    // The switch is the only field transferred; other trigger settings are neither read nor
    // written.
    TransferEnabled(transfer);
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(TriggerModule)

void TriggerModule::Update(ParticleUpdateContext&, ParticleStore&, size_t, const float[4]) const {}

// Returns without looking at the module's switch or calling its Update.
void RunTriggerStage(ParticleUpdateContext&, ParticleStore&, size_t, const float[4]) {}

// Sends nothing, whatever the system's state.
void SendParticleTriggerMessages(ParticleSystem&) {}
