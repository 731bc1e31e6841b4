#pragma once
// One skinning of one renderer for one frame: where the vertices come from and go, the bone
// influences and skin matrices, the blend-shape weights, and the fence of the job that fills the
// matrices. A record lives in one "TempJobAlloc" block (the record, then the skin matrices, then the
// weights) and is counted: the creator holds one reference, a pending device pose upload another.
#include <atomic>
#include <cstdint>

#include "Runtime/Jobs/JobTypes.h"

class GfxBuffer;
class Matrix4x4f;
class SharedMeshData;
struct BlendShapeData;
struct GeometryJobData;

struct SkinRecord
{
    // The device's geometry job writes the mapped vertex range here before the job runs (null
    // otherwise). The three fields after it take what the device writes beside it (these four
    // lead the record exactly as they lead GeometryJobData, so the record is the job's data).
    void* mappedDestination;
    void* mappedIndexDestination;
    int32_t mappedVertexSize;
    int32_t mappedIndexSize;

    // 1, 2 or 4; the influences are the mesh's weights for that count (4, 16 or 32 bytes a vertex).
    int32_t bonesPerVertex;
    const void* boneInfluences;
    // 0: no bone skinning.
    int32_t boneCount;
    // Stream 0 of the mesh's vertex data, and where the skinned copy goes.
    const void* sourceVertices;
    void* destinationVertices;
    int32_t sourceStride;
    int32_t destinationStride;
    int32_t normalOffset;
    int32_t tangentOffset;
    bool hasNormals;
    bool hasTangents;
    int32_t vertexCount;
    // The skin matrices (inside the block), or null when neither bones nor cloth use them.
    Matrix4x4f* pose;
    // The copied channel weights (inside the block), activeBlendShapeCount of them.
    float* blendWeights;
    int32_t activeBlendShapeCount;
    const BlendShapeData* blendShapeData;
    // The job that fills the pose; empty when the pose was filled on the main thread.
    JobFence skinMatrixFence;
    // The CPU job drops one reference when it is done.
    bool releaseAfterJob;
    // Skinned by the device.
    bool gpu;
    // The mesh's device buffer of bone influences (device path only).
    GfxBuffer* gpuSkinBuffer;
    // A reference held while a CPU job reads the source; dropped with the record.
    SharedMeshData* sharedMeshData;
    std::atomic<int32_t> refCount;

    // A zeroed record with reference count 1 and the release-after-job flag set; pose points at
    // boneCount matrices (at least one) and blendWeights at blendChannelCount floats, both in the
    // record's block. Null when the block cannot be allocated.
    static SkinRecord* Create(int boneCount, int blendChannelCount);
    // Drops one reference (null allowed). At zero: waits for the skin-matrix job, drops the shared
    // mesh data reference and frees the block.
    static void Release(SkinRecord* record);
    void Retain() { refCount.fetch_add(1, std::memory_order_relaxed); }

    // Waits for the skin matrices, then writes the skinned vertices to the destination: blend
    // shapes first, then the bones (or a plain copy when there is neither).
    void Skin();
};

// The skin job: the mapped destination (when set) becomes the destination, the record is skinned,
// and one reference is dropped when the release-after-job flag is set. For job batches.
void SkinJobFunction(void* record);
// The same for the device's geometry jobs (the data is the record).
void SkinGeometryJobFunction(GeometryJobData* data);
// The record as the data of a geometry job entry.
GeometryJobData* GetSkinGeometryJobData(SkinRecord* record);
