/*
 * Turns the table of answers about one GPU into the engine's capability record, reading nothing
 * from the device itself. Three feature-set tests, the system version and the GPU's name decide
 * most conditional entries, while the rest are fixed values or copied answers. Order matters in
 * two places: the format masks are filled from the legacy tables before single formats are
 * corrected, and the base shader bits are written before the feature sets add theirs.
 */
#include "Runtime/GfxDevice/Metal/MetalCapsSetup.h"

#include <cctype>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    enum
    {
        kFeatureSetFamily2v1 = 1,
        kFeatureSetFamily3v1 = 4,
        kFeatureSetFamily3v2 = 7,
    };
}

// Lowers copies of both strings and searches for the word as a plain substring, so "Apple A10 GPU"
// matches "apple", and so would a longer word that merely contains it. An empty word matches every
// text.
bool ContainsIgnoringCase(const std::string& text, const char* word)
{
    std::string lowered(text);
    // tolower accepts only unsigned char values or EOF; the cast keeps bytes above 127, negative
    // where char is signed, inside that range.
    for (char& c : lowered)
        c = (char)std::tolower((unsigned char)c);
    std::string needle(word);
    for (char& c : needle)
        c = (char)std::tolower((unsigned char)c);
    return lowered.find(needle) != std::string::npos;
}

void InitializeMetalCaps(GraphicsCaps& caps, const MetalDeviceAnswers& answers)
{
    LogPrintf("Initializing Metal device caps: %s\n", answers.name.c_str());
    const bool f1 = answers.Supports(kFeatureSetFamily2v1);
    const bool f4 = answers.Supports(kFeatureSetFamily3v1);
    const bool f7 = answers.Supports(kFeatureSetFamily3v2);
    const int os = answers.osVersion;
    MetalCaps& metal = caps.metal;

    metal.isAMD = ContainsIgnoringCase(answers.name, "amd");
    metal.isApple = ContainsIgnoringCase(answers.name, "apple");
    metal.isIntel = ContainsIgnoringCase(answers.name, "intel");
    metal.isNVIDIA = ContainsIgnoringCase(answers.name, "nvidia");

    caps.rendererString = core::string(answers.name.c_str());
    caps.vendorString = core::string("Apple");
    caps.fixedVersionString = core::string("Metal");
    caps.driverVersionString = core::string("Metal");
    caps.driverLibraryString = core::string("Metal");
    caps.rendererID = 0;
    caps.vendorID = 0;
    caps.shaderCaps = 0x10CEEB;
    caps.activeTier = 1;
    caps.videoMemoryMB = answers.videoMemoryMB;
    caps.usesReverseZ = true;
    caps.usesOpenGLDepthRange = false;
    caps.features.maxAnisotropy = 16;
    caps.features.maxTextureUnits = 31;
    caps.maxConstantBufferSize = 65536;
    caps.maxTextureSize = 4096;
    caps.maxCubeMapSize = 4096;
    caps.maxRenderTextureSize = 4096;
    caps.maxTextureArraySlices = 2048;
    caps.supportedRenderTargetCount = f1 ? 8 : 4;
    // Bit 0x10 is clear in the base value, so 0x10CEEB becomes 0x10CEFB here and, with the later
    // 0x30000, 0x13CEFB.
    if (f1)
        caps.shaderCaps |= 0x10;
    caps.features.maxRandomWriteTargets = 8;
    caps.features.hasAnisotropicFiltering = true;
    caps.features.hasMipLevelControl = true;
    caps.features.hasMultisample = true;
    caps.hasMemorylessRenderTargets = os >= 100000;
    // Render surfaces with the dynamic-scale flag get textures at the scaled size (ScaleRenderSurface).
    caps.hasDynamicResolution = true;
    // From OS 10.0 on a render texture that keeps its multisample contents stores and resolves
    // exactly when the pass store action can.
    metal.renderTexturesStoreAndResolve = os >= 100000 && f7;
    // The 32-bit index flag is set first and only re-evaluated for Intel GPUs.
    caps.features.has32BitIndices = true;
    // The comparison is strict: 10.13.3 is 101303 and loses the flag on Intel, while 10.13.4 is
    // 101304 and keeps it.
    if (metal.isIntel)
        caps.features.has32BitIndices = os > 101303;

    // Per-format usage masks: every mask U, the sampling and render bits of the supported legacy
    // formats, then the Metal corrections.
    uint32_t usage = 0x84;
    // Each supported sample count adds its own bit: with 2 and 4 but not 8 the mask is 0x84 + 0x10
    // + 0x20 = 0xB4.
    if (answers.sampleCount2)
        usage |= 0x10;
    if (answers.sampleCount4)
        usage |= 0x20;
    if (answers.sampleCount8)
        usage |= 0x40;
    uint8_t textureFormats[kTextureFormatCount] = {};
    auto markTextures = [&textureFormats](int first, int last) {
        // Both ends are included, so 1 to 9 marks nine formats and leaves index 0 unmarked.
        for (int i = first; i <= last; ++i)
            textureFormats[i] = 1;
    };
    markTextures(1, 9);
    markTextures(13, 22);
    markTextures(30, 34);
    markTextures(41, 47);
    markTextures(62, 63);
    if (f1)
        markTextures(48, 59);
    uint8_t renderFormats[kRenderTextureFormatCount] = {};
    auto markRender = [&renderFormats](int first, int last) {
        for (int i = first; i <= last; ++i)
            renderFormats[i] = 1;
    };
    markRender(0, 6);
    markRender(8, 8);
    markRender(10, 19);
    markRender(22, 25);
    if (f7)
        markRender(26, 27);
    caps.InitializeFormatSupport(usage, textureFormats, renderFormats);
    for (int format : {32, 41, 42, 44, 52})
        caps.formatCaps[format] &= ~0x80u;
    // These entries are replaced whatever the tables gave them, and a usage of 0xB4 yields 0xBE.
    // The loops before and after only clear or add bits.
    for (int format : {0, 140, 141, 142, 143})
        caps.formatCaps[format] = usage | 0x8E;
    for (int format : {90, 91, 92})
        caps.formatCaps[format] |= 0xA;

    metal.hasMirrorOnce = false;
    caps.has3DTextures = true;
    caps.npotRenderTextureLevel = 2;
    // Image effects render into screen-sized textures: full non-power-of-two render textures allow them.
    caps.hasImageEffects = caps.npotRenderTextureLevel == 2;
    caps.hasSRGBReadWrite = true;
    caps.hasNativeDepthRenderTextures = true;
    caps.hasSampleableDepthTextures = true;
    static const uint8_t kVertexMasks[13] = {15, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 15, 15};
    for (int i = 0; i < 13; ++i)
        caps.vertexFormatDimensionMasks[i] = kVertexMasks[i];
    metal.copyTextureKinds = 31;

    // The feature-set flags.
    metal.hasStoreAndResolve = f7;
    metal.hasDeferredStoreActions = f7;
    metal.hasDepthResolve = f4;
    metal.hasIndirectDraws = f4;
    metal.hasTessellation = f7;
    if (f7)
    {
        caps.shaderCaps |= 0x30000;
        metal.unbindClearsResolveFlags = false;
    }
    else
    {
        // Ends up true only when neither family 3 set is reported, since f7 takes the other
        // branch.
        metal.unbindClearsResolveFlags = !f4;
    }
    metal.swapsStencilFacesOnFlip = os < 80100;

    metal.hasVertexBufferOffsetRebind = answers.encoderHasVertexBufferOffset;
    metal.hasTextureSliceViews = answers.textureHasSliceViews;
    metal.hasFunctionLabels = answers.functionHasLabel;
    metal.hasGPUFamily2 = f1;
    caps.hasMetalFeatures = true;
    caps.renderer = kGfxRendererMetal;
}
