#pragma once
// Human and generic rigs built in code for the kernels' tests and benchmarks: a 25-bone human figure
// 1.8 m tall in a T-pose (right side towards +x, facing +z), with optional chest, upper chest and hands
// of 15 bones, every bone's joint axes from one small table (identity frames, limits of ±π/2 on
// every axis, type 1; the feet 0.1 long), the same rig as a human avatar asset with two human clips,
// and a plain chain of nodes.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/MuscleClip.h"

namespace jorvane
{
    class AnimationClip;
}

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

    // The rig as an avatar asset: a human avatar whose avatar skeleton is the rig's human skeleton with
    // its nodes named by their paths below the root (node 0, "HumanRig"): the bones by their human
    // names, the fingers "LeftFinger<i>" and "RightFinger<i>"; the name table holds paths and names.
    // The answer lists the nodes in order (name, parent, T-pose local position) so that a caller can
    // build the matching Transforms.
    struct HumanRigNode
    {
        std::string name;
        int32_t parent = -1;
        jorvane::float3 localPosition;
    };
    std::vector<HumanRigNode> FillHumanRigAvatar(jorvane::Avatar& avatar);
    // "RigSpineBend": a human clip holding "Spine Front-Back" at 1 (the rig's spine bends by its limit,
    // pi/2); 1 s, looping.
    void FillRigSpineBend(jorvane::AnimationClip& clip);
    // "RigWalk": a human clip whose root moves forward (+z) at 1 m/s, 1 above the ground ("RootT" (0, 1,
    // t)), with every muscle at 0; 1 s, looping.
    void FillRigWalk(jorvane::AnimationClip& clip);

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
