#pragma once
// The clip root-motion kernel: from a clip's values sampled at the previous and the current time it
// computes the clip's motion record (motion frame now, at the start and stop, the step's velocities,
// the root in the motion frame, and for human clips the feet and their speeds), with loops, mirroring,
// reverse playback and the clip's root-motion options. Curve slots 0-6 are the motion transform, 7-13
// the root, 14-20 and 21-27 the foot goals. Also the clip-time conversion the clip playable samples
// with.
#include <utility>

#include "Runtime/Animation/Kernels/MotionOutput.h"
#include "Runtime/Animation/MuscleClip.h"

namespace jorvane
{
    struct ClipTimeInput
    {
        float time = 0.0f;          // normalized: 1 is one clip length
        float previousTime = 0.0f;  // normalized
        float speed = 1.0f;         // a set sign bit plays backwards
        bool mirror = false;
        float cycleOffset = 0.0f;   // added to the clip's own
        bool accumulateCycles = false;
        bool relativeToStart = false;
    };

    void ComputeClipMotion(const ClipMuscleConstant& constant, const ClipTimeInput& input, const float* previousValues, const float* currentValues,
                           MotionOutput& out, bool human);
    // The normalized time and cycle of one time (step of the kernel) and the answer (clip time, clip length).
    std::pair<float, float> ComputeClipTime(bool loop, float& normalizedTime, int& cycle, bool currentTimeNegative, float time, float startTime,
                                            float stopTime, float cycleOffset, float speed);

    // Seven consecutive slots as t.x, t.y, t.z, q.x, q.y, q.z, q.w (missing: 0, q.w 1), q normalised, unit scale.
    xform ReadClipCurveX(const ClipMuscleConstant& constant, const float* values, int firstSlot);
    xform ReadDeltaStartX(const ClipMuscleConstant& constant, int firstSlot);
    xform ReadDeltaStopX(const ClipMuscleConstant& constant, int firstSlot);
    // The angular velocity of a step's delta rotation over the record's deltaTime.
    void ComputeAngularVelocity(MotionOutput& out, const float4& q);
    // Identity composed with delta n times (identity for n < 1).
    xform RepeatXform(const xform& delta, int n);
    xform AddLoopCycles(const xform& x, const xform& start, const xform& stop, int n, float speed);
    void ApplyMotionOffset(xform& x, const float3& offsetT, const float4& offsetQ, const xform& reference, bool bakeOrientation, bool bakeY, bool bakeXZ);
    // The turn about the vertical axis a rotation makes.
    float4 Heading(const float4& q);
}
