#pragma once
// Texture copies and the final blit of the Metal device: the texture-view pair a copy between two
// textures works with, and the small built-in pipeline that draws a texture onto a target.
#include <cstdint>

#include "Platform/Metal/MetalLayer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace metal
{
    struct TextureViewPair
    {
        mtl::TextureRef source;
        mtl::TextureRef destination;
        int sourceSlices = 1;
        int mipCount = 0;
        int blockWidth = 1;
        bool blitCopyPossible = false;
        bool valid = false;
    };
    // The source (its resolve texture when its record has one) and the destination, or a view of the
    // destination in the source's format when the formats differ and the destination's is not exempt.
    TextureViewPair MakeTextureViewPair(TextureID source, TextureID destination, bool forceView);
    // Formats a copy between different formats draws into instead of viewing.
    bool IsViewExemptFormat(uint32_t pixelFormat);

    // The quad, its functions and the pipeline for the last target's format.
    struct FinalBlitRecord
    {
        mtl::FunctionRef vertexFunction;
        mtl::FunctionRef fragmentFunction;
        mtl::BufferRef quadVertices;
        mtl::BufferRef quadIndices;
        mtl::RenderPipelineStateRef pipeline;
        mtl::VertexDescriptorRef vertexDescriptor;
        mtl::TextureRef target;
        bool built = false;
        int pipelinesMade = 0;
    };
    // The shell's record and the one texture copies draw with.
    FinalBlitRecord& GetShellFinalBlit();
    FinalBlitRecord& GetCopyFinalBlit();
    extern const char* const kFinalBlitSource;
}
