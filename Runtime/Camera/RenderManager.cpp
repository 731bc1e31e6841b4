/*
 * Keeps cameras as instance ids in two lists, placed by depth when added, and turns ids into
 * pointers at the point of use, so a destroyed camera resolves to null and is skipped. A display
 * or texture pass goes to the render pipeline when one is active; otherwise RenderCameras groups
 * the list into stacks, then culls and draws camera by camera. While RenderCameras runs, AddCamera
 * and RemoveCamera only queue ids, and ProcessPendingCameras replays them once the flag is down.
 * Projectors, OnRenderObject behaviours and the motion-vector bookkeeping hang off the same single
 * instance.
 */
#include "Runtime/Camera/RenderManager.h"

#include <algorithm>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"

namespace
{
    RenderManager* s_RenderManager = nullptr;

    // Id 0 means no camera and skips the lookup.
    Camera* ResolveCamera(int32_t instanceID)
    {
        return instanceID != 0 ? static_cast<Camera*>(PPtrResolveInstanceID(instanceID, TYPEOF(Camera))) : nullptr;
    }

    // The id is taken by value, so it cannot refer to a list element that the removal frees. An
    // absent id is a no-op.
    void RemoveAll(RenderManager::CameraList& list, int32_t id) { list.remove(id); }

    // Keeps list order and drops ids that no longer resolve. The result is a snapshot: later list
    // edits do not disturb a loop over it.
    std::vector<Camera*> ResolveAll(const RenderManager::CameraList& list)
    {
        std::vector<Camera*> cameras;
        for (int32_t id : list)
            if (Camera* camera = ResolveCamera(id))
                cameras.push_back(camera);
        return cameras;
    }

    // Works from the id, not a pointer, because it also runs for cameras destroyed during their
    // own culling.
    void ClearIntermediateRenderersOf(int32_t cameraID)
    {
        const CameraServices& services = GetCameraServices();
        if (services.clearCameraIntermediateRenderers != nullptr)
            services.clearCameraIntermediateRenderers(cameraID);
    }

    // Only display 0 exists on this platform.
    bool IsDisplayActive(int display) { return display == 0; }
}

RenderManager* GetRenderManager() { return s_RenderManager; }

void CreateRenderManager()
{
    // The constructor stores the instance in s_RenderManager, so the result of new need not be
    // kept. A second call does nothing.
    if (s_RenderManager == nullptr)
        new RenderManager();
}

void DestroyRenderManager() { delete s_RenderManager; }

RenderManager::RenderManager() { s_RenderManager = this; }

RenderManager::~RenderManager()
{
    m_RenderObjectBehaviours.clear();
    m_Projectors.clear();
    // The check keeps the global pointer intact if it already names another instance.
    if (s_RenderManager == this)
        s_RenderManager = nullptr;
}

// ---- Camera lists -----------------------------------------------------------------------------------------

void RenderManager::AddCamera(Camera& camera)
{
    const int32_t id = camera.GetInstanceID();
    if (m_InsideRendering)
    {
        // The latest request wins: each of the two methods takes the id off the opposite queue, so
        // an id never waits in both.
        RemoveAll(m_PendingRemoves, id);
        m_PendingAdds.push_back(id);
        return;
    }
    // Removing the id everywhere first makes a repeated add a move: a camera whose depth or target
    // texture changed lands in the right list and place, and never appears twice.
    RemoveAll(m_PendingAdds, id);
    RemoveAll(m_PendingRemoves, id);
    RemoveAll(m_OnscreenCameras, id);
    RemoveAll(m_OffscreenCameras, id);

    CameraList& target = camera.GetTargetTextureID() != 0 ? m_OffscreenCameras : m_OnscreenCameras;
    const float depth = camera.GetDepth();
    // Inserts before the first camera with a greater depth, so equal depths keep the order of
    // adding. With depths 0, 1, 2, a new camera of depth 1 goes between the old 1 and the 2.
    // Unresolvable ids are stepped over.
    CameraList::iterator it = target.begin();
    for (; it != target.end(); ++it)
    {
        const Camera* other = ResolveCamera(*it);
        // A NaN depth compares greater than nothing.
        if (other != nullptr && other->GetDepth() > depth)
            break;
    }
    target.insert(it, id);
}

void RenderManager::RemoveCamera(Camera* camera)
{
    const int32_t id = camera != nullptr ? camera->GetInstanceID() : 0;
    RemoveAll(m_PendingAdds, id);
    RemoveAll(m_PendingRemoves, id);
    if (m_InsideRendering)
    {
        m_PendingRemoves.push_back(id);
        return;
    }
    RemoveAll(m_OnscreenCameras, id);
    RemoveAll(m_OffscreenCameras, id);
    // Runs after the id has left the lists, so the fallback cannot pick the removed camera. The
    // front on-screen camera takes over, or id 0 when there is none.
    if (camera == GetCurrentCamera())
        m_CurrentCamera = m_OnscreenCameras.empty() ? 0 : m_OnscreenCameras.front();
}

void RenderManager::ProcessPendingCameras()
{
    // Works on a copy because RemoveCamera and AddCamera edit the pending lists themselves.
    // m_InsideRendering must already be false, or both calls would queue the ids again instead of
    // applying them.
    const CameraList removes = m_PendingRemoves;
    m_PendingRemoves.clear();
    for (int32_t id : removes)
    {
        Camera* camera = ResolveCamera(id);
        if (camera != nullptr)
            RemoveCamera(camera);
        else
        {
            // A destroyed camera leaves only its ids behind; the current camera may still fall back.
            RemoveAll(m_OnscreenCameras, id);
            RemoveAll(m_OffscreenCameras, id);
            if (GetCurrentCamera() == nullptr)
                m_CurrentCamera = m_OnscreenCameras.empty() ? 0 : m_OnscreenCameras.front();
        }
    }
    const CameraList adds = m_PendingAdds;
    m_PendingAdds.clear();
    for (int32_t id : adds)
        if (Camera* camera = ResolveCamera(id))
            AddCamera(*camera);
}

std::vector<Camera*> RenderManager::GetAllCameras() const
{
    std::vector<Camera*> cameras = ResolveAll(m_OnscreenCameras);
    const std::vector<Camera*> offscreen = ResolveAll(m_OffscreenCameras);
    cameras.insert(cameras.end(), offscreen.begin(), offscreen.end());
    return cameras;
}

Camera* RenderManager::GetCurrentCamera() const { return ResolveCamera(m_CurrentCamera); }

void RenderManager::SetCurrentCamera(Camera* camera, CameraStackRenderingState* stackState)
{
    m_CurrentCamera = camera != nullptr ? camera->GetInstanceID() : 0;
    m_CurrentStackState = stackState;
}

void RenderManager::ClearState()
{
    m_CurrentCamera = 0;
    m_CurrentRenderTarget = 0;
}

// ---- Rendering --------------------------------------------------------------------------------------------

void RenderManager::RenderCameras(const CameraList& cameras, bool offscreen, int displayIndex, void (*preImageEffectsCallback)(Camera&),
                                  void (*afterCameras)())
{
    m_InsideRendering = true;
    std::vector<CameraStack> stacks;
    // The stacks are built once for the whole pass, and cameras are looked up again by id as their
    // turn comes, since callbacks of earlier ones may destroy or disable them.
    BuildCameraStacks(ResolveAll(cameras), stacks);
    for (size_t k = 0; k < stacks.size(); ++k)
    {
        CameraStackRenderingState state;
        m_CurrentStackState = &state;
        BeginCameraStack(state, stacks[k], false);
        for (int32_t id : stacks[k].cameras)
        {
            Camera* camera = ResolveCamera(id);
            if (camera == nullptr || !camera->GetEnabled())
                continue;
            // The display filter applies to on-screen cameras only; -1 accepts any display, and
            // the next test still drops inactive ones. Cameras skipped here never reach
            // BeginCameraRender, so that call stays paired with EndCameraRender.
            if (!offscreen && (displayIndex != -1 && camera->GetTargetDisplay() != displayIndex))
                continue;
            if (!offscreen && !IsDisplayActive(camera->GetTargetDisplay()))
                continue;
            GetRendererScene().BeginCameraRender();
            state.currentCamera = camera;
            // Set again for each camera, as SetCurrentCamera can change both the current camera
            // and the stack state in between.
            m_CurrentCamera = id;
            m_CurrentStackState = &state;
            {
                CullResults results;
                if (camera->GetEnabled())
                    camera->Cull(results);
                // The culling callbacks may have destroyed the camera, and the first camera's may have
                // made an image effect idle or busy.
                camera = ResolveCamera(id);
                if (camera != nullptr && camera == state.firstCamera)
                    RefreshCameraStackTarget(state, stacks[k]);
                // Enabled is tested a second time because culling may have switched the camera
                // off; its cull results are then dropped undrawn.
                if (camera != nullptr && camera->GetEnabled())
                {
                    camera->UpdateVelocity();
                    ShaderPassContext* passContext = GetGlobalPassContext();
                    if (passContext != nullptr)
                        camera->Render(results, *passContext, kRenderFlagSetViewport, Camera::DefaultPerformRenderFunction(),
                                       offscreen ? nullptr : preImageEffectsCallback);
                }
            }
            // Runs even when the camera vanished or was disabled during culling, so its
            // intermediate renderers are cleared and the scene's begin and end calls balance.
            ClearIntermediateRenderersOf(id);
            GetRendererScene().EndCameraRender();
        }
        EndCameraStack(state);
        ReleaseCameraStackTemporaries(state);
        // The state is local to this iteration, so the member must let go of it before it goes out
        // of scope.
        m_CurrentStackState = nullptr;
    }
    // The flag is still set here, so cameras the callback adds or removes are queued and applied
    // just below with the rest.
    if (afterCameras != nullptr)
        afterCameras();
    // Must be cleared before the queues are processed.
    m_InsideRendering = false;
    ProcessPendingCameras();
}

// Returns true whenever a pipeline is active, even if no camera was selected or the render service
// is missing, so the caller does not fall back to RenderCameras.
bool RenderManager::RenderThroughPipeline(const CameraList& cameras, bool offscreen, int displayIndex)
{
    const CameraServices& services = GetCameraServices();
    if (services.isRenderPipelineActive == nullptr || !services.isRenderPipelineActive())
        return false;
    std::vector<Camera*> selected;
    for (Camera* camera : ResolveAll(cameras))
    {
        const int display = camera->GetTargetDisplay();
        if (offscreen || ((displayIndex == -1 || display == displayIndex) && IsDisplayActive(display)))
            selected.push_back(camera);
    }
    if (!selected.empty() && services.renderCameraListWithRenderPipeline != nullptr)
    {
        GetRendererScene().BeginCameraRender();
        services.renderCameraListWithRenderPipeline(selected);
        GetRendererScene().EndCameraRender();
    }
    return true;
}

// The order depends on the path: with a pipeline the probes update before the cameras, without one
// they are passed as afterCameras and update once the cameras are drawn.
void RenderManager::RenderTextureCameras()
{
    const CameraServices& services = GetCameraServices();
    void (*updateProbes)() = services.updateReflectionProbes;
    // A render pipeline gets the probes refreshed before it draws the texture cameras.
    if (services.isRenderPipelineActive != nullptr && services.isRenderPipelineActive())
    {
        if (updateProbes != nullptr)
            updateProbes();
        (void)RenderThroughPipeline(m_OffscreenCameras, true, -1);
        return;
    }
    RenderCameras(m_OffscreenCameras, true, -1, nullptr, updateProbes);
}

void RenderManager::RenderDisplayCameras(int displayIndex, void (*preImageEffectsCallback)(Camera&))
{
    if (RenderThroughPipeline(m_OnscreenCameras, false, displayIndex))
        return;
    // Stereo cameras need a VR device, which never exists here: every camera draws mono.
    RenderCameras(m_OnscreenCameras, false, displayIndex, preImageEffectsCallback);
}

// ---- Projectors and OnRenderObject ------------------------------------------------------------------------

int ProjectorRenderQueueKey(bool hasMaterial, int materialRenderQueue)
{
    if (!hasMaterial)
        return 2501;
    // Only exactly 2000 moves: 2000 becomes 2501, while 1999, 2001 and 3000 stay as they are.
    return materialRenderQueue == 2000 ? 2501 : materialRenderQueue;
}

void RenderManager::AddProjector(Object& projector, int renderQueue)
{
    // Dropping the old entry first lets a projector be added again under a new queue without being
    // listed twice.
    RemoveProjector(projector);
    m_Projectors.emplace(renderQueue, &projector);
}

void RenderManager::RemoveProjector(Object& projector)
{
    // Scans the whole map because the key it was listed under is not known here. erase returns the
    // next iterator, so the loop advances only when nothing was erased. The map holds bare
    // pointers, so a projector must be removed before it is destroyed.
    for (std::multimap<int, Object*>::iterator it = m_Projectors.begin(); it != m_Projectors.end();)
        it = it->second == &projector ? m_Projectors.erase(it) : std::next(it);
}

void RenderManager::InvokeOnRenderObjectCallbacks()
{
    // The cast below is unchecked: whatever is linked into this list must be a MonoBehaviour.
    SafeIterator<Behaviour> it(m_RenderObjectBehaviours);
    while (Behaviour* behaviour = it.Next())
        static_cast<MonoBehaviour*>(behaviour)->CallOnRenderObject();
}

// ---- Per-frame hooks --------------------------------------------------------------------------------------

void RenderManager::UpdateAllCameraAspects()
{
    for (Camera* camera : ResolveAll(m_OnscreenCameras))
        if (camera->IsImplicitAspect())
            camera->ResetAspect();
}

// Stops at the first enabled camera, in either list, whose depth texture mode has the
// motion-vector bit.
bool RenderManager::AnyCameraNeedsMotionVectors() const
{
    for (const CameraList* list : {&m_OnscreenCameras, &m_OffscreenCameras})
        for (int32_t id : *list)
        {
            const Camera* camera = ResolveCamera(id);
            if (camera != nullptr && camera->GetEnabled() && (camera->GetDepthTextureMode() & kDepthTextureModeMotionVectors) != 0)
                return true;
        }
    return false;
}

// Disabled cameras still in the lists are included, unlike in the motion-vector test.
void RenderManager::UpdatePreviousViewProjection()
{
    for (const CameraList* list : {&m_OnscreenCameras, &m_OffscreenCameras})
        for (Camera* camera : ResolveAll(*list))
            camera->CopyCurrentToPreviousViewProjection();
}

void RenderManager::ClearIntermediateRenderersInBatchMode()
{
    // No camera renders in batch mode, so none clears its own list.
    for (const CameraList* list : {&m_OnscreenCameras, &m_OffscreenCameras})
        for (int32_t id : *list)
            ClearIntermediateRenderersOf(id);
}

void PrepareCamerasForFrame()
{
    // One camera asking for motion vectors is enough to update them all; with none asking, the
    // stored previous matrices are left untouched.
    RenderManager* manager = GetRenderManager();
    if (manager != nullptr && manager->AnyCameraNeedsMotionVectors())
        manager->UpdatePreviousViewProjection();
}
