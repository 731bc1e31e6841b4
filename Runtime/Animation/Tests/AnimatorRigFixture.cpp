/*
 * Builds a human avatar, one Transform for each of its nodes and two clips, and deletes the avatar
 * and clips at the end. Bone lookups go through the avatar's bone index, which serves for both the
 * Transforms and the default pose.
 */
#include "Runtime/Animation/Tests/AnimatorRigFixture.h"

#include "Testing/AnimationWriter/HumanRigWriter.h"

using namespace jorvane;

AnimatorRigFixture::AnimatorRigFixture()
{
    avatar = CreateObjectOfType<Avatar>();
    avatar->SetName("HumanRig");
    for (const animationwriter::HumanRigNode& node : animationwriter::FillHumanRigAvatar(*avatar))
    {
        // The parent is looked up among the Transforms already made, so the writer must list
        // parents before children; a negative parent marks a root.
        Transform& transform = scene.Add(node.name.c_str(), node.parent < 0 ? nullptr : nodes[size_t(node.parent)]);
        transform.SetLocalPosition(Vector3f(node.localPosition.x, node.localPosition.y, node.localPosition.z));
        nodes.push_back(&transform);
    }
    spineClip = CreateObjectOfType<AnimationClip>();
    animationwriter::FillRigSpineBend(*spineClip);
    walkClip = CreateObjectOfType<AnimationClip>();
    animationwriter::FillRigWalk(*walkClip);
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
