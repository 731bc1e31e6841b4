// Pixels out of the Metal device's render targets: screenshots of the back buffer, read-back of a
// rectangle into an engine image and grabs into a render texture. A CPU read ends the open pass,
// submits and waits for the GPU; a grab stays on the GPU when the formats allow. Restricted
// (framebuffer-only) and memoryless textures cannot be read, and the operations say so.
#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalReadback.h"
#include "Runtime/GfxDevice/Metal/MetalServices.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Logging/LogAssert.h"

// Moves rendered pixels into images or other textures. ReadPixelsFromSurface is the centre: it
// ends the open encoder, submits with a full wait and copies the texels into a new image.
// ReadSurfaceIntoImage turns that image's rows over and blits it into the caller's pixels, for the
// screenshot and the rectangle read. The grab tries a blit, then a whole-texture copy, and uses
// the CPU read last. The paths share m_Targets and m_RenderPassOpen with the render pass code, and
// reset the load actions so that a pass reopened later does not repeat an earlier clear.
int MetalTextureFormatOfPixelFormat(uint32_t pixelFormat)
{
    {
        switch (pixelFormat)
        {
            case 1: return 1;
            case 10:
            case 11: return 63;
            case 20: return 9;
            case 25: return 15;
            case 30:
            case 31: return 62;
            case 40: return 7;
            case 42: return 13;
            case 55: return 18;
            case 65: return 16;
            case 70:
            case 71: return 4;
            case 80:
            case 81: return 14;
            case 93: return 22;
            case 105: return 19;
            case 115: return 17;
            case 125: return 20;
            default: return 0;
        }
    }
}

namespace
{
    // Asked about a grab's destination once its format is known to differ from the source's. The
    // list is wider than the conversion table above: 90 is here but maps to 0 there, so a
    // whole-texture grab into it goes through CopyTexture while a partial one ends in the error.
    bool IsWholeCopyFormat(uint32_t pixelFormat)
    {
        static const uint32_t kFormats[] = {10, 11, 20, 25, 30, 31, 40, 41, 42, 53, 55, 60, 65, 70, 71, 80, 81, 90, 92, 93, 103, 105, 110, 115, 123, 125, 552, 554};
        return std::find(std::begin(kFormats), std::end(kFormats), pixelFormat) != std::end(kFormats);
    }

    // A multisampled colour surface is read from its resolve texture. The isColor test matters
    // because a depth surface keeps its stencil texture in the same field.
    const mtl::TextureRef& SourceTexture(const RenderSurfaceMetal& surface)
    {
        return surface.isColor && surface.resolveOrStencil != nullptr ? surface.resolveOrStencil : surface.texture;
    }
}

int MetalReadbackTextureFormat(uint32_t pixelFormat)
{
    switch (pixelFormat)
    {
        case mtl::kPixelFormatRGBA8Unorm:
        case mtl::kPixelFormatRGBA8Unorm_sRGB: return 4;
        case mtl::kPixelFormatRGBA16Float: return 17;
        case mtl::kPixelFormatRGBA32Float: return 20;
        default: return 14;
    }
}

void GfxDeviceMetalBase::PrepareTargetsForRead()
{
    // The load action is kept twice, in the surface and in m_Targets. OpenRenderPass reads the
    // m_Targets copy, so resetting the surface alone would leave a pending clear to run again when
    // the pass reopens.
    if (m_Targets.color[0] != nullptr)
        m_Targets.color[0]->loadAction = 0;
    if (m_Targets.depth != nullptr)
        m_Targets.depth->loadAction = 0;
    m_Targets.colorLoad[0] = 0;
    m_Targets.depthLoad = 0;
}

Image GfxDeviceMetalBase::ReadPixelsFromSurface(RenderSurfaceBase* surfaceBase, int x, int y, int width, int height)
{
    PrepareTargetsForRead();
    if (surfaceBase == nullptr || width <= 0 || height <= 0)
        return Image();
    RenderSurfaceMetal& surface = *ToMetal(surfaceBase);
    const mtl::TextureRef texture = SourceTexture(surface);
    // Metal needs the encoder ended before its command buffer is committed. With the flag down,
    // the next EnsureRenderPass opens a new pass on the same targets.
    if (m_RenderEncoder != nullptr)
    {
        EndRenderEncoder();
        m_RenderPassOpen = false;
    }
    // Mode 2 blocks until the GPU has completed the work, without which GetBytes could return
    // older texels. It also leaves m_CommandBuffer null, so callers make a new one afterwards.
    SubmitCommandBuffer(2);
    // The caller's y counts from the bottom and Metal's from the top: in a surface 100 high, y 10
    // with height 20 becomes 100 - 10 - 20 = 70.
    if (!m_State.invertProjection)
        y = surface.height - y - height;
    const int format = texture != nullptr ? MetalReadbackTextureFormat((uint32_t)texture->Format()) : 14;
    Image image(width, height, format);
    if (!image.HasPixels())
        return image;
    std::memset(image.GetImageData(), 0, (size_t)image.GetRowBytes() * (size_t)height);
    if (texture == nullptr)
        return image;
    if (texture->IsFramebufferOnly())
    {
        ErrorString("Metal: Cannot read pixels from restricted buffer. Uncheck 'Metal Restricted backbuffer Use' in PlayerSettings.");
        return image;
    }
    const mtl::Region region{mtl::Origin{x, y, 0}, mtl::Size{width, height, 1}};
    if (surface.dimension == 4 && m_Targets.cubeFace >= 0)
        texture->GetBytes(image.GetImageData(), (size_t)image.GetRowBytes(), region, 0, m_Targets.cubeFace, (size_t)image.GetRowBytes() * (size_t)height);
    else
        texture->GetBytes(image.GetImageData(), (size_t)image.GetRowBytes(), region, 0);
    return image;
}

void GfxDeviceMetalBase::ReadSurfaceIntoImage(ImageReference& destination, RenderSurfaceBase* surface, int x, int y, int width, int height)
{
    Image pixels = ReadPixelsFromSurface(surface, x, y, width, height);
    if (!pixels.HasPixels())
        return;
    // The rows arrive top first, while callers address the image from the bottom.
    pixels.FlipImageY();
    BlitImage(destination, pixels, kImageBlitCopy);
}

bool GfxDeviceMetal::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    const MetalServices& services = GetMetalServices();
    if (services.rebindMainDisplayBackBuffer != nullptr)
        services.rebindMainDisplayBackBuffer();
    RenderSurfaceBase* color = services.mainDisplayColorSurface != nullptr ? services.mainDisplayColorSurface() : nullptr;
    if (color == nullptr)
        color = &GetDefaultBackBufferColor();
    // Wraps the caller's memory without row padding, so rgba32 must hold width * height * 4 bytes,
    // 20000 for 100 by 50.
    ImageReference destination(width, height, width * 4, 4, rgba32);
    ReadSurfaceIntoImage(destination, color, left, bottom, width, height);
    EnsureCommandBuffer();
    return true;
}

bool GfxDeviceMetal::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY)
{
    RenderSurfaceBase* color = m_Targets.color[0];
    if (color == nullptr)
        return false;
    // A rectangle reaching before the target's origin is out of bounds like one past its end.
    if (x < 0 || y < 0 || color->height < y + height || color->width < x + width)
    {
        ErrorString("Reading pixels out of bounds of the current active render texture");
        return false;
    }
    if ((color->flags & kSurfaceMemoryless) != 0)
        return false;
    PrepareTargetsForRead();
    // The destination rectangle is clipped to the image: what falls outside it is neither read nor written.
    if (destX < 0)
    {
        // With destX -3, x 5 and width 10, the source start moves to 8, the width drops to 7 and
        // destX becomes 0.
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
    width = std::min(width, image.GetWidth() - destX);
    height = std::min(height, image.GetHeight() - destY);
    if (width > 0 && height > 0 && image.HasPixels())
    {
        // A view of the image, not a copy: it starts at pixel (destX, destY) and keeps the full
        // image's row bytes, so the blit steps over the columns outside the rectangle.
        ImageReference target(width, height, image.GetRowBytes(), image.GetFormat(),
                              image.GetRowPtr(destY) + (size_t)GetRowBytesFromWidthAndFormat(destX, image.GetFormat()));
        ReadSurfaceIntoImage(target, color, x, y, width, height);
    }
    EnsureCommandBuffer();
    m_RenderPassOpen = false;
    return true;
}

void GfxDeviceMetalBase::GrabIntoRenderTexture(RenderSurfaceBase* destinationBase, RenderSurfaceBase*, int x, int y, int width, int height)
{
    // Opening the pass comes first because it may fetch the drawable and store it in the surface;
    // SourceTexture would otherwise see the old texture.
    EnsureRenderPass();
    if (m_RenderEncoder == nullptr || destinationBase == nullptr || m_Targets.color[0] == nullptr)
        return;
    RenderSurfaceMetal& source = *ToMetal(m_Targets.color[0]);
    if ((source.flags & kSurfaceMemoryless) != 0)
    {
        ErrorString("Metal: Cannot grab pixels into RenderTexture from memoryless texture. Remove memoryless flag from Texture.");
        return;
    }
    const mtl::TextureRef sourceTexture = SourceTexture(source);
    const mtl::TextureRef destination = ToMetal(destinationBase)->texture;
    if (sourceTexture == nullptr || destination == nullptr)
        return;
    if (sourceTexture->IsFramebufferOnly())
    {
        ErrorString("Metal: Cannot grab pixels into RenderTexture from restricted buffer. Uncheck 'Metal Restricted backbuffer Use' in PlayerSettings.");
        return;
    }
    PrepareTargetsForRead();
    // With deferred store actions the choice is still open here. Leaving 3 would make
    // EndRenderEncoder discard the multisampled depth, and the pass reopened after the grab would
    // have none to load.
    if (GetGraphicsCaps().metal.hasDeferredStoreActions && source.samples > 1 && m_Targets.depthStore == 3)
    {
        if (m_Targets.depth != nullptr)
            m_Targets.depth->storeAction = 0;
        m_Targets.depthStore = 0;
    }
    if (sourceTexture->Format() == destination->Format())
    {
        EndRenderEncoder();
        m_RenderPassOpen = false;
        mtl::BlitCommandEncoderRef blit = GetBlitEncoder();
        if (blit == nullptr)
            return;
        // The copy takes texels as they are, hence the equal formats. In a source 1080 high, y 0
        // with height 100 starts at row 980.
        blit->CopyFromTexture(sourceTexture, 0, 0, mtl::Origin{x, sourceTexture->Height() - y - height, 0}, mtl::Size{width, height, 1}, destination, 0, 0,
                              mtl::Origin{0, 0, 0});
        blit->EndEncoding();
        return;
    }
    if (x == 0 && y == 0 && width == destination->Width() && height == destination->Height() && IsWholeCopyFormat((uint32_t)destination->Format()))
    {
        CopyTexture(source.textureID, destinationBase->textureID);
        return;
    }
    // By CPU: the pixels converted to the destination's own format and written with its row bytes.
    const int format = MetalTextureFormatOfPixelFormat((uint32_t)destination->Format());
    if (format == 0)
    {
        ErrorString("Metal: GrabIntoRenderTexture cannot convert pixels into the render texture's format");
        return;
    }
    // No row flip here, unlike ReadSurfaceIntoImage: source and destination are both Metal
    // textures with the top row first.
    Image pixels = ReadPixelsFromSurface(m_Targets.color[0], x, y, width, height);
    Image converted(width, height, format);
    if (pixels.HasPixels() && converted.HasPixels())
    {
        BlitImage(converted, pixels, kImageBlitCopy);
        destination->ReplaceRegion(mtl::Region{mtl::Origin{0, 0, 0}, mtl::Size{width, height, 1}}, 0, 0, converted.GetImageData(),
                                   (size_t)converted.GetRowBytes(), (size_t)converted.GetRowBytes() * (size_t)height);
    }
    EnsureCommandBuffer();
    m_RenderPassOpen = false;
}
