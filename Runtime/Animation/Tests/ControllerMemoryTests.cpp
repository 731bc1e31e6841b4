/*
 * Checks two things on hand-built data: the run-time blocks created from a controller constant,
 * and the leaf weights a blend tree yields for given parameters. The memory tests create the
 * controller memory, playback state and workspace from one constant, read their start values,
 * destroy them and expect a counting allocator to hold no blocks. The blend tree tests share a
 * fixture that builds nodes, trees and parameter values in one chained allocator. A test there
 * builds a tree, sets its parameters and only then evaluates, because evaluation reads the layout
 * and values that were set last. Results land in a workspace that later evaluations in the same
 * test reuse.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/BlendTree.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Animation/Kernels/AnimationMemory.h"
#include "Runtime/Animation/SkeletonBinding.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Testing/AnimationWriter/AnimationClipWriter.h"
#include "Testing/AnimationWriter/ControllerConstantWriter.h"

using namespace jorvane;
using namespace jorvane::memory;
using animationwriter::NameID;

namespace
{
    template<class T>
    T* New(Allocator& allocator) { return NewBlobObject<T>(&allocator); }

    // Copies a vector into raw storage from the allocator and sets the count and pointer pair that
    // the constants use. Each element is constructed in place, since the storage holds no objects
    // yet. An empty vector gives count 0.
    template<class T>
    void Fill(Allocator& allocator, uint32_t& count, OffsetPtr<T>& pointer, const std::vector<T>& values)
    {
        T* elements = static_cast<T*>(allocator.Allocate(values.size() * sizeof(T), alignof(T)));
        for (size_t i = 0; i < values.size(); ++i)
            new (elements + i) T(values[i]);
        count = uint32_t(values.size());
        pointer = elements;
    }

    // ---- Controller memory ----

    TEST(ControllerMemory, ThePlayerControllerStartsAtItsDefaultsAndGivesEveryBlockBack)
    {
        CountingAllocator counting;
        // Only the blocks under test go through the counting label. The constant comes from its
        // own allocator, so it never shows up in the block count checked at the end.
        JorvaneAllocator allocator(counting.label);
        ChainedAllocator constants(8192, kMemTempAlloc);
        ControllerConstant* constant = animationwriter::BuildPlayerControllerConstant(constants);
        // The default state has no motion: the memory starts there all the same.
        constant->m_StateMachineArray[0]->m_DefaultState = 2;

        // The default state was changed before this call because the memory takes its current
        // state from the constant when it is created: state 2 here, checked below.
        ControllerMemory* memory = CreateControllerMemory(*constant, allocator);
        ASSERT_NE(nullptr, memory);
        EXPECT_EQ(1u, memory->m_StateMachineCount);
        ASSERT_EQ(2u, memory->m_LayerCount);
        EXPECT_EQ(1.0f, memory->m_LayerWeights[0]);
        // The start weight of the second layer is the constant's default of 0.5, so the weights
        // are not simply filled with 1.
        EXPECT_EQ(0.5f, memory->m_LayerWeights[1]);
        EXPECT_EQ(0, memory->m_FirstEval);
        EXPECT_FALSE(memory->m_InPlayback);
        const ValueArray& values = *memory->m_Values;
        // Each type has its own value array, so the first float, the first bool and the first int
        // all sit at index 0.
        EXPECT_EQ(0.5f, values.m_FloatValues[0]);
        EXPECT_TRUE(values.m_BoolValues[0]);
        EXPECT_EQ(3, values.m_IntValues[0]);
        const StateMachineMemory& machine = *memory->m_StateMachineMemory[0];
        EXPECT_EQ(2u, machine.m_CurrentStateIndex);
        // With no transition running, both indices are all ones instead of 0, because 0 is a
        // usable state index.
        EXPECT_EQ(0xFFFFFFFFu, machine.m_TransitionIndex);
        EXPECT_EQ(0xFFFFFFFFu, machine.m_TransitionSourceStateIndex);
        EXPECT_EQ(1, machine.m_TransitionType);
        ASSERT_EQ(1u, machine.m_MotionSetCount);
        EXPECT_EQ(0.0f, machine.m_MotionSetAutoWeightArray[0]);
        EXPECT_FALSE(machine.m_InTransition);

        ControllerPlaybackState* playback = CreatePlaybackState(*constant, allocator);
        ASSERT_NE(nullptr, playback);
        EXPECT_EQ(1.0f, playback->speed);
        // Entry 1 exists although the controller has a single state machine: the goto entries go
        // with the two layers, not with the machines.
        ASSERT_NE(nullptr, playback->gotoStates);
        EXPECT_EQ(0u, playback->gotoStates[1].stateID);
        EXPECT_EQ(0.0f, playback->gotoStates[1].normalizedTime);

        ControllerWorkspace* workspace = CreateControllerWorkspace(*constant, allocator);
        ASSERT_NE(nullptr, workspace);
        ASSERT_EQ(1u, workspace->stateMachineCount);
        EXPECT_EQ(3u, workspace->stateMachines[0]->maxNodeCount) << "the Run tree's three nodes";
        // The buffers of the one motion set are sized for the largest tree of the machine, three
        // nodes, and not for the default state, which has no motion.
        const BlendTreeWorkspace& trees = *workspace->stateMachines[0]->blendTrees;
        ASSERT_EQ(1u, trees.motionSetCount);
        EXPECT_EQ(3u, trees.leafOutputs[0]->count);
        EXPECT_EQ(3u, trees.nodeWeights[0]->count);
        // Looks at the last leaf, so a start value written to the first entry alone would not
        // pass.
        EXPECT_EQ(1.0f, trees.leafOutputs[0]->outputs[2].timeScale);
        EXPECT_EQ(uint32_t(kStateMessageNone), workspace->outputs[0]->currentMessages);
        EXPECT_EQ(uint32_t(kStateMessageNone), workspace->outputs[0]->interruptedMessages);
        ASSERT_NE(nullptr, workspace->triggerConsumed) << "Grounded and Jump share the bool slots";
        ASSERT_NE(nullptr, workspace->motionSetWeights);

        // Each block goes back to the allocator it was created from. The block count is checked
        // before the null calls, which follow to show that destroying nothing is allowed.
        DestroyControllerWorkspace(workspace, allocator);
        DestroyPlaybackState(playback, allocator);
        DestroyControllerMemory(memory, allocator);
        EXPECT_TRUE(counting.blocks.empty());
        DestroyControllerMemory(nullptr, allocator);
        DestroyControllerWorkspace(nullptr, allocator);
        DestroyPlaybackState(nullptr, allocator);
    }

    // The smallest constant used here: one state machine without motion sets, no layers and no
    // parameters. Empty arrays must come out as null pointers with a count of 0, and the destroy
    // calls must cope with those nulls.
    TEST(ControllerMemory, NoParametersNoMotionSetsAndNoLayersLeaveTheirArraysEmpty)
    {
        CountingAllocator counting;
        JorvaneAllocator allocator(counting.label);
        ChainedAllocator constants(4096, kMemTempAlloc);
        ControllerConstant* constant = New<ControllerConstant>(constants);
        StateMachineConstant* machine = New<StateMachineConstant>(constants);
        machine->m_DefaultState = 0;
        OffsetPtr<StateMachineConstant>* table = static_cast<OffsetPtr<StateMachineConstant>*>(constants.Allocate(sizeof(OffsetPtr<StateMachineConstant>), 8));
        // The table is raw storage, so its one entry is constructed before a pointer is assigned
        // to it.
        new (table) OffsetPtr<StateMachineConstant>();
        table[0] = machine;
        constant->m_StateMachineCount = 1;
        constant->m_StateMachineArray = table;

        ControllerMemory* memory = CreateControllerMemory(*constant, allocator);
        ASSERT_NE(nullptr, memory);
        const ValueArray& values = *memory->m_Values;
        // One sum covers four checks: the counts are unsigned, so they cannot cancel each other
        // out with opposite signs.
        EXPECT_EQ(0u, values.m_FloatCount + values.m_IntCount + values.m_BoolCount + values.m_PositionCount);
        EXPECT_EQ(nullptr, memory->m_LayerWeights.Get());
        EXPECT_EQ(0u, memory->m_StateMachineMemory[0]->m_MotionSetCount);
        EXPECT_EQ(nullptr, memory->m_StateMachineMemory[0]->m_MotionSetAutoWeightArray.Get());

        ControllerWorkspace* workspace = CreateControllerWorkspace(*constant, allocator);
        ASSERT_NE(nullptr, workspace);
        // The player controller gets this array for its bool slots; with no bools there is nothing
        // to mark as consumed.
        EXPECT_EQ(nullptr, workspace->triggerConsumed);
        EXPECT_EQ(nullptr, workspace->motionSetWeights);
        EXPECT_EQ(0u, workspace->stateMachines[0]->maxNodeCount);
        ControllerPlaybackState* playback = CreatePlaybackState(*constant, allocator);
        // No layers, hence no goto entries, in line with the two-layer controller above that has
        // an entry 1.
        EXPECT_EQ(nullptr, playback->gotoStates);

        DestroyPlaybackState(playback, allocator);
        DestroyControllerWorkspace(workspace, allocator);
        DestroyControllerMemory(memory, allocator);
        EXPECT_TRUE(counting.blocks.empty());
    }

    // The flag only ever goes from true to false. Negative zero compares equal to zero and keeps
    // it set; 1e-30 is tiny but not zero, so no tolerance is applied; the zero after it must not
    // set the flag again.
    TEST(ControllerMemory, AllZeroStaysSetOnlyWhileEveryValueIsZero)
    {
        bool flag = true;
        AccumulateAllZero(flag, 0.0f);
        AccumulateAllZero(flag, -0.0f);
        EXPECT_TRUE(flag);
        AccumulateAllZero(flag, 1e-30f);
        AccumulateAllZero(flag, 0.0f);
        EXPECT_FALSE(flag);
    }

    // ---- Blend trees ----

    // Trees, their parameters and their buffers in one place.
    class BlendTreeFixture : public ::testing::Test
    {
    protected:
        BlendTreeFixture() : blobs(16384, kMemTempAlloc), allocator(kMemTempAlloc) {}
        // The workspace is destroyed in the destructor body, while the allocator member it came
        // from is still alive.
        ~BlendTreeFixture() override { DestroyBlendTreeWorkspace(workspace, allocator); }

        // A leaf names a clip by its index and gets no child list. The tests number their clips
        // from 0, which Evaluate uses to index its result.
        BlendTreeNodeConstant* Leaf(uint32_t clip, float duration = 1.0f)
        {
            BlendTreeNodeConstant* node = New<BlendTreeNodeConstant>(blobs);
            node->m_ClipID = clip;
            node->m_Duration = duration;
            return node;
        }
        // Common part of the inner nodes. Children are indices into the node list later handed to
        // Tree, where the root is entry 0, so the first leaf is child 1. A null name becomes the
        // id that means no parameter.
        BlendTreeNodeConstant* Inner(uint32_t type, const char* x, const char* y, const std::vector<uint32_t>& children)
        {
            BlendTreeNodeConstant* node = New<BlendTreeNodeConstant>(blobs);
            node->m_BlendType = type;
            node->m_BlendEventID = x != nullptr ? NameID(x) : kNoBlendEvent;
            node->m_BlendEventYID = y != nullptr ? NameID(y) : kNoBlendEvent;
            Fill(blobs, node->m_ChildCount, node->m_ChildIndices, children);
            return node;
        }
        // Thresholds and children run in parallel: threshold i belongs to child i, and the tests
        // list them in rising order.
        BlendTreeNodeConstant* OneD(const std::vector<float>& thresholds, const std::vector<uint32_t>& children)
        {
            BlendTreeNodeConstant* node = Inner(kBlendTreeSimple1D, "X", nullptr, children);
            node->m_Blend1dData = New<Blend1dDataConstant>(blobs);
            Fill(blobs, node->m_Blend1dData->m_ChildCount, node->m_Blend1dData->m_ChildThresholdArray, thresholds);
            return node;
        }
        // 2D data over the positions; pair vectors and their inverse lengths as the blends expect
        // them, every child the neighbour of every other (explicit vectors replace them).
        BlendTreeNodeConstant* TwoD(uint32_t type, const std::vector<Vector2f>& positions, const std::vector<uint32_t>& children,
                                    std::vector<Vector2f> pairs = {}, std::vector<float> inverses = {})
        {
            BlendTreeNodeConstant* node = Inner(type, "X", "Y", children);
            Blend2dDataConstant* data = New<Blend2dDataConstant>(blobs);
            node->m_Blend2dData = data;
            const uint32_t n = uint32_t(positions.size());
            Fill(blobs, data->m_ChildPositionCount, data->m_ChildPositionArray, positions);
            std::vector<float> magnitudes;
            for (const Vector2f& p : positions)
                magnitudes.push_back(std::sqrt(SqrMagnitude(p)));
            Fill(blobs, data->m_ChildMagnitudeCount, data->m_ChildMagnitudeArray, magnitudes);
            // The outer loop runs over j, so entry j * n + i holds position j minus position i.
            // With (0,0), (1,0), (0,1), entry 1 is (-1,0) and entry 3 is (1,0). The inverse is one
            // over the squared length, or 0 for two equal points, where the division would give
            // infinity. Callers that pass their own pairs pass the matching inverses too.
            if (pairs.empty())
                for (uint32_t j = 0; j < n; ++j)
                    for (uint32_t i = 0; i < n; ++i)
                    {
                        const Vector2f v = positions[j] - positions[i];
                        pairs.push_back(v);
                        inverses.push_back(SqrMagnitude(v) != 0.0f ? 1.0f / SqrMagnitude(v) : 0.0f);
                    }
            Fill(blobs, data->m_ChildPairVectorCount, data->m_ChildPairVectorArray, pairs);
            Fill(blobs, data->m_ChildPairAvgMagInvCount, data->m_ChildPairAvgMagInvArray, inverses);
            // The lists are placed empty first and then filled where they stand, so no list that
            // already points at its neighbours is ever copied.
            std::vector<MotionNeighborList> lists(n);
            Fill(blobs, data->m_ChildNeighborListCount, data->m_ChildNeighborListArray, lists);
            for (uint32_t i = 0; i < n; ++i)
            {
                // Every index but the child's own: for three children, child 1 gets 0 and 2.
                std::vector<uint32_t> others;
                for (uint32_t j = 0; j < n; ++j)
                    if (j != i)
                        others.push_back(j);
                Fill(blobs, data->m_ChildNeighborListArray[i].m_Count, data->m_ChildNeighborListArray[i].m_NeighborArray, others);
            }
            return node;
        }
        // Each child has its own parameter, in the same order as the children. A null name leaves
        // that child without one.
        BlendTreeNodeConstant* Direct(const std::vector<const char*>& parameters, bool normalized, const std::vector<uint32_t>& children)
        {
            BlendTreeNodeConstant* node = Inner(kBlendTreeDirect, nullptr, nullptr, children);
            node->m_BlendDirectData = New<BlendDirectDataConstant>(blobs);
            std::vector<uint32_t> ids;
            for (const char* name : parameters)
                ids.push_back(name != nullptr ? NameID(name) : kNoBlendEvent);
            Fill(blobs, node->m_BlendDirectData->m_ChildBlendEventIDCount, node->m_BlendDirectData->m_ChildBlendEventIDArray, ids);
            node->m_BlendDirectData->m_NormalizedBlendValues = normalized;
            return node;
        }
        // The first node is the root. The returned reference points into the fixture's blobs, so
        // it stays usable for the whole test and can be evaluated again with other parameters.
        const BlendTreeConstant& Tree(const std::vector<BlendTreeNodeConstant*>& nodes)
        {
            BlendTreeConstant* tree = New<BlendTreeConstant>(blobs);
            OffsetPtr<BlendTreeNodeConstant>* table = static_cast<OffsetPtr<BlendTreeNodeConstant>*>(blobs.Allocate(nodes.size() * 8, 8));
            for (size_t i = 0; i < nodes.size(); ++i)
            {
                new (table + i) OffsetPtr<BlendTreeNodeConstant>();
                table[i] = nodes[i];
            }
            tree->m_NodeCount = uint32_t(nodes.size());
            tree->m_NodeArray = table;
            return *tree;
        }
        // Float parameters by name.
        void Parameters(const std::vector<std::pair<const char*, float>>& named)
        {
            // Layout entry i names the parameter, and its index i points into the float array, so
            // names and values must be written in the same order. A second call replaces the whole
            // set; parameters left out of it are gone.
            ValueArrayConstant* layout = New<ValueArrayConstant>(blobs);
            std::vector<ValueConstant> entries;
            for (uint32_t i = 0; i < named.size(); ++i)
                entries.push_back({NameID(named[i].first), kFloatType, i});
            Fill(blobs, layout->m_Count, layout->m_ValueArray, entries);
            ValueArray* values = CreateValueArray(*layout, blobs);
            for (uint32_t i = 0; i < named.size(); ++i)
                values->m_FloatValues[i] = named[i].second;
            input.layout = layout;
            input.values = values;
        }
        // Evaluates and answers the weight of each clip id (0 for none), checking the list's order.
        std::vector<float> Evaluate(const BlendTreeConstant& tree, const AnimationSetClip* clips = nullptr, uint32_t clipCount = 0)
        {
            // Created on first use and kept for the rest of the test, so each evaluation has to
            // overwrite what the one before left. The trees here have four nodes at most.
            if (workspace == nullptr)
                workspace = CreateBlendTreeWorkspace(1, 8, 8, allocator);
            EvaluateBlendTree(tree, input, *workspace->leafOutputs[0], *workspace->nodeWeights[0], clips, clipCount);
            std::vector<float> weights(4, 0.0f);
            // Leaves with weight are packed at the front and kNoClip ends them, so the loop stops
            // there. Clips not met keep weight 0. Clip ids must be below 4, or at() throws.
            for (uint32_t i = 0; i < workspace->leafOutputs[0]->count && Leaves()[i].clipID != kNoClip; ++i)
                weights.at(Leaves()[i].clipID) = Leaves()[i].weight;
            return weights;
        }
        // Reads the result of the last Evaluate call; before the first one there is no workspace
        // to read from.
        const BlendTreeLeafOutput* Leaves() const { return workspace->leafOutputs[0]->outputs; }
        float WeightedDuration() const { return workspace->leafOutputs[0]->weightedDuration; }

        ChainedAllocator blobs;
        JorvaneAllocator allocator;
        BlendTreeWorkspace* workspace = nullptr;
        BlendTreeLeafInput input;
    };

    // Compares only as many children as are expected. The tolerance matches expected values
    // written to three digits, and a NaN fails the comparison as well.
    void ExpectWeights(const std::vector<float>& expected, const std::vector<float>& actual, const char* what)
    {
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(expected[i], actual[i], 1e-3f) << what << ", child " << i;
    }

    TEST_F(BlendTreeFixture, EachBlendTypeWeighsItsChildren)
    {
        struct Case
        {
            const char* what;
            std::vector<std::pair<const char*, float>> parameters;
            std::vector<float> expected;
        };
        // At 0.25 between the thresholds 0 and 1 the first child gets 1 - 0.25 = 0.75 and the
        // second 0.25. At -5 the value clamps to the lowest threshold.
        const BlendTreeConstant& oneD = Tree({OneD({0.0f, 1.0f}, {1, 2}), Leaf(0), Leaf(1)});
        for (const Case& c : std::vector<Case>{{"1D at 0.25", {{"X", 0.25f}}, {0.75f, 0.25f}}, {"1D at -5 clamps", {{"X", -5.0f}}, {1.0f, 0.0f}}})
        {
            Parameters(c.parameters);
            ExpectWeights(c.expected, Evaluate(oneD), c.what);
        }

        Parameters({{"A", 0.8f}, {"B", 0.6f}});
        // Normalising divides by the sum 0.8 + 0.6 = 1.4, giving 0.571 and 0.429. The next line
        // leaves the values alone, so they add up to more than 1.
        ExpectWeights({0.571f, 0.429f}, Evaluate(Tree({Direct({"A", "B"}, true, {1, 2}), Leaf(0), Leaf(1)})), "direct normalised");
        ExpectWeights({0.8f, 0.6f}, Evaluate(Tree({Direct({"A", "B"}, false, {1, 2}), Leaf(0), Leaf(1)})), "direct as given");
        // The negative value and the missing parameter both count as 0. The sum is then 0 as well,
        // and normalising must still give 0 and not NaN.
        Parameters({{"A", -0.5f}});
        ExpectWeights({0.0f, 0.0f}, Evaluate(Tree({Direct({"A", nullptr}, true, {1, 2}), Leaf(0), Leaf(1)})), "negative and missing values");

        // Right, up and a centre child. The point (0.5, 0.5) is half of each outer child, which
        // leaves nothing for the centre; at the origin the centre takes it all.
        const BlendTreeConstant& simple =
            Tree({TwoD(kBlendTreeSimpleDirectional2D, {{1, 0}, {0, 1}, {0, 0}}, {1, 2, 3}), Leaf(0), Leaf(1), Leaf(2)});
        Parameters({{"X", 0.5f}, {"Y", 0.5f}});
        ExpectWeights({0.5f, 0.5f, 0.0f}, Evaluate(simple), "simple directional between two children");
        Parameters({{"X", 0.0f}, {"Y", 0.0f}});
        ExpectWeights({0.0f, 0.0f, 1.0f}, Evaluate(simple), "simple directional at rest");
        const BlendTreeConstant& doubled =
            Tree({TwoD(kBlendTreeSimpleDirectional2D, {{1, 0}, {0, 0}, {0, 0}}, {1, 2, 3}), Leaf(0), Leaf(1), Leaf(2)});
        Parameters({{"X", 0.5f}, {"Y", 0.5f}});
        ExpectWeights({0.0f, 0.0f, 0.0f}, Evaluate(doubled), "a doubled centre weighs nothing");

        const BlendTreeConstant& cartesian =
            Tree({TwoD(kBlendTreeFreeformCartesian2D, {{0, 0}, {1, 0}, {0, 1}}, {1, 2, 3}), Leaf(0), Leaf(1), Leaf(2)});
        Parameters({{"X", 1.0f}, {"Y", 0.0f}});
        ExpectWeights({0.0f, 1.0f, 0.0f}, Evaluate(cartesian), "cartesian on a child");
        // Halfway between the children at (0,0) and (1,0), so they share evenly and the child at
        // (0,1) gets nothing.
        Parameters({{"X", 0.5f}, {"Y", 0.0f}});
        ExpectWeights({0.5f, 0.5f, 0.0f}, Evaluate(cartesian), "cartesian between two children");

        // The pair vectors are given by hand because plain differences of the positions do not fit
        // this type. The two directions are a quarter turn apart, 1.5708 radians, with the sign
        // following the order of the pair; the children have equal length, so the other component
        // is 0.
        const BlendTreeConstant& directional =
            Tree({TwoD(kBlendTreeFreeformDirectional2D, {{1, 0}, {0, 1}}, {1, 2}, {{0, 0}, {-1.5708f, 0}, {1.5708f, 0}, {0, 0}}, {0, 1, 1, 0}),
                  Leaf(0), Leaf(1)});
        Parameters({{"X", 1.0f}, {"Y", 0.0f}});
        ExpectWeights({1.0f, 0.0f}, Evaluate(directional), "directional along a child");
    }

    // Children at one point, or weights that all drop out, must not give NaN weights.
    TEST_F(BlendTreeFixture, ZeroDenominatorsGiveZeroWeightsInsteadOfNaN)
    {
        // Both children have the same position and identical pair data, so nothing favours either
        // one and each gets half.
        const BlendTreeConstant& samePoint =
            Tree({TwoD(kBlendTreeFreeformDirectional2D, {{1, 0}, {1, 0}}, {1, 2}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, {1, 1, 1, 1}), Leaf(0), Leaf(1)});
        Parameters({{"X", 1.0f}, {"Y", 0.0f}});
        ExpectWeights({0.5f, 0.5f}, Evaluate(samePoint), "directional children at one point share the weight");

        const BlendTreeConstant& noneWeighted =
            Tree({TwoD(kBlendTreeFreeformCartesian2D, {{0, 0}, {0, 0}}, {1, 2}, {{0, 0}, {1, 0}, {1, 0}, {0, 0}}, {0, 1, 1, 0}), Leaf(0), Leaf(1)});
        // An input far outside drives both weights to 0, so there is no sum to normalise by. The
        // leaf list is then empty from its first entry, and the weighted duration falls back to 1.
        Parameters({{"X", 5.0f}, {"Y", 0.0f}});
        const std::vector<float> weights = Evaluate(noneWeighted);
        EXPECT_EQ(0.0f, weights[0]);
        EXPECT_EQ(0.0f, weights[1]);
        EXPECT_EQ(kNoClip, Leaves()[0].clipID) << "no leaf is weighted";
        EXPECT_EQ(1.0f, WeightedDuration());
    }

    TEST_F(BlendTreeFixture, LeavesKeepTheirOrdinalAndTheWeightedDurationMakesUpForAMissingWeight)
    {
        AnimationClip* clip = CreateObjectOfType<AnimationClip>();
        animationwriter::MuscleClipDescription description;
        description.stopTime = 2.0f;
        animationwriter::SetMuscleConstant(*clip, description);
        clip->AwakeAfterLoad(kDidLoadFromDisk);
        // Only clip 2 exists. The other two entries stay zeroed, and their leaves have weight 0 in
        // this test.
        AnimationSetClip clips[3] = {};
        clips[2].clip = clip;

        BlendTreeNodeConstant* last = Leaf(2, 0.5f);
        last->m_Mirror = true;
        last->m_CycleOffset = 0.25f;
        const BlendTreeConstant& tree = Tree({Direct({"A", "B", "C"}, false, {1, 2, 3}), Leaf(0), Leaf(1), last});
        Parameters({{"A", 0.0f}, {"B", 0.0f}, {"C", 0.5f}});
        Evaluate(tree, clips, 3);
        // The only weighted leaf moves to the front of the output, while its inputIndex keeps its
        // place among the tree's leaves. A caller needs that index to find the matching input.
        const BlendTreeLeafOutput& out = Leaves()[0];
        EXPECT_EQ(2u, out.clipID);
        EXPECT_EQ(2u, out.inputIndex) << "the two unweighted leaves before it still count";
        EXPECT_EQ(0.5f, out.weight);
        EXPECT_EQ(2.0f, out.timeScale);
        EXPECT_TRUE(out.mirror);
        EXPECT_EQ(0.25f, out.cycleOffset);
        EXPECT_EQ(kNoClip, Leaves()[1].clipID);
        // |2 s x 0.5| x 0.5 = 0.5, over the weight sum 0.5.
        EXPECT_FLOAT_EQ(1.0f, WeightedDuration());
        // Deleted only after the last evaluation, since the clip table holds a plain pointer to
        // it.
        DeleteEngineObject(clip);
    }
}
