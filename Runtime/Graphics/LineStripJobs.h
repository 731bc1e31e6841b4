#pragma once
// Strip building on worker threads: one job per line or trail, all writing into one chunk of the
// device's dynamic vertex buffer. Each job holds a reference on the blocks it reads (the parameters
// and the positions or trail points), so the main thread goes on changing its renderers through
// copies (Unshare) while the jobs run; the job drops its references when it ends.
#include <cstdint>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Graphics/LineParameters.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/ThreadSharedObject.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxDevice;
struct GeometryJobData;

// A reference-counted, copy-on-write array: a line's positions, a trail's ring of points.
template<class T>
class SharedLineArray : public ThreadSharedObject<SharedLineArray<T>>
{
public:
    // An empty array with one reference, allocated under label.
    [[nodiscard]] static SharedLineArray* Create(MemLabelId label)
    {
        return VELTO_NEW(SharedLineArray, label, label);
    }

    // The holder's array, made private first (see LineParameters::Unshare).
    static SharedLineArray& Unshare(SharedLineArray*& holder)
    {
        if (holder->GetRefCount() != 1)
        {
            SharedLineArray* copy = VELTO_NEW(SharedLineArray, holder->GetMemoryLabel(), *holder);
            if (copy == nullptr)
                return *holder;  // out of memory, reported by the allocation
            holder->Release();
            holder = copy;
        }
        return *holder;
    }

    explicit SharedLineArray(MemLabelId label) : ThreadSharedObject<SharedLineArray<T>>(label), data(label) {}
    SharedLineArray(const SharedLineArray& other) : ThreadSharedObject<SharedLineArray<T>>(other.GetMemoryLabel()), data(other.data) {}

    dynamic_array<T> data;
};

typedef SharedLineArray<Vector3f> LinePositions;

// A recorded trail point: world position and the time it was recorded.
struct TrailPoint
{
    Vector3f position;
    float time;
};
static_assert(sizeof(TrailPoint) == 16, "trail points are 16 bytes");

typedef SharedLineArray<TrailPoint> TrailPoints;

// What one job builds. Exactly one of positions and trailPoints is set; the job owns one reference
// on it and one on parameters.
struct LineStripJob
{
    LineParameters* parameters = nullptr;
    Matrix4x4f lineSpace = Matrix4x4f::identity;     // points enter through it
    Matrix4x4f outputMatrix = Matrix4x4f::identity;  // vertices leave through it

    // A line: its positions; pointCount is their number, plus one with loop.
    LinePositions* positions = nullptr;
    int pointCount = 0;
    bool loop = false;

    // A trail: currentPosition, then trailCount points of the ring from trailHead (newest) back
    // (modulo the ring's size). Never a loop.
    TrailPoints* trailPoints = nullptr;
    int trailHead = 0;
    int trailCount = 0;
    Vector3f currentPosition = Vector3f(0.0f, 0.0f, 0.0f);
};

// One camera's strips of one frame. Jobs are added in drawing order; each gets its byte offset in
// the shared chunk (the running offset rounded up to the job's stride). Scheduling hands the jobs
// to the device, which frees them when they have run; a batch dropped unscheduled releases the
// references of its jobs.
class LineStripJobBatch
{
public:
    explicit LineStripJobBatch(int capacity);
    ~LineStripJobBatch();
    LineStripJobBatch(const LineStripJobBatch&) = delete;
    LineStripJobBatch& operator=(const LineStripJobBatch&) = delete;

    // A job of vertexCount vertices of the stride of lightingData; the caller fills it (taking the
    // references the job will own). outByteOffset receives where its vertices start in the chunk.
    LineStripJob& Add(uint32_t vertexCount, bool lightingData, uint32_t* outByteOffset);
    int GetCount() const { return m_Count; }

    // Reserves one dynamic-VBO chunk for all jobs and runs one job per strip on worker threads.
    // A job whose write pointer is null (no chunk) builds nothing but still drops its references.
    // With no jobs nothing is scheduled and outChunk is left as it was. The batch is empty afterwards.
    void Schedule(GfxDevice& device, DynamicVBOChunkHandle* outChunk);

    // The body of one job, for callers that run them another way (tests, the benchmark's one
    // thread): builds into record->vertexData when set, then drops the job's references.
    static void RunJob(GeometryJobData* record);

private:
    struct Block;
    Block* m_Block;
    int m_Count;
    int m_Capacity;
    uint32_t m_ByteEnd;
};

// The vertices the job's strip has (the vertex-count rule for its points, parameters and loop flag).
uint64_t LineStripJobVertexCount(const LineStripJob& job);
// Builds the strip of one job into output (sized by the caller); answers the vertices written.
// Keeps the job's references.
size_t BuildLineStripJob(const LineStripJob& job, void* output);
// Drops the job's references (freeing blocks on their last) and clears its pointers.
void ReleaseLineStripJob(LineStripJob& job);
