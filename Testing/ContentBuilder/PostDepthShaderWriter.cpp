#include "Testing/ContentBuilder/PostDepthShaderWriter.h"

#include <string>

namespace contentbuilder
{
    std::vector<ComputeVariantDescription> MakeEyeHistogramComputeVariants()
    {
        ComputeKernelDescription kernel;
        kernel.name = kEyeHistogramKernel;
        kernel.source = "#version 310 es\n"
                        "layout(local_size_x = 16, local_size_y = 16) in;\n"
                        "layout(binding = 0) uniform highp sampler2D _Source;\n"
                        "uniform highp vec4 _ScaleOffsetRes;\n"
                        "layout(std430, binding = 0) buffer _Histogram { uint bins[]; } histogram;\n"
                        "shared uint localBins[64];\n"
                        "void main() {\n"
                        "    uint index = gl_LocalInvocationIndex;\n"
                        "    if (index < 64u) localBins[index] = 0u;\n"
                        "    barrier();\n"
                        "    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);\n"
                        "    if (pixel.x < int(_ScaleOffsetRes.z) && pixel.y < int(_ScaleOffsetRes.w)) {\n"
                        "        highp vec3 color = texelFetch(_Source, pixel, 0).rgb;\n"
                        "        highp float luminance = max(dot(color, vec3(0.2125, 0.7154, 0.0721)), 1e-5);\n"
                        "        highp float t = clamp(log2(luminance) * _ScaleOffsetRes.x + _ScaleOffsetRes.y, 0.0, 1.0);\n"
                        "        atomicAdd(localBins[uint(t * 63.0)], 1u);\n"
                        "    }\n"
                        "    barrier();\n"
                        "    if (index < 64u) atomicAdd(histogram.bins[index], localBins[index]);\n"
                        "}\n";
        kernel.outBuffers = {{kEyeHistogramBuffer, 0}};
        kernel.textures = {{kEyeHistogramSource, 0}};
        kernel.threadGroupSize[0] = 16;
        kernel.threadGroupSize[1] = 16;
        ComputeVariantDescription variant;
        variant.renderer = 11;
        variant.level = 3;
        variant.kernels = {kernel};
        return {variant};
    }
}
