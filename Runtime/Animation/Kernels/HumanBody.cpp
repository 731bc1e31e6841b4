/*
 * Sets up a human constant with defaults and computes the quantities that concern the whole body
 * from its bone map. Poses run through it in two directions. From muscles to bones,
 * FoldMissingBoneMuscles moves the muscles of unmapped bones onto mapped neighbours, and
 * ApplyMuscles then writes local rotations, skipping unmapped bones, so folding has to come first.
 * From bones to body, ComputeBodyX reads a finished global pose and joins the weighted segment
 * centres with BodyRotation. The bone index map, where -1 means unmapped, steers both directions,
 * and the tables are indexed by the same bone numbers.
 */
#include "Runtime/Animation/Kernels/HumanBody.h"

#include "Runtime/Animation/Kernels/AnimationMath.h"
#include "Runtime/Animation/Kernels/HandOperations.h"
#include "Runtime/Animation/Kernels/HumanTables.h"
#include "Runtime/Animation/Kernels/JointAxes.h"
#include "Runtime/Animation/Kernels/TwistDistribution.h"

namespace jorvane
{
namespace human
{
    namespace
    {
        const float kBoneMasses[kHumanBoneCount] = {12, 10, 10, 4, 4, 0.8f, 0.8f, 2.5f, 12, 12, 1, 4, 0.5f,
                                                    0.5f, 2, 2, 1.5f, 1.5f, 0.5f, 0.5f, 0.2f, 0.2f, 0, 0, 0};

        // A parent's number is lower than its child's, so an ascending loop meets parents first.
        // The table ignores which bones are mapped: bone 10 answers 9 even when 9 is absent, and
        // callers have to walk further up themselves.
        const int kBoneParents[kHumanBoneCount] = {-1, 0, 0, 1, 2, 3, 4, 0, 7, 8, 9, 10, 9, 9, 12, 13, 14, 15, 16, 17, 5, 6, 11, 11, 11};

        // The (first, second, third) body muscle of each bone, -1 for none.
        const int kBoneMuscles[kHumanBoneCount][3] = {
            {-1, -1, -1}, {21, 22, 23}, {29, 30, 31}, {24, -1, 25}, {32, -1, 33}, {26, 27, -1}, {34, 35, -1},
            {0, 1, 2},    {3, 4, 5},    {6, 7, 8},    {9, 10, 11},  {12, 13, 14}, {37, 38, -1}, {46, 47, -1},
            {39, 40, 41}, {48, 49, 50}, {42, -1, 43}, {51, -1, 52}, {44, 45, -1}, {53, 54, -1}, {28, -1, -1},
            {36, -1, -1}, {15, 16, -1}, {17, 18, -1}, {19, 20, -1}};

        // Has must be asked before P for an optional bone, because P indexes the pose with the
        // mapped node unchecked and -1 would read outside the array.
        struct Body
        {
            const Human& human;
            const SkeletonPose& global;
            bool Has(int bone) const { return human.m_HumanBoneIndex[bone] != -1; }
            float3 P(int bone) const { return global.m_X[human.m_HumanBoneIndex[bone]].t; }
        };

        // Gives a zero vector for zero length instead of dividing by it; BodyRotation tests for
        // that result.
        float3 UnitOrZero(const float3& v)
        {
            const float l = length(v);
            return l > 0.0f ? v * (1.0f / l) : float3();
        }
    }

    void InitHuman(Human& human)
    {
        human.m_RootX = xform();
        human.m_Skeleton = nullptr;
        human.m_SkeletonPose = nullptr;
        human.m_LeftHand = nullptr;
        human.m_RightHand = nullptr;
        human.m_HandlesCount = 0;
        human.m_Handles = nullptr;
        human.m_ColliderCount = 0;
        human.m_ColliderArray = nullptr;
        // Dividing by the sum makes the masses total 1: the first bone gets 12 / 82.5, about
        // 0.145.
        float sum = 0.0f;
        for (float mass : kBoneMasses)
            sum += mass;
        for (int i = 0; i < kHumanBoneCount; ++i)
        {
            human.m_HumanBoneIndex[i] = -1;
            human.m_HumanBoneMass[i] = kBoneMasses[i] / sum;
            human.m_ColliderIndex[i] = -1;
        }
        human.m_Scale = 1.0f;
        human.m_ArmTwist = human.m_ForeArmTwist = human.m_UpperLegTwist = human.m_LegTwist = 0.5f;
        human.m_ArmStretch = human.m_LegStretch = 0.05f;
        human.m_FeetSpacing = 0.0f;
        human.m_HasLeftHand = human.m_HasRightHand = human.m_HasTDoF = false;
    }

    float DefaultBoneMass(int bone) { return kBoneMasses[bone]; }
    // A number outside the table gives -1, the same answer as for the root bone.
    int HumanBoneParent(int bone) { return bone >= 0 && bone < kHumanBoneCount ? kBoneParents[bone] : -1; }

    // Expects a mapped bone and also reads neighbours such as the upper arms and upper legs
    // without a check, so those must be mapped too.
    float3 SegmentCentre(const Human& human, const SkeletonPose& global, int bone)
    {
        const Body b{human, global};
        switch (bone)
        {
            case kHips:
                // The centre lies between the joints around the pelvis; the position of the hips
                // bone itself does not enter.
                return (b.P(kLeftUpperLeg) + b.P(kRightUpperLeg) + b.P(kSpine)) * 0.33333334f;
            case kLeftUpperLeg:
            case kRightUpperLeg:
            case kLeftLowerLeg:
            case kRightLowerLeg:
            case kLeftShoulder:
            case kRightShoulder:
            case kLeftUpperArm:
            case kRightUpperArm:
            case kLeftLowerArm:
            case kRightLowerArm:
                // Left and right bones alternate, so bone + 2 is the next joint on the same side:
                // 14 leads to 16, and the midpoint is the middle of that segment.
                return (b.P(bone) + b.P(bone + 2)) * 0.5f;
            case kSpine:
                if (b.Has(kChest))
                    return (b.P(kSpine) + b.P(kChest)) * 0.5f;
                // Without a chest the spine segment stands for the whole trunk, so the weights 0.1
                // + 0.45 + 0.45 = 1 pull its centre up towards the upper arms.
                return b.P(kSpine) * 0.1f + (b.P(kLeftUpperArm) + b.P(kRightUpperArm)) * 0.45f;
            case kChest:
                if (b.Has(kUpperChest))
                    return (b.P(kChest) + b.P(kUpperChest)) * 0.5f;
                // The four-point average needs all three optional bones; if one is absent, the
                // upper arms take their place.
                if (b.Has(kNeck) && b.Has(kLeftShoulder) && b.Has(kRightShoulder))
                    return (b.P(kChest) + b.P(kNeck) + b.P(kLeftShoulder) + b.P(kRightShoulder)) * 0.25f;
                return (b.P(kChest) + b.P(kLeftUpperArm) + b.P(kRightUpperArm)) * 0.33333334f;
            case kUpperChest:
                if (b.Has(kNeck) && b.Has(kLeftShoulder) && b.Has(kRightShoulder))
                    return (b.P(kUpperChest) + b.P(kNeck) + b.P(kLeftShoulder) + b.P(kRightShoulder)) * 0.25f;
                return (b.P(kUpperChest) + b.P(kLeftUpperArm) + b.P(kRightUpperArm)) * 0.33333334f;
            case kNeck:
                return (b.P(kNeck) + b.P(kHead)) * 0.5f;
            default:
                return b.P(bone);
        }
    }

    // Builds a frame from the line between hips and shoulders and from their left-to-right
    // direction, then turns it into a quaternion. Upper arms and upper legs must be mapped.
    float4 BodyRotation(const Human& human, const SkeletonPose& global)
    {
        const Body b{human, global};
        const float3 up = UnitOrZero((b.P(kLeftUpperArm) + b.P(kRightUpperArm)) * 0.5f - (b.P(kLeftUpperLeg) + b.P(kRightUpperLeg)) * 0.5f);
        const float3 right = UnitOrZero((b.P(kRightUpperLeg) - b.P(kLeftUpperLeg)) + (b.P(kRightUpperArm) - b.P(kLeftUpperArm)));
        if (dot(up, up) == 0.0f || dot(right, right) == 0.0f)
            return quatIdentity();
        // Up is kept as measured. Right only helps to find Z, and X is then rebuilt perpendicular
        // to up, so a sideways lean of the shoulders does not tilt the up axis.
        const float3 Y = up, Z = cross(right, up), X = cross(up, Z);
        const float m00 = X.x, m10 = X.y, m20 = X.z, m01 = Y.x, m11 = Y.y, m21 = Y.z, m02 = Z.x, m12 = Z.y, m22 = Z.z;
        float4 q;
        // The signs of the diagonal pick the branch whose own diagonal sum is at least 1, so the
        // normalisation below does not divide by a length near zero. For the identity matrix the
        // first branch gives (0, 0, 0, 4), which normalises to (0, 0, 0, 1).
        if (m00 >= 0.0f)
        {
            if (m11 + m22 >= 0.0f)
                q = float4(m21 - m12, m02 - m20, m10 - m01, 1 + m00 + m11 + m22);
            else
                q = float4(1 + m00 - m11 - m22, m01 + m10, m02 + m20, m21 - m12);
        }
        else
        {
            if (m11 - m22 >= 0.0f)
                q = float4(m01 + m10, 1 - m00 + m11 - m22, m21 + m12, m02 - m20);
            else
                q = float4(m02 + m20, m21 + m12, 1 - m00 - m11 + m22, m10 - m01);
        }
        // Taking out the root rotation makes a pose whose body frame equals m_RootX.q come out as
        // the identity.
        return quatNormalize(quatMul(quatNormalize(q), quatConj(human.m_RootX.q)));
    }

    xform ComputeBodyX(const Human& human, const SkeletonPose& global)
    {
        float massSum = 0.0f;
        float3 weighted;
        for (int bone = 0; bone < kHumanBoneCount; ++bone)
        {
            if (human.m_HumanBoneIndex[bone] == -1)
                continue;
            massSum += human.m_HumanBoneMass[bone];
            weighted = weighted + SegmentCentre(human, global, bone) * human.m_HumanBoneMass[bone];
        }
        xform x;
        // Unmapped bones leave the mass sum below 1, so the division by the mass actually used
        // keeps the centre a true average.
        x.t = weighted * (1.0f / massSum);
        x.t.w = 0.0f;
        x.q = BodyRotation(human, global);
        return x;
    }

    // The source muscle is zeroed as it is folded, so a second run adds nothing more. Sums are not
    // clamped: 1 folded onto 1 gives 2.
    void FoldMissingBoneMuscles(const Human& human, HumanPose& pose)
    {
        float* m = pose.m_DoFArray;
        auto fold = [m](int from, int to, float share) {
            m[to] += share * m[from];
            m[from] = 0.0f;
        };
        auto absent = [&](int bone) { return human.m_HumanBoneIndex[bone] == -1; };
        if (absent(kNeck))
            for (int i = 0; i < 3; ++i)
                fold(9 + i, 12 + i, 1.0f);
        // Upper chest has to go before chest, so that with both absent its share travels on to the
        // spine: muscle 6 at 0.8 and muscle 3 at 0.2 make 0.6 in muscle 3, which then moves whole
        // into muscle 0.
        if (absent(kUpperChest))
            for (int i = 0; i < 3; ++i)
                fold(6 + i, 3 + i, 0.5f);
        if (absent(kChest))
            for (int i = 0; i < 3; ++i)
                fold(3 + i, i, 1.0f);
        if (absent(kLeftShoulder))
        {
            fold(37, 39, 0.15f);
            fold(38, 40, 0.28125f);
        }
        if (absent(kRightShoulder))
        {
            fold(46, 48, 0.15f);
            fold(47, 49, 0.28125f);
        }
    }

    void ApplyMuscles(const Human& human, const HumanPose& pose, SkeletonPose& local)
    {
        const Skeleton& skeleton = *human.m_Skeleton;
        // Starts at 1 because bone 0 has no muscles in the table.
        for (int bone = 1; bone < kHumanBoneCount; ++bone)
        {
            const int32_t node = human.m_HumanBoneIndex[bone];
            if (node == -1)
                continue;
            const int* muscles = kBoneMuscles[bone];
            auto value = [&](int k) { return muscles[k] == -1 ? 0.0f : pose.m_DoFArray[muscles[k]]; };
            // The table's order is reversed here: its first muscle drives z and its third drives
            // x. Bone 3 with {24, -1, 25} gets x from 25, y = 0 and z from 24.
            AxesToRotation(skeleton, local, float3(value(2), value(1), value(0)), node);
        }
        if (human.m_HasLeftHand && !human.m_LeftHand.IsNull())
            hand::ApplyFingerMuscles(*human.m_LeftHand, skeleton, pose.m_LeftHandPose, local);
        if (human.m_HasRightHand && !human.m_RightHand.IsNull())
            hand::ApplyFingerMuscles(*human.m_RightHand, skeleton, pose.m_RightHandPose, local);
    }

    float3 GoalHintPosition(const Human& human, const SkeletonPose& global, int goal)
    {
        const GoalLimb limb = GoalLimbOf(goal);
        const float3 middle = global.m_X[human.m_HumanBoneIndex[limb.middle]].t;
        // For goals 2 and 3 the middle joint itself is the hint. Goals 0 and 1 go on to shift it
        // along the end bone's own y axis, by 0.25 at scale 1, so the hint follows the way the end
        // is turned.
        if (goal >= 2)
            return middle;
        const int32_t end = human.m_HumanBoneIndex[limb.end];
        float4 r = global.m_X[end].q;
        if (const Axes* axes = AxesOf(*human.m_Skeleton, end))
            r = quatNormalize(quatMul(r, axes->m_PostQ));
        return middle - quatMulVec(r, float3(0, 1, 0)) * (0.25f * human.m_Scale);
    }
}
}
