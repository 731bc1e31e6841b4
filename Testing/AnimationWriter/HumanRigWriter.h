#pragma once
// Human and generic rigs built in code for the kernels' tests and benchmarks: a 25-bone human figure
// 1.8 m tall in a T-pose (right side towards +x, facing +z), with optional chest, upper chest and hands
// of 15 bones, every bone's joint axes from one small table (identity frames, limits of ±π/2 on
// every axis, type 1; the feet 0.1 long), and a plain chain of nodes.
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/MuscleClip.h"

namespace animationwriter
{
    struct HumanRigOptions
    {
        bool chest = true;
        bool upperChest = true;
        bool hands = true;
    };

    struct HumanRig
    {
        jorvane::Human* human = nullptr;  // its skeleton, default pose and hands in the same allocator
        jorvane::SkeletonPose* local = nullptr;  // scratch poses of the human skeleton
        jorvane::SkeletonPose* global = nullptr;
        jorvane::SkeletonPose* workspace = nullptr;
        // The node of each human bone (-1 when absent), as in the human.
        int32_t Node(int bone) const { return human->m_HumanBoneIndex[bone]; }
    };

    HumanRig BuildHumanRig(jorvane::memory::Allocator& allocator, const HumanRigOptions& options = HumanRigOptions());
    // The T-pose position of a human bone in the figure's space.
    jorvane::float3 HumanBonePosition(int bone);

    // A chain of `count` nodes, each the child of the one before, and a local pose of small turns,
    // offsets and uniform scales along it.
    std::pair<jorvane::Skeleton*, jorvane::SkeletonPose*> BuildChain(jorvane::memory::Allocator& allocator, uint32_t count);

    // A muscle clip constant whose curves are constants, one per listed slot in order, with start and
    // stop values (curve i animates slots[i]; value array index i).
    struct SlotClip
    {
        std::vector<int> slots;
        std::vector<float> start;
        std::vector<float> stop;
        bool loop = false;
        bool loopBlend = false;
        float stopTime = 1.0f;
    };
    jorvane::ClipMuscleConstant* BuildSlotClip(jorvane::memory::ChainedAllocator& allocator, const SlotClip& clip);
}
