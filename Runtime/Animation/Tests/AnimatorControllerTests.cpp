/*
 * Exercises animator controllers and the override controllers laid over them: waking, building
 * clip bindings, passing messages on, storing and reading back, remapping references and rejecting
 * bad data. A double takes the place of the bindings builder and records each call in one shared
 * static list, so a test can count builds and see which clips were handed in. Filled controllers
 * are written to memory with their type tree and read back either streamed or through the tree.
 * The call list and the list of received messages outlive a test, so both must be emptied before
 * the step whose effect is counted.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationServices.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Testing/AnimationWriter/AnimatorControllerWriter.h"
#include "Testing/AnimationWriter/ControllerConstantWriter.h"
#include "Testing/Harness/ScopedServices.h"
#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

using namespace jorvane;
using animationwriter::NameID;

namespace
{
    typedef ScopedServices<AnimationServices, GetAnimationServices, InstallAnimationServices> ScopedAnimationServices;

    AnimatorController* NewController() { return CreateObjectOfType<AnimatorController>(); }

    // The binding builder's double: records each call and answers a record from the given allocator.
    struct BindingCalls
    {
        // One entry per call, holding the instance ids in the order given. Ids are kept instead of
        // clip pointers so that a reference naming no live clip can still be compared.
        std::vector<std::vector<int32_t>> clips;
    };
    BindingCalls& Calls()
    {
        // A function-local static, because the double is installed as a plain function pointer and
        // has no object to carry its record.
        static BindingCalls calls;
        return calls;
    }
    AnimationSetBindings* CreateBindingsDouble(const dynamic_array<PPtr<AnimationClip>>& clips, memory::Allocator& allocator)
    {
        std::vector<int32_t> ids;
        for (const PPtr<AnimationClip>& clip : clips)
            ids.push_back(clip.GetInstanceID());
        Calls().clips.push_back(ids);
        // These 64 bytes stay uninitialized. The tests only compare the returned address with null
        // or with an earlier one, so nothing here may read through it as a real bindings record.
        return static_cast<AnimationSetBindings*>(allocator.Allocate(64, 8));
    }
    AnimationServices ControllerBindingServices()
    {
        // Building the services also empties the record, so opening a scope starts the count at
        // zero, even in the middle of a test.
        Calls().clips.clear();
        AnimationServices services;
        services.createAnimationSetBindings = &CreateBindingsDouble;
        return services;
    }

    TEST(AnimatorController, AFreshControllerAnswersEmptyAndItsWakeDoesNothing)
    {
        ScopedAnimationServices scope(ControllerBindingServices());
        AnimatorController* controller = NewController();
        EXPECT_EQ(nullptr, controller->GetControllerConstant(true));
        EXPECT_EQ(nullptr, controller->GetAnimationSetBindings());
        EXPECT_TRUE(controller->GetAnimationClips().empty());
        // An id missing from the name table answers an empty string.
        EXPECT_STREQ("", controller->StringFromID(NameID("Idle")).c_str());
        EXPECT_TRUE(controller->IsMultiThreaded());
        EXPECT_EQ(nullptr, controller->GetClipOverrides());
        EXPECT_EQ(0u, controller->GetControllerAllocator().GetBlockCount());
        EXPECT_EQ(4096u, controller->GetControllerAllocator().GetBlockSize());
        // The list gets a real clip so that the wake has something it could bind. The empty record
        // below then shows that the missing constant stops the work, not an empty list.
        controller->GetClipList().push_back(PPtr<AnimationClip>(CreateObjectOfType<AnimationClip>()));
        controller->AwakeAfterLoad(kDidLoadFromDisk);
        EXPECT_TRUE(Calls().clips.empty());
        EXPECT_EQ(0u, controller->GetDependencies().size()) << "without a constant nothing is linked";
    }

    TEST(AnimatorController, WakingLinksTheClipsAndBuildsTheBindingsOnce)
    {
        ScopedAnimationServices scope(ControllerBindingServices());
        AnimationClip* walk = CreateObjectOfType<AnimationClip>();
        AnimatorController* controller = NewController();
        // The arguments are the ids for clip slots 0 and 1 and for one behaviour. No object is
        // created for 987654, so that reference stays unresolved.
        animationwriter::FillPlayerController(*controller, walk->GetInstanceID(), 987654, 0);
        controller->AwakeAfterLoad(kDidLoadFromDisk);
        ASSERT_EQ(1u, Calls().clips.size());
        EXPECT_EQ((std::vector<int32_t>{walk->GetInstanceID(), 987654}), Calls().clips[0]) << "unresolved clips are handed on too";
        EXPECT_NE(nullptr, controller->GetAnimationSetBindings());
        ASSERT_EQ(1u, controller->GetDependencies().size()) << "the clip that does not resolve is skipped";
        // This index relies on the ASSERT above, which leaves the test if the count is wrong.
        EXPECT_EQ(walk, controller->GetDependencies().GetPartnerOwner(0));
        EXPECT_EQ(1u, walk->GetUsers().size());

        // The second wake is checked by call count and by address: the address alone would miss a
        // rebuild that happened to land in the same place.
        AnimationSetBindings* first = controller->GetAnimationSetBindings();
        controller->AwakeAfterLoad(kDidLoadFromDisk);
        EXPECT_EQ(1u, Calls().clips.size());
        EXPECT_EQ(first, controller->GetAnimationSetBindings());
        EXPECT_EQ(1u, walk->GetUsers().size()) << "not linked twice";
        // The dependency clips still report both references, while the linked dependencies above
        // hold just the one that resolves.
        EXPECT_EQ(2u, controller->GetDependencyClips().size());
        EXPECT_STREQ("Grounded", controller->StringFromID(NameID("Grounded")).c_str());
    }

    TEST(AnimatorController, AClipChangeReachesEveryUserOfEveryLinkedControllerOnce)
    {
        ScopedAnimationServices scope(ControllerBindingServices());
        AnimationClip* clip = CreateObjectOfType<AnimationClip>();
        AnimatorController* a = NewController();
        AnimatorController* b = NewController();
        // Controller a names the clip in both slots and b names it once. If links were made per
        // slot, the clip would have three users and userA would hear each change twice.
        animationwriter::FillPlayerController(*a, clip->GetInstanceID(), clip->GetInstanceID(), 0);
        animationwriter::FillPlayerController(*b, clip->GetInstanceID(), 0, 0);
        a->AwakeAfterLoad(kDidLoadFromDisk);
        b->AwakeAfterLoad(kDidLoadFromDisk);
        MotionUser* userA = CreateObjectOfType<MotionUser>();
        MotionUser* userB1 = CreateObjectOfType<MotionUser>();
        MotionUser* userB2 = CreateObjectOfType<MotionUser>();
        ObjectUserList::AddMutual(a->GetUsers(), userA->users);
        ObjectUserList::AddMutual(b->GetUsers(), userB1->users);
        ObjectUserList::AddMutual(b->GetUsers(), userB2->users);
        ASSERT_EQ(2u, clip->GetUsers().size()) << "a lists the clip twice and links it once";

        // Modifying and deleting a motion both reach the controllers' users as the same controller
        // message. The second pass also depends on the links still standing after the first one
        // was forwarded.
        for (const MessageDescriptor* message : {&kOnDidModifyMotionMessage, &kOnDidDeleteMotionMessage})
        {
            SCOPED_TRACE(message->name);
            Received().clear();
            clip->NotifyUsers(*message);
            std::vector<std::string> got = Received();
            // Sorting a copy takes the delivery order out of the comparison. Repeated entries
            // survive the sort, so a message delivered twice still fails.
            std::sort(got.begin(), got.end());
            std::vector<std::string> expected = {"OnDidModifyAnimatorController:" + ID(userA), "OnDidModifyAnimatorController:" + ID(userB1),
                                                 "OnDidModifyAnimatorController:" + ID(userB2)};
            // The expected list needs the same sort because ids are compared as text, where 10
            // comes before 9.
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(expected, got);
        }
    }

    TEST(AnimatorController, CleanupTellsTheUsersAndReturnsToTheEmptyState)
    {
        ScopedAnimationServices scope(ControllerBindingServices());
        AnimationClip* clip = CreateObjectOfType<AnimationClip>();
        AnimatorController* controller = NewController();
        // Behaviour id 5 puts an entry in the behaviour list, so finding that list empty after the
        // cleanup means something.
        animationwriter::FillPlayerController(*controller, clip->GetInstanceID(), 0, 5);
        controller->AwakeAfterLoad(kDidLoadFromDisk);
        MotionUser* user = CreateObjectOfType<MotionUser>();
        ObjectUserList::AddMutual(controller->GetUsers(), user->users);
        Received().clear();
        // Cleanup is called directly instead of through deletion, so the object is still there to
        // be inspected afterwards.
        controller->CleanupBeforeDelete();
        EXPECT_EQ(std::vector<std::string>{"OnDidModifyAnimatorController:" + ID(user)}, Received());
        EXPECT_EQ(nullptr, controller->GetControllerConstant(false));
        EXPECT_EQ(nullptr, controller->GetAnimationSetBindings());
        EXPECT_EQ(0u, controller->GetControllerAllocator().GetBlockCount());
        EXPECT_TRUE(controller->GetAnimationClips().empty());
        EXPECT_TRUE(controller->GetBehaviours().empty());
        EXPECT_TRUE(controller->GetBehaviourVectorDescription()->m_StateMachineBehaviourRanges.empty());
        // The filled controller carries false, as the read-back test shows, so true here means the
        // flag returned to its default.
        EXPECT_TRUE(controller->IsMultiThreaded());
        EXPECT_STREQ("", controller->StringFromID(NameID("Idle")).c_str());
        // Both directions are checked: the user no longer lists the controller, and the clip no
        // longer lists it as a user.
        EXPECT_EQ(0u, user->users.size());
        EXPECT_EQ(0u, clip->GetUsers().size());
    }

    TEST(AnimatorController, DestructionReturnsEveryBlock)
    {
        // Declared before the controller because its label must exist when the object is created.
        // Its destructor removes that label, so the controller has to be deleted before the scope
        // ends.
        CountingAllocator counting;
        AnimatorController* controller = CreateObjectOfType<AnimatorController>(counting.label);
        animationwriter::FillPlayerController(*controller, 0, 0, 0);
        // Only a lower bound, since the number of blocks a filled controller takes is not what
        // this test fixes. It makes sure the final empty check does not pass on an allocator that
        // was never used.
        EXPECT_GE(counting.blocks.size(), 1u);
        DeleteEngineObject(controller);
        EXPECT_TRUE(counting.blocks.empty());
    }

    TEST(AnimatorController, TheTypeTreeListsTheFieldsOfVersionFive)
    {
        AnimatorController* controller = NewController();
        TypeTree tree;
        // The controller has no constant at this point, yet the tree must still describe all of
        // the constant's fields.
        GenerateTypeTreeOf(*controller, tree);
        EXPECT_STREQ("Base", tree.Root().Name());
        EXPECT_STREQ("AnimatorController", tree.Root().Type());
        EXPECT_EQ(5, tree.Root().GetNode().m_Version);
        const std::vector<std::pair<std::string, std::string>> expected = {
            {"m_Name", "string"}, {"m_ControllerSize", "unsigned int"}, {"m_Controller", "ControllerConstant"}, {"m_TOS", "map"},
            {"m_AnimationClips", "vector"}, {"m_StateMachineBehaviourVectorDescription", "StateMachineBehaviourVectorDescription"},
            {"m_StateMachineBehaviours", "vector"}, {"m_MultiThreadedStateMachine", "bool"}};
        EXPECT_EQ(expected, Fields(tree.Root()));
        // Each layer element has one more data level before its fields, and the cast is part of
        // the stored field name. The path must spell out both to find the node.
        EXPECT_STREQ("int", tree.Root().FindChild("m_Controller.m_LayerArray.Array.data.data.(int&)m_LayerBlendingMode").Type());
        EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"first", "unsigned int"}, {"second", "string"}}),
                  Fields(tree.Root().FindChild("m_TOS.Array.data")));
        EXPECT_STREQ("pair", tree.Root().FindChild("m_TOS.Array.data").Type());
        EXPECT_STREQ("PPtr<AnimationClip>", tree.Root().FindChild("m_AnimationClips.Array.data").Type());
        EXPECT_STREQ("PPtr<MonoBehaviour>", tree.Root().FindChild("m_StateMachineBehaviours.Array.data").Type());
        EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"m_StateID", "unsigned int"}, {"m_LayerIndex", "int"}}),
                  Fields(tree.Root().FindChild("m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges.Array.data.first")));
        EXPECT_STREQ("StateRange",
                     tree.Root().FindChild("m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges.Array.data.second").Type());
        // Masked to the lowest bit, so other flags on the node do not matter to this check.
        EXPECT_EQ(1, tree.Root().FindChild("m_MultiThreadedStateMachine").GetNode().m_MetaFlag & 1);
        EXPECT_EQ(nullptr, controller->GetControllerConstant(false)) << "generation leaves the controller as it was";
        EXPECT_EQ(0u, controller->GetControllerAllocator().GetBlockCount());
    }

    // The streamed bytes of a controller and its type tree.
    struct ControllerBytes
    {
        // Kept next to the bytes because the safe read walks this tree to find the fields, while
        // the streamed read uses the bytes alone.
        TypeTree tree;
        dynamic_array<uint8_t> bytes{kMemTempAlloc};
    };
    // The flags reach the writer but not the tree generation. Every caller here leaves them at 0,
    // so the tree and the bytes describe the same layout.
    ControllerBytes StoreController(AnimatorController& controller, uint32_t flags = 0)
    {
        ControllerBytes stored;
        GenerateTypeTreeOf(controller, stored.tree);
        MemoryStreamWriter writer(stored.bytes);
        StreamWriteTransfer transfer(writer, flags);
        TransferRoot(transfer, controller);
        return stored;
    }
    void ReadController(AnimatorController& controller, const ControllerBytes& stored, bool safe)
    {
        // The path given here is the file name the error tests look for in the log messages.
        MemoryStreamReader reader(stored.bytes.data(), stored.bytes.size(), "player.assets");
        if (safe)
            SafeReadOf(controller, reader, stored.tree.Root(), 0, int64_t(stored.bytes.size()));
        else
        {
            // The streamed read has no tree to consult, so it depends on the bytes having exactly
            // the current field order and layout.
            StreamReadTransfer transfer(reader);
            TransferRoot(transfer, controller);
        }
    }

    TEST(AnimatorController, WritingWithoutABlobWritesSizeZeroAndAnEmptyConstant)
    {
        AnimatorController* controller = NewController();
        const ControllerBytes stored = StoreController(*controller);
        // Name, size, the empty constant (two table counts, the value count, six default counts), the
        // name table, clips, ranges, indices, behaviours, then the flag and its padding.
        ASSERT_EQ(4u + 4 + 36 + 4 * 5 + 4, stored.bytes.size());
        // The total is 68 bytes, of which 36 are the constant's nine 4-byte counts. This loop
        // covers bytes 0 to 63, byte 64 is the multithreading flag at its default of 1, and the
        // three padding bytes after it are not checked.
        for (size_t i = 0; i < stored.bytes.size() - 4; ++i)
            EXPECT_EQ(0u, stored.bytes[i]) << "byte " << i;
        EXPECT_EQ(1u, stored.bytes[stored.bytes.size() - 4]);
        EXPECT_EQ(nullptr, controller->GetControllerConstant(false)) << "the written constant is not kept";
        EXPECT_EQ(0u, controller->GetControllerAllocator().GetBlockCount());

        // The round trip is not symmetrical: a controller written without a constant comes back
        // with one that has zero layers, so null and empty must be told apart.
        AnimatorController* read = NewController();
        ReadController(*read, stored, false);
        ASSERT_NE(nullptr, read->GetControllerConstant(false));
        EXPECT_EQ(0u, read->GetControllerConstant(false)->m_LayerCount);
    }

    TEST(AnimatorController, ARepeatedNameIdKeepsItsFirstText)
    {
        // The table is keyed by id and cannot hold one id twice, so the duplicate has to be made
        // in the stored bytes.
        AnimatorController* controller = NewController();
        controller->GetNameTable()[1] = "first";
        controller->GetNameTable()[2] = "other";
        ControllerBytes stored = StoreController(*controller);
        // Give the second entry the first one's id.
        const uint8_t second[] = {2, 0, 0, 0, 5, 0, 0, 0, 'o'};
        // The pattern is the entry's id 2 and its text length 5, both little-endian, then the
        // first letter of "other". Nine bytes are enough to tell the id from other values of 2 in
        // the data.
        uint8_t* at = std::search(stored.bytes.begin(), stored.bytes.end(), std::begin(second), std::end(second));
        ASSERT_NE(stored.bytes.end(), at);
        // Changing the low byte turns id 2 into 1 without moving anything, so every later offset
        // stays valid.
        at[0] = 1;
        for (bool safe : {false, true})
        {
            AnimatorController* read = NewController();
            read->GetNameTable()[9] = "stale";
            ReadController(*read, stored, safe);
            // A size of 1 covers two rules at once: the stale entry 9 is gone, and the two stored
            // entries with id 1 became one.
            EXPECT_EQ(1u, read->GetNameTable().size()) << "the table is emptied first";
            EXPECT_STREQ("first", read->StringFromID(1).c_str());
        }
    }

    TEST(AnimatorController, ThePlayerControllerReadsBackThroughBothReadsInBothByteOrders)
    {
        // Remembered so that the teardown below removes the file system only if this test created
        // it; one that was already running is left in place.
        const bool ownFileSystem = GetFileSystem() == nullptr;
        if (ownFileSystem)
        {
            CreateFileSystem();
            CreateAsyncReadManager();
        }
        for (bool bigEndian : {false, true})
            for (bool typeTrees : {true, false})
            {
                SCOPED_TRACE(std::string(bigEndian ? "big-endian " : "") + (typeTrees ? "trees" : "no trees"));
                AnimatorController* source = NewController();
                source->SetName("Player");
                animationwriter::FillPlayerController(*source, 0, 0, 0);
                serializedwriter::SerializedFileWriter writer;
                writer.options.bigEndian = bigEndian;
                writer.options.typeTrees = typeTrees;
                // The object is written under file id 2, and the read below must ask for the same
                // id.
                writer.AddObject(*source, 2);
                AnimatorController* back = NewController();
                ASSERT_TRUE(serializedwriter::WriteAndReadBack(writer, 2, *back));
                EXPECT_STREQ("Player", back->GetName());
                EXPECT_EQ(source->GetControllerSize(), back->GetControllerSize());
                const ControllerConstant* constant = back->GetControllerConstant(false);
                ASSERT_NE(nullptr, constant);
                // The counts are asserted before the arrays are indexed, because a short array
                // would otherwise be read past its end.
                ASSERT_EQ(2u, constant->m_LayerCount);
                EXPECT_TRUE(constant->m_LayerArray[1]->IsAdditive());
                ASSERT_EQ(3u, constant->m_StateMachineArray[0]->m_StateConstantCount);
                EXPECT_EQ(4u, constant->m_Values->m_Count);
                EXPECT_STREQ("Jump", back->StringFromID(NameID("Jump")).c_str());
                EXPECT_EQ(source->GetNameTable().size(), back->GetNameTable().size());
                // Both clip references were filled with id 0, yet two come back: null references
                // keep their slot, which matters because blend trees name clips by index.
                EXPECT_EQ(2u, back->GetAnimationClips().size());
                ASSERT_EQ(1u, back->GetBehaviours().size());
                const jorvane::StateMachineBehaviourVectorDescription* description = back->GetBehaviourVectorDescription();
                ASSERT_EQ(1u, description->m_StateMachineBehaviourRanges.size());
                // A range is keyed by the id of the state's full path together with its layer, not
                // by the short name "Jump" looked up above.
                EXPECT_EQ(NameID("Base.Jump"), description->m_StateMachineBehaviourRanges[0].first.m_StateID);
                EXPECT_EQ(0, description->m_StateMachineBehaviourRanges[0].first.m_LayerIndex);
                EXPECT_EQ(1u, description->m_StateMachineBehaviourRanges[0].second.m_Count);
                EXPECT_EQ(1u, description->m_StateMachineBehaviourIndices.size());
                // False is the opposite of a fresh controller's default, so this value must have
                // come from the data.
                EXPECT_FALSE(back->IsMultiThreaded());
            }
        if (ownFileSystem)
        {
            // Torn down in the reverse order of creation, so the read manager goes before the file
            // system it was created after.
            DestroyAsyncReadManager();
            DestroyFileSystem();
        }
    }

    struct ControllerRemapRecorder : GenerateIDFunctor
    {
        std::vector<int32_t> ids;
        int32_t operator()(int32_t instanceID, uint32_t) override
        {
            // Returning the id unchanged means the remap rewrites nothing, and what remains to
            // check is the order of the visits.
            ids.push_back(instanceID);
            return instanceID;
        }
    };

    TEST(AnimatorController, RemappingVisitsTheClipsThenTheBehaviours)
    {
        AnimatorController* controller = NewController();
        animationwriter::FillPlayerController(*controller, 1, 2, 3);
        // A second behaviour after the filled one shows that the whole list is visited, in list
        // order.
        controller->GetBehaviourList().push_back(BehaviourReference{4});
        ControllerRemapRecorder functor;
        PPtrRemapTransfer transfer(0, true);
        transfer.SetGenerateIDFunctor(&functor);
        controller->TransferRemapPPtrs(transfer);
        EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4}), functor.ids);
    }

    TEST(AnimatorController, AControllerFailingItsChecksLosesItsConstantWithOneError)
    {
        struct Case
        {
            const char* name;
            // A plain function pointer is enough because the lambdas below capture nothing.
            void (*damage)(AnimatorController&);
            const char* problem;
        };
        // Each case breaks one index in an otherwise valid controller. For example, layer 1 is
        // pointed at machine 5 while there is one machine, so the message must read "state machine
        // 5 of 1". Shrinking the clip list to one entry leaves 0 as the last valid clip index, so
        // a node playing clip 1 is past the end.
        const Case cases[] = {
            {"a layer naming a missing machine", [](AnimatorController& c) { c.GetControllerConstant(false)->m_LayerArray[1]->m_StateMachineIndex = 5; },
             "layer 1 names state machine 5 of 1"},
            {"destination 30005 with one selector",
             [](AnimatorController& c) { c.GetControllerConstant(false)->m_StateMachineArray[0]->m_AnyStateTransitionConstantArray[0]->m_DestinationState = 30005; },
             "destination 30005 naming no state or selector"},
            {"a child at or before its parent",
             [](AnimatorController& c) {
                 // The reference is const, but the node is reached through pointers and can still
                 // be changed. Node 0's second child becomes 0, the node itself, which breaks the
                 // rule that children come after their parent in the array.
                 const StateConstant& run = *c.GetControllerConstant(false)->m_StateMachineArray[0]->m_StateConstantArray[1];
                 run.m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_ChildIndices[1] = 0;
             },
             "has child 0 not after it"},
            {"a clip id past the clip list", [](AnimatorController& c) { c.GetClipList().resize(1); }, "plays clip 1 past the clip list of 1"},
            {"a parameter slot past its storage", [](AnimatorController& c) { c.GetControllerConstant(false)->m_Values->m_ValueArray[3].m_Index = 7; },
             "has slot 7 past its storage"},
        };
        for (const Case& test : cases)
        {
            AnimatorController* source = NewController();
            source->SetName("Player");
            animationwriter::FillPlayerController(*source, 0, 0, 0);
            test.damage(*source);
            // Writing stores the damaged constant as it is; the checks run when it is read.
            const ControllerBytes stored = StoreController(*source);
            for (bool safe : {false, true})
            {
                SCOPED_TRACE(std::string(test.name) + (safe ? " safe" : " streamed"));
                // Opened after the damaged source was stored and anew for each read, so the single
                // expected error belongs to this read alone.
                AnimationLogCapture log;
                AnimatorController* read = NewController();
                ReadController(*read, stored, safe);
                EXPECT_EQ(nullptr, read->GetControllerConstant(false));
                EXPECT_EQ(0u, read->GetControllerSize());
                // Rejecting the constant must also give back the memory it was read into, not just
                // clear the pointer.
                EXPECT_EQ(0u, read->GetControllerAllocator().GetBlockCount());
                ASSERT_EQ(1u, log.entries.size());
                EXPECT_NE(std::string::npos, log.entries[0].message.find("player.assets")) << log.entries[0].message;
                EXPECT_NE(std::string::npos, log.entries[0].message.find("'Player'")) << log.entries[0].message;
                EXPECT_NE(std::string::npos, log.entries[0].message.find(test.problem)) << log.entries[0].message;
                // The name table comes after the constant in the data, so a matching size shows
                // that the read stayed in step past the rejected part.
                EXPECT_EQ(source->GetNameTable().size(), read->GetNameTable().size()) << "the fields after the constant are read";
                // Opening the scope here empties the call record, so the check below sees just
                // this wake.
                ScopedAnimationServices scope(ControllerBindingServices());
                read->AwakeAfterLoad(kDidLoadFromDisk);
                EXPECT_TRUE(Calls().clips.empty()) << "a controller without a constant binds nothing";
            }
        }
    }

    TEST(AnimatorController, ACountPastTheDataDropsTheConstantAndAHugeBlobSizeReservesLittle)
    {
        AnimatorController* source = NewController();
        source->SetName("Player");
        animationwriter::FillPlayerController(*source, 0, 0, 0);
        ControllerBytes stored = StoreController(*source);
        // The layer count follows the name (4 + 6 + 2 padding) and the blob size.
        uint32_t huge = 0x7FFFFFFF;
        ControllerBytes damaged = stored;
        // The name takes 12 bytes and the blob size 4, which puts the layer count at offset 16. It
        // now claims 2147483647 layers, far more than the remaining bytes can hold.
        std::memcpy(damaged.bytes.data() + 16, &huge, 4);
        for (bool safe : {false, true})
        {
            SCOPED_TRACE(safe ? "safe" : "streamed");
            AnimationLogCapture log;
            AnimatorController* read = NewController();
            ReadController(*read, damaged, safe);
            EXPECT_EQ(nullptr, read->GetControllerConstant(false));
            EXPECT_LT(read->GetControllerAllocator().GetBlockCount(), 1u);
            // The number of entries is left open here, unlike in the failed checks above; what
            // matters is that the last one names the object.
            ASSERT_GE(log.entries.size(), 1u);
            EXPECT_NE(std::string::npos, log.entries.back().message.find("'Player'")) << log.entries.back().message;
        }

        // The constant itself stays valid and only its declared size becomes 4294967295, so the
        // read must succeed without trusting that number for its reservation.
        source->SetControllerConstant(source->GetControllerConstant(false), 0xFFFFFFFFu);
        const ControllerBytes big = StoreController(*source);
        for (bool safe : {false, true})
        {
            AnimatorController* read = NewController();
            ReadController(*read, big, safe);
            EXPECT_NE(nullptr, read->GetControllerConstant(false));
            // The limit follows the real data: with 1000 stored bytes the capacity must stay below
            // 1000 * 4 + 8192 = 12192.
            EXPECT_LT(read->GetControllerAllocator().GetCurrentCapacity(), uint64_t(big.bytes.size()) * 4 + 8192);
        }
    }

    // ---- The override controller ----

    std::vector<int32_t> IDs(const dynamic_array<PPtr<AnimationClip>>& clips)
    {
        // Order and repeats are kept, and unresolved references still give their id, so the result
        // can be compared slot by slot.
        std::vector<int32_t> ids;
        for (const PPtr<AnimationClip>& clip : clips)
            ids.push_back(clip.GetInstanceID());
        return ids;
    }

    // The "Player" controller over two clips with an override controller over it.
    struct OverrideControllerFixture : public ::testing::Test
    {
        OverrideControllerFixture() : scope(ControllerBindingServices())
        {
            walk = CreateObjectOfType<AnimationClip>();
            run = CreateObjectOfType<AnimationClip>();
            fast = CreateObjectOfType<AnimationClip>();
            slow = CreateObjectOfType<AnimationClip>();
            base = CreateObjectOfType<AnimatorController>();
            animationwriter::FillPlayerController(*base, walk->GetInstanceID(), run->GetInstanceID(), 0);
            // The base wakes with the services already in place, because the scope is set up in
            // the initializer list before this body runs.
            base->AwakeAfterLoad(kDidLoadFromDisk);
            overrides = CreateObjectOfType<AnimatorOverrideController>();
            overrides->GetController() = PPtr<RuntimeAnimatorController>(base);
            // Waking the base made a build call of its own. Dropping it here lets the tests count
            // only what the override controller causes.
            Calls().clips.clear();
        }
        // A null replacement is allowed and makes a pair that names a clip without overriding it.
        // The order of the calls matters, since the first pair for a clip wins.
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

    TEST_F(OverrideControllerFixture, TheFirstPairOfAClipWinsAndANullOverrideKeepsTheBaseClip)
    {
        Pair(walk, fast);
        Pair(walk, slow);
        Pair(run, nullptr);
        overrides->AwakeAfterLoad(kDidLoadFromDisk);
        // Slot 0 held walk, and its first pair gives fast; the later pair with slow is ignored.
        // Slot 1 held run, whose null override leaves run in place.
        EXPECT_EQ((std::vector<int32_t>{fast->GetInstanceID(), run->GetInstanceID()}), IDs(overrides->GetAnimationClips()));
        ASSERT_EQ(1u, Calls().clips.size()) << "the wake builds the bindings over the effective clips";
        EXPECT_EQ((std::vector<int32_t>{fast->GetInstanceID(), run->GetInstanceID()}), Calls().clips[0]);
        EXPECT_NE(nullptr, overrides->GetAnimationSetBindings());
        EXPECT_EQ(1u, Calls().clips.size()) << "built once";

        std::vector<int32_t> expected = {fast->GetInstanceID(), 0};
        // The dependency clips follow the order of the original clips' ids, not the order of the
        // slots. Ids are handed out at creation, so the test works out which comes first: if run's
        // id is lower, its null override leads the list.
        if (run->GetInstanceID() < walk->GetInstanceID())
            expected = {0, fast->GetInstanceID()};
        EXPECT_EQ(expected, IDs(overrides->GetDependencyClips())) << "the null override reports 0";
        EXPECT_EQ(1u, fast->GetUsers().size()) << "the override clip is a dependency";

        // The controller's other answers come from the base controller.
        EXPECT_EQ(base->GetControllerConstant(false), overrides->GetControllerConstant(false));
        EXPECT_STREQ("Jump", overrides->StringFromID(NameID("Jump")).c_str());
        EXPECT_FALSE(overrides->IsMultiThreaded());
        EXPECT_EQ(base->GetBehaviourVectorDescription(), overrides->GetBehaviourVectorDescription());
        // The address is compared, so this must be the controller's own pair list and not a copy.
        // A plain controller answers null instead.
        EXPECT_EQ(&overrides->GetClips(), overrides->GetClipOverrides());
    }

    TEST_F(OverrideControllerFixture, ADeadOverrideFallsBackAndADuplicateBaseClipIsListedOnce)
    {
        AnimatorController* twice = CreateObjectOfType<AnimatorController>();
        animationwriter::FillPlayerController(*twice, walk->GetInstanceID(), walk->GetInstanceID(), 0);
        twice->AwakeAfterLoad(kDidLoadFromDisk);
        overrides->GetController() = PPtr<RuntimeAnimatorController>(twice);
        Pair(walk, slow);
        // Deleted after the pair was made, so the pair still holds an id that no longer resolves.
        DeleteEngineObject(slow);
        // The effective list keeps one entry per base slot, so walk appears twice here, while the
        // dependency list below merges the repeated base clip into one entry.
        EXPECT_EQ((std::vector<int32_t>{walk->GetInstanceID(), walk->GetInstanceID()}), IDs(overrides->GetAnimationClips()));
        const dynamic_array<PPtr<AnimationClip>> dependencies = overrides->GetDependencyClips();
        ASSERT_EQ(1u, dependencies.size());
        EXPECT_NE(0, dependencies[0].GetInstanceID()) << "the raw override id, dead or not";
    }

    TEST_F(OverrideControllerFixture, WithoutABaseConstantTheOverridesAreDroppedAndNothingIsBuilt)
    {
        AnimatorController* empty = CreateObjectOfType<AnimatorController>();
        // This base exists but has no constant, a different case from the orphan further down,
        // which has no base at all.
        overrides->GetController() = PPtr<RuntimeAnimatorController>(empty);
        Pair(walk, fast);
        overrides->AwakeAfterLoad(kDidLoadFromDisk);
        EXPECT_TRUE(overrides->GetClips().empty());
        EXPECT_EQ(nullptr, overrides->GetAnimationSetBindings());
        EXPECT_TRUE(Calls().clips.empty());

        AnimatorOverrideController* orphan = CreateObjectOfType<AnimatorOverrideController>();
        EXPECT_EQ(nullptr, orphan->GetControllerConstant(true));
        EXPECT_TRUE(orphan->GetAnimationClips().empty());
        EXPECT_TRUE(orphan->GetBehaviours().empty());
        EXPECT_EQ(nullptr, orphan->GetBehaviourVectorDescription());
        EXPECT_STREQ("", orphan->StringFromID(NameID("Jump")).c_str());
        // Without a base the answer is false, although a fresh plain controller answers true.
        EXPECT_FALSE(orphan->IsMultiThreaded());
    }

    TEST_F(OverrideControllerFixture, ChangesOfTheBaseOrOfAClipClearTheOverrideAndReachItsUsers)
    {
        Pair(walk, fast);
        overrides->AwakeAfterLoad(kDidLoadFromDisk);
        MotionUser* animator = CreateObjectOfType<MotionUser>();
        ObjectUserList::AddMutual(overrides->GetUsers(), animator->users);

        // The clip sends a motion message and the base a controller message, and both must arrive
        // at the Animator as one controller message. The base pass also shows that the links
        // outlast the clip's change.
        for (Object* source : std::vector<Object*>{fast, base})
        {
            Received().clear();
            if (source == fast)
                fast->NotifyUsers(kOnDidModifyMotionMessage);
            else
                base->NotifyUsers(kOnDidModifyAnimatorControllerMessage);
            EXPECT_EQ(std::vector<std::string>{"OnDidModifyAnimatorController:" + ID(animator)}, Received()) << ID(source);
            // Emptied after the message and before the getter, so the single call counted below is
            // the rebuild made on demand.
            Calls().clips.clear();
            EXPECT_NE(nullptr, overrides->GetAnimationSetBindings()) << "rebuilt on the next use";
            EXPECT_EQ(1u, Calls().clips.size());
        }

        Received().clear();
        // The fixture does not delete its objects, so a test may do it. From here on the base
        // reference resolves to nothing, which is why the clip list and the bindings come back
        // empty.
        DeleteEngineObject(base);
        EXPECT_EQ(std::vector<std::string>{"OnDidModifyAnimatorController:" + ID(animator)}, Received()) << "deleting the base clears every Animator";
        EXPECT_TRUE(overrides->GetAnimationClips().empty());
        EXPECT_EQ(nullptr, overrides->GetAnimationSetBindings());

        Received().clear();
        DeleteEngineObject(overrides);
        EXPECT_EQ(std::vector<std::string>{"OnDidModifyAnimatorController:" + ID(animator)}, Received());
        // Deleting the override controller must also take it out of the Animator's own list, or
        // the Animator would keep a link to a dead object.
        EXPECT_EQ(0u, animator->users.size());
    }

    TEST(AnimatorOverrideController, TheTypeTreeListsTheBaseAndThePairs)
    {
        AnimatorOverrideController* controller = CreateObjectOfType<AnimatorOverrideController>();
        TypeTree tree;
        GenerateTypeTreeOf(*controller, tree);
        EXPECT_STREQ("AnimatorOverrideController", tree.Root().Type());
        // Only the base reference and the pairs are stored. The constant and the name table are
        // answered by the base, so they do not appear among the fields.
        EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"m_Name", "string"}, {"m_Controller", "PPtr<RuntimeAnimatorController>"}, {"m_Clips", "vector"}}),
                  Fields(tree.Root()));
        EXPECT_STREQ("AnimationClipOverride", tree.Root().FindChild("m_Clips.Array.data").Type());
        EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"m_OriginalClip", "PPtr<AnimationClip>"}, {"m_OverrideClip", "PPtr<AnimationClip>"}}),
                  Fields(tree.Root().FindChild("m_Clips.Array.data")));
    }

    TEST(AnimatorOverrideController, RemappingVisitsTheBaseThenEachPair)
    {
        AnimatorOverrideController* controller = CreateObjectOfType<AnimatorOverrideController>();
        // The base has the highest id but is expected first, so the result shows the visiting
        // order and not an order by value. Within each pair the original comes before its
        // override.
        controller->GetController() = PPtr<RuntimeAnimatorController>(5);
        controller->GetClips().push_back({PPtr<AnimationClip>(1), PPtr<AnimationClip>(2)});
        controller->GetClips().push_back({PPtr<AnimationClip>(3), PPtr<AnimationClip>(4)});
        ControllerRemapRecorder functor;
        PPtrRemapTransfer transfer(0, true);
        transfer.SetGenerateIDFunctor(&functor);
        controller->TransferRemapPPtrs(transfer);
        EXPECT_EQ((std::vector<int32_t>{5, 1, 2, 3, 4}), functor.ids);
    }
}
