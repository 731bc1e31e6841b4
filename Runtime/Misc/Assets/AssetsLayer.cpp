#include "Runtime/Misc/Assets/AssetsLayer.h"

#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/Misc/Assets/AssetsServices.h"
#include "Runtime/Misc/Assets/AsyncOperationScripting.h"
#include "Runtime/Misc/Assets/EndOfFrameCallbacks.h"
#include "Runtime/Misc/Assets/UnusedAssetCollection.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    // The graphics device's end-of-frame work (a function and its data) as a queued callback.
    class GfxEndOfFrameWork final : public EndOfFrameCallback
    {
    public:
        GfxEndOfFrameWork(void (*run)(void*), void* data) : m_Run(run), m_Data(data) {}
        void Run() override
        {
            void (*run)(void*) = m_Run;
            void* data = m_Data;
            GfxEndOfFrameWork* self = this;
            VELTO_DELETE(self, kMemGfxDevice);
            run(data);
        }

    private:
        void (*m_Run)(void*);
        void* m_Data;
    };

    void QueueGfxEndOfFrameWork(void (*run)(void*), void* data, bool nextFrame)
    {
        QueueEndOfFrameCallback(VELTO_NEW(GfxEndOfFrameWork, kMemGfxDevice, run, data), nextFrame);
    }

    void CollectUnusedAssetsOfOperation(int) { CollectUnusedAssets(); }

    void MarkInstanceIDForCollection(int32_t instanceID, GenericSlowGarbageCollector& collector)
    {
        collector.MarkInstanceID(instanceID);
    }

    // The script component's side of the collection: a script object's disable call before it is
    // unloaded, its script asset, and the coroutines' enumerators as roots of the managed walk (an
    // asset only a suspended coroutine holds stays loaded).
    MonoBehaviour& AsBehaviour(Object& object) { return static_cast<MonoBehaviour&>(object); }
    void DisableScriptForCollection(Object& behaviour) { (void)AsBehaviour(behaviour).CallOnDisable(); }  // unloaded either way
    int32_t ScriptAssetIDForCollection(Object& behaviour) { return AsBehaviour(behaviour).GetScriptInstanceID(); }
    void VisitCoroutinesForCollection(Object& behaviour, void (*visit)(ScriptingObjectPtr object, void* state), void* state)
    {
        AsBehaviour(behaviour).VisitCoroutineEnumerators(visit, state);
    }
}

void InstallAssetsLayer()
{
    LoadingServices loading = GetLoadingServices();
    loading.collectUnusedAssets = &CollectUnusedAssetsOfOperation;
    loading.markInstanceIDUsed = &MarkInstanceIDForCollection;
    loading.invokeCompletionEvent = &InvokeAsyncOperationCompletionEvent;
    InstallLoadingServices(loading);

    AssetsServices assets = GetAssetsServices();
    assets.disableScript = &DisableScriptForCollection;
    assets.getScriptAssetID = &ScriptAssetIDForCollection;
    assets.visitHeldManagedObjects = &VisitCoroutinesForCollection;
    InstallAssetsServices(assets);

    GfxDeviceServices gfx = GetGfxDeviceServices();
    gfx.queueEndOfFrameCallback = &QueueGfxEndOfFrameWork;
    InstallGfxDeviceServices(gfx);

    PlayerLoopServices loop = GetPlayerLoopServices();
    // A second owner is reported by the registration.
    (void)RegisterPlayerLoopService(loop, PlayerLoopService::EndOfFrameCallbacks, "VeltoAssets", &RunEndOfFrameCallbacks);
    InstallPlayerLoopServices(loop);
}

namespace
{
    LayerRegistration s_AssetsLayer({"VeltoAssets", &InstallAssetsLayer, nullptr, nullptr});
}
