#pragma once
// The avatar's steps after its animation tree has been evaluated: the step's root motion corrected
// for the feet pivot (the supporting foot stays planted) and accumulated into the avatar transform,
// the human muscle pose retargeted onto the human skeleton with the foot goals optionally held in
// place, and the IK pass over the skeleton that remembers where the feet ended. Each step touches
// only the records of one Animator and allocates nothing.
#include <cstdint>

namespace jorvane
{
    struct AvatarConstant;
    struct AvatarDataSet;
    struct AvatarMemory;
    struct AvatarOutput;
    struct AvatarWorkspace;

    // The feet are goals 0 and 1 of a human pose.
    enum AvatarFoot : int32_t
    {
        kAvatarLeftFoot = 0,
        kAvatarRightFoot = 1,
    };

    // Human avatars only: corrects the motion's velocity by the feet pivot carried from the previous
    // step, stores the new pivot and its weight, and writes the stepped avatar transform into the
    // workspace.
    void ApplyFeetPivot(const AvatarConstant& constant, const AvatarDataSet& dataSet, AvatarMemory& memory, AvatarWorkspace& workspace,
                        AvatarOutput& output);
    // The memory's avatar transform advances by the step's motion (its translation in human scale for
    // a human avatar).
    void AccumulateRootMotion(const AvatarConstant& constant, const AvatarDataSet& dataSet, const AvatarOutput& output, AvatarMemory& memory);
    // One foot goal of the IK pose: full weights, held near the remembered foot as fast as the body
    // and the foot move (when stabilising and after the first step), then set apart by the feet
    // spacing.
    void StabilizeFootGoal(AvatarFoot foot, const AvatarConstant& constant, const AvatarDataSet& dataSet, AvatarMemory& memory,
                           const AvatarWorkspace& workspace, AvatarOutput& output);
    // Human avatars only: the muscle pose onto the workspace's human skeleton poses, with the IK pose
    // as the previous pose unless the pose is final; then the IK pose's weights are cleared and, with
    // IK on the feet, both foot goals stabilised.
    void RetargetHumanPose(const AvatarConstant& constant, const AvatarDataSet& dataSet, AvatarOutput& output, AvatarMemory& memory,
                           AvatarWorkspace& workspace, bool poseIsFinal);
    // Human avatars only: the IK pose's root onto the skeleton, the goals' hints when asked, the IK
    // solve when any weight is set; the feet goals into the memory; the weights cleared.
    void SolveHumanIK(const AvatarConstant& constant, const AvatarDataSet& dataSet, AvatarOutput& output, AvatarMemory& memory,
                      AvatarWorkspace& workspace, bool computeHints);
}
