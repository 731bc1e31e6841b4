#include "Runtime/Graphics/Mesh/Renderers/MeshRenderersLayer.h"

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Graphics/Mesh/Renderers/LODGroup.h"
#include "Runtime/Graphics/Mesh/Renderers/LODGroupManager.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/Shaders/Material/MaterialsServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    void RemoveCameraFromLODCaches(int32_t cameraInstanceID)
    {
        dynamic_array<LODGroupManager*> managers(kMemTempAlloc);
        GetLODGroupManagers(managers);
        for (LODGroupManager* manager : managers)
            if (manager != nullptr)
                manager->RemoveCameraLODData(cameraInstanceID);
    }

    bool RendererLODGroup(const Renderer& renderer, uint32_t& groupIndex, uint8_t& lodMask)
    {
        const LODGroup* group = renderer.GetLODGroup();
        if (group == nullptr)
            return false;
        group->GetRendererLODMask(renderer, groupIndex, lodMask);
        return true;
    }

    void RemoveRendererFromLODGroup(Renderer& renderer)
    {
        if (LODGroup* group = renderer.GetLODGroup())
            group->RemoveRenderer(renderer);
    }

    void SetLODBias(float bias) { GetLODGroupManager().SetLODBias(bias); }
    void SetMaximumLODLevel(int32_t level) { GetLODGroupManager().SetMaximumLODLevel(level); }
}

void FillMeshRenderersServices(CameraServices& camera, SettingsServices& settings, MaterialsServices&)
{
    camera.removeCameraFromLODCaches = &RemoveCameraFromLODCaches;
    camera.getRendererLODGroup = &RendererLODGroup;
    camera.removeRendererFromLODGroup = &RemoveRendererFromLODGroup;
    settings.setLODBias = &SetLODBias;
    settings.setMaximumLODLevel = &SetMaximumLODLevel;
}

void InstallMeshRenderersLayer()
{
    CameraServices camera = GetCameraServices();
    SettingsServices settings = GetSettingsServices();
    MaterialsServices materials = GetMaterialsServices();
    FillMeshRenderersServices(camera, settings, materials);
    InstallCameraServices(camera);
    InstallSettingsServices(settings);
    InstallMaterialsServices(materials);
}

void ProvideMeshRendererClassImplementations()
{
    ProvideLODGroupClassImplementation();
}

namespace
{
    LayerRegistration s_MeshRenderersLayer({"VeltoMeshRenderers", &InstallMeshRenderersLayer, nullptr, &DestroyLODGroupManager});
}
