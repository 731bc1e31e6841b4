/*
 * Runs the human limb and look-at solver on a fixture rig and checks where hands, feet and head
 * end up. A test writes goals and weights into a pose and calls Solve, which rebuilds the globals
 * from the locals, solves, and rebuilds them again, so later reads see the solved locals. Targets
 * measured from the rig need a global rebuild before they are read. The hint test skips the
 * fixture and builds its own three-node limb, where the bend of the middle joint can be set
 * exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Animation/Kernels/HumanIK.h"
#include "Runtime/Animation/Kernels/HumanTables.h"
#include "Runtime/Animation/Kernels/JointAxes.h"
#include "Runtime/Animation/Kernels/SkeletonHierarchy.h"
#include "Runtime/Animation/Tests/KernelTestSupport.h"

using namespace jorvane;

namespace
{
    struct IK : RigFixture
    {
        HumanPose pose;
        Skeleton& s() { return *rig.human->m_Skeleton; }
        // Returns a reference into the global pose, so a value that must outlast the next rebuild
        // has to be copied, and the result is stale until PoseToGlobal has run.
        const float3& Global(int bone) { return rig.global->m_X[rig.Node(bone)].t; }
        void Solve()
        {
            PoseToGlobal(s(), *rig.local, *rig.global);
            {
                NoAllocationScope scope;
                human::SolveIK(human(), pose, *rig.local, *rig.global, *rig.workspace);
            }
            // The solver's result is judged from its locals; without this rebuild Global could
            // return positions that no longer match them.
            PoseToGlobal(s(), *rig.local, *rig.global);
        }
        bool Finite()
        {
            for (uint32_t i = 0; i < rig.local->m_Count; ++i)
            {
                const xform& x = rig.local->m_X[i];
                for (float f : {x.t.x, x.t.y, x.t.z, x.q.x, x.q.y, x.q.z, x.q.w})
                    if (!std::isfinite(f))
                        return false;
            }
            return true;
        }
    };

    TEST(HumanIK, NoWeightsChangeNothing)
    {
        IK ik;
        AxesToRotation(ik.s(), *ik.rig.local, float3(0.1f, 0.2f, 0.3f), ik.rig.Node(human::kLeftLowerArm));
        SkeletonPose* before = NewSkeletonPose(ik.rig.local->m_Count, ik.allocator);
        CopyPose(*ik.rig.local, *before);
        ik.Solve();
        // Compares bytes, not rotations: a solver that rewrote a quaternion as its negative, or
        // rounded it once, would fail here.
        EXPECT_EQ(0, std::memcmp(before->m_X.Get(), ik.rig.local->m_X.Get(), sizeof(xform) * before->m_Count));
    }

    TEST(HumanIK, AReachableGoalPutsTheHandOnIt)
    {
        IK ik;
        // Bends the elbow first, since a straight arm has no bend axis for the solver to work
        // with.
        AxesToRotation(ik.s(), *ik.rig.local, float3(0, 0, 0.5f), ik.rig.Node(human::kLeftLowerArm));
        const float3 target(-0.5f, 1.2f, 0.1f);
        // Goal slot 2 drives the left hand; slot 0 is the left foot and slot 3 the right hand.
        ik.pose.m_GoalArray[2].m_X.t = target;
        ik.pose.m_GoalArray[2].m_WeightT = 1.0f;
        ik.pose.m_GoalArray[2].m_X.q = AxisAngle(0, 1, 1, 0.8f);
        ik.pose.m_GoalArray[2].m_WeightR = 1.0f;
        ik.Solve();
        EXPECT_TRUE(Near(target, ik.Global(human::kLeftHand), 1e-4f));
        // A rotation weight of 1: the hand's axes frame is the goal's rotation.
        EXPECT_TRUE(SameRotation(ik.pose.m_GoalArray[2].m_X.q, ik.rig.global->m_X[ik.rig.Node(human::kLeftHand)].q, 1e-4f));

        // The top joint follows faster than linearly: at weight 0.5 it keeps (0.5)^4.
        EXPECT_NEAR(0.0625f, human::TopJointKeep(0.5f), 2e-3f);
        EXPECT_NEAR(0.0f, human::TopJointKeep(1.0f), 1e-6f);
        EXPECT_NEAR(1.0f, human::TopJointKeep(0.0f), 1e-3f);
    }

    TEST(HumanIK, AnUnreachableFootEndsStraightAndLonger)
    {
        IK ik;
        PoseToGlobal(ik.s(), *ik.rig.local, *ik.rig.global);
        const float3 top = ik.Global(human::kLeftUpperLeg);
        // Thigh plus shin length. The target lies at 1.2 times this, while the limb may stretch to
        // 1.05 times: a reach of 0.8 puts the target at 0.96 and the foot at 0.84.
        const float reach = length(ik.Global(human::kLeftLowerLeg) - top) + length(ik.Global(human::kLeftFoot) - ik.Global(human::kLeftLowerLeg));
        float3 direction(0, -0.98f, 0.2f);
        direction = direction * (1.0f / length(direction));
        const float3 target = top + direction * (1.2f * reach);
        // Copied before solving, because the stretch is written into this local translation, 5
        // percent along its own direction.
        const float3 knee = ik.rig.local->m_X[ik.rig.Node(human::kLeftLowerLeg)].t;
        ik.pose.m_GoalArray[0].m_X.t = target;
        ik.pose.m_GoalArray[0].m_WeightT = 1.0f;
        ik.Solve();
        EXPECT_TRUE(ik.Finite());
        EXPECT_TRUE(Near(knee * 1.05f, ik.rig.local->m_X[ik.rig.Node(human::kLeftLowerLeg)].t, 1e-5f));
        const float3 leg = ik.Global(human::kLeftFoot) - top;
        EXPECT_NEAR(1.05f * reach, length(leg), 1e-4f);
        EXPECT_TRUE(Near(direction, leg * (1.0f / length(leg)), 1e-4f));
    }

    TEST(HumanIK, HintsFadeInBetweenFiveAndTenPercent)
    {
        // Three nodes: the top at the origin, the middle off the axis by a share of the limb.
        struct Case
        {
            float share;
            float angle;  // the top's turn towards the hint
        };
        // The hint lies 90 degrees round the limb axis from the bend. At share 0.08 the fade is
        // (0.08 - 0.05) / 0.05 = 0.6, which scales the tangent of the half turn, tan 45° = 1,
        // giving 2 atan 0.6, about 62 degrees. Share 0.049 is below the fade and 0.2 is past it.
        for (const Case c : {Case{0.08f, 2.0f * std::atan(0.6f)}, Case{0.049f, 0.0f}, Case{0.2f, 3.14159265f / 2}})
        {
            memory::ChainedAllocator allocator(4096, kMemAnimation);
            Skeleton* skeleton = NewSkeleton(3, 0, allocator);
            skeleton->m_Node[1].m_ParentId = 0;
            skeleton->m_Node[2].m_ParentId = 1;
            SkeletonPose* local = NewSkeletonPose(3, allocator);
            SkeletonPose* global = NewSkeletonPose(3, allocator);
            // Simplifies to share / sqrt(1 - 4 share²), the offset whose ratio to the summed bone
            // lengths is the share. For 0.2 it is about 0.218, and the bones sum to about 1.091.
            const float d = std::sqrt(c.share * c.share * 0.25f * 4.0f / (1.0f - 4.0f * c.share * c.share));
            local->m_X[1].t = float3(0.5f, d, 0);
            local->m_X[2].t = float3(0.5f, -d, 0);
            PoseToGlobal(*skeleton, *local, *global);
            human::ApplyLimbHint(*skeleton, 0, 1, 2, float3(0.5f, 0, 1), *local, *global, 1.0f, 0.05f);
            const float4 q = local->m_X[0].q;
            EXPECT_NEAR(c.angle, 2.0f * std::atan2(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z), q.w), 1e-4f) << c.share;
        }
    }

    TEST(HumanIK, DegenerateDirectionsKeepTheBones)
    {
        // The T-pose arm is straight: no bend axis.
        IK straight;
        straight.pose.m_GoalArray[3].m_X.t = straight.Global(human::kRightHand);
        PoseToGlobal(straight.s(), *straight.rig.local, *straight.rig.global);
        straight.pose.m_GoalArray[3].m_X.t = straight.Global(human::kRightHand) + float3(-0.1f, 0, 0);
        straight.pose.m_GoalArray[3].m_WeightT = 1.0f;
        straight.pose.m_GoalArray[3].m_HintT = straight.Global(human::kRightLowerArm) + float3(0, 0, 1);
        straight.pose.m_GoalArray[3].m_HintWeightT = 1.0f;
        straight.Solve();
        EXPECT_TRUE(straight.Finite());

        // A look-at target exactly at the eye point, with every look-at weight.
        IK eye;
        PoseToGlobal(eye.s(), *eye.rig.local, *eye.rig.global);
        const xform& head = eye.rig.global->m_X[eye.rig.Node(human::kHead)];
        const SkeletonPose& d = *eye.human().m_SkeletonPose;
        // The midpoint of both eyes' offsets from the head. The direction from there to the target
        // has zero length, so normalising it blindly would spread NaN into the pose.
        eye.pose.m_LookAtPosition = head.t + (d.m_X[eye.rig.Node(human::kLeftEye)].t + d.m_X[eye.rig.Node(human::kRightEye)].t) * 0.5f;
        eye.pose.m_LookAtWeight = float4(0.5f, 1, 1, 1);
        eye.Solve();
        EXPECT_TRUE(eye.Finite());

        // A target at the pivot itself turns nothing.
        EXPECT_TRUE(Near(quatIdentity(), human::AimPivot(float3(1, 2, 3), float3(1, 2, 4), quatIdentity(), float3(0, 1, 0), float3(1, 2, 3), 1.0f)));
    }

    TEST(HumanIK, LookAtTurnsTheHeadTowardsTheTarget)
    {
        IK ik;
        PoseToGlobal(ik.s(), *ik.rig.local, *ik.rig.global);
        // The head looks along -y of its axes frame; a target ahead and below turns it forward.
        const float3 target = ik.Global(human::kHead) + float3(0, -1, 1);
        ik.pose.m_LookAtPosition = target;
        ik.pose.m_LookAtWeight = float4(0, 0, 1, 0);
        ik.Solve();
        EXPECT_TRUE(ik.Finite());
        const xform& head = ik.rig.global->m_X[ik.rig.Node(human::kHead)];
        // A perfect aim along (0, -1, 1) would give z of about 0.707, so 0.5 demands a clear
        // forward turn without requiring an exact hit.
        const float3 gaze = quatMulVec(head.q, float3(0, -1, 0));
        EXPECT_GT(gaze.z, 0.5f);
    }
}
