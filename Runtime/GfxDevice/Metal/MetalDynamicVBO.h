#pragma once
// The Metal dynamic vertex buffer: every chunk's vertices and indices are a fresh allocation of the
// device's main scratch buffer, written in place and drawn from there; chunks live until the next
// frame reset. It keeps no buffers of its own.
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/Metal/MetalScratchBuffer.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxDeviceMetal;

class MetalDynamicVBO final : public DynamicVBO
{
public:
    struct Chunk : DynamicVBOChunk
    {
        metal::ScratchAllocation vertices;
        metal::ScratchAllocation indices;
    };

    MetalDynamicVBO(GfxDeviceMetal& device, metal::MetalScratchBuffer& scratch);
    ~MetalDynamicVBO() override;
    void ResetFrame(uint32_t frame) override;

    // The records of render-thread chunks (tests).
    size_t GetRenderThreadChunkCount() const { return m_RenderChunks.size(); }
    const Chunk* FindChunk(const DynamicVBOChunkHandle& handle) const { return const_cast<MetalDynamicVBO*>(this)->Record(handle, false); }

protected:
    void EndPendingJobChunk() override;
    DynamicVBOChunk* GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create) override { return Record(handle, create); }
    void* MapVertexMemory(size_t bytes, const DynamicVBOChunkHandle& handle) override;
    void* MapIndexMemory(size_t bytes, const DynamicVBOChunkHandle& handle) override;
    void DrawChunkRanges(const DynamicVBOChunkHandle& handle, VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount,
                         uint32_t stride, uint32_t indexSize) override;
    void CommitChunk(const DynamicVBOChunkHandle& handle, uint32_t vertices, uint32_t indices) override;

private:
    Chunk* Record(const DynamicVBOChunkHandle& handle, bool create);
    void* Map(size_t bytes, const DynamicVBOChunkHandle& handle, bool index);

    GfxDeviceMetal& m_Device;
    metal::MetalScratchBuffer& m_Scratch;
    // Chunks of handles without the render-thread bit, by frame parity, and render-thread chunks.
    dynamic_array<Chunk> m_MainChunks[2];
    dynamic_array<Chunk> m_RenderChunks;
};
