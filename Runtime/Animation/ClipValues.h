#pragma once
// A clip's sampled curve values into an animation set's value array: the slots the clip's entry
// says its curves feed (rotations normalised or turned from Euler angles, object references read
// from the clip's table), the clip's start, stop and reference values, and a generic skeleton pose
// built from a value array.
#include <cstdint>

#include "Runtime/Animation/MuscleClip.h"
#include "Runtime/Animation/SkeletonBinding.h"
#include "Runtime/Animation/ValueArray.h"

namespace jorvane
{
    // Every kind; positions, rotations, scales and floats only where the read mask (null: all) is
    // set, integers always. A slot without a curve takes the default and the default mask byte. An
    // object-reference slot reads the 32-bit entry at (integer part of the value) x stride bytes into
    // `objectReferences` (count entries); a value outside the table takes the default.
    void ClipValuesToValueArray(const ValueArray& defaults, const float* values, const AnimationSetClip& binding, const void* objectReferences,
                                uint32_t objectReferenceCount, uint32_t stride, ValueArray& out, ValueArrayMask& outMask, uint8_t defaultMask,
                                const ValueArrayMask* readMask);
    void ClipFloatsToValueArray(const ValueArray& defaults, const float* values, const AnimationSetClip& binding, ValueArray& out,
                                ValueArrayMask& outMask, uint8_t defaultMask, const ValueArrayMask* readMask);
    // Float slots with a curve where the read mask is set; others untouched.
    void ClipDeltaFloatsToValueArrays(const ClipMuscleConstant& constant, const AnimationSetClip& binding, const ValueArrayMask& readMask,
                                      ValueArray& start, ValueArray& stop, ValueArray& reference);
    // Positions, rotations, scales and floats with a curve where the read mask is set.
    void ClipStartStopValues(const ClipMuscleConstant& constant, const AnimationSetClip& binding, const ValueArrayMask& readMask, ValueArray& start,
                             ValueArray& stop, ValueArray& reference);
    // Avatar nodes from firstNode on that are not human nodes (humanReverse null, or its entry -1):
    // the value slots of the node (three per node: position, rotation, scale; -1 none) or the default
    // pose's parts.
    void ValueArrayToSkeletonPose(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values, const int32_t* nodeValueIndices,
                                  SkeletonPose& out, const int32_t* humanReverse, uint32_t firstNode);
}
