#pragma once
// The root-motion result of one animation node over one evaluation step: the motion frame now, at
// the clip's start and stop, the velocities of the step, the root relative to the motion frame, and
// for human clips the feet with their movement and speeds. Mixers accumulate several records with
// weights and normalise; layers interpolate. A human pose mask gates the groups: bit 0 the root
// group, bits 56 and 57 the left and right foot groups; the pivot weight is always handled.
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/MathTypes.h"

namespace jorvane
{
    struct alignas(16) MotionOutput
    {
        float deltaTime = 0.0f;
        float3 velocity;
        float3 angularVelocity;
        xform rootX;
        xform motionX;
        xform motionStartX;
        xform motionStopX;
        xform leftFootX;
        xform rightFootX;
        xform leftFootDeltaX;
        xform rightFootDeltaX;
        float leftFootSpeedT = 0.0f;
        float leftFootSpeedQ = 0.0f;
        float rightFootSpeedT = 0.0f;
        float rightFootSpeedQ = 0.0f;
        float gravityWeight = 0.0f;
        float pivotWeight = 0.0f;
        xform secondaryMotionX;
    };

    // Transforms identity; times, velocities, foot speeds and weights 0.
    void MotionOutputReset(MotionOutput& out);
    // The same, keeping rootX, motionX, gravityWeight and pivotWeight.
    void MotionOutputResetKeepRoot(MotionOutput& out);
    // An accumulator: translations and rotations (0, 0, 0, 0), scales 1, velocities, speeds and weights
    // 0; deltaTime untouched.
    void MotionOutputZero(MotionOutput& out);
    void MotionOutputCopy(MotionOutput& dst, const MotionOutput& src, bool hasRootMotion, bool isHuman, const HumanPoseMask& mask);
    void MotionOutputAccumulate(MotionOutput& dst, const MotionOutput& src, bool hasRootMotion, bool isHuman, const HumanPoseMask& mask, float weight);
    void MotionOutputNormalize(MotionOutput& out, bool hasRootMotion, bool isHuman, const HumanPoseMask& mask, float weightSum);
    void MotionOutputLerp(MotionOutput& dst, const MotionOutput& src, bool hasRootMotion, bool isHuman, const HumanPoseMask& mask, float t);
    float3 MotionOutputDeltaTranslation(const MotionOutput& out);
    float4 MotionOutputDeltaRotation(const MotionOutput& out);
    xform MotionOutputDeltaX(const MotionOutput& out);
    // velocity = translation / deltaTime, or 0 when deltaTime is 0.
    void MotionOutputSetVelocity(MotionOutput& out, const float3& translation);
}
