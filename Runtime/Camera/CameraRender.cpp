// How a culled camera renders: the guards and script callbacks around it, the rendering path it
// uses, the hand-over to its render function, lens flares and "OnRenderObject", the legacy GUI
// layer, the command-buffer events it owns and the clean-up; and the standalone render scripts start.
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderInfo.h"
#include "Runtime/Camera/CameraRenderOldState.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DeviceMatrixUtility.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeDrawing.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Utilities/StringFormat.h"

namespace
{
    // The hide flag a camera carries while its OnPreRender runs.
    const int kHideFlagsWhileRendering = 64;

    // Passes the draw on to the render loop service together with the camera's shadow map cache.
    // If the service or the camera's render loop is absent it draws nothing, and the rest of the
    // render still runs.
    class DefaultRenderFunction final : public Camera::PerformRenderFunction
    {
    public:
        void Perform(Camera& camera, int renderingPath, CullResults& results) override
        {
            const CameraServices& services = GetCameraServices();
            if (services.doRenderLoop != nullptr && camera.GetRenderLoop() != nullptr)
                services.doRenderLoop(*camera.GetRenderLoop(), renderingPath, results, camera.GetShadowMapCache(), false);
        }
    };

    // Yields an empty string for a camera without a game object, so the warnings that format the
    // name with %s get a valid pointer.
    const char* CameraName(const Camera& camera)
    {
        GameObject* go = camera.GetGameObjectPtr();
        return go != nullptr ? go->GetName() : "";
    }

    // The start both renders share: a camera already rendering warns and is refused (the pipeline
    // render words its warning its own way); otherwise the device is inside a frame, the camera is
    // marked rendering and the camera-render callbacks run.
    [[nodiscard]] bool BeginCameraRender(Camera& camera, bool throughPipeline)
    {
        // A refused caller must return without touching the rendering mark, because the mark
        // belongs to the render already in progress.
        if (camera.IsRendering())
        {
            WarningStringObject(Format(throughPipeline ? "Attempting to render from camera '%s' that is current being used for rendering. Create a "
                                                         "copy of the camera (Camera.CopyFrom) if you wish to do this."
                                                       : "Attempting to render from camera '%s' that is currently being used to render. Create a copy "
                                                         "of the camera (Camera.CopyFrom) if you wish to do this.",
                                       CameraName(camera))
                                    .c_str(),
                                camera.GetInstanceID());
            return false;
        }
        GfxDevice& device = GetGfxDevice();
        // A frame that is already open is joined, not nested. RenderFromScript opens its own
        // beforehand and closes it itself, so on that route this does nothing.
        if (!device.GetRenderState().insideFrame)
            device.BeginFrame();
        // The mark is set before the callbacks run, so a callback that tries to render this same
        // camera is refused above.
        camera.SetIsRendering(true);
        GetGlobalCallbacks().onCameraRender.Invoke(camera);
        return true;
    }

    bool IsStereoRender(uint32_t flags)
    {
        return (flags & (kRenderFlagSinglePassStereo | kRenderFlagStereoInstancing | kRenderFlagStereoMultiview)) != 0;
    }
}

// Remembers what a global texture property holds now, so that Restore can put it back after
// another camera has overwritten it. A property without a value leaves present false.
void CameraSavedGlobalTexture::Save(const char* name)
{
    ShaderPassContext* context = GetGlobalPassContext();
    if (context == nullptr || !IsShaderPropertyNameRegistryCreated())
        return;
    names = ShaderTexturePropertyNames(ShaderPropertyNameToID(name));
    if (names.name == -1)
        return;
    const int index = context->properties.FindPropertyIndex(names.name, kShaderPropertyTexture);
    present = index >= 0;
    // The whole record is copied, because the entry in the global sheet can be overwritten before
    // Restore runs.
    if (present)
        record = *context->properties.GetTextureValue(index);
}

// Writes back what Save found. If Save found no value, the property keeps whatever it holds now.
void CameraSavedGlobalTexture::Restore() const
{
    ShaderPassContext* context = GetGlobalPassContext();
    if (present && context != nullptr)
        context->properties.SetTextureRecord(names, record);
}

// Takes a snapshot of the device and of the current camera, so that a render started by a script
// in the middle of another one can be undone. RenderFromScript calls it before opening its own
// camera stack scope, so the camera and stack state recorded are the caller's.
void CameraRenderOldState::Save(GfxDevice& device)
{
    viewport = device.GetViewport();
    scissorEnabled = device.IsScissorEnabled();
    scissor = device.GetScissorRect();
    const CameraServices& services = GetCameraServices();
    activeRenderTexture = services.getActiveRenderTexture != nullptr ? services.getActiveRenderTexture() : 0;
    sRGBWrite = device.GetSRGBWrite();
    if (RenderManager* manager = GetRenderManager())
    {
        currentCamera = manager->GetCurrentCamera();
        currentStackState = manager->GetCurrentStackState();
    }
    view = device.GetViewMatrix();
    world = device.GetWorldMatrix();
    projection = device.GetProjectionMatrix();
    depthTexture.Save("_CameraDepthTexture");
    depthNormalsTexture.Save("_CameraDepthNormalsTexture");
}

// Order matters here: the earlier camera's set-up runs first, and the exact saved values are
// written after it, so they win over anything that set-up changes on the device.
void CameraRenderOldState::Restore(GfxDevice& device)
{
    if (RenderManager* manager = GetRenderManager())
        manager->SetCurrentCamera(currentCamera, currentStackState);
    // With no earlier camera there is nothing to set up again, and just the raw device values
    // below are put back.
    if (currentCamera != nullptr)
        if (ShaderPassContext* context = GetGlobalPassContext())
            currentCamera->SetupRenderDefault(*context, 0);
    const CameraServices& services = GetCameraServices();
    if (services.setActiveRenderTexture != nullptr)
        services.setActiveRenderTexture(activeRenderTexture);
    device.SetSRGBWrite(sRGBWrite);
    // The viewport and scissor follow the render target change, so the saved rectangles are the
    // last ones written.
    device.SetViewport(viewport);
    // The saved rectangle matters only if the scissor test was on; otherwise the test is switched
    // off and the rectangle is ignored.
    if (scissorEnabled)
        device.SetScissorRect(scissor);
    else
        device.DisableScissor();
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    // Runs once the three matrices are back, so it works from the restored values and not from
    // those of the render that just ended.
    UpdateDeviceCameraClipPlanes(device);
    depthTexture.Restore();
    depthNormalsTexture.Restore();
}

// One shared instance is enough because the function object holds no state. It is created on the
// first call and deliberately not deleted here, so the reference stays valid for callers that run
// during shutdown.
Camera::PerformRenderFunction& Camera::DefaultPerformRenderFunction()
{
    static DefaultRenderFunction* function = new DefaultRenderFunction();
    return *function;
}

// Turns the camera's setting into a path the device and the projection can support. Paths 2 and 3
// fall back to 1 if any requirement fails: for example, a camera set to 3 on a capable device
// still gets 1 when it is orthographic.
int Camera::CalculateRenderingPath() const
{
    int path = m_RenderingPath;
    // -1 means the camera has no choice of its own and takes the one of the active graphics tier.
    if (path == -1)
    {
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        const int tier = GetGraphicsCaps().activeTier;
        // The conditional covers the whole chain of tests: tiers 0 to 2 read the settings, while
        // missing settings or a tier such as 3 give path 1.
        path = settings != nullptr && tier >= 0 && tier < 3 ? settings->GetTierSettings(tier).renderingPath : 1;
    }
    // Other values have no requirements to check and go back unchanged, so 0 stays 0.
    if (path != 2 && path != 3)
        return path;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!(path == 2 ? caps.hasPrePassRenderLoop : caps.hasDeferredRenderLoop))
        return 1;
    if (m_Orthographic)
        return 1;
    // An oblique near plane.
    const Matrix4x4f& projection = GetProjectionMatrix();
    // In an ordinary perspective matrix clip depth does not depend on view x or y, so both entries
    // are exactly 0. A tilted near plane makes at least one of them nonzero, and the path becomes
    // 1.
    if (projection.Get(2, 0) != 0.0f || projection.Get(2, 1) != 0.0f)
        return 1;
    return path;
}

// The flag overrides even a missing game object. RenderFromScript sets it, which lets a script
// render a disabled camera. Render asks again after each round of callbacks, since a script may
// have disabled or deactivated the camera meanwhile.
bool Camera::IsEnabledForRender(uint32_t flags) const
{
    if ((flags & kRenderFlagEvenWhenDisabled) != 0)
        return true;
    GameObject* go = GetGameObjectPtr();
    return GetEnabled() && go != nullptr && go->IsActiveInHierarchy();
}

void Camera::ExecuteCommandBuffers(int event, ShaderPassContext& passContext, RenderNodeQueue& queue)
{
    // Three events also have native callbacks: event 10 runs kind 1, event 17 kind 2 and event 16
    // kind 0. Any other event, such as 24, gives -1 and goes straight to the command buffers.
    const int kind = event == 10 ? 1 : event == 17 ? 2 : event == 16 ? 0 : -1;
    if (kind >= 0)
    {
        // A callback may remove itself or others: run over a copy.
        const std::vector<RenderCallback> callbacks = m_RenderCallbacks;
        for (const RenderCallback& callback : callbacks)
            if (callback.kind == kind && callback.function != nullptr)
                callback.function(*this, callback.userData);
    }
    // The event indexes m_CommandBuffers below, so it has to lie in the array's range. The native
    // callbacks above have already run by then and do not depend on this test.
    if (event < 0 || event >= kCameraEventCount)
        return;
    const CameraServices& services = GetCameraServices();
    if (services.executeCommandBuffer == nullptr)
        return;
    // The list is copied so that the loop stays valid if executing a buffer adds or removes
    // entries for this event.
    const std::vector<CameraCommandBuffer> buffers = m_CommandBuffers[event];
    for (const CameraCommandBuffer& entry : buffers)
        if (entry.buffer != nullptr)
            services.executeCommandBuffer(*entry.buffer, passContext, &queue, GetInstanceID());
}

// The order is fixed: event 23, the flares, the caller's callback, event 24, then the
// "OnRenderObject" callbacks. Render wraps the call in the stereo state it needs.
void Camera::RenderFlaresAndObjects(ShaderPassContext& passContext, uint32_t flags, void (*postFlareCallback)(Camera&))
{
    const CameraServices& services = GetCameraServices();
    RenderNodeQueue queue(kMemTempAlloc);
    ExecuteCommandBuffers(23, passContext, queue);
    if (services.renderFlareLayer != nullptr)
    {
        GfxDevice& device = GetGfxDevice();
        if (IsStereoRender(flags))
        {
            // The active eye is device state shared with later drawing, so it is put back after
            // both eyes have been drawn.
            const int previousEye = device.GetStereoActiveEye();
            for (int eye = 0; eye < 2; ++eye)
            {
                // The device takes a bit mask here but a plain index for the matrix: eye 0 is mask
                // 1, eye 1 is mask 2.
                device.SetStereoActiveEye(1 << eye);
                services.renderFlareLayer(*this, device.GetStereoMatrix(eye, 1));
            }
            device.SetStereoActiveEye(previousEye);
        }
        else
            services.renderFlareLayer(*this, GetWorldToCameraMatrix());
    }
    if (postFlareCallback != nullptr)
        postFlareCallback(*this);
    ExecuteCommandBuffers(24, passContext, queue);
    if (RenderManager* manager = GetRenderManager())
        manager->InvokeOnRenderObjectCallbacks();
}

// Sets up its own stereo state, because the callers have ended theirs or had none. The service is
// tested first, so set-up and end stay paired on every route.
void Camera::RenderGUILayer(ShaderPassContext& passContext, uint32_t flags)
{
    const CameraServices& services = GetCameraServices();
    if (services.renderGUILayer == nullptr)
        return;
    SetupStereoState(passContext, flags);
    services.renderGUILayer(*this, passContext);
    EndStereoState(passContext);
}

// Gives back what one render took. Render calls it after waiting for the jobs of the cull results,
// so no such job is still running when the resources go.
void Camera::CleanupAfterRender()
{
    const CameraServices& services = GetCameraServices();
    // The camera's own command buffers give back what their executions kept.
    if (services.releaseCommandBufferResources != nullptr)
        for (const std::vector<CameraCommandBuffer>& list : m_CommandBuffers)
            for (const CameraCommandBuffer& entry : list)
                if (entry.buffer != nullptr)
                    services.releaseCommandBufferResources(*entry.buffer);
    if (m_RenderLoop != nullptr && services.releaseRenderLoopContext != nullptr)
        services.releaseRenderLoopContext(*m_RenderLoop);
    // The depth and depth-normals textures go back to the temporary pool.
    for (int32_t* texture : {&m_DepthTexture, &m_DepthNormalsTexture})
    {
        // A handle of 0 means no texture was made. The loop goes through pointers so that the zero
        // written afterwards lands in the member, and the next clean-up cannot release the same
        // texture twice.
        if (*texture != 0 && services.releaseTemporaryRenderTexture != nullptr)
            services.releaseTemporaryRenderTexture(*texture);
        *texture = 0;
    }
    // Without a VR device no render is stereo: the shadow maps go back every time.
    if (m_ShadowMapCache != nullptr && services.clearShadowMapCache != nullptr)
        services.clearShadowMapCache(m_ShadowMapCache);
}

// Draws the camera from finished cull results. Script callbacks run at several points and may
// change or disable the camera, so validity and enabled state are tested again after them instead
// of being kept from the start.
void Camera::Render(CullResults& results, ShaderPassContext& passContext, uint32_t flags, PerformRenderFunction& renderFunction,
                    void (*postFlareCallback)(Camera&))
{
    if (!IsValidToRender() || results.cullingDone == 0)
        return;
    if (!BeginCameraRender(*this, false))
        return;
    const CameraServices& services = GetCameraServices();

    if ((flags & kRenderFlagNoScriptCallbacks) == 0)
    {
        RendererScene& scene = GetRendererScene();
        // The lock is held across the pre-render callbacks. A return added before the matching
        // Unlock would leave the scene locked.
        scene.Lock();
        const int hideFlags = GetHideFlags();
        // The bit is taken away later only if it was added here: hide flags of 1 become 65 and go
        // back to 1, while 65 stays 65.
        const bool hadFlag = (hideFlags & kHideFlagsWhileRendering) != 0;
        if (!hadFlag)
            SetHideFlags(hideFlags | kHideFlagsWhileRendering);
        const int32_t targetBefore = m_CurrentTargetTexture;
        if (GameObject* go = GetGameObjectPtr())
            go->SendEngineMessage(kOnPreRenderMessage);
        // OnPreRender may have given the camera another target, and the viewport worked out for
        // the old one would no longer fit.
        if (m_CurrentTargetTexture != targetBefore)
            SetupViewport();
        if (services.invokeManagedPreRender != nullptr)
            services.invokeManagedPreRender(*this);
        // The flags are read afresh instead of writing back the earlier value, so other bits
        // changed by the callbacks survive.
        if (!hadFlag)
            SetHideFlags(GetHideFlags() & ~kHideFlagsWhileRendering);
        scene.Unlock();
    }

    if (!IsValidToRender() || !IsEnabledForRender(flags))
    {
        WarningStringObject(Format("After executing OnPreRender callback, Camera '%s' is no longer valid to use for rendering.", CameraName(*this)).c_str(),
                            GetInstanceID());
        // The mark must go before leaving, or BeginCameraRender would refuse every later render of
        // this camera.
        m_IsRendering = false;
        return;
    }

    // Built after OnPreRender, so a camera moved by its script passes its new matrix to the
    // will-render callbacks. The update that follows then runs on whatever those callbacks left
    // behind.
    const CameraRenderInfo info = CameraRenderInfo::FromCamera(*this, GetWorldToCameraMatrix());
    InvokeWillRenderCallbacks(results.willRenderLists, info);
    UpdateRenderersAndLights();

    m_CurrentTargetTexture = m_TargetTexture;
    SharedSceneRenderData* shared = CullResults::GetOrCreateSharedSceneRenderData(results);
    (void)shared;

    // Comes before SetupRender, so the main draw starts from a fresh set-up and not from the state
    // left by the depth textures.
    if (services.renderDepthTextures != nullptr)
        services.renderDepthTextures(*this, results, passContext);

    RenderManager* manager = GetRenderManager();
    CameraStackRenderingState* stackState = manager != nullptr ? manager->GetCurrentStackState() : nullptr;
    // Inside a camera stack the draw goes to the stack's target. This has to be settled before
    // SetupRender, which prepares the camera for drawing.
    if (stackState != nullptr)
        m_CurrentTargetTexture = GetCurrentStackTarget(*stackState);

    SetupRender(passContext, GetDefaultRenderingParams(), flags);

    // Failing here skips the main draw but does not return, so the mark is still cleared and the
    // clean-up still runs.
    if (IsValidToRender())
    {
        if (m_RenderLoop != nullptr && services.createRenderLoopContext != nullptr)
            services.createRenderLoopContext(*m_RenderLoop, *this, results);
        SetupStereoState(passContext, flags);
        // A camera that clears depth or nothing expects the earlier picture beneath it. A stack's
        // intermediate target does not hold that picture yet when the first camera starts, so it
        // is copied in. Later cameras find the first one's output already there.
        if (stackState != nullptr && stackState->targetType != kStackTargetOwn && stackState->targetType != kStackTargetBackBuffer &&
            stackState->firstCamera == this && (m_ClearFlags == kCameraClearDepth || m_ClearFlags == kCameraClearNothing))
            CopyStackPreviousContents(*this);

        // Uses the path stored with the cull results instead of calculating it again, so drawing
        // and culling agree even if a callback changed the camera's setting.
        renderFunction.Perform(*this, results.renderingPath, results);

        // OnPostRender runs while the stereo state is still set and the camera is still marked
        // rendering, so a script calling for this camera's render again from here is refused.
        if ((flags & kRenderFlagNoScriptCallbacks) == 0)
        {
            if (GameObject* go = GetGameObjectPtr())
                go->SendEngineMessage(kOnPostRenderMessage);
            if (services.invokeManagedPostRender != nullptr)
                services.invokeManagedPostRender(*this);
        }
        if (services.renderGIDebugOverlay != nullptr)
            services.renderGIDebugOverlay(*this);
        EndStereoState(passContext);
        GetGfxDevice().SetBackfaceMode(false);
        if (services.applyPendingShaderUpdates != nullptr)
            services.applyPendingShaderUpdates();
    }

    if (IsEnabledForRender(flags))
    {
        SetupStereoState(passContext, flags);
        // With a replacement shader this leaves out not just the flares but also events 23 and 24
        // and the "OnRenderObject" callbacks, since they all sit in the same method.
        if (results.replacementShader == 0)
            RenderFlaresAndObjects(passContext, flags, postFlareCallback);
        // The temporary pool's stereo mode stays 0: no render is stereo without a VR device.
        if (m_RenderLoop != nullptr && services.renderFinalImageFilters != nullptr)
            services.renderFinalImageFilters(*m_RenderLoop);
        EndStereoState(passContext);
    }

    // Only the stereo render draws through a stack target of its own.
    m_CurrentTargetTexture = m_TargetTexture;
    // The GUI layer and event 20 run after this point, with the camera back on its own target and
    // no longer marked rendering.
    m_IsRendering = false;

    if (IsEnabledForRender(flags))
    {
        if ((flags & kRenderFlagNoScriptCallbacks) == 0)
            RenderGUILayer(passContext, flags);
        RenderNodeQueue queue(kMemTempAlloc);
        ExecuteCommandBuffers(20, passContext, queue);
    }

    // Jobs may still be reading the cull results. They have to finish before the clean-up, and
    // before RenderFromScript deletes the results once this method returns.
    results.WaitForAllJobs();
    CleanupAfterRender();
}

void Camera::RenderDefault(CullResults& results, ShaderPassContext& passContext, uint32_t flags)
{
    Render(results, passContext, flags, DefaultPerformRenderFunction());
}

// Takes no cull results, as the culling and drawing are left to the render pipeline service. The
// camera mark, the GUI layer and event 20 are still handled here.
void Camera::RenderWithPipeline(uint32_t flags)
{
    (void)flags;
    if (!IsValidToRender())
        return;
    if (!BeginCameraRender(*this, true))
        return;
    // The camera-render callbacks have run since the first test and may have made the camera
    // unusable.
    if (!IsValidToRender())
    {
        WarningStringObject(Format("After executing OnPreRender callback, camera '%s' is no longer valid to use for rendering.", CameraName(*this)).c_str(),
                            GetInstanceID());
        m_IsRendering = false;
        return;
    }
    UpdateRenderersAndLights();
    const CameraServices& services = GetCameraServices();
    if (services.renderWithRenderPipeline != nullptr)
        services.renderWithRenderPipeline(*this);
    m_CurrentTargetTexture = m_TargetTexture;
    m_IsRendering = false;
    ShaderPassContext* context = GetGlobalPassContext();
    if (context != nullptr)
    {
        RenderGUILayer(*context, 0);
        RenderNodeQueue queue(kMemTempAlloc);
        ExecuteCommandBuffers(20, *context, queue);
    }
}

// Renders one camera outside the normal camera loop: saves the device state, opens a stack for
// this camera alone, culls and renders it or hands it to the pipeline, then puts the state back.
void Camera::RenderFromScript(uint32_t flags, int32_t replacementShader, int32_t replacementTag)
{
    // This guard spans the whole call, including the callbacks that run before the camera is
    // marked rendering, so a nested request from one of them ends silently. Each later exit has to
    // clear it.
    if (m_IsStandaloneRendering)
        return;
    m_IsStandaloneRendering = true;

    UpdateRenderersAndLights();
    const CameraServices& services = GetCameraServices();
    if (m_CameraKind != 4)
    {
        if (services.invokeCanvasRenderHooks != nullptr)
            services.invokeCanvasRenderHooks();
        GetGlobalCallbacks().onCameraRenderRequested.Invoke(*this);
    }

    GfxDevice& device = GetGfxDevice();
    CameraRenderOldState oldState;
    // The same flag decides the Restore at the end, so the two must stay under the same condition.
    if ((flags & kRenderFlagKeepDeviceState) == 0)
        oldState.Save(device);

    {
        // The scope ends at the closing brace, before the old state is restored, so Restore has
        // the last word on the current camera and stack.
        SingleCameraStackScope stackScope(*this);
        if (m_ImplicitAspect)
            ResetAspect();

        // Remembers who opened the frame. When called from inside a running frame, the frame is
        // left open for its owner to end.
        const bool beganFrame = !device.GetRenderState().insideFrame;
        if (beganFrame)
            device.BeginFrame();
        if (!device.IsValidState())
        {
            if (beganFrame)
                device.EndFrame();
            m_IsStandaloneRendering = false;
            return;
        }
        UpdateVelocity();

        if (services.isRenderPipelineActive != nullptr && services.isRenderPipelineActive())
            RenderWithPipeline(flags | kRenderFlagEvenWhenDisabled);
        else if (ShaderPassContext* passContext = GetGlobalPassContext())
        {
            // The results live just for this render: they are filled by the culling, read by
            // Render and deleted right after it. Culling comes before OnPreRender, so a move made
            // in that callback does not change what was culled.
            CullResults* results = VELTO_NEW(CullResults, kMemTempJobAlloc);
            CullForRender(replacementShader, replacementTag, *results);
            uint32_t renderFlags = flags | kRenderFlagEvenWhenDisabled;
            // A replacement shader also turns off OnPreRender, OnPostRender and the GUI layer,
            // which Render puts behind this flag.
            if (replacementShader != 0)
                renderFlags |= kRenderFlagNoScriptCallbacks;
            Render(*results, *passContext, renderFlags, DefaultPerformRenderFunction());
            DeleteCullingResults(results);
            if (services.clearCameraIntermediateRenderers != nullptr)
                services.clearCameraIntermediateRenderers(GetInstanceID());
        }
        if (beganFrame)
            device.EndFrame();
    }
    if ((flags & kRenderFlagKeepDeviceState) == 0)
        oldState.Restore(device);
    m_IsStandaloneRendering = false;
}
