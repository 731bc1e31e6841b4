/*
 * Allocates and frees the zeroed record a skin-matrix job reads; a non-null sharedMeshData stands
 * for one held reference, which destroying the record gives back.
 */
#include "Runtime/Graphics/Mesh/SkinMatrixJobData.h"

#include <cstring>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Memory/MemoryMacros.h"

SkinMatrixJobData* CreateSkinMatrixJobData()
{
    void* memory = VELTO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(SkinMatrixJobData), 16);
    if (memory == nullptr)
        return nullptr;
    // Zeroing leaves sharedMeshData null, so a record destroyed before it is filled releases
    // nothing.
    std::memset(memory, 0, sizeof(SkinMatrixJobData));
    SkinMatrixJobData* job = static_cast<SkinMatrixJobData*>(memory);
    job->animatorTransform = TransformAccess::Null();
    return job;
}

void DestroySkinMatrixJobData(SkinMatrixJobData* job)
{
    if (job == nullptr)
        return;
    if (job->sharedMeshData != nullptr)
    {
        job->sharedMeshData->Release();
        job->sharedMeshData = nullptr;
    }
    VELTO_FREE(kMemTempJobAlloc, job);
}
