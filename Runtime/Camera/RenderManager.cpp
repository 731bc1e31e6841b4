#include "Runtime/Camera/RenderManager.h"

#include "Runtime/Camera/Camera.h"

namespace
{
    RenderManager* s_RenderManager = nullptr;
}

RenderManager* GetRenderManager() { return s_RenderManager; }

RenderManager::RenderManager() { s_RenderManager = this; }
RenderManager::~RenderManager()
{
    if (s_RenderManager == this)
        s_RenderManager = nullptr;
}

void RenderManager::AddCamera(Camera&) {}
void RenderManager::RemoveCamera(Camera*) {}
void RenderManager::RenderTextureCameras() {}
void RenderManager::RenderDisplayCameras(int, void (*)(Camera&)) {}
Camera* RenderManager::GetCurrentCamera() const { return nullptr; }
void RenderManager::SetCurrentCamera(Camera* camera, CameraStackRenderingState* stackState)
{
    m_CurrentCamera = camera != nullptr ? camera->GetInstanceID() : 0;
    m_CurrentStackState = stackState;
}
void RenderManager::InvokeOnRenderObjectCallbacks() {}
