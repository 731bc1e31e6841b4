/*
 * Turns sampled curves into root motion in a fixed order: normalize both times, choose a motion
 * frame, express the root relative to it, close the loop seam, take the step from the previous to
 * the current frame, and only then mirror and write the record. The motion frame comes from the
 * clip's motion curves when it has them, otherwise from the root cut down to its heading and
 * shifted by the clip's options. The rigid helpers need unit quaternions, because a conjugate
 * stands in for the inverse.
 */
#include "Runtime/Animation/Kernels/ClipMotion.h"

#include <cmath>

#include "Runtime/Animation/Kernels/AnimationMath.h"
#include "Runtime/Animation/Kernels/HumanCurveSlots.h"

namespace jorvane
{
    namespace
    {
        // a⁻¹·b of the rigid parts.
        xform InvMulRigid(const xform& a, const xform& b)
        {
            const float4 inverse = quatConj(a.q);
            xform x;
            x.t = quatMulVec(inverse, b.t - a.t);
            x.q = quatMul(inverse, b.q);
            return x;
        }
        // a·b of the rigid parts.
        xform MulRigid(const xform& a, const xform& b)
        {
            xform x;
            x.t = a.t + quatMulVec(a.q, b.t);
            x.q = quatMul(a.q, b.q);
            return x;
        }
        // a·b⁻¹ of the rigid parts.
        xform MulInvRigid(const xform& a, const xform& b)
        {
            xform x;
            x.t = a.t - quatMulVec(a.q, quatMulVec(quatConj(b.q), b.t));
            x.q = quatMul(a.q, quatConj(b.q));
            return x;
        }
        xform Rigid(const xform& a)
        {
            xform x;
            x.t = a.t;
            x.q = a.q;
            return x;
        }
        // Identity at w = 0, d at w = 1.
        xform Weighted(const xform& d, float w)
        {
            xform x;
            x.t = d.t * w;
            // Scaling only x, y and z scales the tangent of the half angle, not the angle: a 90
            // degree turn at w = 0.5 gives 2·atan(0.5), about 53 degrees.
            x.q = quatNormalize(float4(w * d.q.x, w * d.q.y, w * d.q.z, d.q.w));
            return x;
        }
        xform MirroredFoot(const xform& a)
        {
            xform m = xformMirror(a);
            m.q = quatMul(m.q, float4(0, 1, 0, 0));
            return m;
        }

        float AtanPolynomial(float x)
        {
            // Beyond 1 the identity atan(x) = ±π/2 − atan(1/x) applies and recurses once at most.
            // For x = 2 that is 1.5708 − 0.4636 = 1.1071; an infinite x gives π/2.
            if (std::fabs(x) > 1.0f)
                return std::copysign(1.5707964f, x) - AtanPolynomial(1.0f / x);
            const float x2 = x * x;
            return x * (0.99999946f + x2 * (-0.3332646f + x2 * (0.19881524f + x2 * (-0.13487266f + x2 * (0.08387136f + x2 * (-0.037013143f + x2 * 0.007862508f))))));
        }

        float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

        // The normalized time and the cycle of one time.
        void Normalized(bool loop, float t, float offset, bool currentNegative, float speed, float& n, int& cycle)
        {
            const float u = t + offset;
            const float whole = std::trunc(u);
            // A looping time keeps its fraction, so 2.25 gives 0.25 in cycle 2. trunc rounds
            // toward zero, so -1.25 leaves -0.25, which the next step raises to 0.75 with cycle
            // -1. Without looping, t is clamped and the offset ignored.
            n = loop ? u - whole : Clamp(t, 0.0f, 1.0f);
            if (loop && currentNegative)
                n += 1.0f;
            cycle = loop ? int(whole) : 0;
            // Testing the sign bit makes -0.0 play backwards too; 0.25 becomes 0.75.
            if (std::signbit(speed))
                n = 1.0f - n;
        }

        float SlotOf(const ClipMuscleConstant& constant, int slot, float missing, const float* values, bool start)
        {
            // An index of -1 marks a curve the clip lacks. With samples given, start is ignored;
            // with a null array the value comes from the clip's stored start or stop values.
            const int32_t index = constant.m_IndexArray[slot];
            if (index == -1)
                return missing;
            if (values != nullptr)
                return values[index];
            return start ? constant.m_ValueArrayDelta[index].m_Start : constant.m_ValueArrayDelta[index].m_Stop;
        }

        xform ReadX(const ClipMuscleConstant& constant, int first, const float* values, bool start)
        {
            auto read = [&](int k, float missing = 0.0f) { return SlotOf(constant, first + k, missing, values, start); };
            xform x;
            x.t = float3(read(0), read(1), read(2));
            x.q = quatNormalize(float4(read(3), read(4), read(5), read(6, 1.0f)));
            return x;
        }

        float FootHeight(const xform& root, const xform& foot) { return (root.t + quatMulVec(root.q, root.s * foot.t)).y; }

        float StopFootHeight(const ClipMuscleConstant& constant, const xform& footStart, const xform& goal)
        {
            // The loop blend multiplies a foot by this goal on the right to bring the clip's end
            // onto its start, so the starting foot times the inverted goal is the foot at the
            // stop. p is that inverse's translation.
            float3 p = quatMulVec(quatConj(goal.q), -goal.t);
            if (std::fabs(footStart.s.x) < 1e-9f)
                p.x = 0.0f;
            if (std::fabs(footStart.s.y) < 1e-9f)
                p.y = 0.0f;
            if (std::fabs(footStart.s.z) < 1e-9f)
                p.z = 0.0f;
            const float3 foot = footStart.t + quatMulVec(footStart.q, p);
            const xform& stop = constant.m_StopX;
            return (stop.t + quatMulVec(stop.q, stop.s * foot)).y;
        }

        float Min3(float a, float b, float c) { return std::fmin(a, std::fmin(b, c)); }

        float3 FootSpeedAngles(const float4& q)
        {
            const float3 v = quatTangent(q);
            return float3(2.0f * std::atan(v.x), 2.0f * std::atan(v.y), 2.0f * std::atan(v.z));
        }
    }

    xform ReadClipCurveX(const ClipMuscleConstant& constant, const float* values, int firstSlot) { return ReadX(constant, firstSlot, values, true); }
    xform ReadDeltaStartX(const ClipMuscleConstant& constant, int firstSlot) { return ReadX(constant, firstSlot, nullptr, true); }
    xform ReadDeltaStopX(const ClipMuscleConstant& constant, int firstSlot) { return ReadX(constant, firstSlot, nullptr, false); }

    float4 Heading(const float4& q)
    {
        // up is the Y axis turned by the unit quaternion q, and arc the unnormalized shortest turn
        // from up back to vertical. Applying it removes the tilt and leaves a turn about Y. A pure
        // 90 degree pitch gives up = (0, 0, 1) and ends as the identity.
        const float3 up(2 * (q.x * q.y - q.w * q.z), 2 * (q.y * q.y + q.w * q.w) - 1, 2 * (q.y * q.z + q.w * q.x));
        const float4 arc(-up.z, 0.0f, up.x, up.y + length(up));
        // Turned exactly upside down: the arc has no direction; a half turn about X brings it up.
        const float4 a = dot(arc, arc) > 1e-30f ? quatNormalize(arc) : float4(1, 0, 0, 0);
        const float4 r = quatMul(a, q);
        const float4 p(0, r.y, 0, r.w);
        const float pp = dot(p, p);
        return pp > 1e-30f ? p * (1.0f / std::sqrt(pp)) : quatIdentity();
    }

    void ComputeAngularVelocity(MotionOutput& out, const float4& q)
    {
        const float4 n = quatNormalize(q);
        const float3 v(n.x, n.y, n.z);
        const float r = length(v);
        if (r == 0.0f || out.deltaTime == 0.0f)
        {
            out.angularVelocity = float3();
            return;
        }
        // Rounding can push r past 1, so the remainder is floored at zero; the ratio is then
        // infinite and the angle a half turn. For 90 degrees about Y in 0.5 s the ratio is 1, the
        // angle 1.5708 and the result 3.1416 rad/s.
        const float rest = 1.0f - r * r;
        const float angle = 2.0f * AtanPolynomial(r / std::sqrt(rest > 0.0f ? rest : 0.0f));
        out.angularVelocity = v * (angle / (r * out.deltaTime));
    }

    xform RepeatXform(const xform& delta, int n)
    {
        xform x;
        for (int i = 0; i < n; ++i)
        {
            x.t = x.t + quatMulVec(x.q, delta.t);
            x.q = quatMul(x.q, delta.q);
        }
        return x;
    }

    xform AddLoopCycles(const xform& x, const xform& start, const xform& stop, int n, float speed)
    {
        if (n == 0)
            return x;
        const int count = n < 0 ? -n : n;
        // stop·start⁻¹ carries a pose one cycle ahead, start·stop⁻¹ one cycle back. The forward
        // step is taken when n is negative exactly if speed's sign bit is set. With start at z =
        // 0, stop at z = 2, n = 1 and positive speed, a pose at z = 0.5 moves to 2.5.
        const xform c = (n < 0) == std::signbit(speed) ? RepeatXform(MulInvRigid(stop, start), count) : RepeatXform(MulInvRigid(start, stop), count);
        xform r;
        r.t = c.t + quatMulVec(c.q, x.t);
        r.q = quatMul(c.q, x.q);
        r.s = x.s;
        return r;
    }

    void ApplyMotionOffset(xform& x, const float3& offsetT, const float4& offsetQ, const xform& reference, bool bakeOrientation, bool bakeY, bool bakeXZ)
    {
        // The position is shifted but not rotated by offsetQ. Baking comes last, so the
        // reference's components replace the shifted ones outright.
        x.t = x.t + offsetT;
        x.q = quatNormalize(quatMul(offsetQ, x.q));
        if (bakeOrientation)
            x.q = reference.q;
        if (bakeY)
            x.t.y = reference.t.y;
        if (bakeXZ)
        {
            x.t.x = reference.t.x;
            x.t.z = reference.t.z;
        }
    }

    std::pair<float, float> ComputeClipTime(bool loop, float& normalizedTime, int& cycle, bool currentTimeNegative, float time, float startTime,
                                            float stopTime, float cycleOffset, float speed)
    {
        Normalized(loop, time, cycleOffset, currentTimeNegative, speed, normalizedTime, cycle);
        const float length = stopTime - startTime;
        return {startTime + length * normalizedTime, length};
    }

    void ComputeClipMotion(const ClipMuscleConstant& constant, const ClipTimeInput& input, const float* previousValues, const float* currentValues,
                           MotionOutput& out, bool human)
    {
        const bool motionCurves = ClipHasMotionCurves(constant);
        const bool rootCurves = ClipHasRootCurves(constant);
        MotionOutputReset(out);
        if (!motionCurves && !rootCurves && !human)
            return;

        const bool loop = constant.m_LoopTime;
        const float offset = constant.m_CycleOffset + input.cycleOffset;
        const bool currentNegative = input.time < 0.0f;
        float nCur, nPrev;
        int cycleCur, cyclePrev;
        Normalized(loop, input.time, offset, currentNegative, input.speed, nCur, cycleCur);
        Normalized(loop, input.previousTime, offset, currentNegative, input.speed, nPrev, cyclePrev);
        const bool mirror = human && (constant.m_Mirror != input.mirror);

        // These keep the root's full rotation while prev and cur may be cut down to a heading
        // below, so the tilt survives in the root's relative pose.
        const xform rootPrev = ReadClipCurveX(constant, previousValues, 7);
        const xform rootCur = ReadClipCurveX(constant, currentValues, 7);
        xform footPrevL, footPrevR, footCurL, footCurR;
        if (human)
        {
            footPrevL = ReadClipCurveX(constant, previousValues, 14);
            footPrevR = ReadClipCurveX(constant, previousValues, 21);
            footCurL = ReadClipCurveX(constant, currentValues, 14);
            footCurR = ReadClipCurveX(constant, currentValues, 21);
        }

        xform start, stop, prev, cur;
        if (motionCurves)
        {
            start = ReadDeltaStartX(constant, 0);
            stop = ReadDeltaStopX(constant, 0);
            prev = ReadClipCurveX(constant, previousValues, 0);
            cur = ReadClipCurveX(constant, currentValues, 0);
        }
        else
        {
            start = ReadDeltaStartX(constant, 7);
            stop = ReadDeltaStopX(constant, 7);
            prev = rootPrev;
            cur = rootCur;
            for (xform* x : {&start, &stop, &prev, &cur})
                x->q = Heading(x->q);

            if (human && constant.m_HeightFromFeet)
            {
                // The frame's height becomes the lowest of the root and both feet. This must be
                // settled before the offsets, which may subtract start.t.y.
                const xform& goal0 = constant.m_DeltaPose.m_GoalArray[0].m_X;
                const xform& goal1 = constant.m_DeltaPose.m_GoalArray[1].m_X;
                start.t.y = Min3(start.t.y, xformMul(constant.m_StartX, constant.m_LeftFootStartX).t.y,
                                 xformMul(constant.m_StartX, constant.m_RightFootStartX).t.y);
                stop.t.y = Min3(stop.t.y, StopFootHeight(constant, constant.m_LeftFootStartX, goal0), StopFootHeight(constant, constant.m_RightFootStartX, goal1));
                prev.t.y = Min3(prev.t.y, FootHeight(rootPrev, footPrevL), FootHeight(rootPrev, footPrevR));
                cur.t.y = Min3(cur.t.y, FootHeight(rootCur, footCurL), FootHeight(rootCur, footCurR));
            }

            float3 offsetT(0, constant.m_Level, 0);
            const float a = constant.m_OrientationOffsetY * 0.017453292f;
            // Wraps the angle to within half a turn: 270 degrees is 4.712, plus π is 7.854, modulo
            // 2π is 1.571, minus π is -1.571, so -90 degrees. The sign is put back afterwards.
            float wrapped = std::fmod(std::fabs(a) + 3.1415927f, 6.2831855f) - 3.1415927f;
            if (a < 0.0f)
                wrapped = -wrapped;
            const float h = Clamp(wrapped * 0.5f, -1.5707954f, 1.5707954f);
            float4 offsetQ = quatNormalize(float4(0, sinApprox(h) / cosApprox(h), 0, 1));
            // Subtracting the start height puts the start frame at m_Level: a start at 0.9 with
            // level 0.1 gets an offset of -0.8.
            if (constant.m_KeepOriginalPositionY)
                offsetT.y = constant.m_Level - start.t.y;
            if (constant.m_KeepOriginalPositionXZ)
            {
                offsetT.x = -start.t.x;
                offsetT.z = -start.t.z;
            }
            if (constant.m_KeepOriginalOrientation)
                offsetQ = quatMul(offsetQ, quatConj(start.q));
            // start goes first, without baking, because the other three copy their baked
            // components from the start that already has its offset.
            ApplyMotionOffset(start, offsetT, offsetQ, start, false, false, false);
            for (xform* x : {&stop, &prev, &cur})
                ApplyMotionOffset(*x, offsetT, offsetQ, start, constant.m_LoopBlendOrientation, constant.m_LoopBlendPositionY, constant.m_LoopBlendPositionXZ);
            out.pivotWeight = constant.m_LoopBlendPositionXZ ? 0.0f : 1.0f;
        }

        // Taken after baking, so motion pinned in cur shows up here instead: cur times rootRelCur
        // gives back rootCur.
        xform rootRelCur = InvMulRigid(cur, rootCur);
        xform rootRelPrev = InvMulRigid(prev, rootPrev);

        if (loop && constant.m_LoopBlend)
        {
            // seam turns the root's relative pose at the stop into the one at the start. Its
            // weight is the normalized time, so nothing changes at 0, the correction is complete
            // at 1, and the two ends meet.
            const xform seam = InvMulRigid(InvMulRigid(stop, Rigid(constant.m_StopX)), InvMulRigid(start, Rigid(constant.m_StartX)));
            rootRelCur = MulRigid(rootRelCur, Weighted(seam, nCur));
            rootRelPrev = MulRigid(rootRelPrev, Weighted(seam, nPrev));
            if (human)
            {
                const xform goal0 = Rigid(constant.m_DeltaPose.m_GoalArray[0].m_X);
                const xform goal1 = Rigid(constant.m_DeltaPose.m_GoalArray[1].m_X);
                footCurL = MulRigid(footCurL, Weighted(goal0, nCur));
                footPrevL = MulRigid(footPrevL, Weighted(goal0, nPrev));
                footCurR = MulRigid(footCurR, Weighted(goal1, nCur));
                footPrevR = MulRigid(footPrevR, Weighted(goal1, nPrev));
            }
        }

        xform delta;
        // cur is advanced by the cycles passed. Going from 0.9 to 1.1 in a clip that moves evenly
        // from 0 to 2 units, prev is at 1.8 and cur at 0.2; one cycle makes cur 2.2 and the step
        // 0.4, where the raw samples would jump back by 1.6.
        if (loop)
            delta = InvMulRigid(prev, AddLoopCycles(cur, start, stop, cycleCur - cyclePrev, input.speed));
        else if (input.previousTime != input.time)
            delta = InvMulRigid(prev, cur);
        float3 v = quatTangent(delta.q);
        if (!motionCurves)
        {
            // A frame built from the root may turn only about Y, and baked components must add no
            // step, not even rounding residue.
            v.x = v.z = 0.0f;
            if (constant.m_LoopBlendOrientation)
                v.y = 0.0f;
            if (constant.m_LoopBlendPositionY)
                delta.t.y = 0.0f;
            if (constant.m_LoopBlendPositionXZ)
                delta.t.x = delta.t.z = 0.0f;
        }
        delta.q = quatNormalize(float4(v.x, v.y, v.z, 1.0f));

        // Must follow the step above, which needs cur within its own cycle; here the whole cycle
        // count is added. A speed of 0 makes a positive count go forward.
        if (loop && input.accumulateCycles)
            cur = AddLoopCycles(cur, start, stop, cycleCur, 0.0f);

        if (mirror)
        {
            // Everything above works in unmirrored space. prev is left out because nothing below
            // reads it.
            for (xform* x : {&cur, &start, &stop, &rootRelCur, &rootRelPrev, &delta})
                *x = xformMirror(*x);
            // The left foot is overwritten before the right is built from it, hence the copies.
            const xform l = footCurL, lp = footPrevL;
            footCurL = MirroredFoot(footCurR);
            footPrevL = MirroredFoot(footPrevR);
            footCurR = MirroredFoot(l);
            footPrevR = MirroredFoot(lp);
        }

        // Normalized step times clip length over |speed|: 0.1 to 0.2 in a 2 s clip at speed 2 is
        // 0.1 s. Zero speed gives 0, and the velocities below then become zero.
        out.deltaTime = input.speed == 0.0f ? 0.0f : (input.time - input.previousTime) * (constant.m_StopTime - constant.m_StartTime) / std::fabs(input.speed);
        out.velocity = out.deltaTime != 0.0f ? delta.t * (1.0f / out.deltaTime) : float3();
        out.velocity.w = 0.0f;
        ComputeAngularVelocity(out, delta.q);

        out.rootX = rootRelCur;
        if (input.relativeToStart)
        {
            out.motionX = InvMulRigid(start, cur);
            out.motionStartX = xform();
            out.motionStopX = InvMulRigid(start, stop);
        }
        else
        {
            out.motionX = cur;
            out.motionStartX = start;
            out.motionStopX = stop;
        }
        if (!human)
            return;
        out.leftFootX = MulRigid(rootRelCur, footCurL);
        out.rightFootX = MulRigid(rootRelCur, footCurR);
        // The foot speeds divide by the step's time, so without one they keep their reset values.
        if (out.deltaTime == 0.0f)
            return;
        // delta carries the current motion frame into the previous one, so both foot poses are
        // compared in the same space.
        out.leftFootDeltaX = InvMulRigid(MulRigid(rootRelPrev, footPrevL), MulRigid(delta, out.leftFootX));
        out.rightFootDeltaX = InvMulRigid(MulRigid(rootRelPrev, footPrevR), MulRigid(delta, out.rightFootX));
        out.leftFootSpeedT = length(out.leftFootDeltaX.t) / out.deltaTime;
        out.rightFootSpeedT = length(out.rightFootDeltaX.t) / out.deltaTime;
        out.leftFootSpeedQ = length(FootSpeedAngles(out.leftFootDeltaX.q)) / out.deltaTime;
        out.rightFootSpeedQ = length(FootSpeedAngles(out.rightFootDeltaX.q)) / out.deltaTime;
    }
}
