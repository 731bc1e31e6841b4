#pragma once
// Geometry jobs: worker jobs that write CPU-generated geometry straight into memory the device hands
// them (mapped device buffers, temporary blocks uploaded afterwards, or one dynamic-VBO chunk).
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxBuffer;

// What a job finds its memory in. For buffer jobs: the mapped pointers (null when mapping failed)
// and the sizes asked for. For temporary-memory jobs: vertexData is the block, vertexSize its size.
// For dynamic-VBO jobs the caller fills the counts and strides and the device the pointers.
struct GeometryJobData
{
    void* vertexData = nullptr;
    void* indexData = nullptr;
    int vertexSize = 0;
    int indexSize = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t vertexStride = 0;
    uint32_t indexStride = 0;
    void* userData = nullptr;  // the caller's, untouched by the device
};

// One job of ScheduleGeometryJobs (both buffers optional) or of ScheduleGeometryJobsToTempMemory
// (the vertex buffer is the upload target and vertexSize the block size; the index fields are unused).
struct GeometryJobInstruction
{
    GeometryJobHandle handle = 0;
    GeometryJobData* data = nullptr;
    GfxBuffer* vertexBuffer = nullptr;
    uint32_t vertexOffset = 0;
    uint32_t vertexSize = 0;
    GfxBuffer* indexBuffer = nullptr;
    uint32_t indexOffset = 0;
    uint32_t indexSize = 0;
};

inline constexpr uint32_t kGeometryJobIndexMask = 0xFFFFFF;
inline constexpr int kGeometryJobTableReserve = 128;
inline constexpr int kQuadIndexBuffer16Quads = 16384;
