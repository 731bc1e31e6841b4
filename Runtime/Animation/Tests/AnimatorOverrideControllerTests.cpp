/*
 * Checks how an override controller answers for a base controller while swapping some of its
 * clips, and when it rebuilds its clip bindings. A double installed in the animation services logs
 * the clip ids of each bindings request, so a test can tell a rebuild from a reuse. The fixture
 * wakes a base over walk and run and leaves the override controller unwoken, so a test adds its
 * pairs first and then wakes or queries it. The log is a static that outlives each test, so the
 * fixture clears it before and after its set-up.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationServices.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Testing/AnimationWriter/AnimatorControllerWriter.h"
#include "Testing/AnimationWriter/ControllerConstantWriter.h"
#include "Testing/Harness/ScopedServices.h"

using namespace jorvane;
using animationwriter::NameID;

namespace
{
    typedef ScopedServices<AnimationServices, GetAnimationServices, InstallAnimationServices> ScopedAnimationServices;

    // The binding builder's double: each call's clip ids.
    std::vector<std::vector<int32_t>>& BindingCalls()
    {
        static std::vector<std::vector<int32_t>> calls;
        return calls;
    }
    AnimationSetBindings* CreateBindingsDouble(const dynamic_array<PPtr<AnimationClip>>& clips, memory::Allocator& allocator)
    {
        std::vector<int32_t> ids;
        for (const PPtr<AnimationClip>& clip : clips)
            ids.push_back(clip.GetInstanceID());
        BindingCalls().push_back(ids);
        // Raw storage with no object constructed in it: enough for tests that only compare the
        // pointer with null, but its contents must not be read.
        return static_cast<AnimationSetBindings*>(allocator.Allocate(64, 8));
    }
    AnimationServices BindingServices()
    {
        BindingCalls().clear();
        AnimationServices services;
        services.createAnimationSetBindings = &CreateBindingsDouble;
        return services;
    }

    std::vector<int32_t> IDs(const dynamic_array<PPtr<AnimationClip>>& clips)
    {
        std::vector<int32_t> ids;
        for (const PPtr<AnimationClip>& clip : clips)
            ids.push_back(clip.GetInstanceID());
        return ids;
    }

    // The "Player" controller over two clips with an override controller over it.
    struct OverrideFixture : public ::testing::Test
    {
        // The scope is built before the body runs, so the double is already in place when the base
        // controller wakes below.
        OverrideFixture() : scope(BindingServices())
        {
            walk = CreateObjectOfType<AnimationClip>();
            run = CreateObjectOfType<AnimationClip>();
            fast = CreateObjectOfType<AnimationClip>();
            slow = CreateObjectOfType<AnimationClip>();
            base = CreateObjectOfType<AnimatorController>();
            animationwriter::FillPlayerController(*base, walk->GetInstanceID(), run->GetInstanceID(), 0);
            base->AwakeAfterLoad(kDidLoadFromDisk);
            overrides = CreateObjectOfType<AnimatorOverrideController>();
            overrides->GetController() = PPtr<RuntimeAnimatorController>(base);
            // Waking the base may itself log a bindings request. Clearing here lets the tests
            // count only the requests made through the override controller.
            BindingCalls().clear();
        }
        // Appends without looking for an earlier pair of the same original, so tests can set up
        // duplicates and rely on their order. A null replacement is stored as a null pointer.
        void Pair(AnimationClip* original, AnimationClip* replacement)
        {
            overrides->GetClips().push_back({PPtr<AnimationClip>(original), PPtr<AnimationClip>(replacement)});
        }

        ScopedAnimationServices scope;
        AnimationClip* walk = nullptr;
        AnimationClip* run = nullptr;
        AnimationClip* fast = nullptr;
        AnimationClip* slow = nullptr;
        AnimatorController* base = nullptr;
        AnimatorOverrideController* overrides = nullptr;
    };

    TEST_F(OverrideFixture, TheFirstPairOfAClipWinsAndANullOverrideKeepsTheBaseClip)
    {
        Pair(walk, fast);
        Pair(walk, slow);
        Pair(run, nullptr);
        overrides->AwakeAfterLoad(kDidLoadFromDisk);
        EXPECT_EQ((std::vector<int32_t>{fast->GetInstanceID(), run->GetInstanceID()}), IDs(overrides->GetAnimationClips()));
        ASSERT_EQ(1u, BindingCalls().size()) << "the wake builds the bindings over the effective clips";
        EXPECT_EQ((std::vector<int32_t>{fast->GetInstanceID(), run->GetInstanceID()}), BindingCalls()[0]);
        EXPECT_NE(nullptr, overrides->GetAnimationSetBindings());
        // The count is still one after the getter ran, so the getter handed back the bindings made
        // by the wake.
        EXPECT_EQ(1u, BindingCalls().size()) << "built once";

        // Dependencies come in the order of the original clips' ids, not in pair order, and the
        // second pair of walk adds nothing. With walk 10 and run 20 the list is fast, 0; with run
        // 10 and walk 20 it is 0, fast. Ids depend on creation, so both orders are allowed for.
        std::vector<int32_t> expected = {fast->GetInstanceID(), 0};
        if (run->GetInstanceID() < walk->GetInstanceID())
            expected = {0, fast->GetInstanceID()};
        EXPECT_EQ(expected, IDs(overrides->GetDependencyClips())) << "the null override reports 0";
        EXPECT_EQ(1u, fast->GetUsers().size()) << "the override clip is a dependency";

        // The controller's other answers come from the base controller.
        EXPECT_EQ(base->GetControllerConstant(false), overrides->GetControllerConstant(false));
        EXPECT_STREQ("Jump", overrides->StringFromID(NameID("Jump")).c_str());
        EXPECT_FALSE(overrides->IsMultiThreaded());
        EXPECT_EQ(base->GetBehaviourVectorDescription(), overrides->GetBehaviourVectorDescription());
        // Compares addresses: the getter must give the controller's own pair array, not a copy of
        // it.
        EXPECT_EQ(&overrides->GetClips(), overrides->GetClipOverrides());
    }

    TEST_F(OverrideFixture, ADeadOverrideFallsBackAndADuplicateBaseClipIsListedOnce)
    {
        AnimatorController* twice = CreateObjectOfType<AnimatorController>();
        // Both clip slots of this base name walk, so the effective list has two entries while the
        // pairs have a single original.
        animationwriter::FillPlayerController(*twice, walk->GetInstanceID(), walk->GetInstanceID(), 0);
        twice->AwakeAfterLoad(kDidLoadFromDisk);
        overrides->GetController() = PPtr<RuntimeAnimatorController>(twice);
        Pair(walk, slow);
        // Deleted after the pair was recorded, so the pair still holds the id of a clip that no
        // longer exists. The effective list then falls back to walk in both slots, while the
        // dependency list keeps the stored id.
        DeleteEngineObject(slow);
        EXPECT_EQ((std::vector<int32_t>{walk->GetInstanceID(), walk->GetInstanceID()}), IDs(overrides->GetAnimationClips()));
        const dynamic_array<PPtr<AnimationClip>> dependencies = overrides->GetDependencyClips();
        ASSERT_EQ(1u, dependencies.size());
        EXPECT_NE(0, dependencies[0].GetInstanceID()) << "the raw override id, dead or not";
    }

    TEST_F(OverrideFixture, WithoutABaseConstantTheOverridesAreDroppedAndNothingIsBuilt)
    {
        // Never filled, so this base exists but has no controller constant. Waking over it must
        // empty the pair list and make no bindings request.
        AnimatorController* empty = CreateObjectOfType<AnimatorController>();
        overrides->GetController() = PPtr<RuntimeAnimatorController>(empty);
        Pair(walk, fast);
        overrides->AwakeAfterLoad(kDidLoadFromDisk);
        EXPECT_TRUE(overrides->GetClips().empty());
        EXPECT_EQ(nullptr, overrides->GetAnimationSetBindings());
        EXPECT_TRUE(BindingCalls().empty());

        // Here there is no base at all, and each query has to give its empty answer instead of
        // following the null pointer.
        AnimatorOverrideController* orphan = CreateObjectOfType<AnimatorOverrideController>();
        EXPECT_EQ(nullptr, orphan->GetControllerConstant(true));
        EXPECT_TRUE(orphan->GetAnimationClips().empty());
        EXPECT_TRUE(orphan->GetBehaviours().empty());
        EXPECT_EQ(nullptr, orphan->GetBehaviourVectorDescription());
        EXPECT_STREQ("", orphan->StringFromID(NameID("Jump")).c_str());
        EXPECT_FALSE(orphan->IsMultiThreaded());
    }

    TEST_F(OverrideFixture, ChangesOfTheBaseOrOfAClipClearTheOverrideAndReachItsUsers)
    {
        Pair(walk, fast);
        overrides->AwakeAfterLoad(kDidLoadFromDisk);
        MotionUser* animator = CreateObjectOfType<MotionUser>();
        // Links both sides, so the animator hears what the override controller sends and its own
        // list can be checked for the unlinking at the end.
        ObjectUserList::AddMutual(overrides->GetUsers(), animator->users);

        // A changed clip and a changed base send different messages, yet the animator must receive
        // the same controller message, once, for either.
        for (Object* source : std::vector<Object*>{fast, base})
        {
            Received().clear();
            if (source == fast)
                fast->NotifyUsers(kOnDidModifyMotionMessage);
            else
                base->NotifyUsers(kOnDidModifyAnimatorControllerMessage);
            EXPECT_EQ(std::vector<std::string>{"OnDidModifyAnimatorController:" + ID(animator)}, Received()) << ID(source);
            // Cleared after the notification, so the single request counted below comes from the
            // getter. Had the change left the old bindings in place, the count would be zero.
            BindingCalls().clear();
            EXPECT_NE(nullptr, overrides->GetAnimationSetBindings()) << "rebuilt on the next use";
            EXPECT_EQ(1u, BindingCalls().size());
        }

        Received().clear();
        // The override controller outlives its base here: it must pass the change on and then
        // answer as if it had no clips.
        DeleteEngineObject(base);
        EXPECT_EQ(std::vector<std::string>{"OnDidModifyAnimatorController:" + ID(animator)}, Received()) << "deleting the base clears every Animator";
        EXPECT_TRUE(overrides->GetAnimationClips().empty());
        EXPECT_EQ(nullptr, overrides->GetAnimationSetBindings());

        Received().clear();
        DeleteEngineObject(overrides);
        EXPECT_EQ(std::vector<std::string>{"OnDidModifyAnimatorController:" + ID(animator)}, Received());
        EXPECT_EQ(0u, animator->users.size());
    }

    TEST(AnimatorOverrideController, TheTypeTreeListsTheBaseAndThePairs)
    {
        AnimatorOverrideController* controller = CreateObjectOfType<AnimatorOverrideController>();
        TypeTree tree;
        GenerateTypeTreeOf(*controller, tree);
        EXPECT_STREQ("AnimatorOverrideController", tree.Root().Type());
        // Compares names, types and order together, so a renamed, added or moved serialized field
        // fails here.
        EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"m_Name", "string"}, {"m_Controller", "PPtr<RuntimeAnimatorController>"}, {"m_Clips", "vector"}}),
                  Fields(tree.Root()));
        EXPECT_STREQ("AnimationClipOverride", tree.Root().FindChild("m_Clips.Array.data").Type());
        EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"m_OriginalClip", "PPtr<AnimationClip>"}, {"m_OverrideClip", "PPtr<AnimationClip>"}}),
                  Fields(tree.Root().FindChild("m_Clips.Array.data")));
    }
}
