/*
 * Keeps the pixels of array and volume textures in one CPU buffer and hands that buffer to the
 * graphics device. A texture gets its sizes and buffer either from InitTexture or from the reading
 * side of Transfer; after that UploadTexture, reached through Apply, AwakeAfterLoad or
 * UploadToDevice, sends it to the device and frees it if the texture is not readable. m_Data and
 * m_DataSize change together, while m_Uploaded records whether m_TexID has to be deleted on the
 * device. An array stores one complete mip chain per slice, whereas a volume stores each mip level
 * with all its slices before the next level.
 */
#include "Runtime/Graphics/Texture/TextureArrays.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include "Runtime/Files/DataDamage.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/ImagePixelAccess.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Utilities/StringFormat.h"

namespace
{
    // Buffers of both kinds are 32-byte aligned so that uploads and row copies can read them whole.
    constexpr size_t kTextureStackAlignment = 32;
    // Sizes are compared with >=, so exactly 2147483648 bytes is refused and the largest accepted
    // size, 2147483647, still fits an int.
    constexpr uint64_t kTextureStackSizeLimit = uint64_t(1) << 31;
    // The largest side a volume may have, whatever the device says.
    constexpr uint32_t kVolumeSideLimit = 2048;

    // The ID's type is a template parameter, so whatever GetInstanceID() returns is passed on
    // without a conversion.
    template<class InstanceID>
    void TextureStackError(const core::string& message, InstanceID instanceID)
    {
        ErrorStringObject(message.c_str(), instanceID);
    }

    // Subtracting 1 flips the lowest set bit and the zeros below it, so a single-bit value leaves
    // nothing in common: 64 & 63 is 0, but 96 & 95 is 64. Zero and negative values are rejected
    // first.
    bool TextureStackIsPowerOfTwo(int value) { return value > 0 && (value & (value - 1)) == 0; }

    // Returns null when memory runs out instead of stopping the program, so each caller has to
    // test the result before using it.
    uint8_t* TextureStackAllocate(uint64_t size)
    {
        return static_cast<uint8_t*>(AllocateWithLabel(size_t(size), kTextureStackAlignment, kMemTexture, kAllocateOptionReturnNullIfOutOfMemory,
                                                       __FILE__, __LINE__));
    }

    // Takes the pointer by reference and leaves it null, so a second call on the same field does
    // nothing.
    void TextureStackFree(uint8_t*& data)
    {
        if (data != nullptr)
            VELTO_FREE(kMemTexture, data);
        data = nullptr;
    }

    // An ID that was never uploaded is not passed to the device. The flag is cleared even when
    // there is no device, so the texture counts as not uploaded afterwards in either case.
    void TextureStackDeleteDeviceTexture(TextureID id, bool& uploaded)
    {
        if (uploaded)
            if (GfxDevice* device = GetFrontGfxDevicePointer())
                device->DeleteTexture(id);
        uploaded = false;
    }

    // The source image covers width x height texels from the first byte of the buffer, which is
    // slice 0 at mip level 0 for both an array and a volume. Other slices and levels are not
    // reachable through it. The const_cast is there because ImageReference takes a mutable
    // pointer; the pixels serve as the source of the blit.
    bool TextureStackExtract(const uint8_t* data, int width, int height, int format, ImageReference& destination, int blitMode)
    {
        if (data == nullptr)
            return false;
        ImageReference source(width, height, GetRowBytesFromWidthAndFormat(width, format), format, const_cast<uint8_t*>(data));
        BlitImage(destination, source, ImageBlitMode(blitMode));
        return true;
    }
}

// ---- Shared by the array and the volume --------------------------------------------------------

StackedTexture::StackedTexture(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode) {}

// Releases only the CPU buffer. The device texture is deleted in CleanupBeforeDelete, which
// therefore has to run before destruction.
StackedTexture::~StackedTexture() { FreeData(); }

// Zeroes the size along with the pointer, so m_DataSize never describes a buffer that is gone.
// Width, height, depth, format and mip count stay, because a texture whose pixels live only on the
// device still needs them.
void StackedTexture::FreeData()
{
    TextureStackFree(m_Data);
    m_DataSize = 0;
}

void StackedTexture::CleanupBeforeDelete()
{
    TextureStackDeleteDeviceTexture(m_TexID, m_Uploaded);
    Texture::CleanupBeforeDelete();
}

// The base class resets first, so the default settings assigned here are the ones that remain.
void StackedTexture::Reset()
{
    Texture::Reset();
    m_TextureSettings = GLTextureSettings();
}

void StackedTexture::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Texture::AwakeAfterLoad(mode);
    // Masking out bit 4 makes modes 0 and 4 equal here: with either, a texture without a buffer is
    // left alone. Any other mode, such as 5, goes on to the upload even without a buffer.
    if ((int(mode) & ~4) == 0 && m_Data == nullptr)
        return;
    // Streamed pixels are tried first; the buffer in memory is uploaded only if that returns
    // false.
    if (!UploadFromStreamData())
        UploadTexture();
}

// The order matters. Readability is cleared before the upload because UploadTexture looks at
// m_IsReadable to decide whether to free the buffer, and mip levels are rebuilt before it because
// they are computed from that same buffer.
void StackedTexture::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    if (makeNoLongerReadable)
    {
        m_IsReadable = false;
        m_MadeUnreadable = true;
    }
    if (updateMipmaps)
        RebuildMipMap();
    UploadTexture();
}

void StackedTexture::UnloadFromDevice(bool force)
{
    // Such a texture gave up its CPU pixels after the upload and UploadToDevice will not bring it
    // back, so the device copy is kept unless the caller forces the unload.
    if (m_MadeUnreadable && !force)
        return;
    if (GfxDevice* device = GetFrontGfxDevicePointer())
        device->DeleteTexture(m_TexID);
    m_Uploaded = false;
}

void StackedTexture::UploadToDevice()
{
    if (m_MadeUnreadable)
        return;
    // A buffer in memory is uploaded directly, without touching the disk. Without one the texture
    // is reloaded from its file, and UploadTexture is called only if that reload reports failure.
    if (m_Data != nullptr || !ReloadFromDiskKeepingSettings(nullptr, m_IsReadable))
        UploadTexture();
}

// The two unnamed parameters have no effect. The result is false when the CPU buffer is gone, for
// instance after the upload of a texture that is not readable.
bool StackedTexture::ExtractImage(ImageReference& destination, int blitMode, bool, int) const
{
    return TextureStackExtract(m_Data, m_Width, m_Height, m_Format, destination, blitMode);
}

// ---- Texture2DArray -----------------------------------------------------------------------------

bool Texture2DArray::InitTexture(int width, int height, int depth, int format, bool mipChain)
{
    // Creates the CPU side only; the device sees the new texture at the next upload. The limits
    // for sides and slice count come from the device's capabilities, and each refusal here is
    // logged against this object.
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.features.has2DArrayTextures)
    {
        ErrorStringObject("Texture2DArray is not supported on this platform/GPU", GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        TextureStackError(Format("Invalid texture format (%i) for Texture2DArray", format), GetInstanceID());
        return false;
    }
    if (width < 1 || width > caps.maxTextureSize)
    {
        TextureStackError(Format("Texture2DArray has out of range width (got %i max supported %i)", width, caps.maxTextureSize), GetInstanceID());
        return false;
    }
    if (height < 1 || height > caps.maxTextureSize)
    {
        TextureStackError(Format("Texture2DArray has out of range height (got %i max supported %i)", height, caps.maxTextureSize), GetInstanceID());
        return false;
    }
    if (depth < 1 || depth > caps.maxTextureArraySlices)
    {
        TextureStackError(Format("Texture2DArray has out of range depth (got %i max supported %i)", depth, caps.maxTextureArraySlices),
                          GetInstanceID());
        return false;
    }
    // Sizes are checked in full before anything is stored, so a refusal leaves the texture as it was.
    const int mipCount = mipChain ? CalculateMipMapCount3D(width, height, 1) : 1;
    // One slice with all its mip levels. The level count was computed with a depth of 1, so the
    // number of slices never adds levels: slices are separate images and are not halved from one
    // level to the next.
    const uint64_t sliceSize = CalculateMipChainSize(width, height, format, mipCount);
    const uint64_t total = sliceSize * uint64_t(depth);
    if (total >= kTextureStackSizeLimit)
    {
        ErrorStringObject("Texture2DArray is too large; only support up to 2GB sizes", GetInstanceID());
        return false;
    }
    // The new buffer is obtained while the old one still exists, so running out of memory returns
    // false with the old pixels intact. The price is that both buffers are in memory for a short
    // time.
    uint8_t* data = TextureStackAllocate(total);
    if (data == nullptr)
        return false;
    // Gives the pixels a defined value until they are written; in an 8-bit RGBA format this is
    // opaque white.
    std::memset(data, 0xFF, size_t(total));

    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = mipCount;
    // Must come before m_Data and m_DataSize are assigned: it frees whatever m_Data points to and
    // zeroes the size, so later it would destroy the new buffer.
    FreeData();
    // The device texture still has the old sizes and format, so it is dropped here and m_Uploaded
    // stays false until the next upload.
    TextureStackDeleteDeviceTexture(m_TexID, m_Uploaded);
    m_Data = data;
    m_DataSize = total;
    m_SliceSize = sliceSize;
    // The size of one texel in texture coordinates, for example 1 / 256 = 0.00390625. The range
    // checks above guarantee that neither side is 0.
    m_TexelSizeX = 1.0f / float(width);
    m_TexelSizeY = 1.0f / float(height);
    return true;
}

// Does nothing, without logging, when there is no device, no array support or no pixels. Callers
// such as Apply get no result back; m_Uploaded tells whether the upload took place.
void Texture2DArray::UploadTexture()
{
    GfxDevice* device = GetFrontGfxDevicePointer();
    if (device == nullptr || !GetGraphicsCaps().features.has2DArrayTextures || m_Data == nullptr || m_SliceSize == 0)
        return;
    // The device reads depth slices from the buffer: a buffer shorter than that (a stored texture
    // whose pixels have not arrived) is not uploaded.
    if (m_DataSize < m_SliceSize * uint64_t(std::max(m_Depth, 0)))
        return;
    // The array's device format depends on the active colour space, whereas Texture3D passes false
    // for this argument.
    const uint32_t graphicsFormat = GetGraphicsFormat(m_Format, GetActiveTextureColorSpace() != 0);
    device->UploadTexture2DArray(m_TexID, m_Data, size_t(m_SliceSize), m_Width, m_Height, m_Depth, int(graphicsFormat), m_MipCount, 0);
    RegisterTextureID(m_TexID);
    ApplySettings();
    device->SetTextureName(m_TexID, GetName());
    m_Uploaded = true;
    // Has to follow the upload call, which is given m_Data. From here on Apply and RebuildMipMap
    // find no pixels to work on.
    if (!m_IsReadable)
        FreeData();
}

void Texture2DArray::RebuildMipMap()
{
    if (m_MipCount == 1 || m_Data == nullptr)
        return;
    if (IsBlockCompressedTextureFormat(m_Format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed 2DArray textures is not supported", GetInstanceID());
        return;
    }
    // Each slice carries its own chain, so level 0 of slice n lies n * m_SliceSize bytes into the
    // buffer: with 84 bytes per slice, slice 2 starts at byte 168. The depth passed is 1, which
    // keeps neighbouring slices from being averaged together.
    for (int slice = 0; slice < m_Depth; ++slice)
        CreateMipMap(m_Data + m_SliceSize * uint64_t(slice), m_Width, m_Height, 1, m_Format);
}

// Computed from the sizes and not from m_DataSize, which is 0 while the pixels are only in the
// stream file. A negative depth counts as 0.
uint64_t Texture2DArray::StreamedImageBytes() const
{
    return CalculateMipChainSize(m_Width, m_Height, m_Format, m_MipCount) * uint64_t(std::max(m_Depth, 0));
}

// ---- Texture3D ----------------------------------------------------------------------------------

uint64_t Texture3D::VolumeSize(int width, int height, int depth, int format, int mipCount)
{
    // Adds up the levels, halving all three sides each time and never going below 1 texel. For
    // 4x2x2 with 4 bytes per pixel and 3 levels that is 64 + 8 + 4 = 76 bytes. Called with a
    // level's index in place of the count, it gives the bytes before that level, which SetPixels
    // uses as an offset.
    const uint64_t pixelBytes = uint64_t(std::max(GetBytesPerPixel(format), 0));
    // From level 31 on every side is 1 texel: those levels are counted at once, and no side is
    // shifted by 32 or more.
    const int shifted = std::min(mipCount, 31);
    uint64_t size = 0;
    for (int level = 0; level < shifted; ++level)
        size += pixelBytes * uint64_t(std::max(width >> level, 1)) * uint64_t(std::max(height >> level, 1)) * uint64_t(std::max(depth >> level, 1));
    // The remaining levels hold one texel each: a count of 40 leaves 40 - 31 = 9 pixels to add.
    if (mipCount > shifted)
        size += pixelBytes * uint64_t(mipCount - shifted);
    return size;
}

bool Texture3D::InitTexture(int width, int height, int depth, int format, bool mipChain)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // A side of 0 is not a power of two either, so an empty volume also has to pass the device
    // test below.
    const bool powerOfTwo = TextureStackIsPowerOfTwo(width) && TextureStackIsPowerOfTwo(height) && TextureStackIsPowerOfTwo(depth);
    // Sides that are not powers of two need npotSupport of at least 2 with a mip chain and at
    // least 1 without. A 64x64x48 volume at support 1 is therefore accepted only without mip
    // levels.
    if (!powerOfTwo && (mipChain ? caps.features.npotSupport < 2 : caps.features.npotSupport <= 0))
    {
        TextureStackError(Format("NPOT Texture3D is not supported (%dx%dx%d)", width, height, depth), GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        TextureStackError(Format("Invalid texture format (%d) for Texture3D", format), GetInstanceID());
        return false;
    }
    if (IsBlockCompressedTextureFormat(format))
    {
        TextureStackError(Format("Texture3D does not support compressed formats (format %d)", format), GetInstanceID());
        return false;
    }
    // The casts turn a negative side into a very large number, -1 into 4294967295, so one
    // comparison rejects both negative and oversized sides. A side of 0 passes.
    if (uint32_t(width) > kVolumeSideLimit || uint32_t(height) > kVolumeSideLimit || uint32_t(depth) > kVolumeSideLimit)
    {
        TextureStackError(Format("Texture3D has out of range width / height / depth (%dx%dx%d, max allowed %d)", width, height, depth,
                                 int(kVolumeSideLimit)),
                          GetInstanceID());
        return false;
    }
    // A side of 0 gives a volume without pixels; the buffer then holds the one spare pixel only.
    const int mipCount = mipChain ? CalculateMipMapCount3D(width, height, depth) : 1;
    const uint64_t size = VolumeSize(width, height, depth, format, mipCount);
    // Sides within the limit do not bound the total: 1024x1024x2048 at 1 byte per pixel is exactly
    // 2^31 bytes and is refused.
    if (size >= kTextureStackSizeLimit)
    {
        TextureStackError(Format("Texture3D (%dx%dx%d) is too large, currently up to 2GB is allowed", width, height, depth), GetInstanceID());
        return false;
    }
    // The spare pixel is part of the allocation but not of m_DataSize, so uploads and stored files
    // cover the image alone.
    const uint64_t allocated = size + uint64_t(GetBytesPerPixel(format));
    uint8_t* data = TextureStackAllocate(allocated);
    if (data == nullptr)
        return false;
    std::memset(data, 0xCD, size_t(allocated));

    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipCount = mipCount;
    // As in the array, the old buffer and device texture go only once the new buffer exists, and
    // before the new pointer and size are stored.
    FreeData();
    TextureStackDeleteDeviceTexture(m_TexID, m_Uploaded);
    m_Data = data;
    m_DataSize = size;
    // A side of 0 is allowed for a volume, so the division is guarded and the texel size falls
    // back to 1.
    m_TexelSizeX = width > 0 ? 1.0f / float(width) : 1.0f;
    m_TexelSizeY = height > 0 ? 1.0f / float(height) : 1.0f;
    return true;
}

void Texture3D::UploadTexture()
{
    GfxDevice* device = GetFrontGfxDevicePointer();
    if (device == nullptr || !GetGraphicsCaps().features.has3DTextures)
        return;
    device->UploadTexture3D(m_TexID, m_Data, int(m_DataSize), m_Width, m_Height, m_Depth, int(GetGraphicsFormat(m_Format, false)), CountMipmaps(), 0);
    RegisterTextureID(m_TexID);
    ApplySettings();
    device->SetTextureName(m_TexID, GetName());
    m_Uploaded = true;
    if (!m_IsReadable)
        FreeData();
}

void Texture3D::RebuildMipMap()
{
    if (m_MipCount == 1 || m_Data == nullptr)
        return;
    if (IsBlockCompressedTextureFormat(m_Format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    // A single call covers the whole volume, because depth is halved together with width and
    // height; the array needs one call per slice instead.
    CreateMipMap(m_Data, m_Width, m_Height, m_Depth, m_Format);
}

// Fills one whole mip level in the CPU buffer; the device keeps its old pixels until Apply is
// called. An empty or null input returns false without a message, while a missing buffer or a bad
// level is logged. The content version goes up only after the pixels have been written.
bool Texture3D::SetPixels(int64_t count, const ColorRGBAf* colors, int mip)
{
    if (count == 0 || colors == nullptr)
        return false;
    if (m_Data == nullptr)
    {
        ErrorStringObject("Texture has no data", GetInstanceID());
        return false;
    }
    if (mip < 0 || mip >= CountMipmaps())
    {
        ErrorStringObject("Invalid mip level", GetInstanceID());
        return false;
    }
    // Passing the level as the count sums the levels in front of it. For 4x2x2 at 4 bytes per
    // pixel, level 1 starts at byte 64 and level 2 at 64 + 8 = 72.
    const uint64_t offset = VolumeSize(m_Width, m_Height, m_Depth, m_Format, mip);
    const int width = std::max(m_Width >> mip, 1);
    // For a 16x8x4 volume at level 1 the width is 8 and the rows are 4 * 2 = 8, which covers both
    // 8x4 slices of that level.
    const int rows = std::max(m_Height >> mip, 1) * std::max(m_Depth >> mip, 1);
    // The level's slices stacked one under another form one image the rectangle setter fills whole.
    if (!SetImagePixels(m_Data + offset, width, rows, m_Format, 0, 0, width, rows, count, colors))
        return false;
    IncrementContentVersion();
    return true;
}

// Registers a factory and an instance size for each class under its ClassID. Each record is filled
// in before it is handed over.
void ProvideTextureArrayClassImplementations()
{
    EngineClassImplementation array;
    array.factory = &ProduceEngineObject<Texture2DArray>;
    array.size = int32_t(sizeof(Texture2DArray));
    ProvideEngineClassImplementation(ClassID::Texture2DArray, array);
    EngineClassImplementation volume;
    volume.factory = &ProduceEngineObject<Texture3D>;
    volume.size = int32_t(sizeof(Texture3D));
    ProvideEngineClassImplementation(ClassID::Texture3D, volume);
}

// ---- Serialized forms ---------------------------------------------------------------------------

namespace
{
    // Hides the editor's fields the player still writes.
    constexpr uint32_t kTextureStackNotEditable = 0x10;
    // The transfer's option that allocates a buffer even for a texture that is neither readable nor
    // stored with bytes (its pixels arrive later).
    constexpr uint32_t kTextureStackAlwaysAllocate = 1u << 24;
    // No side of a stored array or volume is larger than any device takes.
    constexpr uint32_t kTextureStackMaxStoredSide = 16384;

    // Used for messages about damage. An object the persistent manager cannot place in a file, or
    // the lack of a manager, gives a placeholder name instead of a failure.
    core::string TextureStackFileNameOf(const Object& object)
    {
        PersistentManager* persistent = GetPersistentManager();
        SerializedObjectIdentifier identifier;
        if (persistent != nullptr && persistent->InstanceIDToFileAndPathID(object.GetInstanceID(), identifier))
            return persistent->PathIndexToPathName(identifier.serializedFileIndex);
        return core::string("<no file>");
    }

    // A stored array or volume whose sizes are refused is damage to its file.
    void NoteDamagedTexture(const Object& texture, const char* problem)
    {
        const std::string damage = std::string("Texture '") + texture.GetName() + "' has damaged data (" + problem + ")";
        NoteDamagedDataFile(PathToAbsolutePath(TextureStackFileNameOf(texture)).c_str(), damage.c_str());
    }

    // What is wrong with stored sizes, or null. The sizes come from outside and are checked against
    // one another before anything is allocated from them.
    // The image size (expected()) is computed only once the sizes, format and mip count it is computed
    // from are known to be in range.
    template<class ExpectedSize>
    const char* TextureStackStoredProblem(int width, int height, int depth, int format, int mipCount, const ExpectedSize& expected, uint32_t dataSize,
                                          uint32_t byteCount, int mipLimit)
    {
        // As unsigned numbers, negative sides are out of range too. Sides of 0 are accepted. The
        // results are string literals, so callers can keep the pointer.
        if (uint32_t(width) > kTextureStackMaxStoredSide || uint32_t(height) > kTextureStackMaxStoredSide ||
            uint32_t(depth) > kTextureStackMaxStoredSide)
            return "width, height or depth out of range";
        if (!IsValidTextureFormat(format))
            return "invalid texture format";
        if (mipCount < 1 || mipCount > mipLimit)
            return "invalid mip count";
        // A byte count of 0 means the pixels are not stored in the object itself, so there is
        // nothing to compare. Crunched data has a length that does not follow from the sizes,
        // which is why it is exempt.
        if (byteCount != 0 && !IsCrunchedTextureFormat(format) && uint64_t(byteCount) != expected())
            return "stored byte count does not match the size, format and mip count";
        // Compared only when bytes are present: a streamed texture may record its full m_DataSize
        // next to a byte count of 0.
        if (byteCount != 0 && dataSize != byteCount)
            return "m_DataSize does not match the stored byte count";
        return nullptr;
    }

    // Selects the allocating branch of both Transfer methods at compile time, so for other
    // transfer types that branch is not built at all.
    template<class TransferFunction>
    constexpr bool kTextureStackIsRead = std::is_same_v<TransferFunction, StreamReadTransfer> || std::is_same_v<TransferFunction, TypeTreeReadTransfer>;
}

// One body serves reading and writing, so the sequence of calls is the stored layout and both
// directions change together. When reading, the fields go straight into the members and are
// checked only after the header of the image data has supplied the byte count.
template<class TransferFunction>
void Texture2DArray::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    Texture::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width", kTextureStackNotEditable);
    transfer.Transfer(m_Height, "m_Height", kTextureStackNotEditable);
    transfer.Transfer(m_Depth, "m_Depth", kTextureStackNotEditable);
    transfer.Transfer(m_Format, "m_Format");
    transfer.Transfer(m_MipCount, "m_MipCount", kTextureStackNotEditable);
    // A local copy, so that reading does not overwrite m_DataSize while it still describes the
    // current buffer.
    uint32_t storedDataSize = uint32_t(m_DataSize);
    transfer.Transfer(storedDataSize, "m_DataSize", kTextureStackNotEditable);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();
    uint32_t byteCount = uint32_t(m_DataSize);
    transfer.TransferTypelessDataHeader("image data", byteCount, kMetaFlagHidden);
    if constexpr (kTextureStackIsRead<TransferFunction>)
    {
        // The sizes read above no longer match the previous pixels, so the old buffer and device
        // texture are dropped whether or not the new data is accepted.
        FreeData();
        TextureStackDeleteDeviceTexture(m_TexID, m_Uploaded);
        const auto expected = [&] {
            return uint64_t(uint32_t(std::max(m_Depth, 0))) * CalculateMipChainSize(std::max(m_Width, 1), std::max(m_Height, 1), m_Format, std::max(m_MipCount, 1));
        };
        // The mip limit is an argument and so is computed before any check has run. That is why
        // the sides are raised to at least 1 here, while the image size is passed as a function
        // and computed later.
        const char* problem = TextureStackStoredProblem(m_Width, m_Height, m_Depth, m_Format, m_MipCount, expected, storedDataSize, byteCount,
                                                        CalculateMipMapCount3D(std::max(m_Width, 1), std::max(m_Height, 1), 1));
        if (problem != nullptr)
        {
            PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(), "Texture '%s' in file '%s' has damaged data (%s): left without pixel data",
                                 GetName(), TextureStackFileNameOf(*this).c_str(), problem);
            NoteDamagedTexture(*this, problem);
            // The bytes are still transferred, without a destination, because the alignment and
            // m_StreamData come after them in the file.
            transfer.TransferTypelessData(byteCount, nullptr);
            // Leaves a consistent empty texture: with no buffer and a slice size of 0,
            // UploadTexture returns at once. The mip count becomes 1 because that is its lowest
            // valid value.
            m_Width = m_Height = m_Depth = 0;
            m_MipCount = 1;
            m_SliceSize = 0;
        }
        else
        {
            // Taken from the recorded size and not from the byte count, which is 0 for streamed
            // pixels. A recorded size of 252 with 3 slices gives 84 bytes per slice.
            m_SliceSize = storedDataSize != 0 && m_Depth != 0 ? uint64_t(storedDataSize) / uint64_t(m_Depth) : 0;
            // At least 1 byte is requested, so a readable texture without stored bytes still gets
            // a buffer. Its m_DataSize stays 0, and UploadTexture then finds the buffer shorter
            // than its slices and does not upload it.
            if (byteCount != 0 || IsReadable() || (transfer.GetFlags() & kTextureStackAlwaysAllocate) != 0)
                m_Data = TextureStackAllocate(std::max<uint64_t>(byteCount, 1));
            m_DataSize = m_Data != nullptr ? byteCount : 0;
            m_TexelSizeX = m_Width > 0 ? 1.0f / float(m_Width) : 1.0f;
            m_TexelSizeY = m_Height > 0 ? 1.0f / float(m_Height) : 1.0f;
            transfer.TransferTypelessData(byteCount, m_Data != nullptr && byteCount != 0 ? m_Data : nullptr);
            // Runs after the bytes have been read, since the swap works in place and depends on
            // the pixel format.
            if (m_Data != nullptr && byteCount != 0 && transfer.ConvertEndianess())
                SwapTexturePixelBytes(m_Format, m_Data, byteCount);
        }
    }
    else
        transfer.TransferTypelessData(byteCount, m_Data);
    transfer.Align();
    transfer.TransferStreamingInfo("m_StreamData", m_StreamData);
}

template<class TransferFunction>
void Texture3D::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    Texture::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width", kTextureStackNotEditable);
    transfer.Transfer(m_Height, "m_Height", kTextureStackNotEditable);
    transfer.Transfer(m_Depth, "m_Depth", kTextureStackNotEditable);
    transfer.Transfer(m_Format, "m_Format");
    // Version 1 stored only a flag for mip levels, so the count is derived from the sizes: with
    // the flag set a 16x16x16 volume gets 5 levels, otherwise 1.
    if (transfer.IsOldVersion(1))
    {
        bool mipMap = false;
        transfer.Transfer(mipMap, "m_MipMap");
        m_MipCount = mipMap ? CalculateMipMapCount3D(m_Width, m_Height, m_Depth) : 1;
    }
    else
        transfer.Transfer(m_MipCount, "m_MipCount", kTextureStackNotEditable);
    transfer.Align();
    uint32_t storedDataSize = uint32_t(m_DataSize);
    transfer.Transfer(storedDataSize, "m_DataSize", kTextureStackNotEditable);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();
    uint32_t byteCount = uint32_t(m_DataSize);
    transfer.TransferTypelessDataHeader("image data", byteCount, kMetaFlagHidden);
    if constexpr (kTextureStackIsRead<TransferFunction>)
    {
        FreeData();
        TextureStackDeleteDeviceTexture(m_TexID, m_Uploaded);
        const auto expected = [&] { return VolumeSize(m_Width, m_Height, m_Depth, m_Format, std::max(m_MipCount, 1)); };
        // The volume's limit is tighter than the shared one: a side of 4096 would pass
        // TextureStackStoredProblem but is refused here, before the image size is ever computed
        // from it.
        const bool sideTooLarge = uint32_t(m_Width) > kVolumeSideLimit || uint32_t(m_Height) > kVolumeSideLimit || uint32_t(m_Depth) > kVolumeSideLimit;
        const char* problem = sideTooLarge ? "width, height or depth out of range"
                                           : TextureStackStoredProblem(m_Width, m_Height, m_Depth, m_Format, m_MipCount, expected, storedDataSize, byteCount,
                                                                       CalculateMipMapCount3D(std::max(m_Width, 1), std::max(m_Height, 1), std::max(m_Depth, 1)));
        if (problem != nullptr)
        {
            PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(), "Texture '%s' in file '%s' has damaged data (%s): left without pixel data",
                                 GetName(), TextureStackFileNameOf(*this).c_str(), problem);
            NoteDamagedTexture(*this, problem);
            transfer.TransferTypelessData(byteCount, nullptr);
            m_Width = m_Height = m_Depth = 0;
            m_MipCount = 1;
        }
        else
        {
            // The spare pixel past the data, as InitTexture leaves it.
            if (byteCount != 0 || IsReadable() || (transfer.GetFlags() & kTextureStackAlwaysAllocate) != 0)
                m_Data = TextureStackAllocate(uint64_t(byteCount) + uint64_t(std::max(GetBytesPerPixel(m_Format), 1)));
            // Counts the stored bytes without the spare pixel, and stays 0 if no buffer was
            // requested or the allocation failed.
            m_DataSize = m_Data != nullptr ? byteCount : 0;
            m_TexelSizeX = m_Width > 0 ? 1.0f / float(m_Width) : 1.0f;
            m_TexelSizeY = m_Height > 0 ? 1.0f / float(m_Height) : 1.0f;
            transfer.TransferTypelessData(byteCount, m_Data != nullptr && byteCount != 0 ? m_Data : nullptr);
            if (m_Data != nullptr && byteCount != 0 && transfer.ConvertEndianess())
                SwapTexturePixelBytes(m_Format, m_Data, byteCount);
        }
    }
    else
        transfer.TransferTypelessData(byteCount, m_Data);
    transfer.Align();
    transfer.TransferStreamingInfo("m_StreamData", m_StreamData);
}

// Transfer is a template whose body is in this source file, so its versions for the transfer types
// have to be produced here, after both definitions.
VELTO_IMPLEMENT_OBJECT_TRANSFERS(Texture2DArray)
VELTO_IMPLEMENT_OBJECT_TRANSFERS(Texture3D)

void StackedTexture::PrepareStreamedUpload(AsyncUploadCommand& command)
{
    // Describes the upload from m_StreamData and the texture's sizes; the pixels do not pass
    // through m_Data.
    command.format = m_Format;
    command.path = GetFileSystem() != nullptr ? GetFileSystem()->ToAbsolute(m_StreamData.path.c_str()) : m_StreamData.path;
    command.fileOffset = m_StreamData.offset;
    command.width = m_Width;
    command.height = m_Height;
    command.depth = GetDataDepth();
    command.SetHasMips(HasMipMap());
    // The length of crunched data cannot be worked out from the sizes, so the stored stream size
    // is used; for other formats it is calculated.
    command.dataSize = IsCrunchedTextureFormat(m_Format) ? uint64_t(m_StreamData.size) : StreamedImageBytes();
    // Set when the command is prepared, so a later cleanup or InitTexture deletes the device
    // texture under m_TexID.
    m_Uploaded = true;
}
