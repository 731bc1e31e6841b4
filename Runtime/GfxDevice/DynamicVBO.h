#pragma once
// The per-frame dynamic vertex buffer: callers ask for a chunk with room for n vertices and m
// indices, write into the mapped memory, release it with the counts they wrote and draw it any number
// of times in the same frame. DynamicVBO is the chunk protocol (handles, frame numbering, quad
// conversion, draw ranges); GenericDynamicVBO places chunks in device buffers through
// GfxDevice::BeginBufferWrite.
#include <cstdint>

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxDevice;

inline constexpr uint32_t kInvalidDynamicVBOChunk = 0xFFFFFFFFu;

// Owned by the caller. Valid while it has a chunk of the current frame of the buffer's counter set.
struct DynamicVBOChunkHandle
{
    void* vbPtr = nullptr;
    void* ibPtr = nullptr;
    uint32_t chunkIndex = kInvalidDynamicVBOChunk;
    uint32_t frame = 0;  // top bit: a chunk of the render-thread counter set
};

// A draw range inside a chunk.
struct DynamicVBOChunkRange
{
    uint32_t vertexStride = 0;
    uint32_t firstVertexByte = 0;
    uint32_t vertexCount = 0;
    uint32_t indexSize = 0;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
};

// The common header every implementation keeps per chunk.
struct DynamicVBOChunk
{
    uint8_t indexed = 0;
    uint32_t stride = 0;
    uint32_t indexSize = 0;
    uint32_t vertexCount = 0;  // the maximum when requested, the actual count after release
    uint32_t indexCount = 0;
    uint32_t vertexByteOffset = 0;
    uint32_t indexByteOffset = 0;
    int32_t renderMode = -1;
};

class DynamicVBO
{
public:
    DynamicVBO();
    virtual ~DynamicVBO();
    DynamicVBO(const DynamicVBO&) = delete;
    DynamicVBO& operator=(const DynamicVBO&) = delete;

    // Maps room for maxVertices x stride bytes and maxIndices indices of indexSize bytes. Fails (null
    // pointers, chunk committed empty) when memory cannot be mapped or when quads must be emulated
    // with 32-bit indices.
    [[nodiscard]] virtual bool GetChunkWithIndexSize(uint32_t stride, uint32_t maxVertices, uint32_t indexSize, uint32_t maxIndices,
                                                     int renderMode, DynamicVBOChunkHandle* handle);
    virtual void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t actualVertices, uint32_t actualIndices);
    // Draws the chunk with one range per entry of ranges (null or 0: the whole chunk).
    virtual void DrawChunk(const DynamicVBOChunkHandle& handle, VertexDeclaration* declaration, const DynamicVBOChunkRange* ranges, int rangeCount);
    // Starts a render-thread frame.
    virtual void ResetFrame(uint32_t frame);

    [[nodiscard]] bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, int renderMode, DynamicVBOChunkHandle* handle)
    {
        return GetChunkWithIndexSize(stride, maxVertices, 2, maxIndices, renderMode, handle);
    }
    bool IsChunkValid(const DynamicVBOChunkHandle& handle) const;
    bool IsRenderThreadBuffer() const { return m_RenderThread; }

    // Starts a main-thread frame: chunk counter 0, frame number + 1. Returns the new frame number.
    static uint32_t AdvanceFrame();
    static uint32_t GetMainThreadFrame();
    static uint32_t GetRenderThreadFrame();
    // Starts the render thread's frame that follows the main thread's frame given: chunk counter 0,
    // frame number + 1. Kept also while no buffer exists yet, so that a buffer the render thread
    // makes later in the frame takes the handles the main thread hands out for that frame.
    static void StartRenderThreadFrame(uint32_t frame);

protected:
    // Before a chunk is requested or drawn: the owning device waits for its geometry jobs that fill
    // a chunk of this buffer and releases that chunk with the counts they wrote, so that chunk takes
    // its place in the buffer before any other does (base: no device, nothing pending).
    virtual void EndPendingJobChunk() {}
    virtual DynamicVBOChunk* GetChunkRecord(const DynamicVBOChunkHandle&, bool) { return nullptr; }
    virtual void* MapVertexMemory(size_t bytes, const DynamicVBOChunkHandle& handle) = 0;
    virtual void* MapIndexMemory(size_t bytes, const DynamicVBOChunkHandle& handle) = 0;
    virtual void DrawChunkRanges(const DynamicVBOChunkHandle& handle, VertexDeclaration* declaration, const DrawBuffersRange* ranges,
                                 int rangeCount, uint32_t stride, uint32_t indexSize) = 0;
    virtual void CommitChunk(const DynamicVBOChunkHandle& handle, uint32_t vertices, uint32_t indices) = 0;

    static bool NeedsQuadEmulation(int renderMode);
    void AllocateHandle(DynamicVBOChunkHandle& handle) const;

    dynamic_array<uint16_t> m_QuadIndices;  // the CPU copy of quad indices
    bool m_LastChunkResult = false;
    bool m_RenderThread = false;
};

class GenericDynamicVBO : public DynamicVBO
{
public:
    // mode 1: one exactly sized buffer per chunk position; mode 2: chunks packed into buffers of at
    // least the minimum sizes, powers of two.
    GenericDynamicVBO(GfxDevice& device, int mode, uint32_t minVertexBufferSize, uint32_t minIndexBufferSize);
    ~GenericDynamicVBO() override;

    void ResetFrame(uint32_t frame) override;
    int GetMode() const { return m_Mode; }
    size_t GetVertexBufferCount() const { return m_VertexBuffers.size(); }
    size_t GetIndexBufferCount() const { return m_IndexBuffers.size(); }
    GfxBuffer* GetVertexBuffer(size_t index) const { return m_VertexBuffers[index]; }

protected:
    struct Chunk : DynamicVBOChunk
    {
        GfxBuffer* vertexBuffer = nullptr;
        GfxBuffer* indexBuffer = nullptr;
    };

    void EndPendingJobChunk() override;
    DynamicVBOChunk* GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create) override;
    void* MapVertexMemory(size_t bytes, const DynamicVBOChunkHandle& handle) override;
    void* MapIndexMemory(size_t bytes, const DynamicVBOChunkHandle& handle) override;
    void DrawChunkRanges(const DynamicVBOChunkHandle& handle, VertexDeclaration* declaration, const DrawBuffersRange* ranges,
                         int rangeCount, uint32_t stride, uint32_t indexSize) override;
    void CommitChunk(const DynamicVBOChunkHandle& handle, uint32_t vertices, uint32_t indices) override;

private:
    void* MapMemory(size_t bytes, const DynamicVBOChunkHandle& handle, bool index);

    GfxDevice& m_Device;
    int m_Mode;
    dynamic_array<GfxBuffer*> m_VertexBuffers;
    dynamic_array<GfxBuffer*> m_IndexBuffers;
    uint32_t m_VertexWritePosition = 0;
    uint32_t m_IndexWritePosition = 0;
    int m_CurrentVertexBuffer = -1;
    int m_CurrentIndexBuffer = -1;
    uint32_t m_MinVertexBufferSize;
    uint32_t m_MinIndexBufferSize;
    // Chunk records: main-thread chunks by the parity of their frame, and render-thread chunks.
    dynamic_array<Chunk> m_MainChunks[2];
    dynamic_array<Chunk> m_RenderChunks;
};
