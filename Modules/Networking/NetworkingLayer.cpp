#include "Modules/Networking/NetworkingLayer.h"

#include "ManagedApi/NetworkModule/NetworkModule.h"
#include "Modules/Networking/MasterServerInterface.h"
#include "Modules/Networking/NetworkManager.h"
#include "Modules/Networking/NetworkView.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

void NetworkManagersUpdate(int slot)
{
    if (slot != kNetworkManagerSlot && slot != kMasterServerInterfaceSlot)
        return;
    if (GameManager* manager = GetManagerInSlot(slot))
        manager->NetworkUpdate();
}

void ProvideNetworkingClassImplementations()
{
    ProvideNetworkManagerClassImplementation();
    ProvideMasterServerInterfaceClassImplementation();
    ProvideNetworkViewClassImplementation();
}

void InstallNetworkingLayer()
{
    PlayerLoopServices loop = GetPlayerLoopServices();
    loop.networkUpdate = &NetworkManagersUpdate;
    InstallPlayerLoopServices(loop);
    // The managed types come with the module; the image is made when first looked up.
    RegisterNetworkModuleImage();
}

namespace
{
    // The module's registration. The network manager comes with the game managers; the player's quit
    // reaches it through GameManager::NetworkOnApplicationQuit.
    LayerRegistration s_NetworkingLayer({"VeltoNetworking", &InstallNetworkingLayer, nullptr, nullptr});
}
