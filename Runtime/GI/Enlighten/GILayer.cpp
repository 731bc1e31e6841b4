#include "Runtime/GI/Enlighten/GILayer.h"

#include "Platform/GIKit/GeoAllocator.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/Lighting/LightingServices.h"
#include "Runtime/GI/Enlighten/GIDebugOverlay.h"
#include "Runtime/GI/Enlighten/GIManager.h"
#include "Runtime/GI/Enlighten/GIRealtimeLights.h"
#include "Runtime/GI/Enlighten/GISnapshots.h"
#include "Runtime/GI/Enlighten/GIUpdateManager.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderersServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    void GIKitErrorToLog(const char* message, void*)
    {
        PostLogMessage(message, 0, __FILE__, __LINE__, kLogModeError);
    }

    // The render pipeline's answer, as scripts read it from the rendering features (the built-in
    // pipeline's without a scriptable one). Without the managed method, or when it throws, every
    // bake type is supported, as the built-in pipeline supports them all.
    bool GIIsLightmapBakeTypeSupported(int bakeType)
    {
        const CoreScriptingClasses* classes = GetCoreScriptingClasses();
        if (classes == nullptr || classes->supportedRenderingFeatures_IsLightmapBakeTypeSupportedByRef == nullptr)
            return true;
        bool supported = true;
        ScriptingObjectPtr exception = nullptr;
        (void)InvokeIsLightmapBakeTypeSupportedByRef(bakeType, &supported, &exception);
        return exception != nullptr ? true : supported;
    }

    void CleanupGILayer()
    {
        GetGlobalCallbacks().onBeforeDestroyAllObjects.Unregister(&ShutdownGIManager);
        UninstallEnlightenRuntimeUpdateStep();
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
    MeshRenderersServices renderers = GetMeshRenderersServices();
    renderers.isLightmapBakeTypeSupported = &GIIsLightmapBakeTypeSupported;
    InstallMeshRenderersServices(renderers);
    CameraServices camera = GetCameraServices();
    camera.renderGIDebugOverlay = &RenderGIDebugOverlayForCamera;
    InstallCameraServices(camera);
    LightingServices lighting = GetLightingServices();
    lighting.acquireFalloffTable = &AcquireGIFalloffTable;
    lighting.isGIIrradianceRGB9e5 = &IsIrradianceRGB9e5;
    InstallLightingServices(lighting);
    InstallEnlightenRuntimeUpdateStep();
    // At shutdown the engine destroys every object before the modules clean up, and the kit may
    // still be solving into the atlas textures among them. The manager goes first: its teardown
    // waits for the solve, joins the workers and deletes its textures itself.
    GetGlobalCallbacks().onBeforeDestroyAllObjects.Unregister(&ShutdownGIManager);
    (void)GetGlobalCallbacks().onBeforeDestroyAllObjects.Register(&ShutdownGIManager);
}

namespace
{
    LayerRegistration s_GILayer({"VeltoGI", &InstallGILayer, nullptr, &CleanupGILayer});
}
