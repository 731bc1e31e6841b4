/*
 * Maps a hand's flat muscle array onto its finger bones, with name lookups that share the same
 * index order. Muscles are stored finger by finger, four each, and bones finger by finger, three
 * each, so reordering a name table without the arrays would mislabel them.
 */
#include "Runtime/Animation/Kernels/HandOperations.h"

#include "Runtime/Animation/Kernels/HumanTables.h"
#include "Runtime/Animation/Kernels/JointAxes.h"

namespace jorvane
{
namespace hand
{
    namespace
    {
        const char* const kFingerNames[human::kFingerCount] = {"Thumb", "Index", "Middle", "Ring", "Little"};
        const char* const kPhalanxNames[human::kPhalanxCount] = {"Proximal", "Intermediate", "Distal"};
        const char* const kFingerMuscleNames[human::kMusclesPerFinger] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};
    }

    const char* FingerName(int finger) { return finger >= 0 && finger < human::kFingerCount ? kFingerNames[finger] : nullptr; }
    const char* PhalanxName(int phalanx) { return phalanx >= 0 && phalanx < human::kPhalanxCount ? kPhalanxNames[phalanx] : nullptr; }
    const char* FingerMuscleName(int muscle)
    {
        return muscle >= 0 && muscle < human::kMusclesPerFinger ? kFingerMuscleNames[muscle] : nullptr;
    }

    void ResetHandBoneIndices(Hand& hand)
    {
        // -1 marks a missing bone, which ApplyFingerMuscles skips.
        for (int32_t& index : hand.m_HandBoneIndex)
            index = -1;
    }

    void ResetHandPose(HandPose& pose) { pose = HandPose(); }

    void CopyHandMuscles(const HandPose& source, HandPose& destination)
    {
        // Only the finger muscles are copied; the destination's other fields keep their values.
        for (int i = 0; i < kFingerMuscleCount; ++i)
            destination.m_DoFArray[i] = source.m_DoFArray[i];
    }

    void ApplyFingerMuscles(const Hand& hand, const Skeleton& skeleton, const HandPose& pose, SkeletonPose& skeletonPose)
    {
        for (int f = 0; f < human::kFingerCount; ++f)
        {
            // For finger 1 the muscles are entries 4 to 7 and the bones entries 3 to 5. Spread,
            // m[1], drives Y of the first bone only, while the three stretches drive Z of one bone
            // each.
            const float* m = pose.m_DoFArray + human::kMusclesPerFinger * f;
            const float3 values[human::kPhalanxCount] = {float3(0, m[1], m[0]), float3(0, 0, m[2]), float3(0, 0, m[3])};
            for (int j = 0; j < human::kPhalanxCount; ++j)
            {
                const int32_t node = hand.m_HandBoneIndex[human::kPhalanxCount * f + j];
                if (node >= 0)
                    AxesToRotation(skeleton, skeletonPose, values[j], node);
            }
        }
    }
}
}
