/*
 * Checks how engine messages are numbered and how a send on a game object finds its receivers.
 * Tests that need handlers of their own register them in the shared handler table, have the table
 * check the parameter types, send a message and compare the event log with the exact sequence
 * expected. Handlers write to that log, so it is cleared after the objects are built and before
 * the send under test. The component doubles and their standing handlers come from the test
 * support.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Tests/ObjectTestSupport.h"

namespace
{
    class MessageTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The log outlives a single test, so entries left by the one before would otherwise be
            // compared too.
            ClearEventLog();
        }
    };
}

TEST_F(MessageTest, DescriptorsAreNumberedMaskMessagesFirstThenByName)
{
    struct Row
    {
        const char* name;
        int index;
    };
    // Samples from both groups. Indices 0 to 10 are the mask messages in name order; at 11 the
    // alphabet starts again with ForceRecreateCollider. The two names with a lower-case k close
    // the list, because ASCII sorts k after the capital O.
    const Row rows[] = {
        {"OnAnimatorIK", 0},         {"OnAnimatorMove", 1},           {"OnCollisionEnter", 2},
        {"OnDidVelocityChange", 8},  {"OnTriggerStay", 9},            {"OnWillRenderObject", 10},
        {"ForceRecreateCollider", 11}, {"OnAnimatorMoveBuiltin", 12}, {"OnDidAddComponent", 26},
        {"OnDidRemoveComponent", 35}, {"OnLayersChanged", 43},        {"OnTriggerStay2D", 68},
        {"kOnTilemapTileChanged", 69}, {"kOnTilemapTilePreChange", 70},
    };
    const auto& list = GetMessageDescriptorList();
    ASSERT_EQ(list.size(), size_t(kEngineMessageCount));
    // The literal makes a change of kEngineMessageCount show up here; with 71 messages the last
    // index is 70, as in the final row.
    ASSERT_EQ(list.size(), 71u);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const MessageDescriptor* descriptor = GetMessageDescriptor(row.index);
        ASSERT_NE(descriptor, nullptr);
        EXPECT_STREQ(descriptor->name, row.name);
        EXPECT_EQ(descriptor->index, row.index);
    }
    // The stored index has to equal the place in the list, since GetMessageDescriptor and the
    // table's bits are addressed by it.
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i]->index, int(i));
    // Agrees with the rows above: OnWillRenderObject at 10 is the last mask message.
    EXPECT_EQ(GetMaskMessageCount(), 11);
    EXPECT_EQ(kOnAnimatorIKMessage.parameterType, TYPEOF_BUILTIN(int));
    EXPECT_EQ(kOnAnimatorIKMessage.options, 13);
    EXPECT_STREQ(kOnPlayerConnectedMessage.parameterClassName, "NetworkPlayer");
    EXPECT_EQ(kOnTriggerEnterMessage.parameterType, TYPEOF(Collider));
}

TEST_F(MessageTest, MessagesReachTheComponentsWhoseClassHandlesThem)
{
    GameObject* go = NewGameObjectWithTransform("go");
    RecordingComponent* recorder = AddNewComponent<RecordingComponent>(go);
    recorder->tag = "rec";
    FakeMeshRenderer* renderer = AddNewComponent<FakeMeshRenderer>(go);  // handles through Renderer's handler
    AddNewComponent<FakeLineRenderer>(go);
    ClearEventLog();

    // Receivers are called in the order they were added. The transform at the front has no handler
    // for this message and leaves no entry.
    go->SendEngineMessage(kOnLayersChangedMessage);
    EXPECT_EQ(EventLog(), (std::vector<std::string>{"rec:OnLayersChanged", "MeshRenderer:OnLayersChanged", "LineRenderer:OnLayersChanged"}));
    EXPECT_TRUE(go->HasComponentHandlingMessage(kOnLayersChangedMessage));
    EXPECT_FALSE(go->HasComponentHandlingMessage(kOnBecameVisibleMessage));

    ClearEventLog();
    MessageData data;
    // Reaches this one component; the recorder and the line renderer on the same object stay
    // silent.
    renderer->SendEngineMessageDirect(kOnLayersChangedMessage, data);
    EXPECT_EQ(EventLog(), (std::vector<std::string>{"MeshRenderer:OnLayersChanged"}));

    // A detached component sends nothing.
    Component* detached = CreateObjectOfType<RecordingComponent>();
    ClearEventLog();
    detached->SendEngineMessage(kOnLayersChangedMessage);
    EXPECT_TRUE(EventLog().empty());
    DeleteEngineObject(detached);
    DestroyGameObjectAndComponents(go);
}

namespace
{
    GameObject* gTarget = nullptr;
    // Takes a component out of gTarget while a send is still walking its components. gTarget has
    // to be set before the send, and the receiver must not be the last component.
    void RemoveNeighbour(Component* receiver, int, MessageData&)
    {
        EventLog().push_back(std::string("first:") + receiver->GetClassName());
        // Remove the component right after this one.
        int index = gTarget->GetComponentIndex(receiver);
        // Fetched before the removal, after which the same index names the component that
        // followed. Deletion comes last because the removal notification still reads the
        // neighbour's class name.
        Component* neighbour = gTarget->GetComponentPtrAtIndex(size_t(index) + 1);
        gTarget->RemoveComponentAtIndex(size_t(index) + 1);
        DeleteEngineObject(neighbour);
    }
}

TEST_F(MessageTest, AHandlerRemovingItsNeighbourLeavesOnlyTheRemainingComponentsToReceive)
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    // The line renderer does the removing and the recorders log their tag, so the log shows which
    // recorder was reached.
    table.RegisterHandler(TYPEOF(LineRenderer), kOnBecameInvisibleMessage, &RemoveNeighbour, nullptr);
    table.RegisterHandler(TYPEOF(MeshFilter), kOnBecameInvisibleMessage,
                          [](Component* c, int, MessageData&) { EventLog().push_back("rec:" + static_cast<RecordingComponent*>(c)->tag); }, nullptr);
    table.CheckParameterTypes();

    gTarget = NewGameObjectWithTransform("go");
    // The components are transform 0, line renderer 1, "removed" 2 and "kept" 3. When the handler
    // at 1 removes 2, "kept" moves down to 2, and the send has to find it there.
    AddNewComponent<FakeLineRenderer>(gTarget);
    AddNewComponent<RecordingComponent>(gTarget)->tag = "removed";
    AddNewComponent<RecordingComponent>(gTarget)->tag = "kept";
    ClearEventLog();
    gTarget->SendEngineMessage(kOnBecameInvisibleMessage);
    // The removal itself notifies the remaining components; then the send goes on with "kept".
    EXPECT_EQ(EventLog(), (std::vector<std::string>{"first:LineRenderer", "kept:OnDidRemoveComponent:MeshFilter", "rec:kept"}));
    DestroyGameObjectAndComponents(gTarget);
}

TEST_F(MessageTest, AHandlerWithAnotherParameterTypeIsReportedAndNotSentTheMessage)
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    // The message carries a Component, but this handler is registered for a Mesh.
    table.RegisterHandler(TYPEOF(LineRenderer), kOnDidAddComponentMessage,
                          [](Component*, int, MessageData&) { EventLog().push_back("wrong"); }, TYPEOF(Mesh));
    {
        LogCapture log;
        table.CheckParameterTypes();
        // The index is read from the type record, so the expected text follows whatever number the
        // type was given.
        std::string expected = "The message: OnDidAddComponent in the class with type index: " +
            std::to_string(TYPEOF(LineRenderer)->runtimeTypeIndex) +
            " uses a parameter type that is different from the message's parameter type: Mesh != Component.";
        EXPECT_TRUE(log.Contains(expected)) << log.Text();
    }
    // After the check the class no longer counts as handling the message.
    EXPECT_FALSE(table.HasBit(TYPEOF(LineRenderer)->runtimeTypeIndex, kOnDidAddComponentMessage.index));

    GameObject* go = NewGameObjectWithTransform("go");
    AddNewComponent<FakeLineRenderer>(go);
    ClearEventLog();
    MessageData data;
    // The payload has the type the message asks for, so the empty log below comes from the
    // rejected handler and not from mismatched data.
    data.SetData<Component*>(go->GetComponentPtrAtIndex(0), TYPEOF(Component));
    go->SendEngineMessage(kOnDidAddComponentMessage, data);
    EXPECT_TRUE(EventLog().empty());
    DestroyGameObjectAndComponents(go);
}

TEST_F(MessageTest, SendingWhileMessagesAreForbiddenWarnsOncePerSendAndStillDelivers)
{
    GameObject* go = NewGameObjectWithTransform("go");
    AddNewComponent<RecordingComponent>(go)->tag = "a";
    AddNewComponent<RecordingComponent>(go)->tag = "b";
    ClearEventLog();
    // The flags outlast the send, so the previous value is kept and put back before the object is
    // destroyed.
    uint32_t previous = SetDisallowedOperationFlags(kDisallowSendingMessages);
    {
        LogCapture log;
        go->SendEngineMessage(kOnLayersChangedMessage);
        // Two components receive the message but one warning is expected, as it belongs to the
        // send and not to each receiver.
        EXPECT_EQ(log.Count("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate"), 1u);
    }
    SetDisallowedOperationFlags(previous);
    EXPECT_EQ(EventLog(), (std::vector<std::string>{"a:OnLayersChanged", "b:OnLayersChanged"}));
    DestroyGameObjectAndComponents(go);
}

namespace
{
    bool gQueryAnswer = false;
    // One hook serves different messages, so it learns which one arrived from the index alone and
    // turns that back into a name for the log.
    void ScriptDispatcher(Component* receiver, int index, MessageData&)
    {
        EventLog().push_back(std::string("script:") + receiver->GetClassName() + ":" + GetMessageDescriptor(index)->name);
    }
    bool ScriptQuery(Component*, int, MessageData&) { return gQueryAnswer; }
}

TEST_F(MessageTest, ClassHandlerHookForwardsScriptMessagesOnly)
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    // The dispatcher runs when a message is sent; the query supplies the answer for
    // HasComponentHandlingMessage.
    table.RegisterClassHandlerHook(TYPEOF(MonoBehaviour), &ScriptDispatcher, &ScriptQuery);
    table.CheckParameterTypes();

    GameObject* go = NewGameObjectWithTransform("go");
    AddNewComponent<TestBehaviour>(go);
    ClearEventLog();
    go->SendEngineMessage(kOnBecameVisibleMessage);  // scripts may receive it
    go->SendEngineMessage(kOnDidModifyMeshMessage);  // engine-only
    EXPECT_EQ(EventLog(), (std::vector<std::string>{"script:MonoBehaviour:OnBecameVisible"}));

    gQueryAnswer = false;
    EXPECT_FALSE(go->HasComponentHandlingMessage(kOnBecameVisibleMessage));
    gQueryAnswer = true;
    EXPECT_TRUE(go->HasComponentHandlingMessage(kOnBecameVisibleMessage));
    // The query would still answer true here, yet the engine-only message is refused, so the query
    // alone does not decide.
    EXPECT_FALSE(go->HasComponentHandlingMessage(kOnDidModifyMeshMessage));
    DestroyGameObjectAndComponents(go);
}
