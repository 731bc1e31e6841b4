#include "Runtime/2D/SpritesLayer.h"

#include "Runtime/2D/Sprite.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    void FillSpriteDataServices();
}
static void FillSortingGroupServices();
static void FillSpriteRendererServices();

void InstallSpritesLayer()
{
    FillSpriteDataServices();
    FillSortingGroupServices();
    FillSpriteRendererServices();
}

namespace
{
    LayerRegistration s_SpritesLayer({"VeltoSprites", &InstallSpritesLayer, nullptr, nullptr});
}

namespace
{
    // Sprites rebuild their render data after the textures were reloaded.
    void FillSpriteDataServices()
    {
        TextureServices textures = GetTextureServices();
        textures.refreshSprites = &MarkAllSpritesRenderDataDirty;
        InstallTextureServices(textures);
    }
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

// The sprite renderer's part: which render nodes are sprite renderers' (instancing reads their colour
// and flips).
#include "Runtime/2D/SpriteRenderNodes.h"

static void FillSpriteRendererServices()
{
    CameraServices camera = GetCameraServices();
    camera.isSpriteRendererNode = &IsSpriteRendererNode;
    InstallCameraServices(camera);
}
