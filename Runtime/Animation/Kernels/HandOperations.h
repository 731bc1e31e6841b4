#pragma once
// The hand's names and operations: the finger, phalanx and finger-muscle names, resetting a hand's
// bone indices and pose, copying its 20 finger muscles and turning them into finger bone rotations.
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/MuscleClip.h"

namespace jorvane
{
namespace hand
{
    // Names by index (null outside the table): "Thumb" … "Little"; "Proximal", "Intermediate",
    // "Distal"; "1 Stretched", "Spread", "2 Stretched", "3 Stretched".
    const char* FingerName(int finger);
    const char* PhalanxName(int phalanx);
    const char* FingerMuscleName(int muscle);

    void ResetHandBoneIndices(Hand& hand);
    // m_GrabX identity, everything else 0.
    void ResetHandPose(HandPose& pose);
    void CopyHandMuscles(const HandPose& source, HandPose& destination);
    // Each present finger bone's local rotation from its muscles: proximal (0, spread, 1 stretched),
    // intermediate (0, 0, 2 stretched), distal (0, 0, 3 stretched).
    void ApplyFingerMuscles(const Hand& hand, const Skeleton& skeleton, const HandPose& pose, SkeletonPose& skeletonPose);
}
}
