#include "Runtime/Camera/CameraLayer.h"

#include "Runtime/Camera/RenderNodeDrawing.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/FrameTimingManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Misc/Player/PlayerServices.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/Mono/MonoServices.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LayerRegistry.h"

// At shutdown: geometry jobs still writing into device memory end before the device goes.
void FinishGraphicsAtShutdown()
{
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    device.WaitForPendingGeometryJobs();
    device.FinishRendering();
}

namespace
{
    BaseRenderer* RendererOfGameObject(GameObject& gameObject) { return FindRendererOfGameObject(gameObject); }

    // Only the renderer components of game objects come through these members.
    void UpdateRendererBounds(BaseRenderer& renderer)
    {
        if (Renderer* component = dynamic_cast<Renderer*>(&renderer))
            component->UpdateTransformInfo();
    }

    bool RendererReferenceWorldToLocal(BaseRenderer& renderer, Matrix4x4f& worldToLocal)
    {
        Renderer* component = dynamic_cast<Renderer*>(&renderer);
        if (component == nullptr || component->GetGameObjectPtr() == nullptr)
            return false;
        worldToLocal = component->GetSourceTransform().GetWorldToLocalMatrix();
        return true;
    }

    void ClearRenderManagerState()
    {
        if (RenderManager* manager = GetRenderManager())
            manager->ClearState();
    }

    void RenderFrameTextureCameras()
    {
        if (RenderManager* manager = GetRenderManager())
            manager->RenderTextureCameras();
    }

    void RenderFrameDisplayCameras(int displayIndex)
    {
        if (RenderManager* manager = GetRenderManager())
            manager->RenderDisplayCameras(displayIndex, nullptr);
    }

    List<Behaviour>* OnRenderObjectList()
    {
        RenderManager* manager = GetRenderManager();
        return manager != nullptr ? &manager->GetRenderObjectBehaviours() : nullptr;
    }

    void BatchModeFrame()
    {
        if (RenderManager* manager = GetRenderManager())
            manager->ClearIntermediateRenderersInBatchMode();
    }
}

void FillCameraServices(CameraServices& camera)
{
    camera.updateRenderers = &UpdateRenderersThroughManager;
    camera.getRendererOfGameObject = &RendererOfGameObject;
    camera.updateRendererBounds = &UpdateRendererBounds;
    camera.getRendererReferenceWorldToLocal = &RendererReferenceWorldToLocal;
}

void FillCameraLayer(PlayerLoopServices& loop, PlayerServices& player, SettingsServices& settings)
{
    settings.createRenderManager = &CreateRenderManager;
    settings.destroyRenderManager = &DestroyRenderManager;
    (void)RegisterPlayerLoopService(loop, PlayerLoopService::PrepareCamerasForFrame, "VeltoCamera", &PrepareCamerasForFrame);
    (void)RegisterPlayerLoopService(loop, PlayerLoopService::BatchModeFrame, "VeltoCamera", &BatchModeFrame);
    player.clearRenderManagerState = &ClearRenderManagerState;
    player.prepareFrameRendering = &RenderFrameTextureCameras;
    player.renderDisplayCameras = &RenderFrameDisplayCameras;
    // A second owner is reported by the registration.
    (void)RegisterPlayerLoopService(loop, PlayerLoopService::AdvanceRendererFrame, "VeltoCamera", &RendererUpdateManagerTimeStep);
    (void)RegisterPlayerLoopService(loop, PlayerLoopService::UpdateAllRenderers, "VeltoCamera", &UpdateRenderersAndLights);
    player.updateRenderersAndLights = &UpdateRenderersAndLights;
    (void)RegisterPlayerLoopService(loop, PlayerLoopService::RendererNotifyInvisible, "VeltoCamera", &RendererSceneNotifyInvisible);
    (void)RegisterPlayerLoopService(loop, PlayerLoopService::ClearImmediateRenderers, "VeltoCamera", &RendererSceneClearIntermediateRenderers);
    player.finishGraphics = &FinishGraphicsAtShutdown;
    player.createFrameManagers = &CreateFrameManagers;
}

void InstallCameraLayer()
{
    CreateCullingGroupList();
    CameraServices camera = GetCameraServices();
    FillCameraServices(camera);
    InstallCameraServices(camera);
    PlayerLoopServices loop = GetPlayerLoopServices();
    PlayerServices player = GetPlayerServices();
    SettingsServices settings = GetSettingsServices();
    FillCameraLayer(loop, player, settings);
    InstallPlayerLoopServices(loop);
    InstallPlayerServices(player);
    InstallSettingsServices(settings);
    MonoServices mono = GetMonoServices();
    mono.getOnRenderObjectList = &OnRenderObjectList;
    InstallMonoServices(mono);
    // The engine initialises its classes before it installs the layers, so the graphics settings'
    // class initialisation found no render manager hook: the render manager it asks for is made
    // here (once); the settings' class clean-up destroys it.
    CreateRenderManager();
}

namespace
{
    void CleanupCameraLayer()
    {
        GetRendererScene().Clear();
        ForgetRendererHierarchySystem();
        GetRendererUpdateManager().UnregisterAll();
        DestroyCullingGroupList();
        DestroyRenderManager();
    }

    LayerRegistration s_CameraLayer({"VeltoCamera", &InstallCameraLayer, nullptr, &CleanupCameraLayer});
}
