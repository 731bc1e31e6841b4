/*
 * Makes, resets, copies and frees the records an Animator evaluates with. Which optional parts a
 * record gets depends on the rig (human or not), on root motion and on whether a transform
 * hierarchy exists; a part that does not apply stays null, and the copy and reset functions test
 * for that. An avatar output is built in two stages: its poses follow the avatar, while its
 * values, masks and motion follow a value layout and can be released and made again. Records are
 * constructed in raw allocator memory and freed without running a destructor, so whatever a record
 * owns has to be freed by hand in its destroy function, with the allocator that made it.
 */
#include "Runtime/Animation/AvatarRuntime.h"

#include <cstring>
#include <new>

#include "Runtime/Animation/Kernels/AnimationMemory.h"
#include "Runtime/Animation/Kernels/HumanPoseOps.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

namespace jorvane
{
    namespace
    {
        // Constructs the record in place, so the default member values apply; null when the
        // allocation fails. The alignment is the caller's to choose and must suit the type.
        template<class T>
        T* NewRecord(memory::Allocator& allocator, size_t alignment)
        {
            void* block = allocator.Allocate(sizeof(T), alignment);
            return block != nullptr ? new (block) T() : nullptr;
        }

        // Null means either a count of 0 or a failed allocation; callers treat both as having no
        // map and leave the matching count at 0.
        int32_t* NewIndexArray(uint32_t count, memory::Allocator& allocator)
        {
            if (count == 0)
                return nullptr;
            // The count is widened before the multiplication, so the byte size can't wrap where
            // size_t has 32 bits: 0x40000000 entries ask for 4 GB, not for 0 bytes.
            int32_t* array = static_cast<int32_t*>(allocator.Allocate(uint64_t(count) * sizeof(int32_t), 4));
            if (array != nullptr)
                std::memset(array, 0, size_t(count) * sizeof(int32_t));
            return array;
        }

        // The pose is initialized on top of its construction, with the same call
        // ResetEvaluationOutput uses, so a new pose and a reset one start alike.
        HumanPose* NewHumanPose(memory::Allocator& allocator)
        {
            HumanPose* pose = NewRecord<HumanPose>(allocator, 16);
            if (pose != nullptr)
                HumanPoseInit(*pose);
            return pose;
        }

        MotionOutput* NewMotion(memory::Allocator& allocator)
        {
            MotionOutput* motion = NewRecord<MotionOutput>(allocator, 16);
            if (motion != nullptr)
                MotionOutputReset(*motion);
            return motion;
        }

        // Poses keep their node data behind offset pointers, so they go through
        // DestroyWithOffsetData and not a plain Deallocate. Callers pass null for poses that were
        // not made, such as those of a workspace for a rig that is not human.
        template<class Pose>
        void DestroyPose(Pose* pose, memory::Allocator& allocator)
        {
            DestroyWithOffsetData(pose, allocator);
        }
    }

    // Builds node maps for one of two cases. With a human skeleton it makes the human-to-avatar
    // map and its reverse; with no human at all but a root motion bone it makes the map from the
    // root motion skeleton. A human without a skeleton gets neither. A map that can't be allocated
    // leaves its count at 0, and the constant is still returned.
    AvatarConstant* CreateAvatarConstant(Skeleton* avatarSkeleton, SkeletonPose* avatarSkeletonPose, SkeletonPose* defaultPose, Human* human,
                                         Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex, const xform& rootMotionBoneX,
                                         memory::Allocator& allocator)
    {
        AvatarConstant* constant = NewRecord<AvatarConstant>(allocator, 16);
        if (constant == nullptr)
            return nullptr;
        constant->m_RootMotionBoneX = rootMotionBoneX;
        constant->m_AvatarSkeleton = avatarSkeleton;
        constant->m_AvatarSkeletonPose = avatarSkeletonPose;
        constant->m_DefaultPose = defaultPose;
        constant->m_Human = human;
        constant->m_RootMotionSkeleton = rootMotionSkeleton;
        constant->m_RootMotionBoneIndex = rootMotionBoneIndex;
        if (human != nullptr && human->m_Skeleton.Get() != nullptr && avatarSkeleton != nullptr)
        {
            const Skeleton& humanSkeleton = *human->m_Skeleton;
            // The forward map has one entry per human node, the reverse map one per avatar node:
            // 25 human nodes in a rig of 60 give arrays of 25 and 60. Each count is set together
            // with its array, so a count above 0 means the array exists.
            if (int32_t* map = NewIndexArray(humanSkeleton.m_Count, allocator))
            {
                MapNodesById(map, humanSkeleton, *avatarSkeleton);
                constant->m_HumanSkeletonIndexCount = humanSkeleton.m_Count;
                constant->m_HumanSkeletonIndexArray = map;
                if (int32_t* reverse = NewIndexArray(avatarSkeleton->m_Count, allocator))
                {
                    // The reverse map is computed from the forward one, so MapNodesById has to run
                    // first.
                    InvertNodeMap(reverse, map, humanSkeleton, *avatarSkeleton);
                    constant->m_HumanSkeletonReverseIndexCount = avatarSkeleton->m_Count;
                    constant->m_HumanSkeletonReverseIndexArray = reverse;
                }
            }
        }
        else if (human == nullptr && rootMotionBoneIndex != -1 && rootMotionSkeleton != nullptr && avatarSkeleton != nullptr)
        {
            if (int32_t* map = NewIndexArray(rootMotionSkeleton->m_Count, allocator))
            {
                MapNodesById(map, *rootMotionSkeleton, *avatarSkeleton);
                constant->m_RootMotionSkeletonIndexCount = rootMotionSkeleton->m_Count;
                constant->m_RootMotionSkeletonIndexArray = map;
            }
        }
        return constant;
    }

    // The maps must be separate allocations of this allocator, as CreateAvatarConstant makes them.
    // The skeletons, poses and human stay with their owner.
    void DestroyAvatarConstant(AvatarConstant* constant, memory::Allocator& allocator)
    {
        if (constant == nullptr)
            return;
        DeallocateIfNotNull(constant->m_HumanSkeletonIndexArray.Get(), allocator);
        DeallocateIfNotNull(constant->m_HumanSkeletonReverseIndexArray.Get(), allocator);
        DeallocateIfNotNull(constant->m_RootMotionSkeletonIndexArray.Get(), allocator);
        allocator.Deallocate(constant);
    }

    // The conversions apply to the type name "AvatarConstant" alone; the Human type also has
    // fields with these two names, and there they are the current ones.
    void RegisterAvatarConstantNameConversions()
    {
        RegisterAllowNameConversion("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
        RegisterAllowNameConversion("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
    }

    // Nothing is read from the constant; the record starts with its default values whatever the
    // rig.
    AvatarDataSet* CreateAvatarDataSet(const AvatarConstant&, memory::Allocator& allocator) { return NewRecord<AvatarDataSet>(allocator, 4); }

    AvatarMemory* CreateAvatarMemory(const AvatarConstant&, memory::Allocator& allocator) { return NewRecord<AvatarMemory>(allocator, 16); }

    // The three scratch poses are sized by the human skeleton, not by the avatar's, so they can't
    // hold a pose of the whole rig. For a rig that is not human they stay null.
    AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& constant, memory::Allocator& allocator)
    {
        AvatarWorkspace* workspace = NewRecord<AvatarWorkspace>(allocator, 16);
        if (workspace == nullptr)
            return nullptr;
        if (constant.IsHuman() && constant.m_AvatarSkeleton.Get() != nullptr)
        {
            const uint32_t count = constant.m_Human->m_Skeleton->m_Count;
            workspace->humanLocal = NewSkeletonPose(count, allocator);
            workspace->humanGlobal = NewSkeletonPose(count, allocator);
            workspace->humanScratch = NewSkeletonPose(count, allocator);
        }
        return workspace;
    }

    // The record goes last, because the pose pointers are read from it.
    void DestroyAvatarWorkspace(AvatarWorkspace* workspace, memory::Allocator& allocator)
    {
        if (workspace == nullptr)
            return;
        DestroyPose(workspace->humanScratch, allocator);
        DestroyPose(workspace->humanGlobal, allocator);
        DestroyPose(workspace->humanLocal, allocator);
        allocator.Deallocate(workspace);
    }

    // Without a transform hierarchy a rig with nodes gets both a skeleton pose and a matrix pose.
    // With one, a human rig gets the skeleton pose alone and other rigs get neither. Human poses
    // depend only on the rig being human. The values, masks and motion are still null here until
    // InitAvatarOutputValues makes them.
    AvatarOutput* CreateAvatarOutput(const AvatarConstant& constant, bool hasTransformHierarchy, memory::Allocator& allocator)
    {
        AvatarOutput* output = NewRecord<AvatarOutput>(allocator, 8);
        if (output == nullptr)
            return nullptr;
        const uint32_t nodes = constant.GetAvatarNodeCount();
        const bool human = constant.IsHuman();
        if (!hasTransformHierarchy && nodes != 0)
        {
            output->skeletonPose = NewSkeletonPose(nodes, allocator);
            output->matrixPose = NewMatrixPose(nodes, allocator);
        }
        else if (hasTransformHierarchy && human && nodes != 0)
            output->skeletonPose = NewSkeletonPose(nodes, allocator);
        if (human)
        {
            output->humanPose = NewHumanPose(allocator);
            output->humanPoseIK = NewHumanPose(allocator);
        }
        return output;
    }

    // Frees the parts of both stages, so the values need not be released first; after a release
    // those pointers are null and are skipped. The scratch layout is borrowed and is not freed.
    void DestroyAvatarOutput(AvatarOutput* output, memory::Allocator& allocator)
    {
        if (output == nullptr)
            return;
        DeallocateIfNotNull(output->values, allocator);
        DeallocateIfNotNull(output->valueMask, allocator);
        for (ValueArrayMask* mask : output->scratchMasks)
            DeallocateIfNotNull(mask, allocator);
        DestroyPose(output->skeletonPose, allocator);
        DestroyPose(output->matrixPose, allocator);
        DeallocateIfNotNull(output->motion, allocator);
        DeallocateIfNotNull(output->humanPoseIK, allocator);
        DeallocateIfNotNull(output->humanPose, allocator);
        allocator.Deallocate(output);
    }

    // Overwrites the pointers without freeing what they held, so the output must be new or have
    // been through ReleaseAvatarOutputValues. The address of the layout is kept, so the layout has
    // to stay alive and in place for as long as these values are in use.
    void InitAvatarOutputValues(AvatarOutput& output, bool withMotion, const ValueArrayConstant& layout, memory::Allocator& allocator)
    {
        if (withMotion)
            output.motion = NewMotion(allocator);
        output.values = CreateValueArray(layout, allocator);
        output.valueMask = CreateValueArrayMask(layout, allocator);
        // The loop variable is a reference to the pointer; a plain copy would lose the new masks.
        for (ValueArrayMask*& mask : output.scratchMasks)
            mask = CreateValueArrayMask(layout, allocator);
        output.scratchLayout = &layout;
    }

    // Undoes InitAvatarOutputValues and leaves the skeleton, matrix and human poses, which do not
    // depend on the layout. Clearing the pointers is what lets the output be initialized again, or
    // destroyed, without a second free.
    void ReleaseAvatarOutputValues(AvatarOutput* output, memory::Allocator& allocator)
    {
        if (output == nullptr)
            return;
        DeallocateIfNotNull(output->motion, allocator);
        DeallocateIfNotNull(output->values, allocator);
        DeallocateIfNotNull(output->valueMask, allocator);
        for (ValueArrayMask*& mask : output->scratchMasks)
        {
            DeallocateIfNotNull(mask, allocator);
            mask = nullptr;
        }
        output->scratchLayout = nullptr;
        output->motion = nullptr;
        output->values = nullptr;
        output->valueMask = nullptr;
    }

    // A human rig gets a motion record even without root motion. For example, isHuman with
    // keepHumanPose and no root motion gives values, mask, motion and humanPose but no
    // humanPoseIK, and later copies then pass over the IK pose.
    AnimationEvaluationOutput* CreateEvaluationOutput(const ValueArrayConstant& layout, bool hasRootMotion, bool isHuman, bool keepHumanPose,
                                                      memory::Allocator& allocator)
    {
        AnimationEvaluationOutput* output = NewRecord<AnimationEvaluationOutput>(allocator, 8);
        if (output == nullptr)
            return nullptr;
        output->values = CreateValueArray(layout, allocator);
        output->valueMask = CreateValueArrayMask(layout, allocator);
        if (hasRootMotion || isHuman)
            output->motion = NewMotion(allocator);
        if (isHuman)
        {
            output->humanPose = NewHumanPose(allocator);
            if (!keepHumanPose)
                output->humanPoseIK = NewHumanPose(allocator);
        }
        return output;
    }

    void DestroyEvaluationOutput(AnimationEvaluationOutput* output, memory::Allocator& allocator)
    {
        if (output == nullptr)
            return;
        DeallocateIfNotNull(output->values, allocator);
        DeallocateIfNotNull(output->valueMask, allocator);
        DeallocateIfNotNull(output->motion, allocator);
        DeallocateIfNotNull(output->humanPose, allocator);
        DeallocateIfNotNull(output->humanPoseIK, allocator);
        allocator.Deallocate(output);
    }

    // The layout-sized arrays are reused, so the output stays tied to the layout it was created
    // with.
    void ResetEvaluationOutput(AnimationEvaluationOutput& output)
    {
        if (output.values != nullptr)
            ValueArrayReset(*output.values);
        if (output.valueMask != nullptr)
            ClearMask(*output.valueMask);
        if (output.motion != nullptr)
            MotionOutputReset(*output.motion);
        if (output.humanPose != nullptr)
            HumanPoseInit(*output.humanPose);
        if (output.humanPoseIK != nullptr)
            HumanPoseInit(*output.humanPoseIK);
        output.hasMotion = false;
        output.hasHumanPose = false;
    }

    // Copies just the parts that both outputs have. The destination's hasMotion and hasHumanPose
    // flags stay as they were.
    void CopyEvaluationOutput(const AnimationEvaluationOutput& source, AnimationEvaluationOutput& destination, bool hasRootMotion, bool isHuman,
                              const HumanPoseMask& mask)
    {
        // The value and mask copies take the source first, while the motion and human pose copies
        // below take the destination first.
        if (source.values != nullptr && destination.values != nullptr)
            ValueArrayCopy(*source.values, *destination.values);
        if (source.valueMask != nullptr && destination.valueMask != nullptr)
            CopyMask(*source.valueMask, *destination.valueMask);
        CopyEvaluationOutputMotion(source, destination, hasRootMotion, isHuman, mask);
        if (isHuman)
            CopyEvaluationOutputHuman(source, destination, mask);
    }

    void CopyEvaluationOutputMotion(const AnimationEvaluationOutput& source, AnimationEvaluationOutput& destination, bool hasRootMotion, bool isHuman,
                                    const HumanPoseMask& mask)
    {
        if (source.motion != nullptr && destination.motion != nullptr)
            MotionOutputCopy(*destination.motion, *source.motion, hasRootMotion, isHuman, mask);
    }

    // There is no isHuman test here: a caller that uses it directly is limited only by which poses
    // exist on both sides.
    void CopyEvaluationOutputHuman(const AnimationEvaluationOutput& source, AnimationEvaluationOutput& destination, const HumanPoseMask& mask)
    {
        if (source.humanPose != nullptr && destination.humanPose != nullptr)
            HumanPoseCopyMasked(*destination.humanPose, *source.humanPose, mask);
        if (destination.humanPoseIK != nullptr && source.humanPoseIK != nullptr)
            HumanPoseCopyMasked(*destination.humanPoseIK, *source.humanPoseIK, mask);
    }

    // Leaves the values, mask and human poses alone, so motion can be dropped on its own.
    void ResetEvaluationOutputMotion(AnimationEvaluationOutput& output)
    {
        if (output.motion != nullptr)
            MotionOutputReset(*output.motion);
        output.hasMotion = false;
    }

    // Uses HumanPoseReset, whereas ResetEvaluationOutput uses HumanPoseInit; the two calls are not
    // to be swapped without comparing them.
    void ResetEvaluationOutputHuman(AnimationEvaluationOutput& output)
    {
        if (output.humanPose != nullptr)
            HumanPoseReset(*output.humanPose);
        if (output.humanPoseIK != nullptr)
            HumanPoseReset(*output.humanPoseIK);
        output.hasHumanPose = false;
    }

    // Returns either a complete set or null: when the entries can't be allocated the record is
    // freed again. A set for 0 clips is valid and has no entries.
    AnimationSet* CreateAnimationSet(uint32_t clipCount, memory::Allocator& allocator)
    {
        AnimationSet* set = NewRecord<AnimationSet>(allocator, 8);
        if (set == nullptr)
            return nullptr;
        set->gravityWeightIndex = -1;
        set->layerCount = -1;
        if (clipCount == 0)
            return set;
        void* entries = allocator.Allocate(uint64_t(clipCount) * sizeof(AnimationSetClip), 8);
        if (entries == nullptr)
        {
            allocator.Deallocate(set);
            return nullptr;
        }
        set->clips = static_cast<AnimationSetClip*>(entries);
        // The entries are raw memory until constructed here; DestroyAnimationSet reads their array
        // pointers, which must hold null or a real array by then.
        for (uint32_t i = 0; i < clipCount; ++i)
            new (&set->clips[i]) AnimationSetClip();
        set->clipCount = clipCount;
        return set;
    }

    // Works from the inside out, since the array pointers live in the entries and the entries
    // pointer lives in the record.
    void DestroyAnimationSet(AnimationSet* set, memory::Allocator& allocator)
    {
        if (set == nullptr)
            return;
        for (uint32_t i = 0; i < set->clipCount; ++i)
        {
            AnimationSetClip& clip = set->clips[i];
            // An index array added to AnimationSetClip has to be listed here too, or it is never
            // freed.
            int16_t* arrays[] = {clip.positionIndex, clip.quaternionIndex, clip.eulerIndex, clip.eulerOrder,
                                 clip.scaleIndex,    clip.floatIndex,      clip.intIndex,   clip.pptrMark};
            for (int16_t* array : arrays)
                DeallocateIfNotNull(array, allocator);
        }
        DeallocateIfNotNull(set->clips, allocator);
        DestroyValueArrayConstant(set->valueArrayConstant, allocator);
        allocator.Deallocate(set);
    }
}
