#include "PlatformDependent/rAziduZarezo/VeltoDisplays.h"

#include <cstring>

#include "PlatformDependent/rAziduZarezo/VeltoEngineEntry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Export/System/ExportSystemServices.h"
#include "Runtime/GfxDevice/GLES/BlitterGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalServices.h"
#include "Runtime/Graphics/Screen/ScreenManager.h"
#include "Runtime/Graphics/Texture/LowerResBlitTexture.h"

namespace
{
    bool g_DisplaysChanged = false;

    // The real device when it is the OpenGL ES one.
    GfxDeviceGLES* RealDeviceGLES()
    {
        GfxDevice* device = IsGfxDeviceCreated() ? GetRealGfxDevicePointer() : nullptr;
        if (device == nullptr)
            return nullptr;
        const GfxDeviceRenderer renderer = device->GetRenderer();
        if (renderer != kGfxRendererOpenGLES20 && renderer != kGfxRendererOpenGLES3x && renderer != kGfxRendererOpenGLCore)
            return nullptr;
        return static_cast<GfxDeviceGLES*>(device);
    }

    RenderTargetSetup TargetOf(RenderSurfaceBase* color, RenderSurfaceBase* depth)
    {
        RenderTargetSetup target;
        target.color[0] = color;
        target.colorCount = color != nullptr ? 1 : 0;
        target.depth = depth;
        return target;
    }

    DisplayRecord* RecordOfScreen(void* screen)
    {
        for (int i = 0; i < GetDisplayCount(); ++i)
            if (DisplayRecord* record = GetDisplayRecord(i); record != nullptr && record->screen == screen)
                return record;
        return nullptr;
    }

    // The display's sizes as the shell's display connection answers them; false (nothing written)
    // for a screen the engine's list does not hold or the shell does not know.
    bool DisplaySystemSize(void* display, int32_t* width, int32_t* height)
    {
        bool (*query)(void*, int32_t*, int32_t*) = GetEngineEntryServices().getDisplaySystemResolution;
        return display != nullptr && RecordOfScreen(display) != nullptr && query != nullptr && query(display, width, height);
    }

    bool DisplayRenderingSize(void* display, int32_t* width, int32_t* height)
    {
        bool (*query)(void*, int32_t*, int32_t*) = GetEngineEntryServices().getDisplayRenderingResolution;
        return display != nullptr && RecordOfScreen(display) != nullptr && query != nullptr && query(display, width, height);
    }

    // Display 0 is the screen (the screen manager's size); another display its slot's rendering size.
    void CameraScreenSize(int display, int& width, int& height)
    {
        width = height = 0;
        ScreenManager* screen = GetScreenManagerPtr();
        if (display <= 0)
        {
            if (screen != nullptr)
            {
                width = screen->GetWidth();
                height = screen->GetHeight();
            }
            return;
        }
        if (const DisplayRecord* record = VeltoGetDisplayRecord(display))
        {
            width = record->renderingWidth;
            height = record->renderingHeight;
        }
    }
}

void VeltoUpdateDisplayList(void* const* screens, int count)
{
    UpdateDisplayList(screens, count);
    g_DisplaysChanged = true;
}

DisplayRecord* VeltoGetDisplayRecord(int index)
{
    DisplayRecord* record = GetDisplayRecord(index);
    if (record == nullptr || record->resolutionFetched)
        return record;
    int32_t width = 0, height = 0;
    if (DisplayRenderingSize(record->screen, &width, &height))
    {
        record->renderingWidth = width;
        record->renderingHeight = height;
    }
    record->resolutionFetched = true;
    return record;
}

void VeltoInvalidateDisplayResolution(void* screen)
{
    if (DisplayRecord* record = RecordOfScreen(screen))
        record->resolutionFetched = false;
}

bool VeltoDisplaysChangedPending() { return g_DisplaysChanged; }

void DeliverDisplaysChanged()
{
    // Scripts have no display class to receive the list on this platform: the change is only taken.
    g_DisplaysChanged = false;
}

void VeltoDisplayRecreateSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetRealGfxDevice();
    // The render worker may own the device: it is borrowed for the rebind.
    const bool borrowed = !IsRealGfxDeviceThread();
    if (borrowed)
        device.AcquireThreadOwnership();
    if (GfxDeviceGLES* gles = RealDeviceGLES())
        SetBackBufferSurfaces(*gles, color, depth, nullptr);  // the framebuffer the shell registered for the pair
    else
        device.SetBackBufferColorDepthSurface(GetGfxDevice().GetRealRenderSurface(color), GetGfxDevice().GetRealRenderSurface(depth));
    // The platform's screen manager already answers the rendering size the surface was built at.
    device.SetRenderTargets(TargetOf(device.GetBackBufferColorSurface(), device.GetBackBufferDepthSurface()));
    // The Metal device adopts the pair: the frame goes on, and the next one begins, on it.
    GfxDeviceMetal* metal = GetRealGfxDeviceMetal();
    if (metal != nullptr)
        metal->BeginMetalFrame(color, depth);
    if (borrowed)
        device.ReleaseThreadOwnership();
    // A threaded client in front of the Metal device reads the real back buffer into its own
    // back-buffer records again.
    if (metal != nullptr && &GetGfxDevice() != &device)
        GetGfxDevice().SetActiveContext(nullptr);
    // The screen may have changed size: cameras that follow its aspect recompute theirs.
    if (RenderManager* manager = GetRenderManager())
        manager->UpdateAllCameraAspects();
}

void VeltoRegisterGLESSurfaceBuffers(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer)
{
    if (GfxDeviceGLES* gles = RealDeviceGLES())
        RegisterFramebuffer(*gles, TargetOf(color, depth), GLFramebufferHandle{framebuffer, gles->GetApi().GetCurrentContext()});
}

void VeltoSetBackBuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (!IsGfxDeviceCreated())
        return;
    // The shell's handles are the front device's; the real device takes their twins.
    RenderTargetSetup target = TargetOf(GetGfxDevice().GetRealRenderSurface(color), GetGfxDevice().GetRealRenderSurface(depth));
    target.flags = 0x10;  // bound now: a copy right after draws without the device's draw set-up
    GetRealGfxDevice().SetRenderTargets(target);
}

namespace
{
    // Metal: the blit texture stands for the source's resolve texture (else its texture) and the
    // final-blit pipeline draws it onto the system colour's drawable (else its plain texture).
    bool BlitToSystemFramebufferMetal(GfxDeviceMetal& metal, RenderSurfaceBase* source, RenderSurfaceBase* systemColor,
                                      RenderSurfaceBase* systemDepth)
    {
        RenderSurfaceMetal& from = *ToMetal(GetGfxDevice().GetRealRenderSurface(source));
        RenderSurfaceMetal& system = *ToMetal(GetGfxDevice().GetRealRenderSurface(systemColor));
        const mtl::TextureRef texture = from.resolveOrStencil != nullptr ? from.resolveOrStencil : from.texture;
        if (texture == nullptr)
            return false;
        ScreenManager* screen = GetScreenManagerPtr();
        LowerResBlitTexture* blit = screen != nullptr ? screen->GetLowerResBlitTexture() : nullptr;
        if (blit == nullptr)
            return false;
        blit->SetSize(from.width, from.height, true);
        (void)RegisterTextureMetal(blit->GetTextureID(), texture);
        VeltoSetBackBuffer(systemColor, systemDepth);
        mtl::TextureRef target;
        const MetalServices& services = GetMetalServices();
        if (system.drawableSource != nullptr && services.metalNextDrawable != nullptr)
            target = services.metalNextDrawable(system.drawableSource);
        else
            target = system.texture;
        system.drawableSource = nullptr;
        if (target == nullptr)
            return false;
        metal::FinalBlitRecord& record = metal::GetShellFinalBlit();
        if (!CreateMetalFinalBlitPipeline(record, target))
            return false;
        metal.FinalBlitById(record, blit->GetTextureID(), false);
        return true;
    }
}

bool VeltoBlitToSystemFramebuffer(RenderSurfaceBase* source, RenderSurfaceBase* systemColor, RenderSurfaceBase* systemDepth,
                                  bool convertToSRGB)
{
    if (GfxDeviceMetal* metal = IsGfxDeviceCreated() ? GetRealGfxDeviceMetal() : nullptr)
        return source != nullptr && systemColor != nullptr && BlitToSystemFramebufferMetal(*metal, source, systemColor, systemDepth);
    GfxDeviceGLES* gles = RealDeviceGLES();
    if (gles == nullptr || source == nullptr || systemColor == nullptr)
        return false;
    source = gles->GetRealRenderSurface(source);
    systemColor = gles->GetRealRenderSurface(systemColor);
    systemDepth = systemDepth != nullptr ? gles->GetRealRenderSurface(systemDepth) : nullptr;
    const TextureGLES* sourceTexture = FindTextureGLES(source->textureID);
    ScreenManager* screen = GetScreenManagerPtr();
    LowerResBlitTexture* blit = screen != nullptr ? screen->GetLowerResBlitTexture() : nullptr;
    if (sourceTexture == nullptr || sourceTexture->name == 0)
        return false;
    // The blit texture's id stands for the source's GL texture; without a screen manager the
    // source's own id is drawn.
    TextureID drawn = source->textureID;
    if (blit != nullptr)
    {
        TextureGLES* record = FindOrCreateTextureGLES(blit->GetTextureID());
        if (record == nullptr)
            return false;
        record->name = sourceTexture->name;
        record->target = sourceTexture->target;
        record->width = source->width;
        record->height = source->height;
        blit->SetSize(source->width, source->height, false);
        drawn = blit->GetTextureID();
    }

    VeltoSetBackBuffer(systemColor, systemDepth);
    gles->SetViewport(RectInt{0, 0, systemColor->width, systemColor->height});
    // One program for the process; rebuilt when the colour conversion changes.
    static BlitterGLES s_Blitter;
    static bool s_BlitterConverts = false;
    if (s_Blitter.program != 0 && s_BlitterConverts != convertToSRGB)
        s_Blitter.Release();
    if (!s_Blitter.Prepare(*gles, false, convertToSRGB))
        return false;
    s_BlitterConverts = convertToSRGB;
    s_Blitter.Blit(*gles, drawn);
    return true;
}

bool VeltoBeforePresentHook() { return false; }

void VeltoAfterPresentHook() {}

void VeltoBeforeOrientationChange()
{
    if (IsGfxDeviceCreated())
        GetGfxDevice().FinishRendering();
}

bool VeltoHasGLExtension(const char* name)
{
    GfxDeviceGLES* gles = RealDeviceGLES();
    return gles != nullptr && name != nullptr && gles->GetApi().QueryExtension(name);
}

void VeltoGLESSetFramebuffer(int kind, uint32_t framebuffer)
{
    GfxDeviceGLES* gles = RealDeviceGLES();
    if (gles == nullptr)
        return;
    ApiGLES& api = gles->GetApi();
    const GLFramebufferHandle handle{framebuffer, api.GetCurrentContext()};
    api.BindFramebuffer(kind == 1 ? 1 : 0, handle);
    if (kind != 1)
    {
        // The draw binding moved under the framebuffer cache: it binds its target again before use.
        if (FramebufferCacheGLES* cache = GetCurrentFramebufferCacheGLES(gles))
            cache->MarkNeedsRebind();
    }
}

void VeltoGLESForgetTexture(uint32_t texture)
{
    if (GfxDeviceGLES* gles = RealDeviceGLES(); gles != nullptr && texture != 0)
        gles->GetStateCache().ForgetTexture(texture, 32);
}

void VeltoGLESSetCurrentContext(intptr_t context)
{
    if (GfxDeviceGLES* gles = RealDeviceGLES(); gles != nullptr && context != 0)
        (void)gles->GetApi().SetCurrentContext(int64_t(context));  // no context: nothing to follow
}

void VeltoDisplayDisconnected(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (IsGfxDeviceCreated())
        GetGfxDevice().FinishRendering();
    for (Camera* camera : std::vector<Camera*>(Camera::GetAllCameras()))
    {
        bool targets = (depth != nullptr && camera->GetTargetDepthBuffer() == depth);
        for (int i = 0; i < camera->GetTargetColorCount() && !targets; ++i)
            targets = color != nullptr && camera->GetTargetColorBuffer(i) == color;
        if (targets)
            camera->SetTargetTexture(0);
    }
}

void FillDisplayServices(CameraServices& cameras, ExportSystemServices& exports)
{
    cameras.getScreenSize = &CameraScreenSize;
    exports.getDisplaySystemSize = &DisplaySystemSize;
    exports.getDisplayRenderingSize = &DisplayRenderingSize;
}
