#pragma once
// The small computations on a human's body: the defaults of a new human constant, the body frame of
// a global skeleton pose (mass-weighted centre, a frame from hips and shoulders), the folding of the
// muscles of absent optional bones into their neighbours, the muscles applied to the bones, and the
// hint positions of the goals.
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/MuscleClip.h"

namespace jorvane
{
namespace human
{
    // Root identity, no skeleton, pose, hands, handles or colliders, every bone and collider index
    // -1, the default bone masses each over their sum, scale 1, twists 0.5, stretches 0.05, feet
    // spacing 0, no hands and no translation DoFs. A new Human runs it.
    void InitHuman(Human& human);
    // The default mass of a bone (before the division by their sum, 82.5).
    float DefaultBoneMass(int bone);
    // The parent bone of each human bone (-1 for the hips), a fixed table.
    int HumanBoneParent(int bone);

    xform ComputeBodyX(const Human& human, const SkeletonPose& global);
    float3 SegmentCentre(const Human& human, const SkeletonPose& global, int bone);
    // The identity when up or right has no length.
    float4 BodyRotation(const Human& human, const SkeletonPose& global);
    void FoldMissingBoneMuscles(const Human& human, HumanPose& pose);
    // The local rotations of the present bones (and fingers of the present hands) from the muscles.
    void ApplyMuscles(const Human& human, const HumanPose& pose, SkeletonPose& local);
    float3 GoalHintPosition(const Human& human, const SkeletonPose& global, int goal);
}
}
