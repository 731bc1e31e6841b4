#pragma once
// The table of Metal objects native rendering plug-ins ask for, published in the plug-in interface
// registry under two GUIDs with the same content. Objects handed out are autoreleased; a plug-in
// keeps what it retains.
#include <cstdint>

#include "Runtime/GfxDevice/PluginInterface.h"

struct RenderSurfaceBase;

struct MetalPluginInterface
{
    void* (*MetalBundle)();
    void* (*MetalDevice)();
    // The current command buffer, null when none.
    void* (*CurrentCommandBuffer)();
    // The current render command encoder, null outside a render pass.
    void* (*CurrentCommandEncoder)();
    // Closes the open render pass without keeping the render targets.
    void (*EndCurrentCommandEncoder)();
    // A copy of the open render pass's descriptor (null outside a pass).
    void* (*CurrentRenderPassDescriptor)();
    RenderSurfaceBase* (*RenderSurfaceFromHandle)(RenderSurfaceBase* handle);
    // Colour surfaces take their pending drawable first; 8: the resolve texture (null when not
    // multisampled), 9: a depth surface's Stencil8 texture.
    void* (*TextureFromRenderBuffer)(RenderSurfaceBase* surface);
    void* (*ResolvedTextureFromRenderBuffer)(RenderSurfaceBase* surface);
    void* (*StencilTextureFromRenderBuffer)(RenderSurfaceBase* surface);
};

constexpr PluginInterfaceGUID kMetalPluginInterfaceGUID = {0x992C8EAEA95811E5ull, 0x9A62C4B5B9876117ull};
constexpr PluginInterfaceGUID kMetalPluginInterfaceGUID2 = {0x29F8F3D03833465Eull, 0x92138551C15D823Dull};

// Fills the two tables and registers them, the first GUID first (a runtime initialisation step of
// the Metal device; tests call it after making the registry).
void RegisterMetalPluginInterface();
