// The OpenGL ES device's framebuffers: one framebuffer object per distinct set of surfaces and
// context, render-target changes recorded and applied just before the next GL use, load and store
// actions, viewport and scissor, clears, frames, and framebuffers dying with their surfaces.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/DynamicScaleManager.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/TranslateGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    template<typename F>
    F FramebufferEntry(const ApiGLES& api, GLEntry entry)
    {
        // GetEntry hands back an untyped pointer, so F must be the prototype that belongs to the
        // entry. Callers test the result for null before they call through it.
        return reinterpret_cast<F>(api.GetEntry(entry));
    }

    // A null surface and one with flag 0x40 set are treated alike: neither enters a key, is
    // attached, or is cleared. The null test comes first, so the flags of a missing surface are
    // not read.
    bool Skipped(const RenderSurfaceBase* surface) { return surface == nullptr || (surface->flags & 0x40) != 0; }

    int ColorCountOf(const RenderTargetSetup& target)
    {
        // A single slot holding nothing drawable counts as no colour at all, which makes the
        // target depth-only. Only a count of exactly 1 collapses this way: with two empty slots
        // the count stays 2 and both slots are passed over one by one.
        if (target.colorCount == 1 && Skipped(target.color[0]))
            return 0;
        // The clamp keeps loops over the colour arrays inside kMaxColorRenderTargets: a count of
        // -1 gives 0, and a count above the maximum gives the maximum.
        return std::min(std::max(target.colorCount, 0), (int)kMaxColorRenderTargets);
    }

    bool SameRect(const RectInt& a, const RectInt& b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }

    // The range is tested before the format reaches IsStencilFormat. Format 0 and values at or
    // past kGraphicsFormatTableCount therefore answer false without a lookup.
    bool FormatHasStencil(int format) { return format > 0 && format < kGraphicsFormatTableCount && IsStencilFormat((uint32_t)format); }

    // Every framebuffer attachment point detached, the framebuffer deleted.
    void DetachAndDelete(ApiGLES& api, GLFramebufferHandle handle, bool hasDepth, int colorCount)
    {
        // The attach calls below act on the bound framebuffer, so the one being deleted has to be
        // bound first. That changes the current binding; DeleteFramebuffersWhere saves it
        // beforehand and restores it afterwards.
        api.BindFramebuffer(0, handle);
        const uint32_t target = GetGraphicsCaps().gles.framebufferTarget != 0 ? GetGraphicsCaps().gles.framebufferTarget : GL_FRAMEBUFFER;
        if (auto attach = FramebufferEntry<PFNGLFRAMEBUFFERTEXTURE2DPROC>(api, kGL_glFramebufferTexture2D))
        {
            // Attaching texture name 0 empties an attachment point, whatever was attached there.
            for (int i = 0; i < colorCount; ++i)
                attach(target, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, 0, 0);
            if (hasDepth)
            {
                attach(target, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
                attach(target, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
            }
        }
        api.DeleteFramebuffer(handle, GLFramebufferHandle::Default());
    }

    // The GL texture of a surface's texture id (0 when none).
    uint32_t SurfaceTextureName(const RenderSurfaceBase* surface)
    {
        // An id of 0 and an id without a TextureGLES record both end as name 0, so callers need
        // only one test to learn that the surface has no texture.
        if (surface == nullptr || surface->textureID.id == 0)
            return 0;
        const TextureGLES* texture = FindTextureGLES(surface->textureID);
        return texture != nullptr ? texture->name : 0;
    }
}

// ---- Keys ----

FramebufferKeyGLES FramebufferKeyGLES::Make(const RenderTargetSetup& target)
{
    FramebufferKeyGLES key;
    key.colorCount = ColorCountOf(target);
    // Skipped slots keep the key's initial values but still count towards colorCount, so the
    // position of the remaining surfaces is part of the key.
    for (int i = 0; i < key.colorCount; ++i)
    {
        const RenderSurfaceBase* color = target.color[i];
        if (Skipped(color))
            continue;
        key.colorTexture[i] = color->textureID.id;
        key.colorRenderbuffer[i] = ToGLES(color)->renderbuffer;
    }
    key.hasDepth = !Skipped(target.depth);
    if (key.hasDepth)
    {
        key.depthTexture = target.depth->textureID.id;
        key.depthRenderbuffer = ToGLES(target.depth)->renderbuffer;
        key.stencilRenderbuffer = ToGLES(target.depth)->stencilRenderbuffer;
    }
    // Level, slice and face belong to the key because they choose what is attached. The same
    // texture rendered at mip 0 and at mip 1 needs two framebuffer objects.
    key.mipLevel = target.mipLevel;
    key.depthSlice = target.depthSlice;
    key.cubeFace = target.cubemapFace;
    return key;
}

// This gives the framebuffer table a strict ordering: the first field that differs decides. The
// colour count is compared first, so the loop below reads the same number of slots from both keys.
bool FramebufferKeyGLES::operator<(const FramebufferKeyGLES& o) const
{
    if (colorCount != o.colorCount)
        return colorCount < o.colorCount;
    for (int i = 0; i < colorCount; ++i)
    {
        if (colorTexture[i] != o.colorTexture[i])
            return colorTexture[i] < o.colorTexture[i];
        if (colorRenderbuffer[i] != o.colorRenderbuffer[i])
            return colorRenderbuffer[i] < o.colorRenderbuffer[i];
    }
    if (hasDepth != o.hasDepth)
        return hasDepth < o.hasDepth;
    // The depth names are compared only when both keys have depth, since Make fills them in only
    // then.
    if (hasDepth)
    {
        if (depthRenderbuffer != o.depthRenderbuffer)
            return depthRenderbuffer < o.depthRenderbuffer;
        if (depthTexture != o.depthTexture)
            return depthTexture < o.depthTexture;
        if (stencilRenderbuffer != o.stencilRenderbuffer)
            return stencilRenderbuffer < o.stencilRenderbuffer;
    }
    if (mipLevel != o.mipLevel)
        return mipLevel < o.mipLevel;
    if (depthSlice != o.depthSlice)
        return depthSlice < o.depthSlice;
    return cubeFace < o.cubeFace;
}

// A zero argument matches nothing. Zero also marks an absent object in the key, so without these
// tests a surface lacking a renderbuffer would match every key that lacks one too. Callers can
// pass 0 for the kinds they do not want tested.
bool FramebufferKeyGLES::Uses(uint32_t textureID, uint32_t renderbuffer, uint32_t stencil) const
{
    for (int i = 0; i < colorCount; ++i)
        if ((textureID != 0 && colorTexture[i] == textureID) || (renderbuffer != 0 && colorRenderbuffer[i] == renderbuffer))
            return true;
    if (!hasDepth)
        return false;
    return (textureID != 0 && depthTexture == textureID) || (renderbuffer != 0 && depthRenderbuffer == renderbuffer) ||
           (stencil != 0 && stencilRenderbuffer == stencil);
}

// ---- Framebuffer creation ----

namespace
{
    void AttachTexture(ApiGLES& api, uint32_t attachTarget, uint32_t attachment, const RenderSurfaceGLES* surface, const TextureGLES& texture,
                       const RenderTargetSetup& target)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        // The requested level is first forced to 0 on devices that cannot render to other levels,
        // then clamped to the levels the texture has. With mipCount 5, level 7 becomes 4; with
        // mipCount 0 the inner minimum is -1 and the outer maximum brings it back to 0.
        int level = target.mipLevel;
        if (level != 0 && !caps.gles.hasRenderToMipLevel)
        {
            PostLogMessage("Warning: Rendering to mipmap levels other than zero is not supported on this device", 0, __FILE__, __LINE__,
                           kLogModeWarning);
            level = 0;
        }
        level = std::max(0, std::min(level, texture.mipCount - 1));
        const uint32_t name = texture.name;
        auto texture2D = FramebufferEntry<PFNGLFRAMEBUFFERTEXTURE2DPROC>(api, kGL_glFramebufferTexture2D);
        auto layered = FramebufferEntry<PFNGLFRAMEBUFFERTEXTUREPROC>(api, kGL_glFramebufferTexture);
        auto layer = FramebufferEntry<PFNGLFRAMEBUFFERTEXTURELAYERPROC>(api, kGL_glFramebufferTextureLayer);
        switch (surface->dimension)
        {
            case 2:
                // A texture flagged 0x4000 is attached as a multisample texture. Such textures
                // have a single level, which is why 0 is passed here and not the computed level.
                if ((surface->flags & 0x4000) != 0)
                {
                    if (texture2D != nullptr)
                        texture2D(attachTarget, attachment, GL_TEXTURE_2D_MULTISAMPLE, name, 0);
                }
                else if (surface->samples > 1 && caps.features.hasMultisampleAutoResolve)
                {
                    // The texture itself stays an ordinary 2D one; the sample count goes to the
                    // attach call and the driver resolves into the texture. If the entry is
                    // missing nothing is attached, as there is no fallback to the plain call.
                    if (auto multisample = FramebufferEntry<PFNGLFRAMEBUFFERTEXTURE2DMULTISAMPLEEXTPROC>(api, kGL_glFramebufferTexture2DMultisample))
                        multisample(attachTarget, attachment, GL_TEXTURE_2D, name, level, surface->samples);
                }
                else if (texture2D != nullptr)
                    texture2D(attachTarget, attachment, GL_TEXTURE_2D, name, level);
                return;
            case 4:
                // Slice -1 asks for all layers at once. If the layered entry is missing, the code
                // falls back to attaching the single face named by the target.
                if (target.depthSlice == -1 && layered != nullptr)
                    layered(attachTarget, attachment, name, level);
                else if (texture2D != nullptr)
                {
                    // The six face targets are consecutive, so face 3 gives POSITIVE_X + 3.
                    // Negative faces fall to the first and anything above 5 to the last, which
                    // keeps the enum valid for every input.
                    const uint32_t face = target.cubemapFace < 0 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X
                                          : target.cubemapFace > 5 ? 0x851Au
                                                                   : GL_TEXTURE_CUBE_MAP_POSITIVE_X + (uint32_t)target.cubemapFace;
                    texture2D(attachTarget, attachment, face, name, level);
                }
                return;
            default:
                // With slice -1, flag 0x200 and multiview support, all layers are attached as
                // views starting at view 0. These calls take GL_DRAW_FRAMEBUFFER and not
                // attachTarget. The branch returns even when its entry is missing, so it does not
                // drop to the layered calls below.
                if (surface->dimension == 5 && target.depthSlice == -1 && (surface->flags & 0x200) != 0 && caps.gles.hasOVRMultiview)
                {
                    if (surface->samples > 1 && caps.features.hasMultiviewMultisample)
                    {
                        if (auto multiview = FramebufferEntry<PFNGLFRAMEBUFFERTEXTUREMULTISAMPLEMULTIVIEWOVRPROC>(api, kGL_glFramebufferTextureMultisampleMultiview))
                            multiview(GL_DRAW_FRAMEBUFFER, attachment, name, level, surface->samples, 0, surface->layers);
                    }
                    else if (auto multiview = FramebufferEntry<PFNGLFRAMEBUFFERTEXTUREMULTIVIEWOVRPROC>(api, kGL_glFramebufferTextureMultiview))
                        multiview(GL_DRAW_FRAMEBUFFER, attachment, name, level, 0, surface->layers);
                    return;
                }
                // Without the layered entry a request for all layers becomes a request for layer
                // 0, because the maximum turns slice -1 into 0.
                if (target.depthSlice == -1 && layered != nullptr)
                    layered(attachTarget, attachment, name, level);
                else if (layer != nullptr)
                    layer(attachTarget, attachment, name, level, std::max(target.depthSlice, 0));
                return;
        }
    }

    // Kind 7 (texture) or 8 (renderbuffer) and the name of a surface's GL object.
    void ReadSurfaceLabel(ApiGLES& api, const RenderSurfaceGLES* surface, std::string& out)
    {
        // The buffer starts zeroed and the length at 0, so a surface with neither a texture nor a
        // renderbuffer yields an empty label.
        char label[128] = {};
        int length = 0;
        const uint32_t texture = SurfaceTextureName(surface);
        if (texture != 0)
            api.GetObjectLabel(7, texture, (int)sizeof(label), &length, label);
        else if (surface->renderbuffer != 0)
            api.GetObjectLabel(8, surface->renderbuffer, (int)sizeof(label), &length, label);
        // The length reported by GL is clamped before use, leaving room for the terminator: a
        // reported 200 becomes 127 for this 128-byte buffer, and a negative length becomes 0.
        length = std::max(0, std::min(length, (int)sizeof(label) - 1));
        out.assign(label, (size_t)length);
    }
}

// Looks the target up by its key and builds a framebuffer only on a miss. The binding on entry is
// restored before returning, so callers may resolve a target long before it is used. The surfaces
// must already have their GL objects, since both the key and the attachments are taken from them.
GLFramebufferHandle FramebufferCacheGLES::GetOrCreateFramebuffer(const RenderTargetSetup& target)
{
    const FramebufferKeyGLES key = FramebufferKeyGLES::Make(target);
    auto found = framebuffers.find(key);
    if (found != framebuffers.end())
        return found->second;

    const GLESCaps& gles = GetGraphicsCaps().gles;
    const GLFramebufferHandle handle = api->GenFramebuffer();
    // Attaching requires binding the new object, so the current binding is remembered here and put
    // back at the end. Without that, later GL calls would land in the framebuffer just built.
    const GLFramebufferHandle previous = api->GetFramebufferBinding(0);
    api->BindFramebuffer(0, handle);
    const uint32_t attachTarget = gles.framebufferTarget != 0 ? gles.framebufferTarget : GL_FRAMEBUFFER;
    auto renderbuffer = FramebufferEntry<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(*api, kGL_glFramebufferRenderbuffer);
    auto texture2D = FramebufferEntry<PFNGLFRAMEBUFFERTEXTURE2DPROC>(*api, kGL_glFramebufferTexture2D);

    for (int i = 0; i < key.colorCount; ++i)
    {
        const RenderSurfaceGLES* color = ToGLES(target.color[i]);
        if (Skipped(color))
            continue;
        // A colour surface uses its texture only if the texture has a GL name and the surface has
        // a nonzero format; otherwise its renderbuffer is attached.
        const TextureGLES* texture = color->textureID.id != 0 ? FindTextureGLES(color->textureID) : nullptr;
        if (texture != nullptr && texture->name != 0 && color->format != 0)
            AttachTexture(*api, attachTarget, GL_COLOR_ATTACHMENT0 + (uint32_t)i, color, *texture, target);
        else if (renderbuffer != nullptr)
            renderbuffer(attachTarget, GL_COLOR_ATTACHMENT0 + (uint32_t)i, GL_RENDERBUFFER, color->renderbuffer);
    }
    if (key.hasDepth)
    {
        const RenderSurfaceGLES* depth = ToGLES(target.depth);
        const bool stencil = FormatHasStencil(depth->format);
        const TextureGLES* texture = depth->textureID.id != 0 ? FindTextureGLES(depth->textureID) : nullptr;
        if (texture != nullptr && texture->name != 0)
        {
            AttachTexture(*api, attachTarget, GL_DEPTH_ATTACHMENT, depth, *texture, target);
            // Stencil comes from a separate renderbuffer when the surface has one, and otherwise
            // from the depth texture itself, which then holds both. When no stencil is wanted,
            // texture 0 is attached to leave that point empty.
            if (stencil && !gles.noDepthCubemap)
            {
                if (depth->stencilRenderbuffer != 0 && renderbuffer != nullptr)
                    renderbuffer(attachTarget, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth->stencilRenderbuffer);
                else
                    AttachTexture(*api, attachTarget, GL_STENCIL_ATTACHMENT, depth, *texture, target);
            }
            else if (texture2D != nullptr)
                texture2D(attachTarget, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        }
        else if (renderbuffer != nullptr)
        {
            renderbuffer(attachTarget, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->renderbuffer);
            // A separate stencil renderbuffer wins, then the depth renderbuffer if its format
            // includes stencil, then 0, which leaves the point empty. With depth renderbuffer 5
            // and no separate one, a depth-stencil format attaches 5 at both points, while a
            // depth-only format attaches 5 and 0.
            const uint32_t stencilName = stencil ? (depth->stencilRenderbuffer != 0 ? depth->stencilRenderbuffer : depth->renderbuffer) : 0;
            renderbuffer(attachTarget, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencilName);
        }
    }

    // The draw-buffer list is state of the framebuffer object, so it is set once here while the
    // new object is bound and need not be repeated on later binds.
    if (key.colorCount > 0 && gles.hasDrawBuffers)
    {
        uint32_t buffers[kMaxColorRenderTargets];
        // Entry i must name attachment i or GL_NONE. For a target whose middle surface of three is
        // absent, the list is attachment 0, none, attachment 2, so shader output 2 still reaches
        // the third surface.
        for (int i = 0; i < key.colorCount; ++i)
            buffers[i] = Skipped(target.color[i]) ? GL_NONE : GL_COLOR_ATTACHMENT0 + (uint32_t)i;
        api->SetDrawBuffers(key.colorCount, buffers);
    }
    else if (key.colorCount == 0 && gles.desktopWithoutES2Compatibility)
    {
        // Desktop GL starts a framebuffer object with colour attachment 0 as its draw buffer, and
        // without ES2 compatibility it treats the object as incomplete when nothing is attached
        // there. Naming GL_NONE makes a depth-only target usable.
        const uint32_t none = GL_NONE;
        api->SetDrawBuffers(1, &none);
    }

    if (gles.hasDebugLabel)
    {
        // The framebuffer takes over a debug label only when all its attached surfaces carry the
        // same nonempty one. If colour and depth are both labelled "Shadow", so is the
        // framebuffer; if the labels differ, it gets none.
        std::string first, label;
        bool any = false, equal = true;
        auto visit = [&](const RenderSurfaceGLES* surface) {
            ReadSurfaceLabel(*api, surface, label);
            if (!any)
                first = label;
            else if (label != first)
                equal = false;
            any = true;
        };
        for (int i = 0; i < key.colorCount; ++i)
            if (!Skipped(target.color[i]))
                visit(ToGLES(target.color[i]));
        if (key.hasDepth)
            visit(ToGLES(target.depth));
        if (any && equal && !first.empty())
            api->SetObjectLabel(9, handle.name, first.c_str());
    }

    // The table is filled only after the object is complete and the old binding is back. From here
    // on the cache owns the object, until DeleteFramebuffersWhere deletes it or Release forgets
    // it.
    api->BindFramebuffer(0, previous);
    framebuffers[key] = handle;
    return handle;
}

// ---- Targets ----

void FramebufferCacheGLES::SetTarget(const RenderTargetSetup& target)
{
    // Surfaces whose contents need not survive are invalidated as the target changes.
    if (currentValid)
    {
        // This must run before Apply binds the next framebuffer, because InvalidateAttachments
        // acts on the one bound now and reads currentTarget. Bit i stands for colour slot i, so
        // discarding slots 0 and 2 gives mask 5.
        uint32_t colorMask = 0;
        bool depth = false;
        const int count = ColorCountOf(currentTarget);
        for (int i = 0; i < count; ++i)
        {
            RenderSurfaceBase* color = currentTarget.color[i];
            if (color != nullptr && color->storeAction == 3)
            {
                colorMask |= 1u << i;
                // Store action 3 is a one-time request, which DiscardContents makes. Resetting it
                // here keeps the contents from being thrown away again after the surface's next
                // use.
                color->storeAction = 0;
            }
        }
        if (currentTarget.depth != nullptr && currentTarget.depth->storeAction == 3)
        {
            depth = true;
            currentTarget.depth->storeAction = 0;
        }
        if (colorMask != 0 || depth)
            InvalidateAttachments(colorMask, depth, depth && GetGraphicsCaps().gles.discardDepthStencilTogether);
    }
    // Only the request is recorded; currentTarget keeps describing what GL has bound until Apply
    // runs. If several targets are set before a draw, only the last one is bound.
    pendingTarget = target;
    pendingValid = true;
    needsApply = true;
    // A dynamically scaled surface's storage is the size it was last made at (ScaleRenderSurface),
    // which the device keeps in step with the commands it runs.
    const RenderSurfaceBase* color = target.color[0];
    int width = color != nullptr ? color->width : 0, height = color != nullptr ? color->height : 0;
    if (color != nullptr && (color->flags & kSurfaceDynamicScale) != 0)
    {
        if (const TextureGLES* texture = color->textureID.id != 0 ? FindTextureGLES(color->textureID) : nullptr)
        {
            width = texture->width;
            height = texture->height;
        }
        else if (const DynamicScaleManager* scale = GetDynamicScaleManagerIfCreated())
        {
            // A surface without a texture record has no stored size to read, so the scale
            // manager's size for it is used. If there is no manager either, the created size
            // stands.
            width = scale->GetSurfaceWidth(*color);
            height = scale->GetSurfaceHeight(*color);
        }
    }
    // Both rectangles restart at the full target on each change of target. A caller that wants a
    // smaller viewport or scissor has to set it after the target, or it is overwritten here.
    viewport = scissor = RectInt{0, 0, width, height};
    // The framebuffer is resolved now, from the surfaces' present GL objects. If those objects are
    // replaced before Apply, the handle has to be resolved again, as SetBackBufferSurfaces and
    // DestroyRenderSurfacePlatform do.
    pendingFramebuffer = GetOrCreateFramebuffer(target);
}

// Turns the recorded request into GL state, and returns at once if nothing changed. The order
// matters: bind the framebuffer, send the rectangles, generate the mips of the earlier targets,
// then deal with don't-care loads, which act on the framebuffer just bound.
void FramebufferCacheGLES::Apply()
{
    if (!needsApply)
        return;
    currentTarget = pendingTarget;
    currentValid = pendingValid;
    boundFramebuffer = pendingFramebuffer;
    api->BindFramebuffer(0, boundFramebuffer);
    // The rectangles last sent are remembered, so switching between targets of equal size sends no
    // viewport or scissor call.
    if (!SameRect(viewport, appliedViewport))
    {
        if (auto setViewport = FramebufferEntry<PFNGLVIEWPORTPROC>(*api, kGL_glViewport))
            setViewport(viewport.x, viewport.y, viewport.width, viewport.height);
        appliedViewport = viewport;
    }
    if (!SameRect(scissor, appliedScissor))
    {
        if (auto setScissor = FramebufferEntry<PFNGLSCISSORPROC>(*api, kGL_glScissor))
            setScissor(scissor.x, scissor.y, scissor.width, scissor.height);
        appliedScissor = scissor;
    }
    // The queue holds surfaces that were bound by earlier calls. Their mips are generated now that
    // rendering has moved on, and before the loop below queues the new target's surfaces, whose
    // contents are not drawn yet.
    if (device != nullptr)
        device->GenerateQueuedMips();

    // Don't-care loads: noted, reset, and cleared (or invalidated) here.
    bool colorDontCare = false;
    uint32_t colorMask = 0;
    const int count = ColorCountOf(currentTarget);
    for (int i = 0; i < count; ++i)
    {
        RenderSurfaceBase* color = currentTarget.color[i];
        // Either the setup or the surface itself can say that the old contents do not matter; 2 is
        // the don't-care value in both.
        const bool dontCare = currentTarget.colorLoadAction[i] == 2 || (color != nullptr && color->loadAction == 2);
        if (dontCare)
        {
            colorMask |= 1u << i;
            if (i == 0)
                colorDontCare = true;
        }
        // The action is used up in both copies of the target. If it stayed, the next Apply of the
        // same target would clear or invalidate what has been drawn since.
        currentTarget.colorLoadAction[i] = 0;
        pendingTarget.colorLoadAction[i] = 0;
        if (color != nullptr)
        {
            color->loadAction = 0;
            if ((color->flags & 0x2) != 0 && (color->flags & 0x80) != 0 && device != nullptr)
            {
                std::vector<RenderSurfaceBase*>& queue = device->GetMipQueue();
                // A surface waits in the queue only once, even when its target is applied several
                // times, so its mips are generated once per flush.
                if (std::find(queue.begin(), queue.end(), color) == queue.end())
                    queue.push_back(color);
            }
        }
    }
    RenderSurfaceBase* depth = currentTarget.depth;
    const bool depthDontCare = currentTarget.depthLoadAction == 2 || (depth != nullptr && depth->loadAction == 2);
    currentTarget.depthLoadAction = pendingTarget.depthLoadAction = 0;
    if (depth != nullptr)
        depth->loadAction = 0;
    const GLESCaps& gles = GetGraphicsCaps().gles;
    // Invalidation covers each colour slot marked don't-care, whereas the clear below looks at
    // slot 0 and depth only.
    if (gles.invalidateOnDontCareLoad && (colorMask != 0 || depthDontCare))
        InvalidateAttachments(colorMask, depthDontCare, false);
    if (gles.clearOnDontCareLoad && (colorDontCare || depthDontCare))
    {
        uint32_t mask = 0;
        // A don't-care mark can come from the setup although no surface is attached, so attachment
        // is checked again before a buffer is added to the mask. The mask may end up 0, in which
        // case ClearBound does nothing.
        if (colorDontCare && !Skipped(currentTarget.color[0]))
            mask |= GL_COLOR_BUFFER_BIT;
        if (depthDontCare && !Skipped(depth))
            mask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
        static const float kOpaqueBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        // The flag is lowered before the clear, since the target is already bound and its load
        // actions are used up. Code reached from the clear then sees an applied target.
        needsApply = false;
        if (device != nullptr)
            device->ClearBound(mask, kOpaqueBlack, 1.0f, 0);
        else
            api->Clear(mask, kOpaqueBlack, false, 0, 1.0f);
    }
    needsApply = false;
}

// Tells GL that the chosen contents may be dropped. It acts on the framebuffer bound at the moment
// and takes the depth surface from currentTarget, so the two must describe the same target;
// EndFrame swaps currentTarget for this reason. Without driver support it does nothing.
void FramebufferCacheGLES::InvalidateAttachments(uint32_t colorMask, bool depth, bool separateStencil)
{
    if (!GetGraphicsCaps().gles.hasInvalidateFramebuffer)
        return;
    auto invalidate = FramebufferEntry<PFNGLINVALIDATEFRAMEBUFFERPROC>(*api, kGL_glInvalidateFramebuffer);
    if (invalidate == nullptr)
        return;
    const GLFramebufferHandle bound = api->GetFramebufferBinding(0);
    const bool isDefault = bound.name == 0;
    // Room for all colour attachments plus depth and stencil, the most this function can list.
    GLenum attachments[kMaxColorRenderTargets + 2];
    int count = 0;
    // GL names the buffers of framebuffer 0 differently from those of a framebuffer object:
    // GL_COLOR, GL_DEPTH and GL_STENCIL in place of the attachment points. Using the wrong set is
    // a GL error.
    for (int j = 0; j < (int)kMaxColorRenderTargets; ++j)
        if ((colorMask & (1u << j)) != 0)
            attachments[count++] = isDefault ? (GLenum)GL_COLOR : (GLenum)(GL_COLOR_ATTACHMENT0 + j);
    if (depth)
    {
        const RenderSurfaceGLES* depthSurface = ToGLES(currentTarget.depth);
        const bool depthOnDefault = depthSurface != nullptr && depthSurface->format > 0 && IsDepthFormat((uint32_t)depthSurface->format);
        // Depth is left out in one case only: framebuffer 0 is bound while currentTarget has a
        // depth surface that is not a back buffer and whose format is not a depth format.
        if (!isDefault || depthOnDefault || depthSurface == nullptr || depthSurface->isBackBuffer != 0)
        {
            if (separateStencil)
            {
                const GLenum stencil = isDefault ? (GLenum)GL_STENCIL : (GLenum)GL_STENCIL_ATTACHMENT;
                invalidate(GL_FRAMEBUFFER, 1, &stencil);
            }
            attachments[count++] = isDefault ? (GLenum)GL_DEPTH : (GLenum)GL_DEPTH_ATTACHMENT;
            attachments[count++] = isDefault ? (GLenum)GL_STENCIL : (GLenum)GL_STENCIL_ATTACHMENT;
        }
    }
    if (count > 0)
        invalidate(GL_FRAMEBUFFER, count, attachments);
}

// ---- Back buffer ----

template<typename Test>
void FramebufferCacheGLES::DeleteFramebuffersWhere(Test test)
{
    // Deleting a framebuffer means binding it first, so the caller's binding is saved here. It is
    // put back at the end unless that very framebuffer was among the deleted ones, as its handle
    // is then dead.
    const GLFramebufferHandle previous = api->GetFramebufferBinding(0);
    bool previousDeleted = false;
    for (auto it = framebuffers.begin(); it != framebuffers.end();)
    {
        // Entries for the back buffer and for name 0 stay even when the test matches: those belong
        // to the window system or the default target and must not be deleted by the cache.
        if (!test(it->first) || it->second == backBufferFramebuffer || it->second.name == 0)
        {
            ++it;
            continue;
        }
        if (it->second == previous)
            previousDeleted = true;
        DetachAndDelete(*api, it->second, it->first.hasDepth, it->first.colorCount);
        // erase returns the next entry, so the iterator is advanced in the other branch only.
        it = framebuffers.erase(it);
    }
    if (!previousDeleted)
        api->BindFramebuffer(0, previous);
}

// Starts a context's cache over the framebuffer supplied by the system. It makes GL calls and
// deletes framebuffers, so the context that owns this cache must be current.
void FramebufferCacheGLES::ResetBackBuffer(GLFramebufferHandle systemFramebuffer)
{
    backBufferColor = RenderSurfaceGLES();
    backBufferDepth = RenderSurfaceGLES();
    for (RenderSurfaceGLES* surface : {&backBufferColor, &backBufferDepth})
    {
        surface->dimension = 2;
        surface->samples = 1;
        surface->isBackBuffer = 1;
    }
    backBufferColor.isColor = 1;
    defaultTarget = RenderTargetSetup();
    defaultTarget.color[0] = &backBufferColor;
    defaultTarget.depth = &backBufferDepth;
    defaultTarget.colorCount = 1;
    // The system framebuffer is registered under the default target's key before SetTarget runs
    // below. SetTarget then finds it in the table and does not build a framebuffer object for the
    // back buffer.
    framebuffers[FramebufferKeyGLES::Make(defaultTarget)] = systemFramebuffer;
    backBufferFramebuffer = systemFramebuffer;
    needsApply = true;
    boundFramebuffer = api->GetFramebufferBinding(0);
    // Empty rectangles stand for "nothing sent yet", so the next Apply sends any viewport or
    // scissor that is not empty.
    appliedViewport = appliedScissor = RectInt();
    SetTarget(defaultTarget);
    // Framebuffer objects are not shared between contexts. A surface destroyed while another
    // context was current is therefore only noted in these lists, and the framebuffers over it are
    // deleted here.
    if (!deletedTextures.empty() || !deletedRenderbuffers.empty())
    {
        DeleteFramebuffersWhere([this](const FramebufferKeyGLES& key) {
            for (uint32_t id : deletedTextures)
                if (key.Uses(id, 0, 0))
                    return true;
            // The list does not record whether a name was a depth, colour or stencil renderbuffer,
            // so each name is tried in all three roles.
            for (uint32_t name : deletedRenderbuffers)
                if (key.Uses(0, name, name))
                    return true;
            return false;
        });
        deletedTextures.clear();
        deletedRenderbuffers.clear();
    }
}

void FramebufferCacheGLES::SetBackBufferSurfaces(const RenderSurfaceBase* color, const RenderSurfaceBase* depth, const GLFramebufferHandle* handle)
{
    // The contents are copied into the cache's own surfaces, so pointers to backBufferColor and
    // backBufferDepth held by targets stay valid. The whole of RenderSurfaceGLES is read, so the
    // argument must really be one and not a bare base object. A null argument keeps the previous
    // surface.
    if (color != nullptr)
        std::memcpy(static_cast<void*>(&backBufferColor), color, sizeof(RenderSurfaceGLES));
    if (depth != nullptr)
        std::memcpy(static_cast<void*>(&backBufferDepth), depth, sizeof(RenderSurfaceGLES));
    defaultTarget = RenderTargetSetup();
    defaultTarget.color[0] = &backBufferColor;
    defaultTarget.depth = &backBufferDepth;
    defaultTarget.colorCount = 1;
    // With a handle, the caller's framebuffer replaces whatever is stored under the new key.
    // Without one, the key built from the copied surfaces decides, and a framebuffer is made if
    // none exists.
    if (handle != nullptr)
    {
        framebuffers[FramebufferKeyGLES::Make(defaultTarget)] = *handle;
        backBufferFramebuffer = *handle;
    }
    else
        backBufferFramebuffer = GetOrCreateFramebuffer(defaultTarget);
    // A pending or bound target over the back-buffer surfaces was resolved from their old contents:
    // it takes the new surfaces' framebuffer at the next use.
    const auto usesBackBuffer = [this](const RenderTargetSetup& target) {
        for (int i = 0; i < ColorCountOf(target); ++i)
            if (target.color[i] == &backBufferColor)
                return true;
        return target.depth == &backBufferDepth;
    };
    if (pendingValid && usesBackBuffer(pendingTarget))
    {
        pendingFramebuffer = GetOrCreateFramebuffer(pendingTarget);
        needsApply = true;
    }
}

void FramebufferCacheGLES::RegisterFramebuffer(const RenderTargetSetup& target, GLFramebufferHandle handle)
{
    // The cache treats a registered handle like its own: DeleteFramebuffersWhere deletes it once a
    // surface in its key dies, unless it is the back buffer's or has name 0.
    framebuffers[FramebufferKeyGLES::Make(target)] = handle;
}

void FramebufferCacheGLES::MarkNeedsRebind()
{
    // Makes the next Apply bind the target again even though the request has not changed. Emptying
    // the applied rectangles makes it resend the viewport and scissor as well.
    needsApply = true;
    boundFramebuffer = api->GetFramebufferBinding(0);
    appliedViewport = RectInt();
    appliedScissor = RectInt();
}

void FramebufferCacheGLES::Release()
{
    // The context is gone: its framebuffers and the blitter's objects with it.
    framebuffers.clear();
    blitter = BlitterGLES();
    boundFramebuffer = GLFramebufferHandle();
}

// ---- Device slots ----

FramebufferCacheGLES* GfxDeviceGLES::GetFramebufferCache() const
{
    // Each context has its own cache, because framebuffer objects belong to one context. The
    // result is null when there is no current context record, and callers have to check for that.
    return m_Contexts != nullptr && m_Contexts->GetCurrentRecord() != nullptr ? &m_Contexts->GetCurrentRecord()->framebufferCache : nullptr;
}

void GfxDeviceGLES::GenerateQueuedMips()
{
    // A surface whose texture has no record or no GL name is passed over, yet it leaves the queue
    // with the rest. The pointers are dereferenced here, so a destroyed surface must be taken out
    // beforehand, as DestroyRenderSurfacePlatform does.
    for (RenderSurfaceBase* surface : m_MipQueue)
    {
        const TextureGLES* texture = FindTextureGLES(surface->textureID);
        if (texture != nullptr && texture->name != 0)
            m_Api.GenerateMipmaps(texture->name, texture->target);
    }
    m_MipQueue.clear();
}

void GfxDeviceGLES::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    FramebufferCacheGLES* cache = GetFramebufferCache();
    if (cache == nullptr)
        return;
    // Asking again for the target already pending costs nothing. Keys are compared and not
    // pointers, so two setups over the same GL objects count as equal. Flag 0x10 bypasses this and
    // also has the target applied at once instead of at the next use.
    if (cache->pendingValid && FramebufferKeyGLES::Make(setup) == FramebufferKeyGLES::Make(cache->pendingTarget) && (setup.flags & 0x10) == 0)
        return;
    SetRenderTargetsFrameCounter();
    cache->SetTarget(setup);
    if ((setup.flags & 0x10) != 0)
        cache->Apply();
}

void GfxDeviceGLES::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    FramebufferCacheGLES* cache = GetFramebufferCache();
    // When the caller passes the cache's own surface there is nothing to copy, and copying it onto
    // itself is avoided. For any other surface, the base class is given the cache's copies, so it
    // refers to the same objects as the default target.
    if (cache != nullptr && color != &cache->backBufferColor)
    {
        cache->SetBackBufferSurfaces(color, depth, nullptr);
        color = &cache->backBufferColor;
        depth = &cache->backBufferDepth;
    }
    GfxThreadableDevice::SetBackBufferColorDepthSurface(color, depth);
}

RenderSurfaceBase* GfxDeviceGLES::GetActiveRenderColorSurface(int index) const
{
    const FramebufferCacheGLES* cache = GetFramebufferCache();
    // The getters answer from the pending target, so callers see the target they last asked for
    // even if GL has not bound it yet.
    return cache != nullptr && index >= 0 && index < (int)kMaxColorRenderTargets ? cache->pendingTarget.color[index] : nullptr;
}

RenderSurfaceBase* GfxDeviceGLES::GetActiveRenderDepthSurface() const
{
    const FramebufferCacheGLES* cache = GetFramebufferCache();
    return cache != nullptr ? cache->pendingTarget.depth : nullptr;
}

int GfxDeviceGLES::GetActiveRenderTargetCount() const
{
    const FramebufferCacheGLES* cache = GetFramebufferCache();
    return cache != nullptr ? cache->pendingTarget.colorCount : 0;
}

void GfxDeviceGLES::SetViewport(const RectInt& rect)
{
    m_StateCache.viewport = rect;
    // In this stereo mode the rectangle is kept in the state cache only; neither the framebuffer
    // cache nor GL hears of it.
    if (GetSinglePassStereoMode() == 1)
        return;
    FramebufferCacheGLES* cache = GetFramebufferCache();
    if (cache == nullptr)
        return;
    cache->viewport = rect;
    // While a target change is waiting, the rectangle is only recorded and Apply sends it.
    // Otherwise it is sent now, provided it differs from the last one.
    if (!cache->needsApply && !SameRect(rect, cache->appliedViewport))
    {
        if (auto setViewport = FramebufferEntry<PFNGLVIEWPORTPROC>(m_Api, kGL_glViewport))
            setViewport(rect.x, rect.y, rect.width, rect.height);
        cache->appliedViewport = rect;
    }
}

void GfxDeviceGLES::SetScissorRect(const RectInt& rect)
{
    // Setting a rectangle also turns the scissor test on. The flag avoids a repeated enable, and
    // DisableScissor is the counterpart that turns it off without touching the stored rectangle.
    if (!m_StateCache.scissorEnabled)
    {
        m_Api.Enable(kGLCapScissorTest);
        m_StateCache.scissorEnabled = true;
    }
    m_StateCache.scissor = rect;
    FramebufferCacheGLES* cache = GetFramebufferCache();
    if (cache == nullptr)
        return;
    cache->scissor = rect;
    if (!cache->needsApply && !SameRect(rect, cache->appliedScissor))
    {
        if (auto setScissor = FramebufferEntry<PFNGLSCISSORPROC>(m_Api, kGL_glScissor))
            setScissor(rect.x, rect.y, rect.width, rect.height);
        cache->appliedScissor = rect;
    }
}

void GfxDeviceGLES::DisableScissor()
{
    if (!m_StateCache.scissorEnabled)
        return;
    m_Api.Disable(kGLCapScissorTest);
    m_StateCache.scissorEnabled = false;
}

// Clears the bound framebuffer without applying a pending target, so Apply can call it. The blend,
// depth and stencil states it replaces stay in force afterwards, because GL clears obey the write
// masks and nothing here restores the old ones.
void GfxDeviceGLES::ClearBound(uint32_t mask, const float color[4], float depth, int stencil)
{
    if (mask == 0)
        return;
    // The clear writes what it is asked to, whatever masks the bound state objects hold.
    if ((mask & GL_COLOR_BUFFER_BIT) != 0 && (m_StateCache.currentBlend == nullptr || m_StateCache.currentBlend->WriteMask(0) != 0xF))
        SetBlendState(CreateBlendState(GfxBlendState()));
    if ((mask & GL_DEPTH_BUFFER_BIT) != 0 && (m_StateCache.currentDepth == nullptr || m_StateCache.currentDepth->write == 0))
    {
        // Only writing has to be turned on, so the comparison function of the bound state is
        // carried over.
        GfxDepthState write;
        if (m_StateCache.currentDepth != nullptr)
            write.depthFunc = m_StateCache.currentDepth->func;
        SetDepthState(CreateDepthState(write));
    }
    // The stencil clear needs the full 0xFF write mask. The reference value in use is passed along
    // so that changing the state does not alter it.
    if ((mask & GL_STENCIL_BUFFER_BIT) != 0 && (m_StateCache.currentStencil == nullptr || m_StateCache.currentStencil->gl.descriptor[2] != 0xFF))
        SetStencilState(CreateStencilState(GfxStencilState()), GetStencilRefOnly());
    if ((mask & GL_COLOR_BUFFER_BIT) != 0 && GetGraphicsCaps().gles.hasCoverageSample)
        mask |= 0x8000;
    m_Api.Clear(mask, color, false, stencil, depth);
}

void GfxDeviceGLES::Clear(int clearFlags, const float color[4], float depth, uint32_t stencil)
{
    FramebufferCacheGLES* cache = GetFramebufferCache();
    if (cache == nullptr)
        return;
    // The load actions are edited on the pending target before Apply, because Apply uses them up;
    // afterwards it would be too late to save the extra clear.
    RenderTargetSetup& pending = cache->pendingTarget;
    RenderSurfaceBase* color0 = pending.color[0];
    if (GetGraphicsCaps().gles.clearOnDontCareLoad && color0 != nullptr && cache->viewport.x == 0 && cache->viewport.y == 0 &&
        cache->viewport.width == color0->width && cache->viewport.height == color0->height)
    {
        // This clear covers the target: the clear of its don't-care load is not needed.
        color0->loadAction = 0;
        pending.colorLoadAction[0] = 0;
        if (pending.depth != nullptr)
            pending.depth->loadAction = 0;
        pending.depthLoadAction = 0;
    }
    cache->Apply();
    // After Apply the current target is the one bound, so the mask is built from its surfaces.
    // Buffers that were asked for but are not attached drop out.
    const RenderTargetSetup& target = cache->currentTarget;
    uint32_t mask = 0;
    if ((clearFlags & 1) != 0 && !Skipped(target.color[0]))
        mask |= GL_COLOR_BUFFER_BIT;
    const bool depthAttached = !Skipped(target.depth);
    if ((clearFlags & 2) != 0 && depthAttached)
        mask |= GL_DEPTH_BUFFER_BIT;
    // Back-buffer surfaces count as having stencil whatever their format says, since
    // ResetBackBuffer sets them up without one.
    if ((clearFlags & 4) != 0 && depthAttached && (target.depth->isBackBuffer != 0 || FormatHasStencil(ToGLES(target.depth)->format)))
        mask |= GL_STENCIL_BUFFER_BIT;
    ClearBound(mask, color, depth, (int)stencil);
}

void GfxDeviceGLES::DiscardContents(RenderSurfaceBase* surface)
{
    FramebufferCacheGLES* cache = GetFramebufferCache();
    if (surface == nullptr || cache == nullptr)
        return;
    bool inTarget = false;
    if (surface->isColor != 0)
    {
        for (int i = 0; i < cache->pendingTarget.colorCount && i < (int)kMaxColorRenderTargets; ++i)
            inTarget = inTarget || cache->pendingTarget.color[i] == surface;
    }
    else
        inTarget = cache->pendingTarget.depth == surface;
    // Value 3 makes the next SetTarget invalidate the surface as it is unbound. A surface outside
    // the pending target, or a driver without invalidation, gets 0 and nothing happens.
    surface->storeAction = inTarget && GetGraphicsCaps().gles.hasInvalidateFramebuffer ? 3 : 0;
    // No load/store hints on this platform: the contents are loaded.
    surface->loadAction = 0;
}

void GfxDeviceGLES::SetStereoTarget(int eye)
{
    // Any nonzero eye selects the second buffer, so values other than 0 and 1 are accepted.
    const uint32_t buffer = eye != 0 ? 0x0403u : 0x0402u;
    m_Api.SetDrawBuffers(1, &buffer);
}

void GfxDeviceGLES::ResetStereoTarget(int)
{
    if (FramebufferCacheGLES* cache = GetFramebufferCache())
        cache->InvalidateAttachments(0, true, false);
}

void GfxDeviceGLES::BeginFrame()
{
    m_State.insideFrame = true;
    m_State.renderStateDirty = true;
    FramebufferCacheGLES* cache = GetFramebufferCache();
    if (cache == nullptr)
        return;
    // The frame starts with don't-care loads on the back buffer. They must be set before
    // SetTarget, which copies the default target by value.
    cache->defaultTarget.colorLoadAction[0] = 2;
    cache->defaultTarget.depthLoadAction = 2;
    cache->backBufferColor.loadAction = 2;
    cache->backBufferDepth.loadAction = 2;
    cache->SetTarget(cache->defaultTarget);
}

void GfxDeviceGLES::EndFrame()
{
    FramebufferCacheGLES* cache = GetFramebufferCache();
    if (cache != nullptr && GetGraphicsCaps().gles.hasInvalidateFramebuffer)
    {
        const GLFramebufferHandle bound = m_Api.GetFramebufferBinding(0);
        // Depth and stencil of the back buffer are dropped only if it is still bound, because the
        // invalidation would otherwise hit another target's framebuffer.
        if (bound == cache->backBufferFramebuffer || (bound.name == 0 && cache->backBufferFramebuffer.name == 0))
        {
            // InvalidateAttachments takes its depth surface from currentTarget, so the default
            // target stands in for the length of the call and the real one is put back.
            const RenderTargetSetup saved = cache->currentTarget;
            cache->currentTarget = cache->defaultTarget;
            cache->InvalidateAttachments(0, true, false);
            cache->currentTarget = saved;
        }
    }
    DataBufferPoolGLES::Get().EndFrame();
    m_Api.MarkDrawTimesFrame();
    m_State.insideFrame = false;
    m_State.renderStateDirty = true;
}

// ---- Surface destruction ----

namespace
{
    bool TargetUsesSurface(const RenderTargetSetup& target, const RenderSurfaceBase* surface)
    {
        // Surfaces are compared by address, not by GL name, so a different surface object over the
        // same texture does not match.
        for (int i = 0; i < target.colorCount && i < (int)kMaxColorRenderTargets; ++i)
            if (target.color[i] == surface)
                return true;
        return target.depth == surface;
    }

    void RemoveSurfaceFromTarget(RenderTargetSetup& target, const RenderSurfaceBase* surface)
    {
        // The remaining colours move up to close the gap and the rest of the array is nulled.
        // Removing B from A, B, C leaves A, C, null with a count of 2, so C now sits in slot 1.
        int kept = 0;
        for (int i = 0; i < target.colorCount && i < (int)kMaxColorRenderTargets; ++i)
            if (target.color[i] != surface)
                target.color[kept++] = target.color[i];
        for (int i = kept; i < (int)kMaxColorRenderTargets; ++i)
            target.color[i] = nullptr;
        target.colorCount = kept;
        if (target.depth == surface)
            target.depth = nullptr;
    }
}

void GfxDeviceGLES::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface != nullptr && m_Contexts != nullptr)
    {
        // Every context may still refer to the surface, so its pointer is taken out of all their
        // targets before the base class deallocates it. Clearing the valid flags keeps SetTarget
        // and SetRenderTargetsImpl from relying on the shortened targets.
        for (const auto& entry : m_Contexts->GetRecords())
        {
            FramebufferCacheGLES& cache = entry.second->framebufferCache;
            if (TargetUsesSurface(cache.pendingTarget, surface))
            {
                RemoveSurfaceFromTarget(cache.pendingTarget, surface);
                cache.pendingValid = false;
                cache.needsApply = true;
            }
            if (TargetUsesSurface(cache.currentTarget, surface))
            {
                RemoveSurfaceFromTarget(cache.currentTarget, surface);
                cache.currentValid = false;
                cache.needsApply = true;
            }
        }
    }
    GfxDevice::DeallocRenderSurface(surface);
}

void GfxDeviceGLES::DestroyRenderSurfacePlatform(RenderSurfaceBase* base)
{
    RenderSurfaceGLES* surface = ToGLES(base);
    auto contains = [surface](const RenderTargetSetup& target) { return TargetUsesSurface(target, surface); };
    auto removeFrom = [surface](RenderTargetSetup& target) { RemoveSurfaceFromTarget(target, surface); };

    FramebufferCacheGLES* cache = GetFramebufferCache();
    if (m_Contexts != nullptr)
    {
        for (const auto& entry : m_Contexts->GetRecords())
        {
            FramebufferCacheGLES& other = entry.second->framebufferCache;
            if (&other == cache)
                continue;
            if (contains(other.pendingTarget))
            {
                removeFrom(other.pendingTarget);
                other.pendingValid = false;
            }
            if (contains(other.currentTarget))
            {
                removeFrom(other.currentTarget);
                other.currentValid = false;
            }
            // Another context's framebuffers cannot be deleted from this one. The ids are queued,
            // and ResetBackBuffer of that cache deletes the framebuffers that use them.
            if (surface->textureID.id != 0)
                other.deletedTextures.push_back(surface->textureID.id);
            for (uint32_t name : {surface->renderbuffer, surface->stencilRenderbuffer})
                if (name != 0)
                    other.deletedRenderbuffers.push_back(name);
        }
    }
    // A surface left in the queue would be dereferenced by the next GenerateQueuedMips after its
    // destruction.
    m_MipQueue.erase(std::remove(m_MipQueue.begin(), m_MipQueue.end(), base), m_MipQueue.end());

    if (cache != nullptr)
    {
        const uint32_t textureID = surface->textureID.id, renderbuffer = surface->renderbuffer, stencil = surface->stencilRenderbuffer;
        // The framebuffers go before the surface's GL objects, which are released at the end of
        // the function; the ids and names needed for matching are still intact here.
        cache->DeleteFramebuffersWhere([&](const FramebufferKeyGLES& key) { return key.Uses(textureID, renderbuffer, stencil); });
        // The deletion may have removed the bound framebuffer, so the binding is read back from
        // the api.
        cache->boundFramebuffer = m_Api.GetFramebufferBinding(0);
        const bool inPending = contains(cache->pendingTarget);
        const bool inCurrent = contains(cache->currentTarget);
        if (inPending)
        {
            cache->pendingValid = false;
            PostLogMessage("RenderTexture warning: Destroying active render texture. Switching to main context.", 0, __FILE__, __LINE__,
                           kLogModePlainError);
        }
        if (inCurrent)
        {
            cache->currentValid = false;
            // Only the bound target lost a surface, and the pending one is still good. Its
            // framebuffer is looked up again and the next Apply binds it.
            if (!inPending && cache->pendingValid)
            {
                cache->needsApply = true;
                cache->pendingFramebuffer = cache->GetOrCreateFramebuffer(cache->pendingTarget);
            }
            else
            {
                // Nothing usable is pending, so the back buffer is bound straight away and becomes
                // both the current and the pending target.
                m_Api.BindFramebuffer(0, cache->backBufferFramebuffer);
                cache->currentTarget = cache->defaultTarget;
                cache->SetTarget(cache->defaultTarget);
            }
        }
        else if (inPending)
            cache->SetTarget(cache->defaultTarget);
    }
    ReleaseSurfaceObjects(surface);
}

void GfxDeviceGLES::ScaleRenderSurface(RenderSurfaceBase* base, float widthScale, float heightScale)
{
    RenderSurfaceGLES* surface = ToGLES(base);
    // Surfaces that are missing, belong to the back buffer, failed creation or are not of
    // dimension 2 are left alone.
    if (surface == nullptr || surface->isBackBuffer != 0 || (surface->flags & kSurfaceCreateFailed) != 0 || surface->dimension != 2)
        return;
    // Storage shared with another surface (an alias) stays as it is.
    if (surface->sharedRefCount != nullptr && __atomic_load_n(surface->sharedRefCount, __ATOMIC_ACQUIRE) > 1)
        return;
    const int width = surface->width, height = surface->height;
    // Sizes round up and never fall below 1: 1001 at scale 0.5 is 500.5 and becomes 501, and a
    // width of 1 at 0.25 stays 1.
    const int scaledWidth = std::max(1, int(std::ceil(float(width) * widthScale)));
    const int scaledHeight = std::max(1, int(std::ceil(float(height) * heightScale)));
    // If the texture already has the wanted size nothing is rebuilt. Surfaces backed by a
    // renderbuffer skip this test and are made again each time.
    if (surface->textureID.id != 0 && surface->renderbuffer == 0)
        if (const TextureGLES* texture = FindTextureGLES(surface->textureID))
            if (texture->name != 0 && texture->width == scaledWidth && texture->height == scaledHeight)
                return;
    // The surface keeps its created size; its GL storage (and the framebuffers over it) is made
    // again at the scaled size. A target still requested over it goes back to the default first,
    // so the next binding finds the new storage.
    if (FramebufferCacheGLES* cache = GetFramebufferCache())
        if (TargetUsesSurface(cache->pendingTarget, surface))
            cache->SetTarget(cache->defaultTarget);
    // Format and kind are read before the old objects are destroyed and handed to the creation
    // call, so the new storage matches the old in all but size.
    const int format = surface->format;
    const bool depth = surface->isColor == 0;
    DestroyRenderSurfacePlatform(surface);
    // The scaled size is put in the surface only while its storage is created, then the created
    // size returns. The next call therefore scales from the full size again, and factors do not
    // multiply up.
    surface->width = scaledWidth;
    surface->height = scaledHeight;
    (void)CreateSurfaceObjects(surface, format, depth);
    surface->width = width;
    surface->height = height;
}
