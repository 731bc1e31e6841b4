#pragma once
// The software blitter: copies pixels between image views on the CPU, converting between pixel
// formats and scaling by point sampling or bilinear filtering. Every conversion and every scaling
// kind is a row function chosen once per blit from tables keyed by format.
#include <cstdint>
#include "Runtime/Graphics/Image/ImageReference.h"

// The one argument record of every row function.
struct BlitRowArgs
{
    uint8_t* destination;
    const uint8_t* source;
    const uint8_t* source2;     // the source row below (bilinear scalers)
    uint8_t destinationBytesPerPixel;
    uint8_t sourceBytesPerPixel;
    uint64_t count;             // destination pixels to produce
    uint32_t xStart;            // 16.16: source position of output pixel i is xStart + i * xStep
    int32_t xStep;
    union
    {
        uint32_t yFraction;     // integer scalers: low 16 bits, 0..65535 of a row
        float yFractionFloat;   // float scalers: [0, 1)
    };
    uint32_t sourceWidth;       // scalers: the source row's pixel count (the last column's neighbour is itself)
};

typedef void (*BlitRowFunction)(const BlitRowArgs& args);

// The converter chosen for one format pair: one function, or two through ARGB32 with a temporary row.
struct RowConverter
{
    bool twoStep = false;
    BlitRowFunction first = nullptr;
    BlitRowFunction second = nullptr;
    uint8_t* tempRow = nullptr;
    uint32_t tempCapacity = 0;
    uint32_t tempBytesPerPixel = 0;

    RowConverter() = default;
    RowConverter(const RowConverter&) = delete;
    RowConverter& operator=(const RowConverter&) = delete;
    ~RowConverter() { FreeTempRow(); }
    bool IsComplete() const { return first != nullptr && (!twoStep || second != nullptr); }
    void FreeTempRow();
};

// The core blit; source and destination may differ in format and size.
void BlitImageRemap(const ImageReference& source, ImageReference& destination, ImageBlitMode mode);
// Places the source with its top-left corner at (x, y) of the destination (negative offsets allowed),
// clipped to both, and blits the overlap without scaling.
void BlitImageAtOffset(const ImageReference& source, ImageReference& destination, int32_t x, int32_t y);

void FindRowConverter(int32_t sourceFormat, int32_t destinationFormat, RowConverter& converter);
void RunRowConverter(RowConverter& converter, BlitRowArgs& args);
// Converts min(heights) rows of min(widths) pixels.
void ConvertImageRows(ImageReference& destination, const ImageReference& source, RowConverter& converter);
BlitRowFunction FindRowScaler(int32_t workingFormat, ImageBlitMode mode);

// Float and half-float images (formats 6, 15 to 20, 23).
void BlitFloatImage(const ImageReference& source, ImageReference& destination, ImageBlitMode mode);
void ConvertIntegerImageToFloat(const ImageReference& source, ImageReference& destination);
void ConvertFloatImageToInteger(const ImageReference& source, ImageReference& destination);
void ScaleFloatImageBilinear(const ImageReference& source, ImageReference& destination);

