/*
 * Implements the texture that can be drawn into: it holds a description (size, formats, flags),
 * turns it into device surfaces on demand, and binds them as targets. Setters and loading change
 * the description while no surfaces exist; Create checks it against the device's abilities, builds
 * color, resolve and depth surfaces, and DestroySurfaces drops them again. SetActive goes through
 * SetRenderTargetSurfaces to SetRenderTargetsAndViewport, where outgoing anti-aliased targets are
 * resolved before the device switches. Two shared structures support this: a linked list of
 * awakened textures, and a map from surface to owning texture that answers which texture is bound.
 */
#include "Runtime/Graphics/Texture/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "Runtime/GfxDevice/DynamicScaleManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Serialize/ObjectTransfer.h"

namespace
{
    // Indexed by the color format's value, so the order of entries must follow the format
    // numbering. A format added to the count without an entry here would read as 0 bytes.
    const int kRTColorBytesPerPixel[kRenderTextureFormatCount] = {4, 4, 8, 4, 2, 2, 2, 4, 4, 8, 8, 16, 8, 4,
                                                                4, 2, 1, 16, 8, 4, 4, 4, 4, 4, 8, 2, 8, 4};
    const int kRTDepthBytesPerPixel[3] = {0, 2, 4};
    // Indexed by the depth format 0 to 2, like the byte sizes above; Create passes the entry to
    // the sample count test.
    const int kRTDepthGraphicsFormat[3] = {0, 88, 90};

    // A power of two has one bit set, so clearing the lowest bit leaves zero: 64 & 63 is 0, while
    // 96 & 95 is 64. Zero would pass the bit test too, hence the check for v > 0.
    bool IsPowerOfTwoRenderSize(int v) { return v > 0 && (v & (v - 1)) == 0; }

    // Head of an intrusive list: the links live in the textures themselves, and the count is kept
    // beside it so that counting needs no walk.
    RenderTexture* s_RenderTextureListHead = nullptr;
    size_t s_RenderTextureListCount = 0;
    // Borrowed pointers on both sides. Create adds the color and depth surfaces and
    // DestroySurfaces erases them; the resolve surface is not entered.
    std::unordered_map<const RenderSurfaceBase*, RenderTexture*>* s_SurfaceMap = nullptr;

    // True when the device stores format 1 or 3 as a real depth surface. Without that ability the
    // same format takes the color path in Create and costs color bytes in the size estimate.
    bool IsNativeDepthLikeFormat(int format)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        return (format == 3 && caps.hasNativeShadowMapRenderTextures) || (format == 1 && caps.hasNativeDepthRenderTextures);
    }

    bool FormatRendersWithSamples(int graphicsFormat, int samples)
    {
        return GetGraphicsCaps().IsFormatSupported(graphicsFormat, GetSampleCountIndex(samples), 0);
    }
}

// Adds color bytes (times slices or six cube faces, plus mips) and depth bytes for a single
// sample. A 256x256 2D texture of color format 0 with mips and depth format 2 gives 262144 + 87381
// + 262144 = 611669 bytes.
uint64_t EstimateRenderTextureMemorySize(int width, int height, int volumeDepth, int colorFormat, int depthFormat, int dimension, bool mipped)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    uint64_t bytes = 0;
    if (colorFormat >= 0 && colorFormat < kRenderTextureFormatCount && !IsNativeDepthLikeFormat(colorFormat))
        bytes = uint64_t(kRTColorBytesPerPixel[colorFormat]);
    // Negative sizes are raised to 0 before the cast, since a negative int cast to uint64_t would
    // become an enormous number.
    uint64_t color = bytes * uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0));
    if (dimension == 3 || dimension == 5 || dimension == 6)
        color *= uint64_t(std::max(volumeDepth, 0));
    else if (dimension == 4)
        color *= 6;
    // Each mip level has a quarter of the pixels of the one before, and 1/4 + 1/16 + ...
    // approaches 1/3.
    if (mipped && caps.hasMipMappedRenderTextures)
        color += color / 3;
    const uint64_t depth = depthFormat >= 0 && depthFormat < 3 ? uint64_t(kRTDepthBytesPerPixel[depthFormat]) : 0;
    return color + depth * uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0));
}

RenderTexture::RenderTexture(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode)
{
    m_TextureSettings.m_WrapU = 1;
    m_TextureSettings.m_WrapV = 1;
    m_TextureSettings.m_WrapW = 1;
    // The second id is reserved for the object's whole life, though Create attaches it to a
    // surface only when depth can be sampled beside color. The destructor gives it back.
    m_SecondaryTexID = NewTextureID();
}

RenderTexture::~RenderTexture()
{
    FreeTextureID(m_SecondaryTexID);
}

// Surfaces go first, while the object is still whole and Release can look for it among the bound
// targets. The list link must go before the memory does, or ReleaseAll would walk into a dead
// object.
void RenderTexture::CleanupBeforeDelete()
{
    Release();
    UnlinkFromList();
    UnregisterTextureID(m_SecondaryTexID);
    Texture::CleanupBeforeDelete();
}

// Inserts at the head. Unlinking first makes a repeated call harmless: a texture that awakes twice
// is still listed and counted once.
void RenderTexture::LinkIntoList()
{
    UnlinkFromList();
    m_ListNext = s_RenderTextureListHead;
    m_ListPrevious = nullptr;
    if (s_RenderTextureListHead != nullptr)
        s_RenderTextureListHead->m_ListPrevious = this;
    s_RenderTextureListHead = this;
    m_Linked = true;
    ++s_RenderTextureListCount;
}

// Does nothing for a texture that is not linked, so the count stays right. A texture without a
// predecessor is the head, and the head then moves to its successor.
void RenderTexture::UnlinkFromList()
{
    if (!m_Linked)
        return;
    if (m_ListPrevious != nullptr)
        m_ListPrevious->m_ListNext = m_ListNext;
    else
        s_RenderTextureListHead = m_ListNext;
    if (m_ListNext != nullptr)
        m_ListNext->m_ListPrevious = m_ListPrevious;
    m_ListNext = m_ListPrevious = nullptr;
    m_Linked = false;
    --s_RenderTextureListCount;
}

size_t RenderTexture::CountRenderTextures() { return s_RenderTextureListCount; }

// Brings loaded values into a usable range before anything reads them: sizes and slices at least
// 1, samples from 1 to 32. Texel size and mip count come last because they depend on the corrected
// size and mip flag.
void RenderTexture::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Texture::AwakeAfterLoad(mode);
    m_Width = std::max(m_Width, 1);
    m_Height = std::max(m_Height, 1);
    m_VolumeDepth = std::max(m_VolumeDepth, 1);
    m_AntiAliasing = std::clamp(m_AntiAliasing, 1, 32);
    // Depth-like formats lose their mip flag here, whatever the file says, and get the same wrap
    // mode as a new texture.
    if (IsDepthLikeFormat())
    {
        m_Flags &= ~uint32_t(kRTMipMap);
        m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = 1;
    }
    // Cube faces are square, so the width wins: a loaded 256x128 cube becomes 256x256.
    if (m_Dimension == 4)
        m_Height = m_Width;
    LinkIntoList();
    UpdateTexelSizeAndMipCount();
}

// The estimate covers one sample per pixel, so it is multiplied by the requested sample count; 4
// samples make the 611669 bytes of a single-sample texture 2446676.
size_t RenderTexture::GetAdditionalMemorySize() const
{
    return size_t(EstimateRenderTextureMemorySize(m_Width, m_Height, m_VolumeDepth, m_ColorFormat, m_DepthFormat, m_Dimension, HasMipMap()) *
                  uint64_t(std::max(m_AntiAliasing, 1)));
}

// The mode is a bit mask: bit 1 concerns color and bit 2 depth. The bit that counts is the one for
// the surface that holds this texture's data.
bool RenderTexture::IsMemoryless() const
{
    return IsDepthLikeFormat() ? (m_MemorylessMode & 2) != 0 : (m_MemorylessMode & 1) != 0;
}

// Layers of data: the slice count for dimensions 3, 5 and 6, six faces for a cube, otherwise 1.
int RenderTexture::GetDataDepth() const
{
    if (m_Dimension == 3 || m_Dimension == 5 || m_Dimension == 6)
        return m_VolumeDepth;
    return m_Dimension == 4 ? 6 : 1;
}

// The sRGB flag is a wish. It takes effect only in active color space 1, and not when the format
// is the device's default HDR format; without a device, format 2 stands in for that default.
bool RenderTexture::GetSRGBReadWrite() const
{
    if ((m_Flags & kRTSRGB) == 0 || GetActiveColorSpace() != 1)
        return false;
    GfxDevice* device = GetFrontGfxDevicePointer();
    const int hdr = device != nullptr ? device->GetDefaultHDRRenderTextureFormat() : 2;
    return m_ColorFormat != hdr;
}

// Must run after each change of size or mip flag. A zero width or height leaves the old texel size
// in place, which avoids a division by zero, and the mip count is then 1.
void RenderTexture::UpdateTexelSizeAndMipCount()
{
    m_MipCount = 1;
    if (m_Width != 0 && m_Height != 0)
    {
        m_TexelSizeX = 1.0f / float(m_Width);
        m_TexelSizeY = 1.0f / float(m_Height);
        if (GetMipMap())
            m_MipCount = CalculateMipMapCount3D(m_Width, m_Height, 1);
    }
}

// The settings are corrected even without a device, so the stored values are already right when
// one appears. When depth is sampled through its own id, that id gets the same sampler settings as
// the main one.
void RenderTexture::ApplySettings()
{
    GfxDevice* device = GetFrontGfxDevicePointer();
    if (IsDepthLikeFormat() || m_DepthIsTexture || (m_Flags & kRTNoAniso) != 0)
        m_TextureSettings.m_Aniso = 0;
    RestrictFilterForRenderTextureFormat(m_TextureSettings, m_ColorFormat);
    if (device == nullptr)
        return;
    const bool npot = !(IsPowerOfTwoRenderSize(m_Width) && IsPowerOfTwoRenderSize(m_Height));
    ApplySamplerSettings(m_TextureSettings, *device, m_TexID, GetDimension(), HasMipMap(), GetActiveTextureColorSpace(), m_DepthCompareMode, npot);
    if (m_DepthIsTexture)
        ApplySamplerSettings(m_TextureSettings, *device, m_SecondaryTexID, GetDimension(), HasMipMap(), GetActiveTextureColorSpace(), m_DepthCompareMode,
                             npot);
}

// Validates the description, adapts what the device can't do exactly, then builds the surfaces.
// Calling it on a created texture returns true at once. Refusals log an error and return false,
// apart from a missing device, which is silent.
bool RenderTexture::Create()
{
    if (IsCreated())
        return true;
    const int id = GetInstanceID();
    GfxDevice* device = GetFrontGfxDevicePointer();
    if (device == nullptr)
        return false;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (m_Width < 1 || m_Height < 1)
    {
        ErrorStringObject("RenderTexture.Create failed: width & height must be larger than 0", id);
        return false;
    }
    if (m_Dimension == 4 && (!IsPowerOfTwoRenderSize(m_Width) || !IsPowerOfTwoRenderSize(m_Height) || m_Width != m_Height))
    {
        ErrorStringObject("RenderTexture.Create failed: cube maps must be power of two and width must match height", id);
        return false;
    }
    // Oversized power-of-two textures are halved until they fit: with a limit of 4096, 8192x4096
    // becomes 4096x2048. Sizes that are not powers of two are refused instead.
    while (m_Width > caps.maxRenderTextureSize || m_Height > caps.maxRenderTextureSize)
    {
        if (!IsPowerOfTwoRenderSize(m_Width) || !IsPowerOfTwoRenderSize(m_Height))
        {
            ErrorStringObject("RenderTexture.Create failed: requested size is too large.", id);
            return false;
        }
        // Halving never goes below 4, so a limit of 3 or less could not be reached and the loop
        // would not end.
        if (caps.maxRenderTextureSize <= 3)
        {
            PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, id, "RenderTexture.Create failed: maxRenderTextureSize(%d) is too small", caps.maxRenderTextureSize);
            return false;
        }
        m_Width = std::max(m_Width / 2, 4);
        m_Height = std::max(m_Height / 2, 4);
    }
    // A file or a pool descriptor can bring any number: refuse it before reading a format table.
    if (m_ColorFormat < 0 || m_ColorFormat >= kRenderTextureFormatCount)
    {
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, id, "RenderTexture.Create failed: format unsupported - %d.", m_ColorFormat);
        return false;
    }
    if (m_DepthFormat < 0 || m_DepthFormat > 2)
    {
        ErrorStringObject("Invalid DepthBufferFormat!", id);
        return false;
    }
    // Support is tested on the linear form of the format, before sRGB is decided.
    const int linearFormat = int(GetGraphicsFormatForRenderTexture(m_ColorFormat, false));
    if (!caps.IsFormatSupported(linearFormat, 0, 0))
    {
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, id, "RenderTexture.Create failed: format unsupported - %d.", m_ColorFormat);
        return false;
    }
    if ((m_Flags & kRTRandomWrite) != 0 && caps.hasRandomWrite && !caps.IsFormatSupportedForRandomWrite(linearFormat, 0))
    {
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, id, "RenderTexture.Create failed: format unsupported for random writes - %d.", m_ColorFormat);
        return false;
    }
    // Computed after the loop above, because the final size is the one that decides on mips.
    const bool pot = IsPowerOfTwoRenderSize(m_Width) && IsPowerOfTwoRenderSize(m_Height);
    if (!pot && caps.npotRenderTextureLevel == 0)
    {
        ErrorStringObject("RenderTexture.Create failed: non-power-of-two sizes not supported.", id);
        return false;
    }
    // This asks whether the device stores the format as depth, which is narrower than
    // IsDepthLikeFormat: a depth format without native support is false here and is created as a
    // color surface.
    const bool depthLike = IsNativeDepthLikeFormat(m_ColorFormat);
    if (m_Dimension == 4 && (!caps.hasCubeRenderTextures || (IsDepthLikeFormat() && !caps.hasDepthCubeRenderTextures)))
    {
        ErrorStringObject("RenderTexture.Create failed: cubemap not supported.", id);
        return false;
    }
    if (m_Dimension == 6 && !caps.hasCubeArrayRenderTextures)
    {
        ErrorStringObject("RenderTexture.Create failed: CubeArray textures are not supported.", id);
        return false;
    }
    if (m_Dimension == 5 && !caps.has2DArrayRenderTextures)
    {
        ErrorStringObject("RenderTexture.Create failed: 2DArray textures are not supported.", id);
        return false;
    }
    // A volume needs 3D render textures in any case, and beyond that either 3D render targets or
    // random write as a way to fill it.
    if (m_Dimension == 3 && (!caps.has3DRenderTextures || !(caps.has3DRenderTargets || (m_Flags & kRTRandomWrite) != 0)))
    {
        ErrorStringObject("RenderTexture.Create failed: volume texture not supported.", id);
        return false;
    }
    if ((m_Flags & kRTRandomWrite) != 0 && (m_MemorylessMode & 1) != 0)
    {
        WarningStringObject("RenderTexture.Create: enableRandomWrite and RenderTextureMemoryless.Color are not compatible, excluding "
                            "RenderTextureMemoryles.Color.",
                            id);
        m_MemorylessMode &= ~1;
    }
    // Multisampled color is governed by bit 4, not bit 1. With 4 samples, mode 5 becomes 4 here,
    // and the next test keeps that bit only if the device has memoryless multisampling.
    if ((m_MemorylessMode & 1) != 0 && m_AntiAliasing >= 2)
        m_MemorylessMode &= ~1;
    if ((m_MemorylessMode & 4) != 0 && (m_AntiAliasing < 2 || !caps.hasMemorylessMultisampling))
        m_MemorylessMode &= ~4;
    // A native depth texture keeps its data in the depth surface, so it can't do without a depth
    // format.
    if (depthLike && m_DepthFormat == 0)
    {
        WarningStringObject("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. Changing to a 16 bit depth buffer.", id);
        m_DepthFormat = 1;
    }
    // Sizes that are not powers of two get mips only at support level 2. The local holds what is
    // really granted; the flag in the object is brought in line after the surfaces exist.
    bool mips = GetMipMap() && caps.hasMipMappedRenderTextures && !(m_Dimension == 3 && caps.forbidsMipsOn3DRenderTextures) &&
                (pot || caps.npotRenderTextureLevel == 2);
    // Formats 9 and 7 are placeholders for the device's default HDR and default format. Only the
    // local is replaced, so m_ColorFormat and the descriptor read from it stay as they were.
    int surfaceFormat = m_ColorFormat;
    if (surfaceFormat == 9)
        surfaceFormat = device->GetDefaultHDRRenderTextureFormat();
    else if (surfaceFormat == 7)
        surfaceFormat = device->GetDefaultRenderTextureFormat();

    const bool sRGB = GetSRGBReadWrite();
    int samples = std::clamp(m_AntiAliasing, 1, 32);
    const bool hasDepth = m_DepthFormat != 0;
    if (hasDepth)
    {
        // With a depth buffer, multisampling is kept for 2D textures, and for 2D arrays where the
        // device allows it; other dimensions fall back to one sample.
        const bool dimensionMultisamples = m_Dimension == 2 || (m_Dimension == 5 && caps.hasMultisampled2DArrays);
        if (!caps.hasRenderTextureMultisampling || !dimensionMultisamples)
            samples = 1;
        else
        {
            const int colorFormat = int(GetGraphicsFormatForRenderTexture(surfaceFormat, sRGB));
            int accepted = 1;
            // Halves the count until depth and color both accept it. If 8 is asked for and depth
            // takes at most 4, the loop tries 8, then 4, and settles on 4; if nothing fits, the
            // result is 1.
            for (int count = samples; count > 1; count /= 2)
            {
                if (FormatRendersWithSamples(kRTDepthGraphicsFormat[m_DepthFormat], count) && FormatRendersWithSamples(colorFormat, count))
                {
                    accepted = count;
                    break;
                }
            }
            samples = accepted;
        }
    }
    const bool multisampled = samples > 1;
    // A multisampled surface is created without mips, so a request for both gives up the mips.
    if (multisampled)
        mips = false;
    // True when the multisampled color surface carries the texture id itself. Otherwise a separate
    // single-sample surface carries it and has to be filled by a resolve.
    const bool direct = m_BindMS != 0 || (m_Dimension == 2 && caps.resolvesMultisampled2D) || (m_Dimension == 5 && caps.resolvesMultisampled2DArrays);

    // The main id goes to the surface that is to be sampled: depth for native depth formats, the
    // color surface when it is single-sample or direct, and the resolve surface otherwise. An id
    // left at 0 means that no texture is attached.
    TextureID colorID, resolveID, depthID;
    m_DepthIsTexture = false;
    if (depthLike)
    {
        if (m_BindMS != 0 || !multisampled || (m_Flags & kRTSampleableDepthMSAA) != 0)
            depthID = m_TexID;
    }
    else
    {
        if (!multisampled || direct)
            colorID = m_TexID;
        else
            resolveID = m_TexID;
        // Depth gets the second id when the device can sample it: in 2D without multisampling, and
        // in 2D arrays also when multisampled, if color is direct and the texture is for stereo.
        // kRTForceDepthTexture skips these conditions.
        const bool sampleable = hasDepth && caps.hasSampleableDepthTextures &&
                                ((m_Dimension == 2 && !multisampled) || (m_Dimension == 5 && (!multisampled || (direct && m_StereoUsage != 0))));
        if (sampleable || (m_Flags & kRTForceDepthTexture) != 0)
        {
            depthID = m_SecondaryTexID;
            m_DepthIsTexture = true;
        }
    }

    // These bits are the device's own layout and not that of m_Flags, so each one is translated by
    // hand.
    int colorFlags = 0;
    if (mips)
        colorFlags |= 0x0002;
    if (sRGB)
        colorFlags |= 0x0004;
    if ((m_Flags & kRTRandomWrite) != 0)
        colorFlags |= 0x0010;
    // A native depth texture still gets a color surface, marked with this bit, because creation
    // counts as failed unless both color and depth surfaces exist.
    if (depthLike || (colorID.id == 0 && !multisampled))
        colorFlags |= 0x0040;
    if ((m_Flags & kRTGenerateMips) != 0)
        colorFlags |= 0x0080;
    const bool dynamicScale = (m_Flags & kRTDynamicScale) != 0 && caps.hasDynamicResolution;
    if (dynamicScale)
        colorFlags |= 0x0100;
    if (m_StereoUsage != 0)
        colorFlags |= 0x0200;
    // The mask 5 covers bits 1 and 4, plain and multisampled memoryless color; depth has its own
    // bit and is handled below.
    if ((m_MemorylessMode & 5) != 0)
        colorFlags |= 0x2000;
    if (m_BindMS != 0)
        colorFlags |= 0x4000;
    // The sense is reversed here: the device bit is set when the texture does not allow flipping.
    if ((m_Flags & kRTAllowFlip) == 0)
        colorFlags |= 0x8000;

    int depthFlags = 0;
    // Format 3 starts with compare mode 0, so a mode taken from a descriptor doesn't outlast
    // creation. SetDepthCompareMode can change it afterwards.
    if (m_ColorFormat == 3)
    {
        depthFlags |= 0x0008;
        m_DepthCompareMode = 0;
    }
    if ((m_Flags & kRTDepthOption) != 0)
        depthFlags |= 0x0020;
    // Two cases without a depth format: with no texture id either, both bits are set; with a depth
    // texture forced by the flag, the id exists and only 0x1000 is set.
    if (depthID.id == 0 && !hasDepth)
        depthFlags |= 0x0040 | 0x1000;
    else if (!hasDepth)
        depthFlags |= 0x1000;
    if (dynamicScale)
        depthFlags |= 0x0100;
    if (m_StereoUsage != 0)
        depthFlags |= 0x0200;
    if ((m_MemorylessMode & 2) != 0)
        depthFlags |= 0x2000;
    // Remembered in the object because the depth surface can stay multisampled for sampling even
    // when color is resolved: that happens when a depth texture is forced on a multisampled
    // target.
    m_DepthBoundMultisampled = m_BindMS != 0 || (multisampled && (m_Flags & kRTForceDepthTexture) != 0);
    if (m_DepthBoundMultisampled)
        depthFlags |= 0x4000;
    if ((m_Flags & kRTAllowFlip) == 0)
        depthFlags |= 0x8000;

    m_ColorSurface = device->CreateRenderColorSurface(colorID, m_Width, m_Height, samples, m_VolumeDepth, m_Dimension, surfaceFormat, colorFlags);
    // The resolve surface matches the color surface except for its single sample and its texture
    // id. kRTNoResolve leaves it out, and ResolveAntiAliasedSurface then does nothing.
    if (multisampled && !direct && (m_Flags & kRTNoResolve) == 0)
        m_ResolvedColorSurface = device->CreateRenderColorSurface(resolveID, m_Width, m_Height, 1, m_VolumeDepth, m_Dimension, surfaceFormat, colorFlags);
    m_DepthSurface = device->CreateRenderDepthSurface(depthID, m_Width, m_Height, samples, m_VolumeDepth, m_Dimension, m_DepthFormat, depthFlags);
    if (m_ColorSurface == nullptr || m_DepthSurface == nullptr)
    {
        ErrorStringObject("RenderTexture.Create failed", id);
        DestroySurfaces();
        return false;
    }

    // From here on creation has succeeded. Size, ids, names and map entries are recorded only now,
    // so that a failed attempt leaves none of them behind.
    m_RegisteredMemorySize = GetAdditionalMemorySize();
    RegisterTextureID(m_TexID);
    if (m_DepthIsTexture)
        RegisterTextureID(m_SecondaryTexID);
    device->SetRenderSurfaceName(m_ColorSurface, GetName());
    device->SetRenderSurfaceName(m_DepthSurface, GetName());
    // Without the map the texture can still be drawn into, but GetActive can't find it.
    // InitializeSurfaceMap therefore has to run before textures are created.
    if (s_SurfaceMap != nullptr)
    {
        (*s_SurfaceMap)[m_ColorSurface] = this;
        (*s_SurfaceMap)[m_DepthSurface] = this;
    }
    SetStoredColorSpaceNoDirtyNoApply(sRGB ? 1 : 0);
    // If mips were not granted, the flag is cleared so that GenerateMips refuses instead of
    // working on a surface without them. This comes before the mip count is worked out again.
    if (!mips)
        m_Flags &= ~uint32_t(kRTMipMap);
    UpdateTexelSizeAndMipCount();
    ApplySettings();
    return true;
}

// Returns a texture that is ready for binding, creating it if necessary, or null. SetActive relies
// on this: a texture that can't be created turns into a null surface, and so into the back buffer.
RenderTexture* RenderTexture::EnsureCreated(RenderTexture* texture)
{
    if (texture == nullptr)
        return nullptr;
    if (!texture->IsCreated() && !texture->Create())
        return nullptr;
    return texture->IsCreated() ? texture : nullptr;
}

void RenderTexture::DestroySurfaces()
{
    if (!IsCreated())
        return;
    // The surface pointers are the keys, so the entries must go before the pointers are cleared. A
    // stale entry could later match a new surface at the same address.
    if (s_SurfaceMap != nullptr)
    {
        s_SurfaceMap->erase(m_ColorSurface);
        s_SurfaceMap->erase(m_DepthSurface);
    }
    m_RegisteredMemorySize = 0;
    GfxDevice* device = GetFrontGfxDevicePointer();
    // Holds the addresses of the members, so the loop can destroy each surface and null the member
    // itself. Without a device the pointers are just cleared.
    RenderSurfaceBase** surfaces[3] = {&m_ColorSurface, &m_ResolvedColorSurface, &m_DepthSurface};
    for (RenderSurfaceBase** surface : surfaces)
    {
        if (*surface != nullptr && device != nullptr)
            device->DestroyRenderSurface(*surface);
        *surface = nullptr;
    }
}

// Unbinds the texture first if the device still uses one of its surfaces, so that no destroyed
// surface stays a target. The description survives, and a later Create can build the surfaces
// again.
void RenderTexture::Release()
{
    GfxDevice* device = GetFrontGfxDevicePointer();
    if (device != nullptr && IsCreated())
    {
        bool warned = false;
        if (GetActive(0) == this)
        {
            WarningStringObject("Releasing render texture that is set to be RenderTexture.active!", GetInstanceID());
            warned = true;
        }
        // Looks through the eight color slots, then depth, and stops at the first hit so that one
        // release gives at most one warning.
        for (int i = 0; i < 8 && !warned; ++i)
        {
            RenderSurfaceBase* active = device->GetActiveRenderColorSurface(i);
            if (active != nullptr && (active == m_ColorSurface || active == m_ResolvedColorSurface || active == m_DepthSurface))
            {
                WarningStringObject("Releasing render texture that has a target bound as an active color surface!", GetInstanceID());
                warned = true;
            }
        }
        if (!warned && m_DepthSurface != nullptr && device->GetActiveRenderDepthSurface() == m_DepthSurface)
        {
            WarningStringObject("Releasing render texture that has a target bound as an active depth surface!", GetInstanceID());
            warned = true;
        }
        // Binding a null texture puts the back buffer in place before the surfaces are destroyed.
        if (warned)
            SetActive(nullptr, 0, -1, 0, 0);
    }
    DestroySurfaces();
}

// The back buffer is bound first, so the textures aren't released while active. Release doesn't
// unlink, so m_ListNext is still good after each call.
void RenderTexture::ReleaseAll()
{
    SetActive(nullptr, 0, -1, 0, 0);
    for (RenderTexture* texture = s_RenderTextureListHead; texture != nullptr; texture = texture->m_ListNext)
        texture->Release();
}

// Binds one texture as the sole color target together with its depth; null means the back buffer.
// The mip level counts only for a texture with mips, otherwise level 0 is used.
bool RenderTexture::SetActive(RenderTexture* texture, int mipLevel, int cubeFace, int depthSlice, uint32_t flags)
{
    GfxDevice* device = GetFrontGfxDevicePointer();
    if (device == nullptr)
        return false;
    RenderTexture* created = EnsureCreated(texture);
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    int mip = 0;
    if (created != nullptr)
    {
        color = created->m_ColorSurface;
        depth = created->m_DepthSurface;
        mip = created->HasMipMap() ? mipLevel : 0;
    }
    // Null surfaces stand for the back buffer's.
    return SetRenderTargetSurfaces(1, &color, depth, &created, mip, cubeFace, depthSlice, flags);
}

namespace
{
    // A binding takes the surface's one-shot load and store actions; they apply to it alone.
    void ConsumeSurfaceActions(RenderSurfaceBase& surface)
    {
        // A surface with keepActions set holds its actions for later bindings as well; others fall
        // back to 0 after one use.
        if (surface.keepActions != 0)
            return;
        surface.loadAction = 0;
        surface.storeAction = 0;
    }

    // The back buffer and a missing surface have level 0 alone.
    int HighestMipLevel(const RenderSurfaceBase* color)
    {
        if (color == nullptr || color->isBackBuffer != 0)
            return 0;
        return CalculateMipMapCount3D(color->width, color->height, 1) - 1;
    }

    // Rounds the edges, not the size, so that neighboring rectangles meet without gap or overlap.
    // With x 10.4 and width 20.3 the edges are 10 and 31, which gives a width of 21.
    RectInt RoundRect(float x, float y, float width, float height)
    {
        const int left = int(std::floor(x + 0.5f));
        const int bottom = int(std::floor(y + 0.5f));
        return RectInt{left, bottom, int(std::floor(x + width + 0.5f)) - left, int(std::floor(y + height + 0.5f)) - bottom};
    }
}

// Gathers surfaces and their load and store actions into one setup and passes it on. A count
// outside 0 to kMaxColorRenderTargets is refused; a count of 0 is a depth-only binding.
bool RenderTexture::SetRenderTargetSurfaces(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, RenderTexture* const* textures, int mipLevel,
                                            int cubeFace, int depthSlice, uint32_t flags)
{
    GfxDevice* device = GetFrontGfxDevicePointer();
    if (device == nullptr || count < 0 || count > kMaxColorRenderTargets)
        return false;
    RenderTargetSetup setup;
    setup.colorCount = count;
    for (int i = 0; i < count; ++i)
    {
        // A null slot means the back buffer's color surface, so a caller need not know that
        // surface.
        RenderSurfaceBase* surface = colors != nullptr && colors[i] != nullptr ? colors[i] : device->GetBackBufferColorSurface();
        setup.color[i] = surface;
        if (surface == nullptr)
            continue;
        // Actions are read before ConsumeSurfaceActions resets them. A caller that doesn't need
        // the old color gets load action 2 whatever the surface says, and the surface's own action
        // is used up all the same.
        setup.colorLoadAction[i] = (flags & kTargetColorNotNeeded) != 0 ? 2 : surface->loadAction;
        setup.colorStoreAction[i] = surface->storeAction;
        ConsumeSurfaceActions(*surface);
    }
    setup.depth = depth != nullptr ? depth : device->GetBackBufferDepthSurface();
    if (setup.depth != nullptr)
    {
        setup.depthLoadAction = (flags & kTargetDepthNotNeeded) != 0 ? 2 : setup.depth->loadAction;
        setup.depthStoreAction = setup.depth->storeAction;
        ConsumeSurfaceActions(*setup.depth);
    }
    // The level is limited by the first color target; with no color target it becomes 0.
    setup.mipLevel = std::clamp(mipLevel, 0, std::max(HighestMipLevel(count > 0 ? setup.color[0] : nullptr), 0));
    setup.cubemapFace = cubeFace;
    setup.depthSlice = depthSlice;
    // The two not-needed flags and the resolve flag are mapped to device bits, while the bits in
    // 0x30 pass through unchanged. Of these, 0x20 turns off the resolve step in
    // SetRenderTargetsAndViewport.
    setup.flags = ((flags & kTargetColorNotNeeded) ? 0x01u : 0u) | ((flags & kTargetDepthNotNeeded) ? 0x02u : 0u) |
                  ((flags & kTargetResolveStaying) ? 0x08u : 0u) | (flags & 0x30u);
    return SetRenderTargetsAndViewport(setup, textures, count, flags);
}

// Works in a fixed order: resolve the old targets, switch, set the viewport, then choose the
// projection's orientation. The textures array only serves this last step, through its first
// entry.
bool RenderTexture::SetRenderTargetsAndViewport(const RenderTargetSetup& setup, RenderTexture* const* textures, int textureCount, uint32_t flags)
{
    GfxDevice* device = GetFrontGfxDevicePointer();
    if (device == nullptr)
        return false;
    // Anti-aliased textures that stop being targets (or are asked to) resolve into their single-sample surface.
    if ((setup.flags & 0x20u) == 0)
    {
        const int active = device->GetActiveRenderTargetCount();
        for (int i = 0; i < active && i < kMaxColorRenderTargets; ++i)
        {
            RenderSurfaceBase* surface = device->GetActiveRenderColorSurface(i);
            // A surface that is also in the new setup is still being drawn into, so it is skipped
            // unless bit 0x08 asks for its resolve.
            const bool stays = std::find(setup.color, setup.color + setup.colorCount, surface) != setup.color + setup.colorCount;
            if (stays && (setup.flags & 0x08u) == 0)
                continue;
            // GetActive asks the device for its current targets, so this loop has to finish before
            // SetRenderTargets replaces them.
            RenderTexture* bound = GetActive(i);
            if (bound != nullptr && bound->m_AntiAliasing >= 2 && (bound->m_Flags & kRTNoResolve) == 0 && bound->m_BindMS == 0)
                bound->ResolveAntiAliasedSurface();
        }
    }
    device->SetRenderTargets(setup);

    // A depth-only binding takes its size from the depth surface.
    const RenderSurfaceBase* color0 = setup.colorCount > 0 ? setup.color[0] : setup.depth;
    int width = 1, height = 1;
    bool back = true;
    if (color0 != nullptr)
    {
        // Each mip level halves the size, with a minimum of 1: width 1024 at level 3 gives 128,
        // and width 4 at level 3 gives 1 instead of 0.
        width = std::max(color0->width >> setup.mipLevel, 1);
        height = std::max(color0->height >> setup.mipLevel, 1);
        back = color0->isBackBuffer != 0;
        // The surface keeps its full size, while drawing covers only the scaled part, so the
        // viewport has to shrink with the current scale.
        if ((color0->flags & kSurfaceDynamicScale) != 0)
        {
            const DynamicScaleManager& scale = GetDynamicScaleManager();
            width = scale.ScaleWidth(width);
            height = scale.ScaleHeight(height);
        }
    }
    RenderTexture* first = textureCount > 0 && textures != nullptr ? textures[0] : nullptr;
    if ((flags & kTargetKeepViewport) == 0)
    {
        // Without a VR device no stereo rendering mode is ever set, so only the plain cases arise.
        RectInt viewport{0, 0, width, height};
        float pixelRect[4] = {0, 0, 0, 0};
        float normalizedRect[4] = {0, 0, 1, 1};
        // The camera's rectangle matters only for the back buffer. A texture is covered from its
        // corner at its own size.
        bool (*camera)(float*, float*) = GetTextureServices().getRenderingCamera;
        if (back)
        {
            if (camera != nullptr && camera(pixelRect, normalizedRect))
                viewport = RoundRect(pixelRect[0], pixelRect[1], pixelRect[2], pixelRect[3]);
            else
            {
                // The screen's size; without a screen (tests, no display yet) the back buffer's own.
                int screenWidth = 0, screenHeight = 0;
                if (void (*screen)(int&, int&) = GetTextureServices().getScreenSize)
                    screen(screenWidth, screenHeight);
                if (screenWidth > 0 && screenHeight > 0)
                    viewport = RectInt{0, 0, screenWidth, screenHeight};
                else if (color0 == nullptr || color0->width <= 0 || color0->height <= 0)
                    viewport = RectInt{0, 0, 0, 0};
            }
        }
        // Nothing is known of a size to draw into: the viewport stays as it is.
        if (viewport.width > 0 || viewport.height > 0)
            device->SetViewport(viewport);
    }
    // Projection is inverted only for a texture that allows flipping, on a device that needs it;
    // the back buffer is drawn upright.
    device->SetInvertProjectionMatrix(!back && first != nullptr && first->UsesFlippedProjection());
    return true;
}

// Falls back to the owner of the bound depth surface when the color slot has no known texture. An
// empty slot 3 can thus still return the texture whose depth is bound.
RenderTexture* RenderTexture::GetActive(int index)
{
    GfxDevice* device = GetFrontGfxDevicePointer();
    if (device == nullptr)
        return nullptr;
    RenderTexture* texture = FindRenderTextureBySurface(device->GetActiveRenderColorSurface(index));
    return texture != nullptr ? texture : FindRenderTextureBySurface(device->GetActiveRenderDepthSurface());
}

// Trims a rectangle that starts before the texture: x -10 with width 50 becomes x 0 with width 40.
// The sizes are worked out first because they need the negative offsets that the next lines
// remove.
bool RenderTexture::ClampGrabRect(int& x, int& y, int& width, int& height) const
{
    width = std::min(m_Width, width + std::min(x, 0));
    height = std::min(m_Height, height + std::min(y, 0));
    x = std::max(x, 0);
    y = std::max(y, 0);
    // A rectangle left of or below the texture leaves no pixel: the device's read-back would be sized from it.
    return width >= 1 && height >= 1;
}

void GrabIntoSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width, int height)
{
    GfxDevice* device = GetFrontGfxDevicePointer();
    if (device == nullptr || color == nullptr)
        return;
    device->GrabIntoRenderTexture(color, depth, x, y, width, height);
    device->AddGrabStat();
}

// The result of Create can be ignored, because a failure leaves the surfaces null and the test
// below returns. With anti-aliasing the pixels go to the single-sample resolve surface.
void RenderTexture::GrabFromActiveTarget(int x, int y, int width, int height)
{
    (void)Create();
    RenderSurfaceBase* target = m_AntiAliasing > 1 ? m_ResolvedColorSurface : m_ColorSurface;
    if (target == nullptr || !ClampGrabRect(x, y, width, height))
        return;
    GrabIntoSurface(target, m_DepthSurface, x, y, width, height);
}

// Copies multisampled color into the surface that is sampled. Textures without a resolve surface
// pass through without effect, so callers need not check for one.
void RenderTexture::ResolveAntiAliasedSurface()
{
    GfxDevice* device = GetFrontGfxDevicePointer();
    if (device != nullptr && m_ResolvedColorSurface != nullptr && m_ColorSurface != nullptr)
        device->ResolveColorSurface(m_ColorSurface, m_ResolvedColorSurface);
}

// Meant for textures that have mips but don't generate them automatically. Create clears the mip
// flag when the device grants none, so such a texture ends at the second test.
void RenderTexture::GenerateMips()
{
    if (m_ColorSurface == nullptr)
    {
        ErrorStringObject("RenderTexture.GenerateMips failed: render texture is not rendered into yet, or does not have a color surface.", GetInstanceID());
        return;
    }
    if ((m_Flags & kRTMipMap) == 0)
    {
        ErrorStringObject("RenderTexture.GenerateMips failed: render texture does not have mip maps (set useMipMap to true).", GetInstanceID());
        return;
    }
    if ((m_Flags & kRTGenerateMips) != 0)
    {
        ErrorStringObject("RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated automatically (set autoGenerateMips to false to "
                          "disable that behavior).",
                          GetInstanceID());
        return;
    }
    if (GfxDevice* device = GetFrontGfxDevicePointer())
        device->GenerateMips(m_ColorSurface);
}

// A null texture stands for the back buffer. Discarding color includes the resolve surface, since
// it holds a copy of the same contents.
void RenderTexture::DiscardSurfaceContents(RenderTexture* texture, bool color, bool depth)
{
    GfxDevice* device = GetFrontGfxDevicePointer();
    if (device == nullptr)
        return;
    RenderSurfaceBase* colorSurface = texture != nullptr ? texture->m_ColorSurface : device->GetBackBufferColorSurface();
    RenderSurfaceBase* resolved = texture != nullptr ? texture->m_ResolvedColorSurface : nullptr;
    RenderSurfaceBase* depthSurface = texture != nullptr ? texture->m_DepthSurface : device->GetBackBufferDepthSurface();
    if (color)
    {
        if (colorSurface != nullptr)
            device->DiscardContents(colorSurface);
        if (resolved != nullptr)
            device->DiscardContents(resolved);
    }
    if (depth && depthSurface != nullptr)
        device->DiscardContents(depthSurface);
}

void RenderTexture::DiscardContents() { DiscardContentsSelected(true, true); }

void RenderTexture::DiscardContentsSelected(bool color, bool depth)
{
    if (IsCreated())
        DiscardSurfaceContents(this, color, depth);
}

// Changes only the sign of the vertical texel size, the magnitude stays.
// UpdateTexelSizeAndMipCount writes the value anew, so the sign has to be set again after it.
void RenderTexture::SetVerticalTexelSizeSign(bool positive)
{
    if (GetGraphicsCaps().renderTexturesNeedNoFlip)
        return;
    m_TexelSizeY = positive ? std::fabs(m_TexelSizeY) : -std::fabs(m_TexelSizeY);
}

bool RenderTexture::UsesFlippedProjection() const { return (m_Flags & kRTAllowFlip) != 0 && !GetGraphicsCaps().renderTexturesNeedNoFlip; }

namespace
{
    float DynamicScale(bool width)
    {
        const DynamicScaleManager& scale = GetDynamicScaleManager();
        return width ? scale.GetWidthScale() : scale.GetHeightScale();
    }
}

// Rounds up so that a partly covered pixel column is included: width 1001 at scale 0.5 gives 501.
// Without the flag or the device's support this is the full width.
int RenderTexture::GetScaledWidth() const
{
    if ((m_Flags & kRTDynamicScale) == 0 || !GetGraphicsCaps().hasDynamicResolution)
        return m_Width;
    return int(std::ceil(float(m_Width) * DynamicScale(true)));
}

int RenderTexture::GetScaledHeight() const
{
    if ((m_Flags & kRTDynamicScale) == 0 || !GetGraphicsCaps().hasDynamicResolution)
        return m_Height;
    return int(std::ceil(float(m_Height) * DynamicScale(false)));
}

// Under dynamic scaling the texel size follows the scaled size, not the stored one. copysign
// carries over the sign that SetVerticalTexelSizeSign may have set.
void RenderTexture::GetTexelSize(float& x, float& y) const
{
    x = m_TexelSizeX;
    y = m_TexelSizeY;
    if ((m_Flags & kRTDynamicScale) == 0 || !GetGraphicsCaps().hasDynamicResolution || m_Width == 0 || m_Height == 0)
        return;
    const int width = GetScaledWidth(), height = GetScaledHeight();
    if (width == m_Width && height == m_Height)
        return;
    x = 1.0f / float(std::max(width, 1));
    y = std::copysign(1.0f / float(std::max(height, 1)), m_TexelSizeY);
}

// Gives the same action to the color, resolve and depth surfaces. A texture that isn't created has
// nothing to set, and the value isn't kept for a later Create.
void RenderTexture::SetSurfacesLoadStoreAction(int value)
{
    GfxDevice* device = GetFrontGfxDevicePointer();
    if (device == nullptr || !IsCreated())
        return;
    if (m_ColorSurface != nullptr)
        device->SetColorSurfaceLoadStore(m_ColorSurface, value);
    if (m_ResolvedColorSurface != nullptr)
        device->SetColorSurfaceLoadStore(m_ResolvedColorSurface, value);
    if (m_DepthSurface != nullptr)
        device->SetDepthSurfaceLoadStore(m_DepthSurface, value);
}

// Bits of the mask choose the targets: 0x02 color, 0x04 resolve, 0x08 and 0x10 the depth surface
// with selector 0 or 1. Several bits may be set in one call.
void RenderTexture::SetSurfacesResolveOptions(int mask, int a, int b, int c, float value)
{
    (void)value;
    GfxDevice* device = GetFrontGfxDevicePointer();
    if (device == nullptr || !IsCreated())
        return;
    if ((mask & 0x02) != 0 && m_ColorSurface != nullptr)
        device->SetSurfaceResolveOptions(m_ColorSurface, a, b, c);
    if ((mask & 0x04) != 0 && m_ResolvedColorSurface != nullptr)
        device->SetSurfaceResolveOptions(m_ResolvedColorSurface, a, b, c);
    if ((mask & 0x08) != 0 && m_DepthSurface != nullptr)
        device->SetSurfaceResolveOptionsDepth(m_DepthSurface, 0, a, b, c);
    if ((mask & 0x10) != 0 && m_DepthSurface != nullptr)
        device->SetSurfaceResolveOptionsDepth(m_DepthSurface, 1, a, b, c);
}

// A second call keeps the existing map and its entries.
void RenderTexture::InitializeSurfaceMap()
{
    if (s_SurfaceMap == nullptr)
        s_SurfaceMap = new std::unordered_map<const RenderSurfaceBase*, RenderTexture*>();
}

// The map owns neither surfaces nor textures, so only the table goes. Setting the pointer to null
// makes later lookups return null.
void RenderTexture::CleanupSurfaceMap()
{
    delete s_SurfaceMap;
    s_SurfaceMap = nullptr;
}

// Returns null for the back buffer, since Create enters only surfaces of render textures.
RenderTexture* RenderTexture::FindRenderTextureBySurface(const RenderSurfaceBase* surface)
{
    if (s_SurfaceMap == nullptr || surface == nullptr)
        return nullptr;
    auto found = s_SurfaceMap->find(surface);
    return found != s_SurfaceMap->end() ? found->second : nullptr;
}

// ---- Setters -----------------------------------------------------------------------------------

#define REFUSE_WHEN_CREATED(what)                                                                           \
    if (IsCreated())                                                                                        \
    {                                                                                                       \
        ErrorStringObject("Setting " what " of already created render texture is not supported!", GetInstanceID()); \
        return;                                                                                             \
    }

// Surfaces have a fixed size, so the size can't change while they exist. Release has to come
// first; even setting the same width again on a created texture logs the error.
void RenderTexture::SetWidth(int width)
{
    REFUSE_WHEN_CREATED("width")
    m_Width = width;
    UpdateTexelSizeAndMipCount();
}

void RenderTexture::SetHeight(int height)
{
    REFUSE_WHEN_CREATED("height")
    m_Height = height;
    UpdateTexelSizeAndMipCount();
}

// The comparison comes before the created check, so repeating the current value on a created
// texture is accepted silently.
void RenderTexture::SetAntiAliasing(int samples)
{
    if (samples < 1)
    {
        ErrorStringObject("Invalid antiAliasing value (must be at least 1)", GetInstanceID());
        return;
    }
    if (samples == m_AntiAliasing)
        return;
    REFUSE_WHEN_CREATED("anti-aliasing")
    m_AntiAliasing = samples;
}

void RenderTexture::SetVolumeDepth(int depth)
{
    if (depth == m_VolumeDepth)
        return;
    REFUSE_WHEN_CREATED("volume depth")
    m_VolumeDepth = depth;
}

// Binding the multisampled surface itself is limited to dimension 2, so the dimension has to be
// set first.
void RenderTexture::SetBindTextureMS(bool bind)
{
    if (bind && m_Dimension != 2)
    {
        ErrorStringObject("Invalid operation for this texture type", GetInstanceID());
        return;
    }
    if (int32_t(bind) == m_BindMS)
        return;
    REFUSE_WHEN_CREATED("bind as Texture2DMS")
    m_BindMS = bind ? 1 : 0;
}

// Format 7 is replaced by the device's default at once, or by 0 without a device. Format 9 is
// stored as it is and replaced only inside Create.
void RenderTexture::SetColorFormat(int format)
{
    if (format == 7)
    {
        GfxDevice* device = GetFrontGfxDevicePointer();
        format = device != nullptr ? device->GetDefaultRenderTextureFormat() : 0;
    }
    if (format < 0 || format >= kRenderTextureFormatCount)
    {
        ErrorStringObject("Invalid RenderTextureFormat!", GetInstanceID());
        return;
    }
    REFUSE_WHEN_CREATED("color format")
    m_ColorFormat = format;
    if (IsDepthLikeFormat() || (m_Flags & kRTNoAniso) != 0)
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetDepthFormat(int format)
{
    if (format < 0 || format > 2)
    {
        ErrorStringObject("Invalid DepthBufferFormat!", GetInstanceID());
        return;
    }
    if (format == m_DepthFormat)
        return;
    REFUSE_WHEN_CREATED("depth format")
    m_DepthFormat = format;
}

void RenderTexture::SetDimension(int dimension)
{
    if (dimension < 2 || dimension > 6)
    {
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(), "Setting unsupported RenderTexture dimension %d (only 2D, Cube, 3D, 2DArray, CubeArray are supported)", dimension);
        return;
    }
    if (dimension == m_Dimension)
        return;
    REFUSE_WHEN_CREATED("dimension")
    m_Dimension = dimension;
}

// An unsupported request for mips simply turns them off, without an error. The outcome depends on
// the dimension, since some devices forbid mips on 3D textures.
void RenderTexture::SetMipMap(bool mipMap)
{
    REFUSE_WHEN_CREATED("mipmap mode")
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool effective = mipMap && caps.hasMipMappedRenderTextures && !(m_Dimension == 3 && caps.forbidsMipsOn3DRenderTextures);
    m_Flags = effective ? (m_Flags | kRTMipMap) : (m_Flags & ~uint32_t(kRTMipMap));
    UpdateTexelSizeAndMipCount();
}

namespace
{
    // Sets or clears one bit and leaves the others alone; the result tells whether the word
    // changed.
    bool SetRenderTextureFlag(uint32_t& flags, uint32_t bit, bool on)
    {
        const uint32_t next = on ? (flags | bit) : (flags & ~bit);
        const bool changed = next != flags;
        flags = next;
        return changed;
    }
}

void RenderTexture::SetAutoGenerateMips(bool generate)
{
    if (((m_Flags & kRTGenerateMips) != 0) == generate)
        return;
    REFUSE_WHEN_CREATED("mipmap generation")
    SetRenderTextureFlag(m_Flags, kRTGenerateMips, generate);
}

void RenderTexture::SetSRGBReadWrite(bool sRGB)
{
    if (((m_Flags & kRTSRGB) != 0) == sRGB)
        return;
    REFUSE_WHEN_CREATED("sRGB mode")
    SetRenderTextureFlag(m_Flags, kRTSRGB, sRGB);
}

void RenderTexture::SetUseDynamicScale(bool dynamic)
{
    if (((m_Flags & kRTDynamicScale) != 0) == dynamic)
        return;
    REFUSE_WHEN_CREATED("dynamic scaling")
    SetRenderTextureFlag(m_Flags, kRTDynamicScale, dynamic);
}

// Stores the raw fields first, so that setters which depend on each other see the new state:
// SetMipMap needs the new dimension and SetColorFormat the new flags.
void RenderTexture::SetRenderTextureDesc(const RenderTextureDescriptor& desc)
{
    REFUSE_WHEN_CREATED("render texture desc")
    m_Width = desc.width;
    m_Height = desc.height;
    m_AntiAliasing = desc.samples;
    m_VolumeDepth = desc.volumeDepth;
    m_BindMS = desc.bindMS;
    m_ColorFormat = desc.colorFormat;
    m_DepthFormat = desc.depthFormat;
    m_Dimension = desc.dimension;
    m_DepthCompareMode = desc.depthCompareMode;
    m_StereoUsage = desc.stereoUsage;
    m_Flags = desc.flags;
    m_MemorylessMode = desc.memorylessMode;
    // Going through the setters adds what plain stores don't do: texel size and mip count are
    // worked out, color format 7 becomes the device's default, and unsupported mips are dropped.
    SetWidth(desc.width);
    SetHeight(desc.height);
    SetColorFormat(desc.colorFormat);
    SetDepthFormat(desc.depthFormat);
    SetMipMap((desc.flags & kRTMipMap) != 0);
    SetSRGBReadWrite((desc.flags & kRTSRGB) != 0);
    SetRenderTextureFlag(m_Flags, kRTSampleableDepthMSAA, (desc.flags & kRTSampleableDepthMSAA) != 0);
    SetAntiAliasing(desc.samples);
    SetBindTextureMS(desc.bindMS != 0);
    SetDimension(desc.dimension);
}

// Reads the current state, which can differ from the descriptor once passed in: format 7 comes
// back as the device's default format, and mips that were not granted are missing from the flags.
RenderTextureDescriptor RenderTexture::GetRenderTextureDesc() const
{
    RenderTextureDescriptor desc;
    desc.width = m_Width;
    desc.height = m_Height;
    desc.samples = m_AntiAliasing;
    desc.volumeDepth = m_VolumeDepth;
    desc.bindMS = m_BindMS;
    desc.colorFormat = m_ColorFormat;
    desc.depthFormat = m_DepthFormat;
    desc.dimension = m_Dimension;
    desc.depthCompareMode = m_DepthCompareMode;
    desc.stereoUsage = m_StereoUsage;
    desc.flags = m_Flags;
    desc.memorylessMode = m_MemorylessMode;
    return desc;
}

// Allowed on a created texture because it changes sampler state, not surfaces; ApplySettings
// passes it on at once. Formats other than 3 ignore the call.
void RenderTexture::SetDepthCompareMode(int mode)
{
    if (mode == m_DepthCompareMode || m_ColorFormat != 3)
        return;
    m_DepthCompareMode = mode;
    ApplySettings();
}

#undef REFUSE_WHEN_CREATED

// ---- Serialized form ---------------------------------------------------------------------------

template<class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    // Reading and writing share this one sequence, so the order of the calls is the layout of the
    // data. Stereo usage, memoryless mode and compare mode are not transferred here.
    Texture::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_AntiAliasing, "m_AntiAliasing");
    transfer.Transfer(m_DepthFormat, "m_DepthFormat");
    transfer.Transfer(m_ColorFormat, "m_ColorFormat");
    // The four flags live in one word; a field the file lacks keeps its bit.
    bool mipMap = (m_Flags & kRTMipMap) != 0;
    bool generateMips = (m_Flags & kRTGenerateMips) != 0;
    bool sRGB = (m_Flags & kRTSRGB) != 0;
    bool dynamicScale = (m_Flags & kRTDynamicScale) != 0;
    bool bindMS = m_BindMS != 0;
    transfer.Transfer(mipMap, "m_MipMap");
    transfer.Transfer(generateMips, "m_GenerateMips");
    transfer.Transfer(sRGB, "m_SRGB");
    transfer.Transfer(dynamicScale, "m_UseDynamicScale");
    transfer.Transfer(bindMS, "m_BindMS");
    transfer.Align();
    // When writing, the locals are just copies of the flags and nothing needs to go back. When
    // reading, each flag is put into the shared word without touching its other bits.
    if (transfer.IsReading())
    {
        SetRenderTextureFlag(m_Flags, kRTMipMap, mipMap);
        SetRenderTextureFlag(m_Flags, kRTGenerateMips, generateMips);
        SetRenderTextureFlag(m_Flags, kRTSRGB, sRGB);
        SetRenderTextureFlag(m_Flags, kRTDynamicScale, dynamicScale);
        m_BindMS = bindMS ? 1 : 0;
    }
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_Dimension, "m_Dimension");
    transfer.Transfer(m_VolumeDepth, "m_VolumeDepth");
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(RenderTexture)

void ProvideRenderTextureClassImplementation()
{
    // The factory and the byte size both belong to RenderTexture and are handed over together
    // under its class id.
    EngineClassImplementation renderTexture;
    renderTexture.factory = &ProduceEngineObject<RenderTexture>;
    renderTexture.size = int32_t(sizeof(RenderTexture));
    ProvideEngineClassImplementation(ClassID::RenderTexture, renderTexture);
}
