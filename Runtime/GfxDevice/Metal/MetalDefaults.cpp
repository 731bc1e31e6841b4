// Small services of the Metal device: the default render-texture formats (the wide-colour format
// when the player asked for wide colour) and the base's vertex declarations, which are the current
// device's.
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalServices.h"

int GfxDeviceMetalBase::GetDefaultRenderTextureFormat() const
{
    const MetalServices& services = GetMetalServices();
    const bool wide = services.getWideColorRequested != nullptr && services.getWideColorRequested();
    return wide ? 27 : 0;
}

VertexDeclaration* GfxDeviceMetalBase::GetVertexDeclaration(const VertexChannelsInfo& layout)
{
    GfxDeviceMetal* current = GetCurrentGfxDeviceMetal();
    return current != nullptr ? current->GetVertexDeclaration(layout) : nullptr;
}
