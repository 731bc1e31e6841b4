/*
 * Builds and drives the Metal side of a display surface: the layer, the textures and the
 * render-surface handles the engine draws to. InitRenderingMTL comes first, then
 * RecreateSurfaceMTL for a change of size or settings, which builds layer, target, depth and
 * handles in that order. In a frame, BeginSurfaceFrameMTL binds a placeholder,
 * VeltoMetalNextDrawable takes the real drawable on demand, PreparePresentMTL blits an own target,
 * PresentSurfaceMTL queues the drawable and EndSurfaceFrameMTL lets it go. Existing handles are
 * refilled and not replaced, so they last until the surface is destroyed.
 */
#include "AppShell/MetalHelper.h"

#include <atomic>
#include <mutex>

#include "AppShell/CVTextureCache.h"
#include "AppShell/MetalFramework.h"
#include "PlatformDependent/rAziduZarezo/VeltoDisplays.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"

namespace
{
    // The layer's monitor: the engine's Metal device reads the placeholder bookkeeping from its render
    // thread.
    std::mutex s_LayerMonitor;

    SurfaceDescriptionMTL TargetDescription(const VeltoDisplaySurfaceMTL& s)
    {
        return SurfaceDescriptionMTL{int(s.targetW), int(s.targetH), s.msaaSamples > 1 ? s.msaaSamples : 1};
    }

    SurfaceDescriptionMTL SystemDescription(const VeltoDisplaySurfaceMTL& s) { return SurfaceDescriptionMTL{int(s.systemW), int(s.systemH), 1}; }

    ShellSurfaceSize SizeOf(const SurfaceDescriptionMTL& description)
    {
        ShellSurfaceSize size;
        size.width = description.width;
        size.height = description.height;
        size.samples = description.samples;
        size.backBuffer = true;
        return size;
    }

    // The sample count the device takes: the asked one, else 4.
    int SupportedSamples(const mtl::Device& device, int samples) { return device.SupportsTextureSampleCount(samples) ? samples : 4; }

    mtl::TextureRef NewTexture(VeltoDisplaySurfaceMTL& s, mtl::TextureDescriptor descriptor, const char* label)
    {
        mtl::TextureRef texture = s.device ? s.device->NewTexture(descriptor) : nullptr;
        if (texture && label != nullptr)
            texture->SetLabel(label);
        return texture;
    }

    // The engine's handles are the front device's (the threaded client's when there is one); the
    // Metal device's record is the handle's real twin.
    RenderSurfaceBase* RealOf(RenderSurfaceBase* surface)
    {
        return surface != nullptr && IsGfxDeviceCreated() ? GetGfxDevice().GetRealRenderSurface(surface) : surface;
    }

    RenderSurfaceBase* Allocate(bool color)
    {
        if (!IsGfxDeviceCreated())
            return nullptr;
        RenderSurfaceBase* surface = GetGfxDevice().AllocRenderSurface(color);
        // A threaded client's worker makes the twin: it is there once the worker ran the request.
        WaitForRenderWorker();
        return surface;
    }

    // Fills the real record over the texture id, and the front handle's own fields as the real one's.
    RenderSurfaceBase* Fill(RenderSurfaceBase* surface, bool color, TextureID id, uint32_t format, const SurfaceDescriptionMTL& description)
    {
        // Only a null handle is allocated; a given one is refilled in place, which keeps the
        // engine's pointers valid when surfaces are rebuilt.
        if (surface == nullptr)
            surface = Allocate(color);
        RenderSurfaceBase* real = RealOf(surface);
        if (surface == nullptr || real == nullptr)
            return surface;
        (void)InitShellRenderSurface(real, color, 2, id, format, 0, SizeOf(description));
        // With a threaded client the front handle is a separate record, so code that reads its
        // size or texture id would see old values without this copy.
        if (real != surface)
        {
            surface->textureID = real->textureID;
            surface->width = real->width;
            surface->height = real->height;
            surface->layers = real->layers;
            surface->samples = real->samples;
            surface->dimension = real->dimension;
            surface->flags = real->flags;
            surface->isColor = real->isColor;
            surface->isBackBuffer = real->isBackBuffer;
        }
        return surface;
    }

    // Puts a texture under a handle: registers it for an id, fills the records, then stores the
    // reference in the real record. Without a Metal device the handle comes back untouched; a null
    // texture gives format 0.
    RenderSurfaceBase* WrapTexture(RenderSurfaceBase* surface, bool color, const mtl::TextureRef& texture, const SurfaceDescriptionMTL& description)
    {
        if (GetCurrentGfxDeviceMetal() == nullptr)
            return surface;
        const TextureID id = RegisterShellTexture(surface, texture);
        surface = Fill(surface, color, id, texture != nullptr ? uint32_t(texture->Format()) : 0u, description);
        if (RenderSurfaceBase* real = RealOf(surface))
            ToMetal(real)->texture = texture;
        return surface;
    }
}

RenderSurfaceBase* VeltoCreateMetalColorSurface(RenderSurfaceBase* surface, mtl::TextureRef texture, mtl::TextureRef resolve,
                                                const SurfaceDescriptionMTL& description, VeltoDisplaySurfaceMTL* display)
{
    surface = WrapTexture(surface, true, texture, description);
    if (surface == nullptr)
        return nullptr;
    // Both fields are written on every call, so a null resolve texture or display clears what an
    // earlier call left in the reused record. BeginSurfaceFrameMTL passes the display,
    // BuildEngineSurfacesMTL passes none.
    RenderSurfaceMetal& record = *ToMetal(RealOf(surface));
    record.resolveOrStencil = std::move(resolve);
    record.drawableSource = display;
    return surface;
}

RenderSurfaceBase* VeltoCreateMetalDepthSurface(RenderSurfaceBase* surface, mtl::TextureRef depth, mtl::TextureRef stencil,
                                                const SurfaceDescriptionMTL& description)
{
    surface = WrapTexture(surface, false, depth, description);
    if (surface == nullptr)
        return nullptr;
    // The record keeps the stencil texture in the field that holds the resolve texture on a colour
    // surface.
    ToMetal(RealOf(surface))->resolveOrStencil = std::move(stencil);
    return surface;
}

// Gives a handle with a size but no texture, for surfaces whose texture is bound later. An
// existing handle drops its textures and its display but keeps its texture id; a new one gets a
// fresh id.
RenderSurfaceBase* VeltoInitRenderSurface(RenderSurfaceBase* surface, bool isColor, const SurfaceDescriptionMTL& description)
{
    if (GetCurrentGfxDeviceMetal() == nullptr)
        return surface;
    TextureID id;
    if (surface != nullptr)
    {
        id = surface->textureID;
        if (id.IsValid())
            (void)RegisterTextureMetal(id, nullptr);  // its texture goes, the id stays the handle's
        RenderSurfaceMetal& real = *ToMetal(RealOf(surface));
        GfxDeviceMetalBase::ReleaseSurfaceTextures(real);
        real.drawableSource = nullptr;
    }
    else
        id = RegisterShellTexture(nullptr, nullptr);
    return Fill(surface, isColor, id, 0, description);
}

// Taken by reference so that the caller's pointer becomes null, which makes a second call do
// nothing. The texture id is read before the record is given back.
void VeltoDestroyRenderSurface(RenderSurfaceBase*& surface)
{
    if (surface == nullptr)
        return;
    if (GetCurrentGfxDeviceMetal() != nullptr && IsGfxDeviceCreated())
    {
        if (surface->textureID.IsValid())
            UnregisterTextureMetal(surface->textureID);
        GetGfxDevice().DeallocRenderSurface(surface);
    }
    surface = nullptr;
}

// Blocks until the worker has run everything queued so far, using a fence put behind it. When the
// front device is the real one, there is no worker.
void WaitForRenderWorker()
{
    if (!IsGfxDeviceCreated() || &GetGfxDevice() == GetRealGfxDevicePointer())
        return;
    GfxDevice& device = GetGfxDevice();
    device.WaitOnCPUFence(device.InsertCPUFence());
}

// Wide colour is decided first, then sRGB: srgb 1 with wideColor 0 gives BGRA8Unorm_sRGB, srgb 0
// with wideColor 1 gives BGR10_XR.
uint32_t MetalColorFormat(int srgb, int wideColor)
{
    if (wideColor != 0)
        return srgb != 0 ? mtl::kPixelFormatBGR10_XR_sRGB : mtl::kPixelFormatBGR10_XR;
    return srgb != 0 ? mtl::kPixelFormatBGRA8Unorm_sRGB : mtl::kPixelFormatBGRA8Unorm;
}

// Sets a surface up once: with a layer already stored it returns, even for another layer.
// LoadMetalFrameworkAndCreateDevice must have succeeded before, since both queues are made from
// its device.
void InitRenderingMTL(VeltoDisplaySurfaceMTL& s, mtl::Layer& layer)
{
    if (s.layer != nullptr)
        return;
    s.layer = &layer;
    s.device = VeltoGetMetalDevice();
    s.commandQueue = s.device->NewCommandQueue();
    s.drawableCommandQueue = s.device->NewCommandQueue();
    s.api = 4;
}

void BuildSystemSurfaceMTL(VeltoDisplaySurfaceMTL& s)
{
    s.colorFormat = MetalColorFormat(s.srgb, s.wideColor);
    mtl::Layer& layer = *s.layer;
    layer.SetPresentsWithTransaction(false);
    layer.SetDrawsAsynchronously(true);
    layer.SetDevice(s.device);
    layer.SetPixelFormat(mtl::PixelFormat(s.colorFormat));
    layer.SetFramebufferOnly(s.framebufferOnly != 0);
    layer.SetDrawableSize(int(s.systemW), int(s.systemH));
    // The three placeholders take the layer's size and pixel format, so a surface set up over one
    // matches the drawable that later replaces it.
    mtl::TextureDescriptor descriptor = mtl::TextureDescriptor::Texture2D(mtl::PixelFormat(s.colorFormat), int(s.systemW), int(s.systemH));
    descriptor.usage = mtl::kTextureUsageShaderRead | mtl::kTextureUsageRenderTarget;
    std::lock_guard<std::mutex> monitor(s_LayerMonitor);
    std::atomic_ref<int>(s.proxyCounter).store(0);
    for (int i = 0; i < 3; ++i)
    {
        std::atomic_ref<int>(s.proxyState[i]).store(-1);
        s.drawableProxyRT[i] = NewTexture(s, descriptor, nullptr);
    }
}

// The texture reference goes first, then the cache's texture, its pixel buffer and last the cache
// itself. Nulling the three handles keeps a repeated call from releasing them twice.
void DestroyTargetSurfaceMTL(VeltoDisplaySurfaceMTL& s)
{
    s.targetColorRT.reset();
    s.targetAAColorRT.reset();
    CVRelease(s.cvTextureCacheTexture);
    CVRelease(s.cvPixelBuffer);
    CVRelease(s.cvTextureCache);
    s.cvTextureCacheTexture = s.cvPixelBuffer = s.cvTextureCache = nullptr;
}

void BuildTargetSurfaceMTL(VeltoDisplaySurfaceMTL& s)
{
    DestroyTargetSurfaceMTL(s);
    const mtl::PixelFormat format = mtl::PixelFormat(s.colorFormat);
    // An own target is made only when the render size differs from the layer's or a texture cache
    // is asked for. A 1000 x 500 target on a 2000 x 1000 layer gets one; equal sizes without a
    // cache leave targetColorRT null, and the frame functions then work on the drawable directly.
    if (s.targetW != s.systemW || s.targetH != s.systemH || s.useCVTextureCache != 0)
    {
        if (s.useCVTextureCache != 0)
            s.cvTextureCache = NewCVTextureCache();
        if (s.cvTextureCache != nullptr)
        {
            s.cvTextureCacheTexture = NewCVTextureWithPixelBuffer(s.cvTextureCache, int(s.targetW), int(s.targetH), &s.cvPixelBuffer);
            if (void* texture = CVMetalTextureGetTexture(s.cvTextureCacheTexture))
                s.targetColorRT = static_cast<mtl::Texture*>(texture)->shared_from_this();
        }
        else
        {
            mtl::TextureDescriptor descriptor = mtl::TextureDescriptor::Texture2D(format, int(s.targetW), int(s.targetH));
            descriptor.usage = mtl::kTextureUsageShaderRead | mtl::kTextureUsageRenderTarget;
            s.targetColorRT = NewTexture(s, descriptor, "targetColorRT");
        }
    }
    if (s.msaaSamples > 1)
    {
        mtl::TextureDescriptor descriptor = mtl::TextureDescriptor::Texture2D(format, int(s.targetW), int(s.targetH));
        descriptor.type = mtl::kTextureType2DMultisample;
        // Must come out the same as in BuildDepthBufferMTL, as Metal wants one sample count for
        // the attachments of a pass. If 8 is asked for and not supported, both get 4.
        descriptor.sampleCount = SupportedSamples(*s.device, s.msaaSamples);
        descriptor.usage = mtl::kTextureUsageShaderRead | mtl::kTextureUsageRenderTarget;
        // Without a target of its own the multisampled colour resolves straight into the frame's
        // drawable (BeginSurfaceFrameMTL): a resolve texture of the layer's size would only be
        // copied onto the drawable again.
        s.targetAAColorRT = NewTexture(s, descriptor, "targetAAColorRT");
    }
}

void DestroyDepthBufferMTL(VeltoDisplaySurfaceMTL& s)
{
    s.depthRB.reset();
    s.stencilRB.reset();
}

void BuildDepthBufferMTL(VeltoDisplaySurfaceMTL& s)
{
    // On Metal the depth and stencil textures exist whatever the depth setting says.
    DestroyDepthBufferMTL(s);
    mtl::TextureDescriptor descriptor = mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatDepth32Float, int(s.targetW), int(s.targetH));
    descriptor.usage = mtl::kTextureUsageRenderTarget;
    if (s.msaaSamples > 1)
    {
        descriptor.type = mtl::kTextureType2DMultisample;
        descriptor.sampleCount = SupportedSamples(*s.device, s.msaaSamples);
    }
    s.depthRB = NewTexture(s, descriptor, nullptr);
    descriptor.pixelFormat = mtl::kPixelFormatStencil8;
    s.stencilRB = NewTexture(s, descriptor, nullptr);
}

void BuildEngineSurfacesMTL(VeltoDisplaySurfaceMTL& s)
{
    const SurfaceDescriptionMTL target = TargetDescription(s);
    const SurfaceDescriptionMTL system = SystemDescription(s);
    // The multisampled texture comes first because it can exist with or without targetColorRT.
    // When that is null, there is no resolve texture yet and BeginSurfaceFrameMTL supplies one.
    if (s.targetAAColorRT)
        s.engineColorBuffer = VeltoCreateMetalColorSurface(s.engineColorBuffer, s.targetAAColorRT, s.targetColorRT, target, nullptr);
    else if (s.targetColorRT)
        s.engineColorBuffer = VeltoCreateMetalColorSurface(s.engineColorBuffer, s.targetColorRT, nullptr, target, nullptr);
    else
        s.engineColorBuffer = VeltoInitRenderSurface(s.engineColorBuffer, true, system);  // bound each frame
    s.engineDepthBuffer = VeltoCreateMetalDepthSurface(s.engineDepthBuffer, s.depthRB, s.stencilRB, target);
    s.systemColorBuffer = VeltoInitRenderSurface(s.systemColorBuffer, true, system);
    s.systemDepthBuffer = VeltoInitRenderSurface(s.systemDepthBuffer, false, system);
}

void DestroyEngineSurfacesMTL(VeltoDisplaySurfaceMTL& s)
{
    for (RenderSurfaceBase** handle : {&s.engineColorBuffer, &s.systemColorBuffer, &s.engineDepthBuffer, &s.systemDepthBuffer})
        VeltoDestroyRenderSurface(*handle);
}

bool RecreateSurfaceMTL(VeltoDisplaySurfaceMTL& s, const RenderingSurfaceParams& params, uint32_t layerW, uint32_t layerH)
{
    if (s.device == nullptr || s.layer == nullptr || GetCurrentGfxDeviceMetal() == nullptr)
        return false;
    // Compared before the fields below take the new values; afterwards nothing would differ. A
    // missing first placeholder forces the first build. A new render size or sample count alone
    // leaves the layer and placeholders as they are.
    const bool systemChanged = s.systemW != layerW || s.systemH != layerH || s.srgb != params.srgb || s.wideColor != params.wideColor ||
                               s.framebufferOnly != params.metalFramebufferOnly || !s.drawableProxyRT[0];
    s.systemW = layerW;
    s.systemH = layerH;
    s.srgb = params.srgb;
    s.wideColor = params.wideColor;
    s.framebufferOnly = params.metalFramebufferOnly;
    s.targetW = params.renderW > 0 ? uint32_t(params.renderW) : layerW;
    s.targetH = params.renderH > 0 ? uint32_t(params.renderH) : layerH;
    s.msaaSamples = params.msaaSamples > 1 ? params.msaaSamples : 0;
    s.disableDepthAndStencil = params.disableDepthAndStencil;
    s.useCVTextureCache = params.useCVTextureCache;
    if (systemChanged)
        BuildSystemSurfaceMTL(s);
    BuildTargetSurfaceMTL(s);
    BuildDepthBufferMTL(s);
    BuildEngineSurfacesMTL(s);
    return true;
}

void BeginSurfaceFrameMTL(VeltoDisplaySurfaceMTL& s)
{
    s.drawable.reset();
    // Frames 0, 1, 2 and 3 use placeholders 0, 1, 2 and 0; taking the drawable itself is left to
    // VeltoMetalNextDrawable.
    s.systemColorRB = s.drawableProxyRT[s.frameIndex % 3];
    s.systemColorBuffer = VeltoCreateMetalColorSurface(s.systemColorBuffer, s.systemColorRB, nullptr, SystemDescription(s), &s);
    if (s.targetColorRT)
        return;
    if (s.targetAAColorRT)
        s.engineColorBuffer = VeltoCreateMetalColorSurface(s.engineColorBuffer, s.targetAAColorRT, s.systemColorRB, TargetDescription(s), &s);
    else
        s.engineColorBuffer = VeltoCreateMetalColorSurface(s.engineColorBuffer, s.systemColorRB, nullptr, TargetDescription(s), &s);
}

// Takes at most one drawable a frame: later calls answer the same texture until EndSurfaceFrameMTL
// or the next begin drops it. When the layer gives none, the answer is null and systemColorRB
// keeps the placeholder.
mtl::TextureRef VeltoMetalNextDrawable(VeltoDisplaySurfaceMTL* s)
{
    if (s == nullptr)
        return nullptr;
    if (!s->drawable)
    {
        s->drawable = s->layer != nullptr ? s->layer->NextDrawable() : nullptr;
        if (!s->drawable)
            return nullptr;
    }
    s->systemColorRB = s->drawable->GetTexture();
    return s->systemColorRB;
}

void EndSurfaceFrameMTL(VeltoDisplaySurfaceMTL& s)
{
    s.systemColorRB.reset();
    s.drawable.reset();
}

void PreparePresentMTL(VeltoDisplaySurfaceMTL& s)
{
    // Without an own target the engine's surface already leads to the drawable, so there is
    // nothing to blit. This step belongs before PresentSurfaceMTL, which does nothing when no
    // drawable was taken.
    if (!s.targetColorRT)
        return;
    // The final blit draws into the drawable, taken now at the latest.
    if (VeltoBlitToSystemFramebuffer(s.engineColorBuffer, s.systemColorBuffer, s.systemDepthBuffer, false))
        ++s.finalBlits;
}

void PresentSurfaceMTL(VeltoDisplaySurfaceMTL& s)
{
    if (!s.drawable)
        return;
    mtl::CommandBufferRef buffer = GetMetalPresentCommandBuffer();
    if (buffer == nullptr)
        return;
    buffer->PresentDrawable(s.drawable);
    // A second reference, so the drawable outlives EndSurfaceFrameMTL.
    s.lastPresented = s.drawable;
}

void DestroySurfaceMTL(VeltoDisplaySurfaceMTL& s)
{
    DestroyTargetSurfaceMTL(s);
    DestroyDepthBufferMTL(s);
    DestroyEngineSurfacesMTL(s);
    // The assignment clears every field, so it comes last: the handles must be given back while
    // they are still known. With the layer null again, InitRenderingMTL can set the surface up
    // anew.
    s = VeltoDisplaySurfaceMTL();
}
