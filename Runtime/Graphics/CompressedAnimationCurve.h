#pragma once
// Rotation curves in compact form: key times as packed hundredths, key values as packed unit
// quaternions and key slopes as 6-bit packed floats.
#include <cstdint>

#include "Runtime/Graphics/PackedBitVector.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Utilities/CoreString.h"

// A rotation curve of an animation clip: the path of the animated transform and its curve.
struct QuaternionCurve
{
    core::string path;
    AnimationCurveQuat curve;
};

struct CompressedAnimationCurve
{
    core::string m_Path;
    PackedBitVector m_Times;   // integer vector
    PackedBitVector m_Values;  // quaternion vector
    PackedBitVector m_Slopes;  // float vector
    int32_t m_PreInfinity = 0;
    int32_t m_PostInfinity = 0;

    static void CompressQuaternionCurve(CompressedAnimationCurve& compressed, const QuaternionCurve& source);
    // Rebuilds the keys, modes and path. A record with a bit size past its vector's kind (32 bits for
    // the times, 24 for the slopes), whose vectors do not hold their items, whose value
    // count differs from its key count or with more than 8 slopes per key changes nothing and returns
    // false; the problem, naming the field, goes to outProblem when given, else to an error naming the
    // path.
    [[nodiscard]] static bool DecompressQuaternionCurve(const CompressedAnimationCurve& compressed, QuaternionCurve& target,
                                                        core::string* outProblem = nullptr);

    static void PackTimes(CompressedAnimationCurve& compressed, const AnimationCurveQuat::Keyframe* keys, uint32_t count);
    static void UnpackTimes(const CompressedAnimationCurve& compressed, AnimationCurveQuat::KeyframeContainer& keys);
};
