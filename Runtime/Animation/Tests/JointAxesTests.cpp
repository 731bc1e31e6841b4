/*
 * Checks the conversion between joint rotations and per-axis values, and the helpers that keep a
 * bone's direction or move twist along a limb. The joint tests run on a single node whose axes
 * record they fill in themselves; the twist tests use the fixture rig. Moving twist changes
 * several local rotations at once, so two tests compare the chained orientation of the hand before
 * and after. Where a global rotation is checked, PoseToGlobal has to run on the changed locals
 * first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Animation/Kernels/HumanTables.h"
#include "Runtime/Animation/Kernels/JointAxes.h"
#include "Runtime/Animation/Kernels/SkeletonHierarchy.h"
#include "Runtime/Animation/Kernels/TwistDistribution.h"
#include "Runtime/Animation/Tests/KernelTestSupport.h"

using namespace jorvane;

namespace
{
    const float kHalfPi = 1.5707964f;

    // One node with one axes record set per case.
    struct Joint
    {
        // Must stay ahead of the next two members: their initialisers allocate from it, and
        // members are initialised in declaration order.
        memory::ChainedAllocator allocator{4096, kMemAnimation};
        Skeleton* skeleton = NewSkeleton(1, 1, allocator);
        SkeletonPose* pose = NewSkeletonPose(1, allocator);
        Axes& axes() { return skeleton->m_AxesArray[0]; }
    };

    struct AxesCase
    {
        const char* name;
        bool hasAxes;
        uint32_t type;
        float3 limit;  // ± per lane; (0, 0, 0): the creation default (minimum +1, maximum -1)
        float3 sign;
        float4 rotation;  // RotationToAxes of this ...
        float3 values;    // ... gives these ...
        float4 back;      // ... and AxesToRotation of the values writes this
    };

    TEST(JointAxes, ConversionsFollowTheTypesLimitsAndSigns)
    {
        const float4 x45 = AxisAngle(1, 0, 0, kHalfPi / 2);
        // With limits of ±π/2, 45 degrees becomes 0.5, and a sign of -1 makes it -0.5. The
        // inverted default limits leave radians unscaled. Without axes the lane holds the tangent
        // of the half angle: 0.7071 / 0.7071 = 1. Type 3 divides by the limit when reading but
        // does not multiply when writing, so with a limit of 2, 0.5 radians reads as 0.25 and is
        // written back as 0.25 radians.
        const AxesCase cases[] = {
            {"no axes", false, 0, float3(), float3(1, 1, 1), float4(0, 0, 0.7071068f, 0.7071068f), float3(0, 0, 1), float4(0, 0, 0.7071068f, 0.7071068f)},
            {"type 0 at 45 degrees", true, 0, float3(kHalfPi, kHalfPi, kHalfPi), float3(1, 1, 1), x45, float3(0.5f, 0, 0), x45},
            {"default limits", true, 0, float3(), float3(1, 1, 1), AxisAngle(1, 0, 0, 0.6f), float3(0.6f, 0, 0), AxisAngle(1, 0, 0, 0.6f)},
            {"negative sign", true, 0, float3(kHalfPi, kHalfPi, kHalfPi), float3(-1, 1, 1), x45, float3(-0.5f, 0, 0), x45},
            {"type 1 swing", true, 1, float3(kHalfPi, kHalfPi, kHalfPi), float3(1, 1, 1), AxisAngle(0, 0, 1, kHalfPi / 2), float3(0, 0, 0.5f),
             AxisAngle(0, 0, 1, kHalfPi / 2)},
            {"type 3 limits 1", true, 3, float3(1, 1, 1), float3(1, 1, 1), AxisAngle(1, 0, 0, 0.5f), float3(0.5f, 0, 0), AxisAngle(1, 0, 0, 0.5f)},
            {"type 3 limits 2", true, 3, float3(2, 2, 2), float3(1, 1, 1), AxisAngle(1, 0, 0, 0.5f), float3(0.25f, 0, 0), AxisAngle(1, 0, 0, 0.25f)},
        };
        for (const AxesCase& c : cases)
        {
            Joint j;
            if (!c.hasAxes)
                j.skeleton->m_Node[0].m_AxesId = -1;
            else
            {
                j.skeleton->m_Node[0].m_AxesId = 0;
                j.axes().m_Type = c.type;
                j.axes().m_Sgn = c.sign;
                // The x lane alone decides whether limits are written; the table sets three lanes
                // or none, so a zero x means the defaults stay.
                if (c.limit.x != 0.0f)
                {
                    j.axes().m_Limit.m_Min = float3(-c.limit.x, -c.limit.y, -c.limit.z);
                    j.axes().m_Limit.m_Max = c.limit;
                }
            }
            j.pose->m_X[0].q = c.rotation;
            EXPECT_TRUE(Near(c.values, RotationToAxes(*j.skeleton, *j.pose, 0), 1e-5f)) << c.name;
            // Clears the input rotation, so the second check cannot pass on what the first one
            // left behind.
            j.pose->m_X[0].q = quatIdentity();
            AxesToRotation(*j.skeleton, *j.pose, c.values, 0);
            EXPECT_TRUE(SameRotation(c.back, j.pose->m_X[0].q, 1e-5f)) << c.name;
        }
    }

    TEST(JointAxes, AxesToRotationWrapsAndKeepsTheHalfAngleFinite)
    {
        Joint j;
        j.skeleton->m_Node[0].m_AxesId = 0;
        j.axes().m_Type = 1;
        // Limits of ±1 make a value equal to radians. 10 - 2π is 3.717, still above π, so a second
        // full turn comes off and leaves -2.566.
        j.axes().m_Limit.m_Min = float3(-1, -1, -1);
        j.axes().m_Limit.m_Max = float3(1, 1, 1);
        // 10 radians wrap to 10 - 4π.
        AxesToRotation(*j.skeleton, *j.pose, float3(10, 0, 0), 0);
        EXPECT_TRUE(SameRotation(AxisAngle(1, 0, 0, 10.0f - 4.0f * 3.14159265f), j.pose->m_X[0].q, 1e-4f));
        // π wraps to -π, whose half angle is clamped just inside -π/2: a finite, nearly half turn.
        AxesToRotation(*j.skeleton, *j.pose, float3(3.1415927f, 0, 0), 0);
        const float4 q = j.pose->m_X[0].q;
        EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.w));
        EXPECT_NEAR(-1.0f, q.x, 1e-4f);
        // A half angle strictly inside -π/2 has a positive cosine; at -π/2 itself the tangent
        // would blow up.
        EXPECT_LT(0.0f, q.w);
    }

    TEST(JointAxes, KeepBoneDirectionKeepsTheBoneAxis)
    {
        Joint j;
        j.skeleton->m_Node[0].m_AxesId = 0;
        // The bone runs along x of the node's rotation times m_PostQ, so a non-identity value
        // tells that axis from the node's own x.
        j.axes().m_PostQ = AxisAngle(0, 0, 1, 0.3f);
        const float4 old = AxisAngle(0.2f, 1, 0.4f, 0.9f);
        // A turn about the bone's own axis changes nothing.
        float4 turned = quatMul(quatMul(old, j.axes().m_PostQ), quatMul(AxisAngle(1, 0, 0, 0.7f), quatConj(j.axes().m_PostQ)));
        const float4 before = turned;
        KeepBoneDirection(*j.skeleton, old, turned, 0);
        EXPECT_TRUE(SameRotation(before, turned, 1e-5f));

        // A swing is undone, also a half turn that points the bone backwards.
        auto boneAxis = [&](const float4& q) { return quatMulVec(quatMul(q, j.axes().m_PostQ), float3(1, 0, 0)); };
        for (float angle : {0.4f, 3.14159265f})
        {
            // The z lane of the axes frame is at right angles to the bone, so turning about it is
            // pure swing. At π the bone points exactly the other way, where the shortest way back
            // has no unique axis.
            const float3 perpendicular = quatMulVec(quatMul(old, j.axes().m_PostQ), float3(0, 0, 1));
            float4 swung = quatMul(AxisAngle(perpendicular.x, perpendicular.y, perpendicular.z, angle), old);
            KeepBoneDirection(*j.skeleton, old, swung, 0);
            EXPECT_TRUE(Near(boneAxis(old), boneAxis(swung), 1e-4f)) << angle;
            EXPECT_TRUE(std::isfinite(swung.w));
        }
    }

    struct Twist : RigFixture
    {
        Skeleton& s() { return *rig.human->m_Skeleton; }
        SkeletonPose& local() { return *rig.local; }
        float4 Relative(int upper, int lower)
        {
            // The lower bone's orientation relative to the upper bone's parent.
            float4 q = quatIdentity();
            // Climbs from the lower bone and puts each parent on the left, so for a hand q becomes
            // upper arm * forearm * hand. The upper bone must be an ancestor of the lower one, or
            // the walk misses its stop.
            for (int32_t n = rig.Node(lower); n != s().m_Node[rig.Node(upper)].m_ParentId; n = s().m_Node[n].m_ParentId)
                q = quatMul(local().m_X[n].q, q);
            return q;
        }
    };

    TEST(TwistDistribution, FactorsOfOneLeaveThePose)
    {
        Twist t;
        const int bones[] = {human::kLeftUpperArm, human::kLeftLowerArm, human::kLeftHand, human::kRightUpperLeg, human::kRightLowerLeg, human::kRightFoot};
        float v = 0.1f;
        for (int bone : bones)
        {
            AxesToRotation(t.s(), t.local(), float3(v, 0.3f - v, 0.2f), t.rig.Node(bone));
            v += 0.1f;
        }
        Human& h = t.human();
        h.m_ArmTwist = h.m_ForeArmTwist = h.m_UpperLegTwist = h.m_LegTwist = 1.0f;
        SkeletonPose* before = NewSkeletonPose(t.local().m_Count, t.allocator);
        CopyPose(t.local(), *before);
        {
            NoAllocationScope scope;
            human::DistributeTwists(h, t.local(), *t.rig.workspace);
        }
        for (uint32_t i = 0; i < t.local().m_Count; ++i)
            EXPECT_TRUE(SameRotation(before->m_X[i].q, t.local().m_X[i].q, 1e-4f)) << i;
    }

    TEST(TwistDistribution, HalfTheForearmTwistMovesAndTheHandKeepsItsOrientation)
    {
        Twist t;
        // 60 degrees as a share of 90, about 0.667. Once half has moved off, the forearm should
        // read about 0.333, that is 30 degrees.
        const float sixty = 1.0471976f / kHalfPi;
        AxesToRotation(t.s(), t.local(), float3(sixty, 0, 0), t.rig.Node(human::kLeftLowerArm));
        AxesToRotation(t.s(), t.local(), float3(0.1f, 0.2f, 0.3f), t.rig.Node(human::kLeftHand));
        // Measured through the whole arm, because the 30 degrees leaving the forearm must be taken
        // up by another bone in the chain; the forearm changes but this product must not.
        const float4 hand = t.Relative(human::kLeftUpperArm, human::kLeftHand);
        human::DistributeTwists(t.human(), t.local(), *t.rig.workspace);
        EXPECT_NEAR(sixty * 0.5f, RotationToAxes(t.s(), t.local(), t.rig.Node(human::kLeftLowerArm)).x, 1e-4f);
        EXPECT_TRUE(SameRotation(hand, t.Relative(human::kLeftUpperArm, human::kLeftHand), 1e-5f));
    }

    TEST(TwistDistribution, MoveEndTwistToMidActsAboveItsThreshold)
    {
        const float degree = 3.14159265f / 180.0f;
        // One value on either side of the 0.05 threshold. The threshold is in degrees, while the
        // hand rotation takes radians, hence the factor.
        for (float twist : {0.04f, 0.06f})
        {
            Twist t;
            const int32_t hand = t.rig.Node(human::kLeftHand), forearm = t.rig.Node(human::kLeftLowerArm);
            AxesToRotation(t.s(), t.local(), float3(0, 0, 0.4f), forearm);
            t.local().m_X[hand].q = AxisAngle(1, 0, 0, twist * degree);
            const float4 forearmBefore = t.local().m_X[forearm].q, handBefore = t.local().m_X[hand].q;
            const float4 orientation = t.Relative(human::kLeftLowerArm, human::kLeftHand);
            human::MoveEndTwistToMid(t.human(), t.local(), *t.rig.workspace, human::kLeftLowerArm, human::kLeftHand, 0.05f);
            if (twist < 0.05f)
            {
                // Below the threshold not a bit may change, so bytes are compared.
                EXPECT_EQ(0, std::memcmp(&forearmBefore, &t.local().m_X[forearm].q, sizeof(float4)));
                EXPECT_EQ(0, std::memcmp(&handBefore, &t.local().m_X[hand].q, sizeof(float4)));
            }
            else
            {
                EXPECT_FALSE(SameRotation(forearmBefore, t.local().m_X[forearm].q, 1e-7f));
                EXPECT_TRUE(SameRotation(orientation, t.Relative(human::kLeftLowerArm, human::kLeftHand), 1e-5f));
            }
        }
    }

    TEST(TwistDistribution, SetEndRotationReachesItsTarget)
    {
        Twist t;
        AxesToRotation(t.s(), t.local(), float3(0.2f, 0.1f, 0.5f), t.rig.Node(human::kLeftLowerArm));
        // SetEndRotation takes the globals as well as the locals, so they have to reflect the
        // forearm bend just made.
        PoseToGlobal(t.s(), t.local(), *t.rig.global);
        const float4 target = AxisAngle(0.3f, 1, -0.2f, 1.1f);
        human::SetEndRotation(t.human(), target, 2, t.local(), *t.rig.global, *t.rig.workspace);
        PoseToGlobal(t.s(), t.local(), *t.rig.global);
        EXPECT_TRUE(SameRotation(target, t.rig.global->m_X[t.rig.Node(human::kLeftHand)].q, 1e-5f));
    }
}
