#include "Runtime/2D/SpritesLayer.h"

#include "Runtime/Utilities/LayerRegistry.h"

void InstallSpritesLayer()
{
}

namespace
{
    LayerRegistration s_SpritesLayer({"VeltoSprites", &InstallSpritesLayer, nullptr, nullptr});
}
