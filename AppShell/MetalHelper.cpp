#include "AppShell/MetalHelper.h"

#include <atomic>
#include <mutex>

#include "AppShell/CVTextureCache.h"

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

    RenderSurfaceMTL* Reset(RenderSurfaceMTL* surface, bool isColor, const SurfaceDescriptionMTL& description)
    {
        if (surface == nullptr)
            surface = new RenderSurfaceMTL();
        else
            *surface = RenderSurfaceMTL();
        surface->isColor = isColor ? 1 : 0;
        surface->width = description.width;
        surface->height = description.height;
        surface->samples = description.samples;
        return surface;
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
}

RenderSurfaceMTL* CreateMetalColorSurface(RenderSurfaceMTL* surface, mtl::TextureRef texture, mtl::TextureRef resolve,
                                          const SurfaceDescriptionMTL& description, VeltoDisplaySurfaceMTL* display)
{
    surface = Reset(surface, true, description);
    surface->texture = std::move(texture);
    surface->resolve = std::move(resolve);
    surface->display = display;
    return surface;
}

RenderSurfaceMTL* CreateMetalDepthSurface(RenderSurfaceMTL* surface, mtl::TextureRef depth, mtl::TextureRef stencil,
                                          const SurfaceDescriptionMTL& description)
{
    surface = Reset(surface, false, description);
    surface->texture = std::move(depth);
    surface->stencil = std::move(stencil);
    return surface;
}

RenderSurfaceMTL* InitRenderSurfaceMTL(RenderSurfaceMTL* surface, bool isColor, const SurfaceDescriptionMTL& description)
{
    return Reset(surface, isColor, description);
}

void DestroyRenderSurfaceMTL(RenderSurfaceMTL*& surface)
{
    delete surface;
    surface = nullptr;
}

const mtl::DeviceRef& VeltoGetMetalDevice()
{
    static const mtl::DeviceRef s_Device = std::make_shared<mtl::Device>();
    return s_Device;
}

uint32_t MetalColorFormat(int srgb, int wideColor)
{
    if (wideColor != 0)
        return srgb != 0 ? mtl::kPixelFormatBGR10_XR_sRGB : mtl::kPixelFormatBGR10_XR;
    return srgb != 0 ? mtl::kPixelFormatBGRA8Unorm_sRGB : mtl::kPixelFormatBGRA8Unorm;
}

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
        descriptor.sampleCount = SupportedSamples(*s.device, s.msaaSamples);
        descriptor.usage = mtl::kTextureUsageShaderRead | mtl::kTextureUsageRenderTarget;
        s.targetAAColorRT = NewTexture(s, descriptor, "targetAAColorRT");
        if (!s.targetColorRT)
        {
            descriptor.type = mtl::kTextureType2D;
            descriptor.sampleCount = 1;
            s.targetColorRT = NewTexture(s, descriptor, nullptr);  // the resolve destination
        }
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
    if (s.targetAAColorRT)
        s.engineColorBuffer = CreateMetalColorSurface(s.engineColorBuffer, s.targetAAColorRT, s.targetColorRT, target, nullptr);
    else if (s.targetColorRT)
        s.engineColorBuffer = CreateMetalColorSurface(s.engineColorBuffer, s.targetColorRT, nullptr, target, nullptr);
    else
        s.engineColorBuffer = InitRenderSurfaceMTL(s.engineColorBuffer, true, system);  // bound each frame
    s.engineDepthBuffer = CreateMetalDepthSurface(s.engineDepthBuffer, s.depthRB, s.stencilRB, target);
    s.systemColorBuffer = InitRenderSurfaceMTL(s.systemColorBuffer, true, system);
    s.systemDepthBuffer = InitRenderSurfaceMTL(s.systemDepthBuffer, false, system);
}

void DestroyEngineSurfacesMTL(VeltoDisplaySurfaceMTL& s)
{
    for (RenderSurfaceMTL** handle : {&s.engineColorBuffer, &s.systemColorBuffer, &s.engineDepthBuffer, &s.systemDepthBuffer})
        DestroyRenderSurfaceMTL(*handle);
}

void RecreateSurfaceMTL(VeltoDisplaySurfaceMTL& s, const RenderingSurfaceParams& params, uint32_t layerW, uint32_t layerH)
{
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
}

void BeginSurfaceFrameMTL(VeltoDisplaySurfaceMTL& s)
{
    s.drawable.reset();
    s.systemColorRB = s.drawableProxyRT[s.frameIndex % 3];
    s.systemColorBuffer = CreateMetalColorSurface(s.systemColorBuffer, s.systemColorRB, nullptr, SystemDescription(s), &s);
    if (s.targetColorRT)
        return;
    if (s.targetAAColorRT)
        s.engineColorBuffer = CreateMetalColorSurface(s.engineColorBuffer, s.targetAAColorRT, s.systemColorRB, TargetDescription(s), &s);
    else
        s.engineColorBuffer = CreateMetalColorSurface(s.engineColorBuffer, s.systemColorRB, nullptr, TargetDescription(s), &s);
}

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
    if (!s.targetColorRT)
        return;
    // The copy draws into the drawable, taken now at the latest.
    if (VeltoMetalNextDrawable(&s))
        ++s.targetCopies;
}

void PresentSurfaceMTL(VeltoDisplaySurfaceMTL& s, mtl::CommandBuffer& commandBuffer)
{
    if (s.drawable)
        commandBuffer.PresentDrawable(s.drawable);
}

void DestroySurfaceMTL(VeltoDisplaySurfaceMTL& s)
{
    DestroyTargetSurfaceMTL(s);
    DestroyDepthBufferMTL(s);
    DestroyEngineSurfacesMTL(s);
    s = VeltoDisplaySurfaceMTL();
}
