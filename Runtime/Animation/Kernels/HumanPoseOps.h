#pragma once
// Operations on whole human poses: create, reset, copy (whole or under a mask), compose and
// difference (additive clips), weight, mirror, the mixers' weighted accumulation and its closing
// normalisation, masking, the override and additive layer blends, and reading a pose from a clip's
// values. A pose's transforms are the root and the four goals' m_X; its floats the 55 body muscles,
// both hands' 20 finger muscles and the 21 translation DoFs. Apart from HumanPoseInit nothing touches
// the look-at, the goal weights and hints or the hands' grab fields. The destination of Add, Sub and
// Weight may be the (first) source.
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/MuscleClip.h"

namespace jorvane
{
    void HumanPoseInit(HumanPose& pose);
    // Transforms identity, floats 0.
    void HumanPoseReset(HumanPose& pose);
    // The accumulator start: transforms t 0, q (0, 0, 0, 0), s 1; floats 0.
    void HumanPoseClear(HumanPose& pose);
    void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool keepTransforms);
    // Parts whose bit is set are copied, the others reset.
    void HumanPoseCopyMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask);
    // Parts whose bit is clear are reset.
    void HumanPoseApplyMask(HumanPose& pose, const HumanPoseMask& mask);
    void HumanPoseAdd(HumanPose& destination, const HumanPose& a, const HumanPose& b);
    // b⁻¹·a for transforms (unit scale), a - b for floats.
    void HumanPoseSub(HumanPose& destination, const HumanPose& a, const HumanPose& b);
    void HumanPoseWeight(HumanPose& destination, const HumanPose& source, float w);
    // Reflects in the YZ plane and swaps left and right.
    void HumanPoseMirror(HumanPose& pose);
    void HumanPoseAccumulate(HumanPose& accumulator, const HumanPose& source, float w);
    // Adds clamp(1 - weight, 0, 1) to the w lane of the root and goal rotations and normalises them.
    void HumanPoseAddIdentityWeight(HumanPose& pose, const float* weight);
    // The override layer: masked parts move towards the source by w (copied at 1 or more).
    void HumanPoseBlendMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float w);
    // The additive layer: masked parts take w of the source on top.
    void HumanPoseAddMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float w);
    // The pose from the clip's curve slots: missing slots give 0, a rotation's w slot 1.
    void ReadReferencePose(const ClipMuscleConstant& constant, const float* values, HumanPose& pose);
    void ReadDeltaStartPose(const ClipMuscleConstant& constant, const ValueDelta* deltas, HumanPose& pose);
}
