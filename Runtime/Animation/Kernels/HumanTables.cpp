/*
 * Holds the fixed index tables that tie bones, muscles, goals and translation DoFs to their places
 * in a human pose and its mask. The lookups check both ends of the range, so a caller with an
 * arbitrary index must test for null or -1 before using the result.
 */
#include "Runtime/Animation/Kernels/HumanTables.h"

namespace jorvane
{
namespace human
{
    namespace
    {
        // Entries follow the Bone enum one for one, so index 5 is kLeftFoot and 24 is kJaw. A
        // change to either order needs the same change in the other.
        const char* const kBoneNames[kHumanBoneCount] = {
            "Hips", "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg", "LeftFoot", "RightFoot",
            "Spine", "Chest", "UpperChest", "Neck", "Head", "LeftShoulder", "RightShoulder", "LeftUpperArm",
            "RightUpperArm", "LeftLowerArm", "RightLowerArm", "LeftHand", "RightHand", "LeftToes", "RightToes",
            "LeftEye", "RightEye", "Jaw"};

        // Position is the muscle index, and its mask bit is one higher: "Left Upper Leg
        // Front-Back" is muscle 21, bit 22.
        const char* const kMuscleNames[kBodyMuscleCount] = {
            "Spine Front-Back", "Spine Left-Right", "Spine Twist Left-Right", "Chest Front-Back", "Chest Left-Right",
            "Chest Twist Left-Right", "UpperChest Front-Back", "UpperChest Left-Right", "UpperChest Twist Left-Right",
            "Neck Nod Down-Up", "Neck Tilt Left-Right", "Neck Turn Left-Right", "Head Nod Down-Up", "Head Tilt Left-Right",
            "Head Turn Left-Right", "Left Eye Down-Up", "Left Eye In-Out", "Right Eye Down-Up", "Right Eye In-Out",
            "Jaw Close", "Jaw Left-Right", "Left Upper Leg Front-Back", "Left Upper Leg In-Out",
            "Left Upper Leg Twist In-Out", "Left Lower Leg Stretch", "Left Lower Leg Twist In-Out", "Left Foot Up-Down",
            "Left Foot Twist In-Out", "Left Toes Up-Down", "Right Upper Leg Front-Back", "Right Upper Leg In-Out",
            "Right Upper Leg Twist In-Out", "Right Lower Leg Stretch", "Right Lower Leg Twist In-Out",
            "Right Foot Up-Down", "Right Foot Twist In-Out", "Right Toes Up-Down", "Left Shoulder Down-Up",
            "Left Shoulder Front-Back", "Left Arm Down-Up", "Left Arm Front-Back", "Left Arm Twist In-Out",
            "Left Forearm Stretch", "Left Forearm Twist In-Out", "Left Hand Down-Up", "Left Hand In-Out",
            "Right Shoulder Down-Up", "Right Shoulder Front-Back", "Right Arm Down-Up", "Right Arm Front-Back",
            "Right Arm Twist In-Out", "Right Forearm Stretch", "Right Forearm Twist In-Out", "Right Hand Down-Up",
            "Right Hand In-Out"};

        // The feet must stay first: PoseToSkeleton shifts goals 0 and 1 by the foot length, and
        // the motion output takes its left and right foot from the first two goal bits.
        const int kGoalBones[kGoalCount] = {kLeftFoot, kRightFoot, kLeftHand, kRightHand};

        // Entry k goes with m_TDoFArray[k] and mask bit 62 + k, so the left upper leg, entry 5, is
        // bit 67. Hips, eyes and jaw have no entry.
        const int kTDoFBones[kTranslationDoFCount] = {
            kSpine, kChest, kUpperChest, kNeck, kHead, kLeftUpperLeg, kLeftLowerLeg, kLeftFoot, kLeftToes,
            kRightUpperLeg, kRightLowerLeg, kRightFoot, kRightToes, kLeftShoulder, kLeftUpperArm, kLeftLowerArm,
            kLeftHand, kRightShoulder, kRightUpperArm, kRightLowerArm, kRightHand};
    }

    const char* BoneName(int bone) { return bone >= 0 && bone < kHumanBoneCount ? kBoneNames[bone] : nullptr; }
    const char* MuscleName(int muscle) { return muscle >= 0 && muscle < kBodyMuscleCount ? kMuscleNames[muscle] : nullptr; }
    int GoalBone(int goal) { return goal >= 0 && goal < kGoalCount ? kGoalBones[goal] : -1; }
    int TDoFBone(int k) { return k >= 0 && k < kTranslationDoFCount ? kTDoFBones[k] : -1; }

    HumanPoseMask FullBodyMask()
    {
        HumanPoseMask mask;
        mask.word0 = 0xFFFFFFFFu;
        mask.word1 = 0xFFFFFFFFu;
        // The 83 bits fill two words and the low 19 bits of the third. The rest stay clear because
        // IsFullBody compares the words exactly.
        mask.word2 = 0x0007FFFFu;
        return mask;
    }
}
}
