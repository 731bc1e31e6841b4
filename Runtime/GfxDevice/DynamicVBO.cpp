/*
 * Hands out short-lived vertex and index memory in chunks and draws from it. A caller gets a
 * chunk, writes through the handle's pointers, releases it with the counts really used, then draws
 * it within the same frame. The base class handles frame numbers, handles and quad conversion,
 * while GenericDynamicVBO places chunks in device buffers and keeps their records. Main and render
 * thread each have their own chunk and frame counters, shared by all buffers. Placement is by one
 * write position per buffer kind that moves only on release, so chunks are filled one at a time.
 */
#include "Runtime/GfxDevice/DynamicVBO.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Threads/CurrentThread.h"

namespace
{
    // The two counter sets shared by every dynamic buffer of the process.
    struct ChunkCounters
    {
        std::atomic<uint32_t> chunk{0};
        std::atomic<uint32_t> frame{0};
    };
    ChunkCounters s_MainThreadCounters;
    ChunkCounters s_RenderThreadCounters;

    // Marks a handle as the render thread's. GetChunkRecord reads this bit to choose the record
    // array, so frame numbers have to stay below it.
    constexpr uint32_t kRenderThreadFrameBit = 0x80000000u;
    constexpr size_t kInitialChunkRecords = 64;

    // 5000 gives 8192, and 0 gives 1. The loop stops at the top bit because another shift would
    // give 0 and never end; larger values come back unchanged.
    uint32_t NextPowerOfTwo(uint32_t value)
    {
        uint32_t result = 1;
        while (result < value && result != 0x80000000u)
            result <<= 1;
        return result < value ? value : result;
    }
}

// The counter set is chosen once, by the thread that constructs the object, not by the thread that
// later calls it.
DynamicVBO::DynamicVBO() : m_QuadIndices(kMemTempAlloc), m_RenderThread(!CurrentThreadIsMainThread()) {}

DynamicVBO::~DynamicVBO() = default;

// Moving the frame number on makes every main-thread handle stale, which is what allows the chunk
// indices to start again from 0. Answers the new frame number.
uint32_t DynamicVBO::AdvanceFrame()
{
    s_MainThreadCounters.chunk = 0;
    return s_MainThreadCounters.frame.fetch_add(1) + 1;
}

uint32_t DynamicVBO::GetMainThreadFrame() { return s_MainThreadCounters.frame; }
uint32_t DynamicVBO::GetRenderThreadFrame() { return s_RenderThreadCounters.frame; }

bool DynamicVBO::IsChunkValid(const DynamicVBOChunkHandle& handle) const
{
    if (handle.chunkIndex == kInvalidDynamicVBOChunk)
        return false;
    const uint32_t current = m_RenderThread ? s_RenderThreadCounters.frame.load() : s_MainThreadCounters.frame.load();
    // The thread mark is masked off on both sides, because the counter holds a plain number while
    // a render thread handle carries the bit.
    return (handle.frame & ~kRenderThreadFrameBit) == (current & ~kRenderThreadFrameBit);
}

void DynamicVBO::AllocateHandle(DynamicVBOChunkHandle& handle) const
{
    ChunkCounters& counters = m_RenderThread ? s_RenderThreadCounters : s_MainThreadCounters;
    // The atomic increment gives each handle of a frame its own index, even across several dynamic
    // buffers, so one buffer's record array can have unused slots.
    handle.chunkIndex = counters.chunk.fetch_add(1);
    handle.frame = m_RenderThread ? (counters.frame | kRenderThreadFrameBit) : (counters.frame & ~kRenderThreadFrameBit);
    handle.vbPtr = nullptr;
    handle.ibPtr = nullptr;
}

// False once ReleaseChunk has rewritten a record to triangles, so a chunk is not converted twice.
bool DynamicVBO::NeedsQuadEmulation(int renderMode) { return renderMode == kPrimitiveQuads && !GetGraphicsCaps().hasNativeQuad; }

bool DynamicVBO::GetChunkWithIndexSize(uint32_t stride, uint32_t maxVertices, uint32_t indexSize, uint32_t maxIndices, int renderMode,
                                       DynamicVBOChunkHandle* handle)
{
    // A chunk still being filled by geometry jobs is committed first: it was placed at the current
    // write position, which this chunk would otherwise take and move on.
    EndPendingJobChunk();
    // A handle still valid for this frame keeps its index, and its record is filled in anew.
    if (!IsChunkValid(*handle))
        AllocateHandle(*handle);
    DynamicVBOChunk* chunk = GetChunkRecord(*handle, true);
    if (chunk == nullptr)
        return m_LastChunkResult = false;
    chunk->indexed = maxIndices != 0 ? 1 : 0;
    chunk->stride = stride;
    chunk->indexSize = indexSize;
    // These are the requested maximums; ReleaseChunk uses them as the upper limit for the counts
    // it is given.
    chunk->vertexCount = maxVertices;
    chunk->indexCount = maxIndices;
    chunk->renderMode = renderMode;

    bool ok = true;
    bool indicesPending = indexSize * maxIndices != 0;
    // Emulated quads collect their indices in ordinary memory, since the triangle list is built
    // from them on release; index memory is mapped only then. The conversion reads 16-bit indices,
    // and the size is checked before the count, so unindexed quads must pass an index size of 2 as
    // well.
    if (NeedsQuadEmulation(renderMode))
    {
        if (indexSize != 2)
            ok = false;
        else
        {
            if (m_QuadIndices.size() < maxIndices)
                m_QuadIndices.resize_uninitialized(maxIndices);
            handle->ibPtr = maxIndices != 0 ? m_QuadIndices.data() : nullptr;
            indicesPending = false;
        }
    }
    // Widened before multiplying so that a large request cannot wrap. A request of 0 bytes maps
    // nothing and still succeeds.
    if (ok && (size_t)stride * maxVertices != 0)
    {
        handle->vbPtr = MapVertexMemory((size_t)stride * maxVertices, *handle);
        ok = handle->vbPtr != nullptr;
    }
    if (ok && indicesPending)
    {
        handle->ibPtr = MapIndexMemory((size_t)indexSize * maxIndices, *handle);
        ok = handle->ibPtr != nullptr;
    }
    if (!ok)
    {
        // Releasing with zero counts ends a vertex write that was begun before the index mapping
        // failed, and leaves the write positions where they were.
        ReleaseChunk(*handle, 0, 0);
        handle->vbPtr = nullptr;
        handle->ibPtr = nullptr;
    }
    m_LastChunkResult = ok;
    return ok;
}

void DynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t actualVertices, uint32_t actualIndices)
{
    DynamicVBOChunk* chunk = GetChunkRecord(handle, false);
    if (chunk == nullptr)
        return;
    // Counts above what was requested would commit (and convert) memory that was never mapped.
    chunk->vertexCount = std::min(actualVertices, chunk->vertexCount);
    chunk->indexCount = std::min(actualIndices, chunk->indexCount);
    if (NeedsQuadEmulation(chunk->renderMode))
    {
        // Indexed chunks are counted by their indices, unindexed ones by their vertices, since the
        // latter have an implied index list 0, 1, 2 and so on.
        const uint32_t n = chunk->indexed ? std::min<uint32_t>(chunk->indexCount, (uint32_t)m_QuadIndices.size()) : chunk->vertexCount;
        if (n != 0)
        {
            // Whole quads only: 10 vertices make 2 quads, and the last 2 are left out. Each quad
            // takes 12 bytes, six 16-bit indices.
            const uint32_t quads = n / 4;
            uint16_t* out = quads != 0 ? static_cast<uint16_t*>(MapIndexMemory((size_t)quads * 12, handle)) : nullptr;
            if (out != nullptr)
            {
                for (uint32_t q = 0; q < quads; ++q)
                {
                    uint16_t v[4];
                    for (uint32_t k = 0; k < 4; ++k)
                        v[k] = chunk->indexed ? m_QuadIndices[q * 4 + k] : (uint16_t)(q * 4 + k);
                    // Both triangles share the corner v[0] and the diagonal to v[2]. The second
                    // quad of an unindexed chunk, 4 5 6 7, becomes 4 5 6 and 4 6 7.
                    const uint16_t triangles[6] = {v[0], v[1], v[2], v[0], v[2], v[3]};
                    std::copy(triangles, triangles + 6, out + q * 6);
                }
            }
            chunk->renderMode = kPrimitiveTriangles;
            // When the index memory could not be mapped the count is 0, and DrawChunk then skips
            // the chunk because it is marked as indexed.
            chunk->indexCount = out != nullptr ? quads * 6 : 0;
            chunk->indexSize = 2;
            chunk->indexed = 1;
        }
        // The one list serves every emulated quad chunk of this object, so such a chunk has to be
        // released before the next is requested.
        m_QuadIndices.resize_uninitialized(0);
    }
    CommitChunk(handle, chunk->vertexCount, chunk->indexCount);
}

void DynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, VertexDeclaration* declaration, const DynamicVBOChunkRange* ranges, int rangeCount)
{
    // The jobs' chunk gets its final counts and offsets before it (or any chunk) is drawn.
    EndPendingJobChunk();
    // A handle from an earlier frame draws nothing; its record and memory may already belong to
    // another chunk.
    if (!IsChunkValid(handle))
        return;
    const DynamicVBOChunk* chunk = GetChunkRecord(handle, false);
    if (chunk == nullptr || (chunk->indexed && chunk->indexCount == 0) || chunk->vertexCount == 0)
        return;
    DynamicVBOChunkRange whole;
    if (ranges == nullptr || rangeCount == 0)
    {
        whole.vertexStride = chunk->stride;
        whole.vertexCount = chunk->vertexCount;
        whole.indexSize = chunk->indexSize;
        whole.indexCount = chunk->indexCount;
        ranges = &whole;
        rangeCount = 1;
    }
    // The device call takes a single stride and index size, so the first range's values stand for
    // all ranges.
    const uint32_t stride = ranges[0].vertexStride;
    // The device ranges live on the stack up to 2000 bytes; more go to temporary memory.
    constexpr size_t kStackRanges = 2000 / sizeof(DrawBuffersRange);
    DrawBuffersRange onStack[kStackRanges];
    std::vector<DrawBuffersRange> onHeap;
    DrawBuffersRange* drawRanges = onStack;
    if ((size_t)rangeCount > kStackRanges)
    {
        onHeap.resize((size_t)rangeCount);
        drawRanges = onHeap.data();
    }
    for (int i = 0; i < rangeCount; ++i)
    {
        DrawBuffersRange& out = drawRanges[(size_t)i];
        out = DrawBuffersRange();
        out.topology = (GfxPrimitiveType)chunk->renderMode;
        out.vertexCount = ranges[i].vertexCount;
        const uint32_t bytes = chunk->vertexByteOffset + ranges[i].firstVertexByte;
        // Turns the byte offset into a vertex number: 128 bytes at stride 32 is vertex 4. An
        // offset between two vertices goes to the next one, and stride 0 gives 0 instead of a
        // division by zero.
        const uint32_t firstVertex = stride != 0 ? (bytes + stride - 1) / stride : 0;
        if (chunk->indexed)
        {
            out.indexCount = ranges[i].indexCount;
            out.firstIndexByte = ranges[i].firstIndexByte + chunk->indexByteOffset;
            // Added to each index by the draw, so callers write indices relative to the range's
            // first vertex and need not know where the chunk landed.
            out.baseVertex = firstVertex;
        }
        else
            out.firstVertex = firstVertex;
    }
    DrawChunkRanges(handle, declaration, drawRanges, rangeCount, stride, ranges[0].indexSize);
}

void DynamicVBO::StartRenderThreadFrame(uint32_t frame)
{
    s_RenderThreadCounters.chunk = 0;
    // The counter ends up one above the number passed: with 7, render thread handles from now on
    // carry frame 8.
    s_RenderThreadCounters.frame = frame + 1;
}

void DynamicVBO::ResetFrame(uint32_t frame) { StartRenderThreadFrame(frame); }

// ---- GenericDynamicVBO -------------------------------------------------------------------------

GenericDynamicVBO::GenericDynamicVBO(GfxDevice& device, int mode, uint32_t minVertexBufferSize, uint32_t minIndexBufferSize)
    : m_Device(device), m_Mode(mode), m_VertexBuffers(kMemRenderer), m_IndexBuffers(kMemRenderer), m_MinVertexBufferSize(minVertexBufferSize),
      m_MinIndexBufferSize(minIndexBufferSize), m_MainChunks{dynamic_array<Chunk>(kMemRenderer), dynamic_array<Chunk>(kMemRenderer)},
      m_RenderChunks(kMemRenderer)
{
    for (dynamic_array<Chunk>* records : {&m_MainChunks[0], &m_MainChunks[1], &m_RenderChunks})
        (void)records->reserve(kInitialChunkRecords);
}

// The buffers belong to this object, but the device is held by reference and must outlive it.
GenericDynamicVBO::~GenericDynamicVBO()
{
    for (GfxBuffer* buffer : m_VertexBuffers)
        m_Device.DeleteBuffer(buffer);
    for (GfxBuffer* buffer : m_IndexBuffers)
        m_Device.DeleteBuffer(buffer);
}

void GenericDynamicVBO::EndPendingJobChunk() { m_Device.EndDynamicVBOGeometryJobs(); }

DynamicVBOChunk* GenericDynamicVBO::GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create)
{
    if (handle.chunkIndex == kInvalidDynamicVBOChunk)
        return nullptr;
    // Main-thread records alternate between two arrays by the frame's lowest bit, so one frame can
    // be recorded while the records of the frame before it are still being drawn.
    dynamic_array<Chunk>& records = (handle.frame & kRenderThreadFrameBit) ? m_RenderChunks : m_MainChunks[handle.frame & 1];
    if (handle.chunkIndex >= records.size())
    {
        if (!create)
            return nullptr;
        // Growing can move the array, so methods look records up by handle instead of storing
        // pointers. Lookups without create never resize, which keeps the caller's pointer good
        // while memory is mapped.
        records.resize_initialized((size_t)handle.chunkIndex + 1, Chunk());
    }
    return &records[handle.chunkIndex];
}

void* GenericDynamicVBO::MapVertexMemory(size_t bytes, const DynamicVBOChunkHandle& handle) { return MapMemory(bytes, handle, false); }
void* GenericDynamicVBO::MapIndexMemory(size_t bytes, const DynamicVBOChunkHandle& handle) { return MapMemory(bytes, handle, true); }

// Picks the buffer and position for a chunk, creates or replaces that buffer when it does not
// suit, and begins the write. The position is not moved past the chunk here; CommitChunk does that
// once the used size is known.
void* GenericDynamicVBO::MapMemory(size_t bytes, const DynamicVBOChunkHandle& handle, bool index)
{
    Chunk* chunk = static_cast<Chunk*>(GetChunkRecord(handle, false));
    if (chunk == nullptr)
        return nullptr;
    dynamic_array<GfxBuffer*>& buffers = index ? m_IndexBuffers : m_VertexBuffers;
    uint32_t& position = index ? m_IndexWritePosition : m_VertexWritePosition;
    int& current = index ? m_CurrentIndexBuffer : m_CurrentVertexBuffer;
    const uint32_t minimum = index ? m_MinIndexBufferSize : m_MinVertexBufferSize;
    if (m_Mode == 1)
    {
        // Every chunk takes the next buffer, from its start.
        ++current;
        position = 0;
    }
    else if (current < 0)
    {
        // The first chunk takes the first buffer at the current position.
        current = 0;
    }
    else
    {
        const uint32_t unit = index ? chunk->indexSize : chunk->stride;
        // Aligns to a whole vertex or index so that DrawChunk can express the offset as a vertex
        // number: position 100 with stride 12 moves to 108.
        if (unit != 0)
            position = (position + unit - 1) / unit * unit;
        const GfxBuffer* buffer = (size_t)current < buffers.size() ? buffers[(size_t)current] : nullptr;
        // A chunk that would end exactly at the buffer's end also goes to the next buffer.
        if (buffer == nullptr || position + bytes >= buffer->GetBufferSize())
        {
            ++current;
            position = 0;
        }
    }
    const uint32_t needed = (uint32_t)std::max<size_t>(bytes, minimum);
    // Mode 1 asks for the exact size, since its buffers hold one chunk each. Otherwise the size is
    // rounded up to leave room for later chunks.
    const uint32_t wanted = m_Mode == 1 ? needed : NextPowerOfTwo(needed);
    GfxBuffer* buffer = (size_t)current < buffers.size() ? buffers[(size_t)current] : nullptr;
    // Mode 1 keeps a buffer only when its size matches exactly, other modes whenever the chunk
    // fits. A buffer that fails this is replaced in the same slot, so the order of the buffers
    // stays as it was.
    const bool keep = buffer != nullptr && (m_Mode == 1 ? buffer->GetBufferSize() == wanted : buffer->GetBufferSize() >= position + bytes);
    if (!keep)
    {
        GfxBufferDesc desc;
        desc.size = wanted;
        desc.target = index ? kGfxBufferTargetIndex : kGfxBufferTargetVertex;
        desc.usage = m_Mode;
        if (buffer != nullptr)
            m_Device.DeleteBuffer(buffer);
        buffer = m_Device.CreateBuffer(desc, nullptr, 0);
        if ((size_t)current < buffers.size())
            buffers[(size_t)current] = buffer;
        else
            buffers.push_back(buffer);
    }
    // Covers a failed creation as well; the null travels back to GetChunkWithIndexSize, which
    // releases the chunk and reports false.
    if (buffer == nullptr || buffer->GetBufferSize() < position + bytes)
        return nullptr;
    (index ? chunk->indexBuffer : chunk->vertexBuffer) = buffer;
    return m_Device.BeginBufferWrite(buffer, position, bytes);
}

void GenericDynamicVBO::CommitChunk(const DynamicVBOChunkHandle& handle, uint32_t vertices, uint32_t indices)
{
    Chunk* chunk = static_cast<Chunk*>(GetChunkRecord(handle, false));
    if (chunk == nullptr)
        return;
    // This is still the position MapMemory settled on, which holds only if no other chunk was
    // mapped or committed in between.
    chunk->vertexByteOffset = m_VertexWritePosition;
    // Moves by what was used, not by what was requested: 40 of 100 vertices at stride 32 advance
    // it by 1280 bytes, and the next chunk takes the rest.
    m_VertexWritePosition += vertices * chunk->stride;
    chunk->indexByteOffset = m_IndexWritePosition;
    m_IndexWritePosition += indices * chunk->indexSize;
    if (chunk->vertexBuffer != nullptr)
        m_Device.EndBufferWrite(chunk->vertexBuffer, (size_t)vertices * chunk->stride);
    if (chunk->indexBuffer != nullptr)
        m_Device.EndBufferWrite(chunk->indexBuffer, (size_t)indices * chunk->indexSize);
}

void GenericDynamicVBO::DrawChunkRanges(const DynamicVBOChunkHandle& handle, VertexDeclaration* declaration, const DrawBuffersRange* ranges,
                                        int rangeCount, uint32_t stride, uint32_t indexSize)
{
    const Chunk* chunk = static_cast<const Chunk*>(GetChunkRecord(handle, false));
    if (chunk == nullptr)
        return;
    VertexStreamSource streams[2];
    streams[0].buffer = chunk->vertexBuffer;
    streams[0].stride = stride;
    int streamCount = 1;
    // A declaration that reads stream 1 gets the device's scratch buffer there, since a chunk
    // supplies only stream 0.
    if (declaration != nullptr && declaration->UsesStream(1))
    {
        uint32_t vertexCount = 0;
        // The scratch buffer is addressed with the same vertex numbers as the chunk, so it must
        // reach the highest one drawn: a range of 10 vertices at base 4 needs 14. Adding both
        // start fields serves indexed and unindexed ranges alike.
        for (int i = 0; i < rangeCount; ++i)
            vertexCount = std::max(vertexCount, ranges[i].baseVertex + ranges[i].firstVertex + ranges[i].vertexCount);
        int scratchStride = 0;
        streams[1].buffer = m_Device.GetScratchBuffer(0, (int)vertexCount, &scratchStride);
        streams[1].stride = (uint32_t)scratchStride;
        streamCount = 2;
    }
    m_Device.DrawBuffers(chunk->indexed ? chunk->indexBuffer : nullptr, (int)indexSize, streams, streamCount, ranges, rangeCount, declaration);
}

void GenericDynamicVBO::ResetFrame(uint32_t frame)
{
    DynamicVBO::ResetFrame(frame);
    // Empties the records of the frame passed and keeps the other array: with 7, array 1 is
    // cleared while the records of main-thread frame 8, in array 0, stay.
    m_MainChunks[frame & 1].resize_uninitialized(0);
    m_RenderChunks.resize_uninitialized(0);
    // Mode 2 rewinds into the first buffer; mode 1 starts again at the first chunk position, so
    // that each position's exactly sized buffer is reused across frames.
    for (int* current : {&m_CurrentVertexBuffer, &m_CurrentIndexBuffer})
        if (*current != -1)
            *current = m_Mode == 1 ? -1 : 0;
    // The same memory is handed out again from here, so chunks committed before the reset must not
    // be drawn after it.
    m_VertexWritePosition = 0;
    m_IndexWritePosition = 0;
}
