/*
 * Bends a finished skeleton pose so that the gaze and four limb ends meet their goals. SolveIK
 * first limits the look-at target, then turns the trunk, neck, head and eyes from the bottom up,
 * then places the limb ends, and sets end rotations last, since the earlier steps move the bones
 * above them. Local and global poses are edited side by side: a step often updates just the joint
 * it turns, so the chain below it is stale until ChainToGlobal runs. That refresh must come before
 * the next read of global positions.
 */
#include "Runtime/Animation/Kernels/HumanIK.h"

#include <cmath>

#include "Runtime/Animation/Kernels/AnimationMath.h"
#include "Runtime/Animation/Kernels/HumanTables.h"
#include "Runtime/Animation/Kernels/JointAxes.h"
#include "Runtime/Animation/Kernels/SkeletonHierarchy.h"
#include "Runtime/Animation/Kernels/TwistDistribution.h"

namespace jorvane
{
namespace human
{
    namespace
    {
        float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
        float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

        // The arctangent of z >= 0.
        float AtanPositive(float z)
        {
            if (z > 1.0f)
                return 1.5707963f - AtanPositive(1.0f / z);
            const float z2 = z * z;
            return z * (0.99999946f + z2 * (-0.3332646f + z2 * (0.19881524f + z2 * (-0.13487266f + z2 * (0.08387136f + z2 * (-0.037013143f + z2 * 0.007862508f))))));
        }
        // Needs x within -1 to 1, else the square root is not a number. The angle is found from
        // |x| and reflected for negatives: -0.5 gives 1.0472 first, then 3.1416 - 1.0472 = 2.0944.
        // At x = 0 the quotient is infinite and the result is pi/2.
        float AcosApprox(float x)
        {
            const float a = AtanPositive(std::fabs(std::sqrt(1.0f - x * x) / x));
            return x < 0.0f ? 3.1415927f - a : a;
        }

        // The bone's global rotation followed by its axes' post-rotation, so directions such as
        // (0, 1, 0) mean the same on differently built rigs. A bone without axes uses its plain
        // rotation.
        float4 AxesFrame(const Skeleton& skeleton, const SkeletonPose& global, int32_t node)
        {
            const Axes* axes = AxesOf(skeleton, node);
            return axes == nullptr ? global.m_X[node].q : quatNormalize(quatMul(global.m_X[node].q, axes->m_PostQ));
        }

        struct Solver
        {
            const Human& human;
            const Skeleton& skeleton;
            SkeletonPose& local;
            SkeletonPose& global;

            int32_t N(int bone) const { return human.m_HumanBoneIndex[bone]; }
            bool Has(int bone) const { return human.m_HumanBoneIndex[bone] != -1; }
            const float3& T(int bone) const { return global.m_X[N(bone)].t; }

            // The head's position, moved to the midpoint of the eyes' default offsets when both exist.
            float3 EyePoint() const
            {
                const xform& head = global.m_X[N(kHead)];
                if (!Has(kLeftEye) || !Has(kRightEye))
                    return head.t;
                const SkeletonPose& defaults = *human.m_SkeletonPose;
                const float3 mid = (defaults.m_X[N(kLeftEye)].t + defaults.m_X[N(kRightEye)].t) * 0.5f;
                // Default eye offsets are carried by the head's current transform, so the eyes'
                // own global entries may be out of date here.
                return head.t + quatMulVec(head.q, head.s * mid);
            }

            // Turns one bone in global space and rewrites its local rotation. Its children keep
            // their old global transforms until the caller refreshes the chain.
            void Turn(int bone, const float4& q)
            {
                const int32_t node = N(bone);
                global.m_X[node].q = quatNormalize(quatMul(q, global.m_X[node].q));
                ChainRotationsToLocal(skeleton, global, local, node, node);
            }

            void AimBody(int bone, const float3& target, float w)
            {
                Turn(bone, AimPivot(T(bone), T(kHead), AxesFrame(skeleton, global, N(kHead)), float3(0, 1, 0), target, w));
            }
        };
    }

    // At weight 0.5 the exponent is 4 * -1 = -4 and the result 0.0625. The floor of -127 bounds
    // the exponent as the weight nears 1, where the logarithm drops without limit.
    float TopJointKeep(float weight) { return exp2Approx(std::fmax(4.0f * log2Approx(1.0f - weight), -127.0f)); }

    float4 AimPivot(const float3& c, const float3& b, const float4& d, const float3& r, const float3& a, float w)
    {
        // The point the gaze now hits at the target's distance. Turning it about c onto the target
        // allows for the eye being swung along when the pivot is elsewhere.
        const float3 g = b - quatMulVec(d, r * length(a - b));
        const float4 q = quatFromTo(g - c, a - c);
        // Scaling only the vector part is not linear in the angle: a 90 degree turn at w = 0.5
        // becomes about 53 degrees. Callers pass w above 0.
        return quatNormalize(float4(w * q.x, w * q.y, w * q.z, q.w));
    }

    // Lengthens a limb smoothly as its target nears or passes full reach. Only local translations
    // change, so the global chain must be refreshed afterwards.
    void StretchLimb(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float3& target, float stretch, SkeletonPose& local,
                     SkeletonPose& global)
    {
        const float3 A = global.m_X[top].t, M = global.m_X[middle].t, E = global.m_X[end].t;
        const float ratio = length(target - A) / (length(M - A) + length(E - M));
        (void)skeleton;
        // Written as a negated comparison so that a ratio that is not a number, as from a limb of
        // no length, also leaves here.
        if (!(ratio > 1.0f - stretch))
            return;
        // With stretch 0.05 the ramp runs from ratio 0.95 to 1.05. At ratio 1, k is 0.5 and the
        // limb grows by 0.05 * 0.25, a factor of 1.0125; from 1.05 on it stays at 1.05.
        const float k = Clamp((ratio - (1.0f - stretch)) / (2.0f * stretch), 0.0f, 1.0f);
        const float f = 1.0f + stretch * k * k;
        local.m_X[middle].t = local.m_X[middle].t * f;
        local.m_X[end].t = local.m_X[end].t * f;
    }

    // Two-bone solve: the middle joint's angle sets the distance from top to end, then the top
    // joint swings the end towards the goal. The global chain must be current on entry and is
    // stale below the top joint on return.
    void SolveLimb(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const HumanGoal& goal, SkeletonPose& local, SkeletonPose& global,
                   float weight)
    {
        const float4 qa0 = local.m_X[top].q, qb0 = local.m_X[middle].q;
        float3 v = RotationToAxes(skeleton, local, middle);
        // Drops the y value and cuts z to nine tenths, 1 to 0.9, before measuring. The bend axis
        // is a cross product of the two segments and vanishes when they are in line.
        AxesToRotation(skeleton, local, float3(v.x, 0.0f, 0.9f * v.z), middle);
        ChainToGlobal(skeleton, local, global, end, middle);

        const float3 A = global.m_X[top].t, M = global.m_X[middle].t, E = global.m_X[end].t, P = goal.m_X.t;
        const float3 h = M - A, t = E - M;
        const float l1 = length(h), l2 = length(t);
        const float3 axis = cross(h, t);
        const float axisLength = length(axis);
        if (axisLength > 0.0f && l1 > 0.0f && l2 > 0.0f)
        {
            const float cos1 = Clamp((l1 * l1 + l2 * l2 - dot(E - A, E - A)) / (2 * l1 * l2), -1.0f, 1.0f);
            // Law of cosines for the angle the goal distance needs. With both lengths 1, a present
            // squared distance of 2 means 90 degrees and a wanted 1 means 60, so phi closes the
            // joint by 30. The clamp turns a goal out of reach into a straight limb.
            const float cos2 = Clamp((l1 * l1 + l2 * l2 - dot(P - A, P - A)) / (2 * l1 * l2), -1.0f, 1.0f);
            const float phi = AcosApprox(cos1) - AcosApprox(cos2);
            const float3 n = axis * (1.0f / axisLength);
            const float s = sinApprox(phi * 0.5f);
            const float4 q(n.x * s, n.y * s, n.z * s, cosApprox(phi * 0.5f));
            global.m_X[middle].q = quatNormalize(quatMul(q, global.m_X[middle].q));
            ChainToLocal(skeleton, global, local, middle, middle);
        }
        // The bend is blended before the swing is measured, so the top joint aims the end where
        // the partly bent limb really puts it.
        local.m_X[middle].q = quatLerp(qb0, local.m_X[middle].q, weight);
        ChainToGlobal(skeleton, local, global, end, middle);

        const float4 r = quatFromTo(global.m_X[end].t - A, P - A);
        global.m_X[top].q = quatMul(r, global.m_X[top].q);
        ChainToLocal(skeleton, global, local, top, top);
        // The top joint yields much faster than the middle one: at weight 0.5 it keeps only about
        // 0.06 of its old rotation.
        local.m_X[top].q = quatLerp(local.m_X[top].q, qa0, TopJointKeep(weight));
    }

    // Rolls the limb about the line from top to end so that the middle joint points towards the
    // hint.
    void ApplyLimbHint(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float3& hint, SkeletonPose& local, SkeletonPose& global,
                       float weight, float threshold)
    {
        const float3 A = global.m_X[top].t, M = global.m_X[middle].t, E = global.m_X[end].t;
        const float L = length(E - A);
        if (!(L > 0.0f))
            return;
        const float3 n = (E - A) * (1.0f / L);
        // Removing the part along the line leaves two vectors perpendicular to it. Unless they are
        // exactly opposite, the turn between them runs about that line and the end stays where it
        // is.
        const float3 u = (M - A) - n * dot(n, M - A);
        const float3 h = (hint - A) - n * dot(n, hint - A);
        const float lu = length(u);
        if (!(lu > 0.0f) || !(length(h) > 0.0f))
            return;
        const float d = threshold * (length(M - A) + length(E - M));
        if (lu <= d)
            return;
        // A nearly straight limb has no reliable bend direction, so the hint fades in. With
        // segments of 1 and threshold 0.05, d is 0.1: a bend offset of 0.15 gives f = 0.5, and
        // above 0.2 it is 1.
        const float f = lu > 2.0f * d ? 1.0f : (lu - d) / d;
        const float4 q = quatFromTo(u, h);
        const float k = f * weight;
        global.m_X[top].q = quatNormalize(quatMul(float4(k * q.x, k * q.y, k * q.z, q.w), global.m_X[top].q));
        ChainToLocal(skeleton, global, local, top, top);
    }

    void SolveIK(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global, SkeletonPose& workspace)
    {
        const Skeleton& skeleton = *human.m_Skeleton;
        Solver s{human, skeleton, local, global};
        const float4 W(Clamp01(pose.m_LookAtWeight.x), Clamp01(pose.m_LookAtWeight.y), Clamp01(pose.m_LookAtWeight.z), Clamp01(pose.m_LookAtWeight.w));

        float3 target = pose.m_LookAtPosition;
        if (W.x > 0.0f)
        {
            const float3 o = s.EyePoint();
            const float3 D = target - o;
            const float3 F = quatMulVec(AxesFrame(skeleton, global, s.N(kHead)), float3(0, -length(D), 0));
            float4 g = quatNormalize(quatFromTo(F, D));
            // A quaternion and its negative are the same turn; a positive w is needed to compare
            // it with the cosine below.
            if (g.w < 0.0f)
                g = -g;
            // The angle beyond which the target is pulled back, halved as quaternions need: W.x =
            // 0.5 allows 90 degrees, so c is about 0.707. A target directly behind has g.w = 0, so
            // k = 1 and it ends up straight ahead.
            const float c = cosApprox((1.0f - W.x) * 180.0f * 0.017453292f * 0.5f);
            if (c > g.w)
            {
                const float k = (c - g.w) / c;
                g = float4(g.x * (1 - k), g.y * (1 - k), g.z * (1 - k), c + (1 - c) * k);
            }
            target = o + quatMulVec(g, F);
        }

        if (W.y > 0.0f)
        {
            // A bone takes half the weight while another trunk bone follows and the last takes it
            // in full, measured against what the lower turns left over.
            s.AimBody(kSpine, target, s.Has(kChest) ? W.y * 0.5f : W.y);
            if (s.Has(kChest))
            {
                ChainToGlobal(skeleton, local, global, s.N(kHead), s.N(kSpine));
                s.AimBody(kChest, target, s.Has(kUpperChest) ? W.y * 0.5f : W.y);
                if (s.Has(kUpperChest))
                {
                    ChainToGlobal(skeleton, local, global, s.N(kHead), s.N(kChest));
                    s.AimBody(kUpperChest, target, W.y);
                }
            }
        }

        if (W.z > 0.0f)
        {
            ChainToGlobal(skeleton, local, global, s.N(kHead), s.N(kSpine));
            if (s.Has(kNeck))
                s.Turn(kNeck, AimPivot(s.T(kNeck), s.EyePoint(), AxesFrame(skeleton, global, s.N(kHead)), float3(0, 1, 0), target, W.z * 0.5f));
            // Turning the head also moves the eye point, so one aim leaves an error that the
            // repeats reduce. The squared weight makes small weights gentle: 0.5 gives 0.25 in a
            // pass.
            for (int pass = 0; pass < 3; ++pass)
            {
                s.Turn(kHead, AimPivot(s.T(kHead), s.EyePoint(), AxesFrame(skeleton, global, s.N(kHead)), float3(0, 1, 0), target, W.z * W.z));
                ChainToGlobal(skeleton, local, global, s.N(kHead), s.N(kHead));
            }
        }

        if (W.w > 0.0f)
        {
            for (int eye : {kLeftEye, kRightEye})
            {
                if (!s.Has(eye))
                    continue;
                ChainToGlobal(skeleton, local, global, s.N(eye), s.N(kSpine));
                // The eye is its own pivot, and its back axis is -x where the head uses +y.
                s.Turn(eye, AimPivot(s.T(eye), s.T(eye), AxesFrame(skeleton, global, s.N(eye)), float3(-1, 0, 0), target, W.w));
            }
        }

        for (int i = 0; i < kGoalCount; ++i)
        {
            const HumanGoal& goal = pose.m_GoalArray[i];
            const GoalLimb limb = GoalLimbOf(i);
            const int32_t top = s.N(limb.top), middle = s.N(limb.middle), end = s.N(limb.end);
            if (goal.m_WeightT > 0.0f)
            {
                const float w = Clamp01(goal.m_WeightT);
                ChainToGlobal(skeleton, local, global, end, s.N(kHips));
                const float3 E = global.m_X[end].t;
                // The weighted point serves the stretch alone; SolveLimb gets the full goal and
                // applies the weight to its rotations.
                const float3 aim = E + (goal.m_X.t - E) * w;
                StretchLimb(skeleton, top, middle, end, aim, w * (i < 2 ? human.m_LegStretch : human.m_ArmStretch), local, global);
                ChainToGlobal(skeleton, local, global, end, top);
                SolveLimb(skeleton, top, middle, end, goal, local, global, w);
            }
            if (goal.m_HintWeightT > 0.0f)
            {
                ChainToGlobal(skeleton, local, global, end, top);
                ApplyLimbHint(skeleton, top, middle, end, goal.m_HintT, local, global, Clamp01(goal.m_HintWeightT), 0.05f);
            }
        }

        // A separate loop, so that end rotations are set after the position solves have finished
        // turning the limbs.
        for (int j = 0; j < kGoalCount; ++j)
        {
            const HumanGoal& goal = pose.m_GoalArray[j];
            if (!(goal.m_WeightR > 0.0f))
                continue;
            const int32_t end = s.N(GoalLimbOf(j).end);
            ChainToGlobal(skeleton, local, global, end, s.N(kHips));
            const float4 A = AxesFrame(skeleton, global, end);
            const float4 B = quatLerp(A, goal.m_X.q, Clamp01(goal.m_WeightR));
            const Axes* axes = AxesOf(skeleton, end);
            // The goal rotation is given in the axes frame, node rotation times post-rotation, so
            // the post-rotation is taken off again to get the node's own rotation.
            const float4 target = axes != nullptr ? quatNormalize(quatMul(B, quatConj(axes->m_PostQ))) : B;
            SetEndRotation(human, target, j, local, global, workspace);
        }
    }
}
}
