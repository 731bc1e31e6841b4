#pragma once
// Render pipeline states: the key that identifies one (programs, vertex layout, blend state, remap
// key, render-target formats, vertex buffer placement and strides), how a state is built from a key,
// and the cache each vertex program keeps of them.
#include <cstdint>

#include "Platform/Metal/MetalLayer.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/Metal/MetalStateCaches.h"

class GpuProgramMetal;

namespace metal
{
    // Zero-filled before its fields are set: it is compared and hashed over all its bytes.
    struct PipeKey
    {
        const GpuProgramMetal* vertexProgram;
        const GpuProgramMetal* fragmentProgram;
        const VertexDeclaration* vertexDeclaration;
        const BlendState* blendState;
        uint64_t fragmentRemapKey;
        uint16_t renderTargetSet;
        uint16_t firstVertexBuffer;
        uint8_t tessellation;
        uint8_t streamStrides[4];  // 255: no stream; 0: a constant stream
        uint8_t zero[7];
    };
    static_assert(sizeof(PipeKey) == 56, "the pipeline key is 56 bytes");
    PipeKey MakeEmptyPipeKey();

    using PipelineCache = EntryCache<PipeKey, mtl::RenderPipelineStateRef>;

    // Engine blend factors and operations to Metal's; whether a pixel format can blend.
    mtl::BlendFactor BlendFactorToMetal(int factor);
    mtl::BlendOperation BlendOperationToMetal(int operation);
    bool CanBlendPixelFormat(uint32_t pixelFormat);
    // The vertex format of an engine channel format and dimension, and of a shader attribute type.
    mtl::VertexFormat VertexFormatOfChannel(int channelFormat, int dimension);
    mtl::VertexFormat VertexFormatOfDataType(mtl::DataType type);
    // The bytes a tessellation stage-input attribute of the type takes (a power of two; 0 unknown).
    int TessellationAttributeSize(mtl::DataType type);

    // The cached or newly built state of the key (from the vertex program's cache); null when it
    // cannot be built.
    const mtl::RenderPipelineStateRef& GetRenderPipelineState(GpuProgramMetal& vertexProgram, const PipeKey& key);
    mtl::RenderPipelineStateRef CreateRenderPipelineState(const PipeKey& key);
}

// The Metal form of a vertex layout: the twelve channel records (stream, offset, format, dimension).
class VertexDeclarationMetal final : public VertexDeclaration
{
public:
    explicit VertexDeclarationMetal(const uint8_t (&channels)[12][4]);
    uint8_t channels[12][4];
};
