// Calling script methods with one argument, the method cache and engine messages.
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace
{
    // ValueBox is given a class and an address, so the class must match the C++ type behind the
    // pointer: float with Single, double with Double, int32_t with Int32 and int64_t with Int64.
    ScriptingObjectPtr BoxedFloat(float value) { return managed::ValueBox(managed::GetCoreClass("System", "Single"), &value); }
    ScriptingObjectPtr BoxedDouble(double value) { return managed::ValueBox(managed::GetCoreClass("System", "Double"), &value); }
    ScriptingObjectPtr BoxedInt(int32_t value) { return managed::ValueBox(managed::GetCoreClass("System", "Int32"), &value); }
    ScriptingObjectPtr BoxedLong(int64_t value) { return managed::ValueBox(managed::GetCoreClass("System", "Int64"), &value); }
}

TEST_F(ScriptComponentTest, OneArgumentCallsConvertNumbersAndFallBackToInvokeMember)
{
    MonoBehaviour* caller = AddScript(NewGameObject("Caller"), classes.caller);
    // The rows for TakeInt show that a fraction is cut toward zero, not rounded: 2.7 arrives as 2
    // and -3.9 as -3, where rounding would give 3 and -4.
    struct Case
    {
        const char* method;
        ScriptingObjectPtr argument;
        const char* received;
    } cases[] = {
        {"TakeInt", BoxedFloat(2.7f), "int 2"},
        {"TakeInt", BoxedDouble(-3.9), "int -3"},
        {"TakeInt", BoxedInt(7), "int 7"},
        {"TakeLong", BoxedLong(5), "long 5"},                     // through the managed InvokeMember
        {"TakeLong", BoxedInt(6), "long 6"},                      // widened by InvokeMember
        {"TakeString", reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew("text")), "string text"},
        {"NoArguments", BoxedInt(1), "none"},                     // the argument is ignored
    };
    for (const Case& c : cases)
    {
        // With the text cleared, a call that reaches no method leaves it empty and fails the
        // comparison, instead of being judged by what the previous row left behind.
        script_fixtures::LastArgument().clear();
        // Declared inside the loop so that an exception from one row cannot be taken for one
        // raised by the next.
        ScriptingObjectPtr exception = nullptr;
        caller->CallMethod(caller->FindMethod(c.method), c.argument, &exception);
        EXPECT_EQ(exception, nullptr) << c.method;
        EXPECT_EQ(script_fixtures::LastArgument(), c.received) << c.method;
    }
    // A string parameter with a number goes to InvokeMember, which finds nothing that takes it.
    ScriptingObjectPtr exception = nullptr;
    caller->CallMethod(caller->FindMethod("TakeString"), BoxedInt(3), &exception);
    EXPECT_NE(exception, nullptr);
}

TEST_F(ScriptComponentTest, AMissingArgumentIsLoggedAndNothingIsCalled)
{
    ScriptLogCapture log;
    MonoBehaviour* caller = AddScript(NewGameObject("Caller"), classes.caller);
    ScriptingObjectPtr exception = nullptr;
    // A null argument counts as no argument at all: CallMethod logs the mismatch and answers null
    // rather than passing something made up to the int parameter.
    EXPECT_EQ(caller->CallMethod(caller->FindMethod("TakeInt"), nullptr, &exception), nullptr);
    EXPECT_EQ(log.Count("Failed to call function TakeInt of class Caller\nCalling function TakeInt with no parameters but the function requires 1."), 1);
    // Empty text means that the body of TakeInt never ran. Nothing in this test clears the text
    // first, so the check relies on it being empty when the test starts.
    EXPECT_TRUE(script_fixtures::LastArgument().empty());
    // The bool answers whether a method of that name was there to call: true here, false for the
    // unknown name below.
    EXPECT_TRUE(caller->CallMethodByName("NoArguments"));
    EXPECT_EQ(script_fixtures::LastArgument(), "none");
    EXPECT_FALSE(caller->CallMethodByName("Missing"));
}

TEST_F(ScriptComponentTest, TheMethodCacheAnswersARepeatedNameAlsoWhenNull)
{
    ScriptingMethodPtr found = FindMethodCached(classes.caller, "TakeInt");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(FindMethodCached(classes.caller, "TakeInt"), found);
    // Asked twice on purpose: the repeated lookup has to give null again, so a remembered miss
    // must stay a miss and not turn into some other answer.
    EXPECT_EQ(FindMethodCached(classes.caller, "Nothing"), nullptr);
    EXPECT_EQ(FindMethodCached(classes.caller, "Nothing"), nullptr);
    EXPECT_EQ(FindMethodCached(classes.lifecycle, "TakeInt"), nullptr);  // another class, another key
    // Inherited methods are found through the bases.
    EXPECT_NE(FindMethodCached(classes.derived, "Awake"), nullptr);
}

TEST_F(ScriptComponentTest, EngineMessagesReachScriptsAndSkipDisabledOnesOnlyWhenTheDescriptorSaysSo)
{
    ScriptLogCapture log;
    GameObject* go = NewGameObject("Receiver");
    MonoBehaviour* receiver = AddScript(go, classes.messages);
    // The complaint is already there before any message has been sent, so the parameter types are
    // checked while the script is being added. The capture has to exist before AddScript for that
    // reason.
    EXPECT_EQ(log.Count("Script error: OnJointBreak\nThis message parameter has to be of type: float\nThe message will be ignored."), 1);
    EXPECT_NE(receiver->GetSupportedMessages(), 0u);  // OnWillRenderObject uses the notification mask
    MessageData scratch;
    EXPECT_TRUE(MonoBehaviour::CanHandleMessage(receiver, kOnWillRenderObjectMessage.index, scratch));
    // The method whose parameter was rejected above is left out of what the script handles, so the
    // message is ignored rather than delivered with a wrong argument.
    EXPECT_FALSE(MonoBehaviour::CanHandleMessage(receiver, kOnJointBreakMessage.index, scratch));

    go->SendEngineMessage(kOnWillRenderObjectMessage);
    MessageData pause;
    // The value is stored as a 32-bit integer but tagged with the bool type, and the script sees
    // it as true.
    pause.SetData<int32_t>(1, TYPEOF_BUILTIN(bool));
    go->SendEngineMessage(kOnApplicationPauseMessage, pause);
    EXPECT_EQ(Log(), (std::vector<std::string>{"Receiver.OnWillRenderObject", "Receiver.OnApplicationPause(true)"}));

    Log().clear();
    receiver->SetEnabled(false);
    go->SendEngineMessage(kOnWillRenderObjectMessage);  // the descriptor skips disabled behaviours
    go->SendEngineMessage(kOnBecameVisibleMessage);     // this one does not; written as an enumerator
    EXPECT_EQ(Log(), (std::vector<std::string>{"Receiver.OnBecameVisible:1"}));
    // The enumerator the method returned was started as a coroutine although the behaviour is
    // disabled. Its first part ran during the send, which gave the ":1" entry, and the rest waits
    // for a frame.
    EXPECT_EQ(receiver->GetCoroutineCount(), 1u);
    RunFrame();
    EXPECT_EQ(Log().back(), "Receiver.OnBecameVisible:2");
}
