#include "Modules/VeltoWebRequest/WebRequestLayer.h"

#include "ManagedApi/VeltoWebRequestModule/UriReference.h"
#include "Modules/VeltoWebRequest/Public/Transports.h"
#include "Modules/VeltoWebRequest/Public/VeltoWebRequest.h"
#include "Platform/URLConnection/URLConnectionServices.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    // "EarlyUpdate/VeltoWebRequestUpdate" in the default loop.
    const int kVeltoWebRequestUpdateStep = 10;
}

void InstallWebRequestLayer()
{
    URLConnectionServices connection = GetURLConnectionServices();
    FillURLConnectionReports(connection);
    InstallURLConnectionServices(connection);
    RegisterWebRequestModuleImage();
}

void VeltoWebRequestModuleInitialize()
{
    VeltoWebRequestManager::Initialize();
    GetPlayerLoopCallbacks().steps[kVeltoWebRequestUpdateStep] = &VeltoWebRequestManager::Update;
}

void VeltoWebRequestModuleCleanup()
{
    VeltoWebRequestManager::Shutdown();
    if (GetPlayerLoopCallbacks().steps[kVeltoWebRequestUpdateStep] == &VeltoWebRequestManager::Update)
        GetPlayerLoopCallbacks().steps[kVeltoWebRequestUpdateStep] = nullptr;
}

namespace
{
    // The module's registration: the URL connection reports to the requests' transports; start-up
    // starts the request manager and serves the frame step "EarlyUpdate/VeltoWebRequestUpdate";
    // clean-up aborts the requests in flight and waits for their steps.
    LayerRegistration s_VeltoWebRequestLayer({"VeltoWebRequest", &InstallWebRequestLayer, &VeltoWebRequestModuleInitialize, &VeltoWebRequestModuleCleanup});
}
