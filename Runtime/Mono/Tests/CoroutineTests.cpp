// Coroutines: starting, every yield kind, nesting, waiting on another coroutine, stopping, and the
// single release of every record.
#include "ManagedApi/CoreModule/CoreModule.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoServices.h"
#include "Runtime/SceneLoading/AsyncOperation.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"

using Messages = std::vector<std::string>;

namespace
{
    // Starts the coroutine method without a managed handle.
    Coroutine* StartCoroutine(MonoBehaviour* behaviour, const char* name)
    {
        // The null is the method's argument, the place where another test passes a boxed integer.
        // The result is the native record itself, which may be gone once the coroutine ends or is
        // stopped, so use it only while the coroutine still runs.
        return behaviour->CallMethodAndStartCoroutine(behaviour->FindMethod(name), nullptr);
    }

    // The log entries of one coroutine.
    Messages Steps(const Messages& log, const char* prefix)
    {
        Messages steps;
        // The text may stand anywhere in the entry, not just at its start: "YieldNull" finds
        // "Coroutines.YieldNull:1". A short name also finds longer ones, so "WaitOnShared" would
        // take "Coroutines.WaitOnSharedOften:end" as well.
        for (const std::string& entry : log)
            if (entry.find(prefix) != std::string::npos)
                steps.push_back(entry);
        return steps;
    }
}

// The first step runs inside the start call, so its entry is there before the next frame. The two
// frames that follow bring one step each, and the third step ends the iterator and takes it out of
// the behaviour's count.
TEST_F(ScriptComponentTest, AYieldedNullResumesInTheNextFramesDynamicPass)
{
    MonoBehaviour* behaviour = AddScript(NewGameObject("Co"), classes.coroutines);
    RunFrame();
    ASSERT_NE(StartCoroutine(behaviour, "YieldNull"), nullptr);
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
    EXPECT_NE(StartCoroutine(behaviour, "WaitOneSecond"), nullptr);
    StartCoroutine(behaviour, "WaitFixed");
    StartCoroutine(behaviour, "WaitEnd");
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
    // The start at 0.1 plus four frames of 0.25 gives 1.1, one full second later, so the wait is
    // due in this frame and not in the one before, which stood at 0.85.
    RunFrame(0.25);
    EXPECT_EQ(Log(), (Messages{"Coroutines.WaitOneSecond:2"}));
}

TEST_F(ScriptComponentTest, ANaNWaitLogsAndNeverResumesWhileOtherCallsRun)
{
    ScriptLogCapture log;
    MonoBehaviour* behaviour = AddScript(NewGameObject("Co"), classes.coroutines);
    StartCoroutine(behaviour, "WaitNaN");
    StartCoroutine(behaviour, "YieldNull");
    EXPECT_EQ(log.Count("float.NaN has been passed into WaitForSeconds which will result in an infinite wait time."), 1);
    // YieldNull logs once at its start and once in each of the first two frames, three entries in
    // all, and the last two frames add nothing. The long frames show that no amount of elapsed
    // time ends the NaN wait.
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
    StartCoroutine(behaviour, "Parent");
    // Yielding the nested enumerator starts the child within the same call, so both first steps
    // are logged before any frame, and parent and child count as two coroutines.
    EXPECT_EQ(Log(), (Messages{"Coroutines.Parent:1", "Coroutines.Child:1"}));
    EXPECT_EQ(behaviour->GetCoroutineCount(), 2u);
    RunFrame();
    // The child's last step and the parent's next one fall in the same frame: the parent doesn't
    // lose a frame to the child's end.
    EXPECT_EQ(Log(), (Messages{"Coroutines.Parent:1", "Coroutines.Child:1", "Coroutines.Child:2", "Coroutines.Parent:2"}));
    EXPECT_EQ(behaviour->GetCoroutineCount(), 0u);
}

TEST_F(ScriptComponentTest, ACoroutineEndingInItsFirstStepLeavesNoRecord)
{
    MonoBehaviour* behaviour = AddScript(NewGameObject("Co"), classes.coroutines);
    // The iterator finishes inside the start call, so there is nothing left to hand out: the
    // caller gets null instead of a handle to a finished coroutine.
    EXPECT_EQ(behaviour->StartCoroutineManaged("EndsAtOnce", nullptr), nullptr);
    EXPECT_EQ(Log(), (Messages{"Coroutines.EndsAtOnce:1"}));
    EXPECT_EQ(LiveCoroutines(), 0);
    // A method argument reaches the iterator.
    int32_t value = 9;
    behaviour->CallMethodAndStartCoroutine(behaviour->FindMethod("TakesArgument"), managed::ValueBox(managed::GetCoreClass("System", "Int32"), &value));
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
    // Both waiters logged their first step, but only the accepted one reaches the second. The
    // refused one never resumes, and the count of zero shows that it doesn't linger as a suspended
    // coroutine either.
    EXPECT_EQ(Steps(Log(), "WaitOnShared"), (Messages{"Coroutines.WaitOnShared:1", "Coroutines.WaitOnShared:1", "Coroutines.WaitOnShared:2"}));
    EXPECT_EQ(behaviour->GetCoroutineCount(), 0u);

    // The waited coroutine has finished: the yielding one goes on within the same step.
    Log().clear();
    EXPECT_EQ(behaviour->StartCoroutineManaged("WaitOnShared", nullptr), nullptr);
    EXPECT_EQ(Log(), (Messages{"Coroutines.WaitOnShared:1", "Coroutines.WaitOnShared:2"}));
    script_fixtures::SharedCoroutine() = nullptr;
    // The finished record goes with its handle's finaliser, which a stale pointer on the stack may
    // hold back beyond the test (the collector is conservative).
    expectAllCoroutinesFreed = false;
}

TEST_F(ScriptComponentTest, YieldingAFinishedCoroutineAnyNumberOfTimesGoesOnWithinTheStep)
{
    MonoBehaviour* behaviour = AddScript(NewGameObject("Co"), classes.coroutines);
    script_fixtures::SharedCoroutine() = behaviour->StartCoroutineManaged("YieldNull", nullptr);
    ASSERT_NE(script_fixtures::SharedCoroutine(), nullptr);
    RunFrame();
    RunFrame();
    ASSERT_TRUE(GetCoroutineFromManaged(script_fixtures::SharedCoroutine())->IsDone());
    Log().clear();
    script_fixtures::Ticks() = 0;
    // Each yield resumes at once; a resume that nested one call per yield would run out of stack.
    EXPECT_EQ(behaviour->StartCoroutineManaged("WaitOnSharedOften", nullptr), nullptr);
    EXPECT_EQ(script_fixtures::Ticks(), script_fixtures::kSharedCoroutineYields);
    EXPECT_EQ(Log(), (Messages{"Coroutines.WaitOnSharedOften:end"}));
    EXPECT_EQ(behaviour->GetCoroutineCount(), 0u);
    // No resume was left queued as a delayed call; the yields were all consumed within the one
    // step.
    EXPECT_EQ(delayedCalls->GetCallCount(), 0u);
    // What the handle's finaliser does, now: the finished record goes.
    auto* handle = reinterpret_cast<VeltoEngine::Coroutine*>(script_fixtures::SharedCoroutine());
    Coroutine::CleanupFromScript(handle->m_Ptr);
    // The record has been given back, so the handle must stop naming it; otherwise the handle's
    // own finaliser would later find the old address and release it a second time.
    handle->m_Ptr = nullptr;
    script_fixtures::SharedCoroutine() = nullptr;
}

TEST_F(ScriptComponentTest, CoroutinesStopByNameEnumeratorHandleAllAndDeactivation)
{
    GameObject* go = NewGameObject("Co");
    MonoBehaviour* behaviour = AddScript(go, classes.coroutines);
    StartCoroutine(behaviour, "YieldNull");
    StartCoroutine(behaviour, "YieldNull");
    StartCoroutine(behaviour, "WaitFixed");
    EXPECT_EQ(behaviour->GetCoroutineCount(), 3u);
    // Stopping by name takes every running coroutine of that method: both YieldNull ones go, 3 - 2
    // = 1, and WaitFixed stays.
    behaviour->StopCoroutineByName("YieldNull");
    EXPECT_EQ(behaviour->GetCoroutineCount(), 1u);
    EXPECT_EQ(LiveCoroutines(), 1) << "by name";

    ScriptingObjectPtr exception = nullptr;
    // Calling the method gives the enumerator, and CreateCoroutine then wraps it in a record.
    // Keeping the enumerator gives the test the very object by which the coroutine is found again
    // and stopped.
    ScriptingObjectPtr enumerator = behaviour->CallMethod(behaviour->FindMethod("YieldNull"), nullptr, &exception);
    Coroutine* fromEnumerator = nullptr;
    ASSERT_TRUE(behaviour->CreateCoroutine(enumerator, nullptr, &fromEnumerator));
    EXPECT_EQ(behaviour->GetCoroutineCount(), 2u);
    behaviour->StopCoroutineFromEnumerator(enumerator);
    EXPECT_EQ(behaviour->GetCoroutineCount(), 1u);
    EXPECT_EQ(LiveCoroutines(), 1) << "by enumerator";

    behaviour->StopCoroutineManaged(StartCoroutine(behaviour, "YieldNull"));
    EXPECT_EQ(behaviour->GetCoroutineCount(), 1u);
    EXPECT_EQ(LiveCoroutines(), 1) << "by record";

    StartCoroutine(behaviour, "Parent");
    // Parent brings its nested child along, so the WaitFixed one left over and these two make
    // three.
    EXPECT_EQ(behaviour->GetCoroutineCount(), 3u);
    go->SetActive(false);
    EXPECT_EQ(behaviour->GetCoroutineCount(), 0u);
    EXPECT_EQ(LiveCoroutines(), 0) << "after deactivation";
    Log().clear();
    RunFrame();
    EXPECT_TRUE(Log().empty());

    ScriptLogCapture log;
    EXPECT_EQ(behaviour->StartCoroutineManaged("YieldNull", nullptr), nullptr);
    EXPECT_EQ(log.Count("Coroutine 'YieldNull' couldn't be started because the the game object 'Co' is inactive!"), 1);
    EXPECT_EQ(behaviour->StartCoroutineManaged2(enumerator), nullptr);
    EXPECT_EQ(log.Count("Coroutine couldn't be started because the the game object 'Co' is inactive!"), 1);
}

// The exception is logged rather than passed on to the test. A name that matches no method
// likewise gives null and a log entry.
TEST_F(ScriptComponentTest, AnExceptionEndsTheCoroutine)
{
    ScriptLogCapture log;
    MonoBehaviour* behaviour = AddScript(NewGameObject("Co"), classes.coroutines);
    StartCoroutine(behaviour, "Throws");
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
        // If this were inlined, the handle could stay in a stack slot or register of the test
        // itself, and the conservative collector would take it for a live reference. The
        // collections in the test would then not finalise it.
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
    // The running coroutine still needs the record, so the finaliser only drops the script's
    // reference; the end of the iterator two frames later does the freeing.
    EXPECT_FALSE(record->IsReferencedFromScript());
    EXPECT_GE(LiveCoroutines(), 1);
    RunFrame();
    RunFrame();
    EXPECT_LE(LiveCoroutines(), 0);

    // Finished while the handle lives: the finaliser frees it.
    record = StartWithDroppedHandle(behaviour);
    RunFrame();
    RunFrame();
    // Reading the record is allowed here because the uncollected handle keeps it alive. After the
    // collection below the pointer is stale and must not be used.
    EXPECT_TRUE(record->IsDone());
    EXPECT_GE(LiveCoroutines(), 1);
    CollectManagedGarbage();
    EXPECT_LE(LiveCoroutines(), 0);
}

namespace
{
    // An asynchronous operation that finishes when the test says so.
    class OperationDouble : public AsyncOperation
    {
    public:
        OperationDouble() : AsyncOperation(kMemDefault) {}
        bool IsDone() const override { return done; }
        float GetProgress() const override { return done ? 1.0f : 0.0f; }
        // The operation finished: its waiting coroutine continues, then is released.
        void Complete()
        {
            // The flag has to be set before the completion call, because that call resumes the
            // waiting coroutine straight away and it must find the operation finished.
            done = true;
            InvokeCompletion();
        }

        bool done = false;
    };
    OperationDouble* g_Operation = nullptr;
    AsyncOperation* OperationForObject(ScriptingObjectPtr yielded)
    {
        // A yielded null is ruled out first, since it would compare equal to the shared slot while
        // that slot is empty. An object other than the shared one answers null, meaning no
        // operation.
        return yielded != nullptr && yielded == script_fixtures::SharedOperation() ? g_Operation : nullptr;
    }
}

TEST_F(ScriptComponentTest, AnOperationResumesItsCoroutineAndASecondYieldLogsAndGoesOnNextFrame)
{
    ScriptLogCapture log;
    OperationDouble operation;
    g_Operation = &operation;
    // The saved set is copied and only one hook is replaced, so the other services stay as they
    // were during the test.
    const MonoServices saved = GetMonoServices();
    MonoServices services = saved;
    services.asyncOperationForObject = &OperationForObject;
    InstallMonoServices(services);
    script_fixtures::SharedOperation() = ScriptingObjectNew(classes.plain);

    MonoBehaviour* behaviour = AddScript(NewGameObject("Co"), classes.coroutines);
    StartCoroutine(behaviour, "WaitOnOperation");
    StartCoroutine(behaviour, "WaitOnOperation");
    EXPECT_EQ(log.Count("This asynchronous operation is already being yielded from another coroutine. An asynchronous operation can only be yielded once."), 1);
    EXPECT_EQ(operation.GetRefCount(), 2);  // its own and the waiting coroutine's
    EXPECT_TRUE(operation.HasCoroutineCallback());
    RunFrame();
    EXPECT_EQ(Steps(Log(), "WaitOnOperation:2").size(), 1u);  // the second went on the next frame
    // Completion resumes the first coroutine inside this call, without a frame, and gives back its
    // reference: the count goes from 2 to 1.
    operation.Complete();
    EXPECT_EQ(Steps(Log(), "WaitOnOperation:2").size(), 2u);
    EXPECT_EQ(operation.GetRefCount(), 1);
    EXPECT_FALSE(operation.HasCoroutineCallback());
    EXPECT_EQ(behaviour->GetCoroutineCount(), 0u);

    // The operation lives on the test's stack, so the hook and the pointer to it must not outlast
    // the test. The checks above are EXPECT ones, which carry on after a failure, so this restore
    // is still reached.
    script_fixtures::SharedOperation() = nullptr;
    InstallMonoServices(saved);
    g_Operation = nullptr;
}

TEST_F(ScriptComponentTest, StoppingAParentWaitingOnANestedChildCancelsTheChildToo)
{
    MonoBehaviour* behaviour = AddScript(NewGameObject("Co"), classes.coroutines);
    Coroutine* parent = StartCoroutine(behaviour, "Parent");
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(behaviour->GetCoroutineCount(), 2u);
    // The child isn't stopped by a call of its own: ending the parent that waits on it takes it
    // along, so the count drops from 2 to 0 and the next frame logs no second child step.
    behaviour->StopCoroutineManaged(parent);
    EXPECT_EQ(behaviour->GetCoroutineCount(), 0u);
    EXPECT_EQ(LiveCoroutines(), 0);
    RunFrame();
    EXPECT_EQ(Log(), (Messages{"Coroutines.Parent:1", "Coroutines.Child:1"}));
}

namespace
{
    void CollectEnumerator(ScriptingObjectPtr enumerator, void* state) { static_cast<std::vector<ScriptingObjectPtr>*>(state)->push_back(enumerator); }
}

// The enumerators of the suspended coroutines are what the behaviour holds through its coroutines
// (the unused-asset collection walks on from them); a finished coroutine holds nothing.
TEST_F(ScriptComponentTest, TheSuspendedCoroutinesEnumeratorsAreVisitedNewestFirst)
{
    MonoBehaviour* behaviour = AddScript(NewGameObject("Co"), classes.coroutines);
    RunFrame();
    Coroutine* first = StartCoroutine(behaviour, "WaitOneSecond");
    Coroutine* second = StartCoroutine(behaviour, "YieldNull");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    std::vector<ScriptingObjectPtr> visited;
    behaviour->VisitCoroutineEnumerators(&CollectEnumerator, &visited);
    EXPECT_EQ(visited, (std::vector<ScriptingObjectPtr>{second->GetEnumerator(), first->GetEnumerator()}));
    // Both records were started without a managed handle, so stopping frees them; first and second
    // must not be read after this.
    behaviour->StopAllCoroutines();
    visited.clear();
    behaviour->VisitCoroutineEnumerators(&CollectEnumerator, &visited);
    EXPECT_TRUE(visited.empty());
}
