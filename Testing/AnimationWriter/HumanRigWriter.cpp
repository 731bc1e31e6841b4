/*
 * Turns a table of T-pose bone positions into a human skeleton with its poses and hands, wraps the
 * same rig as an avatar asset, and builds clips that fit it. BuildHumanRig first gathers parents,
 * positions and lengths in parallel vectors and allocates the blobs once the node count is known.
 * FillHumanRigAvatar runs it in the avatar's own allocator and then replaces the node ids with
 * path ids. Parents come before their children in the node order, and the path building relies on
 * that. The pointers handed back point into the allocator passed in, so they last no longer than
 * its memory.
 */
#include "Testing/AnimationWriter/HumanRigWriter.h"

#include <cmath>
#include <new>

#include "Runtime/Animation/BlobTransfer.h"
#include "Runtime/Animation/Kernels/HumanBody.h"
#include "Runtime/Animation/Kernels/HumanTables.h"
#include "Runtime/Animation/AvatarRuntime.h"
#include "Testing/AnimationWriter/AnimationClipWriter.h"
#include "Testing/AnimationWriter/AvatarWriter.h"
#include "Testing/AnimationWriter/ControllerConstantWriter.h"
#include "Testing/AnimationWriter/ValueClipWriter.h"

using namespace jorvane;

namespace animationwriter
{
    namespace
    {
        // Each bone's T-pose position and joint length.
        struct BoneRow
        {
            // In the figure's space, not relative to the parent bone; BuildHumanRig does the
            // subtraction.
            float x, y, z;
            float length;
        };
        // Rows are indexed by human bone number, the same number that goes to HumanBoneParent and
        // into m_HumanBoneIndex, so a row out of order would give a bone another one's place and
        // length.
        const BoneRow kBones[kHumanBoneCount] = {
            {0, 1.0f, 0, 0.1f},       // Hips
            {-0.1f, 0.95f, 0, 0.45f},  {0.1f, 0.95f, 0, 0.45f},  // upper legs
            {-0.1f, 0.5f, 0, 0.42f},   {0.1f, 0.5f, 0, 0.42f},   // lower legs
            {-0.1f, 0.08f, 0, 0.1f},   {0.1f, 0.08f, 0, 0.1f},   // feet
            {0, 1.1f, 0, 0.15f},      {0, 1.25f, 0, 0.15f},      {0, 1.4f, 0, 0.1f},  // spine, chest, upper chest
            {0, 1.5f, 0, 0.1f},       {0, 1.6f, 0, 0.2f},        // neck, head
            {-0.05f, 1.4f, 0, 0.12f},  {0.05f, 1.4f, 0, 0.12f},  // shoulders
            {-0.17f, 1.4f, 0, 0.28f},  {0.17f, 1.4f, 0, 0.28f},  // upper arms
            {-0.45f, 1.4f, 0, 0.25f},  {0.45f, 1.4f, 0, 0.25f},  // lower arms
            {-0.7f, 1.4f, 0, 0.08f},   {0.7f, 1.4f, 0, 0.08f},   // hands
            {-0.1f, 0.03f, 0.12f, 0.05f}, {0.1f, 0.03f, 0.12f, 0.05f},  // toes
            {-0.03f, 1.68f, 0.08f, 0.02f}, {0.03f, 1.68f, 0.08f, 0.02f},  // eyes
            {0, 1.58f, 0.05f, 0.05f}, // jaw
        };

        void SetAxes(Axes& axes, float length)
        {
            // Starts from the defaults, so that the fields not set below don't depend on what the
            // slot held before.
            axes = Axes();
            // In radians: 90 degrees either way.
            const float half = 1.5707964f;
            axes.m_Limit.m_Min = float3(-half, -half, -half);
            axes.m_Limit.m_Max = float3(half, half, half);
            axes.m_Length = length;
            axes.m_Type = 1;
        }

        // The curve slot of "Spine Front-Back" and the first of the root's (RootT.x, .y, .z).
        constexpr int kRigSpineSlot = 42;
        // FillRigWalk counts up from here: slots 7, 8 and 9 are x, y and z.
        constexpr int kRigRootSlot = 7;

        // Node names: the rig root, the bones by their human names, the fingers by hand and place.
        std::vector<std::string> RigNodeNames(const Human& human)
        {
            // One name per node, indexed by node; a node that no bone or finger claims would keep
            // an empty name.
            std::vector<std::string> names(human.m_Skeleton->m_Count);
            names[0] = "HumanRig";
            for (int bone = 0; bone < human::kLastBone; ++bone)
                if (human.m_HumanBoneIndex[bone] >= 0)
                    names[size_t(human.m_HumanBoneIndex[bone])] = human::BoneName(bone);
            // Null for a human built without hands, whose finger names are then skipped.
            const Hand* hands[2] = {human.m_LeftHand.Get(), human.m_RightHand.Get()};
            for (int side = 0; side < 2; ++side)
                if (hands[side] != nullptr)
                    for (int i = 0; i < kHandBoneCount; ++i)
                        if (hands[side]->m_HandBoneIndex[i] >= 0)
                            names[size_t(hands[side]->m_HandBoneIndex[i])] = (side == 0 ? "LeftFinger" : "RightFinger") + std::to_string(i);
            return names;
        }
    }

    float3 HumanBonePosition(int bone) { return float3(kBones[bone].x, kBones[bone].y, kBones[bone].z); }

    HumanRig BuildHumanRig(memory::Allocator& allocator, const HumanRigOptions& options)
    {
        // Only the chest and the upper chest can be left out; the other bones are present whatever
        // the options say.
        bool present[kHumanBoneCount];
        for (bool& p : present)
            p = true;
        present[human::kChest] = options.chest;
        present[human::kUpperChest] = options.upperChest;

        // Nodes: the root, the present bones in bone order, then the fingers (left, then right).
        std::vector<int32_t> parents{-1};
        std::vector<float3> positions{float3(0, 0, 0)};
        std::vector<float> lengths{1.0f};
        int32_t boneNode[kHumanBoneCount];
        for (int b = 0; b < kHumanBoneCount; ++b)
        {
            // Stays -1 for an absent bone and is copied like that into m_HumanBoneIndex, where
            // readers test for it.
            boneNode[b] = -1;
            if (!present[b])
                continue;
            int parentBone = human::HumanBoneParent(b);
            // An absent parent is climbed over, so its children hang on the nearest present
            // ancestor. Without an upper chest, for example, what would hang on it moves to the
            // chest, or further up when that is missing too.
            while (parentBone >= 0 && !present[parentBone])
                parentBone = human::HumanBoneParent(parentBone);
            // Taken before the push, so it is the index the new entry is about to get: the hips,
            // bone 0, become node 1 because the root already holds node 0.
            boneNode[b] = int32_t(parents.size());
            // Reads the parent's node number, so a parent must have a lower bone number than its
            // children. A bone without a parent goes under the root.
            parents.push_back(parentBone < 0 ? 0 : boneNode[parentBone]);
            positions.push_back(HumanBonePosition(b));
            lengths.push_back(kBones[b].length);
        }
        // Written and read only when options.hands is set; otherwise it holds nothing usable.
        int32_t fingerNodes[2][kHandBoneCount];
        if (options.hands)
            for (int side = 0; side < 2; ++side)
            {
                const int handBone = side == 0 ? human::kLeftHand : human::kRightHand;
                const float sign = side == 0 ? -1.0f : 1.0f;
                const float3 hand = HumanBonePosition(handBone);
                for (int f = 0; f < human::kFingerCount; ++f)
                    for (int j = 0; j < human::kPhalanxCount; ++j)
                    {
                        // Three joints to a finger, so index 4 is the second joint of the second
                        // finger. RigNodeNames uses the same index in the finger's name.
                        fingerNodes[side][f * 3 + j] = int32_t(parents.size());
                        // The first joint hangs on the hand, each later one on the node pushed
                        // just before it; the size is read before this push grows the vector.
                        parents.push_back(j == 0 ? boneNode[handBone] : int32_t(parents.size()) - 1);
                        // Fingers run outwards from the hand and lie side by side in z. On the
                        // left, with the hand at x -0.7, the joints of a finger sit at -0.78,
                        // -0.81 and -0.84.
                        positions.push_back(float3(hand.x + sign * (0.08f + 0.03f * float(j)), hand.y, 0.04f - 0.02f * float(f)));
                        lengths.push_back(0.03f);
                    }
            }

        const uint32_t count = uint32_t(parents.size());
        // One set of axes for each node but the root: 56 nodes with every option on, hence 55
        // sets.
        Skeleton* skeleton = NewSkeleton(count, count - 1, allocator);
        SkeletonPose* pose = NewSkeletonPose(count, allocator);
        for (uint32_t i = 0; i < count; ++i)
        {
            skeleton->m_Node[i].m_ParentId = parents[i];
            // Unique placeholder ids; FillHumanRigAvatar overwrites them with the ids of the
            // paths.
            skeleton->m_ID[i] = 1000u + i;
            if (i != 0)
            {
                // Shifted by one because the root has no axes: node 1 uses entry 0.
                skeleton->m_Node[i].m_AxesId = int32_t(i - 1);
                SetAxes(skeleton->m_AxesArray[i - 1], lengths[i]);
                const float3& p = positions[parents[i]];
                // A plain difference gives the local offset because the T-pose turns no joint. The
                // left lower leg, at y 0.5 under an upper leg at 0.95, gets (0, -0.45, 0).
                pose->m_X[i].t = float3(positions[i].x - p.x, positions[i].y - p.y, positions[i].z - p.z);
            }
        }

        HumanRig rig;
        Human* h = NewBlobObject<Human>(&allocator, 16);
        h->m_Skeleton = skeleton;
        h->m_SkeletonPose = pose;
        for (int b = 0; b < kHumanBoneCount; ++b)
            h->m_HumanBoneIndex[b] = boneNode[b];
        if (options.hands)
        {
            // Allocated only on request; without hands the pointers and flags of the human keep
            // their defaults.
            Hand* hands[2] = {NewBlobObject<Hand>(&allocator, 16), NewBlobObject<Hand>(&allocator, 16)};
            for (int side = 0; side < 2; ++side)
                for (int i = 0; i < kHandBoneCount; ++i)
                    hands[side]->m_HandBoneIndex[i] = fingerNodes[side][i];
            h->m_LeftHand = hands[0];
            h->m_RightHand = hands[1];
            h->m_HasLeftHand = h->m_HasRightHand = true;
        }
        rig.human = h;
        rig.local = NewSkeletonPose(count, allocator);
        rig.global = NewSkeletonPose(count, allocator);
        rig.workspace = NewSkeletonPose(count, allocator);
        // Only the local pose starts out filled. It is a copy, so posing the rig leaves the
        // human's default pose as it was; global and workspace must be computed before they are
        // read.
        CopyPose(*pose, *rig.local);
        return rig;
    }

    std::vector<HumanRigNode> FillHumanRigAvatar(Avatar& avatar)
    {
        // Building straight into the avatar's allocator ties the rig's memory to the avatar that
        // refers to it.
        memory::ChainedAllocator& allocator = avatar.GetAvatarAllocator();
        const HumanRig rig = BuildHumanRig(allocator);
        Human& human = *rig.human;
        Skeleton& skeleton = *human.m_Skeleton;
        const SkeletonPose& pose = *human.m_SkeletonPose;

        // The human skeleton is the avatar skeleton: its ids become the nodes' paths below the root.
        const std::vector<std::string> names = RigNodeNames(human);
        std::vector<std::string> paths(names.size());
        std::vector<HumanRigNode> nodes(names.size());
        uint32_t* nameIDs = static_cast<uint32_t*>(allocator.Allocate(names.size() * sizeof(uint32_t), 4));
        // One pass is enough: a node's parent has a lower index, so its path is already there to
        // be extended.
        for (uint32_t i = 0; i < skeleton.m_Count; ++i)
        {
            const int32_t parent = skeleton.m_Node[i].m_ParentId;
            // The root's own name never appears in a path: its children start with their bare
            // names, and a finger's second joint ends in "LeftFinger0/LeftFinger1".
            paths[i] = parent < 0 ? std::string() : parent == 0 ? names[i] : paths[size_t(parent)] + "/" + names[i];
            // Two ids per node: the skeleton gets the id of the full path, nameIDs that of the
            // last name alone. Both go into the name table, so either can be turned back into
            // text.
            skeleton.m_ID[i] = NameID(paths[i].c_str());
            nameIDs[i] = NameID(names[i].c_str());
            avatar.GetNameTable()[skeleton.m_ID[i]] = paths[i].c_str();
            avatar.GetNameTable()[nameIDs[i]] = names[i].c_str();
            nodes[i] = HumanRigNode{names[i], parent, pose.m_X[i].t};
        }
        // The skeleton and the default pose are passed as the avatar's own and reach it again
        // through the human; they are shared, not duplicated.
        AvatarConstant* constant = CreateAvatarConstant(&skeleton, human.m_SkeletonPose.Get(), human.m_SkeletonPose.Get(), &human, nullptr, -1, xform(), allocator);
        constant->m_SkeletonNameIDCount = skeleton.m_Count;
        constant->m_SkeletonNameIDArray = nameIDs;
        // The size is measured last, when the name ids are attached and the constant is complete.
        avatar.SetAvatarConstant(constant, StreamedConstantSize(*constant, allocator));
        return nodes;
    }

    void FillRigSpineBend(AnimationClip& clip)
    {
        clip.SetName("RigSpineBend");
        SlotClip spine;
        spine.slots = {kRigSpineSlot};
        // Start and stop are equal, so nothing changes over a loop. Both must be given, since
        // BuildSlotClip takes a missing value as 0.
        spine.start = {1.0f};
        spine.stop = {1.0f};
        spine.loop = true;
        clip.SetMuscleConstant(BuildSlotClip(clip.GetClipAllocator(), spine), uint32_t(sizeof(ClipMuscleConstant)));
        clip.AwakeAfterLoad(kDidLoadFromDisk);
    }

    void FillRigWalk(AnimationClip& clip)
    {
        // RootT streamed, rising 1 per second in z; "Spine Front-Back" a constant 0, which makes the
        // clip a human one.
        clip.SetName("RigWalk");
        MuscleClipDescription walk;
        walk.streamedCurveCount = 3;
        // Start values, then slopes per second: at 0.5 s the root is at (0, 1, 0.5).
        walk.streamedWords = LinearStreamWords({0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
        walk.constants = {0.0f};
        // Start and stop of each value in value array order: the three streamed curves, then the
        // constant. Only z differs, going from 0 to 1.
        walk.deltas = {ValueDelta{0.0f, 0.0f}, ValueDelta{1.0f, 1.0f}, ValueDelta{0.0f, 1.0f}, ValueDelta{0.0f, 0.0f}};
        // Pairs of slot and value index. The constant comes after the streamed curves, so the
        // spine reads value 3.
        walk.indices = {{kRigRootSlot, 0}, {kRigRootSlot + 1, 1}, {kRigRootSlot + 2, 2}, {kRigSpineSlot, 3}};
        walk.loopTime = true;
        // Has to agree with the z slope above.
        walk.averageSpeed = float3(0, 0, 1);
        SetMuscleConstant(clip, walk);
        clip.AwakeAfterLoad(kDidLoadFromDisk);
    }

    std::pair<Skeleton*, SkeletonPose*> BuildChain(memory::Allocator& allocator, uint32_t count)
    {
        // No axes at all, which makes this a generic skeleton rather than a human one.
        Skeleton* skeleton = NewSkeleton(count, 0, allocator);
        SkeletonPose* pose = NewSkeletonPose(count, allocator);
        for (uint32_t i = 0; i < count; ++i)
        {
            // Gives -1, no parent, for node 0.
            skeleton->m_Node[i].m_ParentId = int32_t(i) - 1;
            skeleton->m_ID[i] = i;
            // Angles run from 0 to 0.3 radians. The cycles of 7, 3, 2 and 5 used in this loop
            // share no factor, so a pose repeats only after 210 nodes.
            const float a = 0.05f * float(i % 7), s = std::sin(a * 0.5f), c = std::cos(a * 0.5f);
            xform& x = pose->m_X[i];
            x.t = float3(0.01f * float(i % 3), 0.1f, 0.02f);
            // Both forms are unit quaternions: even nodes turn about x, odd ones about (0, 0.6,
            // 0.8), whose length is 1.
            x.q = i % 2 == 0 ? float4(s, 0, 0, c) : float4(0, s * 0.6f, s * 0.8f, c);
            const float scale = 1.0f + 0.001f * float(i % 5);
            x.s = float3(scale, scale, scale);
        }
        return {skeleton, pose};
    }

    ClipMuscleConstant* BuildSlotClip(memory::ChainedAllocator& allocator, const SlotClip& clip)
    {
        MuscleClipDescription description;
        for (size_t i = 0; i < clip.slots.size(); ++i)
        {
            description.constants.push_back(i < clip.start.size() ? clip.start[i] : 0.0f);
            // The constant curve holds the start value; the stop value lives only in the delta.
            // Lists shorter than the slots are filled up with 0.
            description.deltas.push_back(ValueDelta{i < clip.start.size() ? clip.start[i] : 0.0f, i < clip.stop.size() ? clip.stop[i] : 0.0f});
            description.indices.push_back({clip.slots[i], int32_t(i)});
        }
        description.stopTime = clip.stopTime;
        description.loopTime = clip.loop;
        description.loopBlend = clip.loopBlend;
        return BuildMuscleConstant(allocator, description).first;
    }
}
