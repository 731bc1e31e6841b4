/*
 * Holds the process-wide record of what the GPU and driver can do and answers questions about it.
 * The record starts with conservative defaults, device code fills it, InitializeFormatSupport sets
 * the per-format bits, and FinishInitialization derives the render-loop flags from those values
 * before notifying listeners. Format queries all end in one bit test on formatCaps, optionally
 * repeated along a fallback chain supplied by the device services. CheckGPURequirements reads a
 * filled record and turns an unsuitable GPU into a message. A separate static table pairs built-in
 * constant buffer names with sizes and gets its name ids at start-up.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/StringFormat.h"

GraphicsCaps::GraphicsCaps()
{
    // 0x84 sets bits 7 and 2: the default bit and random write, with no sampling or rendering yet.
    for (uint32_t& bits : formatCaps)
        bits = 0x84;
    // 0x7E sets bits 1 to 6: sampling, random write and rendering at 1, 2, 4 and 8 samples, but
    // not the default bit.
    formatCaps[140] = 0x7E;
    formatCaps[141] = 0x7E;
    // 15 is binary 1111, so all four dimensions count as fetchable until device code narrows the
    // mask.
    for (uint8_t& mask : vertexFormatDimensionMasks)
        mask = 15;
}

bool GraphicsCaps::HasFormatBit(int graphicsFormat, int bit) const
{
    // Out-of-range formats read as unsupported, so callers can pass an unchecked index.
    if (graphicsFormat < 0 || graphicsFormat >= kGraphicsFormatCount)
        return false;
    return (formatCaps[graphicsFormat] & (1u << bit)) != 0;
}

int GraphicsCaps::FindSupportedFallbackFormat(int graphicsFormat, int bit) const
{
    if (graphicsFormat == 0)
        return 0;
    int (*fallback)(int) = GetGfxDeviceServices().getFallbackFormat;
    // A chain visits each format at most once; a longer walk is a loop in the table.
    for (int steps = 0; graphicsFormat > 0 && graphicsFormat < kGraphicsFormatCount && steps <= kGraphicsFormatCount; ++steps)
    {
        if (HasFormatBit(graphicsFormat, bit))
            return graphicsFormat;
        // Without a fallback service only the given format is tested.
        if (fallback == nullptr)
            return 0;
        // A result of 0 or one outside the table ends the loop, and the search reports 0.
        graphicsFormat = fallback(graphicsFormat);
    }
    return 0;
}

bool GraphicsCaps::IsFormatSupportedForBit(int graphicsFormat, int bit, int fallbackMode) const
{
    if (HasFormatBit(graphicsFormat, bit))
        return true;
    // Modes other than 1 demand the exact format. The chain search returns a format index, so 0
    // means nothing on the chain has the bit.
    if (fallbackMode == 1)
        return FindSupportedFallbackFormat(graphicsFormat, bit) != 0;
    return false;
}

bool GraphicsCaps::IsFormatSupported(int graphicsFormat, int usage, int fallbackMode) const
{
    // Usage 0 tests bit 3 (1 sample); usage 2 tests bit 5 (4 samples).
    return IsFormatSupportedForBit(graphicsFormat, kFormatRenderBit + usage, fallbackMode);
}

bool GraphicsCaps::IsFormatSupportedForUsage1(int graphicsFormat, int fallbackMode) const
{
    return IsFormatSupportedForBit(graphicsFormat, kFormatSampleBit, fallbackMode);
}

bool GraphicsCaps::IsFormatSupportedForRandomWrite(int graphicsFormat, int fallbackMode) const
{
    return IsFormatSupportedForBit(graphicsFormat, kFormatRandomWriteBit, fallbackMode);
}

void GraphicsCaps::InitializeFormatSupport(uint32_t defaultBits, const uint8_t textureFormatFlags[kTextureFormatCount], const uint8_t renderTextureFormatFlags[kRenderTextureFormatCount])
{
    // Overwrites every word, including the constructor's special values for 140 and 141, so
    // per-format adjustments have to come after this call.
    for (uint32_t& bits : formatCaps)
        bits = defaultBits;
    // Only adds bits, so several legacy formats can map to the same graphics format. Format 0 is
    // skipped, which drops a missing half of a pair.
    auto orInto = [this](int graphicsFormat, uint32_t bits) {
        if (graphicsFormat > 0 && graphicsFormat < kGraphicsFormatCount)
            formatCaps[graphicsFormat] |= bits;
    };
    const GfxDeviceServices& services = GetGfxDeviceServices();
    for (int i = 0; i < kTextureFormatCount; ++i)
    {
        int linear = 0, srgb = 0;
        if (services.getTextureFormatPair == nullptr || !services.getTextureFormatPair(i, &linear, &srgb))
            continue;
        // The shift lines flag bit 0 up with kFormatSampleBit: a flag byte of 0x05 becomes 0x0A,
        // bits 1 and 3.
        orInto(linear, (uint32_t)textureFormatFlags[i] << 1);
        orInto(srgb, (uint32_t)textureFormatFlags[i] << 1);
    }
    for (int j = 0; j < kRenderTextureFormatCount; ++j)
    {
        int linear = 0, srgb = 0;
        // Any nonzero flag counts as renderable. Just the 1-sample bit is added; multisample bits
        // are not set by this loop.
        if (renderTextureFormatFlags[j] == 0 || services.getRenderTextureFormatPair == nullptr || !services.getRenderTextureFormatPair(j, &linear, &srgb))
            continue;
        orInto(linear, 1u << kFormatRenderBit);
        // For the other render-texture formats the sRGB partner gains nothing here and keeps what
        // it already had.
        if (j == 0 || j == 20 || j == 26 || j == 27)
            orInto(srgb, 1u << kFormatRenderBit);
    }
}

// Needs shaderCaps, the format bits, the render target count, the renderer and the Metal flag to
// be final, since the results are not recomputed when those change later.
void GraphicsCaps::FinishInitialization()
{
    int64_t memoryMB = QueryGfxShell(GfxShellQuery::PhysicalMemoryMB);
    if ((shaderCaps & kShaderCapsDeferred) != 0 && HasFormatBit(kGraphicsFormatOfDepthRenderTexture, kFormatRenderBit))
    {
        // A memory size of 0 does not block the loops. With 512 MB and 4 targets both flags are
        // set; with 512 MB and 2 targets just the prepass; with 400 MB neither.
        hasPrePassRenderLoop = memoryMB == 0 || memoryMB >= 450;
        hasDeferredRenderLoop = hasPrePassRenderLoop && supportedRenderTargetCount >= 4;
    }
    else
    {
        hasPrePassRenderLoop = false;
        hasDeferredRenderLoop = false;
    }
    // On Metal this can only withdraw the deferred loop; the prepass flag stays as derived.
    if (renderer == kGfxRendererMetal)
        hasDeferredRenderLoop = hasDeferredRenderLoop && hasMetalFeatures;
    // Comes last so that listeners see the settled flags.
    GetGlobalCallbacks().onGraphicsCapsEvaluated.Invoke();
}

void GraphicsCaps::ClearStrings()
{
    rendererString = core::string();
    vendorString = core::string();
    driverVersionString = core::string();
    fixedVersionString = core::string();
    driverLibraryString = core::string();
    gles.driverVersionText = core::string();
}

int GraphicsCaps::GetShaderLevel() const
{
    return GetShaderLevelFromIndex(GetShaderLevelFromRequirements(shaderCaps));
}

// ---- The global record -------------------------------------------------------------------------

namespace
{
    GraphicsCaps* s_GraphicsCaps = nullptr;

    void InitializeGraphicsCapsCallback(void*) { InitializeGraphicsCaps(); }
    void CleanupGraphicsCapsCallback(void*) { CleanupGraphicsCaps(); }
    RegisterRuntimeInitializeAndCleanup s_GraphicsCapsRegistration(&InitializeGraphicsCapsCallback, &CleanupGraphicsCapsCallback);
}

void InitializeGraphicsCaps()
{
    // The null test lets the start-up callback and an earlier first use both call this without
    // replacing a filled record.
    if (s_GraphicsCaps == nullptr)
        s_GraphicsCaps = VELTO_NEW(GraphicsCaps, kMemGfxDevice);
}

void CleanupGraphicsCaps()
{
    if (s_GraphicsCaps == nullptr)
        return;
    VELTO_DELETE(s_GraphicsCaps, kMemGfxDevice);
    // Resetting the pointer makes a later GetGraphicsCaps build a new record with defaults;
    // references handed out before the cleanup are dangling.
    s_GraphicsCaps = nullptr;
}

GraphicsCaps& GetGraphicsCaps()
{
    if (s_GraphicsCaps == nullptr)
        InitializeGraphicsCaps();
    return *s_GraphicsCaps;
}

// ---- GPU requirements --------------------------------------------------------------------------

core::string CheckGPURequirements(const GraphicsCaps& caps)
{
    const char* name = caps.rendererString.c_str();
    const int major = caps.driverVersionMajor;
    const int minor = caps.driverVersionMinor;
    // 3.1 becomes 31, which compares correctly while the minor version is a single digit.
    const int version = major * 10 + minor;

    // Tested before any version, so it applies to every renderer but the null one.
    if (!caps.hasSRGBReadWrite && caps.renderer != kGfxRendererNull && GetActiveColorSpace() == 1)
        return Format("Your GPU (%s) or driver doesn't support linear rendering", name);

    switch (caps.renderer)
    {
        case kGfxRendererOpenGLES20:
        case kGfxRendererOpenGLES3x:
            switch (caps.glesFeatureLevel)
            {
                case 1:
                    if (version >= 20)
                        return core::string();
                    return Format("OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", name, major, minor);
                case 2:
                    // 0 is the record's default, meaning no version was filled in, so the message
                    // leaves the number out.
                    if (version == 0)
                        return Format("Your GPU (%s) or driver doesn't support OpenGL ES 3", name);
                    if (version >= 30)
                        return core::string();
                    return Format("OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", name, major, minor);
                case 3:
                case 4:
                    if (version >= 31)
                        return core::string();
                    return Format("OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", name, major, minor);
                // Levels without a case, such as the default 0, pass without a version test.
                default:
                    return core::string();
            }
        case kGfxRendererOpenGLCore:
            if (version >= 32)
                return core::string();
            return Format("OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i", name, major, minor);
        default:
            return core::string();
    }
}

// ---- Built-in constant buffers -----------------------------------------------------------------

namespace
{
    struct BuiltinConstantBufferName
    {
        const char* name;
        int32_t size;
    };
    // Matched by index with s_BuiltinConstantBuffers. A new entry needs
    // kBuiltinConstantBufferCount raised with it; a count larger than the list would leave null
    // names for the registration loop.
    const BuiltinConstantBufferName kBuiltinConstantBufferNames[kBuiltinConstantBufferCount] = {
        {"VeltoStereoGlobals", 1088},
        {"VeltoStereoGlobals_LeftRight", 1088},
        {"VeltoStereoEyeIndex", 16},
        {"VeltoEyeIndex_Left", 16},
        {"VeltoEyeIndex_Right", 16},
        {"VeltoStereoEyeIndices", 32},
        {"VeltoStereoEyeIndices_LeftRight", 32},
        {"VeltoDrawCallInfo", 16},
    };
    BuiltinConstantBuffer s_BuiltinConstantBuffers[kBuiltinConstantBufferCount] = {};

    void InitializeBuiltinConstantBuffersCallback(void*) { InitializeBuiltinConstantBuffers(); }
    // After the property-name registry, which starts at the default order.
    RegisterRuntimeInitializeAndCleanup s_BuiltinConstantBuffersRegistration(&InitializeBuiltinConstantBuffersCallback, nullptr, kRuntimeInitOrderDefault + 1);
}

void InitializeBuiltinConstantBuffers()
{
    for (int i = 0; i < kBuiltinConstantBufferCount; ++i)
    {
        s_BuiltinConstantBuffers[i].nameID = ShaderPropertyNameToID(kBuiltinConstantBufferNames[i].name);
        s_BuiltinConstantBuffers[i].size = kBuiltinConstantBufferNames[i].size;
    }
}

// Until the start-up callback has run, the entries hold zero ids and sizes.
const BuiltinConstantBuffer* GetBuiltinConstantBuffers() { return s_BuiltinConstantBuffers; }
