#include "Runtime/Misc/Assets/AssetsLayer.h"

#include "Runtime/Misc/Assets/AsyncOperationScripting.h"
#include "Runtime/Misc/Assets/EndOfFrameCallbacks.h"
#include "Runtime/Misc/Assets/UnusedAssetCollection.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    void (*s_NextAssetsLoopService)(PlayerLoopService service) = nullptr;

    void RunAssetsLoopService(PlayerLoopService service)
    {
        if (service == PlayerLoopService::EndOfFrameCallbacks)
        {
            RunEndOfFrameCallbacks();
            return;
        }
        if (s_NextAssetsLoopService != nullptr)
            s_NextAssetsLoopService(service);
    }

    void CollectUnusedAssetsOfOperation(int) { CollectUnusedAssets(); }

    void MarkInstanceIDForCollection(int32_t instanceID, GenericSlowGarbageCollector& collector)
    {
        collector.MarkInstanceID(instanceID);
    }
}

void InstallAssetsLayer()
{
    LoadingServices loading = GetLoadingServices();
    loading.collectUnusedAssets = &CollectUnusedAssetsOfOperation;
    loading.markInstanceIDUsed = &MarkInstanceIDForCollection;
    loading.invokeCompletionEvent = &InvokeAsyncOperationCompletionEvent;
    InstallLoadingServices(loading);

    PlayerLoopServices loop = GetPlayerLoopServices();
    ChainPlayerLoopService(loop, &RunAssetsLoopService, s_NextAssetsLoopService);
    InstallPlayerLoopServices(loop);
}

namespace
{
    LayerRegistration s_AssetsLayer({"VeltoAssets", &InstallAssetsLayer, nullptr, nullptr});
}
