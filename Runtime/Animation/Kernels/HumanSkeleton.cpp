/*
 * Turns a human pose into local bone transforms. PoseToSkeleton takes root and goals into avatar
 * space, poses a copy of the default skeleton with the source's muscles, and from the resulting
 * global pose measures the body frame that the hips are then expressed in. If a goal pose is
 * given, its muscles are applied in a second pass after the hips are placed. Node 0 is written
 * last with the root, so the body frame lands there.
 */
#include "Runtime/Animation/Kernels/HumanSkeleton.h"

#include "Runtime/Animation/Kernels/AnimationMath.h"
#include "Runtime/Animation/Kernels/HumanBody.h"
#include "Runtime/Animation/Kernels/HumanPoseOps.h"
#include "Runtime/Animation/Kernels/HumanTables.h"
#include "Runtime/Animation/Kernels/JointAxes.h"
#include "Runtime/Animation/Kernels/SkeletonHierarchy.h"

namespace jorvane
{
namespace human
{
    namespace
    {
        void ApplyPoseMuscles(const Human& human, HumanPose& output, SkeletonPose& local, SkeletonPose& global)
        {
            // Folding has to come first, because ApplyMuscles reads the same output pose.
            FoldMissingBoneMuscles(human, output);
            ApplyMuscles(human, output, local);
            if (human.m_HasTDoF)
                ApplyTranslationDoFs(human, output, *human.m_SkeletonPose, local, global);
        }
    }

    void ApplyTranslationDoFs(const Human& human, const HumanPose& pose, const SkeletonPose& defaultPose, SkeletonPose& local, SkeletonPose& global)
    {
        const Skeleton& skeleton = *human.m_Skeleton;
        for (int k = 0; k < kTranslationDoFCount; ++k)
        {
            const int bone = TDoFBone(k);
            const int parentBone = HumanBoneParent(bone);
            if (parentBone < 0)
                continue;
            const int32_t a = human.m_HumanBoneIndex[bone], b = human.m_HumanBoneIndex[parentBone];
            if (a == -1 || b == -1)
                continue;
            // The node above the human parent is set to identity, so the chain is worked out
            // relative to it and needs no valid global pose further up.
            const int32_t above = skeleton.m_Node[b].m_ParentId;
            if (above >= 0)
                global.m_X[above] = xform();
            // Starting from the default offset keeps a second pass from adding its translation to
            // that of the first.
            local.m_X[a].t = defaultPose.m_X[a].t;
            ChainToGlobal(skeleton, local, global, a, b);
            const float3 offset = global.m_X[b].s * pose.m_TDoFArray[k] * human.m_Scale;
            float4 r = global.m_X[b].q;
            if (const Axes* axes = AxesOf(skeleton, b))
                r = quatMul(r, axes->m_PostQ);
            r = quatNormalize(r);
            global.m_X[a].t = global.m_X[a].t + quatMulVec(r, offset);
            ChainToLocal(skeleton, global, local, a, a);
        }
    }

    void PoseToSkeleton(const Human& human, const HumanPose& source, const HumanPose* goalPose, const xform& avatarX, HumanPose& output,
                        SkeletonPose& local, SkeletonPose& global)
    {
        const Skeleton& skeleton = *human.m_Skeleton;
        HumanPoseCopy(output, source, false);

        xform root = output.m_RootX;
        root.t = root.t * human.m_Scale;
        root = xformMul(avatarX, root);
        output.m_RootX = root;

        for (int i = 0; i < kGoalCount; ++i)
        {
            xform g = (goalPose != nullptr ? goalPose : &source)->m_GoalArray[i].m_X;
            g.t = g.t * human.m_Scale;
            xform x = xformMul(avatarX, g);
            // Goals 0 and 1 are the feet. Their target moves back along its own X by the foot's
            // axes length: with length 0.1, unit scale and no rotation, x drops by 0.1. An
            // unmapped foot or one without axes is not shifted.
            if (i < 2)
            {
                const int32_t foot = human.m_HumanBoneIndex[GoalBone(i)];
                const Axes* axes = foot >= 0 ? AxesOf(skeleton, foot) : nullptr;
                const float l = axes != nullptr ? axes->m_Length : 0.0f;
                x.t = x.t + quatMulVec(x.q, x.s * float3(-l, 0, 0));
            }
            output.m_GoalArray[i].m_X = x;
        }

        CopyPose(*human.m_SkeletonPose, local);
        ApplyPoseMuscles(human, output, local, global);

        PoseToGlobal(skeleton, local, global);
        const xform body = ComputeBodyX(human, global);
        const int32_t hips = human.m_HumanBoneIndex[kHips];
        const xform h = global.m_X[hips];
        const float4 inverse = quatConj(body.q);
        // The hips relative to the body frame: with no rotation, hips at height 1.0 and body at
        // 1.1 give a local height of -0.1.
        local.m_X[hips].t = quatMulVec(inverse, h.t - body.t);
        local.m_X[hips].q = quatMul(inverse, h.q);
        local.m_X[hips].s = h.s;

        if (goalPose != nullptr)
        {
            // Transforms are kept here, otherwise the scaled avatar-space root and goals computed
            // above would be lost.
            HumanPoseCopy(output, *goalPose, true);
            ApplyPoseMuscles(human, output, local, global);
        }
        local.m_X[0] = output.m_RootX;
    }
}
}
