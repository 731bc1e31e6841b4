/*
 * Checks the pose and motion-output operations that blend, mask, mirror, subtract and accumulate.
 * Fixed source values come from Sample and Busy, and results are compared with worked figures or
 * with the source itself. Accumulation follows a set order: clear the target, add weighted
 * sources, then normalise or fill up with identity weight. Several cases reuse a target that
 * already holds data, so a value at rest afterwards shows it was reset, not merely left alone.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Animation/Kernels/HumanPoseOps.h"
#include "Runtime/Animation/Kernels/HumanTables.h"
#include "Runtime/Animation/Kernels/MotionOutput.h"
#include "Runtime/Animation/Tests/KernelTestSupport.h"

using namespace jorvane;

namespace
{
    xform X(float tx, float ty, float tz, const float4& q)
    {
        xform x;
        x.t = float3(tx, ty, tz);
        x.q = q;
        return x;
    }

    // Nine transforms share one value, so one expected result serves them, while the four foot
    // speeds differ so that a mix-up between feet or between speed kinds would show.
    MotionOutput Sample()
    {
        MotionOutput m;
        m.deltaTime = 0.5f;
        m.velocity = float3(1, 2, 3);
        m.angularVelocity = float3(0, 1, 0);
        const float4 q = AxisAngle(0, 1, 0, 0.8f);
        for (xform* x : {&m.rootX, &m.motionX, &m.motionStartX, &m.motionStopX, &m.leftFootX, &m.rightFootX, &m.leftFootDeltaX, &m.rightFootDeltaX,
                         &m.secondaryMotionX})
            *x = X(4, 0, 8, q);
        m.leftFootSpeedT = 2;
        m.leftFootSpeedQ = 3;
        m.rightFootSpeedT = 4;
        m.rightFootSpeedQ = 5;
        m.gravityWeight = 0.6f;
        m.pivotWeight = 0.8f;
        return m;
    }

    HumanPoseMask Bits(std::initializer_list<int> bits)
    {
        HumanPoseMask mask;
        for (int b : bits)
            human::SetMaskBit(mask, b, true);
        return mask;
    }

    TEST(MotionOutput, AccumulateNormalizeCopyAndLerp)
    {
        const MotionOutput src = Sample();
        const HumanPoseMask full = human::FullBodyMask();
        struct Case
        {
            float weight;
            float sum;
        };
        // A quarter weight normalised by its own sum; and the sum 0, which adds a full w.
        for (const Case c : {Case{0.25f, 0.25f}, Case{0.25f, 0.0f}})
        {
            MotionOutput acc;
            // The start must be zero, not identity: an identity rotation already in the
            // accumulator would add an extra w before normalising.
            MotionOutputZero(acc);
            {
                NoAllocationScope scope;
                MotionOutputAccumulate(acc, src, true, true, full, c.weight);
                MotionOutputNormalize(acc, true, true, full, c.sum);
            }
            // The identity weight filled in is 1 minus the sum: 0.75 for a sum of 0.25, and 1 for
            // a sum of 0.
            const float missing = c.sum == 0.0f ? 1.0f : 0.75f;
            const float4 expected = quatNormalize(src.rootX.q * 0.25f + float4(0, 0, 0, missing));
            for (const xform* x : {&acc.rootX, &acc.motionX, &acc.leftFootX, &acc.rightFootDeltaX, &acc.secondaryMotionX})
            {
                // Translation is weighted but not divided by the sum: (4, 0, 8) gives (1, 0, 2) in
                // both cases.
                EXPECT_TRUE(Near(src.rootX.t * 0.25f, x->t)) << c.sum;
                EXPECT_TRUE(Near(expected, x->q)) << c.sum;
            }
            // The scalar weights are divided by the sum: 0.25 * 0.6 = 0.15, then 0.15 / 0.25 =
            // 0.6. With a sum of 0 the division is skipped and 0.15 remains.
            EXPECT_NEAR(c.sum == 0.0f ? 0.15f : 0.6f, acc.gravityWeight, 1e-6f);
            EXPECT_NEAR(c.sum == 0.0f ? 0.2f : 0.8f, acc.pivotWeight, 1e-6f);
            EXPECT_EQ(src.leftFootSpeedQ, acc.leftFootSpeedQ) << "speeds take the maximum";
        }

        // Only bit 56 with no root motion: the left foot group and the pivot weight.
        MotionOutput dst;
        MotionOutputCopy(dst, src, false, true, Bits({56}));
        EXPECT_TRUE(NearX(src.leftFootX, dst.leftFootX));
        EXPECT_EQ(src.leftFootSpeedT, dst.leftFootSpeedT);
        EXPECT_EQ(src.pivotWeight, dst.pivotWeight);
        EXPECT_TRUE(NearX(xform(), dst.rootX));
        EXPECT_TRUE(NearX(xform(), dst.rightFootX));
        EXPECT_EQ(0.0f, dst.gravityWeight);
        // Neither flag: nothing at all.
        MotionOutput untouched;
        MotionOutputCopy(untouched, src, false, false, full);
        EXPECT_EQ(0.0f, untouched.pivotWeight);

        // Lerp at 1 copies, speeds included (not their maximum).
        MotionOutput high = Sample();
        // Set above the source's 2, because taking the maximum would leave 10.
        high.leftFootSpeedT = 10;
        MotionOutputLerp(high, src, true, true, full, 1.0f);
        EXPECT_EQ(src.leftFootSpeedT, high.leftFootSpeedT);
        MotionOutput half;
        MotionOutputLerp(half, src, true, true, full, 0.5f);
        EXPECT_TRUE(Near(float3(0.5f, 1, 1.5f), half.velocity));
        EXPECT_TRUE(Near(quatLerp(quatIdentity(), src.rootX.q, 0.5f), half.rootX.q));
    }

    TEST(MotionOutput, DeltasAndVelocities)
    {
        MotionOutput m;
        // The delta time is still 0 here, so the velocity must come out as zero, not as the result
        // of a division by zero.
        MotionOutputSetVelocity(m, float3(1, 1, 1));
        EXPECT_TRUE(Near(float3(), m.velocity));
        EXPECT_TRUE(Near(quatIdentity(), MotionOutputDeltaRotation(m)));
        m.deltaTime = 0.5f;
        // The argument is a displacement over the time step: (1, 2, 3) / 0.5 gives (2, 4, 6), and
        // the delta below multiplies back to (1, 2, 3).
        MotionOutputSetVelocity(m, float3(1, 2, 3));
        EXPECT_TRUE(Near(float3(2, 4, 6), m.velocity));
        m.angularVelocity = float3(0, 2, 0);
        const xform d = MotionOutputDeltaX(m);
        EXPECT_TRUE(Near(float3(1, 2, 3), d.t));
        EXPECT_TRUE(Near(AxisAngle(0, 1, 0, 1.0f), d.q));
        // The reset keeping the root keeps what it names.
        m.rootX.t = float3(5, 5, 5);
        m.pivotWeight = 0.3f;
        MotionOutputResetKeepRoot(m);
        EXPECT_TRUE(Near(float3(5, 5, 5), m.rootX.t));
        EXPECT_EQ(0.3f, m.pivotWeight);
        EXPECT_EQ(0.0f, m.deltaTime);
    }

    // Fills the pose with values that vary by index, so copying from a wrong slot changes a
    // result. Body muscles start at 0.01 instead of 0, and the hands have opposite signs, which
    // tells left from right.
    HumanPose Busy()
    {
        HumanPose p;
        HumanPoseInit(p);
        p.m_RootX = X(0.5f, 1, -0.3f, AxisAngle(0.2f, 1, 0.1f, 0.6f));
        for (int g = 0; g < 4; ++g)
        {
            p.m_GoalArray[g].m_X = X(0.1f * float(g), 0.2f, 0.3f, AxisAngle(1, 0.5f * float(g), -0.2f, 0.3f + 0.2f * float(g)));
            p.m_GoalArray[g].m_WeightT = 0.1f * float(g + 1);
        }
        for (int m = 0; m < kBodyMuscleCount; ++m)
            p.m_DoFArray[m] = 0.01f * float(m + 1);
        for (int i = 0; i < kFingerMuscleCount; ++i)
        {
            p.m_LeftHandPose.m_DoFArray[i] = 0.02f * float(i);
            p.m_RightHandPose.m_DoFArray[i] = -0.03f * float(i);
        }
        for (int k = 0; k < kTranslationDoFCount; ++k)
            p.m_TDoFArray[k] = float3(0.1f * float(k), 0.2f, -0.1f);
        return p;
    }

    TEST(HumanPose, MirrorSubtractAndMaskedCopies)
    {
        const HumanPose start = Busy();
        HumanPose p = start;
        HumanPoseMirror(p);
        // Side muscles swap slots and keep their sign, so slot 21 takes 0.30 from slot 29; muscle
        // 1 stays in place and flips from 0.02 to -0.02.
        EXPECT_EQ(start.m_DoFArray[29], p.m_DoFArray[21]);
        EXPECT_EQ(-start.m_DoFArray[1], p.m_DoFArray[1]);
        EXPECT_EQ(start.m_RightHandPose.m_DoFArray[3], p.m_LeftHandPose.m_DoFArray[3]);
        // Translation slots swap sides too, with x negated: slot 9 holds 0.9, so slot 5 gets -0.9.
        EXPECT_EQ(-start.m_TDoFArray[9].x, p.m_TDoFArray[5].x);
        EXPECT_EQ(start.m_GoalArray[0].m_WeightT, p.m_GoalArray[0].m_WeightT) << "weights stay";
        EXPECT_EQ(-start.m_GoalArray[1].m_X.t.x, p.m_GoalArray[0].m_X.t.x);
        // Mirroring twice must restore the start. Swaps and sign flips lose no precision, so the
        // muscles can be compared byte for byte.
        HumanPoseMirror(p);
        EXPECT_EQ(0, std::memcmp(start.m_DoFArray, p.m_DoFArray, sizeof(p.m_DoFArray)));
        EXPECT_TRUE(NearX(start.m_RootX, p.m_RootX, 1e-6f));
        for (int g = 0; g < 4; ++g)
            EXPECT_TRUE(Near(start.m_GoalArray[g].m_X.q, p.m_GoalArray[g].m_X.q, 1e-6f)) << "signs too, goal " << g;
        for (int k = 0; k < kTranslationDoFCount; ++k)
            EXPECT_TRUE(Near(start.m_TDoFArray[k], p.m_TDoFArray[k], 0.0f));

        // A pose minus itself: identities and zeros.
        HumanPose d = start;
        // The target is also the first operand, so this covers in-place use as well.
        HumanPoseSub(d, d, start);
        EXPECT_TRUE(NearX(xform(), d.m_RootX, 1e-6f));
        EXPECT_TRUE(NearX(xform(), d.m_GoalArray[3].m_X, 1e-6f));
        EXPECT_EQ(0.0f, d.m_DoFArray[10]);
        EXPECT_EQ(0.0f, d.m_RightHandPose.m_DoFArray[7]);

        // A full-body masked copy copies the root; another mask without bit 0 resets it.
        HumanPose copy;
        HumanPoseInit(copy);
        HumanPoseCopyMasked(copy, start, human::FullBodyMask());
        EXPECT_TRUE(NearX(start.m_RootX, copy.m_RootX, 0.0f));
        HumanPoseMask noRoot = human::FullBodyMask();
        human::SetMaskBit(noRoot, 0, false);
        // The copy still holds the root from the call above, so identity here shows that a cleared
        // bit resets the root.
        HumanPoseCopyMasked(copy, start, noRoot);
        EXPECT_TRUE(NearX(xform(), copy.m_RootX, 0.0f));
        EXPECT_EQ(start.m_DoFArray[0], copy.m_DoFArray[0]);
        // Only bit 56: the left foot goal, nothing else.
        HumanPoseCopyMasked(copy, start, Bits({56}));
        EXPECT_TRUE(NearX(start.m_GoalArray[0].m_X, copy.m_GoalArray[0].m_X, 0.0f));
        EXPECT_TRUE(NearX(xform(), copy.m_GoalArray[1].m_X, 0.0f));
        EXPECT_EQ(0.0f, copy.m_DoFArray[0]);
        EXPECT_EQ(0.0f, copy.m_LeftHandPose.m_DoFArray[5]);
    }

    TEST(HumanPose, BlendsAndAccumulation)
    {
        const HumanPose src = Busy();
        const HumanPoseMask full = human::FullBodyMask();
        for (float w : {0.0f, -1.0f})
        {
            HumanPose dst;
            HumanPoseInit(dst);
            HumanPoseBlendMasked(dst, src, full, w);
            HumanPoseAddMasked(dst, src, full, w);
            EXPECT_TRUE(NearX(xform(), dst.m_RootX, 0.0f)) << w;
            EXPECT_EQ(0.0f, dst.m_DoFArray[3]) << w;
        }
        HumanPose dst;
        HumanPoseInit(dst);
        HumanPoseBlendMasked(dst, src, full, 1.5f);
        EXPECT_TRUE(NearX(src.m_RootX, dst.m_RootX, 0.0f));
        EXPECT_EQ(src.m_DoFArray[7], dst.m_DoFArray[7]) << "no extrapolation";
        HumanPoseBlendMasked(dst, Busy(), full, 0.5f);
        EXPECT_EQ(src.m_DoFArray[7], dst.m_DoFArray[7]);

        // Additive at 1 post-multiplies by the source rotation.
        HumanPose base = Busy();
        const float4 before = base.m_RootX.q;
        HumanPoseAddMasked(base, src, full, 1.0f);
        EXPECT_TRUE(Near(quatMul(before, src.m_RootX.q), base.m_RootX.q, 1e-6f));

        // q then -q with equal weights accumulates to twice q; the identity weight fills up to 1.
        HumanPose acc;
        // The rotations must start from zero here, since an identity left in the accumulator would
        // leak into the sum checked below.
        HumanPoseClear(acc);
        HumanPose negated = src;
        negated.m_RootX.q = -negated.m_RootX.q;
        HumanPoseAccumulate(acc, src, 0.2f);
        // The negated quaternion is the same rotation. It has to be flipped onto the running sum's
        // side, giving 0.2 + 0.15 = 0.35 of q; a plain sum would leave 0.05.
        HumanPoseAccumulate(acc, negated, 0.15f);
        EXPECT_TRUE(Near(src.m_RootX.q * 0.35f, acc.m_RootX.q, 1e-6f));
        const float sum = 0.35f;
        // Adds 1 - 0.35 = 0.65 of identity and normalises the rotation, while muscles stay plain
        // weighted sums: 0.35 * 0.05 = 0.0175.
        HumanPoseAddIdentityWeight(acc, &sum);
        EXPECT_TRUE(Near(quatNormalize(src.m_RootX.q * 0.35f + float4(0, 0, 0, 0.65f)), acc.m_RootX.q, 1e-6f));
        EXPECT_NEAR(0.35f * src.m_DoFArray[4], acc.m_DoFArray[4], 1e-7f);
    }

    TEST(HumanPose, ReadingAClipWithoutCurvesGivesTheRestPose)
    {
        ClipMuscleConstant constant;
        // Starting from a filled pose makes leftovers visible: body muscle 54 holds 0.55 and right
        // finger muscle 19 holds -0.57 before the read.
        HumanPose pose = Busy();
        ReadReferencePose(constant, nullptr, pose);
        EXPECT_TRUE(NearX(xform(), pose.m_RootX, 0.0f));
        EXPECT_TRUE(Near(quatIdentity(), pose.m_GoalArray[2].m_X.q, 0.0f));
        EXPECT_EQ(0.0f, pose.m_DoFArray[54]);
        EXPECT_EQ(0.0f, pose.m_RightHandPose.m_DoFArray[19]);
        EXPECT_TRUE(Near(float3(), pose.m_TDoFArray[20], 0.0f));
    }
}
