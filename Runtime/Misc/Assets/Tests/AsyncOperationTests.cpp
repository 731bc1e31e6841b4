/*
 * Completes an operation that is done from the start and checks, through the order of entries in a
 * log, how its coroutine callback, coroutine release and managed completion event are called. The
 * fixture installs the assets layer and then puts a logging double over the completion event, so a
 * test that wants the layer's own call resets the loading services and installs the layer again.
 * The logs are function statics that outlive a test; SetUp clears one, the handle test clears the
 * other.
 */
#include <string>
#include <vector>

#include "Runtime/Misc/Assets/AssetsLayer.h"
#include "Runtime/Misc/Assets/AsyncOperationScripting.h"
#include "Runtime/Misc/Assets/Tests/AssetsTestSupport.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/SceneLoading/AsyncOperation.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace
{
    class FinishedOperation : public AsyncOperation
    {
    public:
        FinishedOperation() : AsyncOperation(kMemDefault) {}
        bool IsDone() const override { return true; }
        float GetProgress() const override { return 1.0f; }
    };

    std::vector<std::string>& OperationLog()
    {
        static std::vector<std::string> log;
        return log;
    }

    // A waiting coroutine's continuation and release, as the script component registers them.
    void ContinueDouble(Object* behaviour, void* coroutine)
    {
        // The pointer is read back as the text the fixture passed, so the entry shows both which
        // behaviour was continued and that its coroutine came through unchanged.
        OperationLog().push_back("continue " + std::to_string(behaviour->GetInstanceID()) + " " + static_cast<const char*>(coroutine));
    }
    void ReleaseDouble(void* coroutine) { OperationLog().push_back(std::string("release ") + static_cast<const char*>(coroutine)); }
    void CompletionEventDouble(ScriptingObjectPtr wrapper)
    {
        // A null wrapper gets its own text, so an event raised after the handle was dropped could
        // not pass for a proper one.
        OperationLog().push_back(wrapper != nullptr ? "event" : "event without wrapper");
    }

    std::vector<std::string>& HandleLog()
    {
        static std::vector<std::string> log;
        return log;
    }
    int64_t AcquireHandleDouble(ScriptingObjectPtr, int32_t kind)
    {
        HandleLog().push_back("acquire kind " + std::to_string(kind));
        // A fixed value that the log can show again: "release 77" means the release got exactly
        // what the acquire returned.
        return 77;
    }
    void ReleaseHandleDouble(int64_t handle) { HandleLog().push_back("release " + std::to_string(handle)); }

    class AsyncOperationTest : public AssetsTest
    {
    protected:
        void SetUp() override
        {
            AssetsTest::SetUp();
            OperationLog().clear();
            InstallAssetsLayer();
            // Copied, changed in one member and installed after the layer, which fills this same
            // member; in the other order the double would be lost.
            LoadingServices loading = GetLoadingServices();
            loading.invokeCompletionEvent = &CompletionEventDouble;
            InstallLoadingServices(loading);
            operation = VELTO_NEW(FinishedOperation, kMemDefault);
        }
        void TearDown() override
        {
            // Gives up the creation's reference while the test's services are still installed,
            // because the destructor releases a wrapper that is still bound.
            operation->Release();
            AssetsTest::TearDown();
        }
        void WaitWithCoroutine(Object& behaviour) { operation->SetCompletionCallback(&ContinueDouble, behaviour.GetInstanceID(), coroutine, &ReleaseDouble); }
        // The managed wrapper: a plain managed object bound with a strong handle.
        void BindWrapper() { operation->SetCachedScriptingObject(ScriptingObjectNew(classes.plain)); }

        FinishedOperation* operation = nullptr;
        // Nine letters and the terminator. A member array, since the callback takes a non-const
        // pointer and the text must last until completion.
        char coroutine[10] = "coroutine";
    };
}

TEST_F(AsyncOperationTest, CompletionContinuesTheWaitingCoroutineAndRaisesTheEventOnceEach)
{
    ScriptBehaviourDouble* behaviour = CreateObjectOfType<ScriptBehaviourDouble>();
    WaitWithCoroutine(*behaviour);
    BindWrapper();
    ASSERT_TRUE(operation->GetCachedScriptingObject() != nullptr);

    operation->InvokeCompletion();
    const std::vector<std::string> once = {"continue " + std::to_string(behaviour->GetInstanceID()) + " coroutine", "release coroutine", "event"};
    EXPECT_EQ(OperationLog(), once);
    EXPECT_EQ(operation->GetCachedScriptingObject(), nullptr);  // the handle goes after the event
    EXPECT_FALSE(operation->HasCoroutineCallback());

    // Callback and wrapper are both gone by now, so the three entries must not become more.
    operation->InvokeCompletion();
    EXPECT_EQ(OperationLog(), once);
}

TEST_F(AsyncOperationTest, ADestroyedBehaviourSkipsTheContinuationButNotTheReleaseOrTheEvent)
{
    ScriptBehaviourDouble* behaviour = CreateObjectOfType<ScriptBehaviourDouble>();
    WaitWithCoroutine(*behaviour);
    BindWrapper();
    // The operation was given the behaviour's id, not its pointer, so completion can tell that it
    // is gone; the coroutine still has to be released.
    DeleteEngineObject(behaviour);

    operation->InvokeCompletion();
    EXPECT_EQ(OperationLog(), (std::vector<std::string>{"release coroutine", "event"}));
}

TEST_F(AsyncOperationTest, WithoutAWrapperOrAfterItsReleaseCompletionMakesNoManagedCall)
{
    operation->InvokeCompletion();
    EXPECT_TRUE(OperationLog().empty());

    // The wrapper's destroy call releases the handle before the operation completes.
    BindWrapper();
    operation->ReleaseScriptingObject();
    operation->InvokeCompletion();
    EXPECT_TRUE(OperationLog().empty());
}

TEST_F(AsyncOperationTest, CleaningTheCoroutineReleasesItWithoutContinuingIt)
{
    ScriptBehaviourDouble* behaviour = CreateObjectOfType<ScriptBehaviourDouble>();
    WaitWithCoroutine(*behaviour);
    operation->CleanCoroutine();
    operation->CleanCoroutine();
    operation->InvokeCompletion();
    EXPECT_EQ(OperationLog(), (std::vector<std::string>{"release coroutine"}));

    // Detaching with nulls: nothing waits any more.
    WaitWithCoroutine(*behaviour);
    operation->SetCompletionCallback(nullptr, 0, nullptr, nullptr);
    operation->InvokeCompletion();
    // The one entry is from CleanCoroutine above: replacing the callback with nulls drops the
    // coroutine without calling its release function.
    EXPECT_EQ(OperationLog().size(), 1u);
}

TEST_F(AsyncOperationTest, TheLayerFillsTheCompletionEventOfTheLoadingServices)
{
    ResetLoadingServices();
    InstallAssetsLayer();
    EXPECT_EQ(GetLoadingServices().invokeCompletionEvent, &InvokeAsyncOperationCompletionEvent);
    EXPECT_NE(GetLoadingServices().collectUnusedAssets, nullptr);
    EXPECT_NE(GetLoadingServices().markInstanceIDUsed, nullptr);
}

TEST_F(AsyncOperationTest, TheManagedCompletionEventRunsOnceOnTheWrapper)
{
    {
        MonoLogCapture quiet;  // the fixture core module lacks most of the table's classes
        ASSERT_NE(GetCoreScriptingClasses(), nullptr);
    }
    ASSERT_NE(GetCoreScriptingClasses()->asyncOperation_InvokeCompletionEvent, nullptr);
    ResetLoadingServices();
    InstallAssetsLayer();
    CompletionEventCount() = 0;
    // The layer's call runs a managed method, so the wrapper must be of the class that has it;
    // BindWrapper's plain object would not do.
    operation->SetCachedScriptingObject(ScriptingObjectNew(AsyncOperationClass()));
    operation->InvokeCompletion();
    operation->InvokeCompletion();
    EXPECT_EQ(CompletionEventCount(), 1);
}

TEST_F(AsyncOperationTest, TheWrapperIsHeldByAStrongHandleUntilReleasedOrTheOperationGoes)
{
    ObjectServices objects = GetObjectServices();
    objects.acquireScriptingHandle = &AcquireHandleDouble;
    objects.releaseScriptingHandle = &ReleaseHandleDouble;
    InstallObjectServices(objects);
    HandleLog().clear();

    BindWrapper();
    operation->ReleaseScriptingObject();
    operation->ReleaseScriptingObject();  // nothing held any more
    EXPECT_EQ(HandleLog(), (std::vector<std::string>{"acquire kind 2", "release 77"}));

    // Still bound when the last reference goes: the destructor releases it.
    FinishedOperation* other = VELTO_NEW(FinishedOperation, kMemDefault);
    other->SetCachedScriptingObject(ScriptingObjectNew(classes.plain));
    // Creation gives one reference and this makes two: the first Release leaves the log at three
    // entries, the second destroys the operation and adds the fourth.
    other->AddRef();
    other->Release();
    EXPECT_EQ(HandleLog().size(), 3u);
    other->Release();
    EXPECT_EQ(HandleLog(), (std::vector<std::string>{"acquire kind 2", "release 77", "acquire kind 2", "release 77"}));
}
