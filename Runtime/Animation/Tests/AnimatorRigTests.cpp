/*
 * Checks that the human rig and its two clips give known results before an Animator is involved.
 * The rig tests compare avatar nodes with Transforms, and the clip tests sample a clip at two
 * normalized times to get its motion and human pose. The spine test then applies that pose to a
 * skeleton and measures the turn.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Animation/AvatarRootSearch.h"
#include "Runtime/Animation/ClipSampling.h"
#include "Runtime/Animation/Kernels/AnimationMath.h"
#include "Runtime/Animation/Kernels/ClipMotion.h"
#include "Runtime/Animation/Kernels/HumanBody.h"
#include "Runtime/Animation/Kernels/HumanCurveSlots.h"
#include "Runtime/Animation/Kernels/HumanPoseOps.h"
#include "Runtime/Animation/Kernels/HumanTables.h"
#include "Runtime/Animation/Tests/AnimatorRigFixture.h"
#include "Testing/AnimationWriter/HumanRigWriter.h"

using namespace jorvane;

namespace
{
    // The clip's curves sampled at two normalized times, its motion between them and its human pose.
    struct RigClipSample
    {
        // Curves are sampled at both times because the motion is worked out from the pair, and the
        // human pose in turn needs that motion. The curve buffers are released here; motion and
        // pose stay as members.
        RigClipSample(AnimationClip& clip, float previous, float time) : allocator(1 << 14, kMemTempAlloc)
        {
            const ClipMuscleConstant& constant = *clip.GetMuscleConstant();
            ClipMemory* memory = CreateClipMemory(*constant.m_Clip, ClipTotalCurveCount(constant), allocator);
            ClipOutput* before = CreateClipOutput(*constant.m_Clip, allocator);
            ClipOutput* now = CreateClipOutput(*constant.m_Clip, allocator);
            // Filled by the time computation but not used; only the first part of its result, the
            // clip time, is needed.
            float normalized;
            int cycle;
            const float start = constant.m_StartTime, stop = constant.m_StopTime;
            SampleClipCurves(*constant.m_Clip, *memory, *before,
                             ComputeClipTime(constant.m_LoopTime, normalized, cycle, false, previous, start, stop, 0.0f, 1.0f).first);
            SampleClipCurves(*constant.m_Clip, *memory, *now, ComputeClipTime(constant.m_LoopTime, normalized, cycle, false, time, start, stop, 0.0f, 1.0f).first);
            ClipTimeInput input;
            input.previousTime = previous;
            input.time = time;
            ComputeClipMotion(constant, input, before->values, now->values, motion, true);
            HumanPoseInit(pose);
            SampleClipHumanPose(constant, input, now->values, motion, pose);
            DestroyClipOutput(now, allocator);
            DestroyClipOutput(before, allocator);
            DestroyClipMemory(memory, allocator);
        }
        memory::ChainedAllocator allocator;
        MotionOutput motion;
        HumanPose pose;
    };

    TEST(AnimatorRig, TheAvatarNamesTheRigsNodesByTheirTransformPaths)
    {
        AnimatorRigFixture rig;
        ASSERT_TRUE(rig.avatar->IsHuman());
        const AvatarConstant& constant = *rig.avatar->GetAvatarConstant();
        const Skeleton& skeleton = *constant.m_AvatarSkeleton;
        ASSERT_EQ(skeleton.m_Count, constant.m_HumanSkeletonIndexCount);
        ASSERT_EQ(skeleton.m_Count, rig.nodes.size());
        // The fixture's bone lookup depends on this one-to-one mapping: it uses an index into the
        // human skeleton to pick a Transform stored in avatar node order.
        for (uint32_t i = 0; i < skeleton.m_Count; ++i)
            EXPECT_EQ(int32_t(i), constant.m_HumanSkeletonIndexArray[i]) << "the human skeleton is the avatar's, node " << i;
        core::string problem;
        EXPECT_TRUE(ValidateAvatarConstant(constant, problem)) << problem.c_str();

        // The root search finds the rig at the Animator's own Transform.
        EXPECT_EQ(rig.nodes[0], FindAvatarRoot(&skeleton, nullptr, 0, *rig.nodes[0], true));
        for (int bone : {human::kHips, human::kSpine, human::kLeftHand, human::kRightFoot})
        {
            const float3 expected = animationwriter::HumanBonePosition(bone);
            const Vector3f at = rig.Bone(bone).GetPosition();
            EXPECT_NEAR(expected.x, at.x, 1e-5f) << human::BoneName(bone);
            EXPECT_NEAR(expected.y, at.y, 1e-5f) << human::BoneName(bone);
            EXPECT_NEAR(expected.z, at.z, 1e-5f) << human::BoneName(bone);
        }
    }

    TEST(AnimatorRig, TheSpineClipBendsTheSpineByItsLimit)
    {
        AnimatorRigFixture rig;
        ASSERT_TRUE(rig.spineClip->UsesHumanoidCurves());
        RigClipSample sample(*rig.spineClip, 0.25f, 0.5f);
        EXPECT_FLOAT_EQ(1.0f, sample.pose.m_DoFArray[0]) << "Spine Front-Back";
        for (int k = 1; k < kBodyMuscleCount; ++k)
            EXPECT_EQ(0.0f, sample.pose.m_DoFArray[k]) << human::MuscleName(k);

        const Human& human = *rig.avatar->GetAvatarConstant()->m_Human;
        SkeletonPose* local = NewSkeletonPose(human.m_Skeleton->m_Count, sample.allocator);
        // The muscles are applied to a copy, since the default pose is read again below as the
        // reference for the turn.
        CopyPose(*human.m_SkeletonPose, *local);
        human::ApplyMuscles(human, sample.pose, *local);
        // Removing the default rotation leaves only what the muscle added. A quarter turn has w =
        // cos(45°), about 0.7071, and twice its arc cosine is 1.5708. The absolute value treats q
        // and -q as the same rotation, and the cap at 1 keeps rounding from giving acos an invalid
        // input.
        const float4 turn = quatMul(quatConj(rig.DefaultLocal(human::kSpine).q), local->m_X[human.m_HumanBoneIndex[human::kSpine]].q);
        EXPECT_NEAR(1.5707963f, 2.0f * std::acos(std::fmin(1.0f, std::fabs(turn.w))), 1e-3f) << "a quarter turn";
    }

    TEST(AnimatorRig, TheWalkClipMovesTheBodyForwardAtOneMetrePerSecond)
    {
        AnimatorRigFixture rig;
        ASSERT_TRUE(rig.walkClip->UsesHumanoidCurves());
        // A one-second clip makes normalized times equal to seconds, so going from 0.25 to 0.5 is
        // 0.25 s and 0.25 m forward.
        EXPECT_FLOAT_EQ(1.0f, rig.walkClip->GetEndTime());
        RigClipSample sample(*rig.walkClip, 0.25f, 0.5f);
        for (int k = 0; k < kBodyMuscleCount; ++k)
            EXPECT_EQ(0.0f, sample.pose.m_DoFArray[k]) << "a neutral pose: " << human::MuscleName(k);
        EXPECT_NEAR(0.25f, sample.motion.deltaTime, 1e-6f);
        EXPECT_NEAR(0.0f, sample.motion.velocity.x, 1e-5f);
        EXPECT_NEAR(0.0f, sample.motion.velocity.y, 1e-5f);
        EXPECT_NEAR(1.0f, sample.motion.velocity.z, 1e-5f);
        EXPECT_NEAR(0.0f, length(sample.motion.angularVelocity), 1e-5f);

        // Across the loop the motion goes on forward.
        RigClipSample seam(*rig.walkClip, 0.9f, 1.1f);
        EXPECT_NEAR(1.0f, seam.motion.velocity.z, 1e-4f);
    }
}
