/*
 * Moves turn about a limb's length between two bones while the outer bone's orientation is held.
 * Both passes follow one course: set the workspace rotation of the inner bone's parent to
 * identity, chain the rotations down to the outer bone, remember its result, change the inner
 * bone, then solve the outer bone's local rotation for the remembered value. Workspace rotations
 * are therefore relative to the inner bone's parent, and calls overwrite them.
 */
#include "Runtime/Animation/Kernels/TwistDistribution.h"

#include <cmath>

#include "Runtime/Animation/Kernels/AnimationMath.h"
#include "Runtime/Animation/Kernels/HumanTables.h"
#include "Runtime/Animation/Kernels/JointAxes.h"
#include "Runtime/Animation/Kernels/SkeletonHierarchy.h"

namespace jorvane
{
namespace human
{
    namespace
    {
        struct TwistPair
        {
            int upper;
            int lower;
            float Human::*factor;
        };
        // Within a limb the outer pair comes first. Scaling the upper arm pushes the twist it
        // loses into the forearm's local rotation; were the forearm scaled afterwards, that share
        // would be scaled as well.
        const TwistPair kTwistPairs[] = {
            {kLeftLowerArm, kLeftHand, &Human::m_ForeArmTwist},     {kLeftUpperArm, kLeftLowerArm, &Human::m_ArmTwist},
            {kRightLowerArm, kRightHand, &Human::m_ForeArmTwist},   {kRightUpperArm, kRightLowerArm, &Human::m_ArmTwist},
            {kLeftLowerLeg, kLeftFoot, &Human::m_LegTwist},         {kLeftUpperLeg, kLeftLowerLeg, &Human::m_UpperLegTwist},
            {kRightLowerLeg, kRightFoot, &Human::m_LegTwist},       {kRightUpperLeg, kRightLowerLeg, &Human::m_UpperLegTwist},
        };

        // Indexed by goal number, so the rows must keep the order of the goal values.
        const GoalLimb kGoalLimbs[kGoalCount] = {
            {kLeftUpperLeg, kLeftLowerLeg, kLeftFoot},
            {kRightUpperLeg, kRightLowerLeg, kRightFoot},
            {kLeftUpperArm, kLeftLowerArm, kLeftHand},
            {kRightUpperArm, kRightLowerArm, kRightHand},
        };

        // The chain functions start from the rotation stored for the stop node's parent. Identity
        // there makes the results relative to that parent, so the pose above the limb need not be
        // current.
        void ClearParentRotation(const Skeleton& skeleton, SkeletonPose& workspace, int32_t node)
        {
            const int32_t parent = skeleton.m_Node[node].m_ParentId;
            if (parent >= 0)
                workspace.m_X[parent].q = quatIdentity();
        }

        // Rewrites the lower bone's local rotation so that its rotation relative to the upper bone's
        // parent is the held one again.
        void RestoreLower(const Skeleton& skeleton, SkeletonPose& local, SkeletonPose& workspace, int32_t lower, int32_t upper, const float4& held)
        {
            // The upper bone has changed, so the rotations below it are recomputed first. With
            // lower as its own stop, the way back writes a single local rotation.
            ChainRotationsToGlobal(skeleton, local, workspace, lower, upper);
            workspace.m_X[lower].q = held;
            ChainRotationsToLocal(skeleton, workspace, local, lower, lower);
        }

        // The rotation of values (0, 0, 0): the joint frame without the bone frame.
        float4 NeutralRotation(const Skeleton& skeleton, int32_t node)
        {
            const Axes* axes = AxesOf(skeleton, node);
            return axes == nullptr ? quatIdentity() : quatNormalize(quatMul(axes->m_PreQ, quatConj(axes->m_PostQ)));
        }
    }

    GoalLimb GoalLimbOf(int goal) { return kGoalLimbs[goal]; }

    void DistributeTwists(const Human& human, SkeletonPose& local, SkeletonPose& workspace)
    {
        for (const TwistPair& pair : kTwistPairs)
            ScaleTwist(human, local, workspace, pair.upper, pair.lower, human.*pair.factor);
    }

    void ScaleTwist(const Human& human, SkeletonPose& local, SkeletonPose& workspace, int upperBone, int lowerBone, float factor)
    {
        const Skeleton& skeleton = *human.m_Skeleton;
        const int32_t u = human.m_HumanBoneIndex[upperBone], l = human.m_HumanBoneIndex[lowerBone];
        ClearParentRotation(skeleton, workspace, u);
        ChainRotationsToGlobal(skeleton, local, workspace, l, u);
        const float4 old = local.m_X[u].q;
        const float4 saved = workspace.m_X[l].q;
        float3 values = RotationToAxes(skeleton, local, u);
        // x is the twist: a factor of 1 keeps it, and 0.25 turns 0.8 into 0.2. What the upper bone
        // gives up reappears in the lower bone's local rotation through RestoreLower.
        values.x *= factor;
        AxesToRotation(skeleton, local, values, u);
        KeepBoneDirection(skeleton, old, local.m_X[u].q, u);
        RestoreLower(skeleton, local, workspace, l, u, saved);
    }

    void SetEndRotation(const Human& human, const float4& target, int goal, SkeletonPose& local, const SkeletonPose& global,
                        SkeletonPose& workspace)
    {
        const Skeleton& skeleton = *human.m_Skeleton;
        const GoalLimb limb = kGoalLimbs[goal];
        const int32_t e = human.m_HumanBoneIndex[limb.end];
        const int32_t p = skeleton.m_Node[e].m_ParentId;
        local.m_X[e].q = quatNormalize(quatMul(quatConj(global.m_X[p].q), target));
        MoveEndTwistToMid(human, local, workspace, limb.middle, limb.end, 0.05f);
    }

    void MoveEndTwistToMid(const Human& human, SkeletonPose& local, SkeletonPose& workspace, int middleBone, int endBone, float thresholdDegrees)
    {
        const Skeleton& skeleton = *human.m_Skeleton;
        const int32_t m = human.m_HumanBoneIndex[middleBone], e = human.m_HumanBoneIndex[endBone];
        ClearParentRotation(skeleton, workspace, m);
        ChainRotationsToGlobal(skeleton, local, workspace, e, m);
        const float4 start = local.m_X[m].q;
        const float4 held = workspace.m_X[e].q;

        float4 r = local.m_X[e].q;
        if (const Axes* axes = AxesOf(skeleton, e))
            r = quatNormalize(quatMul(quatMul(quatConj(axes->m_PreQ), r), axes->m_PostQ));
        // The formula reads x as the tangent of half the angle: 0.1 gives about 0.199 radians, or
        // 11.4 degrees. The absolute value treats both directions of twist alike.
        const float angle = std::fabs(2.0f * std::atan(quatTangent(r).x) * 57.29578f);
        if (angle < thresholdDegrees)
            return;

        local.m_X[m].q = NeutralRotation(skeleton, m);
        local.m_X[e].q = NeutralRotation(skeleton, e);
        ChainRotationsToGlobal(skeleton, local, workspace, e, m);
        // The rotation from the neutral end to the held one, in the space of the middle bone's
        // parent. Multiplied onto the neutral middle bone, it would bring a neutral end exactly to
        // held; whatever KeepBoneDirection changes after that, RestoreLower makes up for in the
        // end bone.
        const float4 delta = quatMul(held, quatConj(workspace.m_X[e].q));
        local.m_X[m].q = quatNormalize(quatMul(delta, local.m_X[m].q));
        KeepBoneDirection(skeleton, start, local.m_X[m].q, m);
        RestoreLower(skeleton, local, workspace, e, m, held);
    }
}
}
