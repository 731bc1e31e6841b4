// The image layer's one installer: the graphics device layer learns the format tables (fallback
// chains and the graphics formats of texture and render-texture formats) from it.
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    int FallbackFormat(int graphicsFormat)
    {
        // The range test keeps the table lookup in bounds; zero, negative and too large formats
        // all report 0 as their fallback.
        if (graphicsFormat <= 0 || graphicsFormat >= kGraphicsFormatTableCount)
            return 0;
        return (int)GetGraphicsFormatDesc((uint32_t)graphicsFormat).fallbackFormat;
    }

    bool TextureFormatPair(int textureFormat, int* outLinear, int* outSRGB)
    {
        // The lookup fills unsigned locals, so the caller's two outputs are written only on
        // success and keep their old values when false is returned.
        uint32_t linear = 0, srgb = 0;
        if (!GetTextureFormatPair(textureFormat, &linear, &srgb))
            return false;
        *outLinear = (int)linear;
        *outSRGB = (int)srgb;
        return true;
    }

    bool RenderTextureFormatPair(int renderTextureFormat, int* outLinear, int* outSRGB)
    {
        uint32_t linear = 0, srgb = 0;
        if (!GetRenderTextureFormatPair(renderTextureFormat, &linear, &srgb))
            return false;
        *outLinear = (int)linear;
        *outSRGB = (int)srgb;
        return true;
    }
}

void InstallImageLayer()
{
    // Works on a copy of the current services and installs it back whole, so entries set earlier
    // by other layers are carried over and only these three change.
    GfxDeviceServices gfx = GetGfxDeviceServices();
    gfx.getFallbackFormat = &FallbackFormat;
    gfx.getTextureFormatPair = &TextureFormatPair;
    gfx.getRenderTextureFormatPair = &RenderTextureFormatPair;
    InstallGfxDeviceServices(gfx);
}

namespace
{
    LayerRegistration s_ImageLayer({"VeltoImage", &InstallImageLayer, nullptr, nullptr});
}
