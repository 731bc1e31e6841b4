#include "Runtime/2D/SpritesLayer.h"

#include "Runtime/Utilities/LayerRegistry.h"

static void FillSortingGroupServices();

void InstallSpritesLayer()
{
    FillSortingGroupServices();
}

namespace
{
    LayerRegistration s_SpritesLayer({"VeltoSprites", &InstallSpritesLayer, nullptr, nullptr});
}

// ---- Sorting groups --------------------------------------------------------------------------------
#include "Runtime/2D/SortingGroupManager.h"
#include "Runtime/Camera/CameraServices.h"

namespace
{
    void UpdateRendererSortingGroup(Renderer& renderer)
    {
        if (SortingGroupManager* manager = GetSortingGroupManager())
            manager->UpdateRendererSortingGroup(renderer);
    }
}

static void FillSortingGroupServices()
{
    CameraServices camera = GetCameraServices();
    camera.updateRendererSortingGroup = &UpdateRendererSortingGroup;
    InstallCameraServices(camera);
}
