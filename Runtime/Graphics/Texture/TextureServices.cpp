/*
 * Holds the texture layer's single record of callbacks; installing replaces it whole, resetting
 * restores the null defaults.
 */
#include "Runtime/Graphics/Texture/TextureServices.h"

namespace
{
    TextureServices s_TextureServices;
}

const TextureServices& GetTextureServices() { return s_TextureServices; }
void InstallTextureServices(const TextureServices& services) { s_TextureServices = services; }
void ResetTextureServices() { s_TextureServices = TextureServices(); }
