// Coroutines: starting, every yield kind, nesting, waiting on another coroutine, stopping, and the
// single release of every record.
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"

using Messages = std::vector<std::string>;

namespace
{
    // Runs frames until the log has n entries or the limit passes.
    Messages Steps(const Messages& log, const char* prefix)
    {
        Messages steps;
        for (const std::string& entry : log)
            if (entry.find(prefix) != std::string::npos)
                steps.push_back(entry);
        return steps;
    }
}

TEST_F(ScriptComponentTest, AYieldedNullResumesInTheNextFramesDynamicPass)
{
    MonoBehaviour* behaviour = AddScript(NewGameObject("Co"), classes.coroutines);
    RunFrame();
    ASSERT_NE(behaviour->StartCoroutineManaged("YieldNull", nullptr), nullptr);
    EXPECT_EQ(Log(), (Messages{"Coroutines.YieldNull:1"}));
    // Passes of the same frame do not resume it.
    GetBehaviourManager().Update();
    delayedCalls->Update(kRunDynamicFrameRate);
    EXPECT_EQ(Log().size(), 1u);
    RunFrame();
    EXPECT_EQ(Log(), (Messages{"Coroutines.YieldNull:1", "Coroutines.YieldNull:2"}));
    RunFrame();
    EXPECT_EQ(Log().back(), "Coroutines.YieldNull:3");
    EXPECT_EQ(behaviour->GetCoroutineCount(), 0u);
}

TEST_F(ScriptComponentTest, WaitsResumeAfterTheirTimeOrInTheirPass)
{
    MonoBehaviour* behaviour = AddScript(NewGameObject("Co"), classes.coroutines);
    RunFrame();
    ScriptingObjectPtr seconds = behaviour->StartCoroutineManaged("WaitOneSecond", nullptr);
    behaviour->StartCoroutineManaged("WaitFixed", nullptr);
    behaviour->StartCoroutineManaged("WaitEnd", nullptr);
    EXPECT_NE(seconds, nullptr);
    Log().clear();
    // End of frame: the end-of-frame pass of this frame.
    delayedCalls->Update(kFrameComplete);
    EXPECT_EQ(Log(), (Messages{"Coroutines.WaitEnd:2"}));
    Log().clear();
    RunFrame(0.25);  // one fixed step
    EXPECT_EQ(Log(), (Messages{"Coroutines.WaitFixed:2"}));
    Log().clear();
    for (int i = 0; i < 2; ++i)
        RunFrame(0.25);  // frame time 0.85: not yet 1 s after the start at 0.1
    EXPECT_TRUE(Log().empty());
    RunFrame(0.25);
    EXPECT_EQ(Log(), (Messages{"Coroutines.WaitOneSecond:2"}));
}

TEST_F(ScriptComponentTest, ANaNWaitLogsAndNeverResumesWhileOtherCallsRun)
{
    ScriptLogCapture log;
    MonoBehaviour* behaviour = AddScript(NewGameObject("Co"), classes.coroutines);
    behaviour->StartCoroutineManaged("WaitNaN", nullptr);
    behaviour->StartCoroutineManaged("YieldNull", nullptr);
    EXPECT_EQ(log.Count("float.NaN has been passed into WaitForSeconds which will result in an infinite wait time."), 1);
    for (int i = 0; i < 4; ++i)
        RunFrame(1000.0);
    EXPECT_EQ(Steps(Log(), "YieldNull").size(), 3u);
    EXPECT_EQ(Steps(Log(), "WaitNaN"), (Messages{"Coroutines.WaitNaN:1"}));
    EXPECT_EQ(behaviour->GetCoroutineCount(), 1u);
    behaviour->StopAllCoroutines();
    EXPECT_EQ(behaviour->GetCoroutineCount(), 0u);
}

TEST_F(ScriptComponentTest, ANestedEnumeratorRunsAsAChildAndItsParentResumesWhenItEnds)
{
    MonoBehaviour* behaviour = AddScript(NewGameObject("Co"), classes.coroutines);
    behaviour->StartCoroutineManaged("Parent", nullptr);
    EXPECT_EQ(Log(), (Messages{"Coroutines.Parent:1", "Coroutines.Child:1"}));
    EXPECT_EQ(behaviour->GetCoroutineCount(), 2u);
    RunFrame();
    EXPECT_EQ(Log(), (Messages{"Coroutines.Parent:1", "Coroutines.Child:1", "Coroutines.Child:2", "Coroutines.Parent:2"}));
    EXPECT_EQ(behaviour->GetCoroutineCount(), 0u);
}

TEST_F(ScriptComponentTest, ACoroutineEndingInItsFirstStepLeavesNoRecord)
{
    MonoBehaviour* behaviour = AddScript(NewGameObject("Co"), classes.coroutines);
    EXPECT_EQ(behaviour->StartCoroutineManaged("EndsAtOnce", nullptr), nullptr);
    EXPECT_EQ(Log(), (Messages{"Coroutines.EndsAtOnce:1"}));
    EXPECT_EQ(Coroutine::GetLiveCount(), 0);
    // A method argument reaches the iterator.
    int32_t value = 9;
    behaviour->StartCoroutineManaged("TakesArgument", managed::ValueBox(managed::GetCoreClass("System", "Int32"), &value));
    EXPECT_EQ(Log().back(), "Coroutines.TakesArgument:9");
    behaviour->StopAllCoroutines();
}

TEST_F(ScriptComponentTest, WaitingOnAnotherCoroutineResumesOneWaiterAndAFinishedOneAtOnce)
{
    ScriptLogCapture log;
    MonoBehaviour* behaviour = AddScript(NewGameObject("Co"), classes.coroutines);
    script_fixtures::SharedCoroutine() = behaviour->StartCoroutineManaged("YieldNull", nullptr);
    ASSERT_NE(script_fixtures::SharedCoroutine(), nullptr);
    behaviour->StartCoroutineManaged("WaitOnShared", nullptr);
    behaviour->StartCoroutineManaged("WaitOnShared", nullptr);
    EXPECT_EQ(log.Count("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!"), 1);
    RunFrame();
    RunFrame();
    EXPECT_EQ(Steps(Log(), "WaitOnShared"), (Messages{"Coroutines.WaitOnShared:1", "Coroutines.WaitOnShared:1", "Coroutines.WaitOnShared:2"}));
    EXPECT_EQ(behaviour->GetCoroutineCount(), 0u);

    // The waited coroutine has finished: the yielding one goes on within the same step.
    Log().clear();
    EXPECT_EQ(behaviour->StartCoroutineManaged("WaitOnShared", nullptr), nullptr);
    EXPECT_EQ(Log(), (Messages{"Coroutines.WaitOnShared:1", "Coroutines.WaitOnShared:2"}));
    script_fixtures::SharedCoroutine() = nullptr;
}

TEST_F(ScriptComponentTest, CoroutinesStopByNameEnumeratorHandleAllAndDeactivation)
{
    GameObject* go = NewGameObject("Co");
    MonoBehaviour* behaviour = AddScript(go, classes.coroutines);
    behaviour->StartCoroutineManaged("YieldNull", nullptr);
    behaviour->StartCoroutineManaged("YieldNull", nullptr);
    behaviour->StartCoroutineManaged("WaitFixed", nullptr);
    EXPECT_EQ(behaviour->GetCoroutineCount(), 3u);
    behaviour->StopCoroutineByName("YieldNull");
    EXPECT_EQ(behaviour->GetCoroutineCount(), 1u);
    CollectManagedGarbage();
    EXPECT_EQ(Coroutine::GetLiveCount(), 1) << "by name";

    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr enumerator = behaviour->CallMethod(behaviour->FindMethod("YieldNull"), nullptr, &exception);
    behaviour->StartCoroutineManaged2(enumerator);
    EXPECT_EQ(behaviour->GetCoroutineCount(), 2u);
    behaviour->StopCoroutineFromEnumerator(enumerator);
    EXPECT_EQ(behaviour->GetCoroutineCount(), 1u);
    CollectManagedGarbage();
    EXPECT_EQ(Coroutine::GetLiveCount(), 1) << "by enumerator";

    ScriptingObjectPtr handle = behaviour->StartCoroutineManaged("YieldNull", nullptr);
    behaviour->StopCoroutineManaged(GetCoroutineFromManaged(handle));
    EXPECT_EQ(behaviour->GetCoroutineCount(), 1u);
    handle = nullptr;
    CollectManagedGarbage();
    EXPECT_EQ(Coroutine::GetLiveCount(), 1) << "by handle";

    behaviour->StartCoroutineManaged("Parent", nullptr);
    EXPECT_EQ(behaviour->GetCoroutineCount(), 3u);
    go->SetActive(false);
    EXPECT_EQ(behaviour->GetCoroutineCount(), 0u);
    CollectManagedGarbage();
    EXPECT_EQ(Coroutine::GetLiveCount(), 0) << "after deactivation";
    Log().clear();
    RunFrame();
    EXPECT_TRUE(Log().empty());

    ScriptLogCapture log;
    EXPECT_EQ(behaviour->StartCoroutineManaged("YieldNull", nullptr), nullptr);
    EXPECT_EQ(log.Count("Coroutine 'YieldNull' couldn't be started because the the game object 'Co' is inactive!"), 1);
    EXPECT_EQ(behaviour->StartCoroutineManaged2(enumerator), nullptr);
    EXPECT_EQ(log.Count("Coroutine couldn't be started because the the game object 'Co' is inactive!"), 1);
}

TEST_F(ScriptComponentTest, AnExceptionEndsTheCoroutine)
{
    ScriptLogCapture log;
    MonoBehaviour* behaviour = AddScript(NewGameObject("Co"), classes.coroutines);
    behaviour->StartCoroutineManaged("Throws", nullptr);
    RunFrame();
    EXPECT_FALSE(log.messages.empty());  // the exception
    EXPECT_EQ(behaviour->GetCoroutineCount(), 0u);
    EXPECT_EQ(behaviour->StartCoroutineManaged("NoSuchMethod", nullptr), nullptr);
    EXPECT_EQ(log.Count("Coroutine 'NoSuchMethod' couldn't be started!"), 1);
}

namespace
{
    // Starts a coroutine whose handle only the returned record knows of (no pointer stays on the
    // stack).
    [[gnu::noinline]] Coroutine* StartWithDroppedHandle(MonoBehaviour* behaviour)
    {
        return GetCoroutineFromManaged(behaviour->StartCoroutineManaged("YieldNull", nullptr));
    }
}

TEST_F(ScriptComponentTest, ARecordIsFreedOnceByWhicheverComesLastTheReleaseOrTheFinaliser)
{
    MonoBehaviour* behaviour = AddScript(NewGameObject("Co"), classes.coroutines);
    Coroutine* record = StartWithDroppedHandle(behaviour);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->IsReferencedFromScript());
    // Collected while running: the record stays for its last release.
    CollectManagedGarbage();
    EXPECT_EQ(Coroutine::GetLiveCount(), 1);
    EXPECT_FALSE(record->IsReferencedFromScript());
    RunFrame();
    RunFrame();
    EXPECT_EQ(Coroutine::GetLiveCount(), 0);

    // Finished while the handle lives: the finaliser frees it.
    record = StartWithDroppedHandle(behaviour);
    RunFrame();
    RunFrame();
    EXPECT_TRUE(record->IsDone());
    EXPECT_EQ(Coroutine::GetLiveCount(), 1);
    CollectManagedGarbage();
    EXPECT_EQ(Coroutine::GetLiveCount(), 0);
}
