/*
 * Collects line and trail strips as jobs in one memory block, lays out their vertices one after
 * another in a shared chunk, and hands the block to the device for building. Add reserves a job
 * and its byte range, Schedule gives the block away, and RunJob builds one strip and drops the
 * references that job owns. A batch destroyed before Schedule drops them itself. BuildLineStripJob
 * turns either source, stored positions or a trail ring, into the point array that BuildLineStrip
 * takes.
 */
#include "Runtime/Graphics/LineStripJobs.h"

#include <algorithm>
#include <new>

#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/LineStrip.h"
#include "Runtime/Memory/MemoryMacros.h"

// The records the device runs, then the jobs they point at, in one block whose start is the first
// record (so that the completion, which only sees the records, frees it).
struct LineStripJobBatch::Block
{
    static size_t JobsOffset(int capacity)
    {
        // Rounds the end of the records up to the job alignment: with an alignment of 8, 100 bytes
        // of records would put the first job at 104.
        const size_t bytes = sizeof(GeometryJobData) * size_t(capacity);
        return (bytes + alignof(LineStripJob) - 1) / alignof(LineStripJob) * alignof(LineStripJob);
    }

    static Block* Allocate(int capacity)
    {
        const size_t bytes = JobsOffset(capacity) + sizeof(LineStripJob) * size_t(capacity);
        return static_cast<Block*>(VELTO_MALLOC_ALIGNED(kMemTempJobAlloc, std::max<size_t>(bytes, 16), 16));
    }

    static void Free(void* block) { VELTO_FREE(kMemTempJobAlloc, block); }

    GeometryJobData* Records() { return reinterpret_cast<GeometryJobData*>(this); }
    LineStripJob* Jobs(int capacity) { return reinterpret_cast<LineStripJob*>(reinterpret_cast<uint8_t*>(this) + JobsOffset(capacity)); }
};

namespace
{
    // Drops no references, so RunJob has to have done that for each job before the block goes.
    void FreeJobRecords(GeometryJobData* records)
    {
        VELTO_FREE(kMemTempJobAlloc, records);
    }
}

LineStripJobBatch::LineStripJobBatch(int capacity)
    : m_Block(nullptr), m_Count(0), m_Capacity(std::max(capacity, 0)), m_ByteEnd(0)
{
    if (m_Capacity > 0)
        m_Block = Block::Allocate(m_Capacity);
}

LineStripJobBatch::~LineStripJobBatch()
{
    if (m_Block == nullptr)
        return;
    // Where the jobs start depends on the capacity the block was allocated with, so m_Capacity
    // must change together with m_Block.
    LineStripJob* jobs = m_Block->Jobs(m_Capacity);
    for (int i = 0; i < m_Count; ++i)
    {
        ReleaseLineStripJob(jobs[i]);
        jobs[i].~LineStripJob();
    }
    Block::Free(m_Block);
}

LineStripJob& LineStripJobBatch::Add(uint32_t vertexCount, bool lightingData, uint32_t* outByteOffset)
{
    if (m_Count == m_Capacity)
    {
        // Grows by doubling; the jobs hold plain pointers, so they move with a copy.
        const int capacity = std::max(m_Capacity * 2, 8);
        // The capacity goes from 0 to 8, then 16. Moving the jobs invalidates references returned
        // by earlier Add calls, so a job must be filled before the next Add.
        Block* block = Block::Allocate(capacity);
        if (m_Block != nullptr)
        {
            LineStripJob* from = m_Block->Jobs(m_Capacity);
            LineStripJob* to = block->Jobs(capacity);
            for (int i = 0; i < m_Count; ++i)
            {
                // The copy takes over the references without counting them again, so the old jobs
                // are not released.
                new (&to[i]) LineStripJob(from[i]);
                block->Records()[i] = m_Block->Records()[i];
                // The copied record still points into the old block, which is freed below.
                block->Records()[i].userData = &to[i];
            }
            Block::Free(m_Block);
        }
        m_Block = block;
        m_Capacity = capacity;
    }

    const uint32_t stride = LineStripVertexStride(lightingData);
    // Starts on a multiple of this job's stride, so the offset is a whole number of its vertices:
    // after 10 unlit vertices (240 bytes) a lit job starts at (240 + 51) / 52 * 52 = 260.
    const uint32_t offset = (m_ByteEnd + stride - 1) / stride * stride;
    m_ByteEnd = offset + vertexCount * stride;
    if (outByteOffset != nullptr)
        *outByteOffset = offset;

    // The pointers start null, so a job the caller never fills releases nothing.
    LineStripJob* job = new (&m_Block->Jobs(m_Capacity)[m_Count]) LineStripJob();
    GeometryJobData* record = new (&m_Block->Records()[m_Count]) GeometryJobData();
    record->vertexCount = vertexCount;
    record->vertexStride = stride;
    record->userData = job;
    ++m_Count;
    return *job;
}

void LineStripJobBatch::Schedule(GfxDevice& device, DynamicVBOChunkHandle* outChunk)
{
    if (m_Count == 0)
        return;
    Block* block = m_Block;
    const int count = m_Count;
    // Letting go of the block first keeps the destructor from releasing the same jobs again.
    m_Block = nullptr;
    m_Count = 0;
    m_Capacity = 0;
    m_ByteEnd = 0;
    device.ScheduleDynamicVBOGeometryJobs(&RunJob, &FreeJobRecords, nullptr, block->Records(), count, kPrimitiveTriangleStrip, outChunk);
}

void LineStripJobBatch::RunJob(GeometryJobData* record)
{
    if (record == nullptr)
        return;
    LineStripJob& job = *static_cast<LineStripJob*>(record->userData);
    // Never more vertices than the chunk holds for this job.
    if (record->vertexData != nullptr && LineStripJobVertexCount(job) <= record->vertexCount)
        BuildLineStripJob(job, record->vertexData);
    ReleaseLineStripJob(job);
}

namespace
{
    // Cuts the job's count down to what is stored: a loop with pointCount 5 over 3 positions gives
    // min(4, 3) = 3. A trail of 6 points gives 7 with the current position, an empty one 0.
    int JobPositionCount(const LineStripJob& job)
    {
        if (job.positions != nullptr)
            return std::min(job.loop ? job.pointCount - 1 : job.pointCount, int(job.positions->data.size()));
        if (job.trailPoints != nullptr)
        {
            const int count = std::clamp(job.trailCount, 0, int(job.trailPoints->data.size()));
            return count > 0 ? count + 1 : 0;
        }
        return 0;
    }
}

uint64_t LineStripJobVertexCount(const LineStripJob& job)
{
    if (job.parameters == nullptr)
        return 0;
    const bool loop = job.positions != nullptr && job.loop;
    return LineStripVertexCount(JobPositionCount(job), loop, *job.parameters);
}

size_t BuildLineStripJob(const LineStripJob& job, void* output)
{
    if (job.parameters == nullptr || output == nullptr)
        return 0;
    if (job.positions != nullptr)
    {
        // A loop's point count is the positions plus one: never more positions than stored.
        const int positions = JobPositionCount(job);
        return BuildLineStrip(output, *job.parameters, job.lineSpace, job.outputMatrix, job.positions->data.data(), job.loop ? positions + 1 : positions, job.loop);
    }
    if (job.trailPoints != nullptr)
    {
        // The current position, then the ring from the newest point back to the oldest.
        const dynamic_array<TrailPoint>& ring = job.trailPoints->data;
        const int capacity = int(ring.size());
        const int count = std::clamp(job.trailCount, 0, capacity);
        // Also catches an empty ring, whose capacity of 0 must not reach the modulo below.
        if (count < 1)
            return 0;
        dynamic_array<Vector3f> points(size_t(count) + 1, kMemTempJobAlloc);
        points[0] = job.currentPosition;
        // The remainder of a negative head is negative, hence the second step: with capacity 8, -1
        // becomes (-1 + 8) % 8 = 7.
        int index = ((job.trailHead % capacity) + capacity) % capacity;
        for (int i = 0; i < count; ++i)
        {
            points[size_t(i) + 1] = ring[size_t(index)].position;
            // Steps to the older point, wrapping below slot 0: head 1 in a ring of 4 with 3 points
            // reads slots 1, 0, 3.
            index = index == 0 ? capacity - 1 : index - 1;
        }
        return BuildLineStrip(output, *job.parameters, job.lineSpace, job.outputMatrix, points.data(), count + 1, false);
    }
    return 0;
}

void ReleaseLineStripJob(LineStripJob& job)
{
    if (job.parameters != nullptr)
        job.parameters->Release();
    if (job.positions != nullptr)
        job.positions->Release();
    if (job.trailPoints != nullptr)
        job.trailPoints->Release();
    // With the pointers cleared, a second call does nothing.
    job.parameters = nullptr;
    job.positions = nullptr;
    job.trailPoints = nullptr;
}
