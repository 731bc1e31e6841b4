/*
 * Checks the humanoid animation kernels on small rigs and clips built in place. Muscle values live
 * in a HumanPose, are applied to a rig's local pose, and have to be turned into global transforms
 * by PoseToGlobal before body frame, segment or hint queries mean anything. Curve names are hashed
 * to slots in one flat numbering that the clip sampler also uses. The curve and trait name tables
 * are global, so the tests that fill them also clear them.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Animation/AnimationLayer.h"
#include "Runtime/Animation/AnimationServices.h"
#include "Runtime/Animation/HumanTraitNames.h"
#include "Runtime/Animation/Kernels/HumanBody.h"
#include "Runtime/Animation/Kernels/HumanCurveSlots.h"
#include "Runtime/Animation/Kernels/HumanPoseOps.h"
#include "Runtime/Animation/Kernels/HumanSkeleton.h"
#include "Runtime/Animation/Kernels/HumanTables.h"
#include "Runtime/Animation/Kernels/JointAxes.h"
#include "Runtime/Animation/Kernels/SkeletonHierarchy.h"
#include "Runtime/Animation/Tests/KernelTestSupport.h"
#include "Runtime/Utilities/CRC32.h"

using namespace jorvane;
using animationwriter::HumanRigOptions;

namespace
{
    // Hashes the characters without the terminating zero; the slot lookup is keyed by this hash,
    // not by the text.
    uint32_t Crc(const std::string& text) { return CRCDone(CRCFeed(CRCBegin(), text.data(), text.size())); }

    TEST(HumanBody, NewHumansTakeTheDefaults)
    {
        Human h;
        float sum = 0.0f;
        for (float m : h.m_HumanBoneMass)
            sum += m;
        // The masses are fractions of the whole body, so they must add up to 1; the hips, for
        // example, take 12 / 82.5, about 0.145.
        EXPECT_NEAR(1.0f, sum, 1e-6f);
        EXPECT_FLOAT_EQ(12.0f / 82.5f, h.m_HumanBoneMass[human::kHips]);
        // An index of -1 marks a bone or collider that is not mapped to a skeleton node, so 0
        // stays free for a real node.
        EXPECT_EQ(-1, h.m_HumanBoneIndex[7]);
        EXPECT_EQ(-1, h.m_ColliderIndex[24]);
        EXPECT_TRUE(h.m_Skeleton.IsNull() && h.m_LeftHand.IsNull() && h.m_Handles.IsNull());
        EXPECT_EQ(1.0f, h.m_Scale);
        EXPECT_EQ(0.5f, h.m_ForeArmTwist);
        EXPECT_EQ(0.05f, h.m_LegStretch);
        EXPECT_FALSE(h.m_HasTDoF || h.m_HasLeftHand);
    }

    TEST(HumanBody, SegmentsBodyFrameFoldsAndHints)
    {
        RigFixture full;
        // The first option is the chest and the second the upper chest, so this rig lacks just the
        // chest.
        RigFixture noChest(HumanRigOptions{false, true, true});
        // Segment centres are read from the global pose, which has to be computed from the local
        // one first.
        for (RigFixture* f : {&full, &noChest})
            PoseToGlobal(f->skeleton(), *f->rig.local, *f->rig.global);
        using animationwriter::HumanBonePosition;
        // With a chest, the spine segment's centre is the midpoint between the spine and chest
        // joints. Without one it is spread over the spine and both upper arms, with weights 0.1 +
        // 0.45 + 0.45 = 1.
        EXPECT_TRUE(Near((HumanBonePosition(human::kSpine) + HumanBonePosition(human::kChest)) * 0.5f,
                         human::SegmentCentre(full.human(), *full.rig.global, human::kSpine)));
        EXPECT_TRUE(Near(HumanBonePosition(human::kSpine) * 0.1f + (HumanBonePosition(human::kLeftUpperArm) + HumanBonePosition(human::kRightUpperArm)) * 0.45f,
                         human::SegmentCentre(noChest.human(), *noChest.rig.global, human::kSpine)));

        // The T-pose's body frame is upright: with up (0, 1, 0) and right (1, 0, 0) the rotation is
        // the inverse of the root's.
        full.human().m_RootX.q = AxisAngle(0, 1, 0, 0.4f);
        EXPECT_TRUE(SameRotation(quatConj(full.human().m_RootX.q), human::BodyRotation(full.human(), *full.rig.global)));
        const xform body = human::ComputeBodyX(full.human(), *full.rig.global);
        EXPECT_GT(body.t.y, 0.9f);
        EXPECT_LT(body.t.y, 1.2f);
        EXPECT_NEAR(0.0f, body.t.x, 1e-5f);
        // Degenerate frames answer the identity.
        SkeletonPose& g = *full.rig.global;
        for (uint32_t i = 0; i < g.m_Count; ++i)
            g.m_X[i].t = float3();
        EXPECT_TRUE(Near(quatIdentity(), human::BodyRotation(full.human(), g)));

        // Lacking the chest and upper chest, half of upper chest muscle 6 reaches the spine.
        RigFixture neither(HumanRigOptions{false, false, true});
        HumanPose pose;
        pose.m_DoFArray[6] = 1.0f;
        pose.m_DoFArray[37] = 1.0f;
        human::FoldMissingBoneMuscles(neither.human(), pose);
        // Muscle 6 starts at 1 and half of it lands on spine muscle 0. The source must then be
        // zero, and nothing may remain on chest muscle 3, since the rig has neither bone.
        EXPECT_FLOAT_EQ(0.5f, pose.m_DoFArray[0]);
        EXPECT_EQ(0.0f, pose.m_DoFArray[6]);
        EXPECT_EQ(0.0f, pose.m_DoFArray[3]);
        EXPECT_EQ(1.0f, pose.m_DoFArray[37]) << "the shoulder is present";

        // Hints: the elbow for a hand goal; 0.25 of the scale off the knee for a foot goal.
        PoseToGlobal(full.skeleton(), *full.rig.local, *full.rig.global);
        // Goal 2 is the left hand and goal 0 the left foot.
        EXPECT_TRUE(Near(full.rig.global->m_X[full.rig.Node(human::kLeftLowerArm)].t, human::GoalHintPosition(full.human(), *full.rig.global, 2)));
        full.human().m_Scale = 2.0f;
        const float3 knee = full.rig.global->m_X[full.rig.Node(human::kLeftLowerLeg)].t;
        // At scale 2 the distance is 0.25 * 2 = 0.5. Only the distance is checked, not the
        // direction.
        EXPECT_NEAR(0.5f, length(human::GoalHintPosition(full.human(), *full.rig.global, 0) - knee), 1e-5f);
    }

    TEST(HumanBody, MusclesTurnTheBonesAndFingers)
    {
        RigFixture f;
        HumanPose pose;
        pose.m_DoFArray[21] = 0.5f;   // left upper leg front-back: its first muscle, lane z
        pose.m_DoFArray[24] = -0.25f; // left lower leg: two muscles, lane y stays 0
        pose.m_LeftHandPose.m_DoFArray[1] = 0.3f;  // thumb spread
        pose.m_LeftHandPose.m_DoFArray[3] = 0.2f;  // thumb 3 stretched
        {
            // Everything the kernel writes to was built before this scope, so the scope encloses
            // the call alone.
            NoAllocationScope scope;
            human::ApplyMuscles(f.human(), pose, *f.rig.local);
        }
        // RotationToAxes undoes the joint's axes, so each muscle value reappears unchanged in its
        // own lane: 0.5 in z for the leg, and 0.3 in y for the thumb's spread below.
        EXPECT_TRUE(Near(float3(0, 0, 0.5f), RotationToAxes(f.skeleton(), *f.rig.local, f.rig.Node(human::kLeftUpperLeg))));
        EXPECT_TRUE(Near(float3(0, 0, -0.25f), RotationToAxes(f.skeleton(), *f.rig.local, f.rig.Node(human::kLeftLowerLeg))));
        // Hand muscles and hand bones are numbered differently. The spread takes a muscle of its
        // own, so muscle 1 turns thumb bone 0 and muscle 3 turns thumb bone 2.
        const Hand& hand = *f.human().m_LeftHand;
        EXPECT_TRUE(Near(float3(0, 0.3f, 0), RotationToAxes(f.skeleton(), *f.rig.local, hand.m_HandBoneIndex[0])));
        EXPECT_TRUE(Near(float3(0, 0, 0.2f), RotationToAxes(f.skeleton(), *f.rig.local, hand.m_HandBoneIndex[2])));
    }

    TEST(HumanCurveSlots, NamesFindTheirSlots)
    {
        InitializeHumanCurveNames();
        struct Case
        {
            const char* name;
            int32_t slot;
        };
        // The slots run in blocks: motion from 0, root from 7, four goals of seven values from 14,
        // 55 body muscles from 42, 20 muscles per hand from 97 and 117, and translation DoFs from
        // 137 to 199. A hash that names no curve gives -1, as for "RootT.w", because a translation
        // has no w.
        const Case cases[] = {{"MotionT.x", 0},  {"RootT.x", 7},     {"LeftFootT.x", 14}, {"RightHandQ.w", 41},     {"Spine Front-Back", 42},
                              {"LeftHand.Thumb.1 Stretched", 97}, {"LeftHand.Thumb.Spread", 98}, {"LeftHand.Little.3 Stretched", 116},
                              {"SpineTDOF.x", 137}, {"RightHandTDOF.z", 199}, {"RootT.w", -1}, {"", -1}, {"Hips", -1}};
        for (const Case& c : cases)
            EXPECT_EQ(c.slot, GetHumanCurveSlot(Crc(c.name))) << c.name;
        EXPECT_STREQ("RightHand.Little.3 Stretched", GetHumanCurveName(136));

        // The layer hands the table to the clips.
        const AnimationServices saved = GetAnimationServices();
        // The services are global, so the copy taken above is put back once the lookup has been
        // tried.
        InstallAnimationLayer();
        ASSERT_NE(nullptr, GetAnimationServices().findHumanCurveSlot);
        EXPECT_EQ(116, GetAnimationServices().findHumanCurveSlot(Crc("LeftHand.Little.3 Stretched")));
        InstallAnimationServices(saved);

        // Slot ranges a clip animates.
        ClipMuscleConstant constant;
        // The array maps a slot to a curve index. Slot 9 lies in the root block, 7 to 13, and
        // index 0 must count as a real curve.
        constant.m_IndexArray[9] = 0;
        EXPECT_TRUE(ClipHasRootCurves(constant));
        EXPECT_FALSE(ClipHasMotionCurves(constant));
        EXPECT_FALSE(ClipHasHumanCurves(constant));
        constant.m_IndexArray[199] = 1;
        EXPECT_TRUE(ClipHasHumanCurves(constant));
        CleanupHumanCurveNames();
        // After the cleanup a name lookup answers null instead of pointing into a released table.
        EXPECT_EQ(nullptr, GetHumanCurveName(0));
    }

    TEST(HumanCurveSlots, SampledPosesLoopMirrorAndFollowTheRoot)
    {
        memory::ChainedAllocator allocator(1 << 14, kMemAnimation);
        animationwriter::SlotClip description;
        // Body muscles start at slot 42, so these three slots are muscles 0, 21 and 29. The left
        // leg's 0.2 and the right leg's 0 differ so that mirroring can be seen.
        description.slots = {42, 42 + 21, 42 + 29};  // spine front-back, left and right upper leg front-back
        description.start = {0, 0.2f, 0};
        ClipMuscleConstant* constant = animationwriter::BuildSlotClip(allocator, description);
        const float values[3] = {0.0f, 0.2f, 0.0f};
        constant->m_DeltaPose.m_DoFArray[0] = 1.0f;  // the loop blend adds n times this
        MotionOutput motion;
        motion.rootX.t = float3(0, 1, 0);
        struct Case
        {
            bool loop;
            float time;
            float speed;
            float expected;
        };
        // The expected value is the looped phase n times the delta of 1. Time -0.25 wraps to 0.75,
        // the same time at speed -1 runs backwards to 1 - 0.75 = 0.25, and 1.5 wraps to 0.5.
        // Without looping the delta is not added, so the result is 0.
        for (const Case c : {Case{true, -0.25f, 1, 0.75f}, Case{false, -0.25f, 1, 0.0f}, Case{true, -0.25f, -1, 0.25f}, Case{true, 1.5f, 1, 0.5f}})
        {
            constant->m_LoopTime = constant->m_LoopBlend = c.loop;
            ClipTimeInput input;
            input.time = c.time;
            input.speed = c.speed;
            // A fresh pose for each case keeps an earlier sample from showing through.
            HumanPose pose;
            {
                NoAllocationScope scope;
                SampleClipHumanPose(*constant, input, values, motion, pose);
            }
            EXPECT_NEAR(c.loop ? c.expected : 0.0f, pose.m_DoFArray[0], 1e-6f) << c.time << " " << c.speed;
            EXPECT_TRUE(Near(float3(0, 1, 0), pose.m_RootX.t));
            // The clip has no goal curves, so a goal at the origin of the root's space ends up
            // exactly at the root's position.
            EXPECT_TRUE(Near(float3(0, 1, 0), pose.m_GoalArray[1].m_X.t)) << "goals in the root's space";
        }
        // A mirrored clip played mirrored is not mirrored; either alone is.
        constant->m_LoopTime = false;
        for (bool clipMirror : {false, true})
            for (bool inputMirror : {false, true})
            {
                constant->m_Mirror = clipMirror;
                ClipTimeInput input;
                input.mirror = inputMirror;
                HumanPose pose;
                SampleClipHumanPose(*constant, input, values, motion, pose);
                // Muscle 21 is the left leg's. Mirroring swaps it with the right leg's muscle 29,
                // so it reads 0 when exactly one of the two flags is set and 0.2 otherwise.
                EXPECT_EQ(clipMirror != inputMirror ? 0.0f : 0.2f, pose.m_DoFArray[21]) << clipMirror << inputMirror;
            }
    }

    TEST(HumanTraitNames, ListsAndBoneOrder)
    {
        human::InitializeHumanTraitNames();
        ASSERT_NE(nullptr, human::MuscleNames());
        // The 95 names are 55 body muscles followed by 20 for each hand, so the left thumb starts
        // at 55 and the last right finger muscle is 94.
        EXPECT_EQ(95u, human::MuscleNames()->size());
        EXPECT_EQ("Left Thumb 1 Stretched", (*human::MuscleNames())[55]);
        EXPECT_EQ("Right Little 3 Stretched", (*human::MuscleNames())[94]);
        EXPECT_EQ("Left Thumb Proximal", (*human::BoneNames())[25]);
        EXPECT_EQ("Right Little Distal", (*human::BoneNames())[54]);
        EXPECT_EQ("Neck", (*human::OrderedBoneNames())[9]);
        EXPECT_EQ("UpperChest", (*human::OrderedBoneNames())[54]);
        // The ordered list puts the upper chest last, at 54. The inverse leads from a bone's own
        // index to its place in that list, so entry 9 holds 54.
        EXPECT_EQ(54, human::BoneOrderInverse()[9]);
        human::CleanupHumanTraitNames();
        EXPECT_EQ(nullptr, human::MuscleNames());
    }

    TEST(HumanSkeleton, PoseToSkeletonPlacesGoalsRootAndDoFs)
    {
        RigFixture f;
        HumanPose source;
        HumanPose output;
        {
            NoAllocationScope scope;
            human::PoseToSkeleton(f.human(), source, nullptr, xform(), output, *f.rig.local, *f.rig.global);
        }
        // A foot goal at the origin with a foot 0.1 long ends at (-0.1, 0, 0).
        EXPECT_TRUE(Near(float3(-0.1f, 0, 0), output.m_GoalArray[0].m_X.t));
        EXPECT_TRUE(NearX(xform(), f.rig.local->m_X[0]));
        // Without translation DoFs the other bones keep the default translations.
        const SkeletonPose& defaults = *f.human().m_SkeletonPose;
        for (int bone : {human::kLeftLowerArm, human::kHead, human::kRightToes})
            EXPECT_TRUE(Near(defaults.m_X[f.rig.Node(bone)].t, f.rig.local->m_X[f.rig.Node(bone)].t)) << bone;
        // The body frame falls on node 0: the hips sit at their offset from the body's centre.
        PoseToGlobal(f.skeleton(), *f.rig.local, *f.rig.global);
        EXPECT_TRUE(Near(float3(), human::ComputeBodyX(f.human(), *f.rig.global).t, 1e-4f));

        // Scale 2 doubles the root and goal positions and the translation DoFs.
        source.m_RootX.t = float3(0, 1, 0);
        source.m_GoalArray[2].m_X.t = float3(0.5f, 1, 0);
        source.m_TDoFArray[15] = float3(0.1f, 0, 0);  // left lower arm
        f.human().m_HasTDoF = true;
        // The source stays the same and only the scale changes. At scale 2 the root must be at (0,
        // 2, 0), goal 2 at (1, 2, 0) and the arm offset by 0.2.
        for (float scale : {1.0f, 2.0f})
        {
            f.human().m_Scale = scale;
            human::PoseToSkeleton(f.human(), source, nullptr, xform(), output, *f.rig.local, *f.rig.global);
            EXPECT_TRUE(Near(float3(0, scale, 0), output.m_RootX.t));
            EXPECT_TRUE(Near(float3(0.5f * scale, scale, 0), output.m_GoalArray[2].m_X.t));
            const int32_t arm = f.rig.Node(human::kLeftLowerArm);
            // The local pose is reused from the first pass, so an offset added to the previous
            // result rather than to the default would give 0.3 at scale 2 and fail.
            EXPECT_TRUE(Near(defaults.m_X[arm].t + float3(0.1f * scale, 0, 0), f.rig.local->m_X[arm].t)) << scale;
        }

        // Without an upper chest the DoFs of the upper chest, neck and shoulders are skipped.
        RigFixture noUpper(HumanRigOptions{true, false, true});
        noUpper.human().m_HasTDoF = true;
        HumanPose moved;
        // Entries 2, 3, 13 and 17 belong to the upper chest, neck and shoulders and must be
        // ignored. Entry 1 is the chest's and serves as the control.
        for (int k : {2, 3, 13, 17, 1})
            moved.m_TDoFArray[k] = float3(0.05f, 0, 0);
        human::PoseToSkeleton(noUpper.human(), moved, nullptr, xform(), output, *noUpper.rig.local, *noUpper.rig.global);
        const SkeletonPose& d = *noUpper.human().m_SkeletonPose;
        for (int bone : {human::kNeck, human::kLeftShoulder, human::kRightShoulder})
            EXPECT_TRUE(Near(d.m_X[noUpper.rig.Node(bone)].t, noUpper.rig.local->m_X[noUpper.rig.Node(bone)].t)) << bone;
        // The chest has to move; otherwise the checks above would also pass if no translation DoF
        // were applied at all.
        EXPECT_FALSE(Near(d.m_X[noUpper.rig.Node(human::kChest)].t, noUpper.rig.local->m_X[noUpper.rig.Node(human::kChest)].t));
    }
}
