/*
 * Evaluates small playable graphs over clips built in memory and compares the values, masks,
 * motion and muscles they write with numbers worked out by hand. Most cases follow one path: add
 * clips, call MakeBinding to lay out their values, create and connect playables, bind the root,
 * then run the root-motion pass and the pose pass. Both passes write into the fixture's single
 * output, so a result has to be read or copied before the next evaluation. The remaining cases
 * exercise wiring, slot swaps and state machine messages, which need no evaluation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AvatarRuntime.h"
#include "Runtime/Animation/ClipSampling.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationPosePlayable.h"
#include "Runtime/Animation/Director/StateMachineMessages.h"
#include "Runtime/Animation/Kernels/AnimationMemory.h"
#include "Runtime/Animation/Kernels/ClipMotion.h"
#include "Runtime/Animation/Kernels/HumanCurveSlots.h"
#include "Runtime/Animation/Skeleton.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Testing/AnimationWriter/AnimationClipWriter.h"
#include "Testing/AnimationWriter/ControllerConstantWriter.h"
#include "Testing/AnimationWriter/HumanRigWriter.h"
#include "Testing/AnimationWriter/ValueClipWriter.h"

using namespace jorvane;
using namespace jorvane::memory;
using animationwriter::NameID;

namespace
{
    // A transform position a clip moves: (x + slope t, y, z).
    struct PositionCurve
    {
        const char* path;
        float3 value;
        float slope = 0.0f;
    };

    // A generic clip of streamed positions over one second, with the start and stop deltas, and
    // optionally the Animator's gravity weight as a constant float.
    void FillPositions(AnimationClip& clip, const std::vector<PositionCurve>& curves, bool loop = false, float gravityWeight = -1.0f)
    {
        // Each position takes three consecutive streamed curves, x, y and z, in the order of the
        // list. The optional gravity weight is a constant and comes after all of them.
        animationwriter::MuscleClipDescription d;
        std::vector<float> values, slopes;
        for (const PositionCurve& c : curves)
        {
            values.insert(values.end(), {c.value.x, c.value.y, c.value.z});
            slopes.insert(slopes.end(), {c.slope, 0.0f, 0.0f});
            // The clip lasts one second, so the stop value is the start plus the slope: x = 1 with
            // slope 1 gives the pair (1, 2). The start is what an additive evaluation subtracts.
            d.deltas.push_back({c.value.x, c.value.x + c.slope});
            d.deltas.push_back({c.value.y, c.value.y});
            d.deltas.push_back({c.value.z, c.value.z});
        }
        d.streamedCurveCount = uint32_t(values.size());
        d.streamedWords = animationwriter::LinearStreamWords(values, slopes);
        // A negative weight means that the clip has no such curve; 0 remains usable as a real
        // weight.
        if (gravityWeight >= 0.0f)
        {
            d.constants = {gravityWeight};
            d.deltas.push_back({gravityWeight, gravityWeight});
        }
        // Binds each value to the curve of the same index. One position and a gravity weight give
        // 0, 1 and 2 for the streamed curves and 3 for the constant.
        for (uint32_t i = 0; i < d.streamedCurveCount + d.constants.size(); ++i)
            d.binding.push_back({i, kFloatType, i});
        d.loopTime = loop;
        animationwriter::SetMuscleConstant(clip, d);
        // The bindings must follow the curve order, since nothing here ties a path to a curve
        // number: a position stands for three curves and the gravity weight for one, so the latter
        // is pushed last.
        for (const PositionCurve& c : curves)
            clip.GetBindingConstant().genericBindings.push_back(animationwriter::MakeBinding(c.path, ClassID::Transform, 1u));
        if (gravityWeight >= 0.0f)
            clip.GetBindingConstant().genericBindings.push_back(animationwriter::MakeBinding("", ClassID::Animator, "GravityWeight"));
        clip.AwakeAfterLoad(kDidLoadFromDisk);
    }

    // What an Animator does for its playables: the binding context from an animation set over the
    // clips, depth-first allocation of a subtree and its two evaluation passes into one output.
    class AnimationPlayableFixture : public ::testing::Test
    {
    protected:
        // Two allocators are in use: blobs holds the animation set and the skeletons and avatars
        // of the tests, while allocator holds the outputs, value arrays and masks that are freed
        // one by one.
        AnimationPlayableFixture() : blobs(1 << 15, kMemTempAlloc), allocator(kMemAnimation) {}
        // Tears down users before what they use: the playables refer to the clips and the
        // evaluation memory, and the set was built from the clips, so the clips go last. In a test
        // that never calls MakeBinding, set, defaults and output are still null here.
        ~AnimationPlayableFixture() override
        {
            graph.DestroyAll();
            DestroyEvaluationOutput(output, allocator);
            DeallocateIfNotNull(defaults, allocator);
            if (set != nullptr)
                DestroyAnimationSetBindings(set, blobs);
            for (AnimationClip* clip : clips)
                DeleteEngineObject(clip);
        }

        // Creates a clip that the fixture owns and deletes, so a test must not delete it. Clips
        // have to be added before MakeBinding, because one added later has no place in the value
        // layout.
        AnimationClip* AddClip(const std::function<void(AnimationClip&)>& fill)
        {
            AnimationClip* clip = CreateObjectOfType<AnimationClip>();
            fill(*clip);
            clips.push_back(clip);
            return clip;
        }

        // The binding over every clip added so far; the output's root motion as asked.
        void MakeBinding(bool rootMotion = false)
        {
            // The set merges the bindings of the clips into one value layout. That layout lives in
            // the set, and the binding, the defaults and the output all rely on it, so the set
            // must outlive them.
            set = CreateAnimationSetBindings(clips.data(), uint32_t(clips.size()), blobs);
            // A failed ASSERT leaves this function but not the calling test, which then continues
            // with an incomplete binding.
            ASSERT_NE(nullptr, set);
            const ValueArrayConstant* layout = set->animationSet->valueArrayConstant;
            defaults = CreateValueArray(*layout, allocator);
            binding.valueLayout = layout;
            binding.defaultValues = defaults;
            binding.bindingValues = layout;
            binding.clips = set->animationSet->clips;
            binding.clipCount = set->animationSet->clipCount;
            binding.rootMotionEvaluated = rootMotion;
            // gravityWeightIndex is a position in the layout, whereas rootValueIndex must be a
            // position among the float values, hence the step through m_Index. Without a clip that
            // animates the weight it stays -1.
            const int32_t gravity = set->animationSet->gravityWeightIndex;
            binding.rootValueIndex = gravity >= 0 ? int32_t(layout->m_ValueArray[gravity].m_Index) : -1;
            // Here the output has no room for a human pose. Tests that evaluate muscles destroy it
            // and create another with the second flag set.
            output = CreateEvaluationOutput(*layout, rootMotion, false, false, allocator);
        }

        // Finds a value by name and type and returns its index in the array of that type, not its
        // place in the layout. The type matters because one path can carry several kinds of value.
        // An unknown pair gives -1.
        int32_t Slot(const char* path, uint32_t type) const
        {
            const ValueArrayConstant& layout = *binding.valueLayout;
            for (uint32_t i = 0; i < layout.m_Count; ++i)
                if (layout.m_ValueArray[i].m_ID == NameID(path) && layout.m_ValueArray[i].m_Type == type)
                    return int32_t(layout.m_ValueArray[i].m_Index);
            return -1;
        }
        int32_t PositionSlot(const char* path) const { return Slot(path, kPositionType); }
        // Indexes with the slot unchecked, so the path must belong to a position that some added
        // clip binds.
        float3 Position(const char* path) const { return output->values->m_PositionValues[PositionSlot(path)]; }
        uint8_t PositionMask(const char* path) const { return output->valueMask->m_PositionValues[PositionSlot(path)]; }

        void Bind(AnimationPlayable& node) { BindAnimationSubtree(node, binding); }
        // Binding comes first because it gives the subtree its memory; ApplyPoseToInputs then
        // settles the inputs and clears their changed marks. The null output means there is no
        // earlier pose to capture from.
        void BindRoot(AnimationPlayable& root)
        {
            Bind(root);
            root.ApplyPoseToInputs(binding, nullptr);
        }
        // Runs the passes in their required order, root motion and then pose, through one handle.
        // Both write the shared output, so the previous result is overwritten; the returned handle
        // carries flags such as ikOnFeet.
        AnimationOutputHandle Evaluate(AnimationPlayable& root, const AnimationEvaluationInput& input = AnimationEvaluationInput())
        {
            AnimationOutputHandle handle;
            handle.output = output;
            root.EvaluateRootMotion(binding, input, handle);
            root.EvaluatePose(binding, input, handle);
            return handle;
        }

        // Setting another time on the returned node makes this one its previous time, which is how
        // tests set up an interval for events and motion.
        AnimationClipPlayable* ClipPlayable(AnimationClip* clip, double time = 0.0)
        {
            AnimationClipPlayable* playable = graph.CreatePlayable<AnimationClipPlayable>();
            playable->SetClip(clip);
            playable->SetTime(time);
            return playable;
        }
        // Connects output 0 of the i-th node to input i with its weight, growing the mixer by one
        // input at a time. The check is an EXPECT because ASSERT cannot be used in a function that
        // returns a value.
        template<class Mixer>
        Mixer* MixerOver(const std::vector<std::pair<AnimationPlayable*, float>>& inputs)
        {
            Mixer* mixer = graph.CreatePlayable<Mixer>();
            for (size_t i = 0; i < inputs.size(); ++i)
            {
                mixer->SetInputCount(int(i) + 1);
                EXPECT_TRUE(graph.Connect(inputs[i].first, mixer, 0, int(i)));
                mixer->SetInputWeight(int(i), inputs[i].second);
            }
            return mixer;
        }

        ChainedAllocator blobs;
        JorvaneAllocator allocator;
        std::vector<AnimationClip*> clips;
        AnimationSetBindings* set = nullptr;
        ValueArray* defaults = nullptr;
        AnimationEvaluationBinding binding;
        // The single target of each Evaluate call; its values and masks belong to whichever root
        // ran last.
        AnimationEvaluationOutput* output = nullptr;
        PlayableGraph graph{"AnimationPlayableTests"};
    };

    void ExpectNear(const float3& expected, const float3& actual, const char* what)
    {
        EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
        EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
        EXPECT_NEAR(expected.z, actual.z, 1e-4f) << what;
    }

    // ---- The protocol ----

    TEST_F(AnimationPlayableFixture, InputsAreFoundThroughOtherKindsAndStaleMemoryRaisesTheChainTop)
    {
        AnimationClip* walk = AddClip([](AnimationClip& c) { FillPositions(c, {{"A", {1, 0, 0}}}); });
        AnimationClipPlayable* clip = ClipPlayable(walk);
        // A node of another kind with three ports. Input 2 and output 2 are used instead of 0, so
        // a search that ignored the port number would not find the clip.
        Playable* passThrough = graph.CreatePlayable<Playable>(nullptr, 1);
        passThrough->SetInputCount(3);
        passThrough->SetOutputCount(3);
        ASSERT_TRUE(graph.Connect(clip, passThrough, 0, 2));
        AnimationMixerPlayable* mixer = graph.CreatePlayable<AnimationMixerPlayable>();
        mixer->SetInputCount(1);
        ASSERT_TRUE(graph.Connect(passThrough, mixer, 2, 0));
        EXPECT_EQ(clip, mixer->GetAnimationInput(0)) << "output port 2 of the other node leads to its input 2";
        // The mixer has one input, so index 1 is out of range and yields null.
        EXPECT_EQ(nullptr, mixer->GetAnimationInput(1));

        // Replacing the clip, even with none, invalidates the memory bound for it. The only
        // consumer here is the node of another kind, so the clip is the top of its own chain.
        clip->SetClip(nullptr);
        EXPECT_TRUE(clip->IsMemoryStale());
        EXPECT_EQ(clip, clip->FindTopOfChain(kPlayableKindAnimation)) << "the chain stops before a node of another kind";

        AnimationClipPlayable* leaf = ClipPlayable(walk);
        // Builds clip, mixer and layer mixer in a row. A change at the leaf must climb both links,
        // since the request to bind again is raised at the top and not at the leaf.
        AnimationLayerMixerPlayable* top = MixerOver<AnimationLayerMixerPlayable>({{MixerOver<AnimationMixerPlayable>({{leaf, 1.0f}}), 1.0f}});
        leaf->SetClip(nullptr);
        EXPECT_TRUE(leaf->IsMemoryStale());
        EXPECT_TRUE(top->IsRebindRequested()) << "the chain of single outputs ends at the layer mixer";

        // Two outputs: no chain top, only the node itself is stale.
        top->ClearRebindRequested();
        AnimationClipPlayable* shared = ClipPlayable(walk);
        shared->SetOutputCount(2);
        // These two are wired by hand because they need outputs 0 and 1 of the same clip, while
        // MixerOver connects output 0.
        AnimationMixerPlayable* first = MixerOver<AnimationMixerPlayable>({});
        AnimationMixerPlayable* second = MixerOver<AnimationMixerPlayable>({});
        first->SetInputCount(1);
        second->SetInputCount(1);
        ASSERT_TRUE(graph.Connect(shared, first, 0, 0));
        ASSERT_TRUE(graph.Connect(shared, second, 1, 0));
        shared->SetClip(nullptr);
        EXPECT_EQ(nullptr, shared->FindTopOfChain(kPlayableKindAnimation));
        EXPECT_TRUE(shared->IsMemoryStale());
        EXPECT_FALSE(first->IsRebindRequested());
        EXPECT_FALSE(second->IsRebindRequested());

        // The layer mixer has been marked since it was wired above and stays so until
        // ApplyPoseToInputs runs. The binding passed is still default-constructed, as this test
        // has no MakeBinding.
        EXPECT_TRUE(top->InputsChanged()) << "connecting marks the inputs changed";
        top->ApplyPoseToInputs(binding, nullptr);
        EXPECT_FALSE(top->InputsChanged());
    }

    // The answer is asked every frame and may be remembered between frames; every later connection
    // below the node, also one made through a node of another kind, must still be seen.
    TEST_F(AnimationPlayableFixture, InputsChangedSeesEveryLaterConnectionBelow)
    {
        AnimationClip* walk = AddClip([](AnimationClip& c) { FillPositions(c, {{"A", {1, 0, 0}}}); });
        Playable* passThrough = graph.CreatePlayable<Playable>(nullptr, 1);
        passThrough->SetInputCount(1);
        AnimationMixerPlayable* inner = MixerOver<AnimationMixerPlayable>({{ClipPlayable(walk), 1.0f}});
        // Leaves a free second input, into which a clip is connected after the tree has settled.
        inner->SetInputCount(2);
        AnimationLayerMixerPlayable* top = graph.CreatePlayable<AnimationLayerMixerPlayable>();
        top->SetInputCount(2);
        ASSERT_TRUE(graph.Connect(inner, top, 0, 0));
        ASSERT_TRUE(graph.Connect(passThrough, top, 0, 1));
        // Takes in the connections made above, so that a later true can come only from a later
        // connection. The question is then put twice to show that asking does not itself change
        // the answer.
        top->ApplyPoseToInputs(binding, nullptr);
        ASSERT_FALSE(top->InputsChanged());
        ASSERT_FALSE(top->InputsChanged()) << "asked again without a change";

        // A clip connected two levels down.
        ASSERT_TRUE(graph.Connect(ClipPlayable(walk), inner, 0, 1));
        // The connection was made on inner, not on top: an answer remembered at the top has to be
        // dropped when something below it changes.
        EXPECT_TRUE(top->InputsChanged());
        top->ApplyPoseToInputs(binding, nullptr);
        ASSERT_FALSE(top->InputsChanged());

        // A subtree whose mixer was wired before it was attached, hung below the node of another
        // kind (whose own connection marks nothing).
        AnimationMixerPlayable* later = MixerOver<AnimationMixerPlayable>({{ClipPlayable(walk), 1.0f}});
        EXPECT_FALSE(top->InputsChanged()) << "the new subtree is not below the node yet";
        // The node of another kind records no change itself. What the top sees is the mark the new
        // mixer has carried since its own clip was connected, so the search has to pass through
        // the foreign node.
        ASSERT_TRUE(graph.Connect(later, passThrough, 0, 0));
        EXPECT_TRUE(top->InputsChanged()) << "the attached subtree's own connection counts";
        top->ApplyPoseToInputs(binding, nullptr);
        EXPECT_FALSE(top->InputsChanged());
    }

    // ---- Clip playable ----

    TEST_F(AnimationPlayableFixture, TheClipPlayableSamplesWritesDefaultsAndSubtractsItsReference)
    {
        AnimationClip* walk = AddClip([](AnimationClip& c) { FillPositions(c, {{"A", {1, 2, 3}, 1.0f}}); });
        // This clip is never played. It gives the layout a value, B, that walk does not animate,
        // so the handling of untouched values can be seen.
        AddClip([](AnimationClip& c) { FillPositions(c, {{"B", {5, 0, 0}}}); });
        MakeBinding();
        ValueArray* current = CreateValueArray(*binding.valueLayout, allocator);
        // The 7 differs from both the default 0 and the 5 of the unplayed clip, so the expected
        // value of B tells where it came from.
        current->m_PositionValues[PositionSlot("B")] = float3(7, 0, 0);

        struct Case
        {
            const char* what;
            bool writeDefaults;
            bool additive;
            float3 a;
            float3 b;
            uint8_t bMask;
        };
        // At time 0.5 the x of A is 1 + 0.5 * 1 = 1.5. The additive case subtracts the clip's
        // start (1, 2, 3) and leaves (0.5, 0, 0). B is marked in the mask only when the current
        // values are kept.
        for (const Case& c : std::vector<Case>{{"write defaults", true, false, {1.5f, 2, 3}, {0, 0, 0}, 0},
                                               {"current values kept", false, false, {1.5f, 2, 3}, {7, 0, 0}, 1},
                                               {"additive: minus the start", true, true, {0.5f, 0, 0}, {0, 0, 0}, 0}})
        {
            // A new playable for each case keeps the flags and memory of the previous one out of
            // the result.
            AnimationClipPlayable* clip = ClipPlayable(walk, 0.5);
            clip->SetWriteDefaults(c.writeDefaults);
            BindRoot(*clip);
            AnimationEvaluationInput input;
            input.currentValues = current;
            input.additive = c.additive;
            Evaluate(*clip, input);
            ExpectNear(c.a, Position("A"), c.what);
            EXPECT_EQ(1, PositionMask("A")) << c.what;
            ExpectNear(c.b, Position("B"), c.what);
            EXPECT_EQ(c.bMask, PositionMask("B")) << c.what;
        }

        // With no clip, neither value is written. The mask has to be cleared as well, because A
        // was still marked from the last case.
        AnimationClipPlayable* empty = ClipPlayable(nullptr);
        BindRoot(*empty);
        Evaluate(*empty);
        EXPECT_EQ(0, PositionMask("A")) << "no clip with write defaults: an empty mask";
        EXPECT_EQ(0, PositionMask("B"));
        // The test created this array itself, so the fixture's destructor does not free it.
        DeallocateIfNotNull(current, allocator);
    }

    TEST_F(AnimationPlayableFixture, TheMotionTakesTheGravityWeightFromTheRootValueOrOne)
    {
        AnimationClip* heavy = AddClip([](AnimationClip& c) { FillPositions(c, {{"A", {1, 0, 0}}}, false, 0.25f); });
        AnimationClip* plain = AddClip([](AnimationClip& c) { FillPositions(c, {{"A", {2, 0, 0}}}); });
        MakeBinding(true);
        // The layout has the weight because heavy binds it. It is shared by both clips, so plain
        // is evaluated against a root value that it does not animate.
        ASSERT_NE(-1, binding.rootValueIndex);
        struct Case
        {
            AnimationClip* clip;
            bool rootValueFlag;
            float gravityWeight;
        };
        // The clip's 0.25 counts only when the clip has the curve and the input's flag is set. If
        // either is absent, the weight falls back to 1.
        for (const Case& c : std::vector<Case>{{heavy, true, 0.25f}, {heavy, false, 1.0f}, {plain, true, 1.0f}})
        {
            AnimationClipPlayable* clip = ClipPlayable(c.clip, 0.25);
            BindRoot(*clip);
            AnimationEvaluationInput input;
            input.rootValueFlag = c.rootValueFlag;
            AnimationOutputHandle handle;
            handle.output = output;
            // Only the first pass runs, which shows that the gravity weight is part of the root
            // motion and does not wait for the pose.
            clip->EvaluateRootMotion(binding, input, handle);
            EXPECT_FLOAT_EQ(c.gravityWeight, output->motion->gravityWeight) << c.clip->GetName() << " " << c.rootValueFlag;
        }
    }

    TEST_F(AnimationPlayableFixture, EventRangesUnwrapLoopsAndStartEarlierWhenEntering)
    {
        AnimationClip* loop = AddClip([](AnimationClip& c) {
            // The clip loops over one second with an event in its middle. A loop keeps the
            // playable's time running past 1, which is what the unwrapped ranges are about.
            FillPositions(c, {{"A", {0, 0, 0}, 1.0f}}, true);
            AnimationEvent event;
            event.time = 0.5f;
            event.functionName = "OnStep";
            c.GetEvents().push_back(event);
            c.AwakeAfterLoad(kDidLoadFromDisk);
        });
        MakeBinding();
        struct Case
        {
            const char* what;
            double from, to;
            float speed;
            float start, end;
        };
        // Going forward from 0.9 to 1.1 the end stays 1.1 and does not wrap to 0.1, so the range
        // remains ordered. Backwards, the start 0.9 is 1 - 0.1, and the end is 1 - 0.9 = 0.1 less
        // one loop, -0.9. At half speed the range is not halved: the times are used as set.
        for (const Case& c : std::vector<Case>{{"forward over the loop", 0.9, 1.1, 1.0f, 0.9f, 1.1f},
                                                  {"half speed", 0.2, 0.4, 0.5f, 0.2f, 0.4f},
                                                  {"backwards over the loop: clip times mirror, the end wraps below the start", 1.1, 0.9, -1.0f, 0.9f, -0.9f}})
        {
            // The two times set in turn become the previous and the current time, from which the
            // range is taken.
            AnimationClipPlayable* clip = ClipPlayable(loop, c.from);
            clip->SetClipSpeed(c.speed);
            clip->SetTime(c.to);
            BindRoot(*clip);
            dynamic_array<AnimationEventRange> ranges(kMemTempAlloc);
            // The second argument is a weight. This is the node's first call with a positive one,
            // so it counts as entering.
            clip->CollectAnimationEvents(ranges, 1.0f);
            ASSERT_EQ(1u, ranges.size()) << c.what;
            EXPECT_NEAR(c.end, ranges[0].end, 1e-5f) << c.what;
            // Reaching back means an earlier time when playing forward and a later one when
            // playing backwards. It lets an event lying exactly on the start be included.
            const float back = c.speed > 0 ? -1e-6f : 1e-6f;
            // The tolerance of 2e-7 is below the 1e-6 step, so this check and the one after the
            // second call cannot both pass for the same start.
            EXPECT_NEAR(c.start + back, ranges[0].start, 2e-7f) << c.what << ": entering reaches back against the playback";
            EXPECT_TRUE(ranges[0].fire);
            EXPECT_FLOAT_EQ(c.speed, ranges[0].speed);
            ranges.clear();
            clip->CollectAnimationEvents(ranges, 1.0f);
            ASSERT_EQ(1u, ranges.size());
            EXPECT_NEAR(c.start, ranges[0].start, 2e-7f) << c.what << ": no longer entering";
            ranges.clear();
            // The node remembers that its last weight was positive. The first call with weight 0
            // therefore still reports a range, and the next reports none, so the order of these
            // four calls matters.
            clip->CollectAnimationEvents(ranges, 0.0f);
            EXPECT_EQ(1u, ranges.size()) << "leaving reports once more";
            ranges.clear();
            clip->CollectAnimationEvents(ranges, 0.0f);
            EXPECT_TRUE(ranges.empty());
        }
    }

    // ---- Pose playable ----

    TEST_F(AnimationPlayableFixture, APosePlayableReplaysWhatItCapturedWithTheRootFromTheFirstPass)
    {
        // The clip is not played; it puts A and B into the layout.
        AnimationClip* walk = AddClip([](AnimationClip& c) { FillPositions(c, {{"A", {1, 0, 0}}, {"B", {2, 0, 0}}}); });
        (void)walk;
        MakeBinding();
        binding.rootTransformBound = true;
        // Makes A the root position, so A and B stand for the two groups of values that the passes
        // treat differently.
        binding.rootPositionIndex = PositionSlot("A");
        AnimationPosePlayable* pose = graph.CreatePlayable<AnimationPosePlayable>();
        BindRoot(*pose);
        Evaluate(*pose);
        EXPECT_EQ(0, PositionMask("A")) << "never captured: an empty mask";
        EXPECT_EQ(0, PositionMask("B"));

        // A separate output plays the part of the previous frame. A is left unmarked in its mask
        // on purpose, to show that the capture marks the root regardless.
        AnimationEvaluationOutput* captured = CreateEvaluationOutput(*binding.valueLayout, false, false, false, allocator);
        captured->values->m_PositionValues[PositionSlot("A")] = float3(3, 0, 0);
        captured->values->m_PositionValues[PositionSlot("B")] = float3(4, 0, 0);
        FillMask(*captured->valueMask, 0);
        captured->valueMask->m_PositionValues[PositionSlot("B")] = 1;
        // The request must come before ApplyPoseToInputs, which carries it out and clears it. In
        // BindRoot above nothing had been requested, so nothing was captured.
        pose->RequestCapture();
        pose->ApplyPoseToInputs(binding, captured);
        EXPECT_FALSE(pose->IsCaptureRequested());

        AnimationOutputHandle handle;
        handle.output = output;
        // Clears the marks of the earlier evaluation, so that a mark found afterwards comes from
        // this pass.
        FillMask(*output->valueMask, 0);
        pose->EvaluateRootMotion(binding, AnimationEvaluationInput(), handle);
        ExpectNear({3, 0, 0}, Position("A"), "the root from the first pass");
        EXPECT_EQ(1, PositionMask("A")) << "the capture marks the root";
        // Overwrites the root between the passes with a value found nowhere else. If the second
        // pass wrote the root again, it would return to 3.
        output->values->m_PositionValues[PositionSlot("A")] = float3(9, 9, 9);
        pose->EvaluatePose(binding, AnimationEvaluationInput(), handle);
        ExpectNear({9, 9, 9}, Position("A"), "the second pass leaves the root");
        // The mask reflects the latest pass: the second one writes B and not the root, so the mark
        // of A is gone although its value stays.
        EXPECT_EQ(0, PositionMask("A"));
        ExpectNear({4, 0, 0}, Position("B"), "the rest from the second pass");
        EXPECT_EQ(1, PositionMask("B"));
        DestroyEvaluationOutput(captured, allocator);
    }

    // ---- Mixers ----

    TEST_F(AnimationPlayableFixture, MixersBlendByWeightAndFillTheRestFromTheDefaults)
    {
        AnimationClip* two = AddClip([](AnimationClip& c) { FillPositions(c, {{"A", {2, 0, 0}}}); });
        AnimationClip* four = AddClip([](AnimationClip& c) { FillPositions(c, {{"A", {4, 0, 0}}}); });
        MakeBinding();
        // The default lies on y and the clips on x, so the share of each can be read from its own
        // axis.
        defaults->m_PositionValues[PositionSlot("A")] = float3(0, 10, 0);
        struct Case
        {
            const char* what;
            float first, second;
            float3 a;
            uint8_t mask;
        };
        // Weight missing from 1 is filled with the default: 0.5 * 2 = 1 and 0.5 * 10 = 5, or 0.99
        // * 2 = 1.98 and 0.01 * 10 = 0.1. With 0.25 and 0.75 nothing is missing and x is 0.5 + 3 =
        // 3.5.
        for (const Case& c : std::vector<Case>{{"0.5 and 0: half the default", 0.5f, 0.0f, {1, 5, 0}, 1},
                                               {"1.0 alone: direct", 1.0f, 0.0f, {2, 0, 0}, 1},
                                               {"0.99 alone: accumulated", 0.99f, 0.0f, {1.98f, 0.1f, 0}, 1},
                                               {"0.25 and 0.75", 0.25f, 0.75f, {3.5f, 0, 0}, 1},
                                               {"no weight: empty", 0.0f, 0.0f, {0, 0, 0}, 0}})
        {
            AnimationMixerPlayable* mixer = MixerOver<AnimationMixerPlayable>({{ClipPlayable(two), c.first}, {ClipPlayable(four), c.second}});
            BindRoot(*mixer);
            // Marks the mask in advance, so the case without weight passes only if the mixer
            // clears it. The position is zeroed because that case expects no value to be written.
            FillMask(*output->valueMask, 1);
            output->values->m_PositionValues[PositionSlot("A")] = float3(0, 0, 0);
            Evaluate(*mixer);
            ExpectNear(c.a, Position("A"), c.what);
            EXPECT_EQ(c.mask, PositionMask("A")) << c.what;
        }

        AnimationEvaluationInput additive;
        // The clip is constant, so subtracting its start leaves 0. Had the missing half been
        // filled from the default, y would be 5.
        additive.additive = true;
        AnimationMixerPlayable* mixer = MixerOver<AnimationMixerPlayable>({{ClipPlayable(two), 0.5f}});
        BindRoot(*mixer);
        Evaluate(*mixer, additive);
        ExpectNear({0, 0, 0}, Position("A"), "an additive input gets no defaults (and its constant clip subtracts itself)");

        AnimationClipPlayable* delayed = ClipPlayable(four);
        // The delayed input must count as absent and not as weight: half of 2 plus half of the
        // default gives (1, 5, 0). If it took part, the result would be (3, 0, 0).
        delayed->SetDelay(1.0);
        mixer = MixerOver<AnimationMixerPlayable>({{ClipPlayable(two), 0.5f}, {delayed, 0.5f}});
        BindRoot(*mixer);
        Evaluate(*mixer);
        ExpectNear({1, 5, 0}, Position("A"), "a delayed input is left out");
    }

    TEST_F(AnimationPlayableFixture, TheStateMachineMixerSwapsItsSlotsAndParksThePose)
    {
        AnimationClip* two = AddClip([](AnimationClip& c) { FillPositions(c, {{"A", {2, 0, 0}}}); });
        AnimationClipPlayable* clipInCurrent = ClipPlayable(two);
        // The mixer of a state holds its clip at full weight and a pose playable at 0; both
        // weights matter once the state is stopped below.
        AnimationMixerPlayable* current = MixerOver<AnimationMixerPlayable>({{clipInCurrent, 1.0f}, {graph.CreatePlayable<AnimationPosePlayable>(), 0.0f}});
        AnimationMixerPlayable* next = MixerOver<AnimationMixerPlayable>({{ClipPlayable(two), 1.0f}});
        AnimationPosePlayable* pose = graph.CreatePlayable<AnimationPosePlayable>();
        AnimationStateMachineMixerPlayable* machine =
            MixerOver<AnimationStateMachineMixerPlayable>({{current, 1.0f}, {next, 0.5f}, {pose, 0.0f}});
        // Slot numbers are not input numbers: slot 0 is the mixer at input 1, and slot 1 the one
        // at input 0.
        EXPECT_EQ(next, machine->GetSlotMixer(0));
        EXPECT_EQ(current, machine->GetSlotMixer(1));
        EXPECT_EQ(pose, machine->GetPoseSlotPlayable());

        // Ending a transition exchanges inputs 0 and 1, so the next state becomes the current one.
        // The state left behind is silenced: its input weight, its clip's weight and the clip
        // itself are cleared, ready for reuse.
        machine->CompleteTransition();
        EXPECT_EQ(next, machine->GetInputSource(0));
        EXPECT_EQ(current, machine->GetInputSource(1));
        EXPECT_EQ(0.0f, machine->GetInputWeight(1));
        EXPECT_EQ(0.0f, current->GetInputWeight(0)) << "the former current state stops";
        EXPECT_EQ(nullptr, clipInCurrent->GetClip());
        machine->CompleteTransition();
        EXPECT_EQ(current, machine->GetInputSource(0)) << "twice: back in the first order";
        EXPECT_EQ(next, machine->GetInputSource(1));

        // Moves the pose into input 0 and the former current mixer into input 2, so the order
        // becomes pose, next, current. The frozen pose thus takes the place of the state being
        // left.
        machine->BeginInterruption(true, true);
        EXPECT_EQ(0, machine->GetPoseSlot());
        EXPECT_TRUE(machine->GetInterruptionMark());
        EXPECT_TRUE(pose->GetIKOnFeet());
        EXPECT_EQ(pose, machine->GetInputSource(0));
        EXPECT_EQ(current, machine->GetInputSource(2));
        // Completing now does two things: next moves to the front and the pose returns to input 2,
        // which leaves next, current, pose. The pose loses its foot IK flag at the same time.
        machine->CompleteTransition();
        EXPECT_EQ(next, machine->GetInputSource(0));
        EXPECT_EQ(current, machine->GetInputSource(1));
        EXPECT_EQ(pose, machine->GetInputSource(2));
        EXPECT_EQ(2, machine->GetPoseSlot());
        EXPECT_FALSE(pose->GetIKOnFeet());
        EXPECT_TRUE(machine->GetInterruptionMark()) << "only an interruption writes the mark";
    }

    TEST_F(AnimationPlayableFixture, LayersOverrideOrAddUnderTheirMasks)
    {
        AnimationClip* lower = AddClip([](AnimationClip& c) { FillPositions(c, {{"A", {2, 0, 0}}, {"Legs", {4, 0, 0}}}); });
        // This clip alone has a gravity weight, which gives the layout a float to test next to the
        // positions.
        AnimationClip* upper = AddClip([](AnimationClip& c) { FillPositions(c, {{"A", {10, 0, 0}}, {"Legs", {20, 0, 0}}}, false, 0.5f); });
        AnimationClip* moving = AddClip([](AnimationClip& c) { FillPositions(c, {{"A", {0, 0, 0}, 1.0f}}); });
        MakeBinding();
        // The weight 0 shuts Legs out while A passes. The second mask names a transform that no
        // clip binds, so it lets none of the animated positions through.
        const SkeletonMaskElement upperBody[] = {{NameID("A"), 1.0f}, {NameID("Legs"), 0.0f}};
        const SkeletonMaskElement nothing[] = {{NameID("Tail"), 1.0f}};
        SkeletonMask* upperMask = NewSkeletonMask(2, upperBody, allocator);
        SkeletonMask* noneMask = NewSkeletonMask(1, nothing, allocator);
        const HumanPoseMask full = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        const int32_t gravity = binding.rootValueIndex;

        struct Case
        {
            const char* what;
            AnimationClip* top;
            bool additive;
            SkeletonMask* mask;
            float3 a, legs;
            float gravityWeight;
        };
        // Override at 0.5 takes A from 2 halfway to 10, giving 6, and the weight from 0 halfway to
        // 0.5, giving 0.25. Additive adds half of the clip's offset at time 0.5: 2 + 0.5 * 0.5 =
        // 2.25. In the last case the mask holds back positions but not the float.
        for (const Case& c : std::vector<Case>{{"legs masked out at 0.5", upper, false, upperMask, {6, 0, 0}, {4, 0, 0}, 0.25f},
                                               {"additive at half", moving, true, nullptr, {2.25f, 0, 0}, {4, 0, 0}, 0.0f},
                                               {"a mask of no transform still passes floats", upper, false, noneMask, {2, 0, 0}, {4, 0, 0}, 0.25f}})
        {
            AnimationLayerMixerPlayable* layers =
                MixerOver<AnimationLayerMixerPlayable>({{ClipPlayable(lower), 1.0f}, {ClipPlayable(c.top, 0.5), 0.5f}});
            layers->SetLayerAdditive(1, c.additive);
            layers->SetLayerMask(1, full, c.mask);
            // Names a layer beyond the two connected inputs, which must not disturb the others.
            layers->SetLayerMask(7, full, nullptr);
            BindRoot(*layers);
            // Resets the output first, because the cases share it. In the additive case no clip
            // animates the gravity weight, so it would otherwise still read 0.25 from the case
            // before.
            ValueArrayCopy(*defaults, *output->values);
            Evaluate(*layers);
            ExpectNear(c.a, Position("A"), c.what);
            ExpectNear(c.legs, Position("Legs"), c.what);
            EXPECT_FLOAT_EQ(c.gravityWeight, output->values->m_FloatValues[gravity]) << c.what;
        }

        // One layer: its input's output under its mask, kept as the layer's output.
        AnimationLayerMixerPlayable* single = MixerOver<AnimationLayerMixerPlayable>({{ClipPlayable(lower), 0.3f}});
        single->SetLayerMask(0, full, upperMask);
        BindRoot(*single);
        Evaluate(*single);
        ExpectNear({2, 0, 0}, Position("A"), "the fast path ignores the weight");
        EXPECT_EQ(1, PositionMask("A"));
        EXPECT_EQ(0, PositionMask("Legs")) << "the layer's mask";
        // The pointer is kept on purpose, to compare it with the one returned after binding again.
        const AnimationEvaluationOutput* kept = single->GetLayerOutput(0);
        ASSERT_NE(nullptr, kept);
        EXPECT_FLOAT_EQ(2.0f, kept->values->m_PositionValues[PositionSlot("A")].x);

        // Binds without applying or evaluating. The layer's output must remain the same object,
        // while its contents return to the defaults, so x reads 0 instead of 2.
        Bind(*single);
        EXPECT_EQ(kept, single->GetLayerOutput(0)) << "re-allocation keeps the layer outputs";
        EXPECT_FLOAT_EQ(0.0f, kept->values->m_PositionValues[PositionSlot("A")].x) << "with the default values";
        // The masks belong to the test and are released only after the last evaluation that reads
        // them.
        DestroyWithOffsetData(noneMask, allocator);
        DestroyWithOffsetData(upperMask, allocator);
    }
}

namespace
{
    // The muscle pose and root motion of a human clip are those of the clip kernels at the playable's
    // times.
    TEST_F(AnimationPlayableFixture, AHumanClipWritesTheKernelsMusclePoseAndRootMotion)
    {
        // Slot 7 runs from 0 to 1 over the two seconds and the others hold still, so the root
        // curves change between the two sampled times while the muscle curve at slot 45 stays at
        // -0.5.
        animationwriter::SlotClip slots;
        slots.slots = {7, 8, 9, 20, 45, 50};
        slots.start = {0.0f, 1.0f, 0.0f, 0.25f, -0.5f, 0.75f};
        slots.stop = {1.0f, 1.0f, 0.0f, 0.25f, -0.5f, 0.75f};
        slots.stopTime = 2.0f;
        AnimationClip* human = AddClip([&](AnimationClip& c) {
            ClipMuscleConstant* constant = animationwriter::BuildSlotClip(c.GetClipAllocator(), slots);
            c.SetMuscleConstant(constant, uint32_t(sizeof(ClipMuscleConstant)));
            c.AwakeAfterLoad(kDidLoadFromDisk);
        });
        MakeBinding();
        // The output made by MakeBinding has neither motion nor a human pose. It is destroyed
        // before the pointer is replaced, since the fixture frees just the one it holds at the
        // end.
        DestroyEvaluationOutput(output, allocator);
        output = CreateEvaluationOutput(*binding.valueLayout, true, true, false, allocator);
        // These flags must agree with what the new output has room for, because the playable
        // decides from the binding what to write.
        binding.rootMotionEvaluated = true;
        binding.humanEvaluated = true;

        AnimationClipPlayable* clip = ClipPlayable(human, 0.5);
        // The second time turns 0.5 into the previous time, so the motion covers the step from 0.5
        // to 1.0.
        clip->SetTime(1.0);
        BindRoot(*clip);
        const AnimationOutputHandle handle = Evaluate(*clip);
        EXPECT_TRUE(handle.ikOnFeet);
        EXPECT_TRUE(output->hasHumanPose);

        // The same through the kernels.
        const ClipMuscleConstant& constant = *human->GetMuscleConstant();
        ClipTimeInput time;
        // The kernels expect times as fractions of the clip length of 2 seconds: 1.0 becomes 0.5
        // and the previous 0.5 becomes 0.25.
        time.time = 1.0f / 2.0f;
        time.previousTime = 0.5f / 2.0f;
        ClipMemory* memory = CreateClipMemory(*constant.m_Clip, ClipTotalCurveCount(constant), allocator);
        ClipOutput* previous = CreateClipOutput(*constant.m_Clip, allocator);
        ClipOutput* current = CreateClipOutput(*constant.m_Clip, allocator);
        float n;
        int cycle;
        // Samples the previous time before the current one, with one clip memory for both. The
        // cycle and fraction results in n and cycle are not needed; only the first returned value
        // is used.
        SampleClipCurves(*constant.m_Clip, *memory, *previous, ComputeClipTime(false, n, cycle, false, time.previousTime, 0.0f, 2.0f, 0.0f, 1.0f).first);
        SampleClipCurves(*constant.m_Clip, *memory, *current, ComputeClipTime(false, n, cycle, false, time.time, 0.0f, 2.0f, 0.0f, 1.0f).first);
        MotionOutput motion;
        // The motion needs the samples of both times, and the pose in turn takes the finished
        // motion as input, so these two calls cannot change places.
        ComputeClipMotion(constant, time, previous->values, current->values, motion, true);
        HumanPose pose;
        SampleClipHumanPose(constant, time, current->values, motion, pose);

        ExpectNear(motion.motionX.t, output->motion->motionX.t, "the motion frame");
        ExpectNear(motion.rootX.t, output->motion->rootX.t, "the root");
        ExpectNear(pose.m_RootX.t, output->humanPose->m_RootX.t, "the pose's root");
        // Guards the comparison below, which would also hold if both sides were all zero. The
        // muscle curves begin at slot 42, so slot 45 is entry 3.
        EXPECT_NE(0.0f, pose.m_DoFArray[45 - 42]) << "the clip moves a muscle";
        for (int k = 0; k < kBodyMuscleCount; ++k)
            EXPECT_FLOAT_EQ(pose.m_DoFArray[k], output->humanPose->m_DoFArray[k]) << "muscle " << k;
        DestroyClipOutput(current, allocator);
        DestroyClipOutput(previous, allocator);
        DestroyClipMemory(memory, allocator);
    }
}

namespace
{
    // Collects the text of each log entry for as long as it lives. The callback holds a pointer to
    // this object, so the destructor unregisters it and copying is disabled: a copy's destructor
    // would unregister with an address that was never registered.
    class MessageLog
    {
    public:
        MessageLog()
        {
            InstallMiscLayer();
            GetGlobalCallbacks().onLogEntry.Register(&MessageLog::OnLogEntry, this);
        }
        ~MessageLog() { GetGlobalCallbacks().onLogEntry.Unregister(&MessageLog::OnLogEntry, this); }
        MessageLog(const MessageLog&) = delete;
        MessageLog& operator=(const MessageLog&) = delete;

        std::vector<std::string> messages;

    private:
        // Has to be static to serve as a plain callback; the object comes back through the user
        // pointer, which arrives const and is cast back in order to append.
        static void OnLogEntry(const void* self, const LogEntry& entry, LogType, bool)
        {
            static_cast<MessageLog*>(const_cast<void*>(self))->messages.push_back(entry.message);
        }
    };

    // The least a sender needs for messages to be looked up: it reports itself valid and hands out
    // an id list and a behaviour table that the test fills directly.
    class OneBehaviourSender : public IStateMachineBehaviourSender
    {
    public:
        bool IsSenderValid() const override { return true; }
        const dynamic_array<int32_t>& GetBehaviourInstanceIDs() const override { return ids; }
        const StateMachineBehaviourTable& GetBehaviourDescription() const override { return description; }

        dynamic_array<int32_t> ids{kMemTempAlloc};
        StateMachineBehaviourTable description;
    };

    TEST(StateMachineMessages, MessagesFindTheirKeyAndAnUnknownIdIsLogged)
    {
        OneBehaviourSender sender;
        // The id 0 belongs to no loaded object, so a message can find its range and still not
        // reach a behaviour.
        sender.ids.push_back(0);
        sender.description.indices.push_back(0);
        // The first two numbers of a range form its key. The three keys are (5, 0), (5, 1) and (9,
        // 0), so the searches below must match both parts: 5 occurs twice, and 9 does not exist
        // with 1.
        sender.description.ranges.push_back({5, 0, 0, 1});
        sender.description.ranges.push_back({5, 1, 0, 1});
        sender.description.ranges.push_back({9, 0, 0, 1});
        EXPECT_EQ(&sender.description.ranges[1], FindBehaviourRange(sender.description, 5, 1));
        EXPECT_EQ(&sender.description.ranges[2], FindBehaviourRange(sender.description, 9, 0));
        EXPECT_EQ(nullptr, FindBehaviourRange(sender.description, 7, 0));
        EXPECT_EQ(nullptr, FindBehaviourRange(sender.description, 9, 1));

        StateMachineMessageContext context;
        context.sender = &sender;
        AnimatorStateInfoRecord info;
        // No range has the key 7, so the send returns false before an instance matters. Key 9 in
        // the next call does exist and fails one step later, at the instance.
        info.fullPathHash = 7;
        EXPECT_FALSE(SendStateMessage(context, info, 0, 1)) << "no behaviours for the key: nothing sent";
        EXPECT_FALSE(SendStateMachineMessage(context, 9, 0, 1)) << "the behaviour's instance is not loaded";

        // A message id is a single bit and its slot is the bit's position: 1 is bit 0 and 64 is
        // bit 6.
        EXPECT_EQ(kStateMachineMessageFirstSlot, StateMachineMessageSlot(1, 0));
        EXPECT_EQ(kStateMachineMessageFirstSlot + 6, StateMachineMessageSlot(64, 0));
        // Created only now, so entries logged by the calls above are not counted.
        MessageLog log;
        // 0x30 has two bits set and is therefore no message id. The result is -1, and the logged
        // text shows the id in hexadecimal.
        EXPECT_EQ(-1, StateMachineMessageSlot(0x30, 0));
        ASSERT_EQ(1u, log.messages.size());
        EXPECT_EQ("Unknow Message ID: 30", log.messages[0]);
    }
}

namespace
{
    // A layer whose mask leaves out the avatar's root-motion node does not move the root motion.
    TEST_F(AnimationPlayableFixture, AMaskWithoutTheRootNodeKeepsTheRootMotionOfTheLayersBelow)
    {
        // Returns a filler for AddClip that makes a clip with constant motion curves. x is
        // captured by value because the filler runs after this lambda has returned.
        auto motionClip = [](float x) {
            return [x](AnimationClip& c) {
                animationwriter::SlotClip slots;
                slots.slots = {0, 1, 2};
                slots.start = {x, 0.0f, 0.0f};
                slots.stop = {x, 0.0f, 0.0f};
                c.SetMuscleConstant(animationwriter::BuildSlotClip(c.GetClipAllocator(), slots), uint32_t(sizeof(ClipMuscleConstant)));
                c.AwakeAfterLoad(kDidLoadFromDisk);
            };
        };
        AnimationClip* lower = AddClip(motionClip(1.0f));
        AnimationClip* upper = AddClip(motionClip(5.0f));
        MakeBinding(true);
        Skeleton* skeleton = NewSkeleton(2, 0, blobs);
        // Node 0 is the unnamed root and Hips its child. The 1 passed to CreateAvatarConstant
        // names Hips as the root-motion node, the one the masks below leave out or include.
        skeleton->m_Node[1].m_ParentId = 0;
        skeleton->m_ID[0] = NameID("");
        skeleton->m_ID[1] = NameID("Hips");
        AvatarConstant* avatar = CreateAvatarConstant(skeleton, nullptr, nullptr, nullptr, nullptr, 1, xform(), blobs);
        binding.avatar = avatar;

        AnimationClipPlayable* alone = ClipPlayable(lower, 0.5);
        BindRoot(*alone);
        Evaluate(*alone);
        // Copied, not referenced, because each later evaluation writes over the same output. It is
        // the motion of the lower clip alone, against which both cases are compared.
        const float3 lowerMotion = output->motion->motionX.t;
        ASSERT_TRUE(output->hasMotion);

        const HumanPoseMask full = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        const SkeletonMaskElement withoutRoot[] = {{NameID("Spine"), 1.0f}};
        const SkeletonMaskElement withRoot[] = {{NameID("Hips"), 1.0f}};
        struct Case
        {
            const char* what;
            const SkeletonMaskElement* mask;
            bool moves;
        };
        // Both masks name a single transform, so they differ only in whether it is the root-motion
        // node. Without it the motion must equal the lower clip's; with it, the upper clip at
        // weight 0.5 has to change x.
        for (const Case& c : std::vector<Case>{{"without the root node", withoutRoot, false}, {"with the root node", withRoot, true}})
        {
            SkeletonMask* mask = NewSkeletonMask(1, c.mask, allocator);
            AnimationLayerMixerPlayable* layers =
                MixerOver<AnimationLayerMixerPlayable>({{ClipPlayable(lower, 0.5), 1.0f}, {ClipPlayable(upper, 0.5), 0.5f}});
            layers->SetLayerMask(1, full, mask);
            BindRoot(*layers);
            Evaluate(*layers);
            if (c.moves)
                EXPECT_NE(lowerMotion.x, output->motion->motionX.t.x) << c.what;
            else
                ExpectNear(lowerMotion, output->motion->motionX.t, c.what);
            DestroyWithOffsetData(mask, allocator);
        }
    }
}

namespace
{
    // Muscle poses blend by weight in the mixer and by the layer weight in the layer mixer.
    TEST_F(AnimationPlayableFixture, MuscleValuesBlendInMixersAndLayers)
    {
        // Each clip holds two muscle curves still at opposite values, so the blend is tested on
        // both signs and does not depend on the sampled time.
        auto muscleClip = [](float value) {
            return [value](AnimationClip& c) {
                animationwriter::SlotClip slots;
                slots.slots = {50, 60};
                slots.start = {value, -value};
                slots.stop = {value, -value};
                c.SetMuscleConstant(animationwriter::BuildSlotClip(c.GetClipAllocator(), slots), uint32_t(sizeof(ClipMuscleConstant)));
                c.AwakeAfterLoad(kDidLoadFromDisk);
            };
        };
        AnimationClip* low = AddClip(muscleClip(0.2f));
        AnimationClip* high = AddClip(muscleClip(0.6f));
        MakeBinding();
        DestroyEvaluationOutput(output, allocator);
        // Replaces the output by one with a human pose and no motion, and the flag on the next
        // line tells the playables to fill it.
        output = CreateEvaluationOutput(*binding.valueLayout, false, true, false, allocator);
        binding.humanEvaluated = true;

        // Returns a copy of the muscles, since the roots evaluated one after another all write the
        // same human pose.
        auto musclesOf = [&](AnimationPlayable& root) {
            BindRoot(root);
            Evaluate(root);
            EXPECT_TRUE(output->hasHumanPose);
            return std::vector<float>(output->humanPose->m_DoFArray, output->humanPose->m_DoFArray + kBodyMuscleCount);
        };
        const std::vector<float> a = musclesOf(*ClipPlayable(low));
        const std::vector<float> b = musclesOf(*ClipPlayable(high));
        // If both clips gave the same muscles, the averages below would hold for any weights and
        // prove nothing.
        ASSERT_NE(a, b);
        const std::vector<float> mixed = musclesOf(*MixerOver<AnimationMixerPlayable>({{ClipPlayable(low), 0.5f}, {ClipPlayable(high), 0.5f}}));
        const std::vector<float> layered =
            musclesOf(*MixerOver<AnimationLayerMixerPlayable>({{ClipPlayable(low), 1.0f}, {ClipPlayable(high), 0.5f}}));
        for (int k = 0; k < kBodyMuscleCount; ++k)
        {
            // Both roads lead to the average: the mixer sums 0.5 a + 0.5 b, and the layer mixer
            // moves a halfway towards b, a + 0.5 (b - a).
            EXPECT_NEAR(0.5f * (a[k] + b[k]), mixed[k], 1e-5f) << "mixer, muscle " << k;
            EXPECT_NEAR(0.5f * (a[k] + b[k]), layered[k], 1e-5f) << "layers, muscle " << k;
        }
    }
}

namespace
{
    // With a root-motion node on the avatar, the second pass moves the chain under the motion frame so
    // that the root-motion node keeps its place: its local value loses the motion's translation.
    TEST_F(AnimationPlayableFixture, TheRootMotionNodeKeepsItsPlaceUnderTheMotionFrame)
    {
        AnimationClip* walk = AddClip([](AnimationClip& c) {
            animationwriter::MuscleClipDescription d;
            d.streamedCurveCount = 6;
            // Curves 0 to 2 hold the position of Hips, (0, 1, 0). Curves 3 to 5 hold (1, 0, 0) for
            // the root motion.
            d.streamedWords = animationwriter::LinearStreamWords({0, 1, 0, 1, 0, 0}, {0, 0, 0, 0, 0, 0});
            for (uint32_t i = 0; i < 6; ++i)
                d.binding.push_back({i, kFloatType, i});
            // Pairs a muscle slot with its curve: slots 0, 1 and 2, the ones that carry motion in
            // the mask test above, read curves 3, 4 and 5.
            d.indices = {{0, 3}, {1, 4}, {2, 5}};
            animationwriter::SetMuscleConstant(c, d);
            // Just one position is bound, and it takes the first three curves. The last three are
            // reached through the index pairs alone.
            c.GetBindingConstant().genericBindings.push_back(animationwriter::MakeBinding("Hips", ClassID::Transform, 1u));
            c.AwakeAfterLoad(kDidLoadFromDisk);
        });
        MakeBinding(true);
        Skeleton* skeleton = NewSkeleton(2, 0, blobs);
        skeleton->m_Node[1].m_ParentId = 0;
        skeleton->m_ID[0] = NameID("");
        skeleton->m_ID[1] = NameID("Hips");
        SkeletonPose* defaultPose = NewSkeletonPose(2, blobs);
        // The skeleton is also passed as the root-motion skeleton, which gives the avatar the
        // index array asserted next; the mask test passes null there.
        AvatarConstant* avatar = CreateAvatarConstant(skeleton, defaultPose, defaultPose, nullptr, skeleton, 1, xform(), blobs);
        ASSERT_NE(nullptr, avatar->m_RootMotionSkeletonIndexArray.Get());
        // One entry per skeleton node. Node 0 keeps its default and is bound to nothing; node 1
        // leads to the position of Hips in the layout.
        TransformValueIndices nodes[2];
        nodes[1].position = PositionSlot("Hips");
        binding.avatar = avatar;
        // The binding keeps a pointer to this local array, so nothing may be evaluated with it
        // once the test body has ended.
        binding.transformBindings = nodes;

        AnimationClipPlayable* clip = ClipPlayable(walk, 0.5);
        BindRoot(*clip);
        Evaluate(*clip);
        const float3 motion = output->motion->motionX.t;
        // With no motion the expected value would be the clip's own (0, 1, 0), and the last check
        // could not tell whether the correction ran.
        EXPECT_NE(0.0f, motion.x) << "the clip has motion";
        // The clip puts Hips at (0, 1, 0), and taking the motion away leaves (-x, 1 - y, -z).
        // Adding the motion frame back returns the node to where the clip placed it.
        ExpectNear(float3(-motion.x, 1.0f - motion.y, -motion.z), Position("Hips"), "the node's local value under the motion frame");
    }
}
