#include "Runtime/Export/System/SceneCalls.h"

#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/SceneLoading/AsyncOperation.h"
#include "Runtime/SceneLoading/LoadSceneOperation.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/SceneLoading/BuildSettingsScenes.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/SceneLoading/RuntimeSceneManager.h"

namespace
{
    RuntimeScene* SceneOfHandle(int32_t handle)
    {
        RuntimeSceneManager* manager = GetSceneManagerPtr();
        return manager != nullptr && handle != 0 ? manager->GetSceneByHandle(handle) : nullptr;
    }
}

ScriptingStringPtr SceneCall_GetNameInternal(int32_t handle)
{
    const RuntimeScene* scene = SceneOfHandle(handle);
    return scene != nullptr ? ScriptingStringNewLen(scene->GetName().c_str(), scene->GetName().size()) : nullptr;
}

int32_t SceneCall_GetBuildIndexInternal(int32_t handle)
{
    const RuntimeScene* scene = SceneOfHandle(handle);
    return scene != nullptr ? scene->GetBuildIndex() : -1;
}

int32_t SceneManagerCall_GetSceneCountInBuildSettings()
{
    const BuildSettingsScenes* scenes = GetLoadingServices().buildSettingsScenes;
    return scenes != nullptr ? (int32_t)scenes->GetSceneCount() : 0;
}

void SceneManagerCall_GetActiveScene(int32_t* handle)
{
    RuntimeSceneManager* manager = GetSceneManagerPtr();
    const RuntimeScene* scene = manager != nullptr ? manager->GetActiveScene() : nullptr;
    *handle = scene != nullptr ? scene->GetHandle() : 0;
}

void SceneManagerCall_GetSceneAt(int32_t index, int32_t* handle)
{
    RuntimeSceneManager* manager = GetSceneManagerPtr();
    const size_t count = manager != nullptr ? manager->GetSceneCount() : 0;
    if (index < 0 || (size_t)index >= count)
        RaiseIndexOutOfRangeException("Scene index \"%d\" is out of range.", index);
    *handle = manager->GetSceneAt((size_t)index)->GetHandle();
}

ScriptingStringPtr TextAssetCall_GetText(ScriptingObjectPtr self)
{
    const TextAsset& asset = ScriptingObjectToNativeOrThrow<TextAsset>(self);
    return ScriptingStringNew(asset.GetScriptText().c_str());
}

ScriptingObjectPtr SceneManagerCall_LoadSceneAsyncNameIndexInternal(const ScriptingStringPtr* sceneName, int32_t buildIndex, bool additive,
                                                                   bool mustCompleteNextFrame)
{
    const core::string name = ScriptingStringRefToCoreString(sceneName);
    LoadSceneOperation* operation = GetSceneManager().LoadSceneAsyncByNameOrIndex(name, buildIndex, additive, mustCompleteNextFrame);
    if (operation == nullptr)
        return nullptr;
    CoreScriptingClasses* classes = GetCoreScriptingClasses();
    ScriptingObjectPtr wrapper = classes != nullptr && classes->asyncOperation != nullptr ? ScriptingObjectNew(classes->asyncOperation) : nullptr;
    if (wrapper == nullptr)
    {
        // Without the managed class the load still runs; its reference is dropped here.
        operation->Release();
        return nullptr;
    }
    AsyncOperation* base = operation;
    ScriptingObjectSetNativeRecord(wrapper, base);
    base->SetCachedScriptingObject(wrapper);
    return wrapper;
}

void AsyncOperationCall_InternalDestroy(ScriptingObjectPtr self)
{
    AsyncOperation* operation = static_cast<AsyncOperation*>(ScriptingObjectGetNativeRecord(self));
    if (operation == nullptr)
        return;
    operation->ReleaseScriptingObject();
    if (ScriptingObjectGetNativeRecord(self) == nullptr)
        RaiseNullReferenceException("GetRef");
    ScriptingObjectSetNativeRecord(self, nullptr);
    operation->Release();
}

void RegisterSceneCalls()
{
    RegisterInternalCallFunction("VeltoEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal",
                                 &SceneManagerCall_LoadSceneAsyncNameIndexInternal);
    RegisterInternalCallFunction("VeltoEngine.AsyncOperation::InternalDestroy", &AsyncOperationCall_InternalDestroy);
    RegisterInternalCallFunction("VeltoEngine.TextAsset::get_text", &TextAssetCall_GetText);
    RegisterInternalCallFunction("VeltoEngine.SceneManagement.Scene::GetNameInternal", &SceneCall_GetNameInternal);
    RegisterInternalCallFunction("VeltoEngine.SceneManagement.Scene::GetBuildIndexInternal", &SceneCall_GetBuildIndexInternal);
    RegisterInternalCallFunction("VeltoEngine.SceneManagement.SceneManager::get_sceneCountInBuildSettings",
                                 &SceneManagerCall_GetSceneCountInBuildSettings);
    RegisterInternalCallFunction("VeltoEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetActiveScene", &SceneManagerCall_GetActiveScene);
    RegisterInternalCallFunction("VeltoEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetSceneAt", &SceneManagerCall_GetSceneAt);
}
