#pragma once
// The records an Animator keeps beside its avatar constant (per-frame inputs, the memory carried
// between frames, the evaluated output and scratch poses), each animation node's evaluation output,
// the building of an avatar constant from its blobs, and the animation set the set bindings fill.
// Every record is made through the owner's allocator and freed through it.
#include <cstdint>

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Kernels/MotionOutput.h"
#include "Runtime/Animation/RuntimeMemory.h"
#include "Runtime/Animation/SkeletonBinding.h"
#include "Runtime/Animation/ValueArray.h"

namespace jorvane
{
    struct AvatarDataSet
    {
        float deltaTime = 0.0f;
        int32_t secondaryTargetIndex = -1;
        float secondaryTime = 1.0f;
        float pivotFactor = 1.0f;
        bool stabilizeFeet = false;
        bool ikPass = false;
        bool linearVelocityBlending = false;
        bool ikOnFeet = false;
        bool rootHeld = false;
        bool ikFlag = false;
    };

    struct AvatarOutput
    {
        ValueArray* values = nullptr;
        ValueArrayMask* valueMask = nullptr;
        SkeletonPose* skeletonPose = nullptr;
        MatrixPose* matrixPose = nullptr;
        MotionOutput* motion = nullptr;
        HumanPose* humanPose = nullptr;
        HumanPose* humanPoseIK = nullptr;
        // Masks over the values' layout that the evaluation passes work in (the wanted entries, and
        // two for the entries no node wrote), made with the values.
        const ValueArrayConstant* scratchLayout = nullptr;
        ValueArrayMask* scratchMasks[3] = {nullptr, nullptr, nullptr};
    };

    struct AvatarWorkspace
    {
        SkeletonPose* humanLocal = nullptr;
        SkeletonPose* humanGlobal = nullptr;
        SkeletonPose* humanScratch = nullptr;
        xform avatarX;
        bool ikGoalsActive = false;
        bool ikRequested = false;
        bool writeNeeded = false;
    };

    struct AnimationEvaluationOutput
    {
        ValueArray* values = nullptr;
        ValueArrayMask* valueMask = nullptr;
        MotionOutput* motion = nullptr;
        bool hasMotion = false;
        HumanPose* humanPose = nullptr;
        HumanPose* humanPoseIK = nullptr;
        bool hasHumanPose = false;
    };

    // The constant refers to the given blobs (not copied); its node maps are its own.
    AvatarConstant* CreateAvatarConstant(Skeleton* avatarSkeleton, SkeletonPose* avatarSkeletonPose, SkeletonPose* defaultPose, Human* human,
                                         Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex, const xform& rootMotionBoneX,
                                         memory::Allocator& allocator);
    // Frees the node maps and the record, not the referenced blobs; null does nothing.
    void DestroyAvatarConstant(AvatarConstant* constant, memory::Allocator& allocator);
    // Older avatar data names the skeleton and its pose "m_Skeleton" and "m_SkeletonPose".
    void RegisterAvatarConstantNameConversions();

    AvatarDataSet* CreateAvatarDataSet(const AvatarConstant& constant, memory::Allocator& allocator);
    AvatarMemory* CreateAvatarMemory(const AvatarConstant& constant, memory::Allocator& allocator);
    AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& constant, memory::Allocator& allocator);
    void DestroyAvatarWorkspace(AvatarWorkspace* workspace, memory::Allocator& allocator);
    AvatarOutput* CreateAvatarOutput(const AvatarConstant& constant, bool hasTransformHierarchy, memory::Allocator& allocator);
    void DestroyAvatarOutput(AvatarOutput* output, memory::Allocator& allocator);
    void InitAvatarOutputValues(AvatarOutput& output, bool withMotion, const ValueArrayConstant& layout, memory::Allocator& allocator);
    void ReleaseAvatarOutputValues(AvatarOutput* output, memory::Allocator& allocator);

    AnimationEvaluationOutput* CreateEvaluationOutput(const ValueArrayConstant& layout, bool hasRootMotion, bool isHuman, bool keepHumanPose,
                                                      memory::Allocator& allocator);
    void DestroyEvaluationOutput(AnimationEvaluationOutput* output, memory::Allocator& allocator);
    // Back to the state CreateEvaluationOutput leaves it in, without allocating.
    void ResetEvaluationOutput(AnimationEvaluationOutput& output);
    void CopyEvaluationOutput(const AnimationEvaluationOutput& source, AnimationEvaluationOutput& destination, bool hasRootMotion, bool isHuman,
                              const HumanPoseMask& mask);
    void CopyEvaluationOutputMotion(const AnimationEvaluationOutput& source, AnimationEvaluationOutput& destination, bool hasRootMotion, bool isHuman,
                                    const HumanPoseMask& mask);
    void CopyEvaluationOutputHuman(const AnimationEvaluationOutput& source, AnimationEvaluationOutput& destination, const HumanPoseMask& mask);
    void ResetEvaluationOutputMotion(AnimationEvaluationOutput& output);
    void ResetEvaluationOutputHuman(AnimationEvaluationOutput& output);

    // One empty entry per clip (none for 0), both int32 fields -1.
    AnimationSet* CreateAnimationSet(uint32_t clipCount, memory::Allocator& allocator);
    // Every entry's index arrays, the entries, the value layout, then the record; null does nothing.
    void DestroyAnimationSet(AnimationSet* set, memory::Allocator& allocator);

    inline void DeallocateIfNotNull(void* pointer, memory::Allocator& allocator)
    {
        if (pointer != nullptr)
            allocator.Deallocate(pointer);
    }
}
