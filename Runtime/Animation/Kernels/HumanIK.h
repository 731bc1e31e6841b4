#pragma once
// The human IK correction of a human skeleton pose: a look-at that turns spine, chest, upper chest,
// neck, head and eyes towards a point, and four limb goals (feet, hands) that stretch and bend each
// limb so its end reaches a position, turn it towards a hint and set the end's rotation. Only the
// chains a step reads next are brought up to date. Degenerate directions (a limb in line, a target
// at the eye or at a pivot) leave the bone's rotation as it is.
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/MuscleClip.h"

namespace jorvane
{
namespace human
{
    // The global pose must equal the local pose taken to global on entry.
    void SolveIK(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global, SkeletonPose& workspace);
    // A global rotation about pivot c turning the gaze from eye point b (frame d, back axis r) towards
    // target a, scaled by w.
    float4 AimPivot(const float3& c, const float3& b, const float4& d, const float3& r, const float3& a, float w);
    void StretchLimb(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float3& target, float stretch, SkeletonPose& local,
                     SkeletonPose& global);
    void SolveLimb(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const HumanGoal& goal, SkeletonPose& local, SkeletonPose& global,
                   float weight);
    void ApplyLimbHint(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float3& hint, SkeletonPose& local, SkeletonPose& global,
                       float weight, float threshold);
    // (1 - w)^4 by the power-of-two approximations.
    float TopJointKeep(float weight);
}
}
