#include "Modules/Physics/PhysicsModule.h"

#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsScripting.h"
#include "Runtime/Misc/Player/PlayerServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    // After a load the manager is brought up again with the settings it holds (a reset would drop
    // the project's settings on every load).
    void ResetPhysicsManager(int mode)
    {
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->AwakeAfterLoad(AwakeFromLoadMode(mode));
    }
}

void InstallPhysicsLayer()
{
    PlayerServices player = GetPlayerServices();
    player.resetPhysicsManager = &ResetPhysicsManager;
    InstallPlayerServices(player);
    InstallPhysicsModuleInterface();
}

namespace
{
    LayerRegistration s_PhysicsLayer({"VeltoPhysics", &InstallPhysicsLayer, nullptr, &RemovePhysicsModuleInterface});
}
