/*
 * Builds, rebuilds, presents and frees the GL buffers behind a display, along with the engine
 * handles wrapped around them. The engine draws into a multisampled buffer, else a target texture,
 * else the system buffer. PreparePresentGLES brings that picture into the system buffer, and
 * PresentSurfaceGLES then copies it to framebuffer 0, so they must run in that order.
 * VeltoDisplaySurfaceGLES records what was built, which lets RecreateSurfaceGLES redo just the
 * parts that changed. Direct GL calls here bypass the device, so its state is invalidated after
 * them.
 */
#include "AppShell/GlesHelper.h"

#include <GLES3/gl3.h>

#include "AppShell/CVTextureCache.h"
#include "PlatformDependent/rAziduZarezo/VeltoDisplays.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    // The device's back buffer as the target, bound at once: the copy's target over the system
    // handles is not kept, since a rebuild frees those handles.
    void BindBackBufferNow(GfxDevice& device)
    {
        RenderTargetSetup target;
        target.color[0] = device.GetBackBufferColorSurface();
        target.colorCount = 1;
        target.depth = device.GetBackBufferDepthSurface();
        target.flags = 0x10;
        device.SetRenderTargets(target);
    }

    // Frees the shared count before the surface that points to it, then clears the caller's
    // pointer, so a second call on the same handle does nothing.
    void FreeHandle(GfxDevice& device, RenderSurfaceGLES*& surface)
    {
        if (surface == nullptr)
            return;
        if (surface->sharedRefCount != nullptr)
            VELTO_DELETE(surface->sharedRefCount, kMemGfxDevice);
        device.DeallocRenderSurface(surface);
        surface = nullptr;
    }

    // The handle over the target texture is the copy's source only: its texture record goes with it.
    void FreeResolvedHandle(GfxDevice& device, VeltoDisplaySurfaceGLES& s)
    {
        if (s.resolvedColorBuffer != nullptr && s.resolvedColorBuffer->textureID.id != 0)
        {
            // The texture id is read from the handle, so the record and the id must be given back
            // before FreeHandle clears the pointer.
            RemoveTextureRecordGLES(s.resolvedColorBuffer->textureID);
            device.FreeTextureID(s.resolvedColorBuffer->textureID);
        }
        FreeHandle(device, s.resolvedColorBuffer);
    }

    // Zeroing the name matters as much as the deletion: the code below takes 0 to mean that the
    // buffer does not exist when it picks where to draw.
    void DeleteRenderbuffer(uint32_t& name)
    {
        if (name != 0)
            glDeleteRenderbuffers(1, &name);
        name = 0;
    }

    void DeleteFramebuffer(uint32_t& name)
    {
        if (name != 0)
            glDeleteFramebuffers(1, &name);
        name = 0;
    }

    // Returns with the new renderbuffer still bound. A sample count of 0 or 1 gives plain storage,
    // while 4 asks for multisampled storage.
    uint32_t NewRenderbuffer(GLenum format, uint32_t width, uint32_t height, int samples)
    {
        GLuint name = 0;
        glGenRenderbuffers(1, &name);
        glBindRenderbuffer(GL_RENDERBUFFER, name);
        if (samples > 1)
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, GLsizei(width), GLsizei(height));
        else
            glRenderbufferStorage(GL_RENDERBUFFER, format, GLsizei(width), GLsizei(height));
        return name;
    }

    // The depth handle over the depth renderbuffer, or a placeholder without one (same handle kept).
    void WrapDepth(GfxDevice& device, VeltoDisplaySurfaceGLES& s, const ShellSurfaceParamsGLES& target)
    {
        if (s.depthRB != 0)
            s.engineDepthBuffer = WrapShellSurface(device, s.engineDepthBuffer, false, 2, TextureID(), s.depthRB, GL_DEPTH24_STENCIL8, 0, target);
        else
            s.engineDepthBuffer = WrapShellSurface(device, s.engineDepthBuffer, false, 2, TextureID(), 0, GL_DEPTH24_STENCIL8, 0x40, target);
    }

    void DestroyTarget(VeltoDisplaySurfaceGLES& s)
    {
        DeleteFramebuffer(s.targetFB);
        // Only a texture generated here is deleted by name; one from a texture cache is let go
        // through the CVRelease calls below. VeltoGLESForgetTexture comes first because GL may
        // hand out a deleted name again.
        if (s.targetColorRT != 0 && s.cvTextureCache == nullptr)
        {
            VeltoGLESForgetTexture(s.targetColorRT);
            glDeleteTextures(1, &s.targetColorRT);
        }
        s.targetColorRT = 0;
        // The texture is released before the cache it was made from.
        CVRelease(s.cvTextureCacheTexture);
        CVRelease(s.cvPixelBuffer);
        CVRelease(s.cvTextureCache);
        s.cvTextureCacheTexture = s.cvPixelBuffer = s.cvTextureCache = nullptr;
        DeleteFramebuffer(s.msaaFB);
        DeleteRenderbuffer(s.msaaColorRB);
    }
}

// Works out what changed, rebuilds the GL buffers and only then wraps the handles, which need the
// final names and sizes. Changes spread downwards: a new system buffer forces a new target, and a
// new target forces a new depth buffer. A call with unchanged parameters and live handles builds
// nothing.
bool RecreateSurfaceGLES(GfxDevice& device, VeltoDisplaySurfaceGLES& s, const RenderingSurfaceParams& params, uint32_t layerW,
                         uint32_t layerH, bool supportsMSAA)
{
    // An empty layer leaves the existing buffers and handles untouched.
    if (layerW == 0 || layerH == 0)
        return false;
    // One sample or fewer is stored as 0, so going from a request for 0 to a request for 1 causes
    // no rebuild.
    int samples = supportsMSAA && params.msaaSamples > 1 ? params.msaaSamples : 0;
    if (s.api < 3)
        samples = 0;  // the resolve is a framebuffer blit
    // A render size of 0 or less on an axis means the layer's size there. With a 1920 x 1080
    // layer, a request for 1280 x 720 gets a target of its own, while 0 x 0 gives 1920 x 1080 and
    // needs none unless a video buffer is asked for.
    const uint32_t targetW = params.renderW > 0 ? uint32_t(params.renderW) : layerW;
    const uint32_t targetH = params.renderH > 0 ? uint32_t(params.renderH) : layerH;

    // systemFB is 0 on a fresh or destroyed surface, so the first call builds everything.
    const bool systemChanged = s.systemFB == 0 || s.systemW != layerW || s.systemH != layerH;
    // Handles given back to the device (the buffers kept) are made again.
    const bool targetChanged = systemChanged || s.targetW != targetW || s.targetH != targetH || s.msaaSamples != samples ||
                               s.useCVTextureCache != params.useCVTextureCache || s.engineColorBuffer == nullptr;
    // GL wants the same sample count on all attachments of a framebuffer, so a new target always
    // brings a new depth buffer.
    const bool depthChanged = targetChanged || s.disableDepthAndStencil != params.disableDepthAndStencil;

    if (systemChanged)
    {
        DeleteFramebuffer(s.systemFB);
        DeleteRenderbuffer(s.systemColorRB);
        s.systemW = layerW;
        s.systemH = layerH;
        s.systemColorRB = NewRenderbuffer(GL_RGBA8, layerW, layerH, 1);
        glGenFramebuffers(1, &s.systemFB);
        glBindFramebuffer(GL_FRAMEBUFFER, s.systemFB);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s.systemColorRB);
    }
    if (targetChanged)
    {
        // Leaves the target and multisample names at 0, so whichever is not made again below reads
        // as absent.
        DestroyTarget(s);
        s.targetW = targetW;
        s.targetH = targetH;
        s.msaaSamples = samples;
        s.useCVTextureCache = params.useCVTextureCache;
        // A target over a video buffer is made even at the layer's size.
        if (targetW != layerW || targetH != layerH || s.useCVTextureCache != 0)
        {
            if (s.useCVTextureCache != 0)
                s.cvTextureCache = NewCVTextureCache();
            // Tests the cache and not the flag: when no cache was made, an ordinary texture takes
            // its place.
            if (s.cvTextureCache != nullptr)
            {
                s.cvTextureCacheTexture = NewCVTextureWithPixelBuffer(s.cvTextureCache, int(targetW), int(targetH), &s.cvPixelBuffer);
                s.targetColorRT = CVOpenGLESTextureGetName(s.cvTextureCacheTexture);
                glBindTexture(GL_TEXTURE_2D, s.targetColorRT);
            }
            else
            {
                glGenTextures(1, &s.targetColorRT);
                glBindTexture(GL_TEXTURE_2D, s.targetColorRT);
                glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, GLsizei(targetW), GLsizei(targetH));
            }
            // The texture is read without mipmaps, and clamping keeps its edges from blending with
            // the opposite side when the picture is scaled.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glGenFramebuffers(1, &s.targetFB);
            glBindFramebuffer(GL_FRAMEBUFFER, s.targetFB);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.targetColorRT, 0);
        }
        if (samples > 1)
        {
            s.msaaColorRB = NewRenderbuffer(GL_RGBA8, targetW, targetH, samples);
            glGenFramebuffers(1, &s.msaaFB);
            glBindFramebuffer(GL_FRAMEBUFFER, s.msaaFB);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s.msaaColorRB);
        }
        ++s.targetBuilds;
    }
    if (depthChanged)
    {
        DeleteRenderbuffer(s.depthRB);
        s.disableDepthAndStencil = params.disableDepthAndStencil;
        s.depthSamples = 0;
        // Depth belongs on the framebuffer the engine draws into, picked in the same order as the
        // colour buffer.
        const uint32_t framebuffer = s.msaaFB != 0 ? s.msaaFB : s.targetFB != 0 ? s.targetFB : s.systemFB;
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        if (!s.disableDepthAndStencil)
        {
            s.depthRB = NewRenderbuffer(GL_DEPTH24_STENCIL8, targetW, targetH, samples);
            s.depthSamples = uint32_t(samples);
        }
        // With depth switched off depthRB is 0 here, and attaching 0 detaches the old buffer. That
        // matters when only the depth setting changed and the framebuffer was kept.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, s.depthRB);
        ++s.depthBuilds;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    device.InvalidateState();  // the shell used GL behind the device's back

    if (!targetChanged && depthChanged)
    {
        // Only the depth buffer changed: the engine's depth handle is rewrapped in place.
        ShellSurfaceParamsGLES target;
        target.width = int(targetW);
        target.height = int(targetH);
        target.samples = samples > 1 ? samples : 1;
        // True only when the engine draws straight into the system buffer, with neither a target
        // nor a multisampled buffer in between.
        target.isBackBuffer = s.targetFB == 0 && s.msaaFB == 0;
        WrapDepth(device, s, target);
        VeltoRegisterGLESSurfaceBuffers(s.engineColorBuffer, s.engineDepthBuffer, s.msaaFB != 0 ? s.msaaFB : s.targetFB != 0 ? s.targetFB : s.systemFB);
    }
    if (targetChanged)
    {
        // The engine draws into the multisampled buffer, else the target, else the layer.
        ShellSurfaceParamsGLES target;
        target.width = int(targetW);
        target.height = int(targetH);
        target.samples = samples > 1 ? samples : 1;
        target.isBackBuffer = s.targetFB == 0 && s.msaaFB == 0;
        if (s.msaaFB != 0)
            s.engineColorBuffer = WrapShellSurface(device, s.engineColorBuffer, true, 2, TextureID(), s.msaaColorRB, GL_RGBA8, 0, target);
        else if (s.targetFB != 0)
        {
            // A texture has no renderbuffer name to pass, so the handle is wrapped with 0 and then
            // tied to the texture by RegisterShellTexture.
            s.engineColorBuffer = WrapShellSurface(device, s.engineColorBuffer, true, 2, TextureID(), 0, GL_RGBA8, 0, target);
            s.targetTextureID = RegisterShellTexture(device, s.engineColorBuffer, s.targetColorRT).id;
        }
        else
            s.engineColorBuffer = WrapShellSurface(device, s.engineColorBuffer, true, 2, TextureID(), s.systemColorRB, GL_RGBA8, 0, target);
        WrapDepth(device, s, target);
        VeltoRegisterGLESSurfaceBuffers(s.engineColorBuffer, s.engineDepthBuffer, s.msaaFB != 0 ? s.msaaFB : s.targetFB != 0 ? s.targetFB : s.systemFB);
        ++s.engineBuilds;

        // These handles may still refer to buffers deleted above, so they go even when none are
        // made in their place.
        FreeHandle(device, s.systemColorBuffer);
        FreeHandle(device, s.systemDepthBuffer);
        FreeResolvedHandle(device, s);
        // Both must exist: with multisampling alone the resolve goes straight into the system
        // framebuffer and needs no handle for its result.
        if (s.targetFB != 0 && s.msaaFB != 0)
        {
            // The target texture the multisampled buffer resolves into, as a single-sample handle.
            ShellSurfaceParamsGLES resolved = target;
            resolved.samples = 1;
            resolved.isBackBuffer = false;
            s.resolvedColorBuffer = WrapShellSurface(device, nullptr, true, 2, TextureID(), 0, GL_RGBA8, 0, resolved);
            (void)RegisterShellTexture(device, s.resolvedColorBuffer, s.targetColorRT);  // its id stays on the handle
        }
        // When the engine draws into the system buffer directly, its own handles already cover it
        // and these two stay null.
        if (s.targetFB != 0 || s.msaaFB != 0)
        {
            ShellSurfaceParamsGLES system;
            system.width = int(layerW);
            system.height = int(layerH);
            system.isBackBuffer = true;
            s.systemColorBuffer = WrapShellSurface(device, nullptr, true, 2, TextureID(), s.systemColorRB, GL_RGBA8, 0, system);
            // The depth buffer sits on the framebuffer the engine draws into, so the system side
            // gets a dummy depth handle.
            s.systemDepthBuffer = AllocDummySurface(device, false, system);
            VeltoRegisterGLESSurfaceBuffers(s.systemColorBuffer, s.systemDepthBuffer, s.systemFB);
        }
    }
    return true;
}

// There are three paths. A frame drawn directly needs no copy, a multisampled frame without a
// target needs one resolve, and a frame with a target is resolved if multisampled and then copied
// over the layer.
void PreparePresentGLES(GfxDevice& device, VeltoDisplaySurfaceGLES& s, bool linear)
{
    if (s.msaaFB != 0)
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, s.msaaFB);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.targetFB != 0 ? s.targetFB : s.systemFB);
        // A multisample resolve cannot scale, so source and destination have the same size. A 1280
        // x 720 picture is resolved at 1280 x 720 and stretched to a 1920 x 1080 layer by the
        // later copy.
        glBlitFramebuffer(0, 0, GLint(s.targetW), GLint(s.targetH), 0, 0, GLint(s.targetW), GLint(s.targetH), GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        device.InvalidateState();
    }
    // No frame-capture module asks for the frame here; one would read the resolved picture.
    if (VeltoBeforePresentHook())
    {
        // Gives the hook the single-sample picture, since GL refuses pixel reads from a
        // multisampled framebuffer.
        VeltoGLESSetFramebuffer(1, s.targetFB != 0 ? s.targetFB : s.systemFB);
        VeltoAfterPresentHook();
    }
    // Without a target the picture is already in the system buffer, either drawn or resolved
    // there.
    if (s.targetFB == 0 || s.systemColorBuffer == nullptr || s.systemDepthBuffer == nullptr)
        return;
    // The engine's target (resolved when multisampled) over the whole layer.
    RenderSurfaceGLES* source = s.resolvedColorBuffer != nullptr ? s.resolvedColorBuffer : s.engineColorBuffer;
    if (VeltoBlitToSystemFramebuffer(source, s.systemColorBuffer, s.systemDepthBuffer, linear))
        ++s.targetCopies;
    BindBackBufferNow(device);
}

void PresentSurfaceGLES(GfxDevice& device, VeltoDisplaySurfaceGLES& s)
{
    // Nothing has been built, or it was destroyed, so there is no picture to show.
    if (s.systemFB == 0)
        return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s.systemFB);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Both sides have the layer's size, so nothing is scaled here and nearest filtering loses
    // nothing.
    glBlitFramebuffer(0, 0, GLint(s.systemW), GLint(s.systemH), 0, 0, GLint(s.systemW), GLint(s.systemH), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    device.InvalidateState();
}

// Gives back the engine's handles and keeps the display's GL buffers. The null engineColorBuffer
// then makes the next RecreateSurfaceGLES treat the target as changed and wrap new handles.
void DestroyEngineSurfacesGLES(GfxDevice& device, VeltoDisplaySurfaceGLES& s)
{
    FreeResolvedHandle(device, s);
    for (RenderSurfaceGLES** handle : {&s.engineColorBuffer, &s.engineDepthBuffer, &s.systemColorBuffer, &s.systemDepthBuffer})
        FreeHandle(device, *handle);
}

void DestroySurfaceGLES(GfxDevice& device, VeltoDisplaySurfaceGLES& s)
{
    // The handles go before the buffers they wrap.
    DestroyEngineSurfacesGLES(device, s);
    DestroyTarget(s);
    DeleteRenderbuffer(s.depthRB);
    DeleteFramebuffer(s.systemFB);
    DeleteRenderbuffer(s.systemColorRB);
    device.InvalidateState();
    // Clears the recorded sizes and build counts too, so the next RecreateSurfaceGLES starts from
    // nothing.
    s = VeltoDisplaySurfaceGLES();
}
