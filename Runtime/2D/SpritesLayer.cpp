#include "Runtime/2D/SpritesLayer.h"

#include "Runtime/Utilities/LayerRegistry.h"

static void FillSpriteRendererServices();

void InstallSpritesLayer()
{
    FillSpriteRendererServices();
}

namespace
{
    LayerRegistration s_SpritesLayer({"VeltoSprites", &InstallSpritesLayer, nullptr, nullptr});
}

// The sprite renderer's part: which render nodes are sprite renderers' (instancing reads their colour
// and flips).
#include "Runtime/2D/SpriteRenderNodes.h"
#include "Runtime/Camera/CameraServices.h"

static void FillSpriteRendererServices()
{
    CameraServices camera = GetCameraServices();
    camera.isSpriteRendererNode = &IsSpriteRendererNode;
    InstallCameraServices(camera);
}
