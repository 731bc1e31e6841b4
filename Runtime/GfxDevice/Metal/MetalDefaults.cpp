// The Metal device's default render-texture formats: the wide-colour format when the player asked
// for wide colour.
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalServices.h"

int GfxDeviceMetalBase::GetDefaultRenderTextureFormat() const
{
    const MetalServices& services = GetMetalServices();
    const bool wide = services.getWideColorRequested != nullptr && services.getWideColorRequested();
    return wide ? 27 : 0;
}
