#pragma once
// The kernels' human rig as an Animator sees it: the avatar, "RigSpineBend" and "RigWalk" of
// animationwriter::FillHumanRigAvatar, FillRigSpineBend and FillRigWalk (HumanRigWriter.h), and a
// Transform hierarchy of the avatar's nodes at their T-pose places. The objects are destroyed with the
// fixture.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"

class AnimatorRigFixture
{
public:
    AnimatorRigFixture();
    ~AnimatorRigFixture();
    AnimatorRigFixture(const AnimatorRigFixture&) = delete;
    AnimatorRigFixture& operator=(const AnimatorRigFixture&) = delete;

    // The game object to put the Animator on: "HumanRig", at the origin, the avatar's root (node 0).
    GameObject& Root() const { return nodes[0]->GetGameObject(); }
    // The Transform of a human bone (jorvane::human::Bone).
    Transform& Bone(int bone) const;
    // The rig's T-pose local transform of a bone.
    const jorvane::xform& DefaultLocal(int bone) const;

    Scene scene;
    // One Transform per avatar skeleton node, in node order.
    std::vector<Transform*> nodes;
    jorvane::Avatar* avatar = nullptr;
    jorvane::AnimationClip* spineClip = nullptr;
    jorvane::AnimationClip* walkClip = nullptr;
};
