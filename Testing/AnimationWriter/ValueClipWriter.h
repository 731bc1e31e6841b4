#pragma once
// Generic clips for the value and binding tests: transform curves on a three-bone chain, property
// curves of a test script, a game object and a light, constant positions, an Animator muscle curve
// and a dense part. Every clip's curves are laid out streamed, dense, then constant, one binding per
// curve group in that order.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Testing/AnimationWriter/AnimationClipWriter.h"

namespace animationwriter
{
    // One frame at time 0 with a key per curve (value, slope), then the closing frame at +infinity.
    std::vector<uint32_t> LinearStreamWords(const std::vector<float>& values, const std::vector<float>& slopes);
    // A binding of the class (persistent id) at the path; `customType` is the Euler order for Euler
    // rotations.
    jorvane::GenericBinding MakeBinding(const char* path, int32_t typeID, uint32_t attribute, uint8_t customType = 0);
    jorvane::GenericBinding MakeBinding(const char* path, int32_t typeID, const char* attribute, int32_t scriptID = 0, uint8_t isPPtrCurve = 0);

    // "ThreeBones": streamed "A" position (1, 2, 3) rising 1 per second in x and "A/B" quaternion
    // (0, 0, 0, 1); constant "A/B/C" Euler rotation (90, 0, 0) in order 0 and "A" scale (1, 2, 3).
    void FillThreeBones(jorvane::AnimationClip& clip);
    // "Props": constant curves, in order, of the script's float "speed", bool "enabled", int "count",
    // enum "mode" (flagged discrete), the float "settings.speed", the object field "target" (an
    // object-reference curve of value 0 over the clip's one-object mapping), the game object's active
    // state at the root path and at "A", and the Light's "m_Intensity"; values 0.5, 1, 2, 1, 0.25, 0,
    // 1, 0, 3.
    void FillProps(jorvane::AnimationClip& clip, int32_t scriptID, int32_t mappedObjectID);
    // "ConstantPosition": "A" position (x, 0, 0) as constant curves.
    void FillConstantPosition(jorvane::AnimationClip& clip, float x);
    // "Muscles": an Animator muscle curve (custom type 8, slot 20, streamed) and an Animator float
    // "GravityWeight" (constant 0.75).
    void FillMuscleCurve(jorvane::AnimationClip& clip);
    // "Walk": every curve list, events, bounds, bindings, an object mapping and a muscle constant.
    void FillWalk(jorvane::AnimationClip& clip, bool compressed);
    // A clip of constant local rotations, one quaternion (x, y, z, w) per transform path, `length`
    // seconds long, looping when asked.
    void FillConstantRotations(jorvane::AnimationClip& clip, const char* name, const std::vector<std::string>& paths,
                               const std::vector<std::vector<float>>& rotations, float length, bool loop);
    // A clip of streamed local positions and rotations: per transform path seven curves baked from the
    // given ones (position x, y, z, then rotation x, y, z, w), `length` seconds long, looping when asked.
    void FillStreamedPoses(jorvane::AnimationClip& clip, const char* name, const std::vector<std::string>& paths,
                           const std::vector<const AnimationCurve*>& curves, float length, bool loop);
    // The character's clips: "CharacterIdle" (1 s, looping, the identity on "Bone0", "Bone0/Bone1" and
    // "Bone0/Bone1/Bone2": straight bones) and "CharacterBend" (1 s, not looping, 45 degrees about z on
    // "Bone0/Bone1" and "Bone0/Bone1/Bone2", the event "OnBendEvent" at 0 with the int 7).
    void FillCharacterClips(jorvane::AnimationClip& idle, jorvane::AnimationClip& bend);
    // A dense part of 30 frames at 30 Hz from time 0, one curve whose sample at frame k is k.
    MuscleClipDescription DenseThirtyFrames();
}
