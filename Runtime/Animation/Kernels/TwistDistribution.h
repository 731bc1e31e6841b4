#pragma once
// Sharing a limb's turn about its own axis between its bones. The twist pass scales the twist of the
// upper bone of eight pairs (forearm and hand, upper arm and forearm, the same on the legs) by the
// human's factors while the lower bone keeps its orientation; the twist transfer after an IK goal
// rotation moves an end bone's twist into the middle bone. Both touch only rotations along the pair's
// chain; the workspace pose holds scratch rotations of the human skeleton.
#include "Runtime/Animation/Avatar.h"

namespace jorvane
{
namespace human
{
    // The limb bones of a goal: top, middle and end.
    struct GoalLimb
    {
        int top;
        int middle;
        int end;
    };
    GoalLimb GoalLimbOf(int goal);

    void DistributeTwists(const Human& human, SkeletonPose& local, SkeletonPose& workspace);
    // Multiplies the upper bone's twist by the factor; the lower bone keeps its orientation.
    void ScaleTwist(const Human& human, SkeletonPose& local, SkeletonPose& workspace, int upperBone, int lowerBone, float factor);
    // The goal's end bone takes the target rotation (in the skeleton's root space; the global rotation
    // of the end's parent must be current), then its twist moves into the middle bone.
    void SetEndRotation(const Human& human, const float4& target, int goal, SkeletonPose& local, const SkeletonPose& global,
                        SkeletonPose& workspace);
    // One pass: nothing when the end's twist is below the threshold (degrees); otherwise the middle
    // bone takes the twist and the end keeps its orientation.
    void MoveEndTwistToMid(const Human& human, SkeletonPose& local, SkeletonPose& workspace, int middleBone, int endBone, float thresholdDegrees);
}
}
