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
    // The managed API's shared analytics handler lets go of the analytics service first (the managed
    // runtime still runs here), then the client and the session service go.
    void ConnectLayerCleanup()
    {
        VeltoEngine::Analytics::Analytics_DisposeSharedHandler();
        VeltoConnectModuleCleanup();
    }

    // The module's registration. The connect settings come with the game managers (their class is
    // provided with the player's classes). Start-up makes the analytics session service and the
    // connect client (which serves "EarlyUpdate/VeltoConnectClientUpdate"); clean-up destroys the
    // client, then the service.
    LayerRegistration s_ConnectLayer({"VeltoConnect", &InstallConnectLayer, &VeltoConnectModuleInitialize, &ConnectLayerCleanup});
}
