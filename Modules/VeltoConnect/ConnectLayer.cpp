#include "Modules/VeltoConnect/ConnectLayer.h"

#include "ManagedApi/VeltoConnectModule/AnalyticsApi.h"
#include "Runtime/Utilities/LayerRegistry.h"

void InstallConnectLayer()
{
    // The managed classes come with the module; their internal calls are bound by name when first
    // called.
    RegisterVeltoConnectModuleImage();
}

namespace
{
    // The module's registration. The connect settings come with the game managers (their class is
    // provided with the player's classes).
    LayerRegistration s_ConnectLayer({"VeltoConnect", &InstallConnectLayer, nullptr, nullptr});
}
