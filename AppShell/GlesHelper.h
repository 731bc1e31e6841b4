#pragma once
// A display's OpenGL ES rendering buffers: the layer's colour renderbuffer on the system
// framebuffer, a target texture when the rendering size differs from the layer's, a multisampled
// framebuffer, the depth-and-stencil renderbuffer, and the engine's render-surface handles over
// them; the resolve and copy before a present and the present onto the layer's EGL surface. Every
// GL call runs on the display's context; the engine's OpenGL ES device is told its GL state changed.
#include <cstdint>

#include "Platform/CoreVideo/CoreVideo.h"

class GfxDevice;
struct RenderSurfaceGLES;

struct RenderingSurfaceParams
{
    int msaaSamples = 0;
    int renderW = -1;  // -1: the layer's size
    int renderH = -1;
    int srgb = 0;
    int wideColor = 0;
    int metalFramebufferOnly = 0;
    int disableDepthAndStencil = 0;
    int useCVTextureCache = 0;
};

struct VeltoDisplaySurfaceGLES
{
    RenderSurfaceGLES* engineColorBuffer = nullptr;
    RenderSurfaceGLES* engineDepthBuffer = nullptr;
    // Present only while the engine draws somewhere else than the layer.
    RenderSurfaceGLES* systemColorBuffer = nullptr;
    RenderSurfaceGLES* systemDepthBuffer = nullptr;
    // The target texture as a single-sample handle while the engine draws multisampled into a target.
    RenderSurfaceGLES* resolvedColorBuffer = nullptr;
    uint32_t targetW = 0, targetH = 0;
    uint32_t systemW = 0, systemH = 0;
    int msaaSamples = 0;
    int disableDepthAndStencil = 0;
    int api = 3;
    uint32_t systemFB = 0, systemColorRB = 0;
    uint32_t targetFB = 0, targetColorRT = 0;
    uint32_t msaaFB = 0, msaaColorRB = 0;
    uint32_t depthRB = 0;
    uint32_t depthSamples = 0;
    uint32_t targetTextureID = 0;  // the target texture's id in the device's texture map
    // The target over a video buffer when asked for and a texture cache could be made (never here).
    int useCVTextureCache = 0;
    CVTextureCacheRef cvTextureCache = nullptr;
    CVTextureRef cvTextureCacheTexture = nullptr;
    CVPixelBufferRef cvPixelBuffer = nullptr;
    // What the rebuilds and presents did, for the tests.
    int targetBuilds = 0;
    int depthBuilds = 0;
    int engineBuilds = 0;
    int targetCopies = 0;
};

// (Re)builds the buffers for the layer size and the parameters: only the parts whose size, sample
// count or depth setting changed, their framebuffers entered in the device's table. Without
// multisampling support the sample count is 0. The main display's engine buffers become the
// device's back buffer through VeltoDisplayRecreateSurface.
[[nodiscard]] bool RecreateSurfaceGLES(GfxDevice& device, VeltoDisplaySurfaceGLES& surface, const RenderingSurfaceParams& params,
                                       uint32_t layerW, uint32_t layerH, bool supportsMSAA);
// Resolves the multisampled buffer (into the system framebuffer or the target) and copies the target
// over the whole layer (converted to sRGB when the project renders linear).
void PreparePresentGLES(GfxDevice& device, VeltoDisplaySurfaceGLES& surface, bool linear);
// Puts the system framebuffer onto the layer's EGL surface (framebuffer 0 of the display's context).
void PresentSurfaceGLES(GfxDevice& device, VeltoDisplaySurfaceGLES& surface);
void DestroySurfaceGLES(GfxDevice& device, VeltoDisplaySurfaceGLES& surface);
// Gives the engine's handles of the buffers back to the device; the buffers stay (a later rebuild
// wraps them again).
void DestroyEngineSurfacesGLES(GfxDevice& device, VeltoDisplaySurfaceGLES& surface);
