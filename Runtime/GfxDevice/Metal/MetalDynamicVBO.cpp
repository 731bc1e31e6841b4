// The Metal dynamic vertex buffer over the main scratch buffer.
#include "Runtime/GfxDevice/Metal/MetalDynamicVBO.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalBuffers.h"
#include "Runtime/Memory/MemoryMacros.h"

// Keeps plain references to the device and its scratch buffer, so both must outlive this object.
MetalDynamicVBO::MetalDynamicVBO(GfxDeviceMetal& device, metal::MetalScratchBuffer& scratch) : m_Device(device), m_Scratch(scratch)
{
    m_RenderThread = true;
    // Room for 64 chunks per table up front, so ordinary frames can append records without
    // reallocating.
    for (auto& table : m_MainChunks)
        (void)table.reserve(64);
    (void)m_RenderChunks.reserve(64);
}

MetalDynamicVBO::~MetalDynamicVBO()
{
    for (auto& table : m_MainChunks)
        table.clear();
    m_RenderChunks.clear();
}

// Finds the record behind a handle. The pointer leads into the table's own storage, so a later
// call that grows or clears that table invalidates it; use it at once and don't keep it.
MetalDynamicVBO::Chunk* MetalDynamicVBO::Record(const DynamicVBOChunkHandle& handle, bool create)
{
    if (handle.chunkIndex == kInvalidDynamicVBOChunk)
        return nullptr;
    // The top bit of the handle's frame selects the render-thread table, and otherwise the lowest
    // bit picks one of the two main tables. Frame 7 goes to m_MainChunks[1], while 0x80000007 goes
    // to m_RenderChunks.
    dynamic_array<Chunk>& table = (handle.frame & 0x80000000u) != 0 ? m_RenderChunks : m_MainChunks[handle.frame & 1];
    if (handle.chunkIndex >= table.size())
    {
        if (!create)
            return nullptr;
        // At least doubling keeps repeated growth cheap: with a capacity of 64, index 64 reserves
        // max(65, 128) = 128 records.
        if (table.capacity() < (size_t)handle.chunkIndex + 1)
            (void)table.reserve(std::max((size_t)handle.chunkIndex + 1, table.capacity() * 2));
        // Fills the gap with default records, so chunk indices may arrive out of order.
        while (table.size() < (size_t)handle.chunkIndex + 1)
            table.push_back(Chunk());
    }
    return &table[handle.chunkIndex];
}

void* MetalDynamicVBO::Map(size_t bytes, const DynamicVBOChunkHandle& handle, bool index)
{
    // Mapping does not create records. The chunk must already exist through GetChunkRecord with
    // create set, and its stride must be filled in, because the stride is the alignment passed
    // below. Sizes beyond 32 bits are refused before the narrowing cast.
    Chunk* chunk = Record(handle, false);
    if (chunk == nullptr || bytes > 0xFFFFFFFFu)
        return nullptr;
    metal::ScratchAllocation& allocation = index ? chunk->indices : chunk->vertices;
    // Both allocations align to the vertex stride, so a chunk's data starts on a whole vertex.
    uint8_t* memory = m_Scratch.Allocate((uint32_t)bytes, &allocation, chunk->stride);
    // A failed allocation overwrites the record with a default one, so no earlier offset or buffer
    // is left in it. Only vertex bytes are counted in the upload statistics.
    if (memory == nullptr)
        allocation = metal::ScratchAllocation();
    else if (!index)
        m_Device.AddDynamicVertexUploadStats(bytes);
    return memory;
}

void MetalDynamicVBO::EndPendingJobChunk() { m_Device.EndDynamicVBOGeometryJobs(); }

void* MetalDynamicVBO::MapVertexMemory(size_t bytes, const DynamicVBOChunkHandle& handle) { return Map(bytes, handle, false); }
void* MetalDynamicVBO::MapIndexMemory(size_t bytes, const DynamicVBOChunkHandle& handle) { return Map(bytes, handle, true); }

void MetalDynamicVBO::CommitChunk(const DynamicVBOChunkHandle& handle, uint32_t, uint32_t)
{
    Chunk* chunk = Record(handle, false);
    if (chunk == nullptr)
        return;
    // Must follow the mapping calls, which fill in the allocations whose offsets are copied here.
    // The two counts are not needed, as the sizes were fixed when mapping.
    chunk->vertexByteOffset = chunk->vertices.offset;
    chunk->indexByteOffset = chunk->indices.offset;
}

namespace
{
    // A view of an allocation's whole buffer (the draw ranges carry the allocation's offset).
    struct AllocationView
    {
        AllocationView(GfxDeviceMetal& device, const metal::ScratchAllocation& allocation, int target)
            : buffer(device, Describe(allocation, target), nullptr, true)
        {
            if (allocation.buffer != nullptr)
                buffer.UseRegion(BufferMetal::Region{allocation.buffer, allocation.contents, 0, allocation.offset + allocation.size, (int32_t)allocation.frame});
        }
        static GfxBufferDesc Describe(const metal::ScratchAllocation& allocation, int target)
        {
            GfxBufferDesc desc;
            // The view starts at byte 0 of the scratch buffer and ends where the allocation ends:
            // offset 4096 with size 256 gives 4352 bytes. An empty allocation is still described
            // as 1 byte.
            desc.size = std::max<size_t>(1, allocation.offset + allocation.size);
            desc.target = target;
            return desc;
        }
        BufferMetal buffer;
    };
}

void MetalDynamicVBO::DrawChunkRanges(const DynamicVBOChunkHandle& handle, VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount,
                                      uint32_t stride, uint32_t indexSize)
{
    const Chunk* chunk = Record(handle, false);
    if (chunk == nullptr || chunk->vertices.buffer == nullptr)
        return;
    // The views are stack objects handed over by address, so they have to stay in scope until
    // DrawBuffers returns.
    AllocationView vertices(m_Device, chunk->vertices, kGfxBufferTargetVertex);
    VertexStreamSource streams[2];
    streams[0].buffer = &vertices.buffer;
    streams[0].stride = stride;
    int streamCount = 1;
    if (declaration != nullptr && declaration->UsesStream(1))
    {
        // One element of default values for every vertex: a constant stream (stride 0).
        int scratchStride = 0;
        streams[1].buffer = m_Device.GetScratchBuffer(0, 1, &scratchStride);
        streams[1].stride = 0;
        streamCount = 2;
    }
    if (chunk->indexed && chunk->indices.buffer != nullptr)
    {
        AllocationView indices(m_Device, chunk->indices, kGfxBufferTargetIndex);
        m_Device.DrawBuffers(&indices.buffer, (int)indexSize, streams, streamCount, ranges, rangeCount, declaration);
    }
    else
    {
        m_Device.DrawBuffers(nullptr, (int)indexSize, streams, streamCount, ranges, rangeCount, declaration);
    }
}

void MetalDynamicVBO::ResetFrame(uint32_t frame)
{
    DynamicVBO::ResetFrame(frame);
    // Only the table of this frame's parity is emptied: resetting for frame 8 clears table 0 and
    // leaves the records of frame 7 in table 1. Render-thread records have no such second table
    // and go at each reset.
    m_MainChunks[frame & 1].clear();
    m_RenderChunks.clear();
}

// The base asks the current device, which makes the buffer over its main scratch buffer.
DynamicVBO* GfxDeviceMetalBase::CreateDynamicVBO()
{
    GfxDeviceMetal* current = GetCurrentGfxDeviceMetal();
    return current != nullptr ? current->CreateDynamicVBO() : nullptr;
}

// The new object is bound to this device's main scratch buffer and is handed to the caller.
DynamicVBO* GfxDeviceMetal::CreateDynamicVBO() { return VELTO_NEW(MetalDynamicVBO, GetMemoryLabel(), *this, GetMainScratch()); }
