// Render surface textures: the main texture, the resolve texture of a multisampled colour surface,
// the stencil texture of a depth surface and the resolve textures of multisampled depth and stencil;
// the shell's surfaces.
#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    int FullMipChain(int width, int height, int depth)
    {
        // The largest extent decides the chain, halved with rounding down until it reaches 1: 1024
        // x 512 x 1 gives 11 levels, and 5 x 5 x 1 gives 3 (5, 2, 1). Extents of 1 or less give a
        // single level.
        int size = std::max(width, std::max(height, depth));
        int levels = 1;
        while (size > 1)
        {
            size >>= 1;
            ++levels;
        }
        return levels;
    }
}

int GfxDeviceMetalBase::SupportedSampleCount(int requested)
{
    const mtl::DeviceRef& device = GetMetalDevice();
    // The lambda captures nothing and receives the device through the context argument.
    return metal::ApplySampleCountRule(
        requested, [](void* context, int count) { return static_cast<mtl::Device*>(context)->SupportsTextureSampleCount(count); }, device.get());
}

RenderSurfaceBase* GfxDeviceMetalBase::AllocRenderSurface(bool color)
{
    // Raw aligned memory plus placement new, so the surface must be destroyed the way
    // DeallocRenderSurface does it, by an explicit destructor call and VELTO_FREE, not by delete.
    // No texture is made here; the create functions do that later.
    void* memory = VELTO_MALLOC_ALIGNED(m_MemoryLabel, sizeof(RenderSurfaceMetal), 16);
    RenderSurfaceMetal* surface = new (memory) RenderSurfaceMetal();
    surface->layers = 0;
    surface->dimension = 0;
    surface->samples = 1;
    surface->isColor = color ? 1 : 0;
    return surface;
}

void GfxDeviceMetalBase::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    // A surface the open pass draws to ends the pass first (its stores are decided from it), and the
    // targets forget it.
    bool bound = m_Targets.depth == surface;
    for (int i = 0; i < m_Targets.colorCount && i < 8; ++i)
        bound = bound || m_Targets.color[i] == surface;
    if (bound)
    {
        EndRenderEncoder();
        // Clears matches in all eight slots, also those past colorCount. This has to follow
        // EndRenderEncoder, which still needs the targets to decide its stores.
        for (int i = 0; i < 8; ++i)
            if (m_Targets.color[i] == surface)
                m_Targets.color[i] = nullptr;
        if (m_Targets.depth == surface)
            m_Targets.depth = nullptr;
    }
    RenderSurfaceMetal* metalSurface = ToMetal(surface);
    // Drops the texture references the surface still holds. The texture id is not unregistered
    // here; DestroyRenderSurfacePlatform does that.
    metalSurface->~RenderSurfaceMetal();
    VELTO_FREE(m_MemoryLabel, metalSurface);
}

void GfxDeviceMetalBase::AliasRenderSurface(RenderSurfaceBase* destinationBase, const RenderSurfaceBase* sourceBase)
{
    if (destinationBase == nullptr || sourceBase == nullptr || destinationBase == sourceBase)
        return;
    RenderSurfaceMetal& destination = *ToMetal(destinationBase);
    const RenderSurfaceMetal& source = *ToMetal(sourceBase);
    // An alias of the same texture at the same size keeps the resolve options (and depth format) it had.
    const bool same = destination.textureID == source.textureID && destination.width == source.width && destination.height == source.height;
    const int previousResolveFlags = destination.resolveFlags;
    const int previousDepthFormat = destination.depthFormat;
    // Copies just the fields of the shared base; the Metal members have to be carried over one by
    // one after it. A new member in RenderSurfaceMetal needs its own line here if aliases are to
    // see it.
    static_cast<RenderSurfaceBase&>(destination) = static_cast<const RenderSurfaceBase&>(source);
    // The alias refers to the source's textures; no new Metal texture is created and no pixels are
    // copied.
    destination.texture = source.texture;
    destination.resolveOrStencil = source.resolveOrStencil;
    destination.resolveFlags = source.resolveFlags;
    if (source.isColor != 0)
    {
        destination.drawableSource = source.drawableSource;
    }
    else
    {
        destination.depthFormat = source.depthFormat;
        destination.depthResolve = source.depthResolve;
        destination.stencilResolve = source.stencilResolve;
    }
    if (same)
    {
        destination.resolveFlags = previousResolveFlags;
        if (source.isColor == 0)
            destination.depthFormat = previousDepthFormat;
    }
}

void GfxDeviceMetalBase::AliasRenderSurfaceTexture(RenderSurfaceBase* surfaceBase, TextureID)
{
    if (surfaceBase == nullptr || !surfaceBase->textureID.IsValid())
        return;
    RenderSurfaceMetal& surface = *ToMetal(surfaceBase);
    if (surface.texture == nullptr)
        return;
    (void)RegisterTextureMetal(surface.textureID, surface.texture);
    // As at creation: a multisampled colour surface's id also carries the texture it resolves into.
    if (surface.isColor != 0 && surface.resolveOrStencil != nullptr)
        SetSecondTextureMetal(surface.textureID, surface.resolveOrStencil);
}

// Builds the descriptor for the main texture and creates that texture only when the surface has
// none. The returned descriptor is the template for the resolve and stencil textures, so it is
// also filled when nothing is created, as with pixel format 0. A failed creation leaves
// surface.texture null.
mtl::TextureDescriptor GfxDeviceMetalBase::MakeSurfaceTexture(RenderSurfaceMetal& surface, uint32_t pixelFormat)
{
    // A depth surface cannot be a volume here. The change is written back to the surface, so later
    // code sees dimension 2 as well.
    if (surface.isColor == 0 && surface.dimension == 3)
        surface.dimension = 2;
    mtl::TextureDescriptor descriptor;
    descriptor.arrayLength = 1;
    descriptor.depth = 1;
    // With this bit set the main texture gets one sample whatever the surface asks for: samples of
    // 4 give n = 1 and a plain 2D type, while without the bit they give the multisample type.
    // surface.samples itself is not changed.
    const int n = (surface.resolveFlags & metal::kResolveKeepMultisample) != 0 ? 1 : surface.samples;
    switch (surface.dimension)
    {
        case 3:
            descriptor.type = mtl::kTextureType3D;
            // layers has two readings: the depth of a volume here and the array length for
            // dimension 5. A fresh surface has 0 layers, so both are raised to at least 1.
            descriptor.depth = std::max(surface.layers, 1);
            break;
        case 4: descriptor.type = mtl::kTextureTypeCube; break;
        case 5:
            descriptor.type = mtl::kTextureType2DArray;
            descriptor.arrayLength = std::max(surface.layers, 1);
            break;
        default: descriptor.type = n < 2 ? mtl::kTextureType2D : mtl::kTextureType2DMultisample; break;
    }
    descriptor.width = surface.width;
    descriptor.height = surface.height;
    descriptor.pixelFormat = (mtl::PixelFormat)pixelFormat;
    // The depth counts towards the chain for volumes alone: 64 x 64 x 128 gives 8 levels, where a
    // 2D surface of 64 x 64 gives 7.
    descriptor.mipmapLevelCount = (surface.flags & 0x2) != 0 ? FullMipChain(surface.width, surface.height, surface.dimension == 3 ? descriptor.depth : 1) : 1;
    // The type above was picked from n before this rule is applied, so surface.samples should
    // already be a supported count; the platform create functions see to that.
    descriptor.sampleCount = SupportedSampleCount(n);
    descriptor.usage = mtl::kTextureUsageShaderRead | mtl::kTextureUsageRenderTarget;
    if ((surface.flags & 0x10) != 0)
        descriptor.usage |= mtl::kTextureUsageShaderWrite;
    // Without device support the memoryless flag is ignored and the descriptor keeps its default
    // storage mode.
    if ((surface.flags & kSurfaceMemoryless) != 0 && GetGraphicsCaps().hasMemorylessRenderTargets)
        descriptor.storageMode = mtl::kStorageModeMemoryless;
    // An existing texture is kept, so callers that want a new one must reset surface.texture
    // first, as ScaleRenderSurface does.
    if (surface.texture == nullptr && GetMetalDevice() != nullptr && pixelFormat != 0)
    {
        surface.texture = GetMetalDevice()->NewTexture(descriptor);
        if (surface.texture != nullptr && surface.textureID.IsValid())
            (void)RegisterTextureMetal(surface.textureID, surface.texture);
    }
    return descriptor;
}

mtl::TextureRef GfxDeviceMetalBase::CreateResolveTexture(RenderSurfaceMetal& surface, const mtl::TextureDescriptor& descriptor)
{
    // Starts from the main texture's descriptor, so size, pixel format, mip count and usage match;
    // sample count, type and, if needed, storage mode are replaced.
    mtl::TextureDescriptor single = descriptor;
    single.sampleCount = 1;
    single.type = mtl::kTextureType2D;
    // Memoryless contents do not outlive the render pass, whereas the resolved result has to be
    // readable afterwards, so it needs real storage.
    if (single.storageMode == mtl::kStorageModeMemoryless)
        single.storageMode = mtl::kStorageModePrivate;
    mtl::TextureRef texture = GetMetalDevice() != nullptr ? GetMetalDevice()->NewTexture(single) : nullptr;
    if (texture == nullptr)
        return nullptr;
    if (surface.texture != nullptr && !surface.texture->Label().empty())
        texture->SetLabel(surface.texture->Label() + " resolved");
    // Attaches the result to the surface's id as its second texture, next to the multisampled one.
    // A caller that must not replace that second texture cannot use this method.
    if (surface.textureID.IsValid())
        SetSecondTextureMetal(surface.textureID, texture);
    return texture;
}

void GfxDeviceMetalBase::CreateColorSurfaceTextures(RenderSurfaceMetal& surface, int renderTextureFormat)
{
    if ((surface.flags & kSurfaceCreateFailed) != 0)
        return;
    const uint32_t format = metal::RenderTextureFormatToPixelFormat(renderTextureFormat, (surface.flags & 0x4) != 0);
    const mtl::TextureDescriptor descriptor = MakeSurfaceTexture(surface, format);
    // Dropped before the test below, so a surface that is no longer multisampled does not keep a
    // resolve texture from an earlier creation.
    surface.resolveOrStencil.reset();
    if (surface.samples > 1 && format != 0)
        surface.resolveOrStencil = CreateResolveTexture(surface, descriptor);
}

void GfxDeviceMetalBase::CreateDepthSurfaceTextures(RenderSurfaceMetal& surface, int depthFormat)
{
    if ((surface.flags & kSurfaceCreateFailed) != 0)
        return;
    surface.depthFormat = depthFormat;
    // Any non-zero depth format gets a 32-bit float depth texture; format 0 yields a descriptor
    // but no texture. Stencil is never packed in with depth: format 2 adds a separate texture
    // further down.
    const mtl::TextureDescriptor descriptor = MakeSurfaceTexture(surface, depthFormat != 0 ? metal::kPixelDepth32Float : 0);
    surface.resolveOrStencil.reset();
    surface.depthResolve.reset();
    surface.stencilResolve.reset();
    // Devices with depth resolve get their resolve textures in this method; the others are passed
    // to CreateDepthResolveTextures at the end. Flag 0x4000 turns off both routes.
    const bool resolvesHere = surface.samples > 1 && (surface.flags & 0x4000) == 0 && GetGraphicsCaps().metal.hasDepthResolve;
    if (resolvesHere && surface.texture != nullptr)
        surface.depthResolve = CreateResolveTexture(surface, descriptor);
    if (depthFormat == 2 && GetMetalDevice() != nullptr)
    {
        // The stencil texture takes the depth texture's size, type and sample count, so both can
        // be attached to the same pass; the pixel format alone differs.
        mtl::TextureDescriptor stencil = descriptor;
        stencil.pixelFormat = (mtl::PixelFormat)metal::kPixelStencil8;
        surface.resolveOrStencil = GetMetalDevice()->NewTexture(stencil);
        if (resolvesHere && surface.resolveOrStencil != nullptr)
        {
            // The descriptor is altered only after the multisampled stencil texture has been made
            // from it. CreateResolveTexture is not used here because it would put the stencil
            // resolve in place of the depth resolve as the id's second texture.
            stencil.sampleCount = 1;
            stencil.type = mtl::kTextureType2D;
            if (stencil.storageMode == mtl::kStorageModeMemoryless)
                stencil.storageMode = mtl::kStorageModePrivate;
            surface.stencilResolve = GetMetalDevice()->NewTexture(stencil);
        }
    }
    if ((surface.flags & 0x4000) == 0 && !GetGraphicsCaps().metal.hasDepthResolve)
        CreateDepthResolveTextures(surface, depthFormat);
}

void GfxDeviceMetalBase::CreateDepthResolveTextures(RenderSurfaceMetal& surface, int depthFormat)
{
    // Recorded before the early return, so ScaleRenderSurface finds the format even when no
    // resolve texture is made.
    surface.depthFormat = depthFormat;
    if ((surface.flags & kSurfaceCreateFailed) != 0 || (surface.resolveFlags & metal::kResolveKeepMultisample) == 0 || GetMetalDevice() == nullptr)
        return;
    // With surface.texture in place this creates nothing and just returns the matching descriptor.
    mtl::TextureDescriptor descriptor = MakeSurfaceTexture(surface, metal::kPixelDepth32Float);
    descriptor.sampleCount = 1;
    descriptor.type = descriptor.type == mtl::kTextureType2DMultisample ? mtl::kTextureType2D : descriptor.type;
    if (descriptor.storageMode == mtl::kStorageModeMemoryless)
        descriptor.storageMode = mtl::kStorageModePrivate;
    surface.depthResolve = GetMetalDevice()->NewTexture(descriptor);
    if (surface.depthResolve != nullptr && surface.texture != nullptr && !surface.texture->Label().empty())
        surface.depthResolve->SetLabel(surface.texture->Label());
    if (depthFormat == 2)
    {
        // The descriptor has already been reduced to one sample and non-memoryless storage for
        // depth, so changing the pixel format is enough.
        descriptor.pixelFormat = (mtl::PixelFormat)metal::kPixelStencil8;
        surface.stencilResolve = GetMetalDevice()->NewTexture(descriptor);
        if (surface.stencilResolve != nullptr && surface.resolveOrStencil != nullptr && !surface.resolveOrStencil->Label().empty())
            surface.stencilResolve->SetLabel(surface.resolveOrStencil->Label());
    }
}

void GfxDeviceMetalBase::ReleaseSurfaceTextures(RenderSurfaceMetal& surface)
{
    // Releases the surface's own references and leaves the registry alone: a texture lives on
    // while its id or an alias still refers to it.
    surface.texture.reset();
    surface.resolveOrStencil.reset();
    surface.depthResolve.reset();
    surface.stencilResolve.reset();
}

bool GfxDeviceMetalBase::CreateColorSurfacePlatform(RenderSurfaceBase* surface, int colorFormat)
{
    if (surface == nullptr)
        return false;
    // Written back before the textures are made, since the surface's sample count decides both the
    // texture type and whether there is a resolve texture.
    surface->samples = SupportedSampleCount(surface->samples);
    CreateColorSurfaceTextures(*ToMetal(surface), colorFormat);
    // True means that there was a surface to work on. Whether Metal made the texture shows in
    // surface.texture, which is null on failure.
    return true;
}

bool GfxDeviceMetalBase::CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int depthFormat)
{
    if (surface == nullptr)
        return false;
    surface->samples = SupportedSampleCount(surface->samples);
    CreateDepthSurfaceTextures(*ToMetal(surface), depthFormat);
    return true;
}

void GfxDeviceMetalBase::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    // The id is unregistered first, then the surface gives up its own references. The surface
    // object itself remains and is freed by DeallocRenderSurface.
    if (surface->textureID.IsValid())
        DeleteTexture(surface->textureID);
    ReleaseSurfaceTextures(*ToMetal(surface));
}

void GfxDeviceMetalBase::ScaleRenderSurface(RenderSurfaceBase* base, float widthScale, float heightScale)
{
    // Only ordinary 2D surfaces are scaled; back buffers, failed surfaces, cubes, arrays and
    // volumes are left as they are.
    if (base == nullptr || base->isBackBuffer != 0 || (base->flags & kSurfaceCreateFailed) != 0 || base->dimension != 2)
        return;
    RenderSurfaceMetal& surface = *ToMetal(base);
    if (surface.texture == nullptr)
        return;
    const int width = surface.width, height = surface.height;
    // Rounded up and at least 1: 1919 at 0.5 gives 960, and a scale of 0 gives 1. The scale
    // applies to the created size, not the current texture, so repeated calls do not add up: 1920
    // at 0.5 gives 960, then at 0.75 gives 1440.
    const int scaledWidth = std::max(1, int(std::ceil(float(width) * widthScale)));
    const int scaledHeight = std::max(1, int(std::ceil(float(height) * heightScale)));
    // Compared with the texture's real size, because surface.width always holds the created size
    // between calls.
    if (surface.texture->Width() == scaledWidth && surface.texture->Height() == scaledHeight)
        return;
    // The surface keeps its created size; its textures are made again at the scaled size and take
    // the old ones' place under the surface's texture id.
    const uint32_t pixelFormat = uint32_t(surface.texture->Format());
    const bool color = surface.isColor != 0;
    // A pass open over the old textures ends first; the next one starts over the new.
    bool bound = m_Targets.depth == base;
    for (int i = 0; i < m_Targets.colorCount && i < 8; ++i)
        bound = bound || m_Targets.color[i] == base;
    // Unlike in DeallocRenderSurface the targets keep their pointers, since the surface lives on
    // with new textures.
    if (bound)
        EndRenderEncoder();
    // The pixel format had to be read before this, as surface.texture is null afterwards. Without
    // the release MakeSurfaceTexture would keep the old texture.
    ReleaseSurfaceTextures(surface);
    // MakeSurfaceTexture takes its size from the surface, so the scaled size is put there for the
    // time of the creation and the created size restored at the end. A return added in between
    // would leave the surface with the wrong size.
    surface.width = scaledWidth;
    surface.height = scaledHeight;
    if (color)
    {
        // Calls MakeSurfaceTexture directly because the format at hand is already a Metal pixel
        // format, while CreateColorSurfaceTextures expects an engine format to convert.
        const mtl::TextureDescriptor descriptor = MakeSurfaceTexture(surface, pixelFormat);
        if (surface.samples > 1)
            surface.resolveOrStencil = CreateResolveTexture(surface, descriptor);
    }
    else
        CreateDepthSurfaceTextures(surface, surface.depthFormat);
    surface.width = width;
    surface.height = height;
}

void GfxDeviceMetalBase::DeleteTexture(TextureID texture) { UnregisterTextureMetal(texture); }

// ---- Shell surfaces ----------------------------------------------------------------------------

TextureID RegisterShellTexture(RenderSurfaceBase* surface, mtl::TextureRef texture)
{
    // A surface with a valid id keeps it and the texture is registered under that id. Otherwise a
    // new id is made, by the real device if there is one and else by the current one. The new id
    // is only returned, not written to the surface.
    TextureID id = surface != nullptr ? surface->textureID : TextureID();
    if (!id.IsValid())
        id = GetRealGfxDeviceMetal() != nullptr ? GetRealGfxDeviceMetal()->CreateTextureID() : GetCurrentGfxDeviceMetal()->CreateTextureID();
    (void)RegisterTextureMetal(id, std::move(texture));
    return id;
}

RenderSurfaceBase* InitShellRenderSurface(RenderSurfaceBase* surface, bool color, int dimension, TextureID id, uint32_t pixelFormat, int flags,
                                          const ShellSurfaceSize& size)
{
    GfxDeviceMetal* device = GetCurrentGfxDeviceMetal();
    // Without a device the argument comes back unchanged, so the result can be null.
    if (device == nullptr)
        return surface;
    if (surface == nullptr)
    {
        device->AcquireThreadOwnership();
        surface = device->AllocRenderSurface(color);
        device->ReleaseThreadOwnership();
    }
    RenderSurfaceBase* real = device->GetRealRenderSurface(surface);
    // The surface may stand in front of a separate real record, and both must describe the same
    // texture. When they are the same object the second slot stays null, so it is not filled
    // twice.
    RenderSurfaceBase* records[2] = {surface, real != surface ? real : nullptr};
    for (RenderSurfaceBase* record : records)
    {
        if (record == nullptr)
            continue;
        RenderSurfaceMetal& target = *ToMetal(record);
        // Turns the record into a textureless placeholder that keeps only its size and back buffer
        // mark. The failed flag replaces all others, which makes the create functions and
        // ScaleRenderSurface skip it later.
        if ((flags & kSurfaceCreateFailed) != 0)
        {
            GfxDeviceMetalBase::ReleaseSurfaceTextures(target);
            target.textureID = TextureID();
            target.layers = 0;
            target.flags = kSurfaceCreateFailed;
            target.dimension = 2;
            target.isColor = 1;
            target.width = size.width;
            target.height = size.height;
            target.isBackBuffer = size.backBuffer ? 1 : 0;
            target.samples = 1;
            continue;
        }
        target.textureID = id;
        target.flags = flags;
        target.dimension = dimension;
        target.width = size.width;
        target.height = size.height;
        // The depth goes into layers, where MakeSurfaceTexture reads it as volume depth or array
        // length.
        target.layers = size.depth;
        target.samples = GfxDeviceMetalBase::SupportedSampleCount(size.samples);
        target.isBackBuffer = size.backBuffer ? 1 : 0;
        target.isColor = color ? 1 : 0;
        // The same condition as in MakeSurfaceTexture, so the actions change only where the
        // texture would really be memoryless.
        if ((flags & kSurfaceMemoryless) != 0 && GetGraphicsCaps().hasMemorylessRenderTargets)
        {
            target.loadAction = 2;
            target.storeAction = 3;
        }
        // No texture is made here: the record picks up what is already registered under the id, so
        // RegisterShellTexture has to come first. A pixelFormat of 0 accepts any format; on a
        // mismatch the record keeps the texture it had.
        if (TextureMetal* registered = FindTextureMetal(id))
        {
            if (registered->texture != nullptr && (pixelFormat == 0 || registered->texture->Format() == (mtl::PixelFormat)pixelFormat))
                target.texture = registered->texture;
        }
    }
    return surface;
}
