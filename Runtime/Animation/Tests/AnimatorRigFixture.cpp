#include "Runtime/Animation/Tests/AnimatorRigFixture.h"

#include <string>

#include "Runtime/Animation/AvatarRuntime.h"
#include "Runtime/Animation/Kernels/HumanTables.h"
#include "Testing/AnimationWriter/AnimationClipWriter.h"
#include "Testing/AnimationWriter/AvatarWriter.h"
#include "Testing/AnimationWriter/ControllerConstantWriter.h"
#include "Testing/AnimationWriter/HumanRigWriter.h"
#include "Testing/AnimationWriter/ValueClipWriter.h"

using namespace jorvane;

namespace
{
    // The curve slot of "Spine Front-Back" and the first of the root's (RootT.x, .y, .z).
    constexpr int kRigSpineSlot = 42;
    constexpr int kRigRootSlot = 7;

    // Node names: the rig root, the bones by their human names, the fingers by hand and place.
    std::vector<std::string> RigNodeNames(const Human& human)
    {
        std::vector<std::string> names(human.m_Skeleton->m_Count);
        names[0] = "HumanRig";
        for (int bone = 0; bone < human::kLastBone; ++bone)
            if (human.m_HumanBoneIndex[bone] >= 0)
                names[size_t(human.m_HumanBoneIndex[bone])] = human::BoneName(bone);
        const Hand* hands[2] = {human.m_LeftHand.Get(), human.m_RightHand.Get()};
        for (int side = 0; side < 2; ++side)
            if (hands[side] != nullptr)
                for (int i = 0; i < kHandBoneCount; ++i)
                    if (hands[side]->m_HandBoneIndex[i] >= 0)
                        names[size_t(hands[side]->m_HandBoneIndex[i])] = (side == 0 ? "LeftFinger" : "RightFinger") + std::to_string(i);
        return names;
    }

    AnimationClip* RigClip(const char* name)
    {
        AnimationClip* clip = CreateObjectOfType<AnimationClip>();
        clip->SetName(name);
        return clip;
    }
}

AnimatorRigFixture::AnimatorRigFixture()
{
    avatar = CreateObjectOfType<Avatar>();
    avatar->SetName("HumanRig");
    memory::ChainedAllocator& allocator = avatar->GetAvatarAllocator();
    const animationwriter::HumanRig rig = animationwriter::BuildHumanRig(allocator);
    Human& human = *rig.human;
    Skeleton& skeleton = *human.m_Skeleton;
    const SkeletonPose& pose = *human.m_SkeletonPose;

    // The human skeleton is the avatar skeleton: its ids become the nodes' paths below the root.
    const std::vector<std::string> names = RigNodeNames(human);
    std::vector<std::string> paths(names.size());
    uint32_t* nameIDs = static_cast<uint32_t*>(allocator.Allocate(names.size() * sizeof(uint32_t), 4));
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
    {
        const int32_t parent = skeleton.m_Node[i].m_ParentId;
        paths[i] = parent < 0 ? std::string() : parent == 0 ? names[i] : paths[size_t(parent)] + "/" + names[i];
        skeleton.m_ID[i] = animationwriter::NameID(paths[i].c_str());
        nameIDs[i] = animationwriter::NameID(names[i].c_str());
        avatar->GetNameTable()[skeleton.m_ID[i]] = paths[i].c_str();
        avatar->GetNameTable()[nameIDs[i]] = names[i].c_str();
    }
    AvatarConstant* constant = CreateAvatarConstant(&skeleton, human.m_SkeletonPose.Get(), human.m_SkeletonPose.Get(), &human, nullptr, -1, xform(), allocator);
    constant->m_SkeletonNameIDCount = skeleton.m_Count;
    constant->m_SkeletonNameIDArray = nameIDs;
    avatar->SetAvatarConstant(constant, animationwriter::StreamedConstantSize(*constant, allocator));

    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
    {
        const int32_t parent = skeleton.m_Node[i].m_ParentId;
        Transform& transform = scene.Add(names[i].c_str(), parent < 0 ? nullptr : nodes[size_t(parent)]);
        const float3& t = pose.m_X[i].t;
        transform.SetLocalPosition(Vector3f(t.x, t.y, t.z));
        nodes.push_back(&transform);
    }

    spineClip = RigClip("RigSpineBend");
    animationwriter::SlotClip spine;
    spine.slots = {kRigSpineSlot};
    spine.start = {1.0f};
    spine.stop = {1.0f};
    spine.loop = true;
    spineClip->SetMuscleConstant(animationwriter::BuildSlotClip(spineClip->GetClipAllocator(), spine), uint32_t(sizeof(ClipMuscleConstant)));
    spineClip->AwakeAfterLoad(kDidLoadFromDisk);

    // RootT (0, 1, t): streamed, rising 1 per second in z; "Spine Front-Back" a constant 0, which
    // makes the clip a human one in a neutral pose.
    walkClip = RigClip("RigWalk");
    animationwriter::MuscleClipDescription walk;
    walk.streamedCurveCount = 3;
    walk.streamedWords = animationwriter::LinearStreamWords({0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
    walk.constants = {0.0f};
    walk.deltas = {ValueDelta{0.0f, 0.0f}, ValueDelta{1.0f, 1.0f}, ValueDelta{0.0f, 1.0f}, ValueDelta{0.0f, 0.0f}};
    walk.indices = {{kRigRootSlot, 0}, {kRigRootSlot + 1, 1}, {kRigRootSlot + 2, 2}, {kRigSpineSlot, 3}};
    walk.loopTime = true;
    walk.averageSpeed = float3(0, 0, 1);
    animationwriter::SetMuscleConstant(*walkClip, walk);
    walkClip->AwakeAfterLoad(kDidLoadFromDisk);
}

AnimatorRigFixture::~AnimatorRigFixture()
{
    DeleteEngineObject(walkClip);
    DeleteEngineObject(spineClip);
    DeleteEngineObject(avatar);
}

Transform& AnimatorRigFixture::Bone(int bone) const { return *nodes[size_t(avatar->GetAvatarConstant()->m_Human->m_HumanBoneIndex[bone])]; }

const xform& AnimatorRigFixture::DefaultLocal(int bone) const
{
    const Human& human = *avatar->GetAvatarConstant()->m_Human;
    return human.m_SkeletonPose->m_X[human.m_HumanBoneIndex[bone]];
}
