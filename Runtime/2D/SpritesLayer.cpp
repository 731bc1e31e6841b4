#include "Runtime/2D/SpritesLayer.h"

#include "Runtime/2D/SortingGroupManager.h"
#include "Runtime/2D/SplashScreen.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteRenderNodes.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Misc/Player/PlayerServices.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/TransformServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    void UpdateRendererSortingGroup(Renderer& renderer)
    {
        if (SortingGroupManager* manager = GetSortingGroupManager())
            manager->UpdateRendererSortingGroup(renderer);
    }
    // A rect transform on a sprite renderer's object takes the sprite's size and pivot.
    void QueryRectTransformSprite(Component& component, RectTransformSpriteInfo& out)
    {
        const Sprite* sprite = static_cast<SpriteRenderer&>(component).GetCachedSprite();
        if (sprite == nullptr)
            return;
        out.hasSprite = true;
        out.pixelWidth = sprite->GetRect().width;
        out.pixelHeight = sprite->GetRect().height;
        out.pixelsPerUnit = sprite->GetPixelsToUnits();
        const AABB bounds = sprite->GetBounds();
        out.boundsCenter = bounds.m_Center;
        out.boundsExtents = bounds.m_Extent;
    }
    void CopySortingGroupRecords(SharedSceneRenderData& data)
    {
        if (SortingGroupManager* manager = GetSortingGroupManager())
            manager->CopySortRecords(data.sortingGroups);
        else
            data.sortingGroups.clear();
    }
}

void InstallSpritesLayer()
{
    // Sprites rebuild their render data after the textures were reloaded.
    TextureServices textures = GetTextureServices();
    textures.refreshSprites = &MarkAllSpritesRenderDataDirty;
    InstallTextureServices(textures);

    // A renderer in a sorting group whose sorting key changed finds its group again; instancing reads
    // the colour and flips of the nodes that are sprite renderers'; each camera's scene data copies
    // the groups' sort records.
    CameraServices camera = GetCameraServices();
    camera.updateRendererSortingGroup = &UpdateRendererSortingGroup;
    camera.isSpriteRendererNode = &IsSpriteRendererNode;
    camera.copySortingGroupRecords = &CopySortingGroupRecords;
    InstallCameraServices(camera);

    // Rect transforms read the sprite of their object's sprite renderer.
    TransformServices transforms = GetTransformServices();
    transforms.rectTransform.querySprite = &QueryRectTransformSprite;
    InstallTransformServices(transforms);

    // The start-up splash, whose logos are sprites, draws over each display until it has finished.
    PlayerServices player = GetPlayerServices();
    player.drawSplashScreen = &DrawSplashScreenForDisplay;
    InstallPlayerServices(player);
}

namespace
{
    LayerRegistration s_SpritesLayer({"VeltoSprites", &InstallSpritesLayer, nullptr, nullptr});
}
