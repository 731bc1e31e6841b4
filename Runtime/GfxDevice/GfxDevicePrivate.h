#pragma once
// The device base's private records, shared by the files that implement the base.
#include <cstddef>
#include <cstring>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Threads/Mutex.h"

// The immediate-mode context: the vertex being built, the open dynamic-VBO chunk and the vertex
// carried into the next chunk of a strip.
struct ImmediateVertexData
{
    float position[3];
    float normal[3];
    float color[4];
    float texCoords[8][3];  // slots 4 to 7 are kept but never reach the GPU
};
inline constexpr size_t kImmediateVertexStride = 88;  // position, normal, colour, texture coordinates 0 to 3
inline constexpr int kImmediateChunkVertices = 768;
static_assert(offsetof(ImmediateVertexData, texCoords) + 4 * 3 * sizeof(float) == kImmediateVertexStride);

struct GfxDevice::ImmediateModeContext
{
    uint32_t channelMask;
    uint8_t* writePointer;
    DynamicVBOChunkHandle chunk;
    ImmediateVertexData current;
    ImmediateVertexData savedStrip;
    int primitiveType;
    int vertexCount;
    bool skipPassCheck;

    void ResetCurrentVertex()
    {
        std::memset(current.position, 0, sizeof(current.position));
        std::memset(current.normal, 0, sizeof(current.normal));
        for (float& c : current.color)
            c = 1.0f;
        for (int i = 0; i < 4; ++i)
            std::memset(current.texCoords[i], 0, sizeof(current.texCoords[i]));
    }
    void Write(const ImmediateVertexData& vertex)
    {
        std::memcpy(writePointer, &vertex, kImmediateVertexStride);
        writePointer += kImmediateVertexStride;
        ++vertexCount;
    }
};

// Job-table entry of one geometry job.
struct GfxDevice::GeometryJobEntry
{
        GfxBuffer* vertexBuffer = nullptr;
        GfxBuffer* indexBuffer = nullptr;
        int vertexSize = 0;
        int indexSize = 0;
        JobFence fence;
        GfxBuffer* target = nullptr;
        void* block = nullptr;
        int blockSize = 0;
        int uploadFlag = 0;
};

// The head of the circular list of buffers a real device created and has not deleted.
struct GfxDevice::BufferListHead
{
    BufferListHead* previous;
    BufferListHead* next;
};

struct GfxDevice::SharedContainers
{
    explicit SharedContainers(MemLabelId inLabel) : label(inLabel) {}

    MemLabelId label;
    Mutex geometryJobMutex;
    std::vector<GeometryJobEntry> geometryJobs;
    // The handle allocator: per table index whether the handle is out, and its generation (bits
    // 24 to 31 of the handle), so that a stale handle of a reused index is refused.
    std::vector<uint8_t> handleInUse;
    std::vector<uint8_t> handleGeneration;
    std::vector<GeometryJobHandle> freeGeometryJobHandles;
    // Fences of scheduled geometry jobs that nobody has waited for yet.
    std::vector<JobFence> pendingFences;
    // The open dynamic-VBO job batch.
    DynamicVBOChunkHandle batchChunk;
    // The identity the next dynamic-VBO job batch's chunk takes (a threaded client's reservation).
    DynamicVBOChunkHandle nextBatchChunk;
    uint32_t batchVertexCount = 0;
    uint32_t batchIndexCount = 0;
    JobFence batchFence;
    int batchesStarted = 0;
    int batchesEnded = 0;
    std::vector<GfxBuffer*> deviceBuffers;
    RenderPassSetup renderPass;
    std::vector<uint8_t> parameterScratch;
    VertexDeclarationMRU vertexDeclarationCaches[4];
    std::map<uint64_t, int> renderPassMap;
    struct SubpassLoadStore
    {
        std::vector<int> colorLoad;
        std::vector<int> colorStore;
        int depthLoad = 0;
        int depthStore = 0;
    };
    std::vector<SubpassLoadStore> subpassLoadStore;
};

