#pragma once
// A display's Metal rendering buffers over the Metal layer: the layer set-up, three placeholder
// textures standing in for the drawable until the engine really draws into it, a target and a
// multisampled colour texture when asked for, depth and stencil textures (always made), the engine's
// render-surface handles over them, the frame's begin and end, the copy onto the drawable and its
// present. The API choice at launch never picks Metal here; the surface is built on the recording
// Metal layer, which draws nothing.
#include <cstdint>

#include "AppShell/GlesHelper.h"
#include "Platform/CoreVideo/CoreVideo.h"
#include "Platform/Metal/MetalLayer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct VeltoDisplaySurfaceMTL;

// The shell's render-surface handle over Metal textures: the texture drawn into, the texture it
// resolves into, the stencil texture of a depth handle, and the display surface whose drawable the
// handle stands for (it is taken when the handle is first drawn into).
struct RenderSurfaceMTL : RenderSurfaceBase
{
    mtl::TextureRef texture;
    mtl::TextureRef resolve;
    mtl::TextureRef stencil;
    VeltoDisplaySurfaceMTL* display = nullptr;
};

// Render-surface descriptions: width, height, samples.
struct SurfaceDescriptionMTL
{
    int width = 0;
    int height = 0;
    int samples = 1;
};
RenderSurfaceMTL* CreateMetalColorSurface(RenderSurfaceMTL* surface, mtl::TextureRef texture, mtl::TextureRef resolve,
                                          const SurfaceDescriptionMTL& description, VeltoDisplaySurfaceMTL* display);
RenderSurfaceMTL* CreateMetalDepthSurface(RenderSurfaceMTL* surface, mtl::TextureRef depth, mtl::TextureRef stencil,
                                          const SurfaceDescriptionMTL& description);
// A handle without texture (allocated when surface is null), reset to the description.
RenderSurfaceMTL* InitRenderSurfaceMTL(RenderSurfaceMTL* surface, bool isColor, const SurfaceDescriptionMTL& description);
void DestroyRenderSurfaceMTL(RenderSurfaceMTL*& surface);

struct VeltoDisplaySurfaceMTL
{
    // The shared part of the display surfaces.
    RenderSurfaceMTL* engineColorBuffer = nullptr;
    RenderSurfaceMTL* engineDepthBuffer = nullptr;
    RenderSurfaceMTL* systemColorBuffer = nullptr;
    RenderSurfaceMTL* systemDepthBuffer = nullptr;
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
    int targetCopies = 0;  // copies onto the drawable, for the tests
};

// The Metal device chosen at launch (made on first use; the recording layer's).
const mtl::DeviceRef& VeltoGetMetalDevice();
// The colour format of (srgb, wideColor): 80, 81, 554, 555.
uint32_t MetalColorFormat(int srgb, int wideColor);
// The surface record of a view's layer: the launch's device and two command queues.
void InitRenderingMTL(VeltoDisplaySurfaceMTL& surface, mtl::Layer& layer);
// (Re)builds the layer, placeholders, target, depth and stencil and the engine's handles for the layer
// size and the parameters.
void RecreateSurfaceMTL(VeltoDisplaySurfaceMTL& surface, const RenderingSurfaceParams& params, uint32_t layerW, uint32_t layerH);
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
// With a target: its picture copied onto the drawable.
void PreparePresentMTL(VeltoDisplaySurfaceMTL& surface);
// The drawable taken this frame, presented on the engine's command buffer.
void PresentSurfaceMTL(VeltoDisplaySurfaceMTL& surface, mtl::CommandBuffer& commandBuffer);
void DestroySurfaceMTL(VeltoDisplaySurfaceMTL& surface);
