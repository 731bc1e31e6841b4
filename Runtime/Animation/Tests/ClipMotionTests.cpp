/*
 * Feeds ComputeClipMotion hand-made curve samples and checks the root motion, velocities and foot
 * data it returns. RootClip builds a clip of 21 curves, and its Run method passes one step to the
 * kernel: two normalised times and the sample rows that belong to them. No curve is sampled here,
 * so a test must choose rows that fit its times, wrapped or reversed where the clip would be.
 * Tests change flags on one constant between runs, so statement order inside a test matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Animation/Kernels/ClipMotion.h"
#include "Runtime/Animation/Tests/KernelTestSupport.h"

using namespace jorvane;

namespace
{
    const float kPi = 3.14159265f;

    xform MotionX(float tx, float ty, float tz, const float4& q = float4(0, 0, 0, 1))
    {
        xform x;
        x.t = float3(tx, ty, tz);
        x.q = q;
        return x;
    }

    // Appends seven floats, translation first and w last. This order has to match the slot order
    // in RootClip, since the kernel finds a value by its place in the row.
    void Push(std::vector<float>& values, const xform& x)
    {
        for (float f : {x.t.x, x.t.y, x.t.z, x.q.x, x.q.y, x.q.z, x.q.w})
            values.push_back(f);
    }

    // A human clip with root curves (slots 7-13) and both foot goals (14-27): curve i is slot 7 + i.
    struct RootClip
    {
        // The constant is built in this allocator and not freed on its own, so the pointer is good
        // only while the RootClip lives.
        memory::ChainedAllocator allocator{1 << 15, kMemAnimation};
        ClipMuscleConstant* constant = nullptr;
        explicit RootClip(const xform& start, const xform& stop, bool loop, bool motionCurves = false)
        {
            animationwriter::SlotClip clip;
            const int first = motionCurves ? 0 : 7;
            for (int s = 0; s < 21; ++s)
                clip.slots.push_back(first + s);
            std::vector<float> a, b;
            Push(a, start);
            Push(b, stop);
            for (int foot = 0; foot < 2; ++foot)
            {
                // Identity goals at both ends bring the rows to 7 + 2 * 7 = 21 floats, one for
                // each slot.
                Push(a, xform());
                Push(b, xform());
            }
            clip.start = a;
            clip.stop = b;
            clip.loop = loop;
            // Times given to Run are fractions of these two seconds: a step from 0.5 to 0.7 lasts
            // 0.2 * 2 = 0.4 s.
            clip.stopTime = 2.0f;
            constant = animationwriter::BuildSlotClip(allocator, clip);
            constant->m_KeepOriginalPositionY = false;
        }
        static std::vector<float> Values(const xform& root, const xform& left = xform(), const xform& right = xform())
        {
            std::vector<float> v;
            Push(v, root);
            Push(v, left);
            Push(v, right);
            return v;
        }
        // Runs the kernel for one step. prev and cur must each hold 21 floats in the order of
        // Values, because the kernel gets bare pointers without a length.
        MotionOutput Run(float previous, float time, const std::vector<float>& prev, const std::vector<float>& cur, float speed = 1.0f, bool human = true,
                         bool relative = false)
        {
            ClipTimeInput input;
            input.previousTime = previous;
            input.time = time;
            input.speed = speed;
            input.relativeToStart = relative;
            MotionOutput out;
            NoAllocationScope scope;
            ComputeClipMotion(*constant, input, prev.data(), cur.data(), out, human);
            return out;
        }
    };

    TEST(ClipMotion, ClipTimeWrapsLoopsAndPlaysBackwards)
    {
        struct Case
        {
            bool loop;
            float time;
            float speed;
            float normalized;
            int cycle;
        };
        // Looping keeps the fraction and counts whole cycles: 2.3 gives 0.3 in cycle 2. Without
        // looping the time clamps to 0 or 1. A negative speed mirrors the fraction, 1 - 0.25 =
        // 0.75, and -0.0f does the same although it compares equal to zero, so the sign bit
        // decides.
        const Case cases[] = {{true, -0.25f, 1, 0.75f, 0}, {true, 2.3f, 1, 0.3f, 2}, {false, -0.25f, 1, 0.0f, 0},
                              {false, 1.5f, 1, 1.0f, 0},   {true, 0.25f, -1, 0.75f, 0}, {true, 0.25f, -0.0f, 0.75f, 0}};
        for (const Case& c : cases)
        {
            float n = -1;
            int cycle = -1;
            const std::pair<float, float> t = ComputeClipTime(c.loop, n, cycle, c.time < 0, c.time, 1.0f, 3.0f, 0.0f, c.speed);
            EXPECT_NEAR(c.normalized, n, 1e-6f) << c.time;
            EXPECT_EQ(c.cycle, cycle) << c.time;
            EXPECT_NEAR(1.0f + 2.0f * c.normalized, t.first, 1e-5f);
            EXPECT_EQ(2.0f, t.second);
        }
    }

    TEST(ClipMotion, EmptyNonHumanClipsLeaveTheReset)
    {
        ClipMuscleConstant constant;
        MotionOutput out;
        // Stale values go in first, so the zero and the identity below prove a reset. The sample
        // pointers can be null here because the constant has no curves to read.
        out.deltaTime = 3;
        out.rootX.t = float3(1, 1, 1);
        ComputeClipMotion(constant, ClipTimeInput(), nullptr, nullptr, out, false);
        EXPECT_EQ(0.0f, out.deltaTime);
        EXPECT_TRUE(NearX(xform(), out.rootX, 0.0f));
        // A human clip without root curves takes the root path with an identity root.
        constant.m_KeepOriginalPositionY = false;
        ComputeClipMotion(constant, ClipTimeInput(), nullptr, nullptr, out, true);
        EXPECT_TRUE(NearX(xform(), out.motionX, 0.0f));
        EXPECT_EQ(1.0f, out.pivotWeight);
    }

    TEST(ClipMotion, DeltasAcrossLoopsSpeedsAndEqualTimes)
    {
        RootClip clip(MotionX(0, 0, 0), MotionX(1, 0, 0), true);
        const auto at = [](float x) { return RootClip::Values(MotionX(x, 0, 0)); };
        // 0.9 to 1.1 crosses one loop: the same delta as a motion that continued past its stop.
        const MotionOutput looped = clip.Run(0.9f, 1.1f, at(0.9f), at(0.1f));
        const MotionOutput plain = clip.Run(0.5f, 0.7f, at(0.5f), at(0.7f));
        EXPECT_NEAR(0.4f, looped.deltaTime, 1e-5f);
        EXPECT_TRUE(Near(plain.velocity, looped.velocity, 1e-4f));
        EXPECT_NEAR(0.5f, looped.velocity.x, 1e-4f);

        // Backwards: deltaTime keeps the sign of time - previous time; speed 0 gives no step.
        EXPECT_LT(clip.Run(0.7f, 0.5f, at(0.3f), at(0.5f), -1.0f).deltaTime, 0.0f);
        const MotionOutput still = clip.Run(0.5f, 0.7f, at(0.5f), at(0.7f), 0.0f);
        EXPECT_EQ(0.0f, still.deltaTime);
        EXPECT_TRUE(Near(float3(), still.velocity, 0.0f));
        EXPECT_TRUE(Near(float3(), still.angularVelocity, 0.0f));

        // Without looping, equal times give no delta even when the values differ.
        RootClip once(MotionX(0, 0, 0), MotionX(1, 0, 0), false);
        // The last argument here is human; relative comes after it, as in the run on the offset
        // clip below.
        const MotionOutput same = once.Run(0.5f, 0.5f, at(0.2f), at(0.7f), 1.0f, true);
        EXPECT_TRUE(Near(float3(), same.velocity, 0.0f));
        // relativeToStart makes the start the identity.
        RootClip offset(MotionX(2, 0, 3), MotionX(4, 0, 3), false);
        EXPECT_TRUE(NearX(xform(), offset.Run(0.2f, 0.4f, at(2.2f), at(2.4f), 1.0f, true, true).motionStartX));
    }

    TEST(ClipMotion, RootPathHeadingOffsetsAndBakeFlags)
    {
        const float4 tilted = quatMul(AxisAngle(0, 1, 0, 0.6f), AxisAngle(1, 0, 0, 0.3f));
        RootClip clip(MotionX(0.5f, 0.2f, 0.7f, tilted), MotionX(1.5f, 0.2f, 0.7f, tilted), false);
        const auto values = RootClip::Values(MotionX(1, 0.2f, 0.7f, tilted));
        const auto turned = RootClip::Values(MotionX(1.2f, 0.2f, 0.7f, quatMul(AxisAngle(0, 1, 0, 0.3f), tilted)));

        // The motion frame keeps only the heading; the step's turn is about the vertical axis.
        MotionOutput out = clip.Run(0.4f, 0.6f, values, turned);
        EXPECT_TRUE(SameRotation(AxisAngle(0, 1, 0, 0.6f), out.motionStartX.q, 1e-4f));
        EXPECT_NEAR(0.0f, out.angularVelocity.x, 1e-5f);
        EXPECT_NEAR(0.0f, out.angularVelocity.z, 1e-5f);
        EXPECT_NEAR(0.3f / out.deltaTime, out.angularVelocity.y, 1e-3f);
        EXPECT_EQ(1.0f, out.pivotWeight);
        // With both flags set, the step's turn drops out of the motion and pivotWeight falls from
        // 1 to 0. They are cleared again because later runs use the same constant.
        clip.constant->m_LoopBlendOrientation = true;
        clip.constant->m_LoopBlendPositionXZ = true;
        out = clip.Run(0.4f, 0.6f, values, turned);
        EXPECT_TRUE(Near(float3(), out.angularVelocity, 1e-6f));
        EXPECT_EQ(0.0f, out.pivotWeight);
        clip.constant->m_LoopBlendOrientation = clip.constant->m_LoopBlendPositionXZ = false;

        // An orientation offset of 200 degrees acts as -160; 90 turns the frame a quarter turn.
        clip.constant->m_OrientationOffsetY = 200.0f;
        const xform at200 = clip.Run(0.4f, 0.6f, values, turned).motionStartX;
        clip.constant->m_OrientationOffsetY = -160.0f;
        EXPECT_TRUE(NearX(at200, clip.Run(0.4f, 0.6f, values, turned).motionStartX, 1e-4f));
        clip.constant->m_OrientationOffsetY = 90.0f;
        EXPECT_TRUE(SameRotation(quatMul(AxisAngle(0, 1, 0, kPi / 2), AxisAngle(0, 1, 0, 0.6f)), clip.Run(0.4f, 0.6f, values, turned).motionStartX.q, 1e-4f));
        clip.constant->m_OrientationOffsetY = 0.0f;

        // The keep-original flags place the offset start.
        clip.constant->m_Level = 0.3f;
        clip.constant->m_KeepOriginalPositionY = true;
        clip.constant->m_KeepOriginalPositionXZ = true;
        clip.constant->m_KeepOriginalOrientation = true;
        const xform start = clip.Run(0.4f, 0.6f, values, turned).motionStartX;
        EXPECT_TRUE(Near(float3(0, 0.3f, 0), start.t, 1e-6f));
        EXPECT_TRUE(SameRotation(quatIdentity(), start.q, 1e-6f));
    }

    TEST(ClipMotion, MirroringSwapsTheFeetAndNegatesX)
    {
        RootClip clip(MotionX(0, 0, 0), MotionX(1, 0, 0), false);
        const auto prev = RootClip::Values(MotionX(0.2f, 0, 0.1f), MotionX(0.1f, 0, 0.3f), MotionX(-0.1f, 0, -0.2f));
        const auto cur = RootClip::Values(MotionX(0.4f, 0, 0.1f), MotionX(0.1f, 0, 0.5f), MotionX(-0.1f, 0, -0.2f));
        const MotionOutput plain = clip.Run(0.2f, 0.4f, prev, cur);
        clip.constant->m_Mirror = true;
        const MotionOutput mirrored = clip.Run(0.2f, 0.4f, prev, cur);
        EXPECT_NEAR(-plain.velocity.x, mirrored.velocity.x, 1e-5f);
        EXPECT_NEAR(plain.velocity.z, mirrored.velocity.z, 1e-5f);
        EXPECT_NEAR(-plain.rightFootX.t.x, mirrored.leftFootX.t.x, 1e-5f);
        EXPECT_NEAR(plain.rightFootX.t.z, mirrored.leftFootX.t.z, 1e-5f);
        EXPECT_NEAR(plain.leftFootSpeedT, mirrored.rightFootSpeedT, 1e-5f);
        EXPECT_NEAR(plain.rightFootSpeedT, mirrored.leftFootSpeedT, 1e-5f);
        // Guards the two checks above: with equal foot speeds they would pass even if nothing were
        // swapped.
        EXPECT_GT(std::fabs(plain.leftFootSpeedT - plain.rightFootSpeedT), 0.1f);
    }

    TEST(ClipMotion, AHalfTurnHasAngularSpeedPiOverDeltaTime)
    {
        MotionOutput out;
        out.deltaTime = 0.5f;
        // A w of 0 is a turn of 2 * acos(0) = pi. Since q and -q are the same rotation, its axis
        // may come out as +y or -y, so the length is compared and not the y component.
        ComputeAngularVelocity(out, float4(0, 1, 0, 0));
        EXPECT_NEAR(kPi / 0.5f, length(out.angularVelocity), 1e-4f);
        ComputeAngularVelocity(out, AxisAngle(0, 1, 0, 0.5f));
        EXPECT_NEAR(0.5f / 0.5f, out.angularVelocity.y, 1e-4f);
        // Heading of a rotation turning up upside down: a half turn about x first, then the heading.
        const float4 h = Heading(float4(1, 0, 0, 0));
        // Both y and w of the input are 0, so a heading made by normalising those two alone would
        // divide zero by zero.
        EXPECT_TRUE(std::isfinite(h.w));
        EXPECT_NEAR(1.0f, dot(h, h), 1e-5f);
    }
}
