#pragma once
// The constant tables of the human body every human kernel indexes with: the 25 bones, the four
// goals, the 55 body muscles, the finger, phalanx and finger-muscle names, the 21 translation degrees
// of freedom and the bits of a human pose mask.
#include <cstdint>

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/MuscleClip.h"

namespace jorvane
{
namespace human
{
    enum Bone
    {
        kHips = 0,
        kLeftUpperLeg, kRightUpperLeg, kLeftLowerLeg, kRightLowerLeg, kLeftFoot, kRightFoot,
        kSpine, kChest, kUpperChest, kNeck, kHead,
        kLeftShoulder, kRightShoulder, kLeftUpperArm, kRightUpperArm, kLeftLowerArm, kRightLowerArm,
        kLeftHand, kRightHand, kLeftToes, kRightToes, kLeftEye, kRightEye, kJaw,
        kLastBone
    };

    enum
    {
        kFingerCount = 5,
        kPhalanxCount = 3,
        kMusclesPerFinger = 4,
        // Mask bits: the root, then the body muscles, the goals, the two hands and the TDOFs.
        kMaskRootBit = 0,
        kMaskFirstMuscleBit = 1,
        kMaskFirstGoalBit = 56,
        kMaskLeftHandBit = 60,
        kMaskRightHandBit = 61,
        kMaskFirstTDoFBit = 62,
        kMaskBitCount = 83,
    };

    // Names by index (null outside the table).
    const char* BoneName(int bone);
    const char* MuscleName(int muscle);
    // The bone a goal moves (5, 6, 18, 19), or -1.
    int GoalBone(int goal);
    // The bone TDOF k moves, or -1 outside 0..20.
    int TDoFBone(int k);

    // Bits 0 to 82.
    HumanPoseMask FullBodyMask();
    // The full body exactly: word0 and word1 all ones and word2 0x0007FFFF.
    inline bool IsFullBody(const HumanPoseMask& mask) { return mask.word0 == 0xFFFFFFFFu && mask.word1 == 0xFFFFFFFFu && mask.word2 == 0x0007FFFFu; }
    inline bool MaskBit(const HumanPoseMask& mask, int bit)
    {
        const uint32_t word = bit < 32 ? mask.word0 : (bit < 64 ? mask.word1 : mask.word2);
        return ((word >> (bit & 31)) & 1u) != 0;
    }
    inline void SetMaskBit(HumanPoseMask& mask, int bit, bool on)
    {
        uint32_t& word = bit < 32 ? mask.word0 : (bit < 64 ? mask.word1 : mask.word2);
        const uint32_t b = 1u << (bit & 31);
        word = on ? (word | b) : (word & ~b);
    }
}
}
