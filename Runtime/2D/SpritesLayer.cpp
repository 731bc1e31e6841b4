#include "Runtime/2D/SpritesLayer.h"

#include "Runtime/2D/Sprite.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    void FillSpriteDataServices();
}

void InstallSpritesLayer()
{
    FillSpriteDataServices();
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
