// The animator controller playable on real controllers: the sub-graph it builds, its layer weights,
// parameters and their statuses, state queries, synced-layer timing, the parameters clip curves
// animate, and the override controller's clips reaching its clip playables.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationServices.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/AvatarRuntime.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationPosePlayable.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/StateMachineEvaluation.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Testing/AnimationWriter/AnimationClipWriter.h"
#include "Testing/AnimationWriter/AnimatorControllerWriter.h"
#include "Testing/AnimationWriter/ControllerConstantWriter.h"
#include "Testing/AnimationWriter/ValueClipWriter.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Testing/Harness/ScopedServices.h"

using namespace jorvane;
using animationwriter::NameID;

namespace
{
    typedef ScopedServices<AnimationServices, GetAnimationServices, InstallAnimationServices> AcpScopedAnimationServices;

    // A function with the signature the service table expects, passing its arguments straight on
    // to the real binding builder.
    AnimationSetBindings* AcpCreateBindings(const dynamic_array<PPtr<AnimationClip>>& clips, memory::Allocator& allocator)
    {
        return CreateAnimationSetBindings(clips, allocator);
    }

    // Starts from the services installed now and replaces a single entry, so the others keep
    // working as they did.
    AnimationServices AcpBindingServices()
    {
        AnimationServices services = GetAnimationServices();
        services.createAnimationSetBindings = &AcpCreateBindings;
        return services;
    }

    // A clip of the given length whose one curve animates the Animator's float "Speed" at a constant,
    // with an event "OnStep" halfway.
    void AcpFillSpeedClip(AnimationClip& clip, float length, float speed)
    {
        animationwriter::MuscleClipDescription d;
        // One constant, one binding and one delta describe the single value, so the three lists
        // must stay in step. Both numbers of the delta are equal because the curve never changes,
        // and looping adds no difference.
        d.constants = {speed};
        d.binding = {{0, kFloatType, 0}};
        d.deltas = {ValueDelta{speed, speed}};
        d.stopTime = length;
        d.loopTime = true;
        clip.SetName("SpeedCurve");
        animationwriter::SetMuscleConstant(clip, d);
        // Ties the clip's one value to the Animator's "Speed". It has to be the only generic
        // binding, as it is matched to that value by position.
        clip.GetBindingConstant().genericBindings.push_back(animationwriter::MakeBinding("", ClassID::Animator, "Speed"));
        AnimationEvent step;
        // Halfway through the clip: 0.5 s in a 1 s clip and 1.5 s in a 3 s clip.
        step.time = 0.5f * length;
        step.functionName = "OnStep";
        clip.GetEvents().push_back(step);
        // Comes last, once the constant, the binding and the event are all in place.
        clip.AwakeAfterLoad(kDidLoadFromDisk);
    }

    class AcpControllerPlayableTest : public ::testing::Test
    {
    protected:
        // The services are installed before any test body runs, so controllers created there get
        // their bindings through the entry set above.
        AcpControllerPlayableTest() : scope(AcpBindingServices()), allocator(kMemAnimation) {}
        // The graph goes first, because its playables may have been bound to values that the next
        // lines free. Tests that never call MakeBinding leave all three pointers null.
        ~AcpControllerPlayableTest() override
        {
            graph.DestroyAll();
            DeallocateIfNotNull(mask, allocator);
            DeallocateIfNotNull(defaults, allocator);
            DestroyEvaluationOutput(output, allocator);
        }

        AnimationClip* Clip(float length, float speed = 0.0f)
        {
            AnimationClip* clip = CreateObjectOfType<AnimationClip>();
            AcpFillSpeedClip(*clip, length, speed);
            return clip;
        }

        // Layer 1's clip lasts 3 s, the others 1 s.
        AnimatorController* ThreeLayers(bool syncedTiming)
        {
            // The constant is built in the controller's own allocator. The states refer to clips
            // by list position, so the 1 s clip must be pushed before the 3 s one, and the
            // controller is awakened only after both are in.
            AnimatorController* controller = CreateObjectOfType<AnimatorController>();
            controller->SetName("ThreeLayers");
            animationwriter::InstallConstant(*controller, *animationwriter::BuildThreeLayerControllerConstant(controller->GetControllerAllocator(), syncedTiming));
            controller->GetClipList().push_back(PPtr<AnimationClip>(Clip(1.0f, 0.8f)));
            controller->GetClipList().push_back(PPtr<AnimationClip>(Clip(3.0f, 0.8f)));
            controller->AwakeAfterLoad(kDidLoadFromDisk);
            return controller;
        }

        // Two-clip controller whose clip list is filled from instance ids, so both clips have to
        // exist before this is called.
        AnimatorController* Player(AnimationClip* first, AnimationClip* second)
        {
            AnimatorController* controller = CreateObjectOfType<AnimatorController>();
            controller->SetName("Player");
            animationwriter::FillPlayerController(*controller, first->GetInstanceID(), second->GetInstanceID(), 0);
            controller->AwakeAfterLoad(kDidLoadFromDisk);
            return controller;
        }

        // SetController builds the sub-graph straight away; the tests inspect the inputs without
        // running a frame first. The graph owns the playable and destroys it in the fixture's
        // destructor.
        AnimatorControllerPlayable* MakePlayable(RuntimeAnimatorController* controller)
        {
            AnimatorControllerPlayable* playable = graph.CreatePlayable<AnimatorControllerPlayable>();
            playable->SetController(controller);
            return playable;
        }

        // The binding over the controller's clips, as an Animator without an avatar makes it.
        void MakeBinding(RuntimeAnimatorController& controller)
        {
            // The clips and generic bindings below are borrowed from this set, so it must stay
            // alive while the binding is in use. A failed assert returns from this function only
            // and leaves the binding unset.
            AnimationSetBindings* set = controller.GetAnimationSetBindings();
            ASSERT_NE(nullptr, set);
            const ValueArrayConstant* layout = set->animationSet->valueArrayConstant;
            binding.valueLayout = layout;
            // Without an avatar the values that are bound and the full value layout are the same
            // thing, so both point at one layout.
            binding.bindingValues = layout;
            binding.defaultValues = set->animationSet->valueArrayConstant != nullptr ? CreateValueArray(*layout, allocator) : nullptr;
            // The binding holds the defaults as const. The fixture keeps a writable pointer beside
            // it so that the destructor can free them.
            defaults = const_cast<ValueArray*>(binding.defaultValues);
            binding.clips = set->animationSet->clips;
            binding.clipCount = set->animationSet->clipCount;
            binding.genericBindings = set->genericBindings;
            binding.genericBindingCount = uint32_t(set->genericCount);
            // Output and mask follow the same layout as the defaults, so an index means the same
            // value in all three. Call this once per test: a second call would overwrite the
            // pointers that the destructor frees.
            output = CreateEvaluationOutput(*layout, false, false, false, allocator);
            mask = CreateValueArrayMask(*layout, allocator);
        }
        // Binds a node, then its inputs, down the whole sub-graph. Freeing first lets it run on
        // nodes that are already bound, and clearing the rebind request marks the node as up to
        // date. Inputs that are empty or not animation playables are skipped.
        void Bind(AnimationPlayable& node)
        {
            node.FreeEvaluationMemory();
            node.AllocateEvaluationMemory(binding);
            node.ClearRebindRequested();
            for (int i = 0; i < node.GetInputCount(); ++i)
                if (AnimationPlayable* source = node.GetAnimationInput(i))
                    Bind(*source);
        }
        // Runs the first of the evaluation passes into the fixture's output. It needs MakeBinding
        // and Bind to have run. The mask is cleared first so that it shows only the values this
        // pass writes.
        void FirstPass(AnimationPlayable& root)
        {
            ClearMask(*mask);
            AnimationEvaluationInput input;
            input.valueMask = mask;
            AnimationOutputHandle handle;
            handle.output = output;
            root.EvaluateRootMotion(binding, input, handle);
        }

        // Reads a float that is expected to exist. The start value of -1 is one that no test here
        // writes, so a read that reports success without writing stands out.
        static float Parameter(const AnimatorControllerPlayable& playable, const char* name)
        {
            float value = -1.0f;
            EXPECT_EQ(uint32_t(kParameterDone), playable.GetFloat(NameID(name), value));
            return value;
        }

        // Members are destroyed in reverse order, so the services declared first outlive the graph
        // and everything else in the fixture.
        AcpScopedAnimationServices scope;
        PlayableGraph graph{"ControllerPlayableTests"};
        memory::JorvaneAllocator allocator;
        AnimationEvaluationBinding binding;
        ValueArray* defaults = nullptr;
        AnimationEvaluationOutput* output = nullptr;
        ValueArrayMask* mask = nullptr;
    };

    // Below the playable: the layer mixer, a machine mixer per layer over the current and next state
    // mixers and the parked pose, each state mixer over a clip playable per tree node and a pose last.
    TEST_F(AcpControllerPlayableTest, TheGraphBelowHasAMachineMixerPerLayerAndTheLayerWeightsFollowTheMemory)
    {
        // The synced timing does not matter for the shape of the graph, so the plain variant is
        // used.
        AnimatorControllerPlayable* playable = MakePlayable(ThreeLayers(false));
        ASSERT_TRUE(playable->IsValid());
        ASSERT_EQ(1, playable->GetInputCount());
        AnimationLayerMixerPlayable* layers = playable->GetLayerMixer();
        ASSERT_EQ(layers, playable->GetInputSource(0));
        ASSERT_EQ(3, layers->GetInputCount());
        // Layers 0 and 1 share machine 0, with motion sets 0 and 1; layer 2 runs machine 1, which
        // has a single set. That is why three mixers exist and the pair (1, 1) has none.
        EXPECT_EQ(playable->GetStateMachineMixer(0, 0), layers->GetInputSource(0));
        EXPECT_EQ(playable->GetStateMachineMixer(0, 1), layers->GetInputSource(1));
        EXPECT_EQ(playable->GetStateMachineMixer(1, 0), layers->GetInputSource(2));
        EXPECT_EQ(nullptr, playable->GetStateMachineMixer(1, 1));
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE("layer " + std::to_string(i));
            AnimationStateMachineMixerPlayable* machine = dynamic_cast<AnimationStateMachineMixerPlayable*>(layers->GetInputSource(i));
            ASSERT_NE(nullptr, machine);
            ASSERT_EQ(3, machine->GetInputCount());
            // No transition is running, so the current state has full weight and the next state
            // none. The third input is the parked pose.
            EXPECT_EQ(1.0f, machine->GetInputWeight(0));
            EXPECT_EQ(0.0f, machine->GetInputWeight(1));
            EXPECT_NE(nullptr, dynamic_cast<AnimationPosePlayable*>(machine->GetInputSource(2)));
            // Both slots are already wired to clip and pose playables, even though the next slot
            // has no weight yet.
            for (int slot = 0; slot < 2; ++slot)
            {
                Playable* state = machine->GetInputSource(slot);
                ASSERT_EQ(2, state->GetInputCount()) << "one leaf and the pose";
                EXPECT_NE(nullptr, dynamic_cast<AnimationClipPlayable*>(state->GetInputSource(0)));
                EXPECT_NE(nullptr, dynamic_cast<AnimationPosePlayable*>(state->GetInputSource(1)));
            }
        }
        EXPECT_FALSE(playable->InputsChanged()) << "the build connects silently";
        // Walks down from the synced layer through the current state mixer to its first leaf. The
        // 3 s length tells motion set 1 apart from set 0, whose clip lasts 1 s.
        AnimationClipPlayable* walkClip = dynamic_cast<AnimationClipPlayable*>(layers->GetInputSource(1)->GetInputSource(0)->GetInputSource(0));
        EXPECT_FLOAT_EQ(3.0f, walkClip->GetClipLength()) << "the synced layer plays Walk's clip of motion set 1";

        ControllerMemory& memory = *playable->GetControllerMemory();
        // Layer 0 is given 0.25 on purpose, to show that the memory's value for the base layer is
        // ignored. Layer 1 is left at its default of 0.5.
        memory.m_LayerWeights[0] = 0.25f;
        memory.m_LayerWeights[2] = 0.75f;
        // Weights written to the memory reach the layer mixer only when a frame is updated, so the
        // checks come after this call.
        playable->UpdateControllerFrame(0.1f);
        EXPECT_EQ(1.0f, layers->GetInputWeight(0)) << "layer 0 always weighs 1";
        EXPECT_EQ(1.0f, layers->GetLayerWeight(0));
        EXPECT_FLOAT_EQ(0.5f, layers->GetInputWeight(1)) << "the layer weight times the motion set's auto weight";
        EXPECT_FLOAT_EQ(0.75f, layers->GetLayerWeight(2));
        // The blend mode is set per layer: layer 1 adds to the layers below it, layer 2 does not.
        EXPECT_TRUE(layers->GetLayer(1)->additive);
        EXPECT_FALSE(layers->GetLayer(2)->additive);
        EXPECT_EQ(3, playable->GetLayerCount());
        EXPECT_TRUE(playable->GetLayerConstant(2)->m_IKPass);
    }

    TEST_F(AcpControllerPlayableTest, ASyncedLayerChangesTheStateLengthOnlyWhenItAffectsTiming)
    {
        // Each round gets a controller and playable of its own, so the first timing cannot leak
        // into the second.
        for (const auto& [timing, length] : {std::pair{false, 1.0f}, std::pair{true, 2.0f}})
        {
            AnimatorControllerPlayable* playable = MakePlayable(ThreeLayers(timing));
            // The duration is worked out during the frame, so one update must run before it is
            // read.
            playable->UpdateControllerFrame(0.1f);
            // Walk lasts 1 s in its own set, 3 s in the synced one, at half weight: 0.5 x 1 + 0.5 x 3.
            EXPECT_FLOAT_EQ(length, playable->GetLayerStateMachineMemory(0)->m_CurrentStateDuration) << "timing " << timing;
            // Layer 2 plays the 3 s clip on its own machine, which the synced layer must not
            // affect in either round.
            EXPECT_FLOAT_EQ(3.0f, playable->GetLayerStateMachineMemory(2)->m_CurrentStateDuration) << "the other machine";
        }
    }

    // Statuses: 1 done, 2 type mismatch (a failed read gives 0), 4 no parameter, 8 no memory; bools
    // take triggers and triggers bools.
    TEST_F(AcpControllerPlayableTest, ParameterAccessReportsItsStatusAndLeavesValuesOnFailure)
    {
        AnimatorControllerPlayable* playable = MakePlayable(ThreeLayers(false));
        // Never given a controller, so it has no parameter memory; the last two cases read and
        // write it to get status 8.
        AnimatorControllerPlayable* empty = graph.CreatePlayable<AnimatorControllerPlayable>();
        struct Case
        {
            const char* what;
            // Calls are stored and run later in the loop, so the results can be reset before each
            // one. They capture the locals by reference and must not outlive this test.
            std::function<uint32_t()> call;
            uint32_t status;
        };
        float f = 7.0f;
        int32_t n = 7;
        bool b = true;
        // The cases run in this order and share one playable. The value 2 written by the first is
        // what the mismatched writes after it must leave alone.
        const Case cases[] = {
            {"SetFloat", [&] { return playable->SetFloat(NameID("Speed"), 2.0f); }, 1},
            {"SetInteger on a float", [&] { return playable->SetInteger(NameID("Speed"), 9); }, 2},
            {"GetInteger on a float", [&] { return playable->GetInteger(NameID("Speed"), n); }, 2},
            {"GetBool on an int", [&] { return playable->GetBool(NameID("Count"), b); }, 2},
            {"SetBool on a float", [&] { return playable->SetBool(NameID("Speed"), true); }, 2},
            {"SetFloat of no parameter", [&] { return playable->SetFloat(NameID("Nothing"), 1.0f); }, 4},
            {"GetFloat of no parameter", [&] { return playable->GetFloat(NameID("Nothing"), f); }, 4},
            {"SetTrigger on a bool", [&] { return playable->SetTrigger(NameID("Flag")); }, 1},
            {"SetBool on a trigger", [&] { return playable->SetBool(NameID("Go"), true); }, 1},
            {"SetInteger", [&] { return playable->SetInteger(NameID("Count"), 5); }, 1},
            {"no memory", [&] { return empty->SetTrigger(NameID("Go")); }, 8},
            {"no memory read", [&] { return empty->GetInteger(NameID("Count"), n); }, 8},
        };
        for (const Case& c : cases)
        {
            // 7 and true are marks: a failed read may leave them or write 0, but must never hand
            // out a value of some other type.
            f = 7.0f, n = 7, b = true;
            const uint32_t status = c.call();
            EXPECT_EQ(c.status, status) << c.what;
            if (status != kParameterDone)
            {
                EXPECT_TRUE(f == 7.0f || f == 0.0f) << c.what;
                EXPECT_TRUE(n == 7 || n == 0) << c.what;
            }
        }
        // Still holds the result of the last case, a read without memory: n was reset to 7 just
        // before it, so the 0 was written by that call.
        EXPECT_EQ(0, n) << "a failed read writes 0";
        // SetInteger and SetBool were both tried on "Speed" after it was set to 2, and neither
        // changed it.
        EXPECT_EQ(2.0f, Parameter(*playable, "Speed")) << "the mismatched writes left the value";
        int32_t count = 0;
        EXPECT_EQ(uint32_t(kParameterDone), playable->GetInteger(NameID("Count"), count));
        EXPECT_EQ(5, count);
        // Both start as false, so the true values below must come from the parameters. "Flag" is a
        // bool that was set as a trigger, and "Go" a trigger that was set as a bool.
        bool flag = false, go = false;
        EXPECT_EQ(uint32_t(kParameterDone), playable->GetBool(NameID("Flag"), flag));
        EXPECT_EQ(uint32_t(kParameterDone), playable->GetBool(NameID("Go"), go));
        EXPECT_TRUE(flag);
        EXPECT_TRUE(go);
        // Resetting works on a bool as well, and clears it like a trigger.
        EXPECT_EQ(uint32_t(kParameterDone), playable->ResetTrigger(NameID("Flag")));
        EXPECT_EQ(uint32_t(kParameterDone), playable->GetBool(NameID("Flag"), flag));
        EXPECT_FALSE(flag);
    }

    // A trigger stays set until a transition that tests it starts; then the step clears it.
    TEST_F(AcpControllerPlayableTest, ATriggerStaysSetUntilATransitionConsumesIt)
    {
        AnimatorControllerPlayable* playable = MakePlayable(ThreeLayers(false));
        AnimatorStateInfo info;
        // State queries answer before the first frame, because the memory already starts in the
        // default state.
        ASSERT_TRUE(playable->GetAnimatorStateInfo(0, kAnimatorCurrentState, info));
        EXPECT_EQ(int32_t(NameID("Walk")), info.nameHash);
        // The full path is the layer name, a dot and the state name, hashed as one string. The
        // info stores hashes as signed integers, hence the casts.
        EXPECT_EQ(int32_t(NameID("Base.Walk")), info.fullPathHash);
        EXPECT_EQ(int32_t(NameID("Tagged")), info.tagHash);
        EXPECT_EQ(1, info.loop);
        EXPECT_FALSE(playable->GetAnimatorStateInfo(0, kAnimatorNextState, info)) << "no transition: no next state";
        EXPECT_FALSE(playable->IsInTransition(0));

        // Layer 2's machine has no transition on "Go"; layer 0's does.
        ASSERT_EQ(uint32_t(kParameterDone), playable->SetTrigger(NameID("Go")));
        // The step starts the transition and clears the trigger in the same frame, so one update
        // is enough for both checks below.
        playable->UpdateControllerFrame(0.1f);
        // Starts as true, so the expected false has to come from the read itself.
        bool go = true;
        EXPECT_EQ(uint32_t(kParameterDone), playable->GetBool(NameID("Go"), go));
        EXPECT_FALSE(go) << "consumed by the transition that started";
        ASSERT_TRUE(playable->IsInTransition(0));
        ASSERT_TRUE(playable->GetAnimatorStateInfo(0, kAnimatorNextState, info));
        EXPECT_EQ(int32_t(NameID("Run")), info.nameHash);
        EXPECT_FALSE(playable->IsInTransition(2));

        // With the step that started it this makes 0.5 s, enough for the transition to end and for
        // "Run" to move from next state to current state.
        for (int frame = 0; frame < 4; ++frame)
            playable->UpdateControllerFrame(0.1f);
        ASSERT_FALSE(playable->IsInTransition(0));
        ASSERT_TRUE(playable->GetAnimatorStateInfo(0, kAnimatorCurrentState, info));
        EXPECT_EQ(int32_t(NameID("Run")), info.nameHash);
        // Same trigger, now in a state that does not test it: the update runs and nothing clears
        // it.
        ASSERT_EQ(uint32_t(kParameterDone), playable->SetTrigger(NameID("Go")));
        playable->UpdateControllerFrame(0.1f);
        EXPECT_EQ(uint32_t(kParameterDone), playable->GetBool(NameID("Go"), go));
        EXPECT_TRUE(go) << "Run has no transition on it: it stays set";
        // A slot outside the known ones is answered with false, like a missing next state.
        EXPECT_FALSE(playable->GetAnimatorStateInfo(0, 4, info)) << "no such slot";
    }

    TEST_F(AcpControllerPlayableTest, AnInvalidControllerOrLayerIndexIsReportedOnceWithItsWords)
    {
        // Capturing starts before any controller is made, and the entry counts below add up over
        // the whole test.
        AnimationLogCapture log;
        // The controller has a name but no constant was installed, which is what makes it invalid.
        // The warning is logged as soon as it is set on the playable.
        AnimatorController* empty = CreateObjectOfType<AnimatorController>();
        empty->SetName("Broken");
        AnimatorControllerPlayable* inert = MakePlayable(empty);
        ASSERT_EQ(1u, log.entries.size());
        EXPECT_EQ("The Animator Controller (Broken) you have used is not valid. Animations will not play", log.entries[0].message);
        EXPECT_EQ(int(kLogModeWarning), log.entries[0].mode);
        EXPECT_EQ(empty->GetInstanceID(), log.entries[0].instanceID);
        EXPECT_FALSE(inert->IsValid());
        EXPECT_EQ(0, inert->GetInputCount()) << "no graph below";
        EXPECT_EQ(0, inert->GetLayerCount());
        EXPECT_EQ(nullptr, inert->GetPlaybackState());
        EXPECT_FALSE(inert->ValidateLayerIndex(0));
        // Updating without memory has to do nothing and stay silent, so the log still holds one
        // entry.
        inert->UpdateControllerFrame(0.1f);
        EXPECT_EQ(1u, log.entries.size()) << "without memory nothing is said about layers";

        AnimatorController* controller = ThreeLayers(false);
        AnimatorControllerPlayable* playable = MakePlayable(controller);
        AnimatorStateInfo info;
        // One index on either side of the valid range 0 to 2.
        for (int layer : {-1, 3})
            EXPECT_FALSE(playable->GetAnimatorStateInfo(layer, kAnimatorCurrentState, info));
        // One warning from the broken controller and one for each bad index. Building the valid
        // controller must not have added any.
        ASSERT_EQ(3u, log.entries.size());
        EXPECT_EQ("Invalid Layer Index '-1'", log.entries[1].message);
        EXPECT_EQ("Invalid Layer Index '3'", log.entries[2].message);
        EXPECT_EQ(int(kLogModeWarning), log.entries[2].mode);
        // The warning names the controller asset as its context, so selecting the message leads to
        // the right object.
        EXPECT_EQ(controller->GetInstanceID(), log.entries[2].instanceID);
        EXPECT_TRUE(playable->ValidateLayerIndex(2));
    }

    // Events come from the clips of the weighted layers' states, each range weighted by its layer, its
    // slot and its clip; a layer of weight 0 reports none.
    TEST_F(AcpControllerPlayableTest, AnimationEventsComeFromTheWeightedLayersClipsWithTheirWeights)
    {
        AnimatorController* controller = ThreeLayers(false);
        AnimatorControllerPlayable* playable = MakePlayable(controller);
        // The binding is made and applied before the update, so the clip playables have evaluation
        // memory when the frame runs.
        MakeBinding(*controller);
        Bind(*playable);
        playable->UpdateControllerFrame(0.1f);
        // Collects into a fresh list on each call, so results do not pile up. The 0.5 passed in
        // stands for the weight of the playable itself and scales every range.
        auto collect = [&] {
            dynamic_array<AnimationEventRange> ranges(kMemTempAlloc);
            playable->CollectAnimationEvents(ranges, 0.5f);
            std::vector<std::pair<AnimationClip*, float>> found;
            for (const AnimationEventRange& range : ranges)
                found.push_back({range.clip, range.weight});
            return found;
        };
        AnimationClip* first = controller->GetClipList()[0].Resolve();
        AnimationClip* second = controller->GetClipList()[1].Resolve();
        // The order counts, as the vectors are compared entry by entry. Layer 0 gives 1 x 0.5 =
        // 0.5, layer 1 gives 0.5 x 0.5 = 0.25 and layer 2 gives 1 x 0.5 = 0.5. The second clip
        // appears twice because Walk's synced motion and Wave both play it.
        EXPECT_EQ((std::vector<std::pair<AnimationClip*, float>>{{first, 0.5f}, {second, 0.25f}, {second, 0.5f}}), collect())
            << "Walk in layers 0 and 1 (weight 0.5), Wave in layer 2";

        playable->GetControllerMemory()->m_LayerWeights[2] = 0.0f;
        // The new layer weight takes effect with the next update. Layer 2 then disappears from the
        // list entirely instead of reporting a range of weight 0.
        playable->UpdateControllerFrame(0.1f);
        EXPECT_EQ((std::vector<std::pair<AnimationClip*, float>>{{first, 0.5f}, {second, 0.25f}}), collect());
    }

    // A clip curve of the Animator's "Speed" drives the parameter: writes are refused, reads give the
    // curve's value once the first pass ran.
    TEST_F(AcpControllerPlayableTest, AParameterAnimatedByAClipTakesTheCurveValueInTheFirstPass)
    {
        AnimatorController* controller = ThreeLayers(false);
        AnimatorControllerPlayable* playable = MakePlayable(controller);
        MakeBinding(*controller);
        // Both clips animate the same property, so they share one binding.
        ASSERT_EQ(1u, binding.genericBindingCount);
        EXPECT_EQ(uint32_t(kParameterDone), playable->SetFloat(NameID("Speed"), 0.25f)) << "unbound: a plain parameter";
        Bind(*playable);
        // The map has an entry per parameter: the index of the bound value that drives it, or -1
        // when no curve does. Here parameter 2 is driven by value 0.
        ASSERT_NE(nullptr, playable->GetParameterCurveMap());
        EXPECT_EQ(0, playable->GetParameterCurveMap()[2]) << "Speed is the binding's first value";
        EXPECT_EQ(-1, playable->GetParameterCurveMap()[0]);
        EXPECT_EQ(uint32_t(kParameterAnimatedByCurve), playable->SetFloat(NameID("Speed"), 0.1f));
        EXPECT_EQ(uint32_t(kParameterDone), playable->SetTrigger(NameID("Go"))) << "only animated parameters refuse writes";
        // The refused write left the value set before binding, and no pass has run yet to replace
        // it.
        EXPECT_EQ(0.25f, Parameter(*playable, "Speed"));

        // The frame is updated before the pass, so the states and clip weights are set when the
        // curves are sampled. Both clips hold "Speed" at 0.8.
        playable->UpdateControllerFrame(0.1f);
        FirstPass(*playable);
        EXPECT_FLOAT_EQ(0.8f, Parameter(*playable, "Speed")) << "the clip's curve value";

        // Freeing the evaluation memory drops the curve map too, so "Speed" is a plain parameter
        // again and takes writes.
        playable->FreeEvaluationMemory();
        EXPECT_EQ(nullptr, playable->GetParameterCurveMap());
        EXPECT_EQ(uint32_t(kParameterDone), playable->SetFloat(NameID("Speed"), 0.1f));
    }

    // The override controller's effective clips are what the playable's clip playables play, again
    // after the overrides change and the clips are rebound.
    TEST_F(AcpControllerPlayableTest, AnOverrideControllersClipsReachTheClipPlayablesAndRebindAfterAChange)
    {
        AnimationClip* walk = Clip(1.0f);
        AnimationClip* run = Clip(1.0f);
        AnimationClip* fast = Clip(0.5f);
        AnimationClip* slow = Clip(2.0f);
        AnimatorController* base = Player(walk, run);
        AnimatorOverrideController* overrides = CreateObjectOfType<AnimatorOverrideController>();
        // The getter returns a reference, so this assignment sets the base controller. Only Walk's
        // clip is overridden below; the other one falls through to the base.
        overrides->GetController() = PPtr<RuntimeAnimatorController>(base);
        overrides->GetClips().push_back({PPtr<AnimationClip>(walk), PPtr<AnimationClip>(fast)});
        overrides->AwakeAfterLoad(kDidLoadFromDisk);

        AnimatorControllerPlayable* playable = MakePlayable(overrides);
        ASSERT_TRUE(playable->IsValid());
        // The playable reports the override controller it was given, not the base controller
        // beneath it.
        EXPECT_EQ(overrides, playable->GetSourceAsset());
        // "Idle" goes to "Run" (Speed 0.5, Grounded) at once: a tree over clips 0 and 1, in the current
        // slot once the mixers are rewired a frame later.
        playable->UpdateControllerFrame(0.1f);
        playable->UpdateControllerFrame(0.1f);
        AnimatorStateInfo info;
        ASSERT_TRUE(playable->GetAnimatorStateInfo(0, kAnimatorCurrentState, info));
        ASSERT_EQ(int32_t(NameID("Run")), info.nameHash);
        Playable* next = playable->GetStateMachineMixer(0, 0)->GetSlotMixer(kCurrentStateSlot);
        // Looks the clip up again on each call, so the same lambda shows the change after
        // rebinding. The cast is not checked for null: use it only for inputs that are clip
        // playables, not for the pose at input 3.
        auto clipAt = [&](int i) { return dynamic_cast<AnimationClipPlayable*>(next->GetInputSource(i))->GetClip(); };
        ASSERT_EQ(4, next->GetInputCount()) << "three tree nodes and the pose";
        EXPECT_EQ(fast, clipAt(0));
        EXPECT_EQ(run, clipAt(1));

        // The edit goes straight into the override list. Invalidate tells the controller that its
        // effective clips changed, and RebindClips then hands them to the existing clip playables.
        // The state mixer found earlier stays valid, as nothing below is rebuilt.
        overrides->GetClips()[0].m_OverrideClip = PPtr<AnimationClip>(slow);
        overrides->Invalidate();
        playable->RebindClips();
        EXPECT_EQ(slow, clipAt(0));
        EXPECT_EQ(run, clipAt(1));
        dynamic_array<AnimationClip*> collected(kMemTempAlloc);
        playable->CollectClips(collected);
        // Each effective clip is listed once, in clip order, and the replaced one no longer
        // appears.
        EXPECT_EQ((std::vector<AnimationClip*>{slow, run}), std::vector<AnimationClip*>(collected.begin(), collected.end()));
        dynamic_array<AnimationPlayable*> controllers(kMemTempAlloc);
        playable->CollectControllerPlayables(controllers);
        // The playable counts itself, and no other controller playable lies below it.
        ASSERT_EQ(1u, controllers.size());
        EXPECT_EQ(playable, controllers[0]);
    }
}
