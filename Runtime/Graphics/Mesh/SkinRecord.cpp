/*
 * Runs CPU skinning for one mesh from a single reference-counted block that holds the record, its
 * pose matrices and its blend weights. Create lays out the block, and the caller fills it. The job
 * entry point then picks the destination, calls Skin and, if releaseAfterJob is set, drops a
 * reference. Skin waits for the matrices, adds active blend shapes into a temporary copy, and
 * transforms the result with a packed routine or the general kernels. The last Release frees the
 * block.
 */
#include "Runtime/Graphics/Mesh/SkinRecord.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinKernels.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/MatrixKernels.h"
#include "Runtime/Memory/MemoryMacros.h"

// The device writes these four fields of a geometry job's data before the job runs.
static_assert(offsetof(SkinRecord, mappedDestination) == offsetof(GeometryJobData, vertexData));
static_assert(offsetof(SkinRecord, mappedIndexDestination) == offsetof(GeometryJobData, indexData));
static_assert(offsetof(SkinRecord, mappedVertexSize) == offsetof(GeometryJobData, vertexSize));
static_assert(offsetof(SkinRecord, mappedIndexSize) == offsetof(GeometryJobData, indexSize));

namespace
{
    constexpr size_t kSkinRecordAlignment = 64;
    // The record's share of the block: the matrices after it stay 64-byte aligned.
    constexpr size_t kSkinRecordBytes = (sizeof(SkinRecord) + kSkinRecordAlignment - 1) / kSkinRecordAlignment * kSkinRecordAlignment;

    // The stream is the packed layout of its channel set (position at 0, normal at 12, tangent at
    // 24, nothing else), which the packed routines assume.
    bool SkinRecordIsPacked(const SkinRecord& r)
    {
        const int stride = (int)SkinPackedStride(r.hasNormals, r.hasTangents);
        return r.sourceStride == stride && r.destinationStride == stride && (!r.hasNormals || r.normalOffset == 12) &&
               (!r.hasTangents || r.tangentOffset == 24);
    }

    // Cloth only: the positions through the 3x3 part of the pose.
    void SkinRecordRotatePositions(const Matrix4x4f& m, uint8_t* vertices, int count, int stride)
    {
        for (int i = 0; i < count; ++i)
        {
            uint8_t* v = vertices + size_t(i) * size_t(stride);
            float p[3];
            std::memcpy(p, v, sizeof(p));
            // Elements 12 to 14 of the matrix are not read, so a position at 0, 0, 0 stays there.
            const float r[3] = {m.m_Data[0] * p[0] + m.m_Data[4] * p[1] + m.m_Data[8] * p[2],
                                m.m_Data[1] * p[0] + m.m_Data[5] * p[1] + m.m_Data[9] * p[2],
                                m.m_Data[2] * p[0] + m.m_Data[6] * p[1] + m.m_Data[10] * p[2]};
            std::memcpy(v, r, sizeof(r));
        }
    }
}

SkinRecord* SkinRecord::Create(int boneCount, int blendChannelCount)
{
    // One matrix is reserved even without bones, so pose points at real storage. With 3 bones and
    // 5 channels the weights start 3 matrices after pose and take 20 bytes.
    const size_t matrices = boneCount > 1 ? size_t(boneCount) : 1;
    const size_t weights = blendChannelCount > 0 ? size_t(blendChannelCount) : 0;
    const size_t bytes = kSkinRecordBytes + matrices * sizeof(Matrix4x4f) + weights * sizeof(float);
    void* block = AllocateWithLabel(bytes, kSkinRecordAlignment, kMemTempJobAlloc, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    // Only the record's own part is cleared; the matrices and weights after it must be written
    // before Skin reads them.
    std::memset(block, 0, kSkinRecordBytes);
    SkinRecord* record = new (block) SkinRecord();
    uint8_t* pose = static_cast<uint8_t*>(block) + kSkinRecordBytes;
    if ((reinterpret_cast<uintptr_t>(pose) & (kSkinRecordAlignment - 1)) != 0)
        ErrorString("cachedPose should be 64-byte aligned");
    record->pose = reinterpret_cast<Matrix4x4f*>(pose);
    // Without bones the one matrix starts as the identity (only cloth fills it; preparation clears
    // the pointer otherwise).
    if (boneCount <= 0)
        *record->pose = Matrix4x4f::identity;
    record->blendWeights = reinterpret_cast<float*>(pose + matrices * sizeof(Matrix4x4f));
    record->releaseAfterJob = true;
    record->refCount.store(1, std::memory_order_relaxed);
    return record;
}

void SkinRecord::Release(SkinRecord* record)
{
    // fetch_sub returns the count before the decrement, so 1 marks the last owner.
    if (record == nullptr || record->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The pose lies inside this block, so a job still filling it has to finish before the memory
    // is freed.
    if (!record->skinMatrixFence.IsEmpty())
        SyncFence(record->skinMatrixFence);
    if (record->sharedMeshData != nullptr)
        record->sharedMeshData->Release();
    // Placement new built the record, so its destructor is called by hand; the one free below also
    // returns the matrices and weights.
    record->~SkinRecord();
    FreeWithLabel(record, kMemTempJobAlloc);
}

void SkinRecord::Skin()
{
    if (!skinMatrixFence.IsEmpty())
        SyncFence(skinMatrixFence);
    if (destinationVertices == nullptr || vertexCount <= 0)
        return;
    const size_t bytes = size_t(vertexCount) * size_t(sourceStride);
    // With neither bones nor active channels the vertices are copied, and a pose that is still set
    // then rotates them in the destination, leaving the source untouched.
    if (boneCount == 0 && activeBlendShapeCount == 0)
    {
        std::memcpy(destinationVertices, sourceVertices, bytes);
        if (pose != nullptr)
            SkinRecordRotatePositions(*pose, static_cast<uint8_t*>(destinationVertices), vertexCount, destinationStride);
        return;
    }

    const void* source = sourceVertices;
    void* shaped = nullptr;
    if (activeBlendShapeCount > 0)
    {
        // The shapes go into a temporary copy, so the source vertices stay unchanged for the next
        // use.
        shaped = AllocateWithLabel(bytes, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
        if (shaped == nullptr)
            return;
        ApplyBlendShapes(*this, shaped);
        if (boneCount == 0)
        {
            std::memcpy(destinationVertices, shaped, bytes);
            FreeWithLabel(shaped, kMemTempAlloc);
            return;
        }
        source = shaped;
    }

    // A null function, from another layout or an unsupported combination, selects SkinVertices,
    // which reads strides and offsets from the record.
    const SkinPackedFunction packed = SkinRecordIsPacked(*this) ? GetSkinPackedFunction(bonesPerVertex, hasNormals, hasTangents) : nullptr;
    if (packed != nullptr)
    {
        const uint8_t* begin = static_cast<const uint8_t*>(source);
        packed(pose, begin, begin + bytes, boneInfluences, static_cast<uint8_t*>(destinationVertices));
    }
    else
        SkinVertices(*this, source);
    if (shaped != nullptr)
        FreeWithLabel(shaped, kMemTempAlloc);
}

void SkinJobFunction(void* data)
{
    SkinRecord* record = static_cast<SkinRecord*>(data);
    // Create leaves this field null, so a record run without a mapped buffer keeps the destination
    // its owner set.
    if (record->mappedDestination != nullptr)
        record->destinationVertices = record->mappedDestination;
    record->Skin();
    // This has to be the last use of the record, since the call may free it.
    if (record->releaseAfterJob)
        SkinRecord::Release(record);
}

void SkinGeometryJobFunction(GeometryJobData* data) { SkinJobFunction(data); }

// The cast relies on the offset asserts above: the device's writes through this pointer land in
// the record's mapped fields.
GeometryJobData* GetSkinGeometryJobData(SkinRecord* record) { return reinterpret_cast<GeometryJobData*>(record); }
