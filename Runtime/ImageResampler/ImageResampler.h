#pragma once
// The separable two-pass image resampler: scales a rectangle of one pixel buffer onto the whole of
// another, with a filter kernel and an edge mode per axis, four channel data types, linear or sRGB
// colour and optional alpha premultiplication. Rows are worked on in 32-bit floats; only a few rows
// are held at a time and all working memory is one block from the caller's allocator.
#include <cstddef>
#include <cstdint>

enum ResizeDataType : int32_t
{
    kResizeUInt8 = 0,
    kResizeUInt16 = 1,
    kResizeUInt32 = 2,
    kResizeFloat = 3,
};

enum ResizeEdgeMode : int32_t
{
    kResizeEdgeClamp = 1,
    kResizeEdgeReflect = 2,
    kResizeEdgeWrap = 3,
    kResizeEdgeZero = 4,
};

enum ResizeFilter : int32_t
{
    kResizeFilterDefault = 0,  // Catmull-Rom on a growing axis, Mitchell otherwise
    kResizeFilterBox = 1,
    kResizeFilterTriangle = 2,
    kResizeFilterCubicBSpline = 3,
    kResizeFilterCatmullRom = 4,
    kResizeFilterMitchell = 5,
    kResizeFilterLiftedMitchell = 6,
};

enum ResizeColorSpace : int32_t
{
    kResizeLinear = 0,
    kResizeSRGB = 1,
};

enum ResizeFlags : int32_t
{
    kResizeAlphaPremultiplied = 1,   // the colours are already multiplied by alpha
    kResizeAlphaUsesColorSpace = 2,  // the alpha channel is converted with the colour space too
};

struct ResizeAllocator
{
    void* (*allocate)(size_t size, void* user);
    void (*free)(void* block, void* user);
    void* user;
};

// Replaces the source rectangle: output coordinate = input coordinate × scale − offset, per axis.
struct ResizeTransform
{
    float xScale, yScale, xOffset, yOffset;
};

struct ResizeRequest
{
    ResizeAllocator allocator;
    const void* inputPixels;
    int32_t inputWidth, inputHeight, inputStride;  // stride in bytes; 0: packed
    void* outputPixels;
    int32_t outputWidth, outputHeight, outputStride;
    // The part of the input, in fractions of its width and height, that maps onto the whole output.
    float s0, t0, s1, t1;
    const ResizeTransform* transform;  // null: the rectangle above
    int32_t channelCount;              // 1 ... 64
    int32_t alphaChannel;              // -1: none
    int32_t flags;                     // ResizeFlags
    int32_t dataType;                  // ResizeDataType
    int32_t horizontalFilter, verticalFilter;
    int32_t horizontalEdge, verticalEdge;
    int32_t colorSpace;
};

// Resamples the request's input rectangle onto its output. False, with the output untouched, when
// the request is refused (more than 64 channels, a filter past 6, an alpha index not below the
// channel count, or sizes, types, edge modes or pointers it cannot work with) or the allocator
// gives no memory.
[[nodiscard]] bool ResizeImage(const ResizeRequest& request);

// ResizeImage of the whole input (rectangle 0, 0, 1, 1) onto the whole output.
[[nodiscard]] bool ResizeImageFull(const void* inputPixels, int32_t inputWidth, int32_t inputHeight, int32_t inputStride,
                                   void* outputPixels, int32_t outputWidth, int32_t outputHeight, int32_t outputStride,
                                   int32_t dataType, int32_t channelCount, int32_t alphaChannel, int32_t flags,
                                   int32_t horizontalEdge, int32_t verticalEdge, int32_t horizontalFilter,
                                   int32_t verticalFilter, int32_t colorSpace, const ResizeAllocator& allocator);

// The edge mapping of index n into [0, size) for clamp, reflect and wrap; -1 for edge mode zero
// when n lies outside.
int32_t ResizeEdgeIndex(int32_t n, int32_t size, int32_t edgeMode);

// The 8-bit sRGB tables: value to linear float, and linear float back to the nearest 8-bit value.
float ResizeSRGB8ToLinear(uint8_t value);
uint8_t ResizeLinearToSRGB8(float linear);
