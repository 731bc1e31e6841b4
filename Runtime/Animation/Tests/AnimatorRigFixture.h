#pragma once
// The kernels' human rig (Testing/AnimationWriter/HumanRigWriter.h) as an Animator sees it: a human
// Avatar asset whose avatar skeleton is the rig's human skeleton with its nodes named by their paths,
// a Transform hierarchy of the same nodes at their T-pose places, and two human clips: "RigSpineBend"
// holds "Spine Front-Back" at 1 (the spine bends by its limit, pi/2) and "RigWalk" moves the body
// forward (+z) at 1 m/s, 1 above the ground, in a neutral pose. Both clips are 1 s long and loop.
// The objects are destroyed with the fixture.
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
