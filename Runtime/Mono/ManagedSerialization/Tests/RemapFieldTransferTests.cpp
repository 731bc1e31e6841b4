/*
 * Checks how the reference-remapping pass walks the fields of a script instance. The tests that
 * run the pass build managed instances, send them through one helper with a functor that records
 * the ids it is asked about and answers from a table, then look at the recorded ids, the callback
 * counts or the fields themselves. Running a pass with and without write-back separates what it
 * merely visits from what it changes.
 */
#include <gtest/gtest.h>
#include <map>
#include <vector>

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Mono/ManagedSerialization/Tests/FieldTestSupport.h"
#include "Runtime/Mono/ManagedSerialization/Tests/ScriptFieldFixtures.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"

namespace
{
    const field_fixtures::Classes& RemapClasses() { return field_fixtures::GetClasses(); }

    class MappingFunctor : public GenerateIDFunctor
    {
    public:
        // An id without an entry maps to itself, so a null reference (id 0) stays null. Every call
        // is recorded, in walk order and with repeats.
        int32_t operator()(int32_t instanceID, uint32_t) override
        {
            visited.push_back(instanceID);
            auto found = mapping.find(instanceID);
            return found != mapping.end() ? found->second : instanceID;
        }
        std::map<int32_t, int32_t> mapping;
        std::vector<int32_t> visited;
    };

    // The transfer gets the functor by pointer, so the functor has to live through the call. The
    // same flags go to the transfer and to the field walk, so both see one setting.
    void Remap(ScriptingObjectPtr instance, MappingFunctor& functor, bool writeBack, uint32_t flags = 0)
    {
        PPtrRemapTransfer transfer(flags, writeBack);
        transfer.SetGenerateIDFunctor(&functor);
        TransferScriptFields(kScriptTransferPPtrRemap, &transfer, flags, instance, managed::ObjectGetClass(instance), nullptr);
    }

    class RemapFieldTransferTest : public ScriptComponentTest
    {
    protected:
        RemapFieldTransferTest() : ScriptComponentTest({field_fixtures::kFieldScriptsAssembly}) {}
    };

    TEST_F(RemapFieldTransferTest, OnlyFieldsThatMayHoldReferencesGetCommands)
    {
        using Names = std::vector<std::string>;
        // The class also has numbers, a bool, text and plain value fields; none of them gets a
        // command here.
        EXPECT_EQ((Names{"target", "buddy", "buddies"}), field_fixtures::CommandNames(RemapClasses().allFields, kPPtrRemapCommandKey));
        EXPECT_TRUE(field_fixtures::CommandNames(RemapClasses().filtered, kPPtrRemapCommandKey).empty());
        // Numbers only: just the serialization-callback commands.
        EXPECT_EQ((Names{"", ""}), field_fixtures::CommandNames(RemapClasses().receiver, kPPtrRemapCommandKey));
    }

    TEST_F(RemapFieldTransferTest, ReferencesChangeOnlyWhenThePassWritesBack)
    {
        GameObject* holder = NewGameObject("Holder");
        MonoBehaviour* first = AddScript(holder, RemapClasses().derived);
        MonoBehaviour* second = AddScript(holder, RemapClasses().derived);
        auto* fields = static_cast<field_fixtures::AllFields*>(managed::ObjectNew(RemapClasses().allFields));
        fields->buddy = first->GetInstance();
        fields->buddies = managed::ArrayNew(RemapClasses().filtered, 2);
        managed::ArraySetRef(fields->buddies, 1, first->GetInstance());
        MappingFunctor functor;
        functor.mapping[first->GetInstanceID()] = second->GetInstanceID();

        // The ids come in field order: the null target gives 0, buddy gives first's id, then the
        // array gives 0 for its null element and first's id again. Without write-back the
        // functor's answer, second's id, leaves buddy as it was.
        Remap(fields, functor, false);
        EXPECT_EQ((std::vector<int32_t>{0, first->GetInstanceID(), 0, first->GetInstanceID()}), functor.visited);
        EXPECT_EQ(first->GetInstance(), fields->buddy);

        // The functor still holds the ids of the pass before, so this pass is judged by the fields
        // alone.
        Remap(fields, functor, true);
        EXPECT_EQ(second->GetInstance(), fields->buddy);
        EXPECT_EQ(second->GetInstance(), managed::ArrayGetRef(fields->buddies, 1));
        EXPECT_EQ(nullptr, managed::ArrayGetRef(fields->buddies, 0));
    }

    TEST_F(RemapFieldTransferTest, CallbacksRunBeforeUnlessStoppedAndAfterOnlyWithWriteBack)
    {
        auto* receiver = static_cast<field_fixtures::Receiver*>(managed::ObjectNew(RemapClasses().receiver));
        MappingFunctor functor;
        Remap(receiver, functor, false);
        EXPECT_EQ(1, receiver->beforeCount);
        EXPECT_EQ(0, receiver->afterCount);
        Remap(receiver, functor, true);
        EXPECT_EQ(2, receiver->beforeCount);
        EXPECT_EQ(1, receiver->afterCount);
        // The flag holds back the callback before the pass, whose count stays at 2, while
        // write-back still runs the one after it and takes that count from 1 to 2.
        Remap(receiver, functor, true, kTransferSkipSerializationCallbacks);
        EXPECT_EQ(2, receiver->beforeCount);
        EXPECT_EQ(2, receiver->afterCount);
    }

    TEST_F(RemapFieldTransferTest, ANullArrayBecomesEmptyOnlyWithWriteBackAndADestroyedObjectBecomesNull)
    {
        // Each pass needs new objects: buddy ends up null either way, so a reused instance would
        // leave the second pass nothing to clear.
        for (bool writeBack : {false, true})
        {
            SCOPED_TRACE(writeBack ? "write back" : "no write back");
            MonoBehaviour* gone = AddScript(nullptr, RemapClasses().derived);
            auto* fields = static_cast<field_fixtures::AllFields*>(managed::ObjectNew(RemapClasses().allFields));
            fields->buddy = gone->GetInstance();
            DeleteEngineObject(gone);
            MappingFunctor functor;
            Remap(fields, functor, writeBack);
            // "target", "buddy" (its object gone: id 0), and nothing for the empty "buddies".
            EXPECT_EQ((std::vector<int32_t>{0, 0}), functor.visited);
            // Expected in both passes: a reference to a destroyed object is cleared even without
            // write-back, unlike the null array below.
            EXPECT_EQ(nullptr, fields->buddy);
            if (writeBack)
            {
                ASSERT_NE(nullptr, fields->buddies);
                EXPECT_EQ(0u, managed::ArrayGetLength(fields->buddies));
            }
            else
                EXPECT_EQ(nullptr, fields->buddies);
        }
    }
}
