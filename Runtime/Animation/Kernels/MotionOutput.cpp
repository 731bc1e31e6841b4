/*
 * Resets, copies and blends motion outputs in groups: the root motion, each foot, and a pivot
 * weight that goes with any human call. GroupsOf turns the call's flags and mask into the groups
 * to touch, and the copy, accumulate, normalise and lerp operations all follow it. A weighted mix
 * runs in order: MotionOutputZero, one MotionOutputAccumulate per source, then
 * MotionOutputNormalize with the sum of the weights. The last functions convert between velocities
 * and per-step deltas through deltaTime, which none of the group operations writes.
 */
#include "Runtime/Animation/Kernels/MotionOutput.h"

#include "Runtime/Animation/Kernels/AnimationMath.h"
#include "Runtime/Animation/Kernels/HumanTables.h"

namespace jorvane
{
    namespace
    {
        // Which groups an operation touches; ends after the root group for non-human calls.
        struct Groups
        {
            bool any;
            bool root;
            bool left;
            bool right;
        };
        Groups GroupsOf(bool hasRootMotion, bool isHuman, const HumanPoseMask& mask)
        {
            Groups g;
            g.any = hasRootMotion || isHuman;
            // Root motion selects the root group whatever the mask says; a human without it needs
            // the root bit. A human call without root motion and with only bit 56 set touches the
            // left foot and not the root or right foot.
            g.root = g.any && (hasRootMotion || human::MaskBit(mask, human::kMaskRootBit));
            g.left = isHuman && human::MaskBit(mask, human::kMaskFirstGoalBit);
            g.right = isHuman && human::MaskBit(mask, human::kMaskFirstGoalBit + 1);
            return g;
        }

        xform ZeroX()
        {
            xform x;
            // A sum must start from a zero quaternion, since an identity start would pull the
            // result towards no rotation. It is not a valid rotation until normalised.
            x.q = float4(0, 0, 0, 0);
            return x;
        }

        void Accumulate(xform& dst, const xform& src, float w)
        {
            // Scale is left as it is, unlike in Lerp.
            dst.t = dst.t + src.t * w;
            dst.q = quatAccumulate(dst.q, src.q, w);
        }
        void NormalizeRotation(xform& x, float missing)
        {
            // The weight not covered by any source counts as identity. An identity source at
            // weight 0.25 leaves w at 0.25, and a missing 0.75 brings it to 1. It also keeps an
            // untouched zero quaternion from being normalised as such.
            x.q.w += missing;
            x.q = quatNormalize(x.q);
        }
        void Lerp(xform& dst, const xform& src, float t)
        {
            dst.t = lerp(dst.t, src.t, t);
            dst.q = quatLerp(dst.q, src.q, t);
            dst.s = lerp(dst.s, src.s, t);
        }
        float Max(float a, float b) { return b > a ? b : a; }

        // The fields of one foot group.
        struct Foot
        {
            // Pointers to members let one loop serve both feet, with chosen naming the flag in
            // Groups that enables the foot.
            xform MotionOutput::*x;
            xform MotionOutput::*delta;
            float MotionOutput::*speedT;
            float MotionOutput::*speedQ;
            bool Groups::*chosen;
        };
        // The initialisers go by position, and x and delta share a type, as do the two speeds, so
        // a swapped pair would still compile.
        const Foot kFeet[2] = {
            {&MotionOutput::leftFootX, &MotionOutput::leftFootDeltaX, &MotionOutput::leftFootSpeedT, &MotionOutput::leftFootSpeedQ, &Groups::left},
            {&MotionOutput::rightFootX, &MotionOutput::rightFootDeltaX, &MotionOutput::rightFootSpeedT, &MotionOutput::rightFootSpeedQ, &Groups::right},
        };

        // Each chosen foot: blend(transform, source transform) on both transforms, then the speeds
        // copied or taken at their maximum.
        template<class Blend>
        void Feet(MotionOutput& dst, const MotionOutput& src, const Groups& g, bool copySpeeds, Blend blend)
        {
            for (const Foot& foot : kFeet)
            {
                if (!(g.*foot.chosen))
                    continue;
                blend(dst.*foot.x, src.*foot.x);
                blend(dst.*foot.delta, src.*foot.delta);
                // A maximum ignores the blend weight: speeds 1 at weight 0.2 and 3 at weight 0.8
                // give 3, and even a source of weight 0 can raise the result. For that reason
                // MotionOutputNormalize does not divide the speeds.
                dst.*foot.speedT = copySpeeds ? src.*foot.speedT : Max(dst.*foot.speedT, src.*foot.speedT);
                dst.*foot.speedQ = copySpeeds ? src.*foot.speedQ : Max(dst.*foot.speedQ, src.*foot.speedQ);
            }
        }
        float Mix(float a, float b, float t) { return a + (b - a) * t; }
    }

    void MotionOutputReset(MotionOutput& out) { out = MotionOutput(); }

    void MotionOutputResetKeepRoot(MotionOutput& out)
    {
        // Saved first, because the assignment below replaces the whole output, deltaTime included.
        const xform rootX = out.rootX, motionX = out.motionX;
        const float gravity = out.gravityWeight, pivot = out.pivotWeight;
        out = MotionOutput();
        out.rootX = rootX;
        out.motionX = motionX;
        out.gravityWeight = gravity;
        out.pivotWeight = pivot;
    }

    void MotionOutputZero(MotionOutput& out)
    {
        // Fields are cleared one by one rather than by assigning a fresh output, so deltaTime
        // survives.
        out.velocity = out.angularVelocity = float3();
        out.rootX = out.motionX = out.motionStartX = out.motionStopX = ZeroX();
        out.leftFootX = out.rightFootX = out.leftFootDeltaX = out.rightFootDeltaX = out.secondaryMotionX = ZeroX();
        out.leftFootSpeedT = out.leftFootSpeedQ = out.rightFootSpeedT = out.rightFootSpeedQ = 0.0f;
        out.gravityWeight = out.pivotWeight = 0.0f;
    }

    void MotionOutputCopy(MotionOutput& dst, const MotionOutput& src, bool hasRootMotion, bool isHuman, const HumanPoseMask& mask)
    {
        const Groups g = GroupsOf(hasRootMotion, isHuman, mask);
        if (!g.any)
            return;
        if (g.root)
        {
            dst.velocity = src.velocity;
            dst.angularVelocity = src.angularVelocity;
            dst.rootX = src.rootX;
            dst.motionX = src.motionX;
            dst.motionStartX = src.motionStartX;
            dst.motionStopX = src.motionStopX;
            dst.gravityWeight = src.gravityWeight;
            dst.secondaryMotionX = src.secondaryMotionX;
        }
        if (!isHuman)
            return;
        Feet(dst, src, g, true, [](xform& to, const xform& from) { to = from; });
        // The pivot weight has no mask bit, so a human call copies it even when both feet are
        // masked out.
        dst.pivotWeight = src.pivotWeight;
    }

    void MotionOutputAccumulate(MotionOutput& dst, const MotionOutput& src, bool hasRootMotion, bool isHuman, const HumanPoseMask& mask, float weight)
    {
        const Groups g = GroupsOf(hasRootMotion, isHuman, mask);
        if (!g.any)
            return;
        if (g.root)
        {
            dst.velocity = dst.velocity + src.velocity * weight;
            dst.angularVelocity = dst.angularVelocity + src.angularVelocity * weight;
            // Weighted here and divided by the weight sum in MotionOutputNormalize, whereas
            // velocities and translations stay plain weighted sums. With a single source at weight
            // 0.5, a gravity weight of 1 comes back as 1, but a velocity of 2 ends as 1.
            dst.gravityWeight += src.gravityWeight * weight;
            Accumulate(dst.rootX, src.rootX, weight);
            Accumulate(dst.motionX, src.motionX, weight);
            Accumulate(dst.motionStartX, src.motionStartX, weight);
            Accumulate(dst.motionStopX, src.motionStopX, weight);
            Accumulate(dst.secondaryMotionX, src.secondaryMotionX, weight);
        }
        if (!isHuman)
            return;
        Feet(dst, src, g, false, [weight](xform& to, const xform& from) { Accumulate(to, from, weight); });
        dst.pivotWeight += src.pivotWeight * weight;
    }

    void MotionOutputNormalize(MotionOutput& out, bool hasRootMotion, bool isHuman, const HumanPoseMask& mask, float weightSum)
    {
        const Groups g = GroupsOf(hasRootMotion, isHuman, mask);
        if (!g.any)
            return;
        // A zero sum skips the division and leaves the weight as accumulated.
        if ((hasRootMotion || (isHuman && human::MaskBit(mask, human::kMaskRootBit))) && weightSum > 0.0f)
            out.gravityWeight /= weightSum;
        float missing = 1.0f - weightSum;
        // A sum of 0.75 leaves 0.25 for identity; a sum of 1.5 leaves 0, so excess weight never
        // subtracts from w.
        missing = missing < 0.0f ? 0.0f : (missing > 1.0f ? 1.0f : missing);
        if (g.root)
        {
            for (xform* x : {&out.rootX, &out.motionX, &out.motionStartX, &out.motionStopX, &out.secondaryMotionX})
                NormalizeRotation(*x, missing);
        }
        if (!isHuman)
            return;
        for (const Foot& foot : kFeet)
            if (g.*foot.chosen)
            {
                NormalizeRotation(out.*foot.x, missing);
                NormalizeRotation(out.*foot.delta, missing);
            }
        if (weightSum > 0.0f)
            out.pivotWeight /= weightSum;
    }

    void MotionOutputLerp(MotionOutput& dst, const MotionOutput& src, bool hasRootMotion, bool isHuman, const HumanPoseMask& mask, float t)
    {
        // At full weight the source replaces the destination exactly. This also changes the foot
        // speeds, which are copied here but taken at their maximum for any smaller t, so they can
        // drop only on this path.
        if (t >= 1.0f)
        {
            MotionOutputCopy(dst, src, hasRootMotion, isHuman, mask);
            return;
        }
        const Groups g = GroupsOf(hasRootMotion, isHuman, mask);
        if (!g.any)
            return;
        if (g.root)
        {
            dst.velocity = lerp(dst.velocity, src.velocity, t);
            dst.angularVelocity = lerp(dst.angularVelocity, src.angularVelocity, t);
            dst.gravityWeight = Mix(dst.gravityWeight, src.gravityWeight, t);
            Lerp(dst.rootX, src.rootX, t);
            Lerp(dst.motionX, src.motionX, t);
            Lerp(dst.motionStartX, src.motionStartX, t);
            Lerp(dst.motionStopX, src.motionStopX, t);
            Lerp(dst.secondaryMotionX, src.secondaryMotionX, t);
        }
        // Without a human the feet and pivot weight keep their old values.
        if (!isHuman)
            return;
        Feet(dst, src, g, false, [t](xform& to, const xform& from) { Lerp(to, from, t); });
        dst.pivotWeight = Mix(dst.pivotWeight, src.pivotWeight, t);
    }

    float3 MotionOutputDeltaTranslation(const MotionOutput& out) { return out.velocity * out.deltaTime; }
    // The angular velocity times the step is a rotation vector, its direction the axis and its
    // length the angle.
    float4 MotionOutputDeltaRotation(const MotionOutput& out) { return quatFromRotationVector(out.angularVelocity * out.deltaTime); }

    xform MotionOutputDeltaX(const MotionOutput& out)
    {
        xform x;
        x.t = MotionOutputDeltaTranslation(out);
        x.q = MotionOutputDeltaRotation(out);
        return x;
    }

    void MotionOutputSetVelocity(MotionOutput& out, const float3& translation)
    {
        // The inverse of MotionOutputDeltaTranslation: a translation of 0.1 over a step of 0.05
        // stores a velocity of 2, which yields 0.1 again. deltaTime must therefore be set
        // beforehand. A zero step stores zero velocity instead of dividing by zero.
        out.velocity = out.deltaTime != 0.0f ? translation * (1.0f / out.deltaTime) : float3();
    }
}
