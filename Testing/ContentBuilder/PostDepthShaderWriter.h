#pragma once
// The programs of the post-processing stack's depth, temporal and debug effects that the builder
// writes: the eye adaptation's luminance histogram (a compute program in the bundle's resources).
#include <vector>

#include "Testing/ContentBuilder/MaterialAssetWriter.h"

namespace contentbuilder
{
    // The resource path of the histogram program and its names: the kernel, the 64-bin buffer, the
    // half-size source texture and the scale-offset-resolution vector ((1 / range, -min / range,
    // width, height) of the log2 luminance range).
    inline constexpr const char* kEyeHistogramResourcePath = "Shaders/EyeHistogram";
    inline constexpr const char* kEyeHistogramKernel = "KEyeHistogram";
    inline constexpr const char* kEyeHistogramBuffer = "_Histogram";
    inline constexpr const char* kEyeHistogramSource = "_Source";
    inline constexpr const char* kEyeHistogramScaleOffsetRes = "_ScaleOffsetRes";
    inline constexpr int kEyeHistogramBins = 64;

    // Where the Metal kernel takes them: the histogram and the constant buffer at their buffer
    // indices, the source at texture 0 without a sampler (it is read by texel).
    inline constexpr int32_t kEyeHistogramMetalBufferIndex = 0;
    inline constexpr int32_t kEyeHistogramMetalConstantIndex = 1;
    inline constexpr int32_t kEyeHistogramMetalTextureSlot = int32_t(0xFFFF0000u);

    // The histogram kernel for ES 3.1 and for Metal: 16 x 16 threads a group, each pixel of the
    // source within (width, height) counted into bin floor(clamp(log2(luminance) * scale + offset) * 63).
    std::vector<ComputeVariantDescription> MakeEyeHistogramComputeVariants();
}

#include "Testing/ContentBuilder/ShaderAssetWriter.h"

namespace contentbuilder
{
    // The shaders of the depth, temporal and debug effects, each one source compiled once per pass
    // ("#define PASS n") and keyword set: the plain copy, the debug views (5 passes), ambient
    // occlusion (9), screen-space reflections (9), deferred fog (2), motion blur and frame blending
    // (9), temporal antialiasing (3), eye adaptation (3, ES 3.1: it reads the histogram buffer) and
    // depth of field (8).
    std::vector<ShaderAssetDescription> MakePostDepthShaderDescriptions();
}
