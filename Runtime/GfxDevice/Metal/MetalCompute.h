#pragma once
// Metal compute programs: a pipeline state built from a kernel blob (shading-language source whose
// entry point is "computeMain", followed by the threadgroup size as three little-endian 32-bit words)
// and the threadgroup size every dispatch of the program uses.
#include <cstdint>

#include "Platform/Metal/MetalLayer.h"

struct ComputeProgramHandle;

struct ComputeProgramMetal
{
    mtl::ComputePipelineStateRef pipeline;
    uint32_t threadsX = 1;
    uint32_t threadsY = 1;
    uint32_t threadsZ = 1;
};

inline ComputeProgramMetal* ToMetal(ComputeProgramHandle* handle) { return reinterpret_cast<ComputeProgramMetal*>(handle); }
inline ComputeProgramHandle* ToHandle(ComputeProgramMetal* program) { return reinterpret_cast<ComputeProgramHandle*>(program); }

// The bytes of a kernel blob after the source.
constexpr size_t kComputeBlobTrailerSize = 12;
