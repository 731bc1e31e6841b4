/*
 * Does arithmetic on human poses: copying, masking, adding, scaling, mirroring, weighted averaging
 * and reading from clip values. Most operations hand three small functions to VisitParts, one for
 * transforms, one for muscle floats and one for translations, and it walks the parts that a mask
 * selects. Look-at data, goal weights and hints are not among those parts, so apart from
 * HumanPoseInit the operations leave them as they were. An average starts with HumanPoseClear,
 * takes HumanPoseAccumulate for its sources and ends with HumanPoseAddIdentityWeight.
 */
#include "Runtime/Animation/Kernels/HumanPoseOps.h"

#include <utility>

#include "Runtime/Animation/Kernels/AnimationMath.h"
#include "Runtime/Animation/Kernels/HandOperations.h"
#include "Runtime/Animation/Kernels/HumanTables.h"

namespace jorvane
{
    namespace
    {
        using human::MaskBit;

        // Calls x(get) for each transform part, f(get) for each float and v(get) for each TDOF whose
        // mask bit equals `select` (every part without a mask); get(pose) reaches the part in a pose.
        template<class Fx, class Ff, class Fv>
        void VisitParts(const HumanPoseMask* mask, bool select, Fx&& x, Ff&& f, Fv&& v)
        {
            auto chosen = [&](int bit) { return mask == nullptr || MaskBit(*mask, bit) == select; };
            if (chosen(human::kMaskRootBit))
                x([](auto& p) -> auto& { return p.m_RootX; });
            for (int g = 0; g < kGoalCount; ++g)
                if (chosen(human::kMaskFirstGoalBit + g))
                    x([g](auto& p) -> auto& { return p.m_GoalArray[g].m_X; });
            for (int m = 0; m < kBodyMuscleCount; ++m)
                if (chosen(human::kMaskFirstMuscleBit + m))
                    f([m](auto& p) -> auto& { return p.m_DoFArray[m]; });
            // A hand has one mask bit, so its finger muscles are chosen all together or not at
            // all.
            for (int h = 0; h < 2; ++h)
                if (chosen(human::kMaskLeftHandBit + h))
                    for (int i = 0; i < kFingerMuscleCount; ++i)
                        f([h, i](auto& p) -> auto& { return (h == 0 ? p.m_LeftHandPose : p.m_RightHandPose).m_DoFArray[i]; });
            for (int k = 0; k < kTranslationDoFCount; ++k)
                if (chosen(human::kMaskFirstTDoFBit + k))
                    v([k](auto& p) -> auto& { return p.m_TDoFArray[k]; });
        }

        void ResetParts(HumanPose& pose, const HumanPoseMask* mask, bool select)
        {
            VisitParts(
                mask, select, [&](auto get) { get(pose) = xform(); }, [&](auto get) { get(pose) = 0.0f; },
                [&](auto get) { get(pose) = float3(); });
        }

        // With transforms false, the root and goal transforms of the destination stay and only
        // muscles and translations are copied.
        void CopyParts(HumanPose& destination, const HumanPose& source, const HumanPoseMask* mask, bool transforms)
        {
            VisitParts(
                mask, true,
                [&](auto get) {
                    if (transforms)
                        get(destination) = get(source);
                },
                [&](auto get) { get(destination) = get(source); }, [&](auto get) { get(destination) = get(source); });
        }


        // A null values pointer is the switch to the delta table, so one of the two must be given
        // once a slot is animated.
        float SlotValue(const ClipMuscleConstant& constant, int slot, const float* values, const ValueDelta* deltas, float missing)
        {
            const int32_t index = constant.m_IndexArray[slot];
            if (index == -1)
                return missing;
            return values != nullptr ? values[index] : deltas[index].m_Start;
        }

        void ReadPose(const ClipMuscleConstant& constant, const float* values, const ValueDelta* deltas, HumanPose& pose)
        {
            auto read = [&](int slot, float missing = 0.0f) { return SlotValue(constant, slot, values, deltas, missing); };
            auto readX = [&](int first, xform& x) {
                x.t = float3(read(first), read(first + 1), read(first + 2));
                // The default of 1 for the last component makes a rotation without curves read as
                // (0, 0, 0, 1), the identity, where four zeros could not be normalised.
                x.q = quatNormalize(float4(read(first + 3), read(first + 4), read(first + 5), read(first + 6, 1.0f)));
            };
            readX(7, pose.m_RootX);
            pose.m_RootX.s = float3(1, 1, 1);
            // The offsets follow the slot order of InitializeHumanCurveNames: goals at 14, 21, 28
            // and 35, body muscles from 42, hands from 97 and 117, translations from 137.
            for (int g = 0; g < kGoalCount; ++g)
                readX(14 + 7 * g, pose.m_GoalArray[g].m_X);
            for (int m = 0; m < kBodyMuscleCount; ++m)
                pose.m_DoFArray[m] = read(42 + m);
            for (int i = 0; i < kFingerMuscleCount; ++i)
            {
                pose.m_LeftHandPose.m_DoFArray[i] = read(97 + i);
                pose.m_RightHandPose.m_DoFArray[i] = read(117 + i);
            }
            for (int k = 0; k < kTranslationDoFCount; ++k)
                pose.m_TDoFArray[k] = float3(read(137 + 3 * k), read(138 + 3 * k), read(139 + 3 * k));
        }
    }

    // Replaces the whole pose, including look-at and goal weights, which HumanPoseReset keeps.
    void HumanPoseInit(HumanPose& pose) { pose = HumanPose(); }

    void HumanPoseReset(HumanPose& pose) { ResetParts(pose, nullptr, true); }

    void HumanPoseClear(HumanPose& pose)
    {
        VisitParts(
            nullptr, true,
            [&](auto get) {
                xform& x = get(pose);
                x.t = float3();
                // A zero quaternion is no rotation but the empty sum that HumanPoseAccumulate adds
                // to. The pose is not usable as a pose until the sum has been finished.
                x.q = float4(0, 0, 0, 0);
                x.s = float3(1, 1, 1);
            },
            [&](auto get) { get(pose) = 0.0f; }, [&](auto get) { get(pose) = float3(); });
    }

    void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool keepTransforms)
    {
        CopyParts(destination, source, nullptr, !keepTransforms);
    }

    // Parts outside the mask are reset, not kept; HumanPoseBlendMasked is the one that leaves them
    // alone.
    void HumanPoseCopyMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask)
    {
        if (human::IsFullBody(mask))
        {
            HumanPoseCopy(destination, source, false);
            return;
        }
        CopyParts(destination, source, &mask, true);
        ResetParts(destination, &mask, false);
    }

    void HumanPoseApplyMask(HumanPose& pose, const HumanPoseMask& mask) { ResetParts(pose, &mask, false); }

    // The second transform is applied in the space of the first, so the order of a and b matters.
    // The destination may be a itself, as in SampleClipHumanPose.
    void HumanPoseAdd(HumanPose& destination, const HumanPose& a, const HumanPose& b)
    {
        VisitParts(
            nullptr, true, [&](auto get) { get(destination) = xformMul(get(a), get(b)); },
            [&](auto get) { get(destination) = get(a) + get(b); }, [&](auto get) { get(destination) = get(a) + get(b); });
    }

    // The counterpart of HumanPoseAdd: for unit scales, adding the result to b on the right gives
    // a back.
    void HumanPoseSub(HumanPose& destination, const HumanPose& a, const HumanPose& b)
    {
        VisitParts(
            nullptr, true,
            [&](auto get) {
                // Copies, because the destination may be one of the inputs and its translation is
                // written before the rotations are read.
                const xform xa = get(a), xb = get(b);
                xform& out = get(destination);
                const float4 inverse = quatConj(xb.q);
                // The offset is expressed in b's frame. With b unrotated at x = 1 and a at x = 3
                // it is 2 along x.
                out.t = quatMulVec(inverse, xa.t - xb.t);
                out.q = quatMul(inverse, xa.q);
                out.s = float3(1, 1, 1);
            },
            [&](auto get) { get(destination) = get(a) - get(b); }, [&](auto get) { get(destination) = get(a) - get(b); });
    }

    void HumanPoseWeight(HumanPose& destination, const HumanPose& source, float w)
    {
        VisitParts(
            nullptr, true,
            [&](auto get) {
                const xform x = get(source);
                xform& out = get(destination);
                out.t = x.t * w;
                // Blends from the identity by scaling the vector part, which only approximates a
                // share of the angle: 60 degrees at w = 0.5 becomes about 32.
                out.q = quatNormalize(float4(w * x.q.x, w * x.q.y, w * x.q.z, x.q.w));
                out.s = float3(1, 1, 1);
            },
            [&](auto get) { get(destination) = get(source) * w; }, [&](auto get) { get(destination) = get(source) * w; });
    }

    // Exchanges left and right. Muscles on the centre line change sign where they bend or twist
    // sideways, while limb muscles swap sides with their signs kept.
    void HumanPoseMirror(HumanPose& pose)
    {
        const float kSpineSigns[21] = {1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1};
        for (int m = 0; m < 21; ++m)
            pose.m_DoFArray[m] *= kSpineSigns[m];
        // The eight muscles from 21 pair with those from 29, and below the nine from 37 pair with
        // those from 46, so 21 meets 29 and 45 meets 54. A change in the muscle order has to be
        // followed here.
        for (int m = 21; m <= 28; ++m)
            std::swap(pose.m_DoFArray[m], pose.m_DoFArray[m + 8]);
        for (int m = 37; m <= 45; ++m)
            std::swap(pose.m_DoFArray[m], pose.m_DoFArray[m + 9]);

        std::swap(pose.m_GoalArray[0].m_X, pose.m_GoalArray[1].m_X);
        std::swap(pose.m_GoalArray[2].m_X, pose.m_GoalArray[3].m_X);
        pose.m_RootX = xformMirror(pose.m_RootX);
        for (int g = 0; g < kGoalCount; ++g)
        {
            xform& x = pose.m_GoalArray[g].m_X;
            x = xformMirror(x);
            // Multiplied on the right, so the half turn is in the goal's own frame: about y for
            // goals 0 and 1, about z for 2 and 3.
            x.q = quatNormalize(quatMul(x.q, g < 2 ? float4(0, 1, 0, 0) : float4(0, 0, 1, 0)));
        }

        for (int i = 0; i < kFingerMuscleCount; ++i)
            std::swap(pose.m_LeftHandPose.m_DoFArray[i], pose.m_RightHandPose.m_DoFArray[i]);

        // Sideways offsets are negated for all entries first; the swaps then move the already
        // negated values, 5 to 8 with 9 to 12 and 13 to 16 with 17 to 20. Entries 0 to 4 have no
        // partner.
        for (float3& t : pose.m_TDoFArray)
            t.x = -t.x;
        for (int k = 5; k <= 8; ++k)
            std::swap(pose.m_TDoFArray[k], pose.m_TDoFArray[k + 4]);
        for (int k = 13; k <= 16; ++k)
            std::swap(pose.m_TDoFArray[k], pose.m_TDoFArray[k + 4]);
    }

    // Adds w times the source. The scale is not summed and stays as the accumulator has it, which
    // is 1 after HumanPoseClear.
    void HumanPoseAccumulate(HumanPose& accumulator, const HumanPose& source, float w)
    {
        VisitParts(
            nullptr, true,
            [&](auto get) {
                xform& out = get(accumulator);
                const xform& x = get(source);
                out.t = out.t + x.t * w;
                out.q = quatAccumulate(out.q, x.q, w);
            },
            [&](auto get) { get(accumulator) += get(source) * w; },
            [&](auto get) { get(accumulator) = get(accumulator) + get(source) * w; });
    }

    // Finishes the root and goal rotations with the total weight. Translations and muscles are
    // left as summed, so with a total of 0.5 a muscle at 0.8 stays at 0.4.
    void HumanPoseAddIdentityWeight(HumanPose& pose, const float* weight)
    {
        pose.m_RootX.q = quatAccumulateEnd(pose.m_RootX.q, *weight);
        for (HumanGoal& goal : pose.m_GoalArray)
            goal.m_X.q = quatAccumulateEnd(goal.m_X.q, *weight);
    }

    void HumanPoseBlendMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float w)
    {
        // The negated test also turns away a weight that is not a number.
        if (!(w > 0.0f))
            return;
        // Full weight copies outright, so the destination takes the source's exact values without
        // passing through the blends.
        if (w >= 1.0f)
        {
            CopyParts(destination, source, &mask, true);
            return;
        }
        VisitParts(
            &mask, true,
            [&](auto get) {
                // Linear blends: a muscle at 0.2 with a source of 0.6 and w = 0.25 becomes 0.15 +
                // 0.15 = 0.3.
                xform& out = get(destination);
                const xform& x = get(source);
                out.t = lerp(out.t, x.t, w);
                out.q = quatLerp(out.q, x.q, w);
                out.s = lerp(out.s, x.s, w);
            },
            [&](auto get) { get(destination) = (1.0f - w) * get(destination) + w * get(source); },
            [&](auto get) { get(destination) = lerp(get(destination), get(source), w); });
    }

    // Layers the source as a difference on top of the destination. The weight has no upper limit
    // here, so 2 doubles the muscle part.
    void HumanPoseAddMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float w)
    {
        if (!(w > 0.0f))
            return;
        VisitParts(
            &mask, true,
            [&](auto get) {
                xform& out = get(destination);
                const xform& x = get(source);
                const float4 q = quatNormalize(float4(w * x.q.x, w * x.q.y, w * x.q.z, x.q.w));
                // The translation must be updated first: the step is taken in the destination's
                // frame before the added rotation changes it.
                out.t = out.t + quatMulVec(out.q, out.s * (x.t * w));
                out.q = quatMul(out.q, q);
            },
            [&](auto get) { get(destination) += w * get(source); },
            [&](auto get) { get(destination) = get(destination) + get(source) * w; });
    }

    void ReadReferencePose(const ClipMuscleConstant& constant, const float* values, HumanPose& pose) { ReadPose(constant, values, nullptr, pose); }

    // Reads the start value of the deltas through the same slot table, so the result lines up part
    // by part with a pose from ReadReferencePose.
    void ReadDeltaStartPose(const ClipMuscleConstant& constant, const ValueDelta* deltas, HumanPose& pose) { ReadPose(constant, nullptr, deltas, pose); }
}
