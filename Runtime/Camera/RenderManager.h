#pragma once
// The render manager: the one registry of enabled cameras (on-screen and off-screen, each by
// depth), the camera being rendered with its stack state, and the driver that renders every camera
// once per frame. Cameras enabled or disabled while a pass walks the lists are queued and applied
// when the pass ends, removals first.
#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "Runtime/Objects/Core/IntrusiveList.h"

class Behaviour;
class Camera;
class Object;
struct CameraStackRenderingState;

class RenderManager
{
public:
    typedef std::list<int32_t> CameraList;  // camera instance ids

    RenderManager();
    ~RenderManager();
    RenderManager(const RenderManager&) = delete;
    RenderManager& operator=(const RenderManager&) = delete;

    void AddCamera(Camera& camera);
    void RemoveCamera(Camera* camera);
    // Every off-screen camera, stack by stack, then the reflection probes' per-frame update; once
    // per frame before the device frame begins.
    void RenderTextureCameras();
    // The on-screen cameras of the display (-1: every display) by ascending depth.
    void RenderDisplayCameras(int displayIndex, void (*preImageEffectsCallback)(Camera&) = nullptr);
    Camera* GetCurrentCamera() const;
    void SetCurrentCamera(Camera* camera, CameraStackRenderingState* stackState);
    CameraStackRenderingState* GetCurrentStackState() const { return m_CurrentStackState; }
    // The texture (instance id, 0: the back buffer) the camera being rendered draws into, as a
    // camera re-targeted during its own render hands it over.
    void SetCurrentRenderTarget(int32_t textureInstanceID) { m_CurrentRenderTarget = textureInstanceID; }
    int32_t GetCurrentRenderTarget() const { return m_CurrentRenderTarget; }
    bool IsInsideRendering() const { return m_InsideRendering; }

    const CameraList& GetOnscreenCameras() const { return m_OnscreenCameras; }
    const CameraList& GetOffscreenCameras() const { return m_OffscreenCameras; }
    // The on-screen cameras in list order, then the off-screen ones (ids that no longer resolve are
    // passed over).
    std::vector<Camera*> GetAllCameras() const;
    int GetCameraCount() const { return int(m_OnscreenCameras.size() + m_OffscreenCameras.size()); }

    // Projectors by render queue (ascending, equal keys in insertion order).
    void AddProjector(Object& projector, int renderQueue);
    void RemoveProjector(Object& projector);
    const std::multimap<int, Object*>& GetProjectors() const { return m_Projectors; }

    // The behaviours that want OnRenderObject (linked by the script behaviours themselves).
    List<Behaviour>& GetRenderObjectBehaviours() { return m_RenderObjectBehaviours; }
    // Every behaviour registered for OnRenderObject receives it (removal-safe).
    void InvokeOnRenderObjectCallbacks();

    // Every on-screen camera with an automatic aspect recomputes it (the screen changed size).
    void UpdateAllCameraAspects();
    bool AnyCameraNeedsMotionVectors() const;
    // Every camera's current view-projection becomes its previous one.
    void UpdatePreviousViewProjection();
    void ClearIntermediateRenderersInBatchMode();
    // Play stopped: the current camera and render target are forgotten.
    void ClearState();

private:
    void ProcessPendingCameras();
    // With a render pipeline assigned the pipeline renders the cameras (display -1: all); false
    // without one.
    bool RenderThroughPipeline(const CameraList& cameras, bool offscreen, int displayIndex);
    // afterCameras runs once the cameras are drawn, before the queued camera changes apply.
    void RenderCameras(const CameraList& cameras, bool offscreen, int displayIndex, void (*preImageEffectsCallback)(Camera&),
                       void (*afterCameras)() = nullptr);

    int32_t m_CurrentCamera = 0;
    CameraStackRenderingState* m_CurrentStackState = nullptr;
    int32_t m_CurrentRenderTarget = 0;
    CameraList m_OnscreenCameras;
    CameraList m_OffscreenCameras;
    CameraList m_PendingAdds;
    CameraList m_PendingRemoves;
    bool m_InsideRendering = false;
    std::multimap<int, Object*> m_Projectors;
    List<Behaviour> m_RenderObjectBehaviours;
};

// Null before start-up and after shutdown.
RenderManager* GetRenderManager();
// The graphics settings' class initialisation and clean-up make and destroy the one instance.
void CreateRenderManager();
void DestroyRenderManager();

// The key a projector is listed under: its material's render queue with 2000 (geometry) moved to
// 2501, so projections draw after opaque geometry; 2501 without a material.
int ProjectorRenderQueueKey(bool hasMaterial, int materialRenderQueue);

// The player loop's time step: with a camera asking for motion vectors, the renderers' frame moves
// on and every camera keeps its view-projection as the previous one.
void PrepareCamerasForFrame();
