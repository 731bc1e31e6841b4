/*
 * Converts a joint's local rotation to three limit-scaled axis values and back, and can realign a
 * changed rotation with the bone's earlier direction. Both conversions work on the rotation
 * between the joint's pre and post frames, so RotationToAxes strips the frames that AxesToRotation
 * puts back. For tangent-form types the lanes are tangents of half angles, which lets twist and
 * swing be joined and split with plain arithmetic. The axes record of the node picks the
 * decomposition, signs and limits.
 */
#include "Runtime/Animation/Kernels/JointAxes.h"

#include <cmath>

#include "Runtime/Animation/Kernels/AnimationMath.h"
#include "Runtime/Math/Quaternion.h"

namespace jorvane
{
    namespace
    {
        float Lane(const float3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
        void SetLane(float3& v, int i, float f) { (i == 0 ? v.x : (i == 1 ? v.y : v.z)) = f; }

        // Angle to value by the limit of its side.
        float Normalise(float a, float min, float max)
        {
            // With min -0.5, an angle of -0.25 gives -0.5. A zero limit gives 0, and a limit of
            // the wrong sign passes the angle through unscaled. Nothing is clamped, so an angle
            // beyond its limit gives a value beyond 1 in size.
            if (a < 0.0f)
                return min < 0.0f ? a / -min : (min > 0.0f ? a : 0.0f);
            return max > 0.0f ? a / max : (max < 0.0f ? a : 0.0f);
        }
        float Denormalise(float v, float min, float max)
        {
            // Both min and v are negative here, so their product is negated to get the sign back:
            // min -0.5 and v -0.5 give -0.25.
            if (v < 0.0f)
                return min < 0.0f ? -(min * v) : (min > 0.0f ? v : 0.0f);
            return max > 0.0f ? v * max : (max < 0.0f ? v : 0.0f);
        }

        // Into [-pi, pi) keeping the sign of a.
        float Wrap(float a)
        {
            const float pi = 3.1415927f, twoPi = 6.2831855f;
            float w = std::fabs(a) + pi;
            // The cast truncates, which equals a floor because w is not negative. For a = 4, w is
            // 7.1416, one full turn comes off, and the result is -2.2832, the same direction as 4.
            w = w - twoPi * float(int32_t(w / twoPi)) - pi;
            return std::signbit(a) ? -w : w;
        }

        float3 BoneAxis(const float4& p)
        {
            // The unit X axis turned by p, that is the first column of its rotation matrix. It
            // holds for a unit p, so callers normalise first.
            return float3(1 - 2 * (p.y * p.y + p.z * p.z), 2 * (p.x * p.y + p.w * p.z), 2 * (p.x * p.z - p.w * p.y));
        }
    }

    float3 RotationToAxes(const Skeleton& skeleton, const SkeletonPose& pose, int32_t node)
    {
        const float4 q = pose.m_X[node].q;
        const Axes* axes = AxesOf(skeleton, node);
        if (axes == nullptr)
            return quatTangent(q);
        // Undoes the closing product of AxesToRotation: the pre frame comes off the left, the post
        // frame off the right.
        const float4 qa = quatNormalize(quatMul(quatMul(quatConj(axes->m_PreQ), q), axes->m_PostQ));
        float3 a;
        if (axes->m_Type == 3)
        {
            const Vector3f e = QuaternionToEuler(Quaternionf(qa.x, qa.y, qa.z, qa.w), kOrderXYZ);
            a = float3(e.x, e.y, e.z);
        }
        else
        {
            const float3 t = quatTangent(qa);
            // Solves the twist and swing products of AxesToRotation for y and z. For type 1, lanes
            // (1, 0.5, 0.25) compose to (1, 0.75, -0.25); d is 2, and (0.75 + 0.25) / 2 gives back
            // y = 0.5. The divisor is at least 1, so it cannot vanish.
            const float d = 1.0f + t.x * t.x;
            float3 v = t;
            if (axes->m_Type == 1)
                v = float3(t.x, (t.y - t.z * t.x) / d, (t.z + t.y * t.x) / d);
            else if (axes->m_Type == 2)
                v = float3(t.x, (t.y + t.z * t.x) / d, (t.z - t.y * t.x) / d);
            for (int i = 0; i < 3; ++i)
            {
                float lane = Lane(v, i);
                if (signBit(Lane(axes->m_Sgn, i)))
                    lane = -lane;
                // The lane is the tangent of half the angle, hence the doubling.
                SetLane(a, i, 2.0f * std::atan(lane));
            }
        }
        float3 out;
        for (int i = 0; i < 3; ++i)
            SetLane(out, i, Normalise(Lane(a, i), Lane(axes->m_Limit.m_Min, i), Lane(axes->m_Limit.m_Max, i)));
        return out;
    }

    void AxesToRotation(const Skeleton& skeleton, SkeletonPose& pose, const float3& values, int32_t node)
    {
        const Axes* axes = AxesOf(skeleton, node);
        if (axes == nullptr)
        {
            pose.m_X[node].q = quatNormalize(float4(values.x, values.y, values.z, 1.0f));
            return;
        }
        float4 qa;
        if (axes->m_Type == 3)
        {
            // Half angles for the quaternion of x, then y, then z. The sines and cosines are
            // approximations, so the product is not exactly of unit length until the closing
            // normalisation.
            const float hx = 0.5f * values.x, hy = 0.5f * values.y, hz = 0.5f * values.z;
            const float sx = sinApprox(hx), cx = cosApprox(hx), sy = sinApprox(hy), cy = cosApprox(hy);
            const float sz = sinApprox(hz), cz = cosApprox(hz);
            qa = float4(cy * sx * cz - sy * cx * sz, cy * sx * sz + sy * cx * cz, cy * cx * sz - sy * sx * cz, cy * cx * cz + sy * sx * sz);
        }
        else
        {
            float3 t;
            for (int i = 0; i < 3; ++i)
            {
                const float a = Denormalise(Lane(values, i), Lane(axes->m_Limit.m_Min, i), Lane(axes->m_Limit.m_Max, i));
                float h = 0.5f * Wrap(a);
                // Stops just short of a quarter turn, where the cosine reaches zero and the
                // tangent would blow up.
                h = h < -1.5707954f ? -1.5707954f : (h > 1.5707954f ? 1.5707954f : h);
                float tangent = sinApprox(h) / cosApprox(h);
                if (signBit(Lane(axes->m_Sgn, i)))
                    tangent = -tangent;
                SetLane(t, i, tangent);
            }
            // Type 1 is swing times twist and type 2 twist times swing, which differ in the sign
            // of the cross terms. With w fixed at 1 the length cannot be zero when normalised.
            if (axes->m_Type == 1)
                qa = float4(t.x, t.y + t.x * t.z, t.z - t.x * t.y, 1);
            else if (axes->m_Type == 2)
                qa = float4(t.x, t.y - t.x * t.z, t.z + t.x * t.y, 1);
            else
                qa = float4(t.x, t.y, t.z, 1);
            qa = quatNormalize(qa);
        }
        pose.m_X[node].q = quatNormalize(quatMul(quatMul(axes->m_PreQ, qa), quatConj(axes->m_PostQ)));
    }

    void KeepBoneDirection(const Skeleton& skeleton, const float4& oldRotation, float4& newRotation, int32_t node)
    {
        const Axes* axes = AxesOf(skeleton, node);
        if (axes == nullptr)
            return;
        const float4 newFrame = quatNormalize(quatMul(newRotation, axes->m_PostQ));
        const float3 aOld = BoneAxis(quatNormalize(quatMul(oldRotation, axes->m_PostQ)));
        const float3 aNew = BoneAxis(newFrame);
        const float3 c = cross(aNew, aOld);
        // The shortest turn from the new axis to the old, before normalisation. From X to Y the
        // cross product is (0, 0, 1) and w is 0 + 1, which normalises to 90 degrees about Z. For
        // opposite axes both parts vanish, hence the test below.
        const float4 arc(c.x, c.y, c.z, dot(aNew, aOld) + std::sqrt(dot(aNew, aNew) * dot(aOld, aOld)));
        float4 r;
        if (dot(arc, arc) > 1e-12f)
            r = quatNormalize(arc);
        else
        {
            // Opposite axes: a half turn about the bone frame's Y axis.
            const float3 y = quatMulVec(newFrame, float3(0, 1, 0));
            r = float4(y.x, y.y, y.z, 0.0f);
        }
        // The correction multiplies from the left because both axes are expressed in the space
        // outside the joint.
        newRotation = quatMul(r, newRotation);
    }
}
