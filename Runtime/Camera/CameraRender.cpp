// How a culled camera renders: the guards and script callbacks around it, the device set-up for the
// camera, clearing, the skybox and the command-buffer events it owns.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CullResults.h"

namespace
{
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
}

Camera::PerformRenderFunction& Camera::DefaultPerformRenderFunction()
{
    static DefaultRenderFunction* function = new DefaultRenderFunction();
    return *function;
}

void Camera::Render(CullResults&, ShaderPassContext&, uint32_t, PerformRenderFunction&, void (*)(Camera&)) {}
void Camera::RenderDefault(CullResults& results, ShaderPassContext& passContext, uint32_t flags)
{
    Render(results, passContext, flags, DefaultPerformRenderFunction());
}
void Camera::RenderFromScript(uint32_t, int32_t, int32_t) {}
int Camera::CalculateRenderingPath() const { return 1; }
void Camera::SetupRender(ShaderPassContext&, const CameraRenderingParams&, uint32_t) {}
void Camera::SetupRenderDefault(ShaderPassContext& passContext, uint32_t flags) { SetupRender(passContext, GetDefaultRenderingParams(), flags); }
CameraRenderingParams Camera::GetDefaultRenderingParams() const
{
    CameraRenderingParams params;
    params.worldToCamera = GetWorldToCameraMatrix();
    params.projection = GetProjectionMatrix();
    params.position = GetPosition();
    return params;
}
void Camera::SetCameraShaderProps(ShaderPassContext&, const CameraRenderingParams&) {}
RectInt Camera::GetViewportForTarget() const { return GetScreenViewportRectInt(); }
bool Camera::SetRenderTargetsForCamera() { return true; }
void Camera::Clear(bool) {}
void Camera::RenderSkybox() {}
void Camera::ExecuteCommandBuffers(int, ShaderPassContext&, RenderNodeQueue&) {}
