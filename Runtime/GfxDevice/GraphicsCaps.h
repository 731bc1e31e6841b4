#pragma once
// What the current GPU and driver can do: one global record, filled by the device's capability
// detection and completed once the device exists; read-only afterwards (from any thread, no lock).
// Also: the per-format support bits and their queries through the graphics-format fallback chain,
// the check that refuses GPUs the build cannot run on, and the built-in constant buffers.
#include <cstdint>

#include "Runtime/GfxDevice/GLESCaps.h"
#include "Runtime/GfxDevice/MetalCaps.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/CoreString.h"

enum
{
    kGraphicsFormatCount = 145,
    kTextureFormatCount = 66,
    kRenderTextureFormatCount = 28,
    kRenderTextureFormatDepth = 1,
    kGraphicsFormatOfDepthRenderTexture = 142,
};

// Per-format support bits (one word per graphics format); the usage index u of the queries selects
// bit kFormatRenderBit + u.
enum FormatUsageBit
{
    kFormatSampleBit = 1,
    kFormatRandomWriteBit = 2,
    kFormatRenderBit = 3,       // 1 sample; bits 4, 5, 6: 2, 4, 8 samples
    kFormatDefaultBit = 7,      // set by default; device code clears it where the capability lacks
};

enum ShaderCapsBits : uint32_t
{
    kShaderCapsDeferred = 1u << 7,
    kShaderCapsInstancing = 1u << 11,
    kShaderCapsCubeArray = 1u << 13,
    kShaderCapsCompute = 1u << 14,
};

struct GraphicsCaps
{
    core::string rendererString;
    core::string vendorString;
    core::string driverVersionString;
    core::string fixedVersionString;
    core::string driverLibraryString;
    int32_t vendorID = 0;
    int32_t rendererID = 0;
    uint32_t shaderCaps = 1;
    int32_t activeTier = 2;
    float videoMemoryMB = 16.0f;
    int32_t maxTextureSize = 256;
    int32_t maxRenderTextureSize = 128;
    int32_t maxCubeMapSize = 64;
    int32_t maxTextureArraySlices = 1;
    int32_t supportedRenderTargetCount = 1;
    uint32_t formatCaps[kGraphicsFormatCount];
    int32_t hasMotionVectors = 0;
    bool hasImageEffects = false;
    bool has3DTextures = false;      // volume textures can be made and sampled
    bool hasSRGBReadWrite = false;   // linear rendering
    bool hasPrePassRenderLoop = false;
    bool hasDeferredRenderLoop = false;
    int32_t glesFeatureLevel = 0;     // 1 ES 2.0, 2 ES 3.0, 3 and 4 ES 3.1 levels, 5 to 12 desktop
    int32_t driverVersionMajor = 0;
    int32_t driverVersionMinor = 0;
    bool hasMetalFeatures = false;
    // Device traits the device base reads.
    bool usesOpenGLDepthRange = false;  // clip depth -1..1
    bool usesReverseZ = false;
    bool hasGPUFences = false;
    // The device clears any viewport itself (else a partial viewport is cleared with a quad), and a
    // flag that makes every clear a quad.
    bool clearsAnyViewport = true;
    bool forcesShaderClear = false;
    // A vertex stream may have stride 0 (one element read by every vertex).
    bool hasZeroStrideVertexStreams = false;
    // The device draws quads itself; without it the dynamic VBO converts quads to triangles.
    bool hasNativeQuad = false;
    // The GLSL program types (2 to 8) the OpenGL ES device can build.
    int32_t supportedGLSLProgramTypes[10];
    int32_t supportedGLSLProgramTypeCount = 0;
    // Render surfaces can live in tile memory only (their contents are never loaded or stored).
    bool hasMemorylessRenderTargets = false;
    int32_t maxConstantBufferSize = 0;
    // Flags and a factor that the device code owns; 1 until it sets them.
    bool hasRenderToTexture = true;
    bool hasMipLevelBias = true;
    float maxLODBias = 1.0f;
    // The slot OverrideCapsFlag writes.
    int32_t overrideFlag = 0;
    // Render-texture support the render-texture creation reads.
    int32_t npotRenderTextureLevel = 2;          // 0 none, 2 full
    bool hasCubeRenderTextures = true;
    bool hasDepthCubeRenderTextures = true;
    bool has2DArrayRenderTextures = false;
    bool hasCubeArrayRenderTextures = false;
    bool has3DRenderTextures = false;
    bool has3DRenderTargets = false;
    bool hasRandomWrite = false;
    bool hasNativeDepthRenderTextures = true;   // format 1
    bool hasNativeShadowMapRenderTextures = false;  // format 3
    // Shadow maps: the three support values (a shadow-sampling flag, a second flag point-light maps
    // also need, and a level that must not be 0; all three set means shadow maps work), native
    // shadow-map cube maps, point-light distances kept in 8-bit colour, comparison sampling, doubled
    // point and spot depth bias, the soft filter permitted, the lowest feature level, filtered maps.
    bool hasShadowSampling = false;
    bool hasShadowSupport2 = false;
    int32_t shadowSupportLevel = 0;
    bool hasNativeShadowMapCubes = false;
    bool storesShadowDistancesIn8BitColor = false;
    bool hasShadowComparisonSampling = false;
    bool doublesShadowDepthBias = false;
    bool permitsSoftShadowFilter = false;
    bool isLowestFeatureLevel = false;
    bool filtersShadowMaps = false;
    bool hasMipMappedRenderTextures = true;
    bool forbidsMipsOn3DRenderTextures = false;
    bool hasRenderTextureMultisampling = false;
    bool hasMultisampled2DArrays = false;
    bool resolvesMultisampled2D = false;
    bool resolvesMultisampled2DArrays = false;
    bool hasMemorylessMultisampling = false;
    bool hasDynamicResolution = false;
    bool hasSampleableDepthTextures = true;
    // Render textures come out the right way up; when clear, textures that allow it render with
    // the projection inverted.
    bool renderTexturesNeedNoFlip = true;
    // Texture contents change through the texture's CPU image and an apply, not by sub-rectangle
    // uploads (the dynamic font texture asks).
    bool updatesTexturesThroughCPUImage = false;
    // The renderer the record describes: set when the device is created; 4 until then.
    GfxDeviceRenderer renderer = kGfxRendererNull;
    GraphicsFeatureCaps features;
    // Per vertex channel format (13), the dimensions 1 to 4 the device can fetch, one bit each.
    uint8_t vertexFormatDimensionMasks[13];
    // The OpenGL ES device's part (zero on other devices).
    GLESCaps gles;
    // The Metal device's part (zero on other devices).
    MetalCaps metal;

    // Zeroes the record, then sets the defaults above (0x84 per format, 0x7E for formats 140, 141).
    GraphicsCaps();

    // Bit kFormatRenderBit + usage of the format; when clear, fallback mode 1 asks the fallback chain.
    bool IsFormatSupported(int graphicsFormat, int usage, int fallbackMode) const;
    bool IsFormatSupportedForUsage1(int graphicsFormat, int fallbackMode) const;
    bool IsFormatSupportedForRandomWrite(int graphicsFormat, int fallbackMode) const;
    // The first format of the fallback chain (the given one included) that has the bit; 0 when the
    // chain ends without one. Format 0 is returned as is.
    int FindSupportedFallbackFormat(int graphicsFormat, int bit) const;
    int FindSampleFallbackFormat(int graphicsFormat) const { return FindSupportedFallbackFormat(graphicsFormat, kFormatSampleBit); }
    // Every format gets defaultBits, then the sampling bits of the legacy texture formats and the
    // render bit of the legacy render-texture formats through the format pair tables.
    void InitializeFormatSupport(uint32_t defaultBits, const uint8_t textureFormatFlags[kTextureFormatCount], const uint8_t renderTextureFormatFlags[kRenderTextureFormatCount]);
    // Derives the prepass and deferred flags and raises the capabilities-evaluated callbacks.
    void FinishInitialization();
    // Empties the five strings, releasing their memory.
    void ClearStrings();
    // Compute skinning enabled and compute shaders supported: meshes skin with the compute kernel and
    // their skinned streams take raw access.
    bool UsesComputeSkinning() const { return features.hasComputeSkinning && (shaderCaps & kShaderCapsCompute) != 0; }
    // The shader level (tenths of a shader model) of the shader capability bits.
    int GetShaderLevel() const;

private:
    bool HasFormatBit(int graphicsFormat, int bit) const;
    bool IsFormatSupportedForBit(int graphicsFormat, int bit, int fallbackMode) const;
};

// The global record (created on first use or at runtime start-up, destroyed at shutdown).
GraphicsCaps& GetGraphicsCaps();
void InitializeGraphicsCaps();
void CleanupGraphicsCaps();

// Empty when the GPU can run the build, else the reason.
core::string CheckGPURequirements(const GraphicsCaps& caps);

// The built-in constant buffers that GPU program creation recognises by name, with their sizes.
struct BuiltinConstantBuffer
{
    int32_t nameID;
    int32_t size;
};
enum { kBuiltinConstantBufferCount = 8 };
// Filled at runtime start-up (their names registered then).
const BuiltinConstantBuffer* GetBuiltinConstantBuffers();
void InitializeBuiltinConstantBuffers();

// Binds the VeltoEngine.SystemInfo getters into the managed runtime's internal-call table.
void RegisterSystemInfoBindings();
