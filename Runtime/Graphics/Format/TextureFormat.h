#pragma once
// The three numberings of pixel formats: texture formats (assets and scripts), render-texture
// formats (render targets) and graphics formats (the descriptive numbering the devices, the
// capability tables and the size computations work on), with one description record per graphics
// format and the tables that link them. Every table is constant; every query may run on any thread.
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"

// Texture formats the messages and the image code name; the others are used by number.
enum TextureFormat : int32_t
{
    kTexFormatNone = 0,
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatBGR24 = 8,
    kTexFormatAlpha16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatRGBA4444 = 13,
    kTexFormatBGRA32 = 14,
    kTexFormatRHalf = 15,
    kTexFormatRGHalf = 16,
    kTexFormatRGBAHalf = 17,
    kTexFormatRFloat = 18,
    kTexFormatRGFloat = 19,
    kTexFormatRGBAFloat = 20,
    kTexFormatYUY2 = 21,
    kTexFormatRGB9e5Float = 22,
    kTexFormatRGBFloat = 23,
    kTexFormatRG16 = 62,
    kTexFormatR8 = 63,
    kTexFormatMaxValid = 65,
    // Engine-only formats of the image code: bytes A, B, G, R; 8-bit luminance; 16-bit A1 R5 G5 B5.
    kTexFormatABGR32 = 1000,
    kTexFormatLuminance8 = 1001,
    kTexFormatARGB1555 = 1002,
};

enum
{
    kGraphicsFormatTableCount = 145,
    kRenderTextureFormatNone = 28,
};

enum GraphicsFormatFlags : uint32_t
{
    kFormatFlagCompressed = 0x1,
    kFormatFlagPacked = 0x2,
    kFormatFlagSRGB = 0x4,
    kFormatFlagNorm = 0x8,
    kFormatFlagUnsigned = 0x10,
    kFormatFlagSigned = 0x20,
    kFormatFlagInteger = 0x40,
    kFormatFlagFloatingPoint = 0x80,
    kFormatFlagDepth = 0x100,
    kFormatFlagStencil = 0x200,
    kFormatFlagBlockMinimum = 0x400,
};

// Sources of a swizzle entry.
enum FormatSwizzle : uint32_t
{
    kSwizzleR = 0,
    kSwizzleG = 1,
    kSwizzleB = 2,
    kSwizzleA = 3,
    kSwizzleZero = 4,
    kSwizzleOne = 5,
};

struct GraphicsFormatDesc
{
    uint8_t blockSize;      // bytes of one block; bytes per pixel of uncompressed formats
    uint8_t blockWidth, blockHeight, blockDepth;
    uint32_t swizzle[4];    // source of red, green, blue and alpha
    uint32_t fallbackFormat;  // 0 ends the chain
    uint32_t alphaFormat;     // the family's format with alpha, 0 when none
    uint32_t textureFormat;   // 0 when none
    uint32_t renderTextureFormat;  // kRenderTextureFormatNone when none
    uint8_t colorComponents;
    uint8_t alphaComponents;
    const char* name;       // fixed name of packed, depth and compressed formats
    uint32_t flags;
};

// On graphics formats (callers pass 0 to 144).
const GraphicsFormatDesc& GetGraphicsFormatDesc(uint32_t format);
uint32_t GetColorComponentCount(uint32_t format);
uint32_t GetAlphaComponentCount(uint32_t format);
bool IsCompressedFormat(uint32_t format);
bool IsDepthFormat(uint32_t format);
bool IsStencilFormat(uint32_t format);
bool IsFloatFormat(uint32_t format);
bool IsSRGBFormat(uint32_t format);
bool IsSingleFloatFormat(uint32_t format);
bool IsHalfFloatFormat(uint32_t format);
bool IsUnnormalizedFormat(uint32_t format);
bool IsPacked16BitColorFormat(uint32_t format);
uint32_t GetBlockSize(uint32_t format);
uint32_t GetMinimumMipExtent(uint32_t format);
uint64_t ComputeImageSize(uint32_t width, uint32_t height, uint32_t format);
uint64_t ComputeVolumeSize(uint32_t width, uint32_t height, uint32_t depth, uint32_t format);
uint32_t GetTextureFormatFromGraphicsFormat(uint32_t format);
core::string GetFormatName(uint32_t format);

struct RenderUsage
{
    int usageBit;
    int sampleCount;
};
RenderUsage GetRenderUsage(int sampleCountIndex);
int GetSampleCountIndex(int samples);

// Into graphics formats: the sRGB variant when asked for and present, else the linear one; 0 for an
// invalid format.
uint32_t GetGraphicsFormat(int32_t textureFormat, bool sRGB);
uint32_t GetGraphicsFormatForRenderTexture(int32_t renderTextureFormat, bool sRGB);
// The linear and sRGB graphics formats of a texture format and of a render-texture format (0 when
// there is none); false for a value outside the numbering.
bool GetTextureFormatPair(int32_t textureFormat, uint32_t* linear, uint32_t* sRGB);
bool GetRenderTextureFormatPair(int32_t renderTextureFormat, uint32_t* linear, uint32_t* sRGB);

// On texture formats.
int32_t GetBytesPerPixel(int32_t format);
int32_t GetRowBytesFromWidthAndFormat(int32_t width, int32_t format);
bool IsValidTextureFormat(int32_t format);
int32_t GetTextureFormatBlockAlignment(int32_t format);
int32_t GetMinimumTextureSize(int32_t format);
bool IsHDRTextureFormat(int32_t format);
bool IsHalfTextureFormat(int32_t format);
bool IsFloatTextureFormat(int32_t format);
bool HasAlphaTextureFormat(int32_t format);
// rendererKind: the device's renderer (8 and 11 OpenGL ES 2 and 3, 16 Metal accept Alpha8 too).
bool IsReadPixelsFormat(int32_t format, int rendererKind);
// Bytes per pixel of uncompressed formats, 0 for the block-compressed families.
int32_t GetUncompressedBytesPerPixel(int32_t format);
// How many mip levels lie between a size and a reference size (sizes rounded up to powers of two).
int MipLevelsBetween(int width, int height, int referenceWidth, int referenceHeight);

// On render-texture formats.
bool IsDepthRTFormat(int32_t format);
bool IsHDRRenderTextureFormat(int32_t format);
