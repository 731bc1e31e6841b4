/*
 * Copies pixels between textures in two places: the bytes textures keep in CPU memory and the
 * graphics device's own copy. CopyTextureElement runs CopyTextureElementMip level by level, and
 * these two and CopyTextureRegion start from ValidateCopyTextureElementMip, while CopyTexture has
 * its own list of checks for whole textures. Device sizes decide whether a copy is allowed; data
 * sizes locate the stored bytes, since the two can differ. GetReadableTextureData supplies those
 * bytes, and when either side has none the CPU step is skipped and the device copy still goes
 * ahead. A missing device is not an error either.
 */
#include "Runtime/Graphics/Texture/TextureCopy.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Errors about one side of a copy carry that texture as their context object.
    int CopyContext(const Texture* texture) { return texture != nullptr ? texture->GetInstanceID() : 0; }

    // Runs before anything dereferences the two pointers. The source is tested first, so two null
    // textures log the source message alone.
    bool CopyNullCheck(const Texture* source, const Texture* destination)
    {
        if (source == nullptr)
        {
            ErrorString("Graphics.CopyTexture called with null source texture");
            return false;
        }
        if (destination == nullptr)
        {
            ErrorString("Graphics.CopyTexture called with null destination texture");
            return false;
        }
        return true;
    }

    // Sizes halve with each level and stop at 1: 256 at mip 3 gives 32, while 4 at mip 3 shifts
    // down to 0 and is raised to 1. Long, narrow textures need this, as a 256x4 texture is 16x1 at
    // mip 4. The mip must already be checked, because a negative shift is undefined.
    int CopyLevelSize(int size, int mip) { return std::max(1, size >> mip); }

    // Where level `mip` of one element lies inside the element's readable bytes, for the texture's
    // data size and the format of those bytes; false when the level does not fit in them (a copy
    // whose stored chain is shorter than the device's), so no byte outside the element is touched.
    bool CopyLevelRange(const Texture& texture, const TextureCopyReadableData& data, int mip, uint64_t& offset, uint64_t& size)
    {
        // The chain size of the first mip levels is the start of level mip. With 4 bytes a pixel,
        // level 1 of a 4x4 image starts at 64, after the 16 pixels of level 0, and takes 16 bytes.
        offset = CalculateMipChainSize(texture.GetDataWidth(), texture.GetDataHeight(), data.format, mip);
        size = CalculateMipLevelSize(texture.GetDataWidth(), texture.GetDataHeight(), data.format, mip);
        // Testing the offset first keeps the unsigned subtraction from wrapping to a huge value.
        // Both outputs are set even when the result is false, and CopyTextureElementMip relies on
        // that to compare sizes.
        return offset <= data.size && size <= data.size - offset;
    }

    // Pairs a texture format with the render texture format used to draw into it.
    struct ConvertFormatEntry
    {
        int32_t textureFormat;
        int32_t renderFormat;
    };
    // Texture formats are unique here, so the order of the entries doesn't affect the lookup.
    // Several of them may share a render format, as 3, 4 and 5 do with 0. A format without an
    // entry cannot be converted into.
    constexpr ConvertFormatEntry kConvertFormats[] = {
        {2, 5}, {3, 0}, {4, 0}, {5, 0}, {6, 2}, {7, 4}, {13, 5}, {15, 15}, {16, 13}, {17, 2}, {18, 14}, {19, 12}, {20, 11}, {62, 25}, {63, 16},
    };

    // Whether a rectangle at (x, y) of the size lies inside a level of width x height. A rectangle of
    // width 0 at x = width still fits.
    bool CopyRegionFits(int x, int y, int width, int height, int levelWidth, int levelHeight)
    {
        // The sums are made in 64 bits, so a huge x plus width cannot overflow and pass as a small
        // number. In a level 256 wide, x 192 with width 64 ends at 256 and fits; x 193 ends at 257
        // and does not. Lower bounds are not tested, so callers must refuse negative values first.
        return int64_t(y) + height <= levelHeight && int64_t(x) + width <= levelWidth && x <= levelWidth && y <= levelHeight;
    }
}

// Looks the format up in kConvertFormats, then asks the device about the render format found.
// Render format 0 is a valid answer, so callers must compare with -1 and not test for zero.
int GetConvertTextureRenderFormat(int32_t textureFormat)
{
    for (const ConvertFormatEntry& entry : kConvertFormats)
    {
        if (entry.textureFormat != textureFormat)
            continue;
        // The lookup fills in both variants of the render format, but only the linear one decides
        // whether the device supports it.
        uint32_t linear = 0, sRGB = 0;
        if (!GetRenderTextureFormatPair(entry.renderFormat, &linear, &sRGB) || !GetGraphicsCaps().IsFormatSupported(int(linear), 0, 0))
            return -1;
        return entry.renderFormat;
    }
    return -1;
}

// Gives the exclusive upper bound for element indices in ValidateCopyTextureElementMip. The lower
// limit of 1 keeps element 0 addressable on a texture that reports no images or a depth of 0, such
// as a volume not yet initialised.
int GetTextureCopyElementCount(const Texture& texture)
{
    // The cube test comes first because cube maps can also pass the Texture2D test below, where
    // the stored image count would decide in place of the fixed six faces.
    if (texture.GetDimension() == 4)
        return 6;
    if (texture.Is<Texture2D>())
        return std::max(1, static_cast<const Texture2D&>(texture).GetImageCount());
    return std::max(1, texture.GetDataDepth());
}

// Each early return hands back the default result, with null pixels and format -1, which callers
// take to mean that there is no CPU copy to update. The pixels still belong to the texture: the
// caller must not free them or keep them past a change to its image data.
TextureCopyReadableData GetReadableTextureData(Texture& texture, int element)
{
    TextureCopyReadableData result;
    if (!texture.Is<Texture2D>())
        return result;
    Texture2D& texture2D = static_cast<Texture2D&>(texture);
    if (texture2D.GetImageData() == nullptr)
        return result;
    // The bytes must be private before a pointer to them leaves this function, or writing through
    // it would also change other textures sharing the block. The block is fetched again afterwards
    // because unsharing may replace it.
    texture2D.UnshareImageData();
    SharedTextureData& data = *texture2D.GetImageData();
    if (!data.HasBytes())
        return result;
    // A negative element selects the whole buffer, with every image and its mips in one range, as
    // CopyTexture wants.
    if (element < 0)
    {
        result.pixels = data.GetData();
        result.size = data.GetDataSize();
    }
    else
    {
        // Fewer images may be stored than the element count allows, since a cube always counts
        // six. Such an element yields no pixels and no read past the buffer.
        if (element >= data.GetImageCount())
            return result;
        // Images lie one after another at a fixed stride, each with its full mip chain: with an
        // image size of 1000 bytes, element 2 starts at byte 2000.
        result.pixels = data.GetData() + uint64_t(element) * data.GetImageSize();
        result.size = data.GetImageSize();
    }
    result.format = texture2D.GetTextureFormat();
    return result;
}

// Checks run from null pointers to mips, then elements, then identity, with the source before the
// destination, and the first failure ends the call. Later code counts on the ranges proved here
// when it shifts sizes by the mip and multiplies by the element. Sizes and formats are left to the
// callers.
bool ValidateCopyTextureElementMip(Texture* source, int sourceElement, int sourceMip, Texture* destination, int destinationElement, int destinationMip)
{
    if (!CopyNullCheck(source, destination))
        return false;
    const int sourceMips = source->CountMipmaps();
    if (sourceMip < 0 || sourceMip >= sourceMips)
    {
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, CopyContext(source),
                             "Graphics.CopyTexture called with invalid source mip level (got %i, have %i mips)", sourceMip, sourceMips);
        return false;
    }
    // Each side is held to its own mip count, so the two mip indices may differ and a small
    // texture can receive a lower level of a larger one.
    const int destinationMips = destination->CountMipmaps();
    if (destinationMip < 0 || destinationMip >= destinationMips)
    {
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, CopyContext(destination),
                             "Graphics.CopyTexture called with invalid destination mip level (got %i, have %i mips)", destinationMip, destinationMips);
        return false;
    }
    const int sourceElements = GetTextureCopyElementCount(*source);
    if (sourceElement < 0 || sourceElement >= sourceElements)
    {
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, CopyContext(source),
                             "Graphics.CopyTexture called with invalid source element index (got %i, have %i elements/layers)", sourceElement,
                             sourceElements);
        return false;
    }
    const int destinationElements = GetTextureCopyElementCount(*destination);
    if (destinationElement < 0 || destinationElement >= destinationElements)
    {
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, CopyContext(destination),
                             "Graphics.CopyTexture called with invalid destination element index (got %i, have %i elements/layers)",
                             destinationElement, destinationElements);
        return false;
    }
    // Identity is judged by device texture ID, not by object pointer. Copies within one texture
    // are allowed as long as the mip or the element differs, for example from mip 0 to mip 1. A
    // region copy inside one level of one element is refused even if its rectangles don't overlap.
    if (sourceMip == destinationMip && sourceElement == destinationElement && source->GetTextureID() == destination->GetTextureID())
    {
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, CopyContext(source),
                             "Graphics.CopyTexture called with identical source and destination element (srcElement %i, srcMip %i, dstElement %i, "
                             "dstMip %i).",
                             sourceElement, sourceMip, destinationElement, destinationMip);
        return false;
    }
    return true;
}

// Demands the same dimension, device size, element count and mip count, because both the CPU copy
// and the device call treat the texture as one unit with no offsets.
bool CopyTexture(Texture* source, Texture* destination)
{
    if (!CopyNullCheck(source, destination))
        return false;
    const int context = CopyContext(source);
    if (source->GetDimension() != destination->GetDimension())
    {
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, context, "Graphics.CopyTexture called with mismatching texture types (src=%i dst=%i)",
                             source->GetDimension(), destination->GetDimension());
        return false;
    }
    const int sourceElements = GetTextureCopyElementCount(*source);
    const int destinationElements = GetTextureCopyElementCount(*destination);
    if (source->GetDeviceWidth() != destination->GetDeviceWidth() || source->GetDeviceHeight() != destination->GetDeviceHeight() ||
        sourceElements != destinationElements)
    {
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, context,
                             "Graphics.CopyTexture called with mismatching texture sizes (src %ix%ix%i dst %ix%ix%i)", source->GetDeviceWidth(),
                             source->GetDeviceHeight(), sourceElements, destination->GetDeviceWidth(), destination->GetDeviceHeight(),
                             destinationElements);
        return false;
    }
    if (source->CountMipmaps() != destination->CountMipmaps())
    {
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, context, "Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)",
                             source->CountMipmaps(), destination->CountMipmaps());
        return false;
    }
    // With no element or mip to tell the two sides apart, an equal texture ID alone means a copy
    // onto itself.
    if (source->GetTextureID() == destination->GetTextureID())
    {
        ErrorStringObject("Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture.", context);
        return false;
    }
    // The CPU copies follow only between textures that keep them the same way: two 2D textures
    // (cube maps included), or two textures of one other kind.
    const bool both2D = source->Is<Texture2D>() && destination->Is<Texture2D>();
    // For kinds other than Texture2D, GetReadableTextureData returns null pixels, so two volumes
    // of the same type enter this block but copy nothing on the CPU.
    if (both2D || source->GetType() == destination->GetType())
    {
        const TextureCopyReadableData from = GetReadableTextureData(*source, -1);
        const TextureCopyReadableData to = GetReadableTextureData(*destination, -1);
        if (from.pixels != nullptr && to.pixels != nullptr)
        {
            // Only byte counts are compared, not formats: two formats of equal total size are
            // copied byte for byte without conversion. On a mismatch the return comes before the
            // device call, so neither copy of the destination changes.
            if (from.size != to.size)
            {
                PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, context,
                                     "Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are incompatible? (srcsize=%i "
                                     "dstsize=%i)",
                                     int(from.size), int(to.size));
                return false;
            }
            std::memmove(to.pixels, from.pixels, from.size);
        }
    }
    // Without a device the CPU copy stands alone and the call still succeeds.
    if (GfxDevice* device = GetGfxDevicePointer())
        device->CopyTexture(source->GetTextureID(), destination->GetTextureID());
    return true;
}

// Copies an element as a series of single-level copies, each mip to the same mip of the
// destination.
bool CopyTextureElement(Texture* source, int sourceElement, Texture* destination, int destinationElement)
{
    // Checking at mip 0 first reports a null texture or bad element before CountMipmaps is called
    // on either pointer.
    if (!ValidateCopyTextureElementMip(source, sourceElement, 0, destination, destinationElement, 0))
        return false;
    const int mips = source->CountMipmaps();
    if (mips != destination->CountMipmaps())
    {
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, CopyContext(source),
                             "Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)", mips, destination->CountMipmaps());
        return false;
    }
    // Each level is validated again by the callee. A failure ends the loop and leaves the levels
    // copied before it in place.
    for (int mip = 0; mip < mips; ++mip)
        if (!CopyTextureElementMip(source, sourceElement, mip, destination, destinationElement, mip))
            return false;
    return true;
}

// Compares the sizes of the two chosen levels, not of the textures: mip 1 of a 256x256 texture is
// 128x128 and can go to mip 0 of a 128x128 one.
bool CopyTextureElementMip(Texture* source, int sourceElement, int sourceMip, Texture* destination, int destinationElement, int destinationMip)
{
    if (!ValidateCopyTextureElementMip(source, sourceElement, sourceMip, destination, destinationElement, destinationMip))
        return false;
    const int sourceWidth = CopyLevelSize(source->GetDeviceWidth(), sourceMip);
    const int sourceHeight = CopyLevelSize(source->GetDeviceHeight(), sourceMip);
    const int destinationWidth = CopyLevelSize(destination->GetDeviceWidth(), destinationMip);
    const int destinationHeight = CopyLevelSize(destination->GetDeviceHeight(), destinationMip);
    if (sourceWidth != destinationWidth || sourceHeight != destinationHeight)
    {
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, CopyContext(source), "Graphics.CopyTexture called with mismatching sizes (src %ix%i dst %ix%i)",
                             sourceWidth, sourceHeight, destinationWidth, destinationHeight);
        return false;
    }
    // Both ranges start at the element's own first byte, so the level offsets added below are
    // relative to the element and not to the whole buffer.
    const TextureCopyReadableData from = GetReadableTextureData(*source, sourceElement);
    const TextureCopyReadableData to = GetReadableTextureData(*destination, destinationElement);
    if (from.pixels != nullptr && to.pixels != nullptr)
    {
        uint64_t fromOffset = 0, fromSize = 0, toOffset = 0, toSize = 0;
        const bool fromFits = CopyLevelRange(*source, from, sourceMip, fromOffset, fromSize);
        const bool toFits = CopyLevelRange(*destination, to, destinationMip, toOffset, toSize);
        // Equal pixel sizes can still mean different byte counts when the formats differ, and a
        // plain byte copy would then overrun or fall short. This test comes before the device
        // call, so a refused level is not copied there either.
        if (fromSize != toSize)
        {
            PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, CopyContext(source),
                                 "Graphics.CopyTexture called with mismatching mip data sizes, perhaps formats are incompatible? (srcsize=%i dstsize=%i)",
                                 int(fromSize), int(toSize));
            return false;
        }
        // If the stored chain of either side is too short for the level, only the device copy is
        // made. Source and destination may be two levels in one buffer, which memmove permits.
        if (fromFits && toFits)
            std::memmove(to.pixels + toOffset, from.pixels + fromOffset, fromSize);
    }
    if (GfxDevice* device = GetGfxDevicePointer())
        device->CopyTextureElementMip(source->GetTextureID(), sourceElement, sourceMip, destination->GetTextureID(), destinationElement, destinationMip);
    return true;
}

// The rectangle keeps its size, so one width and height serve both sides, and the two levels may
// differ in size as long as it fits in each.
bool CopyTextureRegion(Texture* source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width, int height, Texture* destination,
                       int destinationElement, int destinationMip, int destinationX, int destinationY)
{
    if (!ValidateCopyTextureElementMip(source, sourceElement, sourceMip, destination, destinationElement, destinationMip))
        return false;
    const int context = CopyContext(source);
    // This must come before CopyRegionFits, which tests upper bounds only and would let a negative
    // coordinate through.
    if (sourceX < 0 || sourceY < 0 || width < 0 || height < 0 || destinationX < 0 || destinationY < 0)
    {
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, context,
                             "Graphics.CopyTexture called with negative region coordinate or size (srcX %i, srcY %i, srcWidth %i, srcHeight %i, dstX "
                             "%i, dstY %i)",
                             sourceX, sourceY, width, height, destinationX, destinationY);
        return false;
    }
    // The limits come from device sizes, since the device copy uses the coordinates as given. The
    // CPU step clips separately against the stored sizes.
    const int sourceWidth = CopyLevelSize(source->GetDeviceWidth(), sourceMip);
    const int sourceHeight = CopyLevelSize(source->GetDeviceHeight(), sourceMip);
    if (!CopyRegionFits(sourceX, sourceY, width, height, sourceWidth, sourceHeight))
    {
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, context,
                             "Graphics.CopyTexture called with region not fitting in source element (srcX %i, srcY %i, srcWidth %i, srcHeight %i, "
                             "srcMip %i)",
                             sourceX, sourceY, width, height, sourceMip);
        return false;
    }
    const int destinationWidth = CopyLevelSize(destination->GetDeviceWidth(), destinationMip);
    const int destinationHeight = CopyLevelSize(destination->GetDeviceHeight(), destinationMip);
    if (!CopyRegionFits(destinationX, destinationY, width, height, destinationWidth, destinationHeight))
    {
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, context,
                             "Graphics.CopyTexture called with region not fitting in destination element (dstX %i, dstY %i, srcWidth %i, srcHeight "
                             "%i, dstMip %i)",
                             destinationX, destinationY, width, height, destinationMip);
        return false;
    }

    const TextureCopyReadableData from = GetReadableTextureData(*source, sourceElement);
    const TextureCopyReadableData to = GetReadableTextureData(*destination, destinationElement);
    if (from.pixels != nullptr && to.pixels != nullptr)
    {
        // Compressed formats store whole blocks of pixels, so an arbitrary rectangle has no byte
        // range of its own. That is only a warning: the CPU bytes stay as they are and the device
        // copy below still runs. The source is tested first, so at most one warning is logged.
        if (IsBlockCompressedTextureFormat(from.format))
            PostLogMessageFormat(__FILE__, __LINE__, kLogModeWarning, context,
                                 "Graphics.CopyTexture with a region will not copy readable texture data for compressed formats (source texture format %i)",
                                 from.format);
        else if (IsBlockCompressedTextureFormat(to.format))
            PostLogMessageFormat(__FILE__, __LINE__, kLogModeWarning, CopyContext(destination),
                                 "Graphics.CopyTexture with a region will not copy readable texture data for compressed formats (destination texture "
                                 "format %i)",
                                 to.format);
        else
        {
            uint64_t fromOffset = 0, fromSize = 0, toOffset = 0, toSize = 0;
            // A level missing from either stored chain skips the CPU step without a message.
            if (CopyLevelRange(*source, from, sourceMip, fromOffset, fromSize) && CopyLevelRange(*destination, to, destinationMip, toOffset, toSize))
            {
                // These sizes describe the stored bytes, so they come from the data size. Device
                // sizes here would give a wrong row length and skew the image wherever the two
                // differ.
                const int fromWidth = CopyLevelSize(source->GetDataWidth(), sourceMip);
                const int fromHeight = CopyLevelSize(source->GetDataHeight(), sourceMip);
                const int toWidth = CopyLevelSize(destination->GetDataWidth(), destinationMip);
                const int toHeight = CopyLevelSize(destination->GetDataHeight(), destinationMip);
                const ImageReference fromLevel(fromWidth, fromHeight, GetRowBytesFromWidthAndFormat(fromWidth, from.format), from.format,
                                               from.pixels + fromOffset);
                // Each view carries its own format and row length, and this path makes no byte
                // count comparison of the kind CopyTextureElementMip does.
                const ImageReference toLevel(toWidth, toHeight, GetRowBytesFromWidthAndFormat(toWidth, to.format), to.format, to.pixels + toOffset);
                // Clipping keeps both rectangles inside their levels where the stored size is smaller
                // than the device's; the unscaled blit copies their overlap.
                const ImageReference fromRect = fromLevel.ClipImage(sourceX, sourceY, width, height);
                ImageReference toRect = toLevel.ClipImage(destinationX, destinationY, width, height);
                // An empty rectangle passes the checks above, so it is stopped here before the
                // blit. The device call is still made with it.
                if (width > 0 && height > 0)
                    BlitImage(toRect, fromRect, kImageBlitCopy);
            }
        }
    }

    GfxDevice* device = GetGfxDevicePointer();
    // Only the source's format picks the path. Depth textures skip the rectangle copy and are
    // handled below as whole levels.
    if (!source->IsDepthLikeFormat())
    {
        if (device != nullptr)
            device->CopyTextureRegion(source->GetTextureID(), sourceElement, sourceMip, sourceX, sourceY, width, height, destination->GetTextureID(),
                                      destinationElement, destinationMip, destinationX, destinationY);
        return true;
    }
    // The source offset needs no test: the region was shown to fit, so a width equal to the
    // level's width leaves 0 as the only possible sourceX, and the same holds for the height and
    // sourceY.
    if (width != sourceWidth || height != sourceHeight || destinationX != 0 || destinationY != 0)
    {
        ErrorStringObject("Graphics.CopyTexture called with depth resource with region not fitting whole subresource", context);
        return false;
    }
    if (device != nullptr)
        device->CopyTextureElementMip(source->GetTextureID(), sourceElement, sourceMip, destination->GetTextureID(), destinationElement, destinationMip);
    return true;
}
