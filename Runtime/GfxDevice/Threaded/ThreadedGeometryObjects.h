#pragma once
// The client-side objects of the threaded device for geometry: the GPU skinning pose buffer and the
// client's dynamic vertex buffer. The pose buffer carries the bone count the main thread answers and
// the real pose buffer the worker creates; the dynamic buffer stages each chunk in plain memory on
// the main thread and sends its bytes to the worker, which writes them into a chunk of the real
// device's dynamic buffer with the same identity.
#include <cstdint>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxDeviceClient;

class ThreadedGPUSkinPoseBuffer : public GPUSkinPoseBuffer
{
public:
    int GetBoneCount() const override { return int(boneCount); }
    uint32_t boneCount = 0;
    GPUSkinPoseBuffer* realPoseBuffer = nullptr;  // set by the worker (or at once without one)
};

class ThreadedDynamicVBO : public DynamicVBO
{
public:
    explicit ThreadedDynamicVBO(GfxDeviceClient& client);
    ~ThreadedDynamicVBO() override;

    [[nodiscard]] bool GetChunkWithIndexSize(uint32_t stride, uint32_t maxVertices, uint32_t indexSize, uint32_t maxIndices, int renderMode,
                                             DynamicVBOChunkHandle* handle) override;
    void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t actualVertices, uint32_t actualIndices) override;
    void DrawChunk(const DynamicVBOChunkHandle& handle, VertexDeclaration* declaration, const DynamicVBOChunkRange* ranges, int rangeCount) override;
    // A chunk identity for memory the worker reserves itself (geometry jobs); no staging.
    void ReserveChunkIdentity(DynamicVBOChunkHandle& handle) const { AllocateHandle(handle); }

protected:
    // The proxy never maps device memory.
    void* MapVertexMemory(size_t, const DynamicVBOChunkHandle&) override { return nullptr; }
    void* MapIndexMemory(size_t, const DynamicVBOChunkHandle&) override { return nullptr; }
    void DrawChunkRanges(const DynamicVBOChunkHandle&, VertexDeclaration*, const DrawBuffersRange*, int, uint32_t, uint32_t) override {}
    void CommitChunk(const DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}

private:
    void FreeStaging();
    // The real device's dynamic buffer, for a client that does not record.
    DynamicVBO* RealVBO() const;

    GfxDeviceClient& m_Client;
    dynamic_array<uint8_t, 32> m_VertexStaging;
    dynamic_array<uint8_t, 32> m_IndexStaging;
    uint32_t m_LastVertexCount = 0;
    uint32_t m_LastIndexCount = 0;
    // The identity of the last chunk released through this buffer.
    uint32_t m_LastReleasedChunk = kInvalidDynamicVBOChunk;
    uint32_t m_LastReleasedFrame = 0;
    uint32_t m_VertexStride = 0;
    uint32_t m_IndexSize = 0;
    uint32_t m_RenderMode = 0;
    bool m_ChunkValid = false;
    bool m_IndicesRequested = false;
    // The current chunk went straight to the real buffer (the client did not record when it was asked).
    bool m_ChunkDirect = false;
    ThreadId m_OwnerThread;
};
