#include "Runtime/Animation/AvatarSteps.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/AvatarRuntime.h"
#include "Runtime/Animation/Kernels/AnimationMath.h"
#include "Runtime/Animation/Kernels/HumanBody.h"
#include "Runtime/Animation/Kernels/HumanIK.h"
#include "Runtime/Animation/Kernels/HumanPoseOps.h"
#include "Runtime/Animation/Kernels/HumanSkeleton.h"
#include "Runtime/Animation/Kernels/SkeletonHierarchy.h"

namespace jorvane
{
namespace
{
    // The body's turning speed below which a held foot may not turn (10 degrees per second), and above
    // which it may turn twice as fast as the body (100 degrees per second).
    constexpr float kStepsStillTurnSpeed = 0.17453292f;
    constexpr float kStepsFastTurnSpeed = 1.7453293f;
    // The same for the body's travelling speed, in units per second.
    constexpr float kStepsStillSpeed = 0.1f;
    constexpr float kStepsFastSpeed = 1.0f;

    // The speed of a foot over the step: the length of its movement over the motion's step length.
    float StepsFootSpeed(const xform& footDelta, float deltaTime) { return deltaTime != 0.0f ? length(footDelta.t) / deltaTime : 0.0f; }

    // Where a foot now at `foot`, having moved by `footDelta` over the step, stood at the step's start,
    // in the space of the step's motion `delta`.
    float3 StepsPreviousFoot(const xform& delta, const xform& foot, const xform& footDelta)
    {
        const float3 start = foot.t - quatMulVec(quatMul(foot.q, quatConj(footDelta.q)), footDelta.t);
        return delta.t + quatMulVec(delta.q, start);
    }

    // The three half-angle axis values of a rotation, each 2·atan(v / w).
    float3 StepsRotationAngles(const float4& q)
    {
        const float w = std::fabs(q.w) < 1e-6f ? 1e-6f : q.w;
        return float3(2.0f * std::atan(q.x / w), 2.0f * std::atan(q.y / w), 2.0f * std::atan(q.z / w));
    }

    // Into [-pi, pi].
    float StepsWrapAngle(float angle) { return std::remainder(angle, 6.28318531f); }

    // How much of a requested move `amount` (units or radians) a held foot may make over the step: the
    // body's speed plus the foot's own, none below `still`, doubled above `fast`. The step's length
    // must be positive.
    float StepsAllowedFraction(float amount, float bodySpeed, float still, float fast, float deltaTime)
    {
        float speed = bodySpeed;
        if (speed <= still)
            speed = 0.0f;
        else if (speed > fast)
            speed *= 2.0f;
        const float requested = amount / deltaTime;
        return std::min(speed, requested) / requested;
    }

    void StepsClearGoalWeights(HumanPose& pose)
    {
        for (HumanGoal& goal : pose.m_GoalArray)
        {
            goal.m_WeightT = 0.0f;
            goal.m_WeightR = 0.0f;
            goal.m_HintWeightT = 0.0f;
        }
        pose.m_LookAtWeight = float4(0, 0, 0, 0);
    }

    bool StepsWantsIK(const HumanPose& pose)
    {
        const float4& look = pose.m_LookAtWeight;
        if (look.x > 0.0f || look.y > 0.0f || look.z > 0.0f || look.w > 0.0f)
            return true;
        for (const HumanGoal& goal : pose.m_GoalArray)
            if (goal.m_WeightT > 0.0f || goal.m_WeightR > 0.0f || goal.m_HintWeightT > 0.0f)
                return true;
        return false;
    }
}

    void ApplyFeetPivot(const AvatarConstant& constant, const AvatarDataSet& dataSet, AvatarMemory& memory, AvatarWorkspace& workspace,
                        AvatarOutput& output)
    {
        if (!constant.IsHuman())
            return;
        const Human& human = *constant.m_Human;
        MotionOutput& motion = *output.motion;
        xform delta = MotionOutputDeltaX(motion);
        const float leftSpeed = StepsFootSpeed(motion.leftFootDeltaX, motion.deltaTime);
        const float rightSpeed = StepsFootSpeed(motion.rightFootDeltaX, motion.deltaTime);

        if (!memory.m_FirstEval)
        {
            const float3 left = StepsPreviousFoot(delta, motion.leftFootX, motion.leftFootDeltaX);
            const float3 right = StepsPreviousFoot(delta, motion.rightFootX, motion.rightFootDeltaX);
            const float3 previousPivot = left + (right - left) * memory.m_PivotWeight;
            float3 correction = to3(memory.m_Pivot) - previousPivot;
            const float factor = dataSet.pivotFactor * motion.pivotWeight;
            correction = float3(correction.x * factor, 0.0f, correction.z * factor);
            delta.t = delta.t + quatMulVec(delta.q, correction);
            MotionOutputSetVelocity(motion, delta.t);
        }

        const float speedSum = leftSpeed + rightSpeed;
        const float weight = 0.5f + (speedSum > 0.0f ? std::clamp(leftSpeed / speedSum, 0.0f, 1.0f) - 0.5f : 0.0f) * motion.pivotWeight;
        memory.m_PivotWeight = weight;
        const float3 pivot = motion.leftFootX.t + (motion.rightFootX.t - motion.leftFootX.t) * weight;
        memory.m_Pivot = float4(pivot.x, pivot.y, pivot.z, 0.0f);

        xform step = delta;
        step.t = delta.t * human.m_Scale;
        workspace.avatarX = xformMul(memory.m_AvatarX, step);
    }

    void AccumulateRootMotion(const AvatarConstant& constant, const AvatarDataSet&, const AvatarOutput& output, AvatarMemory& memory)
    {
        xform delta = MotionOutputDeltaX(*output.motion);
        if (constant.IsHuman())
            delta.t = delta.t * constant.m_Human->m_Scale;
        memory.m_AvatarX = xformMul(memory.m_AvatarX, delta);
    }

    void StabilizeFootGoal(AvatarFoot foot, const AvatarConstant& constant, const AvatarDataSet& dataSet, AvatarMemory& memory,
                           const AvatarWorkspace& workspace, AvatarOutput& output)
    {
        if (!constant.IsHuman())
            return;
        const Human& human = *constant.m_Human;
        const MotionOutput* motion = output.motion;
        HumanGoal& goal = output.humanPoseIK->m_GoalArray[foot];
        xform& remembered = foot == kAvatarLeftFoot ? memory.m_LeftFootX : memory.m_RightFootX;
        goal.m_WeightT = 1.0f;
        goal.m_WeightR = 1.0f;

        if (dataSet.stabilizeFeet && !memory.m_FirstEval)
        {
            const float deltaTime = dataSet.deltaTime;
            const float footSpeedT = motion == nullptr ? 0.0f : foot == kAvatarLeftFoot ? motion->leftFootSpeedT : motion->rightFootSpeedT;
            const float footSpeedQ = motion == nullptr ? 0.0f : foot == kAvatarLeftFoot ? motion->leftFootSpeedQ : motion->rightFootSpeedQ;
            const xform& avatar = memory.m_AvatarX;
            xform held = remembered;

            // A step of no length leaves no time to move: the foot stays where it was.
            float3 move = quatMulVec(quatConj(held.q), goal.m_X.t - held.t);
            const float distance = length(move);
            if (distance > 0.0f)
            {
                float fraction = 0.0f;
                if (deltaTime > 0.0f)
                {
                    const float body = length(quatMulVec(quatConj(avatar.q), workspace.avatarX.t - avatar.t)) / deltaTime;
                    fraction = StepsAllowedFraction(distance, body + footSpeedT, kStepsStillSpeed, kStepsFastSpeed, deltaTime);
                }
                move = move * fraction;
            }

            float4 turn = quatMul(quatConj(held.q), goal.m_X.q);
            float3 angles = StepsRotationAngles(turn);
            const float angle = length(angles);
            if (angle > 0.0f)
            {
                float fraction = 0.0f;
                if (deltaTime > 0.0f)
                {
                    const float body = length(StepsRotationAngles(quatMul(quatConj(avatar.q), workspace.avatarX.q))) / deltaTime;
                    fraction = StepsAllowedFraction(angle, body + footSpeedQ, kStepsStillTurnSpeed, kStepsFastTurnSpeed, deltaTime);
                }
                angles = angles * fraction;
                turn = quatNormalize(float4(std::tan(StepsWrapAngle(angles.x) * 0.5f), std::tan(StepsWrapAngle(angles.y) * 0.5f),
                                            std::tan(StepsWrapAngle(angles.z) * 0.5f), 1.0f));
            }

            held.t = held.t + quatMulVec(held.q, held.s * move);
            held.q = quatMul(held.q, turn);
            remembered = held;
            goal.m_X = held;
        }

        const float side = (foot == kAvatarLeftFoot ? -1.0f : 1.0f) * human.m_Scale * human.m_FeetSpacing;
        const float3 offset = quatMulVec(goal.m_X.q, float3(0.0f, 0.0f, side));
        goal.m_X.t.x += memory.m_AvatarX.s.x * offset.x;
        goal.m_X.t.z += memory.m_AvatarX.s.z * offset.z;
    }

    void RetargetHumanPose(const AvatarConstant& constant, const AvatarDataSet& dataSet, AvatarOutput& output, AvatarMemory& memory,
                           AvatarWorkspace& workspace, bool poseIsFinal)
    {
        if (!constant.IsHuman())
            return;
        const Human& human = *constant.m_Human;
        HumanPose& musclePose = *output.humanPose;
        HumanPose& ikPose = *output.humanPoseIK;
        const xform avatarX = memory.m_AvatarX;
        HumanPose previous;
        HumanPoseInit(previous);
        const HumanPose* goalPose = nullptr;
        if (poseIsFinal)
        {
            HumanPoseCopy(musclePose, ikPose, false);
        }
        else
        {
            HumanPoseCopy(previous, ikPose, false);
            goalPose = &previous;
        }

        human::PoseToSkeleton(human, musclePose, goalPose, avatarX, ikPose, *workspace.humanLocal, *workspace.humanGlobal);
        StepsClearGoalWeights(ikPose);

        if (dataSet.ikOnFeet)
        {
            StabilizeFootGoal(kAvatarLeftFoot, constant, dataSet, memory, workspace, output);
            StabilizeFootGoal(kAvatarRightFoot, constant, dataSet, memory, workspace, output);
        }
    }

    void SolveHumanIK(const AvatarConstant& constant, const AvatarDataSet&, AvatarOutput& output, AvatarMemory& memory, AvatarWorkspace& workspace,
                      bool computeHints)
    {
        if (!constant.IsHuman())
            return;
        const Human& human = *constant.m_Human;
        HumanPose& ikPose = *output.humanPoseIK;
        SkeletonPose& local = *workspace.humanLocal;
        SkeletonPose& global = *workspace.humanGlobal;
        const bool wanted = StepsWantsIK(ikPose);

        local.m_X[0] = ikPose.m_RootX;
        if (wanted || computeHints)
        {
            PoseToGlobal(*human.m_Skeleton, local, global);
            if (computeHints)
                for (int i = 0; i < kGoalCount; ++i)
                    ikPose.m_GoalArray[i].m_HintT = human::GoalHintPosition(human, global, i);
            if (wanted)
                human::SolveIK(human, ikPose, local, global, *workspace.humanScratch);
        }

        memory.m_LeftFootX = ikPose.m_GoalArray[kAvatarLeftFoot].m_X;
        memory.m_RightFootX = ikPose.m_GoalArray[kAvatarRightFoot].m_X;
        StepsClearGoalWeights(ikPose);
    }
}
