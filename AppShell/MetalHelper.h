#pragma once
// A display's Metal rendering buffers over the Metal layer: the layer set-up, three placeholder
// textures standing in for the drawable until the engine's Metal device really draws into it, a
// target and a multisampled colour texture when asked for, depth and stencil textures (always made),
// the engine's render-surface handles over them (the Metal device's own surface records), the
// frame's begin and end, the final blit onto the drawable and its present on the device's command
// buffer. The layer records what it is asked and draws only clears and copies.
#include <cstdint>

#include "AppShell/GlesHelper.h"
#include "Platform/CoreVideo/CoreVideo.h"
#include "Platform/Metal/MetalLayer.h"

struct RenderSurfaceBase;
struct VeltoDisplaySurfaceMTL;

// Render-surface descriptions: width, height, samples.
struct SurfaceDescriptionMTL
{
    int width = 0;
    int height = 0;
    int samples = 1;
};
// The Metal device's surface records over shell textures (the handle is allocated when null). The
// colour form keeps the resolve texture and the display surface whose drawable the device takes
// when it first renders into the handle; the depth form keeps the stencil texture. Null without a
// Metal device.
RenderSurfaceBase* VeltoCreateMetalColorSurface(RenderSurfaceBase* surface, mtl::TextureRef texture, mtl::TextureRef resolve,
                                                const SurfaceDescriptionMTL& description, VeltoDisplaySurfaceMTL* display);
RenderSurfaceBase* VeltoCreateMetalDepthSurface(RenderSurfaceBase* surface, mtl::TextureRef depth, mtl::TextureRef stencil,
                                                const SurfaceDescriptionMTL& description);
// A handle without texture (allocated when surface is null), reset to the description.
RenderSurfaceBase* VeltoInitRenderSurface(RenderSurfaceBase* surface, bool isColor, const SurfaceDescriptionMTL& description);
// Its texture id goes and the handle is given back to the device; nothing for null.
void VeltoDestroyRenderSurface(RenderSurfaceBase*& surface);

struct VeltoDisplaySurfaceMTL
{
    // The shared part of the display surfaces.
    RenderSurfaceBase* engineColorBuffer = nullptr;
    RenderSurfaceBase* engineDepthBuffer = nullptr;
    RenderSurfaceBase* systemColorBuffer = nullptr;
    RenderSurfaceBase* systemDepthBuffer = nullptr;
    uint32_t targetW = 0, targetH = 0;
    uint32_t systemW = 0, systemH = 0;
    int msaaSamples = 0;
    int srgb = 0;
    int wideColor = 0;
    int disableDepthAndStencil = 0;
    int useCVTextureCache = 0;
    int api = 4;
    CVTextureCacheRef cvTextureCache = nullptr;
    CVTextureRef cvTextureCacheTexture = nullptr;
    CVPixelBufferRef cvPixelBuffer = nullptr;
    // Metal's own.
    mtl::Layer* layer = nullptr;
    mtl::DeviceRef device;
    mtl::CommandQueueRef commandQueue;
    mtl::CommandQueueRef drawableCommandQueue;
    mtl::DrawableRef drawable;
    mtl::TextureRef drawableProxyRT[3];
    int frameIndex = 0;
    int proxyCounter = 0;
    int proxyState[3] = {};
    mtl::TextureRef systemColorRB;
    mtl::TextureRef targetColorRT;
    mtl::TextureRef targetAAColorRT;
    mtl::TextureRef depthRB;
    mtl::TextureRef stencilRB;
    uint32_t colorFormat = 0;
    int framebufferOnly = 0;
    // The drawable presented last (what --save-frame reads), and the final blits drawn.
    mtl::DrawableRef lastPresented;
    int finalBlits = 0;
};

// A threaded client's render worker has run everything sent to it (nothing to wait for without one):
// the main thread may then touch the Metal device's records.
void WaitForRenderWorker();
// The colour format of (srgb, wideColor): 80, 81, 554, 555.
uint32_t MetalColorFormat(int srgb, int wideColor);
// The surface record of a view's layer: the launch's device and two command queues.
void InitRenderingMTL(VeltoDisplaySurfaceMTL& surface, mtl::Layer& layer);
// (Re)builds the layer, placeholders, target, depth and stencil and the engine's handles for the layer
// size and the parameters; false without a device.
[[nodiscard]] bool RecreateSurfaceMTL(VeltoDisplaySurfaceMTL& surface, const RenderingSurfaceParams& params, uint32_t layerW, uint32_t layerH);
void BuildSystemSurfaceMTL(VeltoDisplaySurfaceMTL& surface);
void BuildTargetSurfaceMTL(VeltoDisplaySurfaceMTL& surface);
void DestroyTargetSurfaceMTL(VeltoDisplaySurfaceMTL& surface);
void BuildDepthBufferMTL(VeltoDisplaySurfaceMTL& surface);
void DestroyDepthBufferMTL(VeltoDisplaySurfaceMTL& surface);
void BuildEngineSurfacesMTL(VeltoDisplaySurfaceMTL& surface);
void DestroyEngineSurfacesMTL(VeltoDisplaySurfaceMTL& surface);
void BeginSurfaceFrameMTL(VeltoDisplaySurfaceMTL& surface);
void EndSurfaceFrameMTL(VeltoDisplaySurfaceMTL& surface);
// The drawable's texture, taken from the layer on first use of the frame; null without one.
mtl::TextureRef VeltoMetalNextDrawable(VeltoDisplaySurfaceMTL* surface);
// With a target: the final blit draws it onto the drawable.
void PreparePresentMTL(VeltoDisplaySurfaceMTL& surface);
// The drawable taken this frame, presented on the Metal device's current command buffer.
void PresentSurfaceMTL(VeltoDisplaySurfaceMTL& surface);
void DestroySurfaceMTL(VeltoDisplaySurfaceMTL& surface);
