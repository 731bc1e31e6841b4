#include "Modules/VeltoConnect/ConnectLayer.h"

#include "ManagedApi/VeltoConnectModule/AnalyticsApi.h"
#include "Modules/VeltoConnect/VeltoConnectClient.h"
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
    // provided with the player's classes). Start-up makes the analytics session service and the
    // connect client (which serves "EarlyUpdate/VeltoConnectClientUpdate"); clean-up destroys the
    // client, then the service.
    LayerRegistration s_ConnectLayer({"VeltoConnect", &InstallConnectLayer, &VeltoConnectModuleInitialize, &VeltoConnectModuleCleanup});
}
