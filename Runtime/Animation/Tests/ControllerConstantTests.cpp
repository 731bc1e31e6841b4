/*
 * Builds animation controller constants in memory, writes them to bytes, reads them back and
 * checks the fields, the sizes and the allocations made on the way. Two read paths are covered:
 * ReadStreamed takes bytes in the current layout, while ReadSafe also takes a TypeTree describing
 * the stored layout, so older forms can be converted. Older forms come from small structs that
 * transfer old field names or versions under the current type name, or from a generated tree whose
 * version number is changed. Several tests start from the constant made by
 * BuildPlayerControllerConstant and rely on its exact contents: two layers, one state machine,
 * three states and four parameters. The allocator given to a write, a read or a builder holds the
 * structures behind the pointers, so it has to outlive every use of them.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Testing/AnimationWriter/ControllerConstantWriter.h"

using namespace jorvane;
using namespace jorvane::memory;
using animationwriter::NameID;

namespace
{
    // Transfer flags for each byte order. A test passes the same entry to the write and to the
    // matching read, since the flag alone says how the bytes are ordered.
    const uint32_t kBothByteOrders[] = {0u, uint32_t(kTransferSwapEndianess)};

    // A chained allocator that sums what it hands out.
    class TrackingAllocator : public Allocator
    {
    public:
        // The block size goes to the chained allocator and does not count towards the total, which
        // starts at zero.
        explicit TrackingAllocator(uint64_t blockSize = 16384) : chained(blockSize, kMemTempAlloc) {}
        void* Allocate(uint64_t size, size_t alignment) override
        {
            // Adds the size asked for, without alignment padding or block overhead. That is what
            // lets a test compare the total with a plain sum of sizeof values.
            used += size;
            return chained.Allocate(size, alignment);
        }
        // Frees nothing, so the total only grows and earlier allocations stay readable for as long
        // as this object lives.
        void Deallocate(void*) override {}
        uint64_t GetUsedBytes() const { return used; }

        ChainedAllocator chained;
        uint64_t used = 0;
    };

    TEST(ControllerConstant, AnEmptyConstantStreamsItsCountsAndReadsBackWithoutAllocatingTables)
    {
        ChainedAllocator allocator(4096, kMemTempAlloc);
        ControllerConstant* constant = NewBlobObject<ControllerConstant>(&allocator);
        // The allocator is passed to the write as well, because writing fills in the
        // sub-structures that are still null on the new constant. Nine counts of four bytes give
        // the 36 bytes expected below.
        const dynamic_array<uint8_t> bytes = WriteStreamed(*constant, 0, &allocator);
        // Two table counts, the value count, six default-value counts; already aligned.
        ASSERT_EQ(36u, bytes.size());
        for (uint8_t byte : bytes)
            EXPECT_EQ(0u, byte);
        EXPECT_NE(nullptr, constant->m_Values.Get()) << "the writer creates what it writes";
        EXPECT_NE(nullptr, constant->m_DefaultValues.Get());

        TrackingAllocator target;
        ControllerConstant read;
        ReadStreamed(read, bytes, 0, &target);
        EXPECT_EQ(nullptr, read.m_LayerArray.Get());
        EXPECT_EQ(nullptr, read.m_StateMachineArray.Get());
        // A null pointer here has to end the test, because the next check goes through it. A table
        // with a zero count stays null, but a sub-structure is created even when everything in it
        // is empty.
        ASSERT_NE(nullptr, read.m_Values.Get());
        EXPECT_EQ(nullptr, read.m_Values->m_ValueArray.Get());
        // Only the two sub-structures were taken from the allocator.
        EXPECT_EQ(sizeof(ValueArrayConstant) + sizeof(ValueArray), target.GetUsedBytes());
    }

    // What a reader creates for a table entry or sub-structure before reading its stored fields.
    TEST(ControllerConstant, StructuresCreatedByAReaderTakeTheirConstructionValues)
    {
        // These values matter beyond new objects: a field that is absent from older data keeps
        // them after ReadSafe, as the test for the older state id shows with m_Speed. Changing one
        // therefore changes what old data turns into.
        LayerConstant layer;
        EXPECT_TRUE(layer.m_IKPass);
        EXPECT_FALSE(layer.m_SyncedLayerAffectsTiming);
        EXPECT_EQ(nullptr, layer.m_SkeletonMask.Get());
        StateConstant state;
        EXPECT_EQ(1.0f, state.m_Speed);
        EXPECT_TRUE(state.m_IKOnFeet);
        EXPECT_TRUE(state.m_WriteDefaultValues);
        EXPECT_FALSE(state.m_Loop);
        TransitionConstant transition;
        EXPECT_EQ(0.9f, transition.m_ExitTime);
        EXPECT_FALSE(transition.m_HasExitTime);
        EXPECT_EQ(0, transition.m_InterruptionSource);
        EXPECT_TRUE(transition.m_OrderedInterruption);
        EXPECT_EQ(1u, ConditionConstant().m_ConditionMode);
        BlendTreeNodeConstant node;
        // Having no children does not by itself make a node a leaf: a new node has a child count
        // of 0 and still answers false.
        EXPECT_FALSE(node.IsLeaf());
        EXPECT_EQ(0u, node.m_ChildCount);
        EXPECT_EQ(0u, node.m_BlendType);
        EXPECT_EQ(0xFFFFFFFFu, node.m_BlendEventID);
        EXPECT_EQ(0xFFFFFFFFu, node.m_BlendEventYID);
        EXPECT_EQ(10u, ValueConstant().m_Type);
    }

    TEST(ControllerConstant, ThePlayerConstantReadsBackInBothByteOrdersThroughBothReads)
    {
        ChainedAllocator allocator(16384, kMemTempAlloc);
        ControllerConstant* source = animationwriter::BuildPlayerControllerConstant(allocator);
        core::string problem;
        // The second argument is the number of clips, so clip ids 0 and 1 pass and 2 is refused.
        // Checking the source first keeps a faulty builder from showing up later as a read error.
        ASSERT_TRUE(ValidateControllerConstant(*source, 2, problem)) << problem.c_str();
        TypeTree tree;
        GenerateTree(*source, tree);
        // In these paths the first "data" is the array's element, an OffsetPtr, and the second is
        // the structure it points to. Every table of pointers therefore adds two "data" steps.
        EXPECT_STREQ("OffsetPtr", tree.Root().FindChild("m_LayerArray.Array.data").Type());
        EXPECT_STREQ("LayerConstant", tree.Root().FindChild("m_LayerArray.Array.data.data").Type());
        // The cast is part of the stored field name, so a lookup without "(int&)" would ask for a
        // different field.
        EXPECT_STREQ("int", tree.Root().FindChild("m_LayerArray.Array.data.data.(int&)m_LayerBlendingMode").Type());
        // States are at version 3 and blend tree nodes at version 2. The conversion tests further
        // down mark their data with lower numbers than these.
        EXPECT_EQ(3, tree.Root().FindChild("m_StateMachineArray.Array.data.data.m_StateConstantArray.Array.data.data").GetNode().m_Version);
        EXPECT_EQ(2, tree.Root()
                         .FindChild("m_StateMachineArray.Array.data.data.m_StateConstantArray.Array.data.data.m_BlendTreeConstantArray.Array.data.data.m_NodeArray.Array.data.data")
                         .GetNode()
                         .m_Version);
        // Two byte orders times two read paths gives four passes over the same checks. The tree is
        // generated once and used for both orders, as it describes the layout and not the bytes.
        for (uint32_t flags : kBothByteOrders)
        {
            const dynamic_array<uint8_t> bytes = WriteStreamed(*source, flags, &allocator);
            for (int safe = 0; safe < 2; ++safe)
            {
                SCOPED_TRACE(std::to_string(flags) + (safe ? " safe" : " streamed"));
                // A new target and a new constant for each pass, so no pointer or value from an
                // earlier read can satisfy the checks.
                ChainedAllocator target(16384, kMemTempAlloc);
                ControllerConstant read;
                if (safe)
                    ReadSafe(read, tree, bytes, flags, &target);
                else
                    ReadStreamed(read, bytes, flags, &target);
                EXPECT_TRUE(ValidateControllerConstant(read, 2, problem)) << problem.c_str();
                ASSERT_EQ(2u, read.m_LayerCount);
                const LayerConstant& upper = *read.m_LayerArray[1];
                EXPECT_TRUE(upper.IsAdditive());
                EXPECT_FALSE(read.m_LayerArray[0]->IsAdditive());
                // A single top bit exposes a missed byte swap: read in the wrong order, the word
                // would come out as 0x00000080.
                EXPECT_EQ(0x80000000u, upper.m_BodyMask.word2);
                ASSERT_EQ(2u, upper.m_SkeletonMask->m_Count);
                EXPECT_EQ(NameID("Hips/Spine"), upper.m_SkeletonMask->m_Data[1].m_PathHash);
                EXPECT_EQ(1.0f, upper.m_SkeletonMask->m_Data[1].m_Weight);
                EXPECT_FALSE(upper.m_IKPass);
                EXPECT_TRUE(upper.m_SyncedLayerAffectsTiming);
                EXPECT_EQ(0.5f, upper.m_DefaultWeight);

                ASSERT_EQ(1u, read.m_StateMachineCount);
                const StateMachineConstant& machine = *read.m_StateMachineArray[0];
                ASSERT_EQ(3u, machine.m_StateConstantCount);
                const StateConstant& idle = *machine.m_StateConstantArray[0];
                const StateConstant& run = *machine.m_StateConstantArray[1];
                const StateConstant& jump = *machine.m_StateConstantArray[2];
                EXPECT_EQ(NameID("Run"), run.m_NameID);
                EXPECT_EQ(0.25f, run.m_CycleOffset);
                EXPECT_TRUE(run.m_Loop);
                EXPECT_FALSE(jump.m_IKOnFeet);
                // An index of -1 means the state has no blend tree in this motion set. The
                // validation above accepts it, while an index past the last tree is refused.
                EXPECT_EQ(-1, idle.m_BlendTreeConstantIndexArray[0]);
                ASSERT_EQ(1u, idle.m_TransitionConstantCount);
                const TransitionConstant& startRun = *idle.m_TransitionConstantArray[0];
                ASSERT_EQ(2u, startRun.m_ConditionConstantCount);
                EXPECT_EQ(uint32_t(kConditionModeGreater), startRun.m_ConditionConstantArray[0]->m_ConditionMode);
                // Exact comparison is right for the floats here, because a round trip moves their
                // bits and does no arithmetic on them.
                EXPECT_EQ(0.1f, startRun.m_ConditionConstantArray[0]->m_EventThreshold);
                EXPECT_EQ(NameID("Grounded"), startRun.m_ConditionConstantArray[1]->m_EventID);
                const TransitionConstant& land = *jump.m_TransitionConstantArray[0];
                EXPECT_TRUE(land.m_HasExitTime);
                EXPECT_EQ(0.75f, land.m_ExitTime);
                EXPECT_EQ(3, land.m_InterruptionSource);
                const TransitionConstant& anyJump = *machine.m_AnyStateTransitionConstantArray[0];
                // The destination is a position in the machine's state table, so 2 is the jump
                // state fetched above.
                EXPECT_EQ(2u, anyJump.m_DestinationState);
                EXPECT_FALSE(anyJump.m_OrderedInterruption);
                EXPECT_TRUE(anyJump.m_CanTransitionToSelf);
                EXPECT_TRUE(anyJump.m_HasFixedDuration);

                ASSERT_EQ(1u, machine.m_SelectorStateConstantCount);
                const SelectorStateConstant& entry = *machine.m_SelectorStateConstantArray[0];
                EXPECT_TRUE(entry.m_IsEntry);
                ASSERT_EQ(2u, entry.m_TransitionConstantCount);
                // The first route leads to state 1 under one condition, and the second has no
                // condition at all. Their order is part of the data, so the reader has to keep it.
                EXPECT_EQ(1u, entry.m_TransitionConstantArray[0]->m_Destination);
                EXPECT_EQ(1u, entry.m_TransitionConstantArray[0]->m_ConditionConstantCount);
                EXPECT_EQ(0u, entry.m_TransitionConstantArray[1]->m_ConditionConstantCount);

                ASSERT_EQ(1u, run.m_BlendTreeConstantCount);
                const BlendTreeConstant& tree1d = *run.m_BlendTreeConstantArray[0];
                ASSERT_EQ(3u, tree1d.m_NodeCount);
                const BlendTreeNodeConstant& root = *tree1d.m_NodeArray[0];
                EXPECT_FALSE(root.IsLeaf());
                // The blend data and the child list run in parallel. Child 1 has threshold 1.0 and
                // index 2, which leads to node 2 and its clip 1, so one slip in any of the arrays
                // shows up in these checks.
                ASSERT_EQ(2u, root.m_Blend1dData->m_ChildCount);
                EXPECT_EQ(1.0f, root.m_Blend1dData->m_ChildThresholdArray[1]);
                EXPECT_EQ(2u, root.m_ChildIndices[1]);
                EXPECT_EQ(1u, tree1d.m_NodeArray[2]->m_ClipID);
                EXPECT_NE(nullptr, tree1d.m_NodeArray[2]->m_Blend2dData.Get()) << "every node holds all three data";

                ASSERT_EQ(4u, read.m_Values->m_Count);
                // The type is stored as a plain unsigned number, so the enum value is converted
                // before it is compared.
                EXPECT_EQ(uint32_t(kTriggerType), read.m_Values->m_ValueArray[2].m_Type);
                EXPECT_EQ(0.5f, read.m_DefaultValues->m_FloatValues[0]);
                EXPECT_TRUE(read.m_DefaultValues->m_BoolValues[0]);
                EXPECT_EQ(3, read.m_DefaultValues->m_IntValues[0]);
            }
        }
    }

    TEST(ControllerConstant, ALeafStreamsAllThreeBlendDataAndTwoDimensionalVectorsTakeEightBytes)
    {
        ChainedAllocator allocator(4096, kMemTempAlloc);
        BlendTreeNodeConstant* leaf = NewBlobObject<BlendTreeNodeConstant>(&allocator);
        leaf->m_ClipID = 4;
        const dynamic_array<uint8_t> bytes = WriteStreamed(*leaf, 0, &allocator);
        // Three values, the child count, 1D (1 count), 2D (5 counts), direct (count, flag, align),
        // clip, duration, offset, mirror and align.
        ASSERT_EQ(12u + 4 + 4 + 20 + 8 + 16, bytes.size());
        // The check starts at byte 12, after the three leading values, because a new node's two
        // blend event ids are all ones and not zero. It ends before byte 48, where the clip id
        // starts: 12 + 4 + 4 + 20 + 8 = 48.
        for (size_t i = 12; i < 48; ++i)
            EXPECT_EQ(0u, bytes[i]) << "byte " << i;
        EXPECT_EQ(4u, bytes[48]);

        Blend2dDataConstant* data = NewBlobObject<Blend2dDataConstant>(&allocator);
        data->m_ChildPositionCount = 3;
        // Allocate gives raw storage for three vectors, and the loop fills every one before the
        // write reads them. The y values are the negated x values, so swapped or shifted
        // components would be noticed.
        Vector2f* positions = static_cast<Vector2f*>(allocator.Allocate(3 * sizeof(Vector2f), 4));
        for (int i = 0; i < 3; ++i)
            positions[i] = Vector2f(float(i), -float(i));
        data->m_ChildPositionArray = positions;
        const dynamic_array<uint8_t> twoD = WriteStreamed(*data, 0, &allocator);
        // The count takes 4 bytes, the three vectors 24 and the four remaining empty arrays one
        // 4-byte count each, 44 in total. A vector padded to more than 8 bytes would break this
        // sum.
        EXPECT_EQ(4u + 3 * 8 + 4 * 4, twoD.size());
        Blend2dDataConstant read;
        ReadStreamed(read, twoD, 0, &allocator);
        ASSERT_EQ(3u, read.m_ChildPositionCount);
        EXPECT_EQ(-2.0f, read.m_ChildPositionArray[2].y);
    }

    // Older stored forms, made by marking the generated tree's nodes with their old versions.
    TEST(ControllerConstant, TheSafeReadConvertsOlderStatesAndNodes)
    {
        ChainedAllocator allocator(16384, kMemTempAlloc);
        ControllerConstant* source = animationwriter::BuildPlayerControllerConstant(allocator);
        TypeTree tree;
        GenerateTree(*source, tree);
        const dynamic_array<uint8_t> bytes = WriteStreamed(*source, 0, &allocator);
        const char* statePath = "m_StateMachineArray.Array.data.data.m_StateConstantArray.Array.data.data";
        // The bytes are the same in both passes, and only the version in the tree differs. Marked
        // as version 1, the state gets a cycle offset of 0 although 0.25 is stored; marked as
        // version 3, it keeps 0.25.
        for (int version : {1, 3})
        {
            TypeTree old = tree;
            // Works on a copy of the tree made for this pass, so the version set in one pass is
            // not the starting point of the next.
            old.GetNodeMutable(old.Root().FindChild(statePath)).m_Version = version;
            ChainedAllocator target(16384, kMemTempAlloc);
            ControllerConstant read;
            ReadSafe(read, old, bytes, 0, &target);
            ASSERT_EQ(3u, read.m_StateMachineArray[0]->m_StateConstantCount);
            EXPECT_EQ(version == 1 ? 0.0f : 0.25f, read.m_StateMachineArray[0]->m_StateConstantArray[1]->m_CycleOffset) << "version " << version;
            // This value is stored after the states. Reading it correctly shows that a cycle
            // offset that is not used is still stepped over at its full width.
            EXPECT_EQ(0.5f, read.m_DefaultValues->m_FloatValues[0]) << "later fields read where they lie";
        }
    }

    // A state stored in version 2 with its leaf infos after the last field.
    struct OldState : StateConstant
    {
        uint32_t leafInfoCount = 0;
        OffsetPtr<LeafInfoConstant> leafInfos;

        // Takes the current type's name, so that the generated tree describes a StateConstant and
        // can be read into one.
        static const char* GetTypeString() { return "StateConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            StateConstant::Transfer(transfer);
            // Has to come after the base transfer, which sets the current version itself. This
            // later call is the one that stays in the tree, and the test checks for 2 before it
            // goes on.
            transfer.SetVersion(2);
            TransferOffsetArray(transfer, leafInfoCount, leafInfos, "m_LeafInfoArray");
        }
    };

    TEST(ControllerConstant, VersionTwoLeafInfosMapClipIdsToClipPositions)
    {
        ChainedAllocator allocator(16384, kMemTempAlloc);
        OldState* state = NewBlobObject<OldState>(&allocator);
        BlendTreeConstant* tree = NewBlobObject<BlendTreeConstant>(&allocator);
        // The 8 stands for the size of one OffsetPtr, so the byte count and the pointer type have
        // to stay in step.
        OffsetPtr<BlendTreeNodeConstant>* nodes = static_cast<OffsetPtr<BlendTreeNodeConstant>*>(allocator.Allocate(3 * 8, 8));
        // The ids are deliberately out of order, and 13 appears in no leaf info. The test thus
        // covers a lookup in each info and one that finds nothing.
        const uint32_t clipIDs[] = {12, 11, 13};
        for (int i = 0; i < 3; ++i)
        {
            BlendTreeNodeConstant* node = NewBlobObject<BlendTreeNodeConstant>(&allocator);
            node->m_ClipID = clipIDs[i];
            // The table is raw storage, so each pointer is constructed in place before anything is
            // assigned to it.
            new (nodes + i) OffsetPtr<BlendTreeNodeConstant>();
            nodes[i] = node;
        }
        tree->m_NodeCount = 3;
        tree->m_NodeArray = nodes;
        OffsetPtr<BlendTreeConstant>* trees = static_cast<OffsetPtr<BlendTreeConstant>*>(allocator.Allocate(8, 8));
        new (trees) OffsetPtr<BlendTreeConstant>();
        trees[0] = tree;
        state->m_BlendTreeConstantCount = 1;
        state->m_BlendTreeConstantArray = trees;
        LeafInfoConstant* infos = static_cast<LeafInfoConstant*>(allocator.Allocate(2 * sizeof(LeafInfoConstant), 8));
        new (infos) LeafInfoConstant();
        new (infos + 1) LeafInfoConstant();
        uint32_t* ids = static_cast<uint32_t*>(allocator.Allocate(12, 4));
        ids[0] = 10;
        ids[1] = 11;
        ids[2] = 12;
        // The first info lists ids 10 and 11 and the second lists 12, both pointing into the one
        // ids array. The second's offset of 2 counts the entries of the first, so its single id
        // lands at position 2 of the joined list.
        infos[0].m_Count = 2;
        infos[0].m_IDArray = ids;
        infos[1].m_Count = 1;
        infos[1].m_IDArray = ids + 2;
        infos[1].m_IndexOffset = 2;
        state->leafInfoCount = 2;
        state->leafInfos = infos;
        state->m_Speed = 2.0f;

        TypeTree old;
        GenerateTree(*state, old);
        EXPECT_EQ(2, old.Root().GetNode().m_Version);
        for (uint32_t flags : kBothByteOrders)
        {
            const dynamic_array<uint8_t> bytes = WriteStreamed(*state, flags, &allocator);
            ChainedAllocator target(16384, kMemTempAlloc);
            StateConstant read;
            ReadSafe(read, old, bytes, flags, &target);
            ASSERT_EQ(1u, read.m_BlendTreeConstantCount);
            const BlendTreeConstant& readTree = *read.m_BlendTreeConstantArray[0];
            ASSERT_EQ(3u, readTree.m_NodeCount);
            // A clip id becomes its position within its info plus that info's offset. For 12 that
            // is 0 + 2 = 2, and for 11 it is 1 + 0 = 1. The unlisted 13 is left as it was.
            EXPECT_EQ(2u, readTree.m_NodeArray[0]->m_ClipID);
            EXPECT_EQ(1u, readTree.m_NodeArray[1]->m_ClipID);
            EXPECT_EQ(13u, readTree.m_NodeArray[2]->m_ClipID);
            EXPECT_EQ(2.0f, read.m_Speed) << "the state's own fields keep what was read";

            // Written back, the state takes the current version and no leaf infos.
            TypeTree current;
            GenerateTree(read, current);
            EXPECT_EQ(3, current.Root().GetNode().m_Version);
        }
    }

    // A version-1 node kept its thresholds on the node itself.
    struct OldNode : BlendTreeNodeConstant
    {
        uint32_t thresholdCount = 0;
        OffsetPtr<float> thresholds;

        // Named like the current node type for the same reason as in OldState: the tree must
        // describe the type being read into.
        static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            BlendTreeNodeConstant::Transfer(transfer);
            // Replaces the version set by the base transfer. The thresholds follow the node's
            // current fields, which here still include an empty set of one-dimensional data.
            transfer.SetVersion(1);
            TransferOffsetArray(transfer, thresholdCount, thresholds, "m_ChildThresholdArray");
        }
    };

    TEST(ControllerConstant, AVersionOneNodesThresholdsLandInItsOneDimensionalData)
    {
        ChainedAllocator allocator(4096, kMemTempAlloc);
        OldNode* node = NewBlobObject<OldNode>(&allocator);
        float* values = static_cast<float*>(allocator.Allocate(12, 4));
        values[0] = 0.0f;
        values[1] = 0.5f;
        values[2] = 1.0f;
        node->thresholdCount = 3;
        // Only the node's own list is filled. The three thresholds found in m_Blend1dData after
        // the read can therefore come only from the conversion, which also has to carry over the
        // count.
        node->thresholds = values;
        TypeTree old;
        GenerateTree(*node, old);
        ASSERT_EQ(1, old.Root().GetNode().m_Version);
        const dynamic_array<uint8_t> bytes = WriteStreamed(*node, 0, &allocator);
        ChainedAllocator target(4096, kMemTempAlloc);
        BlendTreeNodeConstant read;
        ReadSafe(read, old, bytes, 0, &target);
        ASSERT_NE(nullptr, read.m_Blend1dData.Get());
        ASSERT_EQ(3u, read.m_Blend1dData->m_ChildCount);
        EXPECT_EQ(0.5f, read.m_Blend1dData->m_ChildThresholdArray[1]);
        EXPECT_EQ(1.0f, read.m_Blend1dData->m_ChildThresholdArray[2]);
    }

    // The stored layer list under its older name.
    struct OldController
    {
        uint32_t layerCount = 0;
        OffsetPtr<OffsetPtr<LayerConstant>> layers;
        static const char* GetTypeString() { return "ControllerConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TransferOffsetTable<LayerConstant, 8>(transfer, layerCount, layers, "m_HumanLayerArray");
        }
    };

    // A state that stored its path id under the older name.
    struct OldStateID
    {
        uint32_t id = 77;
        static const char* GetTypeString() { return "StateConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(id, "m_ID"); }
    };

    TEST(ControllerConstant, AnOlderStateIdFillsThePathId)
    {
        OldStateID old;
        TypeTree tree;
        GenerateTree(old, tree);
        // This state has no pointers to follow or create, so the write is called without an
        // allocator.
        const dynamic_array<uint8_t> bytes = WriteStreamed(old);
        ChainedAllocator target(4096, kMemTempAlloc);
        StateConstant read;
        ReadSafe(read, tree, bytes, 0, &target);
        EXPECT_EQ(77u, read.m_PathID);
        // Speed was never stored, so 1.0 can come only from the constructor. The read has to leave
        // fields it does not find untouched.
        EXPECT_EQ(1.0f, read.m_Speed) << "the absent fields keep their construction values";
    }

    TEST(ControllerConstant, AnOlderHumanLayerListFillsTheLayerList)
    {
        ChainedAllocator allocator(4096, kMemTempAlloc);
        OldController* old = NewBlobObject<OldController>(&allocator);
        LayerConstant* layer = NewBlobObject<LayerConstant>(&allocator);
        // A value other than the default 0, so that the check at the end proves the layer was read
        // and not just created.
        layer->m_StateMachineIndex = 7;
        OffsetPtr<LayerConstant>* table = static_cast<OffsetPtr<LayerConstant>*>(allocator.Allocate(8, 8));
        new (table) OffsetPtr<LayerConstant>();
        table[0] = layer;
        old->layerCount = 1;
        old->layers = table;
        TypeTree tree;
        GenerateTree(*old, tree);
        const dynamic_array<uint8_t> bytes = WriteStreamed(*old, 0, &allocator);
        ChainedAllocator target(4096, kMemTempAlloc);
        ControllerConstant read;
        ReadSafe(read, tree, bytes, 0, &target);
        ASSERT_EQ(1u, read.m_LayerCount);
        EXPECT_EQ(7u, read.m_LayerArray[0]->m_StateMachineIndex);
    }

    TEST(ControllerConstant, ASecondReadLeavesTheFirstStructuresAllocated)
    {
        ChainedAllocator allocator(16384, kMemTempAlloc);
        ControllerConstant* source = animationwriter::BuildPlayerControllerConstant(allocator);
        const dynamic_array<uint8_t> bytes = WriteStreamed(*source, 0, &allocator);
        TrackingAllocator target;
        ControllerConstant read;
        ReadStreamed(read, bytes, 0, &target);
        // Keeps the address from the first read to compare with later. It stays readable because
        // the tracking allocator releases nothing while it lives.
        const LayerConstant* first = read.m_LayerArray[0].Get();
        const uint64_t used = target.GetUsedBytes();
        // Reads into the same constant again. The pointers left by the first read are replaced and
        // the structures they led to are not reused, so repeated reads into one allocator keep
        // adding to its use.
        ReadStreamed(read, bytes, 0, &target);
        EXPECT_NE(first, read.m_LayerArray[0].Get()) << "fresh tables";
        EXPECT_GT(target.GetUsedBytes(), used);
        EXPECT_EQ(0u, first->m_StateMachineIndex) << "the first layer is still there";
        EXPECT_TRUE(first->m_IKPass);
    }

    TEST(ControllerConstant, AStoredCountPastTheDataAllocatesNothing)
    {
        ChainedAllocator allocator(4096, kMemTempAlloc);
        ControllerConstant* constant = NewBlobObject<ControllerConstant>(&allocator);
        dynamic_array<uint8_t> bytes = WriteStreamed(*constant, 0, &allocator);
        for (uint32_t count : {1000u, 0xFFFFFFFFu})
        {
            // The layer count is the first field in the stream, so overwriting four bytes changes
            // just that. Only 32 bytes follow it, far too few for 1000 layers, and the largest
            // 32-bit count also covers size arithmetic that could wrap.
            std::memcpy(bytes.data(), &count, 4);
            TrackingAllocator target;
            ControllerConstant read;
            ReadStreamed(read, bytes, 0, &target);
            EXPECT_EQ(0u, read.m_LayerCount);
            EXPECT_EQ(nullptr, read.m_LayerArray.Get());
            // The sub-structures may still be created, so the total need not be zero. The limit is
            // below one byte per claimed layer, which rules out a table sized from the count.
            EXPECT_LT(target.GetUsedBytes(), 1000u);
        }
    }

    // An allocator that refuses once its budget is spent.
    class LimitedAllocator : public Allocator
    {
    public:
        explicit LimitedAllocator(uint64_t budgetBytes) : budget(budgetBytes) {}
        void* Allocate(uint64_t size, size_t alignment) override
        {
            // Compared before subtracting, because the budget is unsigned and would wrap to a huge
            // value. A refusal leaves the budget as it was: with 40 left, a request for 48 fails
            // but a later one for 16 would succeed. A reader that carried on after a refusal could
            // therefore still obtain storage.
            if (size > budget)
                return nullptr;
            budget -= size;
            return chained.Allocate(size, alignment);
        }
        void Deallocate(void*) override {}

        ChainedAllocator chained{16384, kMemTempAlloc};
        uint64_t budget;
    };

    TEST(ControllerConstant, ARefusedAllocationStopsTheReadWithAnErrorNamingTheSourceAndField)
    {
        ChainedAllocator allocator(16384, kMemTempAlloc);
        ControllerConstant* source = animationwriter::BuildPlayerControllerConstant(allocator);
        const dynamic_array<uint8_t> bytes = WriteStreamed(*source, 0, &allocator);
        TrackingAllocator full;
        ControllerConstant complete;
        // This complete read measures the total of all requested sizes. The limited allocator
        // counts the same way, so the budgets below can be taken from it directly.
        ReadStreamed(complete, bytes, 0, &full);
        // Every budget short of the whole blob stops somewhere; nothing after the stop is read.
        for (uint64_t budget : {uint64_t(0), uint64_t(40), full.GetUsedBytes() / 2, full.GetUsedBytes() - 1})
        {
            SCOPED_TRACE(budget);
            AnimationLogCapture log;
            LimitedAllocator limited(budget);
            ControllerConstant read;
            ReadStreamed(read, bytes, 0, &limited, "Player.asset");
            // The log must hold an entry before the next line takes the first one, so an empty log
            // ends the test here.
            ASSERT_FALSE(log.entries.empty());
            EXPECT_NE(std::string::npos, log.entries[0].message.find("'Player.asset': no storage for the animation data's")) << log.entries[0].message;
            // The default bools are the blob's last allocation: never reached.
            EXPECT_TRUE(read.m_DefaultValues.Get() == nullptr || read.m_DefaultValues->m_BoolValues.Get() == nullptr);
            core::string problem;
            (void)ValidateControllerConstant(read, 2, problem);  // safe on what was read
        }
    }

    // Damaged constants, one change each to the "Player" constant, with the words the check names.
    TEST(ControllerConstant, TheChecksRefuseDamagedConstants)
    {
        struct Case
        {
            const char* name;
            // The lambdas below capture nothing, which is what allows them to convert to this
            // plain function pointer.
            void (*damage)(ControllerConstant&);
            const char* expected;
        };
        // Many of the bad values are the first one out of range: machine 1 of one, state 3 of
        // three, clip 2 of two. Destinations from 30000 up name selectors, so 30005 asks for
        // selector 5 when there is one, while 29999 still counts as a state. A node that lists
        // itself as a child is refused because a walk down the tree would not end.
        const Case cases[] = {
            {"layer names a missing machine", [](ControllerConstant& c) { c.m_LayerArray[1]->m_StateMachineIndex = 1; }, "names state machine 1"},
            {"motion set past the machine's", [](ControllerConstant& c) { c.m_LayerArray[0]->m_StateMachineMotionSetIndex = 1; }, "motion set 1"},
            {"destination 30005 with one selector", [](ControllerConstant& c) { c.m_StateMachineArray[0]->m_AnyStateTransitionConstantArray[0]->m_DestinationState = 30005; }, "destination 30005"},
            {"state destination past the states", [](ControllerConstant& c) { c.m_StateMachineArray[0]->m_StateConstantArray[2]->m_TransitionConstantArray[0]->m_DestinationState = 3; }, "destination 3"},
            {"selector route past the states", [](ControllerConstant& c) { c.m_StateMachineArray[0]->m_SelectorStateConstantArray[0]->m_TransitionConstantArray[1]->m_Destination = 29999; }, "route 1"},
            {"blend tree index past the trees", [](ControllerConstant& c) { c.m_StateMachineArray[0]->m_StateConstantArray[1]->m_BlendTreeConstantIndexArray[0] = 1; }, "names blend tree 1"},
            {"child at its parent", [](ControllerConstant& c) { c.m_StateMachineArray[0]->m_StateConstantArray[1]->m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_ChildIndices[0] = 0; }, "child 0"},
            {"child past the nodes", [](ControllerConstant& c) { c.m_StateMachineArray[0]->m_StateConstantArray[1]->m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_ChildIndices[1] = 3; }, "child 3"},
            {"clip past the clip list", [](ControllerConstant& c) { c.m_StateMachineArray[0]->m_StateConstantArray[1]->m_BlendTreeConstantArray[0]->m_NodeArray[2]->m_ClipID = 2; }, "clip 2"},
            {"thresholds shorter than the children", [](ControllerConstant& c) { c.m_StateMachineArray[0]->m_StateConstantArray[1]->m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_Blend1dData->m_ChildCount = 1; }, "blend data"},
            {"parameter slot past its storage", [](ControllerConstant& c) { c.m_Values->m_ValueArray[2].m_Index = 2; }, "slot 2 past its storage of 2"},
            {"default state past the states", [](ControllerConstant& c) { c.m_StateMachineArray[0]->m_DefaultState = 3; }, "default state 3"},
        };
        for (const Case& c : cases)
        {
            // Each case gets its own constant, so the damage done by one cannot be what makes the
            // next one fail.
            ChainedAllocator allocator(16384, kMemTempAlloc);
            ControllerConstant* constant = animationwriter::BuildPlayerControllerConstant(allocator);
            c.damage(*constant);
            core::string problem;
            EXPECT_FALSE(ValidateControllerConstant(*constant, 2, problem)) << c.name;
            // Matching the words as well as the refusal shows that the intended check caught the
            // damage and not some other one. The conversion to std::string gives the search that
            // is compared with std::string::npos.
            EXPECT_NE(std::string::npos, std::string(problem.c_str()).find(c.expected)) << c.name << ": " << problem.c_str();
        }
        // All bits set is a valid destination; a selector index within the list is too.
        ChainedAllocator allocator(16384, kMemTempAlloc);
        ControllerConstant* constant = animationwriter::BuildPlayerControllerConstant(allocator);
        constant->m_StateMachineArray[0]->m_AnyStateTransitionConstantArray[0]->m_DestinationState = kNoDestination;
        // 30000 stands for selector 0, the only one in this machine, so it is the single selector
        // destination that passes.
        constant->m_StateMachineArray[0]->m_StateConstantArray[0]->m_TransitionConstantArray[0]->m_DestinationState = 30000;
        core::string problem;
        EXPECT_TRUE(ValidateControllerConstant(*constant, 2, problem)) << problem.c_str();
    }
}
