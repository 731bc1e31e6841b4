// The player started on the sample bundle as main starts it (no test doubles) loads the sample's
// animator controller and rig with the scene's shared assets: the controller's clip list names the
// sample clip, and its wake linked the clip as a dependency so that the clip's changes reach it. The
// engine starts once per process, so this runs in its own executable.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/ControllerConstant.h"

namespace
{
    Object* FindNamed(const TypeRecord* type, const char* name)
    {
        std::vector<Object*> objects;
        Object::CollectObjectsOfType(type, objects, false);
        for (Object* object : objects)
            if (std::strcmp(object->GetName(), name) == 0)
                return object;
        return nullptr;
    }
}

TEST(SampleAnimationTest, ThePlayerLoadsTheSampleControllerLinkedToItsClipAndTheSampleRig)
{
    WiredPlayer player(VELTO_SAMPLE_BUNDLE);
    ASSERT_TRUE(player.LaunchAndRunOneFrame());

    auto* controller = static_cast<jorvane::AnimatorController*>(FindNamed(TYPEOF(AnimatorController), "SampleController"));
    auto* clip = static_cast<jorvane::AnimationClip*>(FindNamed(TYPEOF(AnimationClip), "SampleSpin"));
    ASSERT_NE(nullptr, controller) << "the scene's shared assets did not load the sample controller";
    ASSERT_NE(nullptr, clip);
    ASSERT_NE(nullptr, controller->GetControllerConstant(false)) << "the loaded constant passed its checks";
    EXPECT_EQ(2u, controller->GetControllerConstant(false)->m_StateMachineArray[0]->m_StateConstantCount);
    ASSERT_EQ(1u, controller->GetAnimationClips().size());
    EXPECT_EQ(clip, controller->GetAnimationClips()[0].Resolve());
    ASSERT_EQ(1u, controller->GetDependencies().size()) << "waking linked the clip";
    EXPECT_EQ(clip, controller->GetDependencies().GetPartnerOwner(0));

    auto* rig = static_cast<jorvane::Avatar*>(FindNamed(TYPEOF(Avatar), "SampleRig"));
    ASSERT_NE(nullptr, rig);
    ASSERT_NE(nullptr, rig->GetAvatarConstant());
    EXPECT_EQ(3u, rig->GetAvatarConstant()->GetAvatarNodeCount());

    EXPECT_TRUE(player.Terminate());
}
