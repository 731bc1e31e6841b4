#pragma once
// What the image layer needs from the layers above it. Every member may be null; its comment names
// the default. A provider copies the current record, sets its members and installs it.
#include <cstdint>

struct ImageResampleAllocator
{
    void* (*allocate)(void* user, uint64_t size);
    void (*free)(void* user, void* pointer);
    void* user;
};

// One resize of a rectangle of pixels by a separable filter. Sample type 0 unsigned 8-bit, 3 32-bit
// float; edge mode 1 clamp; filters 3 cubic B-spline, 5 and 6 the two Mitchell-Netravali kernels;
// flags 1: colours already premultiplied; colour space 0 linear. A channel count of -1 fails.
struct ImageResampleRequest
{
    ImageResampleAllocator allocator;
    const void* source;
    int32_t sourceWidth, sourceHeight, sourceRowBytes;
    void* destination;
    int32_t destinationWidth, destinationHeight, destinationRowBytes;
    float regionX0, regionY0, regionX1, regionY1;
    int32_t channelCount;
    int32_t alphaChannel;  // -1 when none
    int32_t flags;
    int32_t sampleType;
    int32_t edgeModeX, edgeModeY;
    int32_t filterX, filterY;
    int32_t colorSpace;
};

struct ImageServices
{
    // The image resampler behind blit mode 3; non-zero on success. Null: no resampler (resampled
    // blits fall back to bilinear blits).
    // Filled by VeltoImageResampler.
    int (*resampleImage)(const ImageResampleRequest& request) = nullptr;
};

const ImageServices& GetImageServices();
void InstallImageServices(const ImageServices& services);
void ResetImageServices();
