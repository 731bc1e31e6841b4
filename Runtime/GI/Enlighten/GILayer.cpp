#include "Runtime/GI/Enlighten/GILayer.h"

#include "Platform/GIKit/GeoAllocator.h"
#include "Runtime/GI/Enlighten/GIManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    void GIKitErrorToLog(const char* message, void*)
    {
        PostLogMessage(message, 0, __FILE__, __LINE__, kLogModeError);
    }

    void CleanupGILayer()
    {
        ShutdownGIManager();
        Geo::SetErrorHandler(nullptr, nullptr);
    }
}

void InstallGILayer()
{
    Geo::SetErrorHandler(&GIKitErrorToLog, nullptr);
    InstallGIManager();
    LoadingServices services = GetLoadingServices();
    services.getRealtimeGI = &GetGISceneLoadingHook;
    services.isRealtimeGIEnabled = &IsSceneRealtimeGIEnabled;
    InstallLoadingServices(services);
}

namespace
{
    LayerRegistration s_GILayer({"VeltoGI", &InstallGILayer, nullptr, &CleanupGILayer});
}
