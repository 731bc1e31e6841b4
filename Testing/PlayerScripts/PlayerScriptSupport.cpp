#include "Testing/PlayerScripts/PlayerScriptSupport.h"

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PlayerTests
{
    VeltoEngine::Texture2D* SolidTexture(VeltoEngine::Color colour)
    {
        VeltoEngine::Texture2D* texture = VeltoEngine::Texture2D_New(2, 2);
        managed::Array* pixels = managed::ArrayNew(managed::ClassOf<VeltoEngine::Color>(), 4);
        for (size_t i = 0; i < 4; ++i)
            *static_cast<VeltoEngine::Color*>(managed::ArrayElementAddress(pixels, sizeof(VeltoEngine::Color), i)) = colour;
        VeltoEngine::Texture2D_SetPixels(texture, pixels);
        VeltoEngine::Texture2D_Apply(texture);
        return texture;
    }
}
