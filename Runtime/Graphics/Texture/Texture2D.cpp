/*
 * Keeps a two-dimensional texture's pixels in a reference-counted block and its device copies in
 * step with it. InitTexture or a reading Transfer sets the sizes and makes the block, and
 * UploadTexture sends it through the base's UploadTexture2DData. Where the device cannot take the
 * size as it is, PrepareUploadImages makes a scaled image for m_TexID and a padded one for a
 * second id; usage mode 6 uses the padded one alone. Blocks can be shared between textures, so
 * code that writes pixels calls UnshareImageData first, and a texture that is not readable drops
 * its block after upload. Streamed textures apply the same size rules while filling an
 * asynchronous command. The end of the code swaps pixel bytes for files of the other byte order
 * and registers the texture classes.
 */
#include "Runtime/Graphics/Texture/Texture2D.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Files/DataDamage.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/LowerResBlitTexture.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/TextureImageExtraction.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Utilities/StringFormat.h"

namespace
{
    constexpr int kMaxTextureDimension = 16384;
    constexpr uint32_t kMetaFlagNotEditable = 0x10;

    bool IsPowerOfTwoSize(int v) { return v > 0 && (v & (v - 1)) == 0; }
    // Smallest power of two not below v: 100 gives 128, 128 stays, and 0 or less gives 1. The
    // bound at 1 << 30 stops the shift before it overflows.
    int NextPowerOfTwo(int v)
    {
        int r = 1;
        while (r < v && r < (1 << 30))
            r <<= 1;
        return r;
    }

    int ActiveRenderer() { return (int)GetGraphicsCaps().renderer; }

    // The bytes of one image: the chain of mipCount levels, or one level; 0 for crunched formats.
    uint64_t ImageSizeFor(int width, int height, int format, int mipCount, bool chain)
    {
        // The compressed length cannot be worked out from the dimensions, which is why Transfer
        // leaves crunched formats out of its image size check.
        if (IsCrunchedTextureFormat(format))
            return 0;
        return chain ? CalculateMipChainSize(width, height, format, mipCount) : CalculateImageSize(width, height, format);
    }

    core::string FileNameOf(const Object& object)
    {
        PersistentManager* persistent = GetPersistentManager();
        SerializedObjectIdentifier identifier;
        if (persistent != nullptr && persistent->InstanceIDToFileAndPathID(object.GetInstanceID(), identifier))
            return persistent->PathIndexToPathName(identifier.serializedFileIndex);
        return core::string("<no file>");
    }
}

Texture2D::Texture2D(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode)
{
    // The second id is reserved for every texture, even if no scaled pair is ever made, and is
    // given back in CleanupBeforeDelete.
    m_UnscaledTexID = NewTextureID();
}

Texture2D::~Texture2D()
{
    // This gives up one reference; a block shared with another texture lives on.
    if (m_TexData != nullptr)
    {
        m_TexData->Release();
        m_TexData = nullptr;
    }
}

void Texture2D::CleanupBeforeDelete()
{
    // The device textures are deleted while both ids are still valid. The second id is then
    // unregistered and freed here, and the base does the same for m_TexID.
    DestroyDeviceTextures();
    UnregisterTextureID(m_UnscaledTexID);
    FreeTextureID(m_UnscaledTexID);
    m_UnscaledTexID = TextureID();
    Texture::CleanupBeforeDelete();
}

void Texture2D::Reset()
{
    Texture::Reset();
    m_TextureSettings = GLTextureSettings();
}

// Pixel memory goes under the cache label when the texture object itself was created under it.
MemLabelId Texture2D::BlockLabel() const { return GetMemoryLabel().identifier == kMemTextureCache.identifier ? kMemTextureCache : kMemTexture; }

// PrepareUploadImages and ApplySettings trust this flag, so it has to be renewed whenever the
// width or height is set.
void Texture2D::UpdatePowerOfTwo() { m_PowerOfTwo = IsPowerOfTwoSize(m_Width) && IsPowerOfTwoSize(m_Height); }

// The block's own format wins while there is one. Without it, m_TextureFormat may be -1, as after
// reading damaged data with an invalid format, and 5 is answered instead.
int Texture2D::GetEffectiveFormat() const
{
    if (m_TexData != nullptr)
        return m_TexData->GetFormat();
    return m_TextureFormat == -1 ? 5 : m_TextureFormat;
}

void Texture2D::GetTexelSize(float& x, float& y) const
{
    // The base fields can hold the rounded device size. While the pair is in use the size of the
    // data is answered: a 100x60 texture held at 128x64 gives 1/100 and 1/60.
    if (m_UsesScaledPair)
    {
        x = 1.0f / float(m_Width);
        y = 1.0f / float(m_Height);
        return;
    }
    Texture::GetTexelSize(x, y);
}

// Block formats are first rounded up to a multiple of 4, so 10 becomes 12. Whether that may stay
// depends on mips: with npotSupport 1, a width of 100 becomes 128 with mips and stays 100 without.
int Texture2D::RoundToDeviceSize(int size, bool hasMips, int format)
{
    const GraphicsFeatureCaps& caps = GetGraphicsCaps().features;
    const bool block = IsBlockCompressedTextureFormat(format);
    int r = block ? (size + 3) & ~3 : size;
    if (block && caps.npotSupport <= 1 && caps.requiresPOTCompressedTextures)
        r = NextPowerOfTwo(r);
    const bool allowed = hasMips ? caps.npotSupport == 2 : caps.npotSupport > 0;
    return allowed ? r : NextPowerOfTwo(r);
}

// Applies the same device rules as RoundToDeviceSize to this texture. PrepareUploadImages uses
// this to decide whether to convert and the other to size the result, so the two must be changed
// together.
bool Texture2D::IsNonPowerOfTwoAllowed() const
{
    const GraphicsFeatureCaps& caps = GetGraphicsCaps().features;
    if (caps.npotSupport == 0)
        return false;
    if (caps.npotSupport == 1 && caps.requiresPOTCompressedTextures && IsBlockCompressedTextureFormat(GetEffectiveFormat()))
        return false;
    return HasMipMap() ? caps.npotSupport == 2 : caps.npotSupport > 0;
}

// Tells callers such as SetMasterTextureLimit whether an unloaded texture could be filled again.
// Native textures and those made unreadable cannot; others need pixels in memory, the readable
// flag or a file to read from.
bool Texture2D::HasUploadableData() const
{
    if (m_MadeUnreadable || (m_CreationFlags & kNativeTextureMask) != 0)
        return false;
    if (m_TexData != nullptr || m_IsReadable)
        return true;
    return IsPersistentAndAvailable();
}

int Texture2D::CountDataMipmaps() const { return HasMipMap() ? CalculateMipMapCount3D(m_Width, m_Height, 1) : 1; }

// All checks come before the first change, so on false the texture keeps its old pixels and sizes.
bool Texture2D::InitTexture(int width, int height, int format, uint32_t flags, int imageCount, int mipCount, intptr_t nativeTexture,
                            int nativeDimension)
{
    // The cast turns a negative size into a huge one, -1 into 4294967295, so one comparison covers
    // both ends. Zero passes.
    if ((uint32_t)width > kMaxTextureDimension || (uint32_t)height > kMaxTextureDimension)
    {
        ErrorStringObject("Texture has out of range width / height", GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObject("TextureFormat is invalid!", GetInstanceID());
        return false;
    }
    if (format >= 15 && format <= 22 && !GetGraphicsCaps().IsFormatSupportedForUsage1((int)GetGraphicsFormat(format, false), 0))
    {
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(), "TextureFormat %d is not supported on this platform", format);
        return false;
    }
    const bool mips = (flags & kMipmapMask) != 0;
    // -1 asks for a full chain, counted from the rounded size: 100x100 rounded to 128x128 has 8
    // levels, where the unrounded size would have 7.
    if (mipCount == -1)
        mipCount = mips ? CalculateMipMapCount3D(RoundToDeviceSize(width, true, format), RoundToDeviceSize(height, true, format), 1) : 1;
    const uint64_t imageSize = ImageSizeFor(width, height, format, mipCount, mips);
    const uint64_t total = imageSize * uint64_t(imageCount < 0 ? 0 : imageCount);
    // All images together, plus one pixel, must fit in 32 bits. A 16384x16384 image at 4 bytes a
    // pixel takes 1073741824 bytes, so three fit and four, at 4294967296, do not.
    if (imageSize > 0xFFFFFFFFull || total > 0xFFFFFFFFull || total + uint64_t(GetBytesPerPixel(format)) > 0xFFFFFFFFull)
        return false;

    if (nativeTexture != 0)
    {
        if (GfxDevice* device = GetFrontGfxDevicePointer())
            device->RegisterNativeTexture(m_TexID, nativeTexture);
        (void)nativeDimension;
        // The pixels belong to the external texture. Setting the bit here keeps a block from being
        // made below, and later makes UploadTexture warn instead of reporting an error.
        flags |= kNativeTextureMask;
    }
    // With this bit the device copies stay in place to be overwritten and the memory block alone
    // is dropped.
    if ((flags & kKeepDeviceTexturesMask) != 0)
    {
        if (m_TexData != nullptr)
            m_TexData->Release();
        m_TexData = nullptr;
    }
    else
        ReleaseImageDataAndDeviceTextures();

    // Stored after the release above, because DestroyDeviceTextures judges the old contents by the
    // old flags.
    m_CreationFlags = flags;
    m_TextureDimension = 2;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_CompleteImageSize = (int32_t)imageSize;
    m_ImageCount = imageCount;
    m_GLWidth = RoundToDeviceSize(width, mips, format);
    m_GLHeight = RoundToDeviceSize(height, mips, format);
    m_MipCount = 1;
    if (mipCount >= 1 && mipCount <= CalculateMipMapCount3D(m_GLWidth, m_GLHeight, 1))
        m_MipCount = mipCount;
    if ((flags & kNativeTextureMask) == 0)
        m_TexData = NewSharedTextureData(BlockLabel(), width, height, format, imageSize, imageCount, m_MipCount, true,
                                         (flags & kDontFillMask) == 0);
    m_TexelSizeX = 1.0f / float(m_GLWidth);
    m_TexelSizeY = 1.0f / float(m_GLHeight);
    UpdatePowerOfTwo();
    return true;
}

void Texture2D::ReleaseImageDataAndDeviceTextures()
{
    if (m_TexData != nullptr)
        m_TexData->Release();
    m_TexData = nullptr;
    DestroyDeviceTextures();
}

// Without a device nothing is touched, and m_Uploaded and m_UsesScaledPair keep their values.
void Texture2D::DestroyDeviceTextures()
{
    GfxDevice* device = GetFrontGfxDevicePointer();
    if (device == nullptr)
        return;
    // A native texture is unregistered, which is separate from deleting one this class has
    // uploaded itself.
    if ((m_CreationFlags & kNativeTextureMask) != 0 && m_TexID.id != 0)
        device->UnregisterNativeTexture(m_TexID);
    if (m_Uploaded)
    {
        device->DeleteTexture(m_TexID);
        m_Uploaded = false;
    }
    if (m_UsesScaledPair)
    {
        // GetTextureID() is asked while m_UsesScaledPair is still set, just as UploadTexture sets
        // the flag before asking. Keep that order in both places.
        device->DeleteTexture(GetTextureID());
        m_UsesScaledPair = false;
    }
}

// Copy on write: a block with a single reference is already private, otherwise it is cloned and
// the shared one given back. Other holders keep the old bytes, and pointers into the old block no
// longer belong to this texture.
void Texture2D::UnshareImageData()
{
    if (m_TexData == nullptr || m_TexData->GetRefCount() == 1)
        return;
    SharedTextureData* copy = m_TexData->Clone();
    m_TexData->Release();
    m_TexData = copy;
}

// Passing null drops the pixels. Where a block exists, the new one must have the same layout,
// since width, height and format are not changed here.
bool Texture2D::ShareImageData(SharedTextureData* data)
{
    if (m_TexData != nullptr && data != nullptr && !m_TexData->HasSameLayout(*data))
        return false;
    // The new reference is taken before the old one is released, so passing the block the texture
    // already holds cannot free it in between.
    if (data != nullptr)
        data->AddRef();
    if (m_TexData != nullptr)
        m_TexData->Release();
    m_TexData = data;
    return true;
}

// The reference points into the block, so it must not be used once the block is released or
// replaced. The content version goes up on every call that finds a block, whether or not the
// caller then writes.
bool Texture2D::GetWritableImageReference(ImageReference& out, int image, int mip)
{
    if (m_TexData == nullptr)
        return false;
    UnshareImageData();
    IncrementContentVersion();
    return m_TexData->GetImageReference(out, image, mip);
}

// The size is rounded by the texture's own format, while the pixels use the format passed in. A
// compressed texture's uncompressed copy therefore has the same sides as its compressed one.
SharedTextureData* Texture2D::NewDeviceSizeImage(int format) const
{
    const bool mips = HasMipMap();
    const int w = RoundToDeviceSize(m_Width, mips, GetEffectiveFormat());
    const int h = RoundToDeviceSize(m_Height, mips, GetEffectiveFormat());
    const int mipCount = mips ? CalculateMipMapCount3D(w, h, 1) : 1;
    const uint64_t imageSize = mips ? CalculateMipChainSize(w, h, format, mipCount) : CalculateImageSize(w, h, format);
    return NewSharedTextureData(kMemTexture, w, h, format, imageSize, m_TexData != nullptr ? m_TexData->GetImageCount() : 0, mipCount, true,
                                true);
}

// Hands out two references that the caller must release: a is meant for m_TexID and b for the
// second id. m_TexData must not be null.
void Texture2D::PrepareUploadImages(SharedTextureData*& a, SharedTextureData*& b)
{
    if (m_TextureDimension == 1)
        m_TextureDimension = 2;
    const int format = GetEffectiveFormat();
    const int block = GetTextureFormatBlockAlignment(format);
    // The image is used as it is when its sides are whole blocks and the device takes its size. A
    // width of 10 with blocks of 4 leaves 2 over and goes on to conversion.
    if (m_Width % block == 0 && m_Height % block == 0 && (m_PowerOfTwo || IsNonPowerOfTwoAllowed()))
    {
        a = b = m_TexData;
        // One reference for each output, so the caller can release a and b without knowing that
        // they are the same block.
        m_TexData->AddRef();
        m_TexData->AddRef();
        m_TexelSizeX = 1.0f / float(m_Width);
        m_TexelSizeY = 1.0f / float(m_Height);
        return;
    }
    const bool compressed = IsBlockCompressedTextureFormat(format);
    const bool paddedOnly = m_LightmapFormat == 6;
    // The scaled image is resampled texel by texel, which cannot be done inside compressed blocks,
    // so it becomes RGBA32. The padded image keeps the format because its blocks are copied.
    a = paddedOnly ? nullptr : NewDeviceSizeImage(compressed ? kTexFormatRGBA32 : format);
    b = NewDeviceSizeImage(format);
    for (int image = 0; image < m_TexData->GetImageCount(); ++image)
    {
        for (int level = 0; level < b->GetMipCount(); ++level)
        {
            ImageReference target;
            if (a != nullptr && level < a->GetMipCount() && a->GetImageReference(target, image, level))
                (void)::ExtractImage(*m_TexData, target, kImageBlitBilinear, true, image);
            if (compressed)
            {
                const int bw = std::max(1, b->GetWidth() >> level), bh = std::max(1, b->GetHeight() >> level);
                // Images lie one after another, GetImageSize() bytes each, and a level starts at
                // its mip offset within its image.
                CopyCompressedLevel(*m_TexData, b->GetData() + b->GetImageSize() * uint64_t(image) + b->GetMipOffset(level), bw, bh, image);
            }
            else if (b->GetImageReference(target, image, level))
                (void)::ExtractImage(*m_TexData, target, kImageBlitCopy, true, image);
        }
    }
    // The caller uploads a, so the padded image moves there. b becomes the original block with a
    // reference of its own, which keeps the caller's releases the same on every path.
    if (paddedOnly)
    {
        a = b;
        b = m_TexData;
        m_TexData->AddRef();
    }
}

// Sends image a to m_TexID and, if the device size differs from the data, image b to the second
// id. It returns without a change when there is nothing to send or no device. Both images must be
// sent before the block is dropped at the end.
void Texture2D::UploadTexture(bool)
{
    if (m_TexData == nullptr)
    {
        // A native texture has no block by design, so this is a warning; for other textures the
        // lack of data is an error.
        if ((m_CreationFlags & kNativeTextureMask) != 0)
            WarningStringObject("You are trying to upload data for texture created with external texture pointer", GetInstanceID());
        else
            ErrorStringObject("No texture data available to upload", GetInstanceID());
        return;
    }
    if (m_TexData->GetWidth() == 0 || m_TexData->GetHeight() == 0)
        return;
    // The device reads one whole image from the block: a block without one (no images, or no bytes)
    // is not uploaded.
    if (!m_TexData->HoldsImages())
        return;
    GfxDevice* device = GetFrontGfxDevicePointer();
    if (device == nullptr)
        return;

    SharedTextureData* a = nullptr;
    SharedTextureData* b = nullptr;
    PrepareUploadImages(a, b);
    // In this mode the padded image is the one sampled, so the device size and texel size are
    // taken from it.
    if (m_LightmapFormat == 6)
    {
        m_GLWidth = a->GetWidth();
        m_GLHeight = a->GetHeight();
        m_TexelSizeX = 1.0f / float(a->GetWidth());
        m_TexelSizeY = 1.0f / float(a->GetHeight());
    }
    int mipCount = m_MipCount;
    const int renderer = ActiveRenderer();
    // Where the highest mip level cannot be set, the whole chain for the device size is asked for.
    // The minimum below still holds it to the levels the image has.
    if ((renderer == 8 || renderer == 11 || renderer == 17) && !GetGraphicsCaps().gles.hasMipMaxLevel)
        mipCount = HasMipMap() ? CalculateMipMapCount3D(m_GLWidth, m_GLHeight, 1) : 1;
    mipCount = std::min(mipCount, a->GetMipCount());
    uint32_t flags = 1 | (m_IsReadable ? 2u : 0u) | ((m_CreationFlags & kUploadFlag8Mask) != 0 ? 8u : 0u);

    const int colorSpace = GetActiveTextureColorSpace();
    TextureUploadRequest request;
    request.textureID = m_TexID;
    request.data = a->GetData();
    request.dataSize = a->GetImageSize();
    request.width = a->GetWidth();
    request.height = a->GetHeight();
    request.mipCount = mipCount;
    request.format = a->GetFormat();
    request.forcedFallbackFormat = m_ForcedFallbackFormat;
    request.uploadFlags = flags;
    request.usageMode = m_LightmapFormat;
    request.colorSpace = colorSpace;
    request.masterTextureLimit = GetMasterTextureLimit();
    request.device = device;
    // True when the data fills just part of the image, such as 100x100 in 128x128;
    // UploadTexture2DData then drops one level fewer.
    request.paddedCopy = m_LightmapFormat == 6 && (m_Width < a->GetWidth() || m_Height < a->GetHeight());
    request.downscaleFallback = m_DownscaleFallback;
    (void)UploadTexture2DData(request);
    RegisterTextureID(m_TexID);
    // Mips and npot are judged from the image that was sent, since rounding may have made a power
    // of two out of a size that was not.
    ApplySamplerSettings(m_TextureSettings, *device, m_TexID, GetDimension(), a->GetMipCount() > 1, colorSpace, GetDepthCompareMode(),
                         !IsPowerOfTwoSize(a->GetWidth()) || !IsPowerOfTwoSize(a->GetHeight()));
    m_Uploaded = true;
    // The device lets go of the block before this reference is dropped, as that may free it.
    device->ReleaseSharedTextureData(a);
    a->Release();

    // With equal sizes, or in mode 6, m_TexID already serves, so b is given back unused.
    if (m_LightmapFormat == 6 || (m_Width == m_GLWidth && m_Height == m_GLHeight))
        b->Release();
    else
    {
        m_UsesScaledPair = true;
        // The request is reused: usage mode, colour space, texture limit and device carry over
        // from the first upload, and the fields that depend on the image are set again.
        request.textureID = GetTextureID();
        request.data = b->GetData();
        request.dataSize = b->GetImageSize();
        request.width = b->GetWidth();
        request.height = b->GetHeight();
        request.mipCount = std::min(mipCount, b->GetMipCount());
        request.format = b->GetFormat();
        request.uploadFlags = 1;
        request.paddedCopy = m_Width < b->GetWidth() || m_Height < b->GetHeight();
        (void)UploadTexture2DData(request);
        RegisterTextureID(GetTextureID());
        ApplySamplerSettings(m_TextureSettings, *device, GetTextureID(), GetDimension(), b->GetMipCount() > 1, colorSpace,
                             GetDepthCompareMode(), !IsPowerOfTwoSize(b->GetWidth()) || !IsPowerOfTwoSize(b->GetHeight()));
        device->ReleaseSharedTextureData(b);
        b->Release();
    }
    device->SetTextureName(m_TexID, GetName());
    // This comes last because b may have been made from the block. Afterwards a new upload depends
    // on reading the texture from its file again.
    if (!m_IsReadable)
    {
        m_TexData->Release();
        m_TexData = nullptr;
    }
}

void Texture2D::ApplySettings()
{
    GfxDevice* device = GetFrontGfxDevicePointer();
    if (device == nullptr)
        return;
    // Works on a copy, so a filter lowered for this device is not stored and the chosen one
    // returns when the format or device allows it. Both ids of a scaled pair get the same result.
    GLTextureSettings settings = m_TextureSettings;
    RestrictFilterForTextureFormat(settings, GetEffectiveFormat());
    ApplySamplerSettings(settings, *device, m_TexID, GetDimension(), HasMipMap(), GetActiveTextureColorSpace(), GetDepthCompareMode(),
                         !m_PowerOfTwo);
    if (m_UsesScaledPair)
        ApplySamplerSettings(settings, *device, GetTextureID(), GetDimension(), HasMipMap(), GetActiveTextureColorSpace(),
                             GetDepthCompareMode(), !m_PowerOfTwo);
}

void Texture2D::RebuildMipMap()
{
    // Either sign is enough to go on: the creation flag or an actual chain of more than one level.
    if ((m_CreationFlags & kMipmapMask) == 0 && !HasMipMap())
        return;
    if (m_TexData == nullptr)
        return;
    if (IsBlockCompressedTextureFormat(m_TexData->GetFormat()))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    UnshareImageData();
    // A block can describe a layout without holding bytes, and then there is nothing to build
    // from.
    if (m_TexData->GetData() == nullptr)
        return;
    // The images are independent, so each one's chain is built from its own first level.
    for (int image = 0; image < m_TexData->GetImageCount(); ++image)
        CreateMipMap(m_TexData->GetData() + m_TexData->GetImageSize() * uint64_t(image), m_TexData->GetWidth(), m_TexData->GetHeight(), 1,
                     m_TexData->GetFormat());
}

void Texture2D::RebuildMipsAndUpload()
{
    RebuildMipMap();
    UploadTexture();
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    // The flags are set before the upload so that UploadTexture drops the block at its end. From
    // then on UnloadFromDevice needs force and UploadToDevice does nothing.
    if (makeNoLongerReadable)
    {
        m_IsReadable = false;
        m_MadeUnreadable = true;
    }
    // Mips cannot be rebuilt for compressed formats, so those go up with the levels they already
    // have.
    if (!IsBlockCompressedTextureFormat(GetEffectiveFormat()) && updateMipmaps)
        RebuildMipsAndUpload();
    else
        UploadImageData();
}

void Texture2D::UnloadFromDevice(bool force)
{
    // After Apply has made the texture unreadable, the device copy may be the last one, so it is
    // given up only when forced.
    if (m_MadeUnreadable && !force)
        return;
    DestroyDeviceTextures();
}

void Texture2D::UploadToDevice()
{
    if (m_MadeUnreadable)
        return;
    // A true result means the block was absent and the reload path was taken; otherwise the block
    // in memory is sent.
    if (!ReloadFromDiskKeepingSettings(m_TexData, m_IsReadable))
        UploadTexture();
}

bool Texture2D::ExtractImage(ImageReference& destination, int blitMode, bool useBestMip, int imageIndex) const
{
    // Pixels are read from memory and not from the device, so a texture that dropped its block
    // after upload ends here.
    if (m_TexData == nullptr)
    {
        ErrorStringObject("Texture is not accessible.", GetInstanceID());
        return false;
    }
    return ::ExtractImage(*m_TexData, destination, blitMode, useBestMip, imageIndex);
}

void Texture2D::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Texture::AwakeAfterLoad(mode);
    if ((mode & 0x20) != 0)
        return;
    // A streamed texture answers true even when its data is missing, so the block is sent just for
    // textures without a stream path.
    if (!UploadFromStreamData() && m_TexData != nullptr)
        UploadTexture();
}

void Texture2D::FillAsyncUploadCommand(AsyncUploadCommand& command, int)
{
    if (m_TextureDimension == 1)
        m_TextureDimension = 2;
    // Replaces bits 14 to 17, which the base filled before the dimension was corrected above.
    command.packed = (command.packed & ~(0xFu << 14)) | (uint32_t(m_TextureDimension & 0xF) << 14);
    const int format = m_TextureFormat;
    const bool crunched = IsCrunchedTextureFormat(format);
    command.format = format;
    command.path = GetFileSystem() != nullptr ? GetFileSystem()->ToAbsolute(m_StreamData.path.c_str()) : m_StreamData.path;
    command.fileOffset = m_StreamData.offset;
    // Crunched data is one file holding every image.
    command.imageCount = crunched ? 1 : std::max(m_ImageCount, 1);
    // For crunched data this is the whole streamed range; for other formats it is the size of one
    // image, to be taken together with imageCount.
    command.dataSize = crunched ? uint64_t(m_StreamData.size) : uint64_t(std::max(m_CompleteImageSize, 0));
    command.SetHasMips(HasMipMap());
    command.width = m_Width;
    command.height = m_Height;
    const int block = GetTextureFormatBlockAlignment(format);
    // The same test as in PrepareUploadImages, made from the stored fields because no block is
    // needed. Crunched data skips it and is sent without conversion.
    if (crunched || (m_Width % block == 0 && m_Height % block == 0 && (m_PowerOfTwo || IsNonPowerOfTwoAllowed())))
    {
        command.flags = uint8_t(command.flags & ~kAsyncUploadConvert);
        // The lower bound of 1 keeps an empty texture from dividing by zero.
        m_TexelSizeX = 1.0f / float(std::max(m_Width, 1));
        m_TexelSizeY = 1.0f / float(std::max(m_Height, 1));
        // Set when the command is filled and not when the upload ends, so that
        // DestroyDeviceTextures deletes the device texture in either case.
        m_Uploaded = true;
        return;
    }
    command.flags = uint8_t(command.flags | kAsyncUploadConvert);
    const bool mips = HasMipMap();
    const int w = RoundToDeviceSize(m_Width, mips, format);
    const int h = RoundToDeviceSize(m_Height, mips, format);
    const int mipCount = mips ? CalculateMipMapCount3D(w, h, 1) : 1;
    // Describes the images that NewDeviceSizeImage would allocate, so the sizes here must follow
    // the same rules as there.
    auto describe = [&](AsyncUploadImage& image, int imageFormat) {
        image.width = w;
        image.height = h;
        image.format = imageFormat;
        image.mipCount = mipCount;
        image.imageCount = command.imageCount;
        image.imageSize = mips ? CalculateMipChainSize(w, h, imageFormat, mipCount) : CalculateImageSize(w, h, imageFormat);
    };
    describe(command.scaledImage, IsBlockCompressedTextureFormat(format) ? kTexFormatRGBA32 : format);
    describe(command.paddedImage, format);
    command.width = w;
    command.height = h;
    // Mode 6 has no second texture; the padded size becomes the device size, as in UploadTexture.
    if (m_LightmapFormat == 6)
    {
        m_GLWidth = w;
        m_GLHeight = h;
        m_TexelSizeX = 1.0f / float(w);
        m_TexelSizeY = 1.0f / float(h);
    }
    else if (w != m_Width || h != m_Height)
    {
        // The flag is set before GetTextureID() is asked for the second id. A 100x60 texture
        // rounded to 128x64 comes this way.
        m_UsesScaledPair = true;
        command.secondTextureID = GetTextureID().id;
        command.flags = uint8_t(command.flags | kAsyncUploadSecondTexture);
    }
    m_Uploaded = true;
}

bool Texture2D::UploadFromStreamData()
{
    if (m_StreamData.path.empty())
        return false;
    // The second id is entered under the same conditions that give a texture a second image: a
    // rounded size and a usage mode other than 6.
    if ((m_GLWidth != m_Width || m_GLHeight != m_Height) && m_LightmapFormat != 6)
        RegisterTextureID(GetTextureID());
    const bool result = Texture::UploadFromStreamData();
    // The device gets its pixels from the stream, so a block made while reading is not kept.
    if (m_TexData != nullptr)
    {
        m_TexData->Release();
        m_TexData = nullptr;
    }
    return result;
}

template<class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    // Reading replaces the block, and the last branch below hands out its bytes directly, so it
    // must not be one that other textures share.
    UnshareImageData();
    transfer.SetVersion(2);
    Texture::Transfer(transfer);

    // Read sizes land in locals first, so the members take them only after they have been checked
    // against one another.
    int32_t width = 0, height = 0, completeImageSize = 0, format = 0, mipCount = 1, imageCount = 0;
    if (!transfer.IsReading() && m_TexData != nullptr)
    {
        width = m_TexData->GetWidth();
        height = m_TexData->GetHeight();
        completeImageSize = (int32_t)m_TexData->GetImageSize();
        format = m_TexData->GetFormat();
        mipCount = m_TexData->GetMipCount();
        imageCount = m_TexData->GetImageCount();
    }
    transfer.Transfer(width, "m_Width", kMetaFlagNotEditable);
    transfer.Transfer(height, "m_Height", kMetaFlagNotEditable);
    transfer.Transfer(completeImageSize, "m_CompleteImageSize", kMetaFlagNotEditable);
    transfer.Transfer(format, "m_TextureFormat", kMetaFlagHidden);
    bool oldMipMap = false;
    bool readOldMipMap = false;
    // Version 1 stored a yes or no instead of a count. The count is derived further down, once
    // width, height and format are known: yes for 256x256 gives 9 levels.
    if (transfer.IsOldVersion(1))
    {
        transfer.Transfer(oldMipMap, "m_MipMap");
        readOldMipMap = true;
    }
    else
        transfer.Transfer(mipCount, "m_MipCount", kMetaFlagNotEditable);
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Align();
    transfer.Transfer(imageCount, "m_ImageCount", kMetaFlagNotEditable);
    transfer.Transfer(m_TextureDimension, "m_TextureDimension", kMetaFlagHidden);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");

    // When writing, this is the size of the block. When reading, the header replaces it with the
    // stored count, which the checks below compare with the sizes.
    uint32_t byteCount = m_TexData != nullptr && m_TexData->HasBytes() ? (uint32_t)m_TexData->GetDataSize() : 0;
    transfer.TransferTypelessDataHeader("image data", byteCount, kMetaFlagHidden);
    bool streamDataRead = false;

    if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer> || std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        if (readOldMipMap)
        {
            const int rw = RoundToDeviceSize(width, true, format), rh = RoundToDeviceSize(height, true, format);
            mipCount = oldMipMap ? CalculateMipMapCount3D(rw, rh, 1) : 1;
        }
        // Runs before the new values are stored, while the members still describe the device
        // textures to be deleted.
        ReleaseImageDataAndDeviceTextures();
        // Without stored bytes the images can only lie in the streamed data, which follows: it is
        // read first (no bytes lie between the two) so that the image count is checked against it.
        if (byteCount == 0)
        {
            transfer.TransferTypelessData(0, nullptr);
            transfer.Align();
            transfer.TransferStreamingInfo("m_StreamData", m_StreamData);
            streamDataRead = true;
        }
        // The stored sizes come from outside: they must describe one another before anything is sized
        // from them. The image size is computed from the mip count and the dimensions only once those
        // are known to be in range.
        const char* problem = nullptr;
        // Declared outside the check because problem may point to it, and its address later tells
        // a bad stream range from the other problems.
        char streamProblem[256] = {};
        uint64_t resourceLength = 0;
        // For example, 4x4 at 4 bytes a pixel with 3 levels must state 64 + 16 + 4 = 84 bytes, and
        // two such images a stored count of 168. Without stored bytes, the same 168 must not
        // exceed the size of the streamed range.
        if ((uint32_t)width > kMaxTextureDimension || (uint32_t)height > kMaxTextureDimension)
            problem = "width or height out of range";
        else if (!IsValidTextureFormat(format))
            problem = "invalid texture format";
        else if (mipCount < 1 || mipCount > CalculateMipMapCount3D(std::max(width, 1), std::max(height, 1), 1) + 1 || imageCount < 0)
            problem = "invalid mip or image count";
        else if (!IsCrunchedTextureFormat(format) && uint64_t(uint32_t(completeImageSize)) != ImageSizeFor(width, height, format, mipCount, true))
            problem = "image size does not match width, height, format and mip count";
        else if (byteCount != 0 && uint64_t(byteCount) != uint64_t(uint32_t(completeImageSize)) * uint64_t(imageCount))
            problem = "stored byte count does not match the image size and count";
        else if (byteCount == 0 && uint64_t(uint32_t(completeImageSize)) * uint64_t(imageCount) > (m_StreamData.path.empty() ? 0 : m_StreamData.size))
            problem = "m_ImageCount: with no stored image bytes the images are more than the streamed data holds";
        else if (streamDataRead && !m_StreamData.path.empty() &&
                 uint64_t(m_StreamData.offset) + uint64_t(m_StreamData.size) > (resourceLength = GetFileLength(m_StreamData.path)))
        {
            // The streamed images are sized (and read) from this range: it must lie in the file.
            std::snprintf(streamProblem, sizeof(streamProblem), "m_StreamData: offset %u and size %u run past the %llu bytes of '%s'",
                          unsigned(m_StreamData.offset), unsigned(m_StreamData.size), static_cast<unsigned long long>(resourceLength),
                          PathToAbsolutePath(m_StreamData.path).c_str());
            problem = streamProblem;
        }
        if (problem != nullptr)
        {
            PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(), "Texture '%s' in file '%s' has damaged data (%s): left without pixel data",
                                 GetName(), FileNameOf(*this).c_str(), problem);
            // The texture's file, or the resource file its streamed range does not fit, is damaged.
            const core::string damage = Format("Texture '%s' has damaged data (%s)", GetName(), problem);
            // The pointer comparison picks the file to blame: the resource file for a bad stream
            // range, otherwise the file the texture was read from.
            NoteDamagedDataFile(PathToAbsolutePath(problem == streamProblem ? m_StreamData.path : FileNameOf(*this)).c_str(), damage.c_str());
            // The stored bytes are passed over even though they are not kept, so that what follows
            // is read from the right place.
            transfer.TransferTypelessData(byteCount, nullptr);
            // Without a path AfterReload queues no upload, so the rejected range is not read.
            if (streamDataRead)
                m_StreamData = StreamingInfo();
            // m_TexData is already null from the release above, so with these zero sizes the
            // texture loads as an empty one.
            m_Width = m_Height = 0;
            m_ImageCount = 0;
            m_CompleteImageSize = 0;
            m_TextureFormat = IsValidTextureFormat(format) ? format : -1;
            m_MipCount = 1;
        }
        else
        {
            m_Width = width;
            m_Height = height;
            m_TextureFormat = format;
            m_CompleteImageSize = completeImageSize;
            m_ImageCount = imageCount;
            // The device size is derived again rather than stored, as it depends on the
            // capabilities of the running device.
            m_GLWidth = RoundToDeviceSize(width, mipCount > 1, format);
            m_GLHeight = RoundToDeviceSize(height, mipCount > 1, format);
            m_MipCount = mipCount;
            // A texture of no images keeps its sizes but holds no pixels (nothing to read, upload
            // or stream): its block is left without bytes rather than sized for an image it lacks.
            const bool allocate = imageCount > 0 && (byteCount != 0 || IsReadable());
            if (imageCount == 0 && !IsCrunchedTextureFormat(format))
                m_StreamData = StreamingInfo();
            m_TexData = NewSharedTextureData(BlockLabel(), width, height, format, uint64_t(uint32_t(completeImageSize)), imageCount, mipCount,
                                             allocate, false);
            m_TexelSizeX = 1.0f / float(std::max(m_GLWidth, 1));
            m_TexelSizeY = 1.0f / float(std::max(m_GLHeight, 1));
            UpdatePowerOfTwo();
            uint8_t* destination = byteCount != 0 ? m_TexData->GetData() : nullptr;
            transfer.TransferTypelessData(byteCount, destination);
            // The bytes are in the file's order until here; the swap has to come before anything
            // uploads or reads the block.
            if (destination != nullptr && transfer.ConvertEndianess())
                SwapTexturePixelBytes(format, destination, byteCount);
        }
    }
    else if constexpr (std::is_same_v<TransferFunction, StreamWriteTransfer>)
    {
        const uint8_t* bytes = m_TexData != nullptr ? m_TexData->GetData() : nullptr;
        if (bytes != nullptr && byteCount != 0 && transfer.ConvertEndianess())
        {
            // The other byte order stores multi-byte pixels swapped, as the read expects them.
            dynamic_array<uint8_t> swapped(kMemTempAlloc);
            // The swap is done on a temporary copy, so the block in memory keeps the order the
            // running program uses.
            swapped.assign(bytes, bytes + byteCount);
            SwapTexturePixelBytes(m_TexData->GetFormat(), swapped.data(), byteCount);
            transfer.TransferTypelessData(byteCount, swapped.data());
        }
        else
            transfer.TransferTypelessData(byteCount, bytes);
    }
    else
        transfer.TransferTypelessData(byteCount, m_TexData != nullptr ? m_TexData->GetData() : nullptr);
    // A read without stored bytes has already taken this part, and taking it twice would put the
    // reader out of step. All other transfers do it here, which keeps one stored layout.
    if (!streamDataRead)
    {
        transfer.Align();
        transfer.TransferStreamingInfo("m_StreamData", m_StreamData);
    }
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(Texture2D)
VELTO_IMPLEMENT_OBJECT_TRANSFERS(Texture2D)

void SwapTexturePixelBytes(int32_t format, uint8_t* bytes, uint64_t size)
{
    // These formats store a pixel in two bytes, so 12 34 becomes 34 12. Swapping twice restores
    // the input, which lets reading and writing share this function. An odd last byte is left
    // alone, and formats not named here stay unchanged.
    if (format == 2 || format == 7 || format == 13)
    {
        for (uint64_t i = 0; i + 1 < size; i += 2)
            std::swap(bytes[i], bytes[i + 1]);
    }
    else if (format == 6)
    {
        // Four-byte values are reversed as a whole: 01 02 03 04 becomes 04 03 02 01.
        for (uint64_t i = 0; i + 3 < size; i += 4)
        {
            std::swap(bytes[i], bytes[i + 3]);
            std::swap(bytes[i + 1], bytes[i + 2]);
        }
    }
}

void ProvideTextureClassImplementations()
{
    EngineClassImplementation texture;
    // Texture has pure virtual methods and cannot be created itself, so its factory produces
    // nothing while its size and class are still registered.
    texture.factory = &ProduceNothing;
    texture.size = int32_t(sizeof(Texture));
    ProvideEngineClassImplementation(ClassID::Texture, texture);
    EngineClassImplementation texture2D;
    texture2D.factory = &ProduceEngineObject<Texture2D>;
    texture2D.size = int32_t(sizeof(Texture2D));
    ProvideEngineClassImplementation(ClassID::Texture2D, texture2D);
    ProvideLowerResBlitTextureClassImplementation();
    ProvideCubemapClassImplementation();
}

// Answers -1 for null, for types not listed here, and for array or 3D textures whose service is
// not set, so callers must test for it before using the result.
int32_t GetTextureFormatForCopy(const Object* object)
{
    if (object == nullptr)
        return -1;
    const TextureServices& services = GetTextureServices();
    if (object->Is(TYPEOF(Texture2D)))
        return static_cast<const Texture2D*>(object)->GetTextureFormat();
    if (object->Is(TYPEOF(RenderTexture)))
    {
        const int32_t format = services.getRenderTextureFormat != nullptr ? services.getRenderTextureFormat(*object) : -1;
        // -1 is replaced by 5, the same default GetEffectiveFormat uses, so a render texture does
        // not answer -1 even when the service is not set.
        return format == -1 ? 5 : format;
    }
    if (object->Is(TYPEOF(Texture3D)) || object->Is(TYPEOF(Texture2DArray)))
        return services.getStoredTextureFormat != nullptr ? services.getStoredTextureFormat(*object) : -1;
    return -1;
}
