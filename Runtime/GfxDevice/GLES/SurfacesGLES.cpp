// The OpenGL ES device's render surfaces: GL objects of colour and depth surfaces shared by aliases,
// resolves of multisampled surfaces, grabs and readbacks of the active target, and the surfaces the
// shell glue wraps around its own display buffers.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/TranslateGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageBlitter.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    // Casts an entry of the GL table to the caller's function type; nothing is checked here, so
    // callers test the result for null before calling through it.
    template<typename F>
    F SurfaceEntry(const ApiGLES& api, GLEntry entry)
    {
        return reinterpret_cast<F>(api.GetEntry(entry));
    }

    // Counts levels by halving the largest extent down to 1, rounding down: 256 x 64 gives 9, and
    // 5 gives 3 (5, 2, 1). An extent of zero still gives 1.
    int FullMipCount(int width, int height, int depth)
    {
        int size = std::max(width, std::max(height, depth)), count = 1;
        while (size > 1)
        {
            size >>= 1;
            ++count;
        }
        return count;
    }

    // The range test comes first so that format 0 or an index past the table never reaches the
    // lookup; such formats count as not float.
    bool IsFloat(int format) { return format > 0 && format < kGraphicsFormatTableCount && IsFloatFormat((uint32_t)format); }

    // Builds the key for a framebuffer with one attachment. A null colour leaves colorCount at 0,
    // which is how the depth resolve gets a depth-only framebuffer.
    RenderTargetSetup TargetOf(RenderSurfaceBase* color, RenderSurfaceBase* depth)
    {
        RenderTargetSetup target;
        target.color[0] = color;
        target.colorCount = color != nullptr ? 1 : 0;
        target.depth = depth;
        return target;
    }

    // Indexed by the depthFormat argument of CreateDepthSurfacePlatform; entry 0 yields format 0,
    // for which no renderbuffer is created.
    const uint32_t kDepthFormats[3] = {0, 88, 90};
}

// ---- Creation and release ----

bool GfxDeviceGLES::CreateSurfaceObjects(RenderSurfaceGLES* surface, int format, bool depth)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    surface->format = format;
    // A surface that already holds a count keeps it, because other surfaces may share that
    // counter; only a surface without one starts a new count at 1.
    if (surface->sharedRefCount == nullptr)
        surface->sharedRefCount = VELTO_NEW(int, kMemGfxDevice, 1);
    // The outer max keeps the count at 1 or more even when the surface asks for 0 or the device
    // reports 0. The clamped value is written back, so later resolve decisions see the real count.
    surface->samples = std::max(1, std::min(surface->samples, caps.gles.maxSamples));
    TextureGLES* texture = nullptr;
    // A texture is used only when the surface has an id and no renderbuffer; every other surface
    // takes the renderbuffer path at the end.
    if (surface->textureID.id != 0 && surface->renderbuffer == 0)
    {
        texture = FindOrCreateTextureGLES(surface->textureID);
        if (texture != nullptr && texture->name == 0)
        {
            // The target is chosen only together with a new name: a GL texture is tied to its
            // target at its first bind, so a record that already has a name must keep both.
            texture->target = surface->dimension == 2 && (surface->flags & 0x4000) != 0 ? (uint32_t)GL_TEXTURE_2D_MULTISAMPLE
                                                                                         : TranslateGLES::GetDefaultTarget(surface->dimension);
            if (texture->target == 0)
                texture->target = GL_TEXTURE_2D;
            texture->name = m_Api.GenTexture();
        }
        if (texture != nullptr)
            texture->format = format;
    }
    // With this flag the surface gets its count, format and texture record, but no storage and no
    // renderbuffer. InitDummySurface sets it for surfaces whose pixels are not allocated here.
    if ((surface->flags & 0x40) != 0)
        return true;
    if (texture != nullptr && texture->name != 0)
    {
        // The sampling and compare calls below address a target, not a name, so this texture has
        // to be the one bound first.
        m_StateCache.BindTexture(texture->name, texture->target, 0, -1);
        // Dimensions 3, 5 and 6 take their depth from the layer count, but only dimension 3 lets
        // it count towards the mips. A 64 x 64 surface with 128 layers has a full chain of 8
        // levels as dimension 3, and of 7 as dimension 5.
        const int volumeDepth = surface->dimension == 3 || surface->dimension == 5 || surface->dimension == 6 ? std::max(surface->layers, 1) : 1;
        const int mips = (surface->flags & 0x2) != 0 ? FullMipCount(surface->width, surface->height, surface->dimension == 3 ? volumeDepth : 1) : 1;
        const int levels = m_Api.AllocateTextureStorage(texture->name, texture->target, format, mips, surface->samples, surface->width,
                                                        surface->height, volumeDepth);
        texture->width = surface->width;
        texture->height = surface->height;
        texture->depth = surface->dimension == 4 ? 6 : volumeDepth;
        // Records the number of levels the allocation reports rather than the number asked for,
        // and at least one.
        texture->mipCount = std::max(levels, 1);
        if (surface->dimension == 2)
        {
            GLTextureSampling sampling;
            sampling.filter = 1;
            sampling.wrapU = sampling.wrapV = sampling.wrapW = 1;
            sampling.anisotropy = 1;
            sampling.mipBias = 0.0f;
            sampling.hasMipmaps = mips > 1;
            m_Api.SetTextureSampling(texture->target, sampling, 1);
        }
        // In compare mode a shader lookup returns the result of the depth test instead of the
        // stored depth. Multisampled textures have no such sampler state, so they are left out.
        if (depth && (surface->flags & 0x8) != 0 && surface->samples < 2)
        {
            if (auto parameter = SurfaceEntry<PFN_glTexParameteri>(m_Api, kGL_glTexParameteri))
            {
                parameter(texture->target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
                parameter(texture->target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
            }
        }
        return true;
    }
    // A renderbuffer that is already present, such as one supplied by the shell, is kept. Format 0
    // means there is nothing to allocate.
    if (surface->renderbuffer == 0 && format != 0)
        surface->renderbuffer = m_Api.CreateRenderbuffer(surface->samples, format, surface->width, surface->height);
    // Without packed depth-stencil support one renderbuffer cannot hold both, so a depth or
    // stencil format gets a second one of the same size and sample count. The range check again
    // guards the table lookups.
    const bool depthOrStencil = format > 0 && format < kGraphicsFormatTableCount && (IsDepthFormat((uint32_t)format) || IsStencilFormat((uint32_t)format));
    if (surface->stencilRenderbuffer == 0 && !caps.gles.noDepthCubemap && !caps.gles.hasPackedDepthStencil && depthOrStencil)
        surface->stencilRenderbuffer = m_Api.CreateRenderbuffer(surface->samples, 93, surface->width, surface->height);
    return true;
}

bool GfxDeviceGLES::CreateColorSurfacePlatform(RenderSurfaceBase* surface, int renderTextureFormat)
{
    uint32_t linear = 0, sRGB = 0;
    (void)GetRenderTextureFormatPair(renderTextureFormat, &linear, &sRGB);  // no pair: format 0
    // The sRGB variant needs both the surface flag and an existing partner format; otherwise the
    // linear one is used.
    const uint32_t format = (surface->flags & 0x4) != 0 && sRGB != 0 ? sRGB : linear;
    return CreateSurfaceObjects(ToGLES(surface), (int)format, false);
}

bool GfxDeviceGLES::CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int depthFormat)
{
    // An index outside the table gives format 0 instead of reading past it.
    const int format = depthFormat >= 0 && depthFormat < 3 ? (int)kDepthFormats[depthFormat] : 0;
    return CreateSurfaceObjects(ToGLES(surface), format, true);
}

// Drops one reference to the GL objects. With two surfaces on one count, the first release takes
// it from 2 to 1 and removes only its own texture record; the second reaches 0 and deletes the
// texture, the renderbuffers and the counter.
void GfxDeviceGLES::ReleaseSurfaceObjects(RenderSurfaceGLES* surface)
{
    // A surface without a counter is treated as the sole owner. The decrement and the test use one
    // atomic result, so two threads releasing together cannot both see zero.
    const bool last = surface->sharedRefCount == nullptr || __atomic_sub_fetch(surface->sharedRefCount, 1, __ATOMIC_ACQ_REL) == 0;
    if (last)
    {
        if (surface->sharedRefCount != nullptr)
            VELTO_DELETE(surface->sharedRefCount, kMemGfxDevice);
        if (surface->textureID.id != 0)
            DeleteTexture(surface->textureID);
        m_Api.DeleteRenderbuffer(surface->renderbuffer);
        m_Api.DeleteRenderbuffer(surface->stencilRenderbuffer);
    }
    else if (surface->textureID.id != 0)
        RemoveTextureRecordGLES(surface->textureID);  // the GL texture stays with the other references
    // Cleared in both cases: after a release this surface must no longer reach the counter or the
    // renderbuffers, which are either gone or belong to the remaining references.
    surface->sharedRefCount = nullptr;
    surface->renderbuffer = 0;
    surface->stencilRenderbuffer = 0;
}

// Adds a reference and lets a second texture id reach the same GL texture. The surface must
// already carry the shared counter, since a null one is not created here; each call that raises it
// needs its own ReleaseSurfaceObjects.
void GfxDeviceGLES::AliasRenderSurfaceTexture(RenderSurfaceBase* surface, TextureID textureID)
{
    if (surface->sharedRefCount != nullptr)
        __atomic_add_fetch(surface->sharedRefCount, 1, __ATOMIC_ACQ_REL);
    // With no id, or with the surface's own id, there is no second record to enter; the reference
    // taken above still counts.
    if (textureID.id == 0 || textureID.id == surface->textureID.id)
        return;
    // The alias's id gets its own copy of the shared texture's record.
    const TextureGLES* shared = FindTextureGLES(textureID);
    TextureID other = surface->textureID;
    // The record may exist under either id. The given id is looked up first and copied to the
    // surface's id; if it has none, the surface's own record is copied the other way.
    if (shared == nullptr)
    {
        shared = FindTextureGLES(surface->textureID);
        other = textureID;
    }
    if (shared != nullptr && other.id != 0)
        (void)EnterTextureRecordGLES(other, *shared);  // a present record stays
}

// ---- Resolve ----

bool GfxDeviceGLES::NeedsResolve(const RenderSurfaceGLES* source, const RenderSurfaceGLES* destination)
{
    // Decides whether pixels must go through a blit before they can be read or copied. Devices
    // without multisampling, or which resolve by themselves, never need it.
    const GraphicsFeatureCaps& features = GetGraphicsCaps().features;
    if (!features.hasMultisample || features.hasMultisampleAutoResolve)
        return false;
    // A mix of float and non-float formats counts as a resolve even at one sample. Callers with no
    // destination, such as ReadbackImage, pass null and skip this test.
    if (destination != nullptr && GetGraphicsCaps().gles.hasBlitFramebuffer && IsFloat(source->format) != IsFloat(destination->format))
        return true;
    // The back buffer's sample count is asked from GL, which answers for the framebuffer bound at
    // that moment, so callers apply the active target before they ask.
    if (source->isBackBuffer != 0)
        return m_Api.GetInteger(GL_SAMPLES) > 0;
    return source->samples > 1;
}

// Copies the source's colour into the destination at equal size. It relies on the cache's current
// target and bound framebuffer agreeing, so callers run Apply first.
void GfxDeviceGLES::ResolveInto(RenderSurfaceGLES* source, RenderSurfaceGLES* destination)
{
    FramebufferCacheGLES* cache = GetFramebufferCache();
    if (cache == nullptr)
        return;
    // Where the source's colour lives: an attachment of the bound target, the back buffer, or a
    // framebuffer of its own.
    GLFramebufferHandle from = cache->boundFramebuffer;
    int attachment = -1;
    for (int i = 0; i < cache->currentTarget.colorCount && i < (int)kMaxColorRenderTargets; ++i)
    {
        const RenderSurfaceGLES* color = ToGLES(cache->currentTarget.color[i]);
        // Aliases are separate surface objects over the same GL objects, so a pointer comparison
        // alone would miss them. The non-zero tests matter: without them any two texture surfaces
        // would match through their renderbuffer value of 0.
        if (color == source || (color != nullptr && ((source->renderbuffer != 0 && color->renderbuffer == source->renderbuffer) ||
                                                     (source->textureID.id != 0 && color->textureID.id == source->textureID.id))))
        {
            attachment = i;
            break;
        }
    }
    if (attachment < 0)
    {
        attachment = 0;
        // A source that is not part of the active target is read through the back buffer's
        // framebuffer or a cached one made just for it, where it sits at attachment 0.
        from = source->isBackBuffer != 0 ? cache->backBufferFramebuffer : cache->GetOrCreateFramebuffer(TargetOf(source, nullptr));
    }
    const GLFramebufferHandle to = cache->GetOrCreateFramebuffer(TargetOf(destination, nullptr));
    // Framebuffer 0 has no numbered colour attachments, so it uses selector 2; others use 3 plus
    // the slot, so a source found in slot 2 passes 5.
    m_Api.BlitFramebufferSameSize(from, from.name == 0 ? 2 : 3 + attachment, to, source->width, source->height, 0);
}

// Resolves between two colour surfaces of the active device. Discards are placed around the copy:
// depth before it, because the copy does not read depth, and colour after it, because the source
// may be one of the attachments.
void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceBase* sourceBase, RenderSurfaceBase* destinationBase)
{
    if (sourceBase == nullptr || destinationBase == nullptr || sourceBase->isColor == 0 || destinationBase->isColor == 0)
    {
        PostLogMessage("RenderTexture: Resolving non-color surfaces.", 0, __FILE__, __LINE__, kLogModeWarning);
        return;
    }
    const TextureGLES* texture = FindTextureGLES(destinationBase->textureID);
    if (texture == nullptr || texture->name == 0)
    {
        PostLogMessage("RenderTexture: Resolving NULL buffers.", 0, __FILE__, __LINE__, kLogModeWarning);
        return;
    }
    // A random write into the destination must land before the resolve overwrites it.
    m_Barriers.IssueNow(m_Api, texture->writeStamp, kBarrierFramebuffer);
    FramebufferCacheGLES* cache = GetFramebufferCache();
    if (cache == nullptr)
        return;
    // Pending target changes must reach GL first, since both the discards and the source search in
    // ResolveInto work on the bound target.
    cache->Apply();
    const GraphicsFeatureCaps& features = GetGraphicsCaps().features;
    // Where the device has no multisampling or resolves by itself the copy is skipped, unless the
    // capability asks for an explicit resolve all the same.
    if ((!features.hasMultisample || features.hasMultisampleAutoResolve) && !GetGraphicsCaps().gles.resolveWithoutMultisample)
        return;
    if (cache->currentTarget.depth != nullptr && cache->currentTarget.depth->storeAction == 3)
        cache->InvalidateAttachments(0, true, false);
    ResolveInto(ToGLES(sourceBase), ToGLES(destinationBase));
    // Collects one bit per colour slot whose contents need not be stored: slots 0 and 2 give 1 | 4
    // = 5. They are then invalidated in a single call.
    uint32_t dontCare = 0;
    for (int i = 0; i < cache->currentTarget.colorCount && i < (int)kMaxColorRenderTargets; ++i)
        if (cache->currentTarget.color[i] != nullptr && cache->currentTarget.color[i]->storeAction == 3)
            dontCare |= 1u << i;
    if (dontCare != 0)
        cache->InvalidateAttachments(dontCare, false, false);
}

// The source argument is ignored: depth is taken from whichever framebuffer is bound once the
// target is applied. Without framebuffer blits nothing is copied.
void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceBase*, RenderSurfaceBase* depth)
{
    FramebufferCacheGLES* cache = GetFramebufferCache();
    if (cache == nullptr || depth == nullptr)
        return;
    if (const TextureGLES* texture = FindTextureGLES(depth->textureID))
        m_Barriers.IssueNow(m_Api, texture->writeStamp, kBarrierFramebuffer);
    cache->Apply();
    if (!GetGraphicsCaps().gles.hasBlitFramebuffer)
        return;
    const GLFramebufferHandle to = cache->GetOrCreateFramebuffer(TargetOf(nullptr, depth));
    m_Api.BlitFramebufferSameSize(cache->boundFramebuffer, 1, to, depth->width, depth->height, 1);
    // Puts the active target back as the draw framebuffer, so that later draws do not land in the
    // depth texture.
    m_Api.BindFramebuffer(0, cache->boundFramebuffer);
}

// Makes a single-sampled 2D texture of the source's size and format to resolve into; an unknown
// format becomes 8. The caller owns it and hands it to DestroyTemporarySurface.
RenderSurfaceGLES* GfxDeviceGLES::CreateResolveSurface(const RenderSurfaceGLES* source)
{
    RenderSurfaceGLES* surface = ToGLES(AllocRenderSurface(true));
    surface->textureID = CreateTextureID();
    surface->width = source->width;
    surface->height = source->height;
    surface->dimension = 2;
    surface->samples = 1;
    surface->layers = 1;
    (void)CreateSurfaceObjects(surface, source->format != 0 ? source->format : 8, false);  // always true
    return surface;
}

// Accepts null, so callers can pass their temporary whether or not a resolve took place. The GL
// objects go before the surface memory that names them.
void GfxDeviceGLES::DestroyTemporarySurface(RenderSurfaceGLES* surface)
{
    if (surface == nullptr)
        return;
    DestroyRenderSurfacePlatform(surface);
    DeallocRenderSurface(surface);
}

// ---- Grabs and readbacks ----

bool GfxDeviceGLES::CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32)
{
    FramebufferCacheGLES* cache = GetFramebufferCache();
    if (cache == nullptr || rgba32 == nullptr)
        return false;
    // Applying the target first makes the draw binding the active one; the next line makes it the
    // read framebuffer too, because glReadPixels reads from the read binding.
    cache->Apply();
    m_Api.BindFramebuffer(1, m_Api.GetFramebufferBinding(0));
    m_Api.ReadPixels(x, y, width, height, rgba32);
    return true;
}

// Reads colour slot 0 of the active target into the image, resolving first if needed. Matching
// layouts are read straight into the image's rows; the others pass through a temporary buffer and
// a converting blit. A rectangle clipped to nothing still returns true.
bool GfxDeviceGLES::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY)
{
    FramebufferCacheGLES* cache = GetFramebufferCache();
    if (cache == nullptr || !image.HasPixels())
        return false;
    cache->Apply();
    RenderSurfaceGLES* color = ToGLES(cache->currentTarget.color[0]);
    if (color == nullptr)
        return false;
    const GLFramebufferHandle savedDraw = m_Api.GetFramebufferBinding(0);
    const GLFramebufferHandle savedRead = m_Api.GetFramebufferBinding(1);
    m_Api.BindFramebuffer(1, savedDraw);
    // The default is stored on the surface itself, because both the temporary's format and the
    // choice of read path below depend on it.
    if (color->format == 0)
        color->format = 8;
    RenderSurfaceGLES* temporary = nullptr;
    if (NeedsResolve(color, nullptr))
    {
        // From here the pixels come from the temporary. It has the source's size and format, so
        // the coordinates and color->format stay valid for the read.
        temporary = CreateResolveSurface(color);
        ResolveInto(color, temporary);
        m_Api.BindFramebuffer(1, cache->GetOrCreateFramebuffer(TargetOf(temporary, nullptr)));
    }

    // The rectangle is clipped to the image: rows and columns outside it are neither read nor written.
    if (destX < 0)
    {
        // Moves the source along with the clipped edge. With x = 0, width = 100 and destX = -10,
        // the read starts at x = 10, is 90 wide and lands in column 0.
        x -= destX;
        width += destX;
        destX = 0;
    }
    if (destY < 0)
    {
        y -= destY;
        height += destY;
        destY = 0;
    }
    // Trims the far edges: in an image 64 wide, destX = 40 leaves at most 24 columns. A start
    // beyond the image makes the size zero or negative, which the test below rejects.
    width = std::min(width, image.GetWidth() - destX);
    height = std::min(height, image.GetHeight() - destY);
    auto readPixels = SurfaceEntry<PFN_glReadPixels>(m_Api, kGL_glReadPixels);
    if (width > 0 && height > 0 && readPixels != nullptr)
    {
        const int imageFormat = (int)GetGraphicsFormat(image.GetFormat(), false);
        const int surfaceFormat = color->format;
        // Half-float surfaces are read as floats straight only into images that keep red, green, blue
        // and alpha in that order, as the read writes them (format 52); other float images (alpha
        // first) go through the conversion below.
        const bool floatImage = imageFormat == 52;
        // Besides equal formats this asks for four components in all; images with fewer channels
        // take the conversion path.
        const bool sameFormat = imageFormat == surfaceFormat && imageFormat > 0 && imageFormat < kGraphicsFormatTableCount &&
                                GetColorComponentCount((uint32_t)imageFormat) + GetAlphaComponentCount((uint32_t)imageFormat) == 4;
        const bool halfSurface = surfaceFormat > 0 && surfaceFormat < kGraphicsFormatTableCount && IsHalfFloatFormat((uint32_t)surfaceFormat);
        // An unknown image format gets size 0, which makes rowsMatch false and so rules out the
        // direct read.
        const int pixelBytes = imageFormat > 0 && imageFormat < kGraphicsFormatTableCount ? (int)GetGraphicsFormatDesc((uint32_t)imageFormat).blockSize : 0;
        // Straight into the image only where its rows are exactly the rows read.
        const bool rowsMatch = pixelBytes > 0 && (int64_t)width * pixelBytes == (int64_t)image.GetRowBytes();
        // glReadPixels writes its rows one after another, so any gap at the end of an image row
        // would shift every following row. For a 4-byte format, a read 64 wide needs rows of
        // exactly 256 bytes.
        if ((sameFormat || (floatImage && halfSurface)) && rowsMatch)
        {
            const GLFormatRow& row = m_Api.GetTranslate().GetFormat(surfaceFormat);
            // Equal formats use the surface's own type from the format table; a half-float surface
            // is requested as GL_FLOAT, so GL widens the values while reading.
            readPixels(x, y, width, height, row.format, sameFormat ? row.type : (GLenum)GL_FLOAT, image.GetRowPtr(destY) + (size_t)destX * pixelBytes);
        }
        else
        {
            const bool floatRead = IsFloat(surfaceFormat);
            const int readFormat = floatRead ? 52 : 8;
            const int readPixelBytes = floatRead ? 16 : 4;
            // The buffer holds tight rows of 16 bytes per pixel for float surfaces and 4
            // otherwise: 100 x 50 float pixels take 80000 bytes. The casts come before the
            // products so that they are not computed in int.
            std::vector<uint8_t> pixels((size_t)width * (size_t)height * (size_t)readPixelBytes);
            readPixels(x, y, width, height, GL_RGBA, floatRead ? (GLenum)GL_FLOAT : (GLenum)GL_UNSIGNED_BYTE, pixels.data());
            const ImageReference read(width, height, width * readPixelBytes, (int32_t)GetTextureFormatFromGraphicsFormat((uint32_t)readFormat), pixels.data());
            BlitImageAtOffset(read, image, destX, destY);
        }
    }
    // Reached for empty rectangles too, so the temporary is released and the caller's read binding
    // returns on each path that gets past the setup above.
    DestroyTemporarySurface(temporary);
    m_Api.BindFramebuffer(1, savedRead);
    return true;
}

// Copies a rectangle of the active target's colour slot 0 to the destination. The choices are
// tried in order: a direct resolve, a blitter draw, a GL copy, a framebuffer blit, and last a read
// and upload through memory. A back buffer cannot be the destination.
void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceBase* colorBase, RenderSurfaceBase*, int x, int y, int width, int height)
{
    if (colorBase == nullptr || colorBase->isBackBuffer != 0)
        return;
    FramebufferCacheGLES* cache = GetFramebufferCache();
    if (cache == nullptr)
        return;
    cache->Apply();
    RenderSurfaceGLES* destination = ToGLES(colorBase);
    RenderSurfaceGLES* source = ToGLES(cache->currentTarget.color[0]);
    const TextureGLES* destinationTexture = FindTextureGLES(destination->textureID);
    if (source == nullptr || destinationTexture == nullptr || destinationTexture->name == 0)
        return;
    const GLFramebufferHandle savedDraw = m_Api.GetFramebufferBinding(0);
    const GLFramebufferHandle savedRead = m_Api.GetFramebufferBinding(1);
    m_Api.BindFramebuffer(1, savedDraw);
    RenderSurfaceGLES* temporary = nullptr;
    if (NeedsResolve(source, destination))
    {
        m_Barriers.IssueNow(m_Api, destinationTexture->writeStamp, kBarrierFramebuffer);
        // A resolve copies the whole surface, so it can write the destination directly only for a
        // full-size grab between equal formats. Anything else is resolved to a temporary first and
        // cut from there.
        const bool whole = x == 0 && y == 0 && width == source->width && height == source->height;
        if (whole && source->format == destination->format)
        {
            ResolveInto(source, destination);
            m_Api.BindFramebuffer(1, savedRead);
            return;
        }
        temporary = CreateResolveSurface(source);
        ResolveInto(source, temporary);
        // The later steps treat the temporary as the source. Its size equals the original's, so x
        // and y need no change.
        source = temporary;
        m_Api.BindFramebuffer(1, cache->GetOrCreateFramebuffer(TargetOf(temporary, nullptr)));
    }
    // glCopyTexSubImage2D further down writes to the bound texture, so the destination is bound
    // here.
    m_StateCache.BindTexture(destinationTexture->name, destinationTexture->target, 0, -1);
    m_Barriers.IssueNow(m_Api, destinationTexture->writeStamp, kBarrierTextureUpdate);
    // A source with a texture of its own is drawn into the destination by the blitter.
    const TextureGLES* sourceTexture = source->renderbuffer == 0 && source->isBackBuffer == 0 ? FindTextureGLES(source->textureID) : nullptr;
    // Renderbuffers and the back buffer cannot be sampled, so they have no sourceTexture and fall
    // through to the copies below, as does a blitter that cannot be prepared.
    if (sourceTexture != nullptr && sourceTexture->name != 0 && sourceTexture->target == GL_TEXTURE_2D && cache->blitter.Prepare(*this, true, false))
    {
        m_Api.BindFramebuffer(0, cache->GetOrCreateFramebuffer(TargetOf(destination, nullptr)));
        m_Api.BindFramebuffer(1, m_Api.GetFramebufferBinding(0));
        RectInt region;
        region.width = width;
        region.height = height;
        cache->blitter.BlitRegion(*this, source->width, source->height, source->textureID, x, y, width, height, region);
        m_Api.BindFramebuffer(1, savedRead);
        m_Api.BindFramebuffer(0, savedDraw);
        DestroyTemporarySurface(temporary);
        return;
    }
    // The texture copy is used for equal formats or when neither side is float; it cannot turn
    // fixed-point pixels into float ones or the reverse.
    const bool sameClass = source->format == destination->format || (!IsFloat(source->format) && !IsFloat(destination->format));
    if (sameClass)
    {
        if (auto copy = SurfaceEntry<PFNGLCOPYTEXSUBIMAGE2DPROC>(m_Api, kGL_glCopyTexSubImage2D))
            copy(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
    }
    else if (GetGraphicsCaps().gles.hasBlitFramebuffer)
    {
        const GLRect from{x, y, width, height}, to{0, 0, width, height};
        // The read binding is the active target or the temporary, whichever was bound above. Both
        // rectangles have the same size, so nothing is scaled.
        m_Api.BlitFramebuffer(m_Api.GetFramebufferBinding(1), 3, cache->GetOrCreateFramebuffer(TargetOf(destination, nullptr)),
                              GLFramebufferHandle::Default(), from, to, 0);
    }
    else if (width > 0 && height > 0)
    {
        m_Barriers.IssueNow(m_Api, destinationTexture->writeStamp, kBarrierPixelBuffer);
        // Last resort: four bytes per pixel, so a 128 x 128 grab needs 65536 bytes, uploaded again
        // as format 8. The size test above keeps negative sizes out of this product.
        std::vector<uint8_t> pixels((size_t)width * (size_t)height * 4);
        m_Api.ReadPixels(x, y, width, height, pixels.data());
        m_Api.UploadTexture(destinationTexture->name, destinationTexture->target, 0, 8, 0, width, height, 1, (int)pixels.size(), pixels.data());
    }
    m_Api.BindFramebuffer(1, savedRead);
    m_Api.BindFramebuffer(0, savedDraw);
    DestroyTemporarySurface(temporary);
}

// ---- Shell glue ----

namespace
{
    void InitDummySurface(RenderSurfaceGLES* surface, bool isColor, const ShellSurfaceParamsGLES& params)
    {
        // The counter pointer is saved before the wipe, because other surfaces may still share it;
        // losing it would cut this surface off from their count.
        int* count = surface->sharedRefCount;
        std::memset(static_cast<void*>(surface), 0, sizeof(RenderSurfaceGLES));
        new (surface) RenderSurfaceGLES();
        surface->dimension = 2;
        surface->isColor = isColor ? 1 : 0;
        surface->width = params.width;
        surface->height = params.height;
        surface->isBackBuffer = params.isBackBuffer ? 1 : 0;
        surface->samples = 1;
        // Makes CreateSurfaceObjects stop before allocating storage for this surface.
        surface->flags = 0x40;
        surface->sharedRefCount = count != nullptr ? count : VELTO_NEW(int, kMemGfxDevice, 1);
    }
}

RenderSurfaceGLES* AllocDummySurface(GfxDevice& device, bool isColor, const ShellSurfaceParamsGLES& params)
{
    RenderSurfaceGLES* surface = ToGLES(device.AllocRenderSurface(isColor));
    InitDummySurface(surface, isColor, params);
    return surface;
}

// Describes objects the shell already owns as a render surface, creating no GL object. A given
// surface is overwritten in place and a null one is allocated, so the result is what the caller
// must use.
RenderSurfaceGLES* WrapShellSurface(GfxDevice& device, RenderSurfaceGLES* surface, bool isColor, int dimension, TextureID textureID,
                                    uint32_t renderbuffer, uint32_t shellFormat, int flags, const ShellSurfaceParamsGLES& params)
{
    const int format = GetGraphicsFormatForGLFormat(shellFormat);
    if (surface == nullptr)
        surface = ToGLES(device.AllocRenderSurface(isColor));
    // A dummy ignores the texture, renderbuffer and format arguments; only the size and the back
    // buffer mark are taken from params.
    if ((flags & 0x40) != 0)
    {
        InitDummySurface(surface, isColor, params);
        return surface;
    }
    surface->isColor = isColor ? 1 : 0;
    surface->textureID = textureID;
    surface->flags = flags;
    surface->dimension = dimension;
    surface->width = params.width;
    surface->height = params.height;
    surface->layers = 1;
    surface->isBackBuffer = params.isBackBuffer ? 1 : 0;
    if (surface->sharedRefCount == nullptr)
        surface->sharedRefCount = VELTO_NEW(int, kMemGfxDevice, 1);
    surface->samples = std::max(1, std::min(params.samples, GetGraphicsCaps().gles.maxSamples));
    surface->renderbuffer = renderbuffer;
    surface->format = format;
    surface->stencilRenderbuffer = 0;
    if (textureID.id != 0)
    {
        // Fills in the record's format and size but not its GL name, which RegisterShellTexture
        // sets.
        if (TextureGLES* texture = FindOrCreateTextureGLES(textureID))
        {
            texture->format = format;
            texture->width = surface->width;
            texture->height = surface->height;
            texture->depth = 1;
            texture->mipCount = 1;
        }
    }
    return surface;
}

// Ties a GL texture to a texture id and returns the id. It reads format and size from the surface,
// so WrapShellSurface has to fill those in first.
TextureID RegisterShellTexture(GfxDevice& device, RenderSurfaceGLES* surface, uint32_t glTexture)
{
    TextureID id = surface != nullptr ? surface->textureID : TextureID();
    // An id is created only when there is a texture to register, and is stored on the surface so
    // that a later call finds it again.
    if (id.id == 0 && glTexture != 0)
    {
        id = device.CreateTextureID();
        if (surface != nullptr)
            surface->textureID = id;
    }
    if (id.id == 0 || glTexture == 0)
        return id;
    if (TextureGLES* texture = FindOrCreateTextureGLES(id))
    {
        // Registering again under the same id swaps the GL texture behind it, so holders of the id
        // follow without any change.
        texture->name = glTexture;
        // A missing surface or unknown format falls back to format 8, and a missing surface to a
        // size of 1 x 1.
        texture->format = surface != nullptr && surface->format != 0 ? surface->format : 8;
        texture->width = surface != nullptr ? surface->width : 1;
        texture->height = surface != nullptr ? surface->height : 1;
        texture->depth = 1;
        texture->mipCount = 1;
    }
    return id;
}

void RegisterFramebuffer(GfxDevice& device, const RenderTargetSetup& target, GLFramebufferHandle handle)
{
    // A device without a current framebuffer cache has nowhere to keep the handle, so the call
    // does nothing.
    if (FramebufferCacheGLES* cache = GetCurrentFramebufferCacheGLES(&device))
        cache->RegisterFramebuffer(target, handle);
}

void SetBackBufferSurfaces(GfxDevice& device, const RenderSurfaceBase* color, const RenderSurfaceBase* depth, const GLFramebufferHandle* handle)
{
    if (FramebufferCacheGLES* cache = GetCurrentFramebufferCacheGLES(&device))
    {
        cache->SetBackBufferSurfaces(color, depth, handle);
        // The device is pointed at the cache's own back buffer surfaces, not at the caller's, and
        // only after the cache has been updated.
        static_cast<GfxDeviceGLES&>(device).SetBackBufferColorDepthSurface(&cache->backBufferColor, &cache->backBufferDepth);
    }
}
