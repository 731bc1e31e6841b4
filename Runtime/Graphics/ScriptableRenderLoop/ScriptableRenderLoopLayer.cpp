// The render pipeline's part of the settings record: the default materials of the pipeline asset.
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderLoop.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    // The settings ask for the pipeline they hold; the asset is looked up through them again.
    int32_t PipelineDefaultMaterial(int32_t, int32_t kind)
    {
        Material* material = GetRenderPipelineDefaultMaterial(kind);
        return material != nullptr ? material->GetInstanceID() : 0;
    }

    // A camera rendered on its own through the pipeline: a list of one.
    void RenderCameraWithPipeline(Camera& camera)
    {
        const std::vector<Camera*> cameras{&camera};
        RenderWithScriptableRenderPipeline(cameras, nullptr, nullptr);
    }

    void RenderCameraListWithPipeline(const std::vector<Camera*>& cameras) { RenderWithScriptableRenderPipeline(cameras, nullptr, nullptr); }
}

void InstallScriptableRenderLoopLayer()
{
    SettingsServices settings = GetSettingsServices();
    settings.getRenderPipelineDefaultMaterial = &PipelineDefaultMaterial;
    InstallSettingsServices(settings);

    CameraServices camera = GetCameraServices();
    camera.isRenderPipelineActive = &IsScriptableRenderPipelineActive;
    camera.renderWithRenderPipeline = &RenderCameraWithPipeline;
    camera.renderCameraListWithRenderPipeline = &RenderCameraListWithPipeline;
    InstallCameraServices(camera);
}

namespace
{
    LayerRegistration s_ScriptableRenderLoopLayer({"VeltoScriptableRenderLoop", &InstallScriptableRenderLoopLayer, nullptr, nullptr});
}
