// Stand-in until the collision module's settings are built: the switch alone.
#include "Modules/ParticleSystem/ParticleModules/CollisionModule.h"

#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Runtime/Serialize/ObjectTransfer.h"

CollisionModule::CollisionModule(MemLabelId label) : m_Dampen(label), m_Bounce(label), m_EnergyLossOnCollision(label), m_Label(label)
{
    // A fixed seed gives the generator a defined state until SetRandomSeed is called.
    m_Random.SetSeed(0);
    Reset();
}

// Changes the switch alone: the curves and the random generator keep their state.
void CollisionModule::Reset() { enabled = false; }

void CollisionModule::SetRandomSeed(uint32_t seed) { m_Random.SetSeed(seed); }

template<class TransferFunction>
void CollisionModule::Transfer(TransferFunction& transfer)
{
    // Dampen, bounce and energy loss are neither read nor written.
    TransferEnabled(transfer);
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(CollisionModule)

void SendParticleCollisionMessages(ParticleSystem&) {}
