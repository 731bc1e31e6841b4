// The Animator component and its animation output: the rows the output registers, the binding of
// outputs to their Animator, the stored form, culling without renderers, the Animator's own graph
// and controller playable through disabling and deactivation, the generic bindings it chooses, and
// its speed and trigger calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationServices.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationPlayableOutput.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Runtime/Utilities/CRC32.h"
#include "Testing/AnimationWriter/AnimatorControllerWriter.h"
#include "Testing/AnimationWriter/ControllerConstantWriter.h"
#include "Testing/AnimationWriter/ValueClipWriter.h"
#include "Testing/Harness/ScopedServices.h"

using namespace jorvane;
using animationwriter::NameID;

namespace
{
    // ---- The animation output ----

    TEST(AnimationPlayableOutputRows, FollowTheUpdateModeAndWhetherTheWorldPlays)
    {
        // Each update mode appears twice, once with the world playing and once without. The mode
        // matters only while the world plays: without it, all three modes fall back to the same
        // pair, kDirectorUpdate and kDirectorLateUpdate.
        struct Row
        {
            int mode;
            bool playing;
            int first;
            int second;
        };
        const Row rows[] = {
            {kAnimatorUpdateNormal, true, kDirectorUpdateAnimationBegin, kDirectorUpdateAnimationEnd},
            {kAnimatorUpdateNormal, false, kDirectorUpdate, kDirectorLateUpdate},
            {kAnimatorUpdateUnscaledTime, true, kDirectorUpdateAnimationBegin, kDirectorUpdateAnimationEnd},
            {kAnimatorUpdateUnscaledTime, false, kDirectorUpdate, kDirectorLateUpdate},
            {kAnimatorUpdateAnimatePhysics, true, kDirectorFixedUpdate, kDirectorFixedUpdatePostPhysics},
            {kAnimatorUpdateAnimatePhysics, false, kDirectorUpdate, kDirectorLateUpdate},
        };
        for (const Row& row : rows)
        {
            // Mode and flag go into the message because the loop has no trace of its own; without
            // them a failure would not tell which row it came from.
            EXPECT_EQ(row.first, AnimationPlayableOutput::FirstPassRow(row.mode, row.playing)) << row.mode << " " << row.playing;
            EXPECT_EQ(row.second, AnimationPlayableOutput::SecondPassRow(row.mode, row.playing)) << row.mode << " " << row.playing;
        }
    }

    TEST_F(AnimatorFixture, AnOutputRegistersBothPassesInTheRowsOfItsTargetsModeAndWithoutTargetAsNormal)
    {
        AnimationPlayableOutput* output = AnimationPlayableOutput::Create(OtherGraph(), "Rows");
        EXPECT_EQ(kPlayableKindAnimation, output->GetPlayableKind());
        const bool playing = IsWorldPlaying();
        // The value -1 stands for an output without a target. It has to come first, because the
        // target set in the later rounds stays on the output.
        for (int mode : {-1, int(kAnimatorUpdateAnimatePhysics), int(kAnimatorUpdateUnscaledTime)})
        {
            if (mode >= 0)
            {
                animator->SetUpdateMode(mode);
                output->SetTarget(animator);
            }
            // A fresh array for each round, so that the size of 2 counts this round's pairs and
            // not those left from the one before.
            dynamic_array<PlayableRowCallbackPair> pairs(kMemTempAlloc);
            output->AppendRowCallbacks(pairs);
            ASSERT_EQ(2u, pairs.size());
            // With no target the expectation is that of the normal mode: -1 becomes
            // kAnimatorUpdateNormal, while the other two modes are taken as they are.
            const int effective = mode >= 0 ? mode : int(kAnimatorUpdateNormal);
            EXPECT_EQ(AnimationPlayableOutput::FirstPassRow(effective, playing), pairs[0].row) << mode;
            EXPECT_EQ(AnimationPlayableOutput::SecondPassRow(effective, playing), pairs[1].row) << mode;
            EXPECT_NE(pairs[0].callback, pairs[1].callback) << "the first pass, then the second";
        }
    }

    TEST_F(AnimatorFixture, AnOutputIsBoundWhileItHasASourceAndATargetAndRefusesAnotherKind)
    {
        PlayableGraph& graph = OtherGraph();
        AnimationMixerPlayable* mixer = graph.CreatePlayable<AnimationMixerPlayable>();
        // Three output ports make port 2, chosen below, a valid one.
        mixer->SetOutputCount(3);
        AnimationPlayableOutput* output = AnimationPlayableOutput::Create(graph, "Bound");
        // A binding needs both ends, and either may come last. Here the source completes it;
        // further down the target does, when it is set again on an output that still has its
        // source.
        output->SetTarget(animator);
        EXPECT_FALSE(animator->HasBoundPlayables()) << "no source yet";
        ASSERT_TRUE(output->SetSourcePlayable(mixer));
        ASSERT_EQ(1u, animator->boundOutputs.size());
        EXPECT_TRUE(animator->boundOutputs[0].output == output->GetHandle());
        EXPECT_EQ(0, animator->boundOutputs[0].sourcePort) << "the unset port counts as 0";

        // A changed port removes the record and adds it again with the new port.
        output->SetSourceOutputPort(2);
        // The size is still 1, which shows that the old record was replaced. If the output only
        // added the new port, the Animator would hold the same output twice.
        ASSERT_EQ(1u, animator->boundOutputs.size());
        EXPECT_EQ(2, animator->boundOutputs[0].sourcePort);

        // A playable of another kind is refused and the output stays as it was.
        Playable* other = graph.CreatePlayable<Playable>(nullptr, 7);
        // The refusal is checked from both sides: the output still returns the mixer, and the
        // Animator's record still names the mixer's handle, so a refused source must not unbind
        // the old one on the way.
        EXPECT_FALSE(output->SetSourcePlayable(other));
        EXPECT_EQ(mixer, output->GetSourcePlayable());
        ASSERT_EQ(1u, animator->boundOutputs.size());
        EXPECT_TRUE(animator->boundOutputs[0].source == mixer->GetHandle());

        // The target going away unbinds the output.
        output->OnObjectDestroyed(animator);
        EXPECT_EQ(nullptr, output->GetTarget());
        EXPECT_FALSE(animator->HasBoundPlayables());
        // The source survived the loss of the target, so setting the target is enough to bind the
        // output again.
        output->SetTarget(animator);
        EXPECT_TRUE(animator->HasBoundPlayables());
        output->Destroy();
        EXPECT_FALSE(animator->HasBoundPlayables()) << "destroying the output unbinds it";
        EXPECT_EQ(nullptr, output->GetTarget());

        // An output without source is not bound and hears nothing of its Animator's deletion, yet
        // forgets the Animator.
        AnimationPlayableOutput* late = AnimationPlayableOutput::Create(graph, "Late");
        Animator* doomed = CreateObjectOfType<Animator>();
        late->SetTarget(doomed);
        // The cleanup comes before the deletion. Since the output has no source, the Animator
        // holds no record of it, and the output itself has to notice that its target is gone and
        // return null instead of the old pointer.
        doomed->CleanupBeforeDelete();
        DeleteEngineObject(doomed);
        EXPECT_EQ(nullptr, late->GetTarget());
        // Setting a source would normally complete the binding. With the target deleted it must
        // still succeed, without reaching for the Animator that is gone.
        EXPECT_TRUE(late->SetSourcePlayable(mixer));
    }

    TEST_F(AnimatorFixture, TheAnimationPlayableIsFoundThroughOtherKindsAlongThePorts)
    {
        PlayableGraph& graph = OtherGraph();
        AnimationMixerPlayable* mixer = graph.CreatePlayable<AnimationMixerPlayable>();
        Playable* passThrough = graph.CreatePlayable<Playable>(nullptr, 1);
        // Only the second of the two inputs is connected, which gives one case each for a filled
        // input (1), an empty one (0) and an index past the end (5).
        passThrough->SetInputCount(2);
        ASSERT_TRUE(graph.Connect(mixer, passThrough, 0, 1));
        // For a playable that is not an animation playable, the port number picks the input to
        // follow: port 1 leads to input 1, where the mixer hangs.
        EXPECT_EQ(mixer, Animator::FindAnimationPlayable(passThrough, 1));
        EXPECT_EQ(nullptr, Animator::FindAnimationPlayable(passThrough, 0)) << "an empty input";
        EXPECT_EQ(nullptr, Animator::FindAnimationPlayable(passThrough, 5)) << "past the inputs";
        // The search ends at the first animation playable, so the port plays no part here and 3 is
        // as good as any other.
        EXPECT_EQ(mixer, Animator::FindAnimationPlayable(mixer, 3)) << "an animation source is taken as it is";
        EXPECT_EQ(nullptr, Animator::FindAnimationPlayable(nullptr, 0));
    }

    // ---- The component ----

    // The stored form of version 2: the physics flag in place of the update mode.
    struct AtorVersion2Animator
    {
        // The value differs from the default of a new Animator, kAnimatorAlwaysAnimate, so the
        // check after loading shows that it was really read from the old data.
        int32_t cullingMode = 1;
        bool animatePhysics = true;
        bool applyRootMotion = true;
        // The type string is that of the real component, so the tree generated from this struct
        // describes an Animator and not an unrelated type.
        static const char* GetTypeString() { return "Animator"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The version recorded in the tree tells the reader that this is old data. The current
            // form carries version 3 and has m_UpdateMode where this one has m_AnimatePhysics.
            transfer.SetVersion(2);
            transfer.Transfer(cullingMode, "m_CullingMode");
            transfer.Transfer(animatePhysics, "m_AnimatePhysics");
            transfer.Transfer(applyRootMotion, "m_ApplyRootMotion");
            transfer.Align();
        }
    };

    TEST_F(AnimatorFixture, TheStoredFormRoundTripsAndVersionTwoPhysicsLoadsAsUpdateModeOne)
    {
        // These values are checked on an Animator that has read nothing yet. Stored data lacking
        // one of the fields, such as the version 2 form below, leaves it to whatever the object
        // held before.
        EXPECT_EQ(kAnimatorAlwaysAnimate, animator->GetCullingMode());
        EXPECT_TRUE(animator->GetHasTransformHierarchy());
        EXPECT_TRUE(animator->GetAllowConstantClipSamplingOptimization());
        EXPECT_FLOAT_EQ(1.0f, animator->GetSpeed());

        TypeTree tree;
        GenerateTree(*animator, tree);
        // The order counts as well as the names and types, since the comparison is of whole
        // vectors. Any field added, renamed, moved or given another type makes this fail, and
        // existing stored data then needs thought.
        const std::vector<std::pair<std::string, std::string>> expected = {
            {"m_GameObject", "PPtr<GameObject>"},
            {"m_Enabled", "UInt8"},
            {"m_Avatar", "PPtr<Avatar>"},
            {"m_Controller", "PPtr<RuntimeAnimatorController>"},
            {"m_CullingMode", "int"},
            {"m_UpdateMode", "int"},
            {"m_ApplyRootMotion", "bool"},
            {"m_LinearVelocityBlending", "bool"},
            {"m_HasTransformHierarchy", "bool"},
            {"m_AllowConstantClipSamplingOptimization", "bool"},
            {"m_KeepAnimatorControllerStateOnDisable", "bool"},
        };
        EXPECT_EQ(expected, Fields(tree.Root()));
        EXPECT_EQ(3, tree.Root().GetNode().m_Version);

        // The update mode and the keep flag are set to values other than those Reset gives, so a
        // copy that read nothing would not pass by chance.
        animator->SetUpdateMode(kAnimatorUpdateUnscaledTime);
        animator->SetKeepAnimatorControllerStateOnDisable(true);
        animator->SetLinearVelocityBlending(true);
        Animator* copy = Keep(CreateObjectOfType<Animator>());
        ReadStreamed(*copy, WriteStreamed(*animator));
        EXPECT_EQ(kAnimatorUpdateUnscaledTime, copy->GetUpdateMode());
        EXPECT_TRUE(copy->GetKeepAnimatorControllerStateOnDisable());
        EXPECT_TRUE(copy->GetLinearVelocityBlending());

        // Reset is run on the copy, after its loaded values have been checked, so the fields it
        // returns to their defaults are known to have held something else.
        copy->Reset();
        EXPECT_EQ(kAnimatorUpdateNormal, copy->GetUpdateMode());
        EXPECT_FALSE(copy->GetKeepAnimatorControllerStateOnDisable());
        EXPECT_TRUE(copy->GetLinearVelocityBlending()) << "Reset leaves the velocity blending";

        AtorVersion2Animator old;
        TypeTree oldTree;
        GenerateTree(old, oldTree);
        Animator* converted = Keep(CreateObjectOfType<Animator>());
        // The old tree goes in together with the bytes. Through it the reader learns the version
        // and matches fields by name, which the plain streamed read above has no means to do.
        ReadSafe(*converted, oldTree, WriteStreamed(old));
        EXPECT_EQ(kAnimatorUpdateAnimatePhysics, converted->GetUpdateMode());
        EXPECT_EQ(kAnimatorCullUpdateTransforms, converted->GetCullingMode());
        EXPECT_TRUE(converted->GetApplyRootMotion());
        // The cleared flag must actively set the normal mode. The Animator is first put into
        // unscaled time, so a conversion that acted only on a set flag would leave that mode
        // standing and fail here.
        old.animatePhysics = false;
        converted->SetUpdateMode(kAnimatorUpdateUnscaledTime);
        ReadSafe(*converted, oldTree, WriteStreamed(old));
        EXPECT_EQ(kAnimatorUpdateNormal, converted->GetUpdateMode());
    }

    TEST_F(AnimatorFixture, CullingWithoutRenderersKeepsOnlyAlwaysAnimateVisible)
    {
        for (int mode : {0, 1, 2})
        {
            animator->SetCullingMode(mode);
            // Visibility starts at the opposite of what is expected, so Rebind has to write it.
            // Mode 0 starts invisible and ends visible; modes 1 and 2 start visible and end
            // invisible.
            animator->visible = mode != 0;
            animator->Rebind(false);
            EXPECT_EQ(mode == 0, animator->visible) << mode;
        }

        // Invisible and culled completely: the bound playables pause, and play again when visible.
        AnimationPlayableOutput* output = ClipOutput(*animator, PositionClip(1.0f));
        Playable* source = output->GetSourcePlayable();
        // The loop has left the Animator in mode 2 and invisible, so a source bound now is paused
        // at once, without any further change of visibility.
        EXPECT_EQ(kPlayablePaused, source->GetPlayState());
        animator->SetCullingMode(kAnimatorCullUpdateTransforms);
        // The rule is applied again to a playable that is already bound and paused. The Animator
        // is still invisible, so it is the mode alone that lets the source run.
        animator->ApplyCullingToPlayables();
        EXPECT_EQ(kPlayablePlaying, source->GetPlayState()) << "culling mode 1 keeps them running";
        animator->SetCullingMode(kAnimatorCullCompletely);
        // Nothing calls ApplyCullingToPlayables from here on: the change of visibility has to
        // resume and pause the source by itself.
        animator->SetVisible(true);
        EXPECT_EQ(kPlayablePlaying, source->GetPlayState());
        animator->SetVisible(false);
        EXPECT_EQ(kPlayablePaused, source->GetPlayState());
    }

    TEST_F(AnimatorFixture, WithoutAvatarAndHierarchyItStaysUninitialized)
    {
        // A clip output is bound from the start, so a lack of clips cannot be the reason why
        // initialization fails below.
        AnimationPlayableOutput* output = ClipOutput(*animator, PositionClip(1.0f));
        animator->SetHasTransformHierarchy(false);
        animator->AwakeAfterLoad(kDidLoadFromDisk);
        EXPECT_FALSE(animator->EnsureInitialized());
        EXPECT_EQ(nullptr, animator->avatarBindSet.avatarConstant);

        // With the hierarchy a default avatar binds the clips of the output.
        animator->SetHasTransformHierarchy(true);
        // No second AwakeAfterLoad is needed. A failed EnsureInitialized leaves nothing behind
        // that stops a later call from succeeding once the conditions are met.
        ASSERT_TRUE(animator->EnsureInitialized());
        ASSERT_NE(nullptr, animator->avatarBindSet.avatarConstant);
        // No avatar asset stands behind the default avatar, so the constant belongs to the
        // Animator's bind set, which the flag records for the time when it has to be released.
        EXPECT_TRUE(animator->avatarBindSet.ownsAvatarConstant);
        EXPECT_NE(nullptr, animator->evaluationSet.releaseClipBindings) << "without a controller the bindings are built from the clips";
        EXPECT_EQ(static_cast<Object*>(animator), animator->bindingContext.animator);
        EXPECT_NE(nullptr, animator->bindingContext.valueLayout);
        EXPECT_EQ(1u, animator->clips.size());
        EXPECT_EQ(1u, animator->clipUsers.size()) << "the clip tells the Animator of its changes";
        EXPECT_TRUE(output->GetHandle() == animator->boundOutputs[0].output);
    }

    TEST_F(AnimatorFixture, SpeedIsNeverNegativeAndTriggersNeedOutputs)
    {
        // Every ordered comparison with NaN is false, so the form of the clamp matters: \"speed >
        // 0 ? speed : 0\" turns NaN into 0, while \"speed < 0 ? 0 : speed\" would let it through.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const std::pair<float, float> speeds[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {nan, 0.0f}, {2.0f, 2.0f}, {0.5f, 0.5f}};
        for (const auto& [set, expected] : speeds)
        {
            animator->SetSpeed(set);
            EXPECT_EQ(expected, animator->GetSpeed()) << set;
        }
        // The return value tells two cases apart: this flag means that no output is bound at all,
        // while 0 below means that outputs exist but none leads to a controller that could answer.
        EXPECT_EQ(kAnimatorParameterNoBoundOutput, animator->SetTrigger(NameID("Go")));
        EXPECT_EQ(kAnimatorParameterNoBoundOutput, animator->ResetTrigger(NameID("Go")));
        ClipOutput(*animator, PositionClip(1.0f));
        EXPECT_EQ(0u, animator->SetTrigger(NameID("Go"))) << "outputs bound, none with a controller";
        EXPECT_EQ(0u, AnimatorStringToHash(""));
        EXPECT_EQ(0u, AnimatorStringToHash(nullptr));
        // This is the CRC-32 of the text. Stored controllers refer to parameters and states by
        // such hashes, so the function must keep giving the same numbers.
        EXPECT_EQ(0x352441C2u, AnimatorStringToHash("abc"));
    }

    // ---- With a controller ----

    TEST_F(AnimatorFixture, TheOwnGraphRunsTheControllerAndItsOutputStaysFirst)
    {
        // This output is bound before the Animator has a graph of its own, which is what makes the
        // order checked below worth checking: by order of binding it would be first.
        AnimationPlayableOutput* other = ClipOutput(*animator, PositionClip(5.0f));
        animator->SetRuntimeAnimatorController(SampleController());
        animator->AwakeAfterLoad(kDidLoadFromDisk);

        PlayableGraph* own = animator->GetGraphHandle().Resolve();
        ASSERT_NE(nullptr, own);
        // The graph's name is the game object's name followed by \".Animator\"; the Animators
        // added to the child further down give \"A.Animator\" in the same way.
        EXPECT_EQ("Character.Animator", own->GetName());
        EXPECT_EQ(kDirectorUpdateAnimationBegin, own->GetRow());
        EXPECT_EQ(kGraphTimeScaled, own->GetTimeSource());
        PlayableOutput* ownOutput = animator->GetOutputHandle().Resolve();
        ASSERT_NE(nullptr, ownOutput);
        // The hash covers exactly these 13 characters, without the terminator. The spelling is
        // part of the output's identity: one letter more or less gives another hash.
        EXPECT_EQ(CRCDone(CRCFeed(CRCBegin(), "AnimatorOuput", 13)), ownOutput->GetNameHash());
        ASSERT_NE(nullptr, animator->GetControllerPlayable());
        EXPECT_EQ(animator->GetControllerPlayable(), ownOutput->GetSourcePlayable());
        ASSERT_EQ(2u, animator->boundOutputs.size());
        EXPECT_TRUE(animator->boundOutputs[0].output == animator->GetOutputHandle()) << "bound after the other output, yet first";
        EXPECT_TRUE(animator->boundOutputs[1].output == other->GetHandle());
        // Two outputs are bound but just one of them leads to a controller playable, so this list
        // is shorter than boundOutputs.
        ASSERT_EQ(1u, animator->controllerPlayables.size());
        EXPECT_EQ(1, animator->maxLayerCount);

        // Two outputs: the bindings are built from the clips of both.
        ASSERT_TRUE(animator->EnsureInitialized());
        // A release function is present when the Animator built the bindings itself and has to
        // free them. When they are borrowed from the controller it is null, as in the case of one
        // output below.
        EXPECT_NE(nullptr, animator->evaluationSet.releaseClipBindings);
        EXPECT_EQ(2u, animator->clips.size());

        // One output: the controller's shared bindings are borrowed.
        other->Destroy();
        // The bindings made for two outputs are dropped first, so that EnsureInitialized has to
        // choose again for the one that remains.
        animator->ClearBindings();
        ASSERT_TRUE(animator->EnsureInitialized());
        EXPECT_EQ(nullptr, animator->evaluationSet.releaseClipBindings);
        // The same pointer, not an equal copy: the set belongs to the controller and may be in use
        // by other Animators, so this Animator must not release it.
        EXPECT_EQ(animator->GetRuntimeAnimatorController()->GetAnimationSetBindings(), animator->evaluationSet.clipBindings);

        // The update mode chooses the own graph's row and clock.
        for (int mode : {int(kAnimatorUpdateAnimatePhysics), int(kAnimatorUpdateUnscaledTime)})
        {
            // Set before the Animator joins its active game object, which starts it.
            Animator* other = CreateObjectOfType<Animator>();
            other->SetUpdateMode(mode);
            other->SetRuntimeAnimatorController(animator->GetRuntimeAnimatorController());
            child->GetGameObject().AddComponentInternal(other);
            animators.push_back(other);
            other->AwakeAfterLoad(kDidLoadFromDisk);
            PlayableGraph* graph = other->GetGraphHandle().Resolve();
            ASSERT_NE(nullptr, graph);
            // Each mode changes one thing only. Physics moves the graph to the fixed update row
            // and keeps scaled time; unscaled time keeps the normal row and changes the clock.
            EXPECT_EQ(mode == kAnimatorUpdateAnimatePhysics ? kDirectorFixedUpdate : kDirectorUpdateAnimationBegin, graph->GetRow()) << mode;
            EXPECT_EQ(mode == kAnimatorUpdateUnscaledTime ? kGraphTimeUnscaled : kGraphTimeScaled, graph->GetTimeSource()) << mode;
            EXPECT_EQ("A.Animator", graph->GetName());
            // The order matters: clean up, take the Animator out of the fixture's list and the
            // game object's components, then delete it. Otherwise both would keep a pointer to a
            // deleted object. Taking the last entry is right because this Animator was the last
            // one added.
            other->CleanupBeforeDelete();
            animators.pop_back();
            child->GetGameObject().GetComponentContainerInternal().pop_back();
            DeleteEngineObject(other);
        }
    }

    TEST_F(AnimatorFixture, TriggersReachEveryControllerPlayableAndSpeedReachesThePlayback)
    {
        animator->SetRuntimeAnimatorController(SampleController());
        animator->AwakeAfterLoad(kDidLoadFromDisk);
        ASSERT_TRUE(animator->EnsureInitialized());
        // The result is a set of flags gathered over the controller playables. With a single
        // controller exactly one flag comes back: done for \"Go\", which it has, and not found for
        // \"Jump\", which it lacks.
        EXPECT_EQ(uint32_t(kParameterDone), animator->SetTrigger(NameID("Go")));
        EXPECT_EQ(uint32_t(kParameterNotFound), animator->SetTrigger(NameID("Jump")));
        EXPECT_EQ(uint32_t(kParameterDone), animator->ResetTrigger(NameID("Go")));

        // A second controller playable, of a controller without "Go", below another output.
        PlayableGraph& graph = OtherGraph();
        AnimatorControllerPlayable* second = graph.CreatePlayable<AnimatorControllerPlayable>();
        second->SetController(PlayerController());
        AnimationPlayableOutput* output = AnimationPlayableOutput::Create(graph, "Second");
        output->SetTarget(animator);
        ASSERT_TRUE(output->SetSourcePlayable(second));
        ASSERT_EQ(2u, animator->controllerPlayables.size());
        EXPECT_EQ(2, animator->maxLayerCount);
        // Both flags at once mean that the playables disagreed. \"Go\" is found by the first
        // controller only and \"Jump\" by the second only, so a call that stopped at the first
        // playable, or returned just the last answer, would fail one of the two checks.
        EXPECT_EQ(uint32_t(kParameterDone | kParameterNotFound), animator->SetTrigger(NameID("Go")));
        EXPECT_EQ(uint32_t(kParameterDone | kParameterNotFound), animator->SetTrigger(NameID("Jump")));

        ASSERT_NE(nullptr, animator->GetControllerPlayable()->GetPlaybackState());
        animator->SetSpeed(2.0f);
        // The speed arrives in the playback state at once, with no evaluation in between, and the
        // negative one below arrives already clamped to 0.
        EXPECT_EQ(2.0f, animator->GetControllerPlayable()->GetPlaybackState()->speed);
        animator->SetSpeed(-1.0f);
        EXPECT_EQ(0.0f, animator->GetControllerPlayable()->GetPlaybackState()->speed);
        animator->SetSpeed(3.0f);
        // The playback state is changed behind the Animator's back. The Animator's own value of 3
        // is the one that counts and must overwrite the 1 at the next EnsureInitialized.
        animator->GetControllerPlayable()->GetPlaybackState()->speed = 1.0f;
        ASSERT_TRUE(animator->EnsureInitialized());
        EXPECT_EQ(3.0f, animator->GetControllerPlayable()->GetPlaybackState()->speed) << "each evaluation pushes the speed again";

        // Speed 2 advances the state twice as far as speed 1.
        (void)animator->SetTrigger(NameID("Go"));
        animator->SetSpeed(1.0f);
        // This takes the machine into \"Spin\" before anything is measured, so that all three
        // readings come from the same state.
        RunController(*animator);
        AnimatorControllerPlayable& own = *animator->GetControllerPlayable();
        AnimatorStateInfo before, middle, after;
        ASSERT_TRUE(own.GetAnimatorStateInfo(0, kAnimatorCurrentState, before));
        ASSERT_EQ(int32_t(NameID("Spin")), before.nameHash);
        // The frames are stepped directly, both by 0.05, so nothing but the speed differs between
        // the two distances.
        own.UpdateControllerFrame(0.05f);
        ASSERT_TRUE(own.GetAnimatorStateInfo(0, kAnimatorCurrentState, middle));
        animator->SetSpeed(2.0f);
        own.UpdateControllerFrame(0.05f);
        ASSERT_TRUE(own.GetAnimatorStateInfo(0, kAnimatorCurrentState, after));
        // Without this check a machine that stood still would pass the next one, since twice zero
        // is zero.
        EXPECT_GT(middle.normalizedTime, before.normalizedTime);
        // In a state one second long, for example, the first step would add 0.05 and the second
        // 0.1. The tolerance covers float rounding.
        EXPECT_NEAR(2.0f * (middle.normalizedTime - before.normalizedTime), after.normalizedTime - middle.normalizedTime, 1e-4f);
    }

    TEST_F(AnimatorFixture, DisablingKeepsTheMachinesStateAndDeactivationRestartsItUnlessKept)
    {
        animator->SetRuntimeAnimatorController(SampleController());
        animator->AwakeAfterLoad(kDidLoadFromDisk);
        ASSERT_TRUE(animator->EnsureInitialized());
        AnimatorControllerPlayable* first = animator->GetControllerPlayable();
        ASSERT_NE(nullptr, first);
        (void)animator->SetTrigger(NameID("Go"));
        RunController(*animator);
        // The machine has to be away from \"Idle\", where it starts, or a restart could not be
        // told from a kept state.
        ASSERT_EQ(NameID("Spin"), CurrentState(*animator));

        animator->SetEnabled(false);
        animator->SetEnabled(true);
        // The same playable, so disabling neither destroyed nor rebuilt it; a new one brought to
        // the same state would not do.
        EXPECT_EQ(first, animator->GetControllerPlayable());
        EXPECT_EQ(NameID("Spin"), CurrentState(*animator)) << "disable and enable keep the state";

        GameObject& gameObject = root->GetGameObject();
        gameObject.SetActive(false);
        EXPECT_FALSE(animator->IsInitialized());
        // Deactivation does more than reset the machine: the controller playable is gone until the
        // game object is active again.
        EXPECT_EQ(nullptr, animator->GetControllerPlayable());
        gameObject.SetActive(true);
        ASSERT_TRUE(animator->EnsureInitialized());
        ASSERT_NE(nullptr, animator->GetControllerPlayable());
        // No trigger is set after the reactivation, so \"Idle\" also shows that the \"Go\" given
        // to the old machine was not carried over.
        RunController(*animator);
        EXPECT_EQ(NameID("Idle"), CurrentState(*animator)) << "deactivation restarts the machine";

        animator->SetKeepAnimatorControllerStateOnDisable(true);
        (void)animator->SetTrigger(NameID("Go"));
        RunController(*animator);
        ASSERT_EQ(NameID("Spin"), CurrentState(*animator));
        AnimatorControllerPlayable* kept = animator->GetControllerPlayable();
        gameObject.SetActive(false);
        // Checked while the game object is still inactive, so the playable must survive the
        // deactivation itself and not be made again on return.
        EXPECT_EQ(kept, animator->GetControllerPlayable());
        gameObject.SetActive(true);
        ASSERT_TRUE(animator->EnsureInitialized());
        EXPECT_EQ(kept, animator->GetControllerPlayable());
        EXPECT_EQ(NameID("Spin"), CurrentState(*animator)) << "the keep flag keeps the state";
    }

    TEST_F(AnimatorFixture, DeletingTheBaseControllerClearsEveryAnimatorOfItsOverrides)
    {
        AnimatorController* base = SampleController();
        AnimatorOverrideController* overrides = CreateObjectOfType<AnimatorOverrideController>();
        // The base is set before AwakeAfterLoad, so the override controller already knows it when
        // its load step runs.
        overrides->GetController() = PPtr<RuntimeAnimatorController>(base);
        overrides->AwakeAfterLoad(kDidLoadFromDisk);
        Keep(overrides);
        Animator* second = AddAnimator(*child);
        for (Animator* a : {animator, second})
        {
            a->SetRuntimeAnimatorController(overrides);
            a->AwakeAfterLoad(kDidLoadFromDisk);
            // Both Animators are fully set up first, so the checks at the end find something that
            // was really cleared.
            ASSERT_TRUE(a->EnsureInitialized());
            ASSERT_NE(nullptr, a->GetControllerPlayable());
        }
        // The base is deleted here by hand, so it must leave the fixture's list first, or the list
        // would keep a pointer to a deleted object.
        assets.erase(std::find(assets.begin(), assets.end(), base));
        base->CleanupBeforeDelete();
        DeleteEngineObject(base);
        for (Animator* a : {animator, second})
        {
            // The Animators refer to the override controller, which still exists. The loss of the
            // base therefore has to travel through it to each of them.
            EXPECT_FALSE(a->IsInitialized());
            EXPECT_EQ(nullptr, a->GetControllerPlayable());
        }
    }
}
