/*
 * Implements the script-facing calls for scenes, resources, text assets and asynchronous
 * operations as thin functions over the scene and resource managers, and binds them to their
 * managed names in RegisterSceneCalls. Scenes cross the boundary as integer handles, with 0 for
 * none, so a script never holds a native scene pointer. Asynchronous work crosses it as a managed
 * wrapper whose native record is the operation: WrapOperationForScript hands one reference to the
 * wrapper and AsyncOperationCall_InternalDestroy gives it back, so a change to one needs the
 * matching change in the other.
 */
#include "Runtime/Export/System/SceneCalls.h"

#include <vector>

#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Misc/Assets/BuiltinResourceManager.h"
#include "Runtime/Misc/Assets/ResourceManager.h"
#include "Runtime/Mono/ScriptingObjectQueries.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/SceneLoading/AsyncOperation.h"
#include "Runtime/SceneLoading/LoadSceneOperation.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/SceneLoading/BuildSettingsScenes.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/SceneLoading/RuntimeSceneManager.h"

namespace
{
    // Handle 0 is answered with null before the manager is asked, and so is a missing manager; the
    // per-scene calls then need just one null test each.
    RuntimeScene* SceneOfHandle(int32_t handle)
    {
        RuntimeSceneManager* manager = GetSceneManagerPtr();
        return manager != nullptr && handle != 0 ? manager->GetSceneByHandle(handle) : nullptr;
    }

    // A new managed AsyncOperation owning the caller's reference to the operation. Without the
    // managed class the operation still runs; its reference is dropped here and the answer is null.
    ScriptingObjectPtr WrapOperationForScript(AsyncOperation* operation)
    {
        CoreScriptingClasses* classes = GetCoreScriptingClasses();
        ScriptingObjectPtr wrapper = classes != nullptr && classes->asyncOperation != nullptr ? ScriptingObjectNew(classes->asyncOperation) : nullptr;
        if (wrapper == nullptr)
        {
            // The caller has already given its reference away, so with no wrapper to hold it this
            // is the last place that can drop it.
            operation->Release();
            return nullptr;
        }
        // The two objects are linked both ways: the record leads from the wrapper to the
        // operation, the cached object leads back. AsyncOperationCall_InternalDestroy undoes both
        // links.
        ScriptingObjectSetNativeRecord(wrapper, operation);
        operation->SetCachedScriptingObject(wrapper);
        return wrapper;
    }
}

ScriptingStringPtr SceneCall_GetNameInternal(int32_t handle)
{
    const RuntimeScene* scene = SceneOfHandle(handle);
    // The length is passed along with the characters, so the string does not depend on a
    // terminating zero, unlike the text in TextAssetCall_GetText.
    return scene != nullptr ? ScriptingStringNewLen(scene->GetName().c_str(), scene->GetName().size()) : nullptr;
}

int32_t SceneCall_GetBuildIndexInternal(int32_t handle)
{
    const RuntimeScene* scene = SceneOfHandle(handle);
    return scene != nullptr ? scene->GetBuildIndex() : -1;
}

int32_t SceneManagerCall_GetSceneCountInBuildSettings()
{
    // The service is an optional function pointer and may itself answer null; either case counts
    // as 0 scenes.
    const BuildSettingsScenes* (*getScenes)() = GetLoadingServices().getBuildSettingsScenes;
    const BuildSettingsScenes* scenes = getScenes != nullptr ? getScenes() : nullptr;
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
    // Without a manager the count is 0, so each index raises and the manager is dereferenced below
    // only when it exists. With 3 scenes loaded, indices 0 to 2 pass while -1 and 3 raise.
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
    // A refused load has no operation, and WrapOperationForScript dereferences its argument when
    // it cannot make a wrapper, so null must be filtered out here.
    return operation != nullptr ? WrapOperationForScript(operation) : nullptr;
}

ScriptingObjectPtr ResourcesCall_UnloadUnusedAssets()
{
    // With the managed-heap walk, as after a scene load.
    return WrapOperationForScript(UnloadUnusedAssetsOperation::QueueAndKeep(1));
}

void AsyncOperationCall_InternalDestroy(ScriptingObjectPtr self)
{
    AsyncOperation* operation = static_cast<AsyncOperation*>(ScriptingObjectGetNativeRecord(self));
    if (operation == nullptr)
        return;
    // The order matters: the operation first lets go of its handle on the managed object, then the
    // record is cleared, and the reference is dropped last because that may destroy the operation.
    // Once the record is null, a second call returns at the top and cannot release twice.
    operation->ReleaseScriptingObject();
    if (ScriptingObjectGetNativeRecord(self) == nullptr)
        RaiseNullReferenceException("GetRef");
    ScriptingObjectSetNativeRecord(self, nullptr);
    operation->Release();
}

ScriptingObjectPtr ResourcesCall_Load(const ScriptingStringPtr* path, ScriptingObjectPtr systemType)
{
    // Tested before the path is looked at, so a null type raises whatever the path is.
    if (systemType == nullptr)
        RaiseNullReferenceException("(null)");
    core::string key = ScriptingStringRefToCoreString(path);
    // Just the separators are changed here: "UI\Icons\Play" becomes "UI/Icons/Play" with its
    // letter case kept for FindResource to deal with.
    for (char& c : key)
        if (c == '\\')
            c = '/';
    ScriptingClassPtr asked = ScriptingClassFromSystemType(systemType);
    ResourceManager* resources = GetResourceManager();
    if (asked == nullptr || resources == nullptr)
        return nullptr;
    // Loading a resource may run code that changes the container: its entries are read first.
    const ResourceManager::Range range = resources->FindResource(key);
    // Instance IDs stay usable when the container changes, whereas the range's iterators might
    // not. One path can have several entries, so all of them are kept as candidates.
    std::vector<int32_t> candidates;
    for (const ResourceContainerEntry* entry = range.first; entry != range.second; ++entry)
        candidates.push_back(entry->second.GetInstanceID());
    for (int32_t instanceID : candidates)
    {
        if (instanceID == 0)
            continue;
        // The manager is fetched again for each candidate, since resolving the previous one may
        // have run other code. Dependencies are preloaded before the object itself is resolved.
        if (ResourceManager* manager = GetResourceManager())
            manager->PreloadDependencies(instanceID);
        // An ID that resolves to nothing is skipped rather than ending the search, so a later
        // entry of the same path can still match.
        Object* object = ResolveInstanceID(instanceID);
        if (object == nullptr)
            continue;
        ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(object);
        if (wrapper != nullptr)
        {
            // The exact class or a class derived from it matches, so asking for a base type
            // accepts the first entry of a derived type.
            ScriptingClassPtr klass = ScriptingObjectGetClass(wrapper);
            if (klass == asked || ScriptingClassIsSubclassOf(klass, asked))
                return wrapper;
        }
        // Reached when the object itself is not of the type, or has no wrapper. Asking for a
        // component type with the path of a prefab thus yields the prefab's component instead of
        // null.
        if (object->Is(TYPEOF(GameObject)))
        {
            // The query stays on this game object, stops at the first match and also accepts
            // inactive ones, so an asset saved inactive is still found.
            ComponentQuery query;
            query.gameObject = static_cast<GameObject*>(object);
            query.type = systemType;
            query.recursive = 0;
            query.firstOnly = 1;
            query.includeInactive = 1;
            query.direction = kQueryTowardsChildren;
            query.resultOfAskedClass = 1;
            if (ScriptingObjectPtr component = ExecuteComponentQuery(query))
                return component;
        }
    }
    return nullptr;
}

ScriptingObjectPtr ResourcesCall_GetBuiltinResource(ScriptingObjectPtr systemType, const ScriptingStringPtr* path)
{
    if (systemType == nullptr)
        RaiseNullReferenceException("(null)");
    // An empty path raises "Invalid path" there.
    return GetBuiltinResource(systemType, ScriptingStringRefToCoreString(path));
}

void RegisterSceneCalls()
{
    RegisterInternalCallFunction("VeltoEngine.Resources::Load", &ResourcesCall_Load);
    RegisterInternalCallFunction("VeltoEngine.Resources::GetBuiltinResource", &ResourcesCall_GetBuiltinResource);
    RegisterInternalCallFunction("VeltoEngine.Resources::UnloadUnusedAssets", &ResourcesCall_UnloadUnusedAssets);
    RegisterInternalCallFunction("VeltoEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal",
                                 &SceneManagerCall_LoadSceneAsyncNameIndexInternal);
    RegisterInternalCallFunction("VeltoEngine.AsyncOperation::InternalDestroy", &AsyncOperationCall_InternalDestroy);
    RegisterInternalCallFunction("VeltoEngine.TextAsset::get_text", &TextAssetCall_GetText);
    RegisterInternalCallFunction("VeltoEngine.SceneManagement.Scene::GetNameInternal", &SceneCall_GetNameInternal);
    RegisterInternalCallFunction("VeltoEngine.SceneManagement.Scene::GetBuildIndexInternal", &SceneCall_GetBuildIndexInternal);
    RegisterInternalCallFunction("VeltoEngine.SceneManagement.SceneManager::get_sceneCountInBuildSettings",
                                 &SceneManagerCall_GetSceneCountInBuildSettings);
    // This call and the next write the handle through a pointer instead of returning it, and carry
    // the INTERNAL_CALL_ prefix in their names. The names are matched as text, so they must agree
    // with the managed declarations to the letter.
    RegisterInternalCallFunction("VeltoEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetActiveScene", &SceneManagerCall_GetActiveScene);
    RegisterInternalCallFunction("VeltoEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetSceneAt", &SceneManagerCall_GetSceneAt);
}
