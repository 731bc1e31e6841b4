#pragma once
// What the animation module's skin-matrix job reads: the Animator whose skeleton pose feeds a skinned
// mesh renderer's bones, the renderer's skeleton indices, and where the matrices go. Made by the skin
// preparation (or copied into a bone hierarchy cache) and read by the module's AnimatorSkinMatrices
// hook (Runtime/Misc/AnimationModuleInterface.h).
#include <cstdint>

#include "Runtime/Transform/TransformHierarchy.h"

class Animator;
class SharedMeshData;
class Matrix4x4f;

struct SkinMatrixJobData
{
    // The Animator supplying the skeleton.
    Animator* animator;
    // The renderer's skeleton index array: one index per bone.
    const uint16_t* skeletonIndices;
    // The root bone's skeleton index.
    int32_t rootIndex;
    int32_t boneCount;
    // The mesh's geometry with one reference held, whose bind poses the job multiplies in; null for
    // raw bone matrices.
    SharedMeshData* sharedMeshData;
    // Writes the bones' pose matrices without bind poses.
    bool raw;
    // The animator's transform, whose world matrix places the default pose of a culled Animator.
    TransformAccess animatorTransform;
    // After running, the job drops the shared-mesh-data reference and frees this record.
    bool selfOwned;
    // The pose to fill, boneCount matrices; must be 16-byte aligned.
    Matrix4x4f* output;
};

// A zeroed record under "TempJobAlloc", 16-byte aligned.
[[nodiscard]] SkinMatrixJobData* CreateSkinMatrixJobData();
// Drops the shared-mesh-data reference if one is held and frees the record; null is accepted.
void DestroySkinMatrixJobData(SkinMatrixJobData* job);
