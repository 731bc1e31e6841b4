#pragma once
// Moving skeleton poses between local transforms (each node relative to its parent) and global ones
// (relative to the space of the root's parent): the whole pose, one chain from a node up to a stop
// node (parents first), rotations alone, and one node's accumulated rotation read from the local
// pose. The chains let a kernel that changed one bone recompute only what it reads next. A stop node
// that is not an ancestor makes the chain run to the root. Indices are trusted.
#include "Runtime/Animation/Skeleton.h"

namespace jorvane
{
    // Nothing for a skeleton without nodes.
    void PoseToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
    void MatrixPoseToGlobal(const Skeleton& skeleton, const MatrixPose& local, MatrixPose& global);
    // The global pose of stop's parent must be valid.
    void ChainToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node, int32_t stop);
    // The global transforms of the chain and of stop's parent must be valid.
    void ChainToLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node, int32_t stop);
    // The same on the rotations only; translations and scales are neither read nor written.
    void ChainRotationsToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node, int32_t stop);
    void ChainRotationsToLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node, int32_t stop);
    // The node's rotation accumulated over its ancestors, mirrored through each ancestor's scale
    // signs; not normalised.
    float4 GlobalRotationOf(const Skeleton& skeleton, const SkeletonPose& local, int32_t node);
}
