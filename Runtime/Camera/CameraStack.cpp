#include "Runtime/Camera/CameraStack.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"

bool CameraStackKey::operator==(const CameraStackKey& other) const
{
    if (reserved != other.reserved || stereoEnabled != other.stereoEnabled || singlePassStereo != other.singlePassStereo)
        return false;
    if (viewport.x != other.viewport.x || viewport.y != other.viewport.y || viewport.width != other.viewport.width ||
        viewport.height != other.viewport.height)
        return false;
    if (targetTexture != other.targetTexture || depthSurface != other.depthSurface)
        return false;
    for (int i = 0; i < 8; ++i)
        if (colorSurfaces[i] != other.colorSurfaces[i])
            return false;
    return true;
}

void BuildCameraStacks(const std::vector<Camera*>&, std::vector<CameraStack>& stacks) { stacks.clear(); }
void BeginCameraStack(CameraStackRenderingState&, const CameraStack&, bool) {}
void EndCameraStack(CameraStackRenderingState&) {}
void ReleaseCameraStackTemporaries(CameraStackRenderingState&) {}
int32_t GetCurrentStackTarget(CameraStackRenderingState&) { return 0; }
int32_t GetStackSourceTarget(CameraStackRenderingState&) { return 0; }
int32_t GetStackDestinationTarget(CameraStackRenderingState&) { return 0; }
int32_t GetStackFinalTarget(const CameraStackRenderingState&) { return 0; }
bool IsLastCameraOfStack(const CameraStackRenderingState&) { return true; }
int32_t GetTemporaryBuiltinRenderTexture(CameraStackRenderingState&, int, int, int, int, int, int, int, int, int) { return 0; }
int GetCameraTargetColorFormat(bool, bool, bool) { return 7; }
int GetQualityMSAASamples() { return 1; }
void CopyStackPreviousContents(Camera&) {}

SingleCameraStackScope::SingleCameraStackScope(Camera& camera)
{
    RenderManager* manager = GetRenderManager();
    if (manager == nullptr)
        return;
    m_PreviousCamera = manager->GetCurrentCamera();
    m_PreviousState = manager->GetCurrentStackState();
    m_State.singleCamera = true;
    m_State.currentCamera = m_State.firstCamera = m_State.lastCamera = &camera;
    manager->SetCurrentCamera(&camera, &m_State);
}

SingleCameraStackScope::~SingleCameraStackScope()
{
    ReleaseCameraStackTemporaries(m_State);
    if (RenderManager* manager = GetRenderManager())
        manager->SetCurrentCamera(m_PreviousCamera, m_PreviousState);
}
