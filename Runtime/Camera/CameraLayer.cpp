/*
 * Plugs the camera and renderer code into the engine by filling tables of function pointers that
 * the player loop, player, settings, scripting and camera code call through. A static registration
 * at the end hands the install and clean-up functions to the layer registry. Installing copies
 * each current table, overwrites the members owned here and installs the copy, so entries set by
 * other owners survive. The adapters for the render manager look it up on every call and do
 * nothing when there is none, so the hooks may run before it is made or after it is destroyed.
 */
#include "Runtime/Camera/CameraLayer.h"

#include "Runtime/Camera/RenderNodeDrawing.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/FrameTimingManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Misc/Player/PlayerServices.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoServices.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LayerRegistry.h"

// At shutdown: geometry jobs still writing into device memory end before the device goes.
void FinishGraphicsAtShutdown()
{
    // The device is fetched only behind this test, so a shutdown that comes before any device was
    // created ends here.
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
        // Any other kind of BaseRenderer makes the cast yield null and is passed over without an
        // error.
        if (Renderer* component = dynamic_cast<Renderer*>(&renderer))
            component->UpdateTransformInfo();
    }

    // On false the matrix is left unwritten, so a caller has to test the result before reading it.
    // That happens for a renderer that is not a Renderer component and for a component without a
    // game object.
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

    // Hands out the address of the list reached through the manager, not a copy, so the pointer
    // must not be kept past the manager's destruction. It is null while there is no manager.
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

namespace
{
    // ---- Script image effects: a script behaviour with OnRenderImage on a camera's game object ----
    void RenderScriptImageFilter(Object* component, Object* source, Object* destination)
    {
        // The static cast relies on ScriptImageFilter, which pairs this callback with a
        // MonoBehaviour. For a null component nothing runs, and nothing is written to the
        // destination here.
        if (component != nullptr)
            static_cast<MonoBehaviour*>(component)->RenderImageFilter(source, destination);
    }

    // The behaviour's entry in its camera's lists: the stage and the tone-mapping flag by the
    // attributes on its OnRenderImage.
    ImageFilter ScriptImageFilter(MonoBehaviour& behaviour)
    {
        ImageFilter filter;
        filter.component = &behaviour;
        filter.callback = &RenderScriptImageFilter;
        filter.kind = behaviour.ImageFilterKind();
        filter.transformsToLDR = behaviour.ImageFilterTransformsToLDR();
        // The lambda captures nothing and works only on the component it is given; a null
        // component counts as not idle.
        filter.idle = [](Object* component) { return component != nullptr && static_cast<MonoBehaviour*>(component)->GetImageEffectIdle(); };
        return filter;
    }

    // Null when the behaviour has no game object or no camera is found on it; adding and removing
    // both treat that as nothing to do.
    Camera* CameraOfBehaviour(MonoBehaviour& behaviour)
    {
        GameObject* go = behaviour.GetGameObjectPtr();
        return go != nullptr ? go->QueryComponent<Camera>() : nullptr;
    }

    void AddScriptImageEffect(MonoBehaviour& behaviour)
    {
        if (!behaviour.RendersImages())
            return;
        if (Camera* camera = CameraOfBehaviour(behaviour))
            camera->AddImageFilter(ScriptImageFilter(behaviour));
    }

    // The filter is built afresh from the behaviour instead of being remembered from the time it
    // was added. There is no RendersImages test as there is when adding, so a removal request also
    // reaches the camera for a behaviour that was never in its lists.
    void RemoveScriptImageEffect(MonoBehaviour& behaviour)
    {
        if (Camera* camera = CameraOfBehaviour(behaviour))
            camera->RemoveImageFilter(ScriptImageFilter(behaviour));
    }

    // The camera's own look at the behaviours of its game object when it wakes after them.
    void AddImageEffectToCamera(Object& behaviour)
    {
        // This type test is what makes the static cast valid; other behaviours on the game object
        // are skipped.
        if (behaviour.Is(TYPEOF(MonoBehaviour)))
            AddScriptImageEffect(static_cast<MonoBehaviour&>(behaviour));
    }
}

namespace
{
    // ---- The graphics parts of the start and of a scene replacement ---------------------------------
    // The device forgets the state it cached (a scene replacement may have freed what it points at).
    void InvalidateGraphicsState()
    {
        if (IsGfxDeviceCreated())
            GetGfxDevice().InvalidateState();
    }

    // The graphics settings' always-included shaders, loaded before the first scene.
    void ResolveAlwaysIncludedShaders()
    {
        GraphicsSettings* settings = GetGraphicsSettingsPtr();
        if (settings == nullptr)
            return;
        // Only the effect of resolving the id is wanted, so the shader itself is discarded.
        // Entries with instance id 0 are empty and are skipped.
        for (const ShaderRef& shader : settings->GetAlwaysIncludedShaders())
            if (shader.instanceID != 0)
                (void)dynamic_engine_cast<Shader>(ResolveInstanceID(shader.instanceID));
    }

    // The shader defines of the running device's platform.
    void SelectGraphicsTierSettings()
    {
        if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
            settings->SelectPlatformShaderDefines();
    }
}

namespace
{
    // A camera's own intermediate renderers: emptied after it rendered, dropped with the camera.
    void ClearCameraIntermediateRenderersOf(int32_t cameraInstanceID)
    {
        if (PerCameraIntermediateRenderers* map = GetPerCameraIntermediateRenderers())
            ClearCameraIntermediateRenderers(*map, cameraInstanceID, 0);
    }

    void RemoveCameraIntermediateRenderersOf(int32_t cameraInstanceID)
    {
        if (PerCameraIntermediateRenderers* map = GetPerCameraIntermediateRenderers())
            RemoveCameraIntermediateRenderers(*map, cameraInstanceID);
    }
}

void FillCameraServices(CameraServices& camera)
{
    camera.clearCameraIntermediateRenderers = &ClearCameraIntermediateRenderersOf;
    camera.removeCameraIntermediateRenderers = &RemoveCameraIntermediateRenderersOf;
    camera.applyPendingShaderUpdates = &Shader::HandleShaderErrors;
    camera.addImageEffectToCamera = &AddImageEffectToCamera;
    camera.updateRenderers = &UpdateRenderersThroughManager;
    camera.getRendererOfGameObject = &RendererOfGameObject;
    camera.updateRendererBounds = &UpdateRendererBounds;
    camera.getRendererReferenceWorldToLocal = &RendererReferenceWorldToLocal;
    camera.renderGUILayer = &RenderCameraGUILayer;
}

// Player-loop entries go through a registration that carries the owner's name, while the player
// and settings members are plain assignments in which the last writer wins. Nothing takes effect
// until the caller installs the three tables.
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
    player.invalidateGraphicsState = &InvalidateGraphicsState;
    player.resolveAlwaysIncludedShaders = &ResolveAlwaysIncludedShaders;
    player.selectGraphicsTierSettings = &SelectGraphicsTierSettings;
}

void InstallCameraLayer()
{
    CreateCullingGroupList();
    // This is a copy: the changes reach the engine only through InstallCameraServices. Starting
    // from an empty struct instead would wipe the members FillCameraServices does not set.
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
    // Both this hook and the camera services' member of the same name end in AddScriptImageEffect;
    // that one takes any Object and checks its type first, this one is given the MonoBehaviour
    // directly.
    mono.addImageEffectToCamera = &AddScriptImageEffect;
    mono.removeImageEffectFromCamera = &RemoveScriptImageEffect;
    InstallMonoServices(mono);
    // The engine initialises its classes before it installs the layers, so the graphics settings'
    // class initialisation found no render manager hook: the render manager it asks for is made
    // here (once); the settings' class clean-up destroys it.
    CreateRenderManager();
}

namespace
{
    // Empties the renderer scene before the update manager, the culling group list and the render
    // manager go. DestroyRenderManager is also handed out as settings.destroyRenderManager, so it
    // can be reached from either place.
    void CleanupCameraLayer()
    {
        GetRendererScene().Clear();
        ForgetRendererHierarchySystem();
        GetRendererUpdateManager().UnregisterAll();
        DestroyCullingGroupList();
        DestroyRenderManager();
    }

    // Constructed during static initialisation, whose order between source files is not fixed, so
    // it only supplies the name and the functions; the installing itself happens when the layers
    // are installed.
    LayerRegistration s_CameraLayer({"VeltoCamera", &InstallCameraLayer, nullptr, &CleanupCameraLayer});
}
