// Texture upload: a Metal texture for the uploaded data of every dimension with its mip levels and
// slices, the conversion or decompression of data the GPU cannot sample, and partial updates.
#include <algorithm>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalClassTable.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // One row of the upload table. The two pixel formats are Metal's enum values, while convertTo
    // is a texture format number and is looked up in the same table again. Formats without an sRGB
    // variant repeat the linear value.
    struct UploadFormat
    {
        uint16_t linear;
        uint16_t srgb;
        int8_t convertTo;  // -1: uploaded as is
    };

    // By texture format: the Metal pixel formats and the format the data is converted to.
    UploadFormat UploadFormatOf(int textureFormat)
    {
        switch (textureFormat)
        {
            case 1: return {1, 1, -1};
            case 2: return {42, 42, 13};
            // These three share one target: their data is converted to format 4, whose own row has
            // the same pixel formats and no further conversion.
            case 3:
            case 5:
            case 8: return {70, 71, 4};
            case 4: return {70, 71, -1};
            case 6:
            case 20: return {125, 125, -1};
            case 7: return {40, 40, -1};
            case 9: return {20, 20, -1};
            case 13: return {42, 42, -1};
            case 14: return {80, 81, -1};
            case 15: return {25, 25, -1};
            case 16: return {65, 65, -1};
            case 17: return {115, 115, -1};
            case 18: return {55, 55, -1};
            case 19: return {105, 105, -1};
            case 21: return {240, 240, -1};
            case 22: return {93, 93, -1};
            case 30: return {160, 161, -1};
            case 31: return {164, 165, -1};
            case 32: return {162, 163, -1};
            case 33: return {166, 167, -1};
            case 34:
            case 45: return {180, 181, -1};
            case 41: return {170, 170, -1};
            case 42: return {172, 172, -1};
            case 43: return {174, 174, -1};
            case 44: return {176, 176, -1};
            case 46: return {182, 183, -1};
            case 47: return {178, 179, -1};
            case 48:
            case 54: return {204, 186, -1};
            case 49:
            case 55: return {206, 188, -1};
            case 50:
            case 56: return {208, 190, -1};
            case 51:
            case 57: return {212, 194, -1};
            case 52:
            case 58: return {216, 198, -1};
            case 53:
            case 59: return {218, 200, -1};
            case 62: return {30, 31, -1};
            case 63: return {10, 11, -1};
            // Pixel format 0 is Metal's invalid format. Formats without a row, such as 10 to 12,
            // land here unless CreateAndUploadTexture has already replaced them with format 4.
            default: return {0, 0, -1};
        }
    }

    // Decides both whether data may need decompression and whether row sizes are counted in
    // blocks.
    bool IsCompressedTextureFormat(int format)
    {
        return (format >= 10 && format <= 12) || (format >= 24 && format <= 34) || (format >= 41 && format <= 59) || format == 64 || format == 65;
    }

    // The ranges cover the same formats as IsCompressedTextureFormat. For any other format the
    // result is null, and the caller then prints the format number instead.
    const char* DecompressionWarning(int format)
    {
        if (format >= 10 && format <= 12)
            return "WARNING: DXT texture format is not supported, decompressing texture\n";
        if (format >= 30 && format <= 33)
            return "WARNING: PVRTC texture format is not supported, decompressing texture\n";
        if (format == 34)
            return "WARNING: ETC texture format is not supported, decompressing texture\n";
        if (format >= 41 && format <= 44)
            return "WARNING: EAC texture format is not supported, decompressing texture\n";
        if (format >= 45 && format <= 47)
            return "WARNING: ETC2 texture format is not supported, decompressing texture\n";
        if (format >= 48 && format <= 59)
            return "WARNING: ASTC texture format is not supported, decompressing texture\n";
        if (format == 24 || format == 25)
            return "WARNING: BC6H/BC7 texture format is not supported, decompressing texture\n";
        if (format == 26 || format == 27)
            return "WARNING: BC4/BC5 texture format is not supported, decompressing texture\n";
        if (format == 28 || format == 29 || format == 64 || format == 65)
            return "WARNING: Crunch texture format is not supported, decompressing texture\n";
        return nullptr;
    }

    // The block height of a compressed texture format (ASTC by its block size, the others 4).
    int BlockDimension(int format)
    {
        switch (format)
        {
            case 49: case 55: return 5;
            case 50: case 56: return 6;
            case 51: case 57: return 8;
            case 52: case 58: return 10;
            case 53: case 59: return 12;
            // Includes 48 and 54, the ASTC formats whose blocks are 4 high.
            default: return 4;
        }
    }

    // Counts the levels down to size 1 along the largest side. 256 by 64 gives 9 levels, and 300
    // also gives 9: 300, 150, 75, 37, 18, 9, 4, 2, 1.
    int FullChain(int width, int height, int depth)
    {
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

// Number of mip levels to upload, leaving out the last ones that would fall below the format's
// minimum size. The result is at least 1, even for a small texture or a mip count of 1.
int MetalUploadLevelCount(int textureFormat, int dimension, int width, int height, int depth, int mipCount)
{
    int smallest = GetMinimumTextureSize(textureFormat);
    // Formats 32 and 33 get a larger minimum of 16 for dimensions 4 and 6, whatever the general
    // minimum is.
    if ((textureFormat == 32 || textureFormat == 33) && (dimension == 4 || dimension == 6))
        smallest = 16;
    // Levels in a chain that starts at the minimum size; all but its first are dropped. With a
    // minimum of 4 the chain is 4, 2, 1, so s is 3. A 256 by 256 texture with 9 mips then keeps 9
    // - 2 = 7 levels, the last one 4 by 4.
    const int s = FullChain(std::max(smallest, 1), std::max(smallest, 1), 1);
    // Depth shrinks with the mips only in a 3D texture. Array layers do not add levels.
    const int chain = FullChain(width, height, dimension == 3 ? depth : 1);
    return std::max(1, std::min(chain, mipCount - (s - 1)));
}

// Shared by the 2D, cube and 3D uploads. It picks the upload format, checks that the data is large
// enough, creates and registers the texture, then fills it slice by slice and level by level. A
// bytesPerSlice of 0 means the slices follow each other without gaps. All checks on the data come
// before the texture is created, so refused data leaves the id's record untouched.
void GfxDeviceMetalBase::CreateAndUploadTexture(TextureID id, int dimension, uint32_t graphicsFormat, const uint8_t* data, size_t dataSize, size_t bytesPerSlice,
                                                int width, int height, int depth, int mipCount)
{
    const mtl::DeviceRef& device = GetMetalDevice();
    if (device == nullptr || width <= 0 || height <= 0 || depth <= 0 || mipCount <= 0)
        return;
    const int sourceFormat = (int)GetTextureFormatFromGraphicsFormat(graphicsFormat);
    const bool srgb = IsSRGBFormat(graphicsFormat);
    int uploadFormat = sourceFormat;
    // Compressed data is kept as it is when the GPU supports the format; only unsupported formats
    // are decompressed to format 4.
    const bool decompress = IsCompressedTextureFormat(sourceFormat) && !GetGraphicsCaps().IsFormatSupportedForUsage1((int)graphicsFormat, 0);
    if (decompress)
    {
        if (const char* warning = DecompressionWarning(sourceFormat))
            LogPrintf("%s", warning);
        else
            LogPrintf("WARNING: Compressed texture format (%d) is not supported, decompressing texture\n", sourceFormat);
        uploadFormat = 4;
    }
    UploadFormat upload = UploadFormatOf(uploadFormat);
    // One step is enough, because the targets in the table, 4 and 13, have no conversion of their
    // own.
    if (upload.convertTo >= 0)
    {
        uploadFormat = upload.convertTo;
        upload = UploadFormatOf(uploadFormat);
    }
    const uint32_t pixelFormat = srgb ? upload.srgb : upload.linear;
    const uint32_t uploadGraphicsFormat = GetGraphicsFormat(uploadFormat, srgb);
    // True for decompression as well as for the table's conversions, since both change
    // uploadFormat.
    const bool converts = uploadFormat != sourceFormat;
    // Uses the upload format, so a decompressed texture is held to the minimum size of format 4
    // and not to that of its compressed source.
    const int levels = MetalUploadLevelCount(uploadFormat, dimension, width, height, depth, mipCount);

    const bool isArray = dimension == 5 || dimension == 6;
    const int slices = dimension == 4 ? 6 : dimension == 5 ? depth : dimension == 6 ? depth * 6 : 1;
    // The data the upload reads: every slice's levels (and a 3D level's depth images).
    uint64_t sliceBytes = 0;
    for (int level = 0; level < levels; ++level)
    {
        const int w = std::max(1, width >> level), h = std::max(1, height >> level);
        const int images = dimension == 3 ? std::max(1, depth >> level) : 1;
        // Measured in the source format, because this is what will be read from data. The
        // converted size plays no part in the check.
        sliceBytes += ComputeImageSize((uint32_t)w, (uint32_t)h, graphicsFormat) * (uint64_t)images;
    }
    const uint64_t stride = bytesPerSlice != 0 ? bytesPerSlice : sliceBytes;
    // The last slice needs only its own levels and not a full stride. Six faces at a stride of
    // 1000 with 900 bytes used need 5 * 1000 + 900 = 5900 bytes. A stride smaller than one slice
    // is refused, since the slices would overlap.
    if (data == nullptr || sliceBytes > stride || (uint64_t)(slices - 1) * stride + sliceBytes > dataSize)
    {
        ErrorString("Metal: texture data is smaller than its size, format and mip levels need; nothing is uploaded");
        return;
    }

    mtl::TextureDescriptor descriptor;
    descriptor.width = width;
    descriptor.height = height;
    descriptor.depth = isArray ? 1 : (dimension == 3 ? depth : 1);
    descriptor.pixelFormat = (mtl::PixelFormat)pixelFormat;
    descriptor.arrayLength = isArray ? depth : 1;
    descriptor.mipmapLevelCount = levels;
    descriptor.usage = mtl::kTextureUsageShaderRead | mtl::kTextureUsageRenderTarget | mtl::kTextureUsagePixelFormatView;
    descriptor.type = dimension == 3 ? mtl::kTextureType3D : dimension == 4 ? mtl::kTextureTypeCube : dimension == 5 ? mtl::kTextureType2DArray : mtl::kTextureType2D;
    mtl::TextureRef texture = device->NewTexture(descriptor);
    if (texture == nullptr)
    {
        // Without a new texture the id must not keep an entry for an earlier one.
        UnregisterTextureMetal(id);
        return;
    }
    TextureMetal* record = RegisterTextureMetal(id, texture);
    if (record != nullptr)
        record->second.reset();

    // Judged by the upload format: PVRTC data that was decompressed has ordinary rows and needs
    // their real size.
    const bool pvrtc = uploadFormat >= 30 && uploadFormat <= 33;
    // Kept outside the loops so that its memory is reused from image to image.
    std::vector<uint8_t> converted;
    void (*convert)(uint32_t, const uint8_t*, uint32_t, uint8_t*, uint32_t, int32_t, int32_t, int32_t) = GetGfxDeviceServices().convertImages;
    for (int slice = 0; slice < slices; ++slice)
    {
        // Each slice starts at its own stride and not where the previous one ended. Bytes after
        // the uploaded levels, such as small mips left out by MetalUploadLevelCount, are stepped
        // over this way.
        const uint8_t* source = data + (size_t)slice * stride;
        for (int level = 0; level < levels; ++level)
        {
            const int w = std::max(1, width >> level), h = std::max(1, height >> level);
            const int images = dimension == 3 ? std::max(1, depth >> level) : 1;
            const size_t sourceImage = (size_t)ComputeImageSize((uint32_t)w, (uint32_t)h, graphicsFormat);
            // Size of the same image after conversion. It sizes the conversion buffer and gives
            // the row size for block formats, while sourceImage only moves the read position.
            const size_t imageBytes = (size_t)ComputeImageSize((uint32_t)w, (uint32_t)h, uploadGraphicsFormat);
            // Compressed rows are rows of blocks.
            const int blockRows = (h + BlockDimension(uploadFormat) - 1) / BlockDimension(uploadFormat);
            // Format 51 has blocks 8 high, so a level 20 high has (20 + 7) / 8 = 3 block rows. An
            // image of 144 bytes then has 48 bytes per row. A level smaller than a block still
            // counts as one row.
            const size_t rowBytes = IsCompressedTextureFormat(uploadFormat) ? imageBytes / (size_t)std::max(blockRows, 1)
                                                                            : (size_t)GetRowBytesFromWidthAndFormat(w, uploadFormat);
            for (int z = 0; z < images; ++z)
            {
                const uint8_t* bytes = source;
                if (converts)
                {
                    if (convert == nullptr)
                    {
                        // Without a converter nothing is written for this image, but the read
                        // position still moves on.
                        source += sourceImage;
                        continue;
                    }
                    converted.resize(imageBytes);
                    convert(graphicsFormat, source, uploadGraphicsFormat, converted.data(), (uint32_t)rowBytes, w, h, 1);
                    bytes = converted.data();
                }
                // In a 3D texture the depth image is chosen by the region's z and the slice stays
                // 0. The other dimensions keep z at 0 and choose by slice.
                const mtl::Region region{{0, 0, dimension == 3 ? z : 0}, {w, h, 1}};
                // Metal expects 0 bytes per row for PVRTC data, because it is not laid out in
                // rows.
                texture->ReplaceRegion(region, level, dimension == 3 ? 0 : slice, bytes, pvrtc ? 0 : rowBytes);
                // Advances by the source size even after a conversion, when the bytes written can
                // be more or fewer than those read.
                source += sourceImage;
            }
        }
    }
}

void GfxDeviceMetal::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height, int graphicsFormat, int mipCount,
                                     uint32_t, int)
{
    // A negative size must stop here. Cast to size_t it would become a huge number and pass the
    // size check in CreateAndUploadTexture.
    if (width == 0 || height == 0 || dataSize < 0)
        return;
    CreateAndUploadTexture(texture, dimension, (uint32_t)graphicsFormat, data, (size_t)dataSize, 0, width, height, 1, mipCount);
}

void GfxDeviceMetal::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int width, int graphicsFormat, int mipCount,
                                       uint32_t)
{
    // A face size of 0 would be taken to mean slices without gaps, so it is refused along with
    // negative values.
    if (dataSize < 0 || faceDataSize <= 0)
        return;
    // Dimension 4 makes the upload read six faces, each faceDataSize bytes after the one before.
    CreateAndUploadTexture(texture, 4, (uint32_t)graphicsFormat, data, (size_t)dataSize, (size_t)faceDataSize, width, width, 1, mipCount);
}

void GfxDeviceMetal::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount, uint32_t)
{
    if (dataSize < 0)
        return;
    // Volume textures are always linear.
    const uint32_t linear = GetGraphicsFormat((int32_t)GetTextureFormatFromGraphicsFormat((uint32_t)format), false);
    // Keeps the given format when the lookup has no linear counterpart and returns 0.
    CreateAndUploadTexture(texture, 3, linear != 0 ? linear : (uint32_t)format, data, (size_t)dataSize, 0, width, height, depth, mipCount);
}

// Replaces a rectangle of mip level 0 and leaves the other levels as they are. The texture must
// already be registered. A rectangle or data size that does not fit is reported, and nothing is
// written.
void GfxDeviceMetal::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int, int x, int y, int width, int height, int graphicsFormat)
{
    TextureMetal* record = FindTextureMetal(texture);
    if (record == nullptr || record->texture == nullptr || data == nullptr)
        return;
    const mtl::TextureRef& target = record->texture;
    // The size is subtracted from the texture's width instead of being added to x, which could
    // overflow for a large x. In a texture 256 wide, a rectangle of 64 may start at 192 at most.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x > target->Width() - width || y > target->Height() - height)
    {
        ErrorString("Metal: UpdateTextureRegion rectangle is outside the texture's first mip level");
        return;
    }
    const int format = (int)GetTextureFormatFromGraphicsFormat((uint32_t)graphicsFormat);
    const size_t rowBytes = (size_t)GetRowBytesFromWidthAndFormat(width, format);
    // The sign is tested first, as the cast would turn a negative size into a very large one. The
    // product is computed in size_t, not in int.
    if (dataSize < 0 || rowBytes * (size_t)height > (size_t)dataSize)
    {
        ErrorString("Metal: UpdateTextureRegion data is smaller than its rectangle");
        return;
    }
    target->ReplaceRegion(mtl::Region::Make2D(x, y, width, height), 0, data, rowBytes);
}
