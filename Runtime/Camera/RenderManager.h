#pragma once
// The render manager: the one registry of enabled cameras (on-screen and off-screen, each by
// depth), the camera being rendered with its stack state, and the driver that renders every camera
// once per frame.
#include <cstdint>

class Camera;
struct CameraStackRenderingState;

class RenderManager
{
public:
    RenderManager();
    ~RenderManager();
    RenderManager(const RenderManager&) = delete;
    RenderManager& operator=(const RenderManager&) = delete;

    void AddCamera(Camera& camera);
    void RemoveCamera(Camera* camera);
    void RenderTextureCameras();
    void RenderDisplayCameras(int displayIndex, void (*preImageEffectsCallback)(Camera&) = nullptr);
    Camera* GetCurrentCamera() const;
    void SetCurrentCamera(Camera* camera, CameraStackRenderingState* stackState);
    CameraStackRenderingState* GetCurrentStackState() const { return m_CurrentStackState; }
    // Every behaviour registered for OnRenderObject receives it (removal-safe).
    void InvokeOnRenderObjectCallbacks();

private:
    int32_t m_CurrentCamera = 0;
    CameraStackRenderingState* m_CurrentStackState = nullptr;
};

// Null before start-up and after shutdown.
RenderManager* GetRenderManager();
