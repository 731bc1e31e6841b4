// The device base's geometry jobs, shared buffers (quad indices, default channels, the device
// buffer list, constant-buffer staging) and immediate-mode drawing.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <vector>

#include <chrono>

#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/Mutex.h"

// The private records live in GfxDevice.cpp; this file reaches them through the same definitions.
#include "Runtime/GfxDevice/GfxDevicePrivate.h"

namespace
{
    // A fence joins the device's pending ones with those whose jobs have finished dropped: nothing
    // needs to wait for them any more, and a device whose frames never wait for the pending fences
    // (the render thread's real device, of every device that ends its own dynamic-VBO frame) would
    // otherwise keep the fence of every job of every frame it ever ran.
    void AddPendingFence(std::vector<JobFence>& fences, const JobFence& fence)
    {
        fences.erase(std::remove_if(fences.begin(), fences.end(), [](const JobFence& pending) { return IsFenceDone(pending); }), fences.end());
        fences.push_back(fence);
    }

    void RunOneGeometryJob(void* userData)
    {
        // The scheduler allocated this function-and-data pair with new for this one job, so it is
        // deleted here once the function returns. The GeometryJobData the pair points to belongs
        // to the caller and is left alone.
        auto* pair = static_cast<std::pair<GeometryJobFunc*, GeometryJobData*>*>(userData);
        pair->first(pair->second);
        delete pair;
    }

    // One heap record shared by all jobs of a dynamic-VBO batch. The jobs only read it, and each
    // one works on its own entry of records, so they need no lock between them.
    struct DynamicVBOJobBatch
    {
        GeometryJobFunc* job;
        GeometryJobFunc* completion;
        GeometryJobData* records;
    };

    void RunDynamicVBOJob(void* userData, unsigned index)
    {
        DynamicVBOJobBatch* batch = static_cast<DynamicVBOJobBatch*>(userData);
        batch->job(&batch->records[index]);
    }

    // Runs as the completion step of the batch. The completion callback is optional and receives
    // the start of the whole record array, not a single record. The batch is deleted last, because
    // both the jobs and the callback are reached through it.
    void CompleteDynamicVBOJobs(void* userData)
    {
        DynamicVBOJobBatch* batch = static_cast<DynamicVBOJobBatch*>(userData);
        if (batch->completion != nullptr)
            batch->completion(batch->records);
        delete batch;
    }

    // Rounds up by division, so the unit need not be a power of two: 36 with unit 16 gives (36 +
    // 15) / 16 * 16 = 48. A unit of 0 marks a stream the record does not use and leaves the value
    // unchanged.
    uint32_t AlignJobRange(uint32_t value, uint32_t unit) { return unit == 0 ? value : (value + unit - 1) / unit * unit; }

    template <typename Index>
    void FillQuadIndices(Index* indices, int quadCount)
    {
        // Each quad becomes two triangles that share the diagonal from corner 0 to corner 2. Quad
        // 1 has base 4 and yields 4, 5, 6, 4, 6, 7. The largest index written is 4 * quadCount -
        // 1, so a 16-bit Index can hold at most 16384 quads before the casts wrap.
        for (int k = 0; k < quadCount; ++k)
        {
            const Index base = (Index)(4 * k);
            Index* quad = indices + 6 * k;
            quad[0] = base;
            quad[1] = (Index)(base + 1);
            quad[2] = (Index)(base + 2);
            quad[3] = base;
            quad[4] = (Index)(base + 2);
            quad[5] = (Index)(base + 3);
        }
    }

    // Default-channel elements: kind 0 the colour/texture bytes, kind 1 a normal and a tangent.
    constexpr uint8_t kScratchElement0[16] = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
    // Seven floats make the 28 bytes that GetScratchBuffer uses as the element size of slot 1; the
    // two must change together.
    constexpr float kScratchElement1[7] = {0.0f, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, -1.0f};

    // Smallest power of two that is not below the value: 0 and 1 give 1, 5 gives 8. The value must
    // not exceed 2^31, which holds for the caller because it passes a positive int.
    uint32_t ScratchCapacityFor(uint32_t value)
    {
        uint32_t result = 1;
        while (result < value)
            result <<= 1;
        return result;
    }
}

// ---- Geometry-job handles ----------------------------------------------------------------------

GeometryJobHandle GfxDevice::CreateGeometryJobHandle()
{
    // A handle packs the slot index into the low 24 bits and the slot's generation into the top 8,
    // so slot 5 in generation 2 is 0x02000005. Freed slots are reused before the tables grow. The
    // two tables grow together and must stay the same length, as one index reads both.
    SharedContainers& c = *m_Containers;
    // Slot 0 is reserved: callers keep handle 0 as "no job".
    if (c.handleInUse.empty())
    {
        c.handleInUse.push_back(0);
        c.handleGeneration.push_back(0);
    }
    uint32_t index;
    if (!c.freeGeometryJobHandles.empty())
    {
        index = c.freeGeometryJobHandles.back();
        c.freeGeometryJobHandles.pop_back();
    }
    else
    {
        index = (uint32_t)c.handleInUse.size();
        c.handleInUse.push_back(0);
        c.handleGeneration.push_back(0);
    }
    c.handleInUse[index] = 1;
    return index | ((uint32_t)c.handleGeneration[index] << 24);
}

// The bounds test comes first because the other two index the tables. The generation test rejects
// stale handles: once slot 5 has moved on to generation 3, 0x02000005 no longer matches even if
// the slot is in use again.
bool GfxDevice::IsGeometryJobHandleValid(GeometryJobHandle handle) const
{
    const SharedContainers& c = *m_Containers;
    const uint32_t index = handle & kGeometryJobIndexMask;
    return index < c.handleInUse.size() && c.handleInUse[index] != 0 && c.handleGeneration[index] == (uint8_t)(handle >> 24);
}

// ---- Scheduling --------------------------------------------------------------------------------

GfxDevice::GeometryJobEntry& GfxDevice::GetGeometryJobEntry(uint32_t index)
{
    // Entries are created on demand, so this table can be shorter than the handle tables. Growing
    // it may move every entry, so the returned reference holds only until the next call with a
    // larger index.
    std::vector<GeometryJobEntry>& table = m_Containers->geometryJobs;
    if (table.size() <= index)
        table.resize(index + 1);
    return table[index];
}

// Opens the target buffers for writing, then queues one job per instruction to fill them. Only the
// index part of the handle is used and the generation is not checked, so callers must pass live
// handles. EndGeometryJobAt later waits for the job and closes the writes.
void GfxDevice::ScheduleGeometryJobs(GeometryJobFunc* job, const GeometryJobInstruction* instructions, int count)
{
    JobBatchDispatcher dispatcher(0, 64);
    for (int i = 0; i < count; ++i)
    {
        const GeometryJobInstruction& instruction = instructions[i];
        GeometryJobEntry& entry = GetGeometryJobEntry(instruction.handle & kGeometryJobIndexMask);
        GeometryJobData& output = *instruction.data;
        // Cleared first so that a missing buffer, or one that could not be opened for writing,
        // reaches the job as null. The job is scheduled in either case and has to cope with null
        // pointers.
        output.vertexData = nullptr;
        output.indexData = nullptr;
        output.vertexSize = (int)instruction.vertexSize;
        output.indexSize = (int)instruction.indexSize;
        if (instruction.vertexBuffer != nullptr)
        {
            output.vertexData = BeginBufferWrite(instruction.vertexBuffer, instruction.vertexOffset, instruction.vertexSize);
            // The entry remembers the buffer only when the write really began, so that
            // EndGeometryJobAt ends exactly the writes that were started.
            if (output.vertexData != nullptr)
            {
                entry.vertexBuffer = instruction.vertexBuffer;
                entry.vertexSize = (int)instruction.vertexSize;
            }
        }
        if (instruction.indexBuffer != nullptr)
        {
            output.indexData = BeginBufferWrite(instruction.indexBuffer, instruction.indexOffset, instruction.indexSize);
            if (output.indexData != nullptr)
            {
                entry.indexBuffer = instruction.indexBuffer;
                entry.indexSize = (int)instruction.indexSize;
            }
        }
        // RunOneGeometryJob deletes the pair. The job holds a pointer to the caller's output
        // record, which must therefore stay alive until the entry's fence is done.
        dispatcher.ScheduleJob(entry.fence, &RunOneGeometryJob, new std::pair<GeometryJobFunc*, GeometryJobData*>(job, &output));
        AddPendingFence(m_Containers->pendingFences, entry.fence);
    }
}

// Variant in which jobs write to a temporary CPU block instead of an opened buffer. The entry
// keeps both the block and its destination, and EndGeometryJobAt uploads the data and frees the
// block after the job has finished. Only vertex data takes this route.
void GfxDevice::ScheduleGeometryJobsToTempMemory(GeometryJobFunc* job, GeometryJobPostScheduleFunc* postSchedule, const GeometryJobInstruction* instructions,
                                                 int count)
{
    JobBatchDispatcher dispatcher(0, 64);
    for (int i = 0; i < count; ++i)
    {
        const GeometryJobInstruction& instruction = instructions[i];
        GeometryJobEntry& entry = GetGeometryJobEntry(instruction.handle & kGeometryJobIndexMask);
        GeometryJobData& output = *instruction.data;
        output.vertexData = nullptr;
        output.vertexSize = (int)instruction.vertexSize;
        if (instruction.vertexBuffer != nullptr)
        {
            entry.target = instruction.vertexBuffer;
            // The size is raised to at least 1 so that an empty instruction does not ask for a
            // zero-byte block; blockSize keeps the real size for the upload.
            entry.block = VELTO_MALLOC_ALIGNED(kMemTempJobAlloc, std::max<uint32_t>(instruction.vertexSize, 1u), 16);
            entry.blockSize = (int)instruction.vertexSize;
            entry.uploadFlag = 0;
            output.vertexData = entry.block;
        }
        dispatcher.ScheduleJob(entry.fence, &RunOneGeometryJob, new std::pair<GeometryJobFunc*, GeometryJobData*>(job, &output));
        AddPendingFence(m_Containers->pendingFences, entry.fence);
        // Called once for each instruction. The pointer leads into the geometry-job table, which
        // can move when it grows, so the callback should copy the fence instead of keeping the
        // pointer.
        if (postSchedule != nullptr)
            postSchedule(&entry.fence);
    }
}

void GfxDevice::EndDynamicVBOJobBatch()
{
    SharedContainers& c = *m_Containers;
    // The two counters differ only while a batch holds a chunk, so calls without an open batch
    // cost nothing and repeated calls do no harm.
    if (c.batchesStarted == c.batchesEnded)
        return;
    // The jobs write straight into the chunk's memory, so they must finish before the chunk is
    // released.
    SyncFence(c.batchFence);
    DynamicVBO* vbo = GetDynamicVBOIfCreated();
    // The dynamic VBO may be gone, or the chunk no longer valid, by the time the batch ends. The
    // release is then skipped, but the batch state below is still reset.
    if (vbo != nullptr && vbo->IsChunkValid(c.batchChunk))
        vbo->ReleaseChunk(c.batchChunk, c.batchVertexCount, c.batchIndexCount);
    c.batchChunk = DynamicVBOChunkHandle();
    c.batchVertexCount = 0;
    c.batchIndexCount = 0;
    ++c.batchesEnded;
}

// Applies to the next batch only: ScheduleDynamicVBOGeometryJobs takes this handle as the starting
// value for its chunk request and then clears it.
void GfxDevice::SetNextDynamicVBOJobChunk(const DynamicVBOChunkHandle& chunk) { m_Containers->nextBatchChunk = chunk; }

// Packs the vertex and index data of all records into one dynamic-VBO chunk and runs one job per
// record. The chunk stays open until EndDynamicVBOJobBatch, which the next call,
// EndAllGeometryJobs or the owner of the frame can trigger.
void GfxDevice::ScheduleDynamicVBOGeometryJobs(GeometryJobFunc* job, GeometryJobFunc* completion, GeometryJobPostScheduleFunc* postSchedule,
                                               GeometryJobData* records, int count, GfxPrimitiveType type, DynamicVBOChunkHandle* outChunk)
{
    // There is room to track just one open batch, so the previous one is waited for and released
    // before its state is overwritten.
    EndDynamicVBOJobBatch();
    SharedContainers& c = *m_Containers;

    // Records may have different strides but share a chunk that has a single stride, so the chunk
    // is measured in the least common multiple of them. Strides 12 and 16 give a unit of 48, which
    // both divide evenly.
    uint32_t vertexUnit = 0, indexUnit = 0;
    for (int i = 0; i < count; ++i)
    {
        if (records[i].vertexStride != 0)
            vertexUnit = vertexUnit == 0 ? records[i].vertexStride : std::lcm(vertexUnit, records[i].vertexStride);
        if (records[i].indexStride != 0)
            indexUnit = indexUnit == 0 ? records[i].indexStride : std::lcm(indexUnit, records[i].indexStride);
    }
    std::vector<uint32_t> vertexStarts((size_t)count), indexStarts((size_t)count);
    uint32_t vertexEnd = 0, indexEnd = 0;
    for (int i = 0; i < count; ++i)
    {
        // Each range starts at a multiple of its own stride, so it can be addressed by a whole
        // first-vertex number. With 3 vertices of 12 bytes and then 2 of 16, the first range
        // covers 0 to 36, and the second starts at 48 and ends at 80.
        vertexStarts[i] = AlignJobRange(vertexEnd, records[i].vertexStride);
        vertexEnd = vertexStarts[i] + records[i].vertexCount * records[i].vertexStride;
        indexStarts[i] = AlignJobRange(indexEnd, records[i].indexStride);
        indexEnd = indexStarts[i] + records[i].indexCount * records[i].indexStride;
    }
    // Rounds the byte total up to whole units: 80 bytes in units of 48 take 2. A stream that no
    // record uses has unit 0 and must skip the division.
    const uint32_t vertexUnits = vertexUnit != 0 ? (vertexEnd + vertexUnit - 1) / vertexUnit : 0;
    const uint32_t indexUnits = indexUnit != 0 ? (indexEnd + indexUnit - 1) / indexUnit : 0;

    DynamicVBOChunkHandle chunk = c.nextBatchChunk;
    c.nextBatchChunk = DynamicVBOChunkHandle();
    bool haveChunk = false;
    if (vertexUnits != 0 || indexUnits != 0)
    {
        DynamicVBO* vbo = GetDynamicVBO();
        // When no record has an index stride, an index size of 2 is passed with a count of 0, so
        // the request never carries an index size of 0.
        haveChunk = vbo != nullptr && vbo->GetChunkWithIndexSize(vertexUnit, vertexUnits, indexUnit != 0 ? indexUnit : 2, indexUnits, type, &chunk);
        for (int i = 0; i < count; ++i)
        {
            GeometryJobData& record = records[i];
            // A record gets null when it has no elements of that kind or when the chunk could not
            // be obtained. The jobs are still scheduled below, so they must check the pointers
            // before writing.
            record.vertexData = haveChunk && record.vertexCount != 0 && chunk.vbPtr != nullptr ? static_cast<uint8_t*>(chunk.vbPtr) + vertexStarts[i] : nullptr;
            record.indexData = haveChunk && record.indexCount != 0 && chunk.ibPtr != nullptr ? static_cast<uint8_t*>(chunk.ibPtr) + indexStarts[i] : nullptr;
        }
    }

    JobFence fence;
    // With a count of 0 neither the jobs nor the completion callback run, and the fence stays as
    // constructed. Otherwise CompleteDynamicVBOJobs frees the batch record. The caller's record
    // array is not copied and has to outlive the jobs.
    if (count > 0)
    {
        DynamicVBOJobBatch* batch = new DynamicVBOJobBatch{job, completion, records};
        ScheduleJobForEach(fence, &RunDynamicVBOJob, batch, count, &CompleteDynamicVBOJobs);
        AddPendingFence(m_Containers->pendingFences, fence);
    }
    // The batch counts as started only if it owns a chunk. Without one there is nothing to release
    // later, and the pending-fence list alone tracks the jobs.
    if (haveChunk)
    {
        c.batchChunk = chunk;
        c.batchVertexCount = vertexUnits;
        c.batchIndexCount = indexUnits;
        c.batchFence = fence;
        ++c.batchesStarted;
    }
    if (outChunk != nullptr)
        *outChunk = chunk;
    // Called once for the whole batch, even when it is empty. The fence is a local variable, so
    // the callback must copy it if it needs it after returning.
    if (postSchedule != nullptr)
        postSchedule(&fence);
}

// ---- Ending ------------------------------------------------------------------------------------

void GfxDevice::EndGeometryJobAt(uint32_t index)
{
    std::vector<GeometryJobEntry>& table = m_Containers->geometryJobs;
    if (index >= table.size())
        return;
    GeometryJobEntry& entry = table[index];
    // Everything below hands over or frees memory that the job writes to, so the wait has to come
    // first.
    SyncFence(entry.fence);
    if (entry.vertexBuffer != nullptr)
        EndBufferWrite(entry.vertexBuffer, (size_t)entry.vertexSize);
    if (entry.indexBuffer != nullptr)
        EndBufferWrite(entry.indexBuffer, (size_t)entry.indexSize);
    entry.vertexBuffer = nullptr;
    entry.indexBuffer = nullptr;
    entry.vertexSize = 0;
    entry.indexSize = 0;
    if (entry.block != nullptr)
    {
        // The upload reads the temporary block, so it must come before the free.
        if (entry.target != nullptr)
            SetComputeBufferData(entry.target, entry.block, (size_t)entry.blockSize, 0);
        VELTO_FREE(kMemTempJobAlloc, entry.block);
    }
    entry.target = nullptr;
    entry.block = nullptr;
    entry.blockSize = 0;
}

// Stale handles and handles already ended are ignored. Raising the generation makes every copy of
// this handle invalid, so a later user of the same slot cannot be ended through it.
void GfxDevice::EndGeometryJob(GeometryJobHandle handle)
{
    if (!IsGeometryJobHandleValid(handle))
        return;
    SharedContainers& c = *m_Containers;
    const uint32_t index = handle & kGeometryJobIndexMask;
    c.handleInUse[index] = 0;
    ++c.handleGeneration[index];
    c.freeGeometryJobHandles.push_back(index);
    EndGeometryJobAt(index);
}

// Ends the work in every slot and invalidates all outstanding handles at once. Callers must not
// use handles created before this call.
void GfxDevice::EndAllGeometryJobs()
{
    SharedContainers& c = *m_Containers;
    for (uint32_t i = 0; i < (uint32_t)c.geometryJobs.size(); ++i)
        EndGeometryJobAt(i);
    EndDynamicVBOJobBatch();
    // The free list is rebuilt from the whole table. Without clearing it, slots that were already
    // free would be listed twice and could be handed to two callers.
    c.freeGeometryJobHandles.clear();
    for (uint32_t i = 0; i < (uint32_t)c.handleInUse.size(); ++i)
    {
        // Only slots in use need a new generation here; slots that were ended earlier had theirs
        // raised in EndGeometryJob.
        if (c.handleInUse[i] != 0)
            ++c.handleGeneration[i];
        c.handleInUse[i] = 0;
        c.freeGeometryJobHandles.push_back(i);
    }
}

void GfxDevice::WaitForPendingGeometryJobs()
{
    std::vector<JobFence>& fences = m_Containers->pendingFences;
    // The condition tests the unsigned counter before lowering it, so the loop body sees size - 1
    // down to 0 and an empty list is skipped without wrapping.
    for (size_t i = fences.size(); i-- > 0;)
    {
        if (!fences[i].IsEmpty())
            SyncFence(fences[i]);
    }
    fences.clear();
    if (GetGraphicsCaps().hasGPUFences)
        RunGfxTextureService(GfxTextureService::PollGpuFenceQueue);
}

// ---- Shared buffers ----------------------------------------------------------------------------

void GfxDevice::ReleaseDynamicVBO()
{
    if (m_DynamicVBO != nullptr)
    {
        VELTO_DELETE(m_DynamicVBO, m_MemoryLabel);
        m_DynamicVBO = nullptr;
    }
}

// Small requests share one 16-bit buffer that is filled to its full size once and never replaced
// here. Larger ones use a 32-bit buffer that grows on demand, which deletes the old one, so
// callers should fetch the pointer anew instead of keeping it. The result can be null.
GfxBuffer* GfxDevice::GetQuadIndexBuffer(int quadCount)
{
    if (quadCount <= kQuadIndexBuffer16Quads)
    {
        if (m_QuadIndexBuffer16 == nullptr)
        {
            std::vector<uint16_t> indices((size_t)kQuadIndexBuffer16Quads * 6);
            FillQuadIndices(indices.data(), kQuadIndexBuffer16Quads);
            GfxBufferDesc desc;
            desc.size = indices.size() * sizeof(uint16_t);
            desc.target = kGfxBufferTargetIndex;
            desc.stride = 2;
            m_QuadIndexBuffer16 = CreateBuffer(desc, indices.data(), 0);
        }
        return m_QuadIndexBuffer16;
    }
    // The quads beyond the 16-bit buffer need indices that 16 bits are not used for here, so a
    // device without 32-bit indices gets null and the caller must split the draw or give up.
    if (!GetGraphicsCaps().features.has32BitIndices)
        return nullptr;
    if (m_QuadIndexBuffer32 != nullptr && m_QuadCount32 >= quadCount)
        return m_QuadIndexBuffer32;
    if (m_QuadIndexBuffer32 != nullptr)
        DeleteBuffer(m_QuadIndexBuffer32);
    // Pointer and count are reset before the new buffer is created, so a failed creation leaves no
    // reference to the deleted buffer and the next call tries again.
    m_QuadIndexBuffer32 = nullptr;
    m_QuadCount32 = 0;
    std::vector<uint32_t> indices((size_t)quadCount * 6);
    FillQuadIndices(indices.data(), quadCount);
    GfxBufferDesc desc;
    desc.size = indices.size() * sizeof(uint32_t);
    desc.target = kGfxBufferTargetIndex;
    desc.stride = 4;
    m_QuadIndexBuffer32 = CreateBuffer(desc, indices.data(), 0);
    if (m_QuadIndexBuffer32 != nullptr)
        m_QuadCount32 = quadCount;
    return m_QuadIndexBuffer32;
}

// Supplies constant data for vertex channels that a mesh lacks. With zero-stride streams one
// element serves every vertex, so the slot is returned as it is with stride 0. Otherwise the
// element is repeated at least elementCount times and the stride is the element size. Any kind
// other than 1 selects slot 0.
GfxBuffer* GfxDevice::GetScratchBuffer(int kind, int elementCount, int* outStride)
{
    const int slot = kind == 1 ? 1 : 0;
    if (GetGraphicsCaps().hasZeroStrideVertexStreams)
    {
        if (outStride != nullptr)
            *outStride = 0;
        return m_DefaultChannelBuffers[slot];
    }
    const uint32_t elementSize = slot == 1 ? 28u : 16u;
    const uint32_t need = (uint32_t)std::max(elementCount, 1);
    if (outStride != nullptr)
        *outStride = (int)elementSize;
    // A reference to the array slot, so the assignments below update the device's own pointer.
    GfxBuffer*& buffer = m_DefaultChannelBuffers[slot];
    if (buffer != nullptr && buffer->GetBufferSize() >= (size_t)need * elementSize)
        return buffer;
    if (buffer != nullptr)
        DeleteBuffer(buffer);
    buffer = nullptr;
    // Rounding up to a power of two keeps slowly rising requests from recreating the buffer each
    // time. For kind 1, 5 elements need 140 bytes but 8 are made, 224 bytes; a later request for 8
    // reuses the buffer, and one for 9 makes 16.
    const uint32_t elements = ScratchCapacityFor(need);
    std::vector<uint8_t> bytes((size_t)elements * elementSize);
    const void* element = slot == 1 ? static_cast<const void*>(kScratchElement1) : static_cast<const void*>(kScratchElement0);
    for (uint32_t i = 0; i < elements; ++i)
        std::memcpy(bytes.data() + (size_t)i * elementSize, element, elementSize);
    GfxBufferDesc desc;
    desc.size = bytes.size();
    desc.target = kGfxBufferTargetVertex;
    desc.stride = (int)elementSize;
    buffer = CreateBuffer(desc, bytes.data(), 0);
    return buffer;
}

void GfxDevice::CreateScratchBuffers()
{
    int stride = 0;
    (void)GetScratchBuffer(0, 1, &stride);
    (void)GetScratchBuffer(1, 1, &stride);
}

void GfxDevice::AddBufferToDeviceList(GfxBuffer* buffer)
{
    // SIZE_MAX in the buffer's index means it is in no list. Testing it keeps a buffer from being
    // added twice, which would break the one-to-one link between index and list position.
    if (buffer == nullptr || buffer->m_DeviceListIndex != SIZE_MAX)
        return;
    std::vector<GfxBuffer*>& list = m_Containers->deviceBuffers;
    buffer->m_DeviceListIndex = list.size();
    list.push_back(buffer);
}

void GfxDevice::RemoveBufferFromDeviceList(GfxBuffer* buffer)
{
    // Each buffer knows its place: the last one moves into it, so removal does not scan the list.
    std::vector<GfxBuffer*>& list = m_Containers->deviceBuffers;
    // The index must be in range and the slot must hold this very buffer, so a buffer that is
    // unlisted, or listed elsewhere, cannot push out another.
    if (buffer == nullptr || buffer->m_DeviceListIndex >= list.size() || list[buffer->m_DeviceListIndex] != buffer)
        return;
    GfxBuffer* last = list.back();
    list[buffer->m_DeviceListIndex] = last;
    last->m_DeviceListIndex = buffer->m_DeviceListIndex;
    list.pop_back();
    // Set last on purpose: when the buffer is itself the final entry, the move above writes its
    // old index back, and this line then marks it as unlisted.
    buffer->m_DeviceListIndex = SIZE_MAX;
}

int GfxDevice::GetDeviceBufferCount() const { return (int)m_Containers->deviceBuffers.size(); }

void GfxDevice::DrawBuffersFromIndexBuffer(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                                           int rangeCount, VertexDeclaration* declaration)
{
    // Index width follows the buffer's stride: 4 bytes only when the stride is 4, and 2 otherwise,
    // including when there is no index buffer.
    const int indexSize = indexBuffer != nullptr && indexBuffer->GetDesc().stride == 4 ? 4 : 2;
    DrawBuffers(indexBuffer, indexSize, streams, streamCount, ranges, rangeCount, declaration);
}

// Hands out one 16-byte-aligned block per constant buffer, at least 1 byte each. Ownership passes
// to the caller until UpdateConstantBuffersFromMemory uploads and frees the blocks.
void GfxDevice::AllocateConstantBufferMemory(void** outBlocks, void*, const int* sizes, int count)
{
    for (int i = 0; i < count; ++i)
        outBlocks[i] = VELTO_MALLOC_ALIGNED(kMemTempJobAlloc, (size_t)std::max(sizes[i], 1), 16);
}

void GfxDevice::UpdateConstantBuffersFromMemory(JobFence& fence, void* const* blocks, const uint64_t* ids, const int* sizes, int count)
{
    // Jobs guarded by this fence may still be filling the blocks, so the wait comes before the
    // first read. The blocks are freed in the loop and must not be touched after the call.
    if (!fence.IsEmpty())
        SyncFence(fence);
    for (int i = 0; i < count; ++i)
    {
        UpdateConstantBuffer(int(uint32_t(ids[i])), blocks[i], sizes[i]);
        VELTO_FREE(kMemTempJobAlloc, blocks[i]);
    }
}

// ---- Immediate mode ----------------------------------------------------------------------------

bool GfxDevice::OpenImmediateChunk()
{
    ImmediateModeContext& context = *m_ImmediateContext;
    context.chunk = DynamicVBOChunkHandle();
    context.writePointer = nullptr;
    DynamicVBO* vbo = GetDynamicVBO();
    if (vbo != nullptr && vbo->GetChunk((uint32_t)kImmediateVertexStride, kImmediateChunkVertices, 0, context.primitiveType, &context.chunk) &&
        context.chunk.vbPtr != nullptr)
        context.writePointer = static_cast<uint8_t*>(context.chunk.vbPtr);
    return context.writePointer != nullptr;
}

void GfxDevice::ImmediateBegin(GfxPrimitiveType type, uint32_t channelMask) { ImmediateBegin(type, channelMask, false); }

void GfxDevice::ImmediateBegin(GfxPrimitiveType type, uint32_t channelMask, bool skipPassCheck)
{
    ImmediateModeContext& context = *m_ImmediateContext;
    // A begin while a chunk is still open is ignored, so the running primitive keeps its type,
    // channels and vertices.
    if (context.writePointer != nullptr)
        return;
    context.channelMask = channelMask;
    context.primitiveType = type;
    context.skipPassCheck = skipPassCheck;
    context.vertexCount = 0;
    (void)OpenImmediateChunk();  // without a chunk every vertex is dropped until the end
    context.ResetCurrentVertex();
}

// Stores the position and writes it out together with the normal, colour and texture coordinates
// set most recently. When the chunk is full it is drawn and a new one continues the same
// primitive.
void GfxDevice::ImmediateVertex(float x, float y, float z)
{
    ImmediateModeContext& context = *m_ImmediateContext;
    if (context.writePointer == nullptr)
        return;
    context.current.position[0] = x;
    context.current.position[1] = y;
    context.current.position[2] = z;
    context.Write(context.current);
    // Strips carry their last vertices into the next chunk: two for triangle strips, one for line
    // strips, so that no triangle or segment is lost at the boundary.
    if (context.vertexCount == kImmediateChunkVertices - 1 && context.primitiveType == kPrimitiveTriangleStrip)
        context.savedStrip = context.current;
    if (context.vertexCount < kImmediateChunkVertices)
        return;
    // ImmediateEnd clears the chunk, pointer and vertex count but keeps the primitive type,
    // channel mask and pass-check flag, which the continuation depends on.
    ImmediateEnd();
    if (!OpenImmediateChunk())
        return;
    if (context.primitiveType == kPrimitiveTriangleStrip)
    {
        // The order matters: the second-to-last vertex goes first and the last one after it, so
        // the next vertex forms its triangle with the same two neighbours as without the split.
        context.Write(context.savedStrip);
        context.Write(context.current);
    }
    else if (context.primitiveType == kPrimitiveLineStrip)
    {
        context.Write(context.current);
    }
}

void GfxDevice::ImmediateNormal(float x, float y, float z)
{
    float* n = m_ImmediateContext->current.normal;
    n[0] = x;
    n[1] = y;
    n[2] = z;
}

void GfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    float* c = m_ImmediateContext->current.color;
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = a;
}

void GfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    for (float* t : m_ImmediateContext->current.texCoords)
    {
        t[0] = x;
        t[1] = y;
        t[2] = z;
    }
}

// Units outside 0 to 7 are ignored, which keeps the write inside the array range this function
// accepts.
void GfxDevice::ImmediateTexCoord(int unit, float x, float y, float z)
{
    if (unit < 0 || unit > 7)
        return;
    float* t = m_ImmediateContext->current.texCoords[unit];
    t[0] = x;
    t[1] = y;
    t[2] = z;
}

void GfxDevice::ImmediateEnd()
{
    ImmediateModeContext& context = *m_ImmediateContext;
    if (context.writePointer == nullptr)
        return;
    // Incomplete primitives are not counted: 7 vertices make 2 triangles. A strip that is too
    // short gives zero or a negative number, for example 1 - 2 = -1, and the primitives > 0 test
    // below then skips the draw.
    const int n = context.vertexCount;
    int primitives = 0;
    switch (context.primitiveType)
    {
        case kPrimitiveTriangles: primitives = n / 3; break;
        case kPrimitiveTriangleStrip: primitives = n - 2; break;
        case kPrimitiveQuads: primitives = n / 4; break;
        case kPrimitiveLines: primitives = n / 2; break;
        case kPrimitiveLineStrip: primitives = n - 1; break;
        case kPrimitivePoints: primitives = n; break;
        default: primitives = 0; break;
    }
    // A missing shader pass stops only the draw. The chunk is still released and the context
    // reset, so the next ImmediateBegin starts cleanly.
    bool failed = false;
    if (!context.skipPassCheck && !IsShaderActive(1))
    {
        ErrorString("GL.End requires material.SetPass before!");
        failed = true;
    }

    // The layout of the 88-byte vertex, restricted to the channels asked for.
    VertexLayoutKey key;
    // The key is filled as raw bytes, four per channel: stream, offset, format and dimension.
    // Channels missing from the mask keep what the key's constructor put there.
    uint8_t* channels = reinterpret_cast<uint8_t*>(key.words);
    auto setChannel = [&](int channel, uint8_t offset, uint8_t dimension) {
        if ((context.channelMask & (1u << channel)) == 0)
            return;
        uint8_t* record = channels + 4 * channel;
        record[0] = 0;  // stream
        record[1] = offset;
        record[2] = 0;  // float
        record[3] = dimension;
    };
    setChannel(0, 0, 3);
    setChannel(1, 12, 3);
    setChannel(3, 24, 4);
    // Four sets of three floats at offsets 40, 52, 64 and 76; the last ends at 88, the size of the
    // vertex.
    for (int i = 0; i < 4; ++i)
        setChannel(4 + i, (uint8_t)(40 + 12 * i), 3);
    VertexDeclaration* declaration = GetVertexDeclarationCached(key.AsLayout(), 0);

    DynamicVBO* vbo = GetDynamicVBOIfCreated();
    if (vbo != nullptr)
    {
        // The release reports how many vertices were really written, and it comes before the draw.
        // It also happens when nothing is drawn, so the chunk is never left open.
        vbo->ReleaseChunk(context.chunk, (uint32_t)n, 0);
        if (primitives > 0 && !failed)
            vbo->DrawChunk(context.chunk, declaration, nullptr, 0);
    }
    context.chunk = DynamicVBOChunkHandle();
    context.writePointer = nullptr;
    context.vertexCount = 0;
}

// ---- Immediate dynamic batching ------------------------------------------------------------------

struct GfxDevice::DynamicBatchContext
{
    std::chrono::steady_clock::time_point start;
    uint32_t shaderChannels = 0;
    uint32_t meshChannels = 0;
    uint32_t stride = 0;
    VertexDeclaration* declaration = nullptr;
    // Capacity the chunk was requested with. verticesWritten and indicesWritten count what has
    // been filled and must not pass these limits.
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    GfxPrimitiveType topology = kPrimitiveTriangles;
    DynamicVBOChunkHandle chunk;
    // True from a successful BeginDynamicBatching until EndDynamicBatching; while it is false the
    // mesh and end calls return at once.
    bool haveChunk = false;
    uint8_t* vertexWrite = nullptr;
    uint16_t* indexWrite = nullptr;
    uint32_t verticesWritten = 0;
    uint32_t indicesWritten = 0;
    uint32_t meshes = 0;
};

void GfxDevice::DestroyDynamicBatchContext()
{
    delete m_DynamicBatch;
    m_DynamicBatch = nullptr;
}

// Starts a batch that DynamicBatchMesh fills and EndDynamicBatching draws. The context is
// allocated on first use and reused afterwards, so every field is set again here. The counts are
// upper limits for the whole batch, not for one mesh.
void GfxDevice::BeginDynamicBatching(uint32_t shaderChannels, uint32_t meshChannels, uint32_t stride, VertexDeclaration* declaration, size_t vertexCount,
                                     size_t indexCount, GfxPrimitiveType topology)
{
    if (m_DynamicBatch == nullptr)
        m_DynamicBatch = new DynamicBatchContext;
    DynamicBatchContext& batch = *m_DynamicBatch;
    batch.start = std::chrono::steady_clock::now();
    batch.shaderChannels = shaderChannels;
    batch.meshChannels = meshChannels;
    batch.stride = stride;
    batch.declaration = declaration;
    batch.vertexCount = uint32_t(vertexCount);
    // Quads are stored as two triangles each, so every 4 indices need room for 6: 8 indices
    // reserve 12. The chunk is requested as triangles for the same reason.
    batch.indexCount = topology == kPrimitiveQuads ? uint32_t(indexCount / 4 * 6) : uint32_t(indexCount);
    batch.topology = topology;
    batch.verticesWritten = batch.indicesWritten = batch.meshes = 0;
    batch.chunk = DynamicVBOChunkHandle();
    DynamicVBO* vbo = GetDynamicVBO();
    const GfxPrimitiveType chunkType = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
    batch.haveChunk = vbo != nullptr && vbo->GetChunk(stride, batch.vertexCount, batch.indexCount, chunkType, &batch.chunk) && batch.chunk.vbPtr != nullptr;
    batch.vertexWrite = batch.haveChunk ? static_cast<uint8_t*>(batch.chunk.vbPtr) : nullptr;
    batch.indexWrite = batch.haveChunk ? static_cast<uint16_t*>(batch.chunk.ibPtr) : nullptr;
}

// Appends one mesh to the open batch, transformed by its own matrix so that all meshes can share a
// single draw.
void GfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const BatchVertexSource& vertices, uint32_t firstVertex, uint32_t vertexCount,
                                 const uint16_t* indices, uint32_t indexCount)
{
    if (m_DynamicBatch == nullptr || !m_DynamicBatch->haveChunk)
        return;
    DynamicBatchContext& batch = *m_DynamicBatch;
    // The first-mesh flag goes to both the index count and the index writer, so the room checked
    // below and the indices written follow the same rule.
    const bool first = batch.meshes == 0;
    const uint32_t added = GetBatchIndexCount(batch.topology, indexCount, first);
    if (batch.verticesWritten + vertexCount > batch.vertexCount || batch.indicesWritten + added > batch.indexCount)
        return;  // the chunk was sized by the caller; a mesh that does not fit is not batched
    if (batch.indexWrite != nullptr)
    {
        // Moves indices from the mesh's numbering to the batch's. With 100 vertices already
        // written and firstVertex 20 the offset is 80, so index 25, the mesh's sixth vertex,
        // becomes 105. The offset can be negative, hence the signed type.
        const int32_t rebase = int32_t(batch.verticesWritten) - int32_t(firstVertex);
        const uint32_t written = WriteBatchIndices(batch.indexWrite, indices, indexCount, batch.topology, rebase, first);
        batch.indexWrite += written;
        batch.indicesWritten += written;
    }
    BatchVertexLayout layout;
    BuildBatchVertexLayout(layout, vertices.channels, batch.meshChannels, batch.shaderChannels);
    // The layout takes the stride the chunk was requested with, so the vertices are spaced exactly
    // as the write pointer advances below.
    layout.stride = batch.stride;
    TransformBatchVertices(matrix, vertices, firstVertex, vertexCount, layout, batch.vertexWrite, GetBatchTransformMode(batch.meshChannels, batch.shaderChannels, 0));
    batch.vertexWrite += size_t(vertexCount) * batch.stride;
    batch.verticesWritten += vertexCount;
    ++batch.meshes;
}

void GfxDevice::EndDynamicBatching(int transformType)
{
    if (m_DynamicBatch == nullptr || !m_DynamicBatch->haveChunk)
        return;
    DynamicBatchContext& batch = *m_DynamicBatch;
    // Cleared first, so a second end call does nothing and later meshes are refused until the next
    // begin.
    batch.haveChunk = false;
    DynamicVBO* vbo = GetDynamicVBO();
    vbo->ReleaseChunk(batch.chunk, batch.verticesWritten, batch.indicesWritten);
    // The meshes' matrices were applied when the vertices were written, so the draw needs an
    // identity world matrix; any other would transform them twice.
    SetWorldMatrixAndType(Matrix4x4f::identity, transformType);
    vbo->DrawChunk(batch.chunk, batch.declaration, nullptr, 0);

    const uint32_t n = batch.indicesWritten;
    uint32_t primitives = 0;
    switch (batch.topology)
    {
        case kPrimitiveTriangles: primitives = n / 3; break;
        // The counts are unsigned, so short strips need the guard: with n = 1, n - 2 would wrap to
        // 4294967295 and spoil the statistics.
        case kPrimitiveTriangleStrip: primitives = n >= 2 ? n - 2 : 0; break;
        case kPrimitiveQuads: primitives = n / 4 * 2; break;
        case kPrimitiveLines: primitives = n / 2; break;
        case kPrimitiveLineStrip: primitives = n >= 1 ? n - 1 : 0; break;
        default: primitives = n; break;
    }
    m_Stats.dynamicBatches += 1;
    m_Stats.dynamicBatchedMeshes += int(batch.meshes);
    m_Stats.dynamicBatchedPrimitives += int(primitives);
    m_Stats.dynamicBatchedVertices += int(batch.verticesWritten);
    // Adds the seconds since BeginDynamicBatching, so the total covers the caller's work between
    // the calls as well as the draw.
    m_Stats.dynamicBatchingTime += std::chrono::duration<double>(std::chrono::steady_clock::now() - batch.start).count();
}
