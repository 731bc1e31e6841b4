/*
 * Calls the native functions behind the managed scene, text asset and async operation members
 * directly, and checks their results, raised exceptions and log lines. Expected exceptions go
 * through SceneCallRaised, which turns them into text for a plain comparison. The tests that need
 * a scene manager create and destroy it themselves. Replaced services are held by a ScopedServices
 * object local to the test, declared after the data its callbacks read.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Export/System/SceneCalls.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/SceneLoading/AsyncOperation.h"
#include "Runtime/Utilities/CoreServices.h"
#include <vector>
#include "Runtime/Export/System/Tests/ExportSystemTestSupport.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/SceneLoading/BuildSettingsScenes.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/SceneLoading/RuntimeSceneManager.h"
#include "Testing/Harness/ScopedServices.h"

namespace
{
    // Gives "ClassName: message" for a raised managed exception and "" when the call returns
    // normally, so one comparison checks the class, the message and that something was raised at
    // all. The class name comes without its namespace.
    std::string SceneCallRaised(const std::function<void()>& call)
    {
        try
        {
            call();
        }
        catch (const managed::Raised& raised)
        {
            managed::Object* exception = raised.GetException();
            char* message = managed::StringToUtf8(managed::ExceptionGetMessage(exception));
            // The message is copied into the string before FreeText releases the buffer.
            std::string text = std::string(managed::ClassGetName(exception->GetClass())) + ": " + message;
            managed::FreeText(message);
            return text;
        }
        return "";
    }
}

TEST(SceneCalls, NoScenesAndBuildSettingsCount)
{
    CreateSceneManager();
    EXPECT_EQ(nullptr, SceneCall_GetNameInternal(0));
    EXPECT_EQ(-1, SceneCall_GetBuildIndexInternal(0));
    EXPECT_EQ(nullptr, SceneCall_GetNameInternal(12345));
    // Starts at a value that is neither 0 nor a handle from this test, so the 0 below shows that
    // the call wrote it.
    int32_t handle = 77;
    SceneManagerCall_GetActiveScene(&handle);
    EXPECT_EQ(0, handle);
    // With no scene loaded even index 0 is out of range; -1 covers the lower bound.
    for (int32_t index : { 0, -1 })
        EXPECT_EQ("IndexOutOfRangeException: Scene index \"" + std::to_string(index) + "\" is out of range.",
                  SceneCallRaised([&] { SceneManagerCall_GetSceneAt(index, &handle); }));

    // The start-up scene: loaded, active, found by its handle.
    RuntimeScene* scene = GetSceneManager().CreateEmptySceneAndActivate();
    ASSERT_NE(nullptr, scene);
    SceneManagerCall_GetActiveScene(&handle);
    EXPECT_EQ(scene->GetHandle(), handle);
    EXPECT_NE(0, handle);
    int32_t at = 0;
    SceneManagerCall_GetSceneAt(0, &at);
    EXPECT_EQ(handle, at);
    EXPECT_EQ(scene->GetBuildIndex(), SceneCall_GetBuildIndexInternal(handle));
    EXPECT_NE(nullptr, SceneCall_GetNameInternal(handle));
    // One scene is loaded, so index 1, equal to the count, is the first one past the end.
    EXPECT_EQ("IndexOutOfRangeException: Scene index \"1\" is out of range.", SceneCallRaised([&] { SceneManagerCall_GetSceneAt(1, &at); }));
    // Scripts reach the same through SceneManager.GetSceneAt and Scene's members.
    RegisterSceneCalls();
    VeltoEngine::Scene first = VeltoEngine::SceneManager_GetSceneAt(0);
    EXPECT_EQ(handle, VeltoEngine::Scene_get_handle(&first));
    EXPECT_EQ(scene->GetBuildIndex(), VeltoEngine::Scene_get_buildIndex(&first));
    EXPECT_EQ("IndexOutOfRangeException: Scene index \"5\" is out of range.", SceneCallRaised([] { (void)VeltoEngine::SceneManager_GetSceneAt(5); }));
    GetSceneManager().UnloadLoadedScenes();
    DestroySceneManager();

    // Asked after the scene manager is gone: the count comes from the build settings list, 0
    // before one is installed and 2 for the two paths below, though neither scene is loaded.
    EXPECT_EQ(0, SceneManagerCall_GetSceneCountInBuildSettings());
    BuildSettingsScenes scenes;
    scenes.scenePaths.push_back(core::string("Assets/Menu.velto"));
    scenes.scenePaths.push_back(core::string("Assets/Level1.velto"));
    // A lambda without captures cannot read the local list, but it can read a static pointer to
    // it.
    static const BuildSettingsScenes* s_Scenes = nullptr;
    s_Scenes = &scenes;
    LoadingServices services = GetLoadingServices();
    services.getBuildSettingsScenes = []() { return s_Scenes; };
    ScopedServices<LoadingServices, GetLoadingServices, InstallLoadingServices> scope(services);
    EXPECT_EQ(2, SceneManagerCall_GetSceneCountInBuildSettings());
}

TEST(SceneCalls, TextAssetTextStopsAtItsZeroByte)
{
    TextAsset* asset = CreateObjectOfType<TextAsset>();
    // The length is explicit because the text holds a zero byte: 8 characters, the zero, then 6
    // more make 15.
    asset->SetScriptText(core::string("line one\0hidden", 15));
    managed::Object* wrapper = managed::ObjectNew(exportsystemtests::g_NativeOwnerClass);
    ScriptingObjectSetNativeRecord(wrapper, asset);
    const core::string text = ScriptingStringToCoreString(TextAssetCall_GetText(wrapper));
    // Compared with its size, so a result that kept the zero byte and "hidden" would fail here.
    EXPECT_EQ(std::string("line one"), std::string(text.c_str(), text.size()));

    // A destroyed asset's wrapper has no native object left.
    ScriptingObjectSetNativeRecord(wrapper, nullptr);
    // Deleted after the wrapper's record is cleared, so the wrapper never points at freed memory.
    DeleteEngineObject(asset);
    EXPECT_EQ("NullReferenceException: ", SceneCallRaised([&] { (void)TextAssetCall_GetText(wrapper); }));
    EXPECT_EQ("NullReferenceException: ", SceneCallRaised([&] { (void)TextAssetCall_GetText(nullptr); }));
}

namespace
{
    class FinishedOperation : public AsyncOperation
    {
    public:
        explicit FinishedOperation(MemLabelId label) : AsyncOperation(label) {}
        bool IsDone() const override { return true; }
        float GetProgress() const override { return 1.0f; }
    };

    std::vector<std::string> g_SceneCallLogs;
    void RecordSceneCallLog(const LogEntry& entry, LogType, bool) { g_SceneCallLogs.push_back(entry.message); }
}

TEST(SceneCalls, AsyncOperationDestroyReleasesHandleAndReference)
{
    FinishedOperation* operation = VELTO_NEW(FinishedOperation, kMemTempAlloc, kMemTempAlloc);
    ASSERT_NE(nullptr, operation);
    managed::Object* wrapper = managed::ObjectNew(exportsystemtests::g_NativeOwnerClass);
    ScriptingObjectSetNativeRecord(wrapper, static_cast<AsyncOperation*>(operation));
    operation->SetCachedScriptingObject(wrapper);
    operation->AddRef();  // the test's own reference
    ASSERT_EQ(2, operation->GetRefCount());

    // Takes the count from 2 to 1: the wrapper's reference goes, the test's own stays.
    AsyncOperationCall_InternalDestroy(wrapper);
    EXPECT_EQ(1, operation->GetRefCount());
    EXPECT_EQ(nullptr, operation->GetCachedScriptingObject());
    // A second call finds no operation on the wrapper. Were it to release again, the count would
    // reach 0 and the checks below would use a dead operation.
    AsyncOperationCall_InternalDestroy(wrapper);
    AsyncOperationCall_InternalDestroy(nullptr);
    EXPECT_EQ(1, operation->GetRefCount());
    operation->Release();
}

TEST(SceneCalls, LoadingASceneOutsideTheBuildSettingsLogsAndGivesNull)
{
    CreateSceneManager();
    CoreServices services = GetCoreServices();
    services.logEntryHandlersInvoker = &RecordSceneCallLog;
    ScopedServices<CoreServices, GetCoreServices, InstallCoreServices> scope(services);
    // The list is global and outlives a test, so it is emptied before the call whose messages are
    // counted.
    g_SceneCallLogs.clear();
    ScriptingStringPtr name = ScriptingStringNew("Missing");
    EXPECT_EQ(nullptr, SceneManagerCall_LoadSceneAsyncNameIndexInternal(&name, -1, false, false));
    ASSERT_EQ(1u, g_SceneCallLogs.size());
    // Position 0 means that the message begins with this text; what follows it is left open.
    EXPECT_EQ(0u, g_SceneCallLogs[0].find("Scene 'Missing' couldn't be loaded"));
    DestroySceneManager();
}
