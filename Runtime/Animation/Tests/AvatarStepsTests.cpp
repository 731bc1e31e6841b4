/*
 * Checks the steps that turn an avatar's motion and human pose into root movement, foot goals and
 * a posed human skeleton. A test builds a StepsAvatar, writes its inputs into the avatar's
 * records, calls a step and compares what it left there. The memory carries the pivot, the feet
 * and the avatar's transform from one step to the next, while the workspace holds the stepped
 * transform and the skeleton poses of the current one. Expected values are worked out by hand or
 * rebuilt with the lower-level kernels, so a changed factor or threshold shows up as a wrong
 * number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Animation/AvatarRuntime.h"
#include "Runtime/Animation/AvatarSteps.h"
#include "Runtime/Animation/Kernels/HumanBody.h"
#include "Runtime/Animation/Kernels/HumanPoseOps.h"
#include "Runtime/Animation/Kernels/HumanTables.h"
#include "Runtime/Animation/Kernels/JointAxes.h"
#include "Runtime/Animation/Kernels/SkeletonHierarchy.h"
#include "Runtime/Animation/Tests/KernelTestSupport.h"

using namespace jorvane;

namespace
{
    constexpr float kStepsDegree = 0.017453292f;

    // The kernels' human rig as the avatar of an Animator, with its four runtime records; the output's
    // motion is the fixture's own.
    struct StepsAvatar : RigFixture
    {
        // With isHuman false the constant gets a null human although the rig still has one, so a
        // test can set values on human() and expect a generic avatar to ignore them. The rig's
        // skeleton and pose serve as the avatar's own, and the same pose is passed for both pose
        // arguments.
        explicit StepsAvatar(bool isHuman = true)
        {
            Skeleton* skeleton = rig.human->m_Skeleton.Get();
            SkeletonPose* defaults = rig.human->m_SkeletonPose.Get();
            constant = CreateAvatarConstant(skeleton, defaults, defaults, isHuman ? rig.human : nullptr, nullptr, -1, xform(), allocator);
            dataSet = CreateAvatarDataSet(*constant, allocator);
            memory = CreateAvatarMemory(*constant, allocator);
            workspace = CreateAvatarWorkspace(*constant, allocator);
            output = CreateAvatarOutput(*constant, true, allocator);
            MotionOutputReset(motion);
            // The output points at this object's own member, so a copy of a StepsAvatar would
            // still refer to the motion of the one it was copied from.
            output->motion = &motion;
        }
        // Dereferences the output's IK pose without a check, so it is for human avatars: a generic
        // one has a null humanPoseIK.
        HumanPose& ikPose() { return *output->humanPoseIK; }

        AvatarConstant* constant = nullptr;
        AvatarDataSet* dataSet = nullptr;
        AvatarMemory* memory = nullptr;
        AvatarWorkspace* workspace = nullptr;
        AvatarOutput* output = nullptr;
        MotionOutput motion;
    };

    bool StepsFinite(const xform& x)
    {
        for (float f : {x.t.x, x.t.y, x.t.z, x.q.x, x.q.y, x.q.z, x.q.w})
            if (!std::isfinite(f))
                return false;
        return true;
    }

    // The feet at (-0.1, 0, 0) and (0.1, 0, 0) of the motion space; the step's motion, the feet's
    // movement over it and the carried pivot vary.
    TEST(AvatarSteps, FeetPivotCorrectsTheHorizontalMotionAndCarriesThePivot)
    {
        struct Case
        {
            const char* name;
            bool firstEval;
            float deltaTime;
            float3 velocity;
            float turnY;  // radians per second
            float pivotWeight;
            // Scales the correction, not the motion itself: at 0.5 a correction of 0.5 along x
            // becomes 0.25 while the 1 along z stays.
            float pivotFactor;
            float leftFootMoves;  // along z over the step
            float rightFootMoves;
            // The pivot the memory holds from the step before, in the space that step ended in.
            // The correction is the horizontal gap from where the feet stood in that space to this
            // point.
            float3 carriedPivot;
            // Places the old pivot between the feet, 0 at the left and 1 at the right, whereas
            // expectedWeight is what this step leaves for the next.
            float carriedWeight;
            float3 expectedVelocity;
            // The weight leaves the even 0.5 in proportion to the pivot weight: with a pivot
            // weight of 0.5, a full pull to the right foot gives 0.5 + 0.5 * 0.5 = 0.75.
            float expectedWeight;
        };
        const float kQuarterTurn = 1.5707963f / 0.1f;
        // In the vertical case the step moves 0.1 along z, so the midpoint of the feet lies at (0,
        // 0, 0.1) in the old space. The carried pivot (0.05, 0.3, 0.1) is off by (0.05, 0.3, 0);
        // without y that is 0.05 over 0.1 seconds, a velocity of 0.5 along x. In the quarter-turn
        // case the same 0.05 along x turns into -0.05 along z, which takes the velocity from 1 to
        // 0.5.
        const Case cases[] = {
            {"a step of no length gives both feet speed 0", false, 0.0f, float3(), 0, 1, 1, 0.3f, 0.0f, float3(0, 0, 0), 0.5f, float3(), 0.5f},
            {"the first step only writes the pivot", true, 0.1f, float3(0, 0, 1), 0, 1, 1, 0, 0, float3(5, 0, 5), 0.5f, float3(0, 0, 1), 0.5f},
            {"the pivot where the feet were: no correction", false, 0.1f, float3(0, 0, 1), 0, 1, 1, 0, 0, float3(0, 0, 0.1f), 0.5f, float3(0, 0, 1),
             0.5f},
            {"the vertical part is dropped", false, 0.1f, float3(0, 0, 1), 0, 1, 1, 0, 0, float3(0.05f, 0.3f, 0.1f), 0.5f, float3(0.5f, 0, 1), 0.5f},
            {"the pivot factor scales it", false, 0.1f, float3(0, 0, 1), 0, 1, 0.5f, 0, 0, float3(0.05f, 0.3f, 0.1f), 0.5f, float3(0.25f, 0, 1),
             0.5f},
            {"pivot weight 0: no correction and weight 0.5", false, 0.1f, float3(0, 0, 1), 0, 0, 1, 0.3f, 0, float3(0.05f, 0.3f, 0.1f), 0.5f,
             float3(0, 0, 1), 0.5f},
            // Turned a quarter about y, the left foot stood at (0, 0, 0.2) and the right at (0, 0, 0).
            {"the correction turns with the step", false, 0.1f, float3(0, 0, 1), kQuarterTurn, 1, 1, 0, 0, float3(0.05f, 0, 0.1f), 0.5f,
             float3(0, 0, 0.5f), 0.5f},
            // The moving left foot hands the weight to the planted right foot; its old place counts
            // from where it started: (-0.1, 0, -0.2) and (0.1, 0, 0.1) weighted 0.25.
            {"the faster foot pulls the weight to the other", false, 0.1f, float3(0, 0, 1), 0, 1, 1, 0.3f, 0, float3(-0.05f, 0, -0.125f), 0.25f,
             float3(0, 0, 1), 1.0f},
            {"both feet moving alike keep it even", true, 0.1f, float3(0, 0, 1), 0, 1, 1, 0.2f, 0.2f, float3(), 0.5f, float3(0, 0, 1), 0.5f},
            {"half a pivot weight goes half way", true, 0.1f, float3(0, 0, 1), 0, 0.5f, 1, 0.3f, 0, float3(), 0.5f, float3(0, 0, 1), 0.75f},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            StepsAvatar a;
            // A human scale other than 1 tells the two spaces apart: the corrected velocity stays
            // in motion units, while the stepped avatar moves twice as far.
            a.human().m_Scale = 2.0f;
            a.memory->m_FirstEval = c.firstEval;
            a.memory->m_Pivot = to4(c.carriedPivot);
            a.memory->m_PivotWeight = c.carriedWeight;
            a.memory->m_AvatarX = X(1, 2, 3, AxisAngle(0, 1, 0, 0.5f));
            a.dataSet->pivotFactor = c.pivotFactor;
            a.motion.deltaTime = c.deltaTime;
            a.motion.velocity = c.velocity;
            a.motion.angularVelocity = float3(0, c.turnY, 0);
            a.motion.pivotWeight = c.pivotWeight;
            a.motion.leftFootX = X(-0.1f, 0, 0);
            a.motion.rightFootX = X(0.1f, 0, 0);
            a.motion.leftFootDeltaX = X(0, 0, c.leftFootMoves);
            a.motion.rightFootDeltaX = X(0, 0, c.rightFootMoves);
            {
                NoAllocationScope scope;
                ApplyFeetPivot(*a.constant, *a.dataSet, *a.memory, *a.workspace, *a.output);
            }
            EXPECT_TRUE(Near(c.expectedVelocity, a.motion.velocity, 1e-4f));
            EXPECT_NEAR(c.expectedWeight, a.memory->m_PivotWeight, 1e-5f);
            // Weight 0 is the left foot at -0.1 and weight 1 the right foot at 0.1, so a weight of
            // 0.75 puts the pivot at 0.05. It is stored in the space the step ends in, ready to be
            // the next step's carried pivot.
            const float3 pivot(-0.1f + 0.2f * c.expectedWeight, 0, 0);
            EXPECT_TRUE(Near(to4(pivot), a.memory->m_Pivot, 1e-5f)) << "between the feet by the new weight";

            // The stepped avatar: the carried transform moved by the corrected step in human scale (a
            // step of no length shows no correction in its velocity).
            if (c.deltaTime == 0.0f)
                continue;
            // The turn comes from the motion and is not scaled. The translation is replaced by
            // velocity times time times the human scale, so (0.5, 0, 1) over 0.1 seconds becomes
            // (0.1, 0, 0.2).
            xform step = MotionOutputDeltaX(a.motion);
            step.t = c.expectedVelocity * c.deltaTime * 2.0f;
            EXPECT_TRUE(NearX(xformMul(a.memory->m_AvatarX, step), a.workspace->avatarX, 1e-4f));
            // AccumulateRootMotion moves the carried transform; were it moved here too, the step
            // would count twice.
            EXPECT_TRUE(NearX(X(1, 2, 3, AxisAngle(0, 1, 0, 0.5f)), a.memory->m_AvatarX)) << "the carried transform is not advanced here";
        }

        // A generic avatar has no feet: nothing changes.
        StepsAvatar generic(false);
        // Set up so that a correction would be visible: the first-step exemption is off, the pivot
        // lies far away and the pivot weight is full.
        generic.memory->m_FirstEval = false;
        generic.memory->m_Pivot = float4(5, 0, 5, 0);
        generic.motion.deltaTime = 0.1f;
        generic.motion.velocity = float3(0, 0, 1);
        generic.motion.pivotWeight = 1.0f;
        generic.workspace->avatarX = X(7, 0, 0);
        ApplyFeetPivot(*generic.constant, *generic.dataSet, *generic.memory, *generic.workspace, *generic.output);
        EXPECT_TRUE(Near(float3(0, 0, 1), generic.motion.velocity));
        EXPECT_TRUE(Near(float4(5, 0, 5, 0), generic.memory->m_Pivot));
        EXPECT_EQ(0.5f, generic.memory->m_PivotWeight);
        EXPECT_TRUE(NearX(X(7, 0, 0), generic.workspace->avatarX));
    }

    TEST(AvatarSteps, RootMotionAccumulatesInHumanScale)
    {
        for (bool isHuman : {true, false})
        {
            SCOPED_TRACE(isHuman ? "human" : "generic");
            StepsAvatar a(isHuman);
            a.human().m_Scale = 2.0f;
            a.memory->m_AvatarX = X(1, 0, 0, AxisAngle(0, 1, 0, 1.5707963f));
            a.motion.deltaTime = 0.5f;
            a.motion.velocity = float3(0, 0, 1);
            a.motion.angularVelocity = float3(0, 1, 0);
            AccumulateRootMotion(*a.constant, *a.dataSet, *a.output, *a.memory);
            // Half a unit forward (one in human scale) along the avatar's own z, which faces +x.
            const float forward = isHuman ? 1.0f : 0.5f;
            // The translation follows the heading held at the start of the step; the 0.5 radians
            // turned during it are added without bending the path.
            EXPECT_TRUE(NearX(X(1 + forward, 0, 0, AxisAngle(0, 1, 0, 1.5707963f + 0.5f)), a.memory->m_AvatarX, 1e-4f));
        }
    }

    // The remembered foot at (0.2, 0, 0.5) turned 0.4 about y; the goal asks for one unit along the
    // foot's own x and a turn about its y; the body stands still unless the case moves it.
    TEST(AvatarSteps, AStabilisedFootGoalMovesNoFasterThanTheBodyAndTheFoot)
    {
        struct Case
        {
            const char* name;
            bool stabilize;
            bool firstEval;
            float deltaTime;
            float footSpeedT;
            float footSpeedQ;
            float bodyMoves;  // along x over the step
            float bodyTurns;  // about y over the step
            float requestTurn;
            float expectedMove;
            float expectedTurn;
        };
        // The allowance for a step is speed times time, with slow speeds dropped to nothing and
        // fast ones doubled. A foot speed of 3 gives 3 * 0.1 * 2 = 0.6, and a body moving 0.2 in
        // 0.1 seconds has speed 2 and gives 0.4. A foot turning at 1 rad/s, about 57 degrees per
        // second, lies between the limits of 10 and 100, so it gets 0.1 radians undoubled. A body
        // turning 12 degrees in 0.1 seconds does 120 degrees per second and gets 24.
        const Case cases[] = {
            {"a body at rest and a still foot hold it", true, false, 0.1f, 0, 0, 0, 0, 0, 0, 0},
            {"a fast foot reaches the goal", true, false, 0.1f, 5, 0, 0, 0, 0, 1, 0},
            {"a foot of speed 3 moves 0.6", true, false, 0.1f, 3, 0, 0, 0, 0, 0.6f, 0},
            {"a creeping foot stays", true, false, 0.1f, 0.05f, 0, 0, 0, 0, 0, 0},
            {"the body's travel counts, doubled above 1", true, false, 0.1f, 0, 0, 0.2f, 0, 0, 0.4f, 0},
            {"a 30-degree turn at 1 rad/s turns 5.73 degrees", true, false, 0.1f, 0, 1, 0, 0, 30 * kStepsDegree, 0, 0.1f},
            {"a body turning slower than 10 deg/s gives no turn", true, false, 0.1f, 0, 0, 0, 0.9f * kStepsDegree, 30 * kStepsDegree, 0, 0},
            {"a body turning faster than 100 deg/s doubles it", true, false, 0.1f, 0, 0, 0, 12 * kStepsDegree, 30 * kStepsDegree, 0,
             24 * kStepsDegree},
            {"without stabilising the goal is kept", false, false, 0.1f, 0, 0, 0, 0, 30 * kStepsDegree, 1, 30 * kStepsDegree},
            {"the first step keeps the goal", true, true, 0.1f, 0, 0, 0, 0, 30 * kStepsDegree, 1, 30 * kStepsDegree},
            {"a step of no length holds the foot", true, false, 0.0f, 5, 1, 0, 0, 30 * kStepsDegree, 0, 0},
        };
        for (const Case& c : cases)
            for (AvatarFoot foot : {kAvatarLeftFoot, kAvatarRightFoot})
            {
                SCOPED_TRACE(::testing::Message() << c.name << (foot == kAvatarLeftFoot ? " (left)" : " (right)"));
                StepsAvatar a;
                // StabilizeFootGoal also shifts a goal by the feet spacing; zero keeps that shift
                // out of these numbers.
                a.human().m_FeetSpacing = 0.0f;
                const xform remembered = X(0.2f, 0, 0.5f, AxisAngle(0, 1, 0, 0.4f));
                (foot == kAvatarLeftFoot ? a.memory->m_LeftFootX : a.memory->m_RightFootX) = remembered;
                a.memory->m_FirstEval = c.firstEval;
                a.memory->m_AvatarX = X(0, 0, 1);
                a.workspace->avatarX = X(c.bodyMoves, 0, 1, AxisAngle(0, 1, 0, c.bodyTurns));
                a.dataSet->stabilizeFeet = c.stabilize;
                a.dataSet->deltaTime = c.deltaTime;
                (foot == kAvatarLeftFoot ? a.motion.leftFootSpeedT : a.motion.rightFootSpeedT) = c.footSpeedT;
                (foot == kAvatarLeftFoot ? a.motion.leftFootSpeedQ : a.motion.rightFootSpeedQ) = c.footSpeedQ;
                HumanGoal& goal = a.ikPose().m_GoalArray[foot];
                // Composed after the remembered foot, so the request of one unit and the turn are
                // in the foot's own frame, which stands turned 0.4 about y.
                goal.m_X = xformMul(remembered, X(1, 0, 0, AxisAngle(0, 1, 0, c.requestTurn)));
                {
                    NoAllocationScope scope;
                    StabilizeFootGoal(foot, *a.constant, *a.dataSet, *a.memory, *a.workspace, *a.output);
                }
                const xform expected = xformMul(remembered, X(c.expectedMove, 0, 0, AxisAngle(0, 1, 0, c.expectedTurn)));
                EXPECT_TRUE(NearX(expected, goal.m_X, 1e-5f));
                // Guards the step of no length, where a speed taken as distance over time would
                // turn into a NaN or an infinity.
                EXPECT_TRUE(StepsFinite(goal.m_X));
                EXPECT_EQ(1.0f, goal.m_WeightT);
                EXPECT_EQ(1.0f, goal.m_WeightR);
                const xform& memory = foot == kAvatarLeftFoot ? a.memory->m_LeftFootX : a.memory->m_RightFootX;
                // On a first step, or with stabilising off, the remembered foot stays as it was
                // here; SolveHumanIK is the step that records the goals' places regardless.
                const bool stabilised = c.stabilize && !c.firstEval;
                EXPECT_TRUE(NearX(stabilised ? expected : remembered, memory, 1e-5f)) << "the memory follows only a stabilised foot";
                const xform& other = foot == kAvatarLeftFoot ? a.memory->m_RightFootX : a.memory->m_LeftFootX;
                EXPECT_TRUE(NearX(xform(), other, 0.0f)) << "the other foot is untouched";
            }
    }

    TEST(AvatarSteps, FeetSpacingSetsTheGoalsApartOnTheGround)
    {
        struct Case
        {
            const char* name;
            float4 goalRotation;
            float3 avatarScale;
            float3 leftMove;  // the right foot moves the opposite way
        };
        // The shift is the spacing times the human scale, 0.1 * 1.2 = 0.12, times the avatar's own
        // scale on the ground axes. With scale (1, 3, 2) a shift along z becomes 0.12 * 2 = 0.24,
        // and the 3 on the vertical axis has no part in it.
        const Case cases[] = {
            {"along the foot's own z", quatIdentity(), float3(1, 1, 1), float3(0, 0, -0.12f)},
            {"turned a quarter about y", AxisAngle(0, 1, 0, 1.5707963f), float3(1, 1, 1), float3(-0.12f, 0, 0)},
            // Tipped 90 degrees about x the foot's z points down: nothing is left on the ground.
            {"the vertical part is dropped", AxisAngle(1, 0, 0, 1.5707963f), float3(1, 1, 1), float3(0, 0, 0)},
            {"in the avatar's ground scale", quatIdentity(), float3(1, 3, 2), float3(0, 0, -0.24f)},
        };
        for (const Case& c : cases)
            for (AvatarFoot foot : {kAvatarLeftFoot, kAvatarRightFoot})
            {
                SCOPED_TRACE(::testing::Message() << c.name << (foot == kAvatarLeftFoot ? " (left)" : " (right)"));
                StepsAvatar a;
                a.human().m_Scale = 1.2f;
                a.human().m_FeetSpacing = 0.1f;
                a.memory->m_AvatarX.s = c.avatarScale;
                HumanGoal& goal = a.ikPose().m_GoalArray[foot];
                goal.m_X = X(0.3f, 0.1f, 0.2f, c.goalRotation);
                StabilizeFootGoal(foot, *a.constant, *a.dataSet, *a.memory, *a.workspace, *a.output);
                const float sign = foot == kAvatarLeftFoot ? 1.0f : -1.0f;
                EXPECT_TRUE(Near(float3(0.3f, 0.1f, 0.2f) + c.leftMove * sign, goal.m_X.t, 1e-5f));
                EXPECT_TRUE(SameRotation(c.goalRotation, goal.m_X.q));
            }
    }

    TEST(AvatarSteps, RetargetingPutsTheIKPoseOnTheSkeletonAndClearsItsWeights)
    {
        for (bool final : {false, true})
            for (bool ikOnFeet : {false, true})
            {
                SCOPED_TRACE(::testing::Message() << (final ? "final" : "not final") << (ikOnFeet ? ", IK on the feet" : ""));
                StepsAvatar a;
                a.memory->m_AvatarX = X(1, 0, 0, AxisAngle(0, 1, 0, 0.3f));
                a.dataSet->ikOnFeet = ikOnFeet;
                HumanPose& muscles = *a.output->humanPose;
                HumanPose& ik = a.ikPose();
                ik.m_DoFArray[0] = 1.0f;  // "Spine Front-Back"
                muscles.m_RootX = X(0, 1, 0);
                ik.m_RootX = X(0, 2, 0);
                ik.m_LookAtWeight = float4(1, 1, 1, 1);
                for (HumanGoal& goal : ik.m_GoalArray)
                {
                    goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 1.0f;
                    goal.m_X = X(0.1f, 0.2f, 0.3f);
                }
                {
                    NoAllocationScope scope;
                    RetargetHumanPose(*a.constant, *a.dataSet, *a.output, *a.memory, *a.workspace, final);
                }

                // The IK pose's muscles land on the bones either way; only a final pose overwrites the
                // muscle pose with them.
                EXPECT_EQ(final ? 1.0f : 0.0f, muscles.m_DoFArray[0]);
                EXPECT_EQ(1.0f, ik.m_DoFArray[0]);
                // Rebuilds the bones from the default pose and the IK pose's muscles, apart from
                // the workspace, so the comparison does not rely on the step under test.
                SkeletonPose* expected = NewSkeletonPose(a.skeleton().m_Count, a.allocator);
                CopyPose(*a.human().m_SkeletonPose, *expected);
                human::ApplyMuscles(a.human(), ik, *expected);
                const int spine = a.rig.Node(human::kSpine);
                EXPECT_TRUE(SameRotation(expected->m_X[spine].q, a.workspace->humanLocal->m_X[spine].q));
                // Without this, the check above would also pass if muscle 0 bent nothing in either
                // pose.
                EXPECT_FALSE(SameRotation(a.human().m_SkeletonPose->m_X[spine].q, a.workspace->humanLocal->m_X[spine].q)) << "the spine bends";

                // The root (the muscle pose's unless the IK pose is final) and the goals in the avatar's
                // space.
                const xform root = xformMul(a.memory->m_AvatarX, X(0, final ? 2.0f : 1.0f, 0));
                EXPECT_TRUE(NearX(root, ik.m_RootX, 1e-5f));
                EXPECT_TRUE(NearX(root, a.workspace->humanLocal->m_X[0], 1e-5f));
                EXPECT_TRUE(NearX(xformMul(a.memory->m_AvatarX, X(0.1f, 0.2f, 0.3f)), ik.m_GoalArray[2].m_X, 1e-5f));

                EXPECT_TRUE(Near(float4(0, 0, 0, 0), ik.m_LookAtWeight, 0.0f));
                for (int g = 0; g < kGoalCount; ++g)
                {
                    // Goals 0 and 1 are the feet. With IK on the feet their position and rotation
                    // weights are still 1 for a solve that follows, while the hint weights are
                    // cleared for every goal.
                    const float feet = ikOnFeet && g < 2 ? 1.0f : 0.0f;
                    EXPECT_EQ(feet, ik.m_GoalArray[g].m_WeightT) << "goal " << g;
                    EXPECT_EQ(feet, ik.m_GoalArray[g].m_WeightR) << "goal " << g;
                    EXPECT_EQ(0.0f, ik.m_GoalArray[g].m_HintWeightT) << "goal " << g;
                }
            }

        // A generic avatar has no human pose to retarget.
        StepsAvatar generic(false);
        ASSERT_EQ(nullptr, generic.output->humanPoseIK);
        // The IK pose is null here, so both steps have to return before they touch it; getting
        // past these two calls is the whole check.
        RetargetHumanPose(*generic.constant, *generic.dataSet, *generic.output, *generic.memory, *generic.workspace, true);
        SolveHumanIK(*generic.constant, *generic.dataSet, *generic.output, *generic.memory, *generic.workspace, true);
    }

    TEST(AvatarSteps, IKWithoutWeightsOnlyPlacesTheRootAndRemembersTheFeet)
    {
        StepsAvatar a;
        CopyPose(*a.human().m_SkeletonPose, *a.workspace->humanLocal);
        SkeletonPose& global = *a.workspace->humanGlobal;
        for (uint32_t i = 0; i < global.m_Count; ++i)
            global.m_X[i] = X(9, 9, 9);
        HumanPose& ik = a.ikPose();
        ik.m_RootX = X(0, 1, 2);
        ik.m_GoalArray[0].m_X = X(-0.1f, 0, 0.3f);
        ik.m_GoalArray[1].m_X = X(0.1f, 0, -0.3f);
        // The test sets no weight, so the hint must not be computed either and this value has to
        // survive.
        ik.m_GoalArray[2].m_HintT = float3(4, 4, 4);
        {
            NoAllocationScope scope;
            SolveHumanIK(*a.constant, *a.dataSet, *a.output, *a.memory, *a.workspace, false);
        }
        EXPECT_TRUE(NearX(X(0, 1, 2), a.workspace->humanLocal->m_X[0], 0.0f));
        for (uint32_t i = 1; i < a.skeleton().m_Count; ++i)
            EXPECT_TRUE(NearX(a.human().m_SkeletonPose->m_X[i], a.workspace->humanLocal->m_X[i], 0.0f)) << "node " << i;
        for (uint32_t i = 0; i < global.m_Count; ++i)
            EXPECT_TRUE(NearX(X(9, 9, 9), global.m_X[i], 0.0f)) << "the global pose is not computed";
        EXPECT_TRUE(Near(float3(4, 4, 4), ik.m_GoalArray[2].m_HintT, 0.0f));
        // The feet are remembered even when nothing was solved, since the next step's stabilising
        // starts from them.
        EXPECT_TRUE(NearX(X(-0.1f, 0, 0.3f), a.memory->m_LeftFootX, 0.0f));
        EXPECT_TRUE(NearX(X(0.1f, 0, -0.3f), a.memory->m_RightFootX, 0.0f));
    }

    TEST(AvatarSteps, IKPutsAHandOnItsGoalComputesHintsAndClearsTheWeights)
    {
        StepsAvatar a;
        CopyPose(*a.human().m_SkeletonPose, *a.workspace->humanLocal);
        AxesToRotation(a.skeleton(), *a.workspace->humanLocal, float3(0, 0, 0.5f), a.rig.Node(human::kLeftLowerArm));
        HumanPose& ik = a.ikPose();
        // The solve writes the IK root onto node 0. Handing it the default root keeps the body in
        // place, so that the poses before and after can be compared in one space.
        ik.m_RootX = a.human().m_SkeletonPose->m_X[0];
        const float3 target(-0.5f, 1.2f, 0.1f);
        ik.m_GoalArray[2].m_X = X(target.x, target.y, target.z);
        // One position weight is enough to start the solve, and hints are then computed for every
        // goal, not just this one.
        ik.m_GoalArray[2].m_WeightT = 1.0f;
        ik.m_GoalArray[0].m_X = X(-0.1f, 0, 0.3f);

        // The hints from the pose as it stood before the solve.
        SkeletonPose* before = NewSkeletonPose(a.skeleton().m_Count, a.allocator);
        // Has to be taken before the call, because SolveHumanIK changes humanLocal in place.
        PoseToGlobal(a.skeleton(), *a.workspace->humanLocal, *before);
        {
            NoAllocationScope scope;
            SolveHumanIK(*a.constant, *a.dataSet, *a.output, *a.memory, *a.workspace, true);
        }
        for (int g = 0; g < kGoalCount; ++g)
            EXPECT_TRUE(Near(human::GoalHintPosition(a.human(), *before, g), ik.m_GoalArray[g].m_HintT, 1e-5f)) << "goal " << g;

        SkeletonPose* after = NewSkeletonPose(a.skeleton().m_Count, a.allocator);
        PoseToGlobal(a.skeleton(), *a.workspace->humanLocal, *after);
        EXPECT_TRUE(Near(target, after->m_X[a.rig.Node(human::kLeftHand)].t, 1e-4f)) << "the hand is on its goal";
        EXPECT_TRUE(NearX(X(-0.1f, 0, 0.3f), a.memory->m_LeftFootX, 0.0f));
        EXPECT_EQ(0.0f, ik.m_GoalArray[2].m_WeightT);
    }
}
