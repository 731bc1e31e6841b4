/*
 * Keeps the list of scenes, each a ring of root transforms plus the ids of its level managers, and
 * takes scenes through loading, activation and unloading. A load lists a new scene and queues a
 * LoadSceneOperation; later the scene goes through PushActivatingScene and FinishSceneLoad, which
 * marks it loaded and may make it active. The scene list and the loading list each hold their own
 * reference, so a scene leaves memory only after both let go. The transform and object layers
 * reach the manager through hooks that read one global pointer at call time.
 */
#include "Runtime/SceneLoading/RuntimeSceneManager.h"

#include <chrono>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/SceneLoading/BuildSettingsScenes.h"
#include "Runtime/SceneLoading/LoadSceneOperation.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Transform/TransformServices.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/StringFormat.h"

namespace
{
    // Null before CreateSceneManager and again from the start of DestroySceneManager, so the hooks
    // below test it on each call.
    RuntimeSceneManager* gSceneManager = nullptr;

    // Takes the part after the last slash and cuts it at its last dot: "Assets/Maps/Cave.v2.unity"
    // gives "Cave.v2". Without a slash the whole path is searched, and without a dot nothing is
    // cut.
    core::string NameFromPath(const core::string& path)
    {
        const char* text = path.c_str();
        const char* slash = std::strrchr(text, '/');
        const char* start = slash != nullptr ? slash + 1 : text;
        const char* end = text + path.size();
        // Walks back from the end but stops at the start of the file name, so a dot in a folder
        // name does not count. A name such as ".unity" has its dot first and gives an empty
        // string.
        for (const char* p = end; p > start; --p)
            if (p[-1] == '.')
            {
                end = p - 1;
                break;
            }
        return core::string(start, size_t(end - start), kMemString);
    }

    // --- Hooks the scene-loading layer fills: each reaches the scene manager of the moment --------

    RuntimeScene* SceneForNewRoot() { return gSceneManager != nullptr ? gSceneManager->GetSceneForNewRoot() : nullptr; }
    RuntimeScene* ActiveScene() { return gSceneManager != nullptr ? gSceneManager->GetActiveScene() : nullptr; }
    void AddRoot(RuntimeScene* scene, Transform& root)
    {
        if (gSceneManager != nullptr)
            scene->AddRootTransform(root);
    }
    void RemoveRoot(Transform& root)
    {
        if (gSceneManager != nullptr)
            RuntimeScene::RemoveRootTransform(root);
    }

    // Returns -1 when there is no manager, no transform or no scene. The script notifications
    // further down use 0 for a missing scene instead.
    int SceneHandleOfGameObject(const GameObject& gameObject)
    {
        if (gSceneManager == nullptr)
            return -1;
        Transform* transform = static_cast<Transform*>(gameObject.QueryComponent(TYPEOF(Transform)));
        if (transform == nullptr)
            return -1;
        RuntimeScene* scene = transform->GetScene();
        return scene != nullptr ? scene->GetHandle() : -1;
    }

    // --- Global callbacks ----------------------------------------------------------------------

    void MarkLevelManagersUsed(GenericSlowGarbageCollector& collector)
    {
        const LoadingServices& services = GetLoadingServices();
        if (gSceneManager == nullptr || services.markInstanceIDUsed == nullptr)
            return;
        // Goes through the listed scenes, not just the active one: an inactive scene's managers
        // are not installed in the global slots, and the scene itself holds them only as ids, not
        // as pointers.
        for (size_t i = 0; i < gSceneManager->GetSceneCount(); ++i)
            for (int m = 0; m < kLevelManagerCount; ++m)
                services.markInstanceIDUsed(gSceneManager->GetSceneAt(i)->GetLevelManagerID(m), collector);
    }

    void TellScriptsSceneUnloaded(int handle)
    {
        if (GetLoadingServices().sceneUnloaded != nullptr)
            GetLoadingServices().sceneUnloaded(handle);
    }

    // Either side may be null, for instance previous when no scene was active before; it is then
    // reported as handle 0.
    void TellScriptsActiveSceneChanged(RuntimeScene* previous, RuntimeScene* next)
    {
        if (GetLoadingServices().activeSceneChanged != nullptr)
            GetLoadingServices().activeSceneChanged(previous != nullptr ? previous->GetHandle() : 0, next != nullptr ? next->GetHandle() : 0);
    }

    void InitializeSceneManager(void*) { CreateSceneManager(); }
    void CleanupSceneManager(void*) { DestroySceneManager(); }
    // The registration object ties creation and destruction of the manager to the runtime's own
    // initialize and cleanup passes.
    RegisterRuntimeInitializeAndCleanup gSceneManagerRegistration(&InitializeSceneManager, &CleanupSceneManager, kRuntimeInitOrderDefault);

    // Without the player's destruction: the game objects below first, then this one with its
    // components, its transform leaving the hierarchy.
    void DeleteGameObjectAndComponents(GameObject& go)
    {
        if (Transform* transform = static_cast<Transform*>(go.QueryComponent(TYPEOF(Transform))))
        {
            // Each turn must take one child out of the hierarchy or the loop would not end: the
            // recursive call does it through RemoveFromHierarchyForDestroy on the child's own
            // transform, the other branch does it directly. Taking the last child first leaves the
            // indices of the others unchanged.
            while (transform->GetChildCount() > 0)
            {
                Transform& child = transform->GetChild(transform->GetChildCount() - 1);
                if (GameObject* childObject = child.GetGameObjectPtr())
                    DeleteGameObjectAndComponents(*childObject);
                else
                    RemoveFromHierarchyForDestroy(child);
            }
            go.MarkBeingDestroyed();
            // Has to come before the component loop, because the transform is itself one of the
            // components deleted there and parent or siblings must not keep links to it.
            RemoveFromHierarchyForDestroy(*transform);
        }
        // Components go from last to first, and each leaves the game object's list before it is
        // deleted, so the list never holds a pointer to a deleted component.
        while (go.GetComponentCount() != 0)
        {
            Component* component = go.GetComponentPtrAtIndex(go.GetComponentCount() - 1);
            go.RemoveComponentAtIndex(go.GetComponentCount() - 1);
            DeleteEngineObject(component);
        }
        DeleteEngineObject(&go);
    }
}

// Accepts null, which lets callers pass the result of ResolveInstanceID straight in. An installed
// destroyObject service takes over completely; otherwise a game object goes with its children and
// components, and other objects are deleted alone.
void DestroyObjectChecked(Object* object)
{
    if (object == nullptr)
        return;
    if (GetLoadingServices().destroyObject != nullptr)
    {
        GetLoadingServices().destroyObject(object);
        return;
    }
    if (GameObject* go = dynamic_engine_cast<GameObject>(object))
        DeleteGameObjectAndComponents(*go);
    else
        DeleteEngineObject(object);
}

// --- RuntimeScene ----------------------------------------------------------------------------------

RuntimeScene* RuntimeScene::Create(MemLabelId label, const core::string& path, const core::string& sharedAssetsPath, int buildIndex)
{
    return VELTO_NEW(RuntimeScene, label, label, path, sharedAssetsPath, buildIndex);
}

// The handle is drawn from the same counter as object instance ids, so a scene and an object
// created through that counter do not share a number.
RuntimeScene::RuntimeScene(MemLabelId label, const core::string& path, const core::string& sharedAssetsPath, int buildIndex)
    : ThreadSharedObject<RuntimeScene>(label)
    , m_Handle(Object::AllocateNextInstanceID())
    , m_Path(path)
    , m_Name(NameFromPath(path))
    , m_SharedAssetsPath(sharedAssetsPath)
    , m_BuildIndex(buildIndex)
    , m_LoadState(kSceneNotLoaded)
{
    std::memset(m_GUID, 0, sizeof(m_GUID));
    for (int i = 0; i < kLevelManagerCount; ++i)
        m_LevelManagers[i] = 0;
    // The roots form a ring closed by m_Roots, which is a marker and not a root. An empty scene
    // has the marker pointing to itself, so insertion and removal need no special case for the
    // first or last element.
    m_Roots.next = m_Roots.prev = &m_Roots;
    m_Roots.owner = nullptr;
}

// Detaches the roots so that no transform keeps a link into the marker or a pointer to the scene
// after it is gone. The game objects themselves are not destroyed.
RuntimeScene::~RuntimeScene() { ClearRoots(); }

// Appends at the end of the ring, so roots keep the order in which they were added. A non-null
// link means the transform is already listed, in this scene or another, and the call then does
// nothing; moving a root between scenes therefore takes RemoveRootTransform first.
void RuntimeScene::AddRootTransform(Transform& transform)
{
    Transform::SceneRootLink& link = transform.GetSceneRootLink();
    if (link.next != nullptr)
        return;
    link.prev = m_Roots.prev;
    link.next = &m_Roots;
    m_Roots.prev->next = &link;
    m_Roots.prev = &link;
    transform.SetSceneInternal(this);
    // Invoked after linking, so listeners already see the transform in its new scene.
    if (GameObject* go = transform.GetGameObjectPtr())
        GetGlobalCallbacks().onRootTransformEnteredScene.Invoke(go);
}

// Needs no scene argument, since unlinking from a ring only touches the two neighbours. On an
// unlisted transform it just clears the scene pointer. The null links it leaves are what lets
// AddRootTransform accept the transform again.
void RuntimeScene::RemoveRootTransform(Transform& transform)
{
    Transform::SceneRootLink& link = transform.GetSceneRootLink();
    if (link.next != nullptr)
    {
        link.prev->next = link.next;
        link.next->prev = link.prev;
    }
    link.next = link.prev = nullptr;
    transform.SetSceneInternal(nullptr);
}

// Walks the whole ring on each call, as no count is stored.
size_t RuntimeScene::GetRootCount() const
{
    size_t count = 0;
    for (const Transform::SceneRootLink* link = m_Roots.next; link != &m_Roots; link = link->next)
        ++count;
    return count;
}

Transform* RuntimeScene::GetFirstRoot() const { return m_Roots.next != &m_Roots ? m_Roots.next->owner : nullptr; }

// Appends to the list without clearing it, so roots of several scenes can be gathered in one
// array.
void RuntimeScene::GetRoots(dynamic_array<Transform*>& out) const
{
    for (const Transform::SceneRootLink* link = m_Roots.next; link != &m_Roots; link = link->next)
        out.push_back(link->owner);
}

void RuntimeScene::ClearRoots()
{
    while (Transform* root = GetFirstRoot())
        RemoveRootTransform(*root);
}

// Splices the whole ring onto the end of the destination: source A, B and destination X give X, A,
// B and an empty source. Unlike AddRootTransform it does not invoke onRootTransformEnteredScene;
// MergeSceneInto announces the move with onScenesMerged.
void RuntimeScene::MoveRootsTo(RuntimeScene& destination)
{
    // With an empty source, first and last would both be the source's own marker, and the splice
    // would link that marker into the destination.
    if (m_Roots.next == &m_Roots || &destination == this)
        return;
    // The owners must be updated while the source ring is still closed, because the loop ends on
    // reaching the source's marker.
    for (Transform::SceneRootLink* link = m_Roots.next; link != &m_Roots; link = link->next)
        link->owner->SetSceneInternal(&destination);
    Transform::SceneRootLink* first = m_Roots.next;
    Transform::SceneRootLink* last = m_Roots.prev;
    first->prev = destination.m_Roots.prev;
    destination.m_Roots.prev->next = first;
    last->next = &destination.m_Roots;
    destination.m_Roots.prev = last;
    m_Roots.next = m_Roots.prev = &m_Roots;
}

// Takes a global manager slot, not an index into the scene's array: kFirstLevelManagerSlot maps to
// index 0, and slots outside the level range give null. A manager that no longer exists also gives
// null, because only its id is kept.
GameManager* RuntimeScene::GetLevelManager(int slot) const
{
    const int index = slot - kFirstLevelManagerSlot;
    if (index < 0 || index >= kLevelManagerCount)
        return nullptr;
    return dynamic_engine_cast<GameManager>(ResolveInstanceID(m_LevelManagers[index]));
}

// Fills the scene's manager ids in two passes: first from the objects waiting in the awake queue,
// then by creating a default for each type still without a live one. A null queue, as for an empty
// scene, makes every expected manager a new default.
void RuntimeScene::CollectLevelManagers(RuntimeScene& scene, AwakeFromLoadQueue* queue)
{
    for (int i = 0; i < kLevelManagerCount; ++i)
        scene.m_LevelManagers[i] = 0;

    LoadingPersistence* persistence = GetLoadingServices().persistence;
    dynamic_array<Object*> managers(kMemTempAlloc);
    if (queue != nullptr && persistence != nullptr)
        persistence->GetAwakeQueueList(*queue, 0, managers);

    const ManagerTable& table = GetManagerTable();
    for (int i = 0; i < kLevelManagerCount; ++i)
    {
        const TypeRecord* type = table.expectedTypes[kFirstLevelManagerSlot + i];
        if (type == nullptr)
            continue;
        for (size_t m = 0; m < managers.size(); ++m)
        {
            Object* object = managers[m];
            // The type has to match exactly; a derived type is not taken for the slot.
            if (object == nullptr || object->GetType() != type)
                continue;
            // The first match wins. For two objects of the same type, the first one's id stays and
            // the second is only reported.
            if (scene.m_LevelManagers[i] != 0)
            {
                ErrorStringFormat("Multiple managers are loaded of type: %s", type->className);
                continue;
            }
            scene.m_LevelManagers[i] = object->Is(TYPEOF(LevelGameManager)) ? object->GetInstanceID() : 0;
        }
    }

    for (int i = 0; i < kLevelManagerCount; ++i)
    {
        const TypeRecord* type = table.expectedTypes[kFirstLevelManagerSlot + i];
        // Asks whether the id still resolves rather than whether it is set, so an id whose object
        // has gone is replaced by a default as well.
        if (type == nullptr || ResolveInstanceID(scene.m_LevelManagers[i]) != nullptr)
            continue;
        Object* manager = ProduceObjectFromType(type, type, 0, kMemBaseObject, kCreateObjectDefault);
        if (manager == nullptr)
        {
            scene.m_LevelManagers[i] = 0;
            continue;
        }
        // A manager made here was not read from a file, so it gets its default values and its
        // awake call at this point, before its id is stored and it can be installed.
        manager->Reset();
        manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
        manager->SetName(type->className);
        scene.m_LevelManagers[i] = manager->GetInstanceID();
    }
}

// Puts the scene's managers into the global slots. A slot for which the scene has no live manager
// is left as it was.
void RuntimeScene::InstallLevelManagers(RuntimeScene& scene)
{
    for (int i = 0; i < kLevelManagerCount; ++i)
        if (GameManager* manager = dynamic_engine_cast<GameManager>(ResolveInstanceID(scene.m_LevelManagers[i])))
            SetManagerInSlot(kFirstLevelManagerSlot + i, manager);
}

// Clears each id after the destruction, so a second call finds nothing to destroy.
void RuntimeScene::DestroyLevelManagers()
{
    for (int i = 0; i < kLevelManagerCount; ++i)
    {
        DestroyObjectChecked(ResolveInstanceID(m_LevelManagers[i]));
        m_LevelManagers[i] = 0;
    }
}

// --- RuntimeSceneManager -----------------------------------------------------------------------------

RuntimeSceneManager::RuntimeSceneManager()
    : m_Scenes(kMemSceneManager)
    , m_LoadingScenes(kMemSceneManager)
    , m_ActiveScene(nullptr)
    , m_ActivationStack(kMemDynamicArray)
{
    // This scene is held apart from m_Scenes, so unloading, the count of loaded scenes and the
    // search for a new active scene do not see it. GetSceneByHandle has to check it separately for
    // that reason.
    m_DontDestroyOnLoadScene = RuntimeScene::Create(kMemSceneManager, core::string("DontDestroyOnLoad"), core::string(), -1);
    m_DontDestroyOnLoadScene->SetLoadState(kSceneLoaded);
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.onCollectUnusedAssetRoots.Register(&MarkLevelManagersUsed);
    callbacks.onSceneUnloaded.Register(&TellScriptsSceneUnloaded);
    callbacks.onActiveSceneChanged.Register(&TellScriptsActiveSceneChanged);
}

RuntimeSceneManager::~RuntimeSceneManager()
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    // Unregistered first, so the global callbacks no longer call these functions while the scenes
    // are being released.
    callbacks.onCollectUnusedAssetRoots.Unregister(&MarkLevelManagersUsed);
    callbacks.onSceneUnloaded.Unregister(&TellScriptsSceneUnloaded);
    callbacks.onActiveSceneChanged.Unregister(&TellScriptsActiveSceneChanged);
    for (size_t i = 0; i < m_LoadingScenes.size(); ++i)
        m_LoadingScenes[i]->Release();
    for (size_t i = 0; i < m_Scenes.size(); ++i)
    {
        // Roots are detached explicitly because Release destroys the scene only when no one else
        // holds a reference; otherwise transforms would still point to a scene that has left the
        // manager.
        m_Scenes[i]->ClearRoots();
        m_Scenes[i]->Release();
    }
    m_DontDestroyOnLoadScene->ClearRoots();
    m_DontDestroyOnLoadScene->Release();
}

RuntimeScene* RuntimeSceneManager::GetSceneByHandle(int handle)
{
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        if (m_Scenes[i]->GetHandle() == handle)
            return m_Scenes[i];
    if (m_DontDestroyOnLoadScene->GetHandle() == handle)
        return m_DontDestroyOnLoadScene;
    return nullptr;
}

// The active scene comes first and the activating one is only the fallback; GetSceneForNewRoot
// uses the opposite order. During an additive load, new roots thus go to the scene being activated
// while the active scene stays the same.
RuntimeScene* RuntimeSceneManager::GetActiveScene() const
{
    if (m_ActiveScene != nullptr)
        return m_ActiveScene;
    return GetActivatingScene();
}

RuntimeScene* RuntimeSceneManager::GetSceneForNewRoot() const
{
    if (RuntimeScene* activating = GetActivatingScene())
        return activating;
    return m_ActiveScene;
}

// Returns false for null, for a scene that is not fully loaded and for the one already active, so
// false does not always mean that the scene is inactive.
bool RuntimeSceneManager::SetActiveScene(RuntimeScene* scene)
{
    if (scene == nullptr || scene->GetLoadState() != kSceneLoaded || scene == m_ActiveScene)
        return false;
    RuntimeScene* previous = m_ActiveScene;
    // Set before the managers are installed and the callback runs, so listeners that ask for the
    // active scene get the new one.
    m_ActiveScene = scene;
    RuntimeScene::InstallLevelManagers(*scene);
    GetGlobalCallbacks().onActiveSceneChanged.Invoke(previous, scene);
    return true;
}

// Despite its name this also returns scenes that are loading or unloading; only kSceneNotLoaded is
// left out.
void RuntimeSceneManager::GetLoadedScenes(dynamic_array<RuntimeScene*>& out) const
{
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        if (m_Scenes[i]->GetLoadState() != kSceneNotLoaded)
            out.push_back(m_Scenes[i]);
}

// A buildIndex of -1 means lookup by name; other values are used as an index and the name is
// ignored. The output strings are cleared first, so an unknown name leaves both paths empty and
// ends in the false return below.
bool GetSceneLoadPaths(const char* name, int buildIndex, core::string& path, core::string& sceneFilePath,
                       core::string& sharedAssetsPath, int& outBuildIndex)
{
    path.clear();
    sceneFilePath.clear();
    sharedAssetsPath.clear();
    outBuildIndex = -1;
    const BuildSettingsScenes* (*getScenes)() = GetLoadingServices().getBuildSettingsScenes;
    const BuildSettingsScenes* scenes = getScenes != nullptr ? getScenes() : nullptr;
    const size_t count = scenes != nullptr ? scenes->GetSceneCount() : 0;
    if (buildIndex == -1)
    {
        const int index = scenes != nullptr ? scenes->SceneNameToIndex(name) : -1;
        if (index >= 0 && size_t(index) < count)
        {
            path = scenes->scenePaths[index];
            // levelNames may be shorter than scenePaths; the file path then stays empty and the
            // scene path alone is enough to succeed.
            if (size_t(index) < scenes->levelNames.size())
                sceneFilePath = scenes->levelNames[index];
            outBuildIndex = index;
        }
    }
    else
    {
        // Negative indices other than -1 name no scene either.
        if (buildIndex < 0 || size_t(buildIndex) >= count)
            return false;
        path = scenes->scenePaths[buildIndex];
        if (size_t(buildIndex) < scenes->levelNames.size())
            sceneFilePath = scenes->levelNames[buildIndex];
        outBuildIndex = buildIndex;
    }
    if (path.empty() && sceneFilePath.empty())
        return false;
    // The shared assets file is numbered by build index: index 3 gives "sharedassets3.assets".
    sharedAssetsPath = Format("sharedassets%d.assets", outBuildIndex);
    return true;
}

LoadSceneOperation* RuntimeSceneManager::LoadSceneAsyncByNameOrIndex(const core::string& name, int buildIndex, bool additive,
                                                                     bool mustCompleteNextFrame)
{
    core::string path, sceneFilePath, sharedAssetsPath;
    int resolvedIndex = -1;
    if (!GetSceneLoadPaths(name.c_str(), buildIndex, path, sceneFilePath, sharedAssetsPath, resolvedIndex))
    {
        // The message follows what the caller asked with: an index of 0 or more is reported as an
        // index even if a name was given too, and the name is reported only for a negative index.
        if (buildIndex >= 0)
            ErrorStringFormat("Scene with build index: %d couldn't be loaded because it has not been added to the build settings.\n"
                              "To add a scene to the build settings use the menu File->Build Settings...", buildIndex);
        else if (!name.empty())
            ErrorStringFormat("Scene '%s' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not been loaded.\n"
                              "To add a scene to the build settings use the menu File->Build Settings...", name.c_str());
        else
            ErrorStringFormat("Cannot load scene: Invalid scene name (empty string) and invalid build index %d", buildIndex);
        return nullptr;
    }
    static const uint8_t kNoGUID[16] = {};
    return LoadSceneAsync(path, sceneFilePath, sharedAssetsPath, kNoGUID, resolvedIndex, additive ? kLoadSceneAdditive : kLoadSceneSingle,
                          mustCompleteNextFrame);
}

LoadSceneOperation* RuntimeSceneManager::LoadSceneAsync(const core::string& path, const core::string& sceneFilePath,
                                                        const core::string& sharedAssetsPath, const uint8_t*, int buildIndex, int loadMode,
                                                        bool mustCompleteNextFrame, RuntimeScene** outScene)
{
    // The guid is always zero in this system: scenes come from the build's scene list only.
    RuntimeScene* scene = RuntimeScene::Create(kMemSceneLoad, path, sharedAssetsPath, buildIndex);
    // The scene is listed while still loading, so it can be found by handle at once. The list
    // takes over the reference from Create; the loading list gets its own from the AddRef below.
    m_Scenes.push_back(scene);

    LoadSceneOperation* operation = VELTO_NEW(LoadSceneOperation, kMemFile, kMemFile);
    operation->SetScene(scene);
    operation->SetScenePath(sceneFilePath);
    operation->SetLoadMode(loadMode);
    operation->SetMustCompleteNextFrame(mustCompleteNextFrame);

    scene->SetLoadState(kSceneLoading);
    scene->AddRef();
    m_LoadingScenes.push_back(scene);

    // Queuing wakes the loading thread, so the operation's settings, the load state and the
    // loading list are all complete before this call.
    GetPreloadManager().QueueOperation(operation);
    if (loadMode == kLoadSceneSingle || loadMode == kOpenSceneEditor)
        UnloadUnusedAssetsOperation::Queue(1);
    if (outScene != nullptr)
        *outScene = scene;
    // The creator's reference goes to the caller, who must release it as LoadScene does; the
    // preload manager holds another one of its own.
    return operation;
}

RuntimeScene* RuntimeSceneManager::LoadScene(const core::string& path, const core::string& sceneFilePath, const core::string& sharedAssetsPath,
                                             const uint8_t* guid, int buildIndex, int loadMode)
{
    RuntimeScene* scene = nullptr;
    LoadSceneOperation* operation = LoadSceneAsync(path, sceneFilePath, sharedAssetsPath, guid, buildIndex, loadMode, true, &scene);
    // Waits for everything pending, not just this load, so other queued operations finish inside
    // this call too.
    GetPreloadManager().WaitForAllOperations();
    operation->Release();
    return scene;
}

// Accepts a game object or one of its components. Other objects are refused silently, while a game
// object that has a parent or no transform is refused with a warning.
bool RuntimeSceneManager::DontDestroyOnLoad(Object* object)
{
    GameObject* go = nullptr;
    if (Component* component = dynamic_engine_cast<Component>(object))
        go = component->GetGameObjectPtr();
    else if (GameObject* asGameObject = dynamic_engine_cast<GameObject>(object))
        go = asGameObject;
    else
        return false;

    Transform* transform = go != nullptr ? static_cast<Transform*>(go->QueryComponent(TYPEOF(Transform))) : nullptr;
    if (transform == nullptr || transform->GetParent() != nullptr)
    {
        WarningString("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.");
        return false;
    }
    // The order matters: AddRootTransform ignores a transform that is still linked, so without the
    // removal the root would stay in its old scene.
    RuntimeScene::RemoveRootTransform(*transform);
    m_DontDestroyOnLoadScene->AddRootTransform(*transform);
    return true;
}

void RuntimeSceneManager::RemoveFromScenes(RuntimeScene* scene)
{
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        if (m_Scenes[i] == scene)
        {
            m_Scenes.erase(m_Scenes.begin() + i);
            // Drops the list's reference, which may be the last one; callers must not touch the
            // scene afterwards unless they hold a reference of their own.
            scene->Release();
            return;
        }
}

void RuntimeSceneManager::UnloadSceneContents(RuntimeScene* scene)
{
    // A replacement is chosen before anything is destroyed: the first other scene in the list that
    // is fully loaded. With A active, B loading and C loaded, C becomes active.
    if (scene == m_ActiveScene)
    {
        RuntimeScene* next = nullptr;
        for (size_t i = 0; i < m_Scenes.size() && next == nullptr; ++i)
            if (m_Scenes[i] != scene && m_Scenes[i]->GetLoadState() == kSceneLoaded)
                next = m_Scenes[i];
        if (next != nullptr)
            (void)SetActiveScene(next);  // next is loaded and not active: never refused
        else
            m_ActiveScene = nullptr;  // never leave a scene that is going away active
    }
    while (Transform* root = scene->GetFirstRoot())
    {
        if (GameObject* go = root->GetGameObjectPtr())
            DestroyObjectChecked(go);
        // Guarantees progress, since a root that stays first in the ring would make the loop run
        // forever. Only the pointer is compared, so root may already be deleted; it is used again
        // only if the ring still lists it.
        if (scene->GetFirstRoot() == root)
            RuntimeScene::RemoveRootTransform(*root);  // a root whose destruction left it listed
    }
    GetGlobalCallbacks().onSceneUnloaded.Invoke(scene->GetHandle());
    scene->DestroyLevelManagers();
    scene->SetLoadState(kSceneNotLoaded);
}

// Destroys the scene's contents and drops it from the list. Refused for an unlisted scene, one
// that is loading or already unloading, and the last loaded one.
bool RuntimeSceneManager::UnloadScene(RuntimeScene* scene)
{
    // The pointer is only compared until it is found in the list, so null or a scene that has
    // already gone returns false without being dereferenced.
    bool listed = false;
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        listed |= m_Scenes[i] == scene;
    if (!listed || scene->GetLoadState() == kSceneLoading || scene->GetLoadState() == kSceneUnloading)
        return false;
    if (scene->GetLoadState() == kSceneLoaded)
    {
        // Scenes still loading do not count: with one loaded and one loading, the loaded scene is
        // refused.
        size_t loaded = 0;
        for (size_t i = 0; i < m_Scenes.size(); ++i)
            loaded += m_Scenes[i]->GetLoadState() == kSceneLoaded ? 1 : 0;
        if (loaded == 1)
        {
            WarningStringFormat("Unloading the last loaded scene %s(build index: %d), is not supported. Please use SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.",
                                scene->GetPath().c_str(), scene->GetBuildIndex());
            return false;
        }
    }
    // Set before the contents go, so a callback that calls UnloadScene for the same scene during
    // the destruction is turned away.
    scene->SetLoadState(kSceneUnloading);
    UnloadSceneContents(scene);
    RemoveFromScenes(scene);
    return true;
}

void RuntimeSceneManager::MergeSceneInto(RuntimeScene* source, RuntimeScene* destination)
{
    if (source == nullptr || destination == nullptr || source == destination)
        return;
    // The roots move first because the unload below destroys whatever the source still lists.
    source->MoveRootsTo(*destination);
    GetGlobalCallbacks().onScenesMerged.Invoke(source, destination);
    // The last loaded scene is not unloaded; it stays, emptied.
    (void)UnloadScene(source);
}

RuntimeScene* RuntimeSceneManager::CreateEmptySceneAndActivate()
{
    RuntimeScene* scene = RuntimeScene::Create(kMemSceneManager, core::string(), core::string(), -1);
    scene->SetLoadState(kSceneLoaded);
    m_Scenes.push_back(scene);
    // Must come before activation, which installs the scene's managers into the global slots.
    RuntimeScene::CollectLevelManagers(*scene, nullptr);
    (void)SetActiveScene(scene);  // a new loaded scene: never refused
    return scene;
}

// Empties the list except for scenes still loading. Roots are only detached here, not destroyed;
// UnloadScenesAndDestroyRoots destroys the game objects before it calls this.
void RuntimeSceneManager::UnloadLoadedScenes()
{
    // A separate pass, so that listeners are told while the scenes are still listed and their
    // managers still exist.
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        if (m_Scenes[i]->GetLoadState() == kSceneLoaded)
            GetGlobalCallbacks().onSceneUnloaded.Invoke(m_Scenes[i]->GetHandle());

    dynamic_array<RuntimeScene*> kept(kMemSceneManager);
    for (size_t i = 0; i < m_Scenes.size(); ++i)
    {
        RuntimeScene* scene = m_Scenes[i];
        if (scene->GetLoadState() == kSceneLoading)
        {
            kept.push_back(scene);
            continue;
        }
        if (scene->GetLoadState() == kSceneLoaded)
        {
            scene->DestroyLevelManagers();
            scene->ClearRoots();
        }
        scene->Release();
    }
    m_Scenes.assign(kept.begin(), kept.end());
    // With no active scene left, the next FinishSceneLoad makes its scene the active one.
    m_ActiveScene = nullptr;
}

void RuntimeSceneManager::UnloadLoadingScenes()
{
    for (size_t i = 0; i < m_LoadingScenes.size(); ++i)
    {
        RuntimeScene* scene = m_LoadingScenes[i];
        UnloadSceneContents(scene);
        // Drops only the scene list's reference; the loading list's own reference keeps the scene
        // valid until the release that follows.
        RemoveFromScenes(scene);
        scene->Release();  // the loading list's reference
    }
    m_LoadingScenes.clear();
}

void RuntimeSceneManager::PushActivatingScene(RuntimeScene* scene) { m_ActivationStack.push_back(scene); }

// Completes the scene on top of the activation stack, and does nothing when the stack is empty.
void RuntimeSceneManager::FinishSceneLoad(int loadMode)
{
    if (m_ActivationStack.empty())
        return;
    RuntimeScene* scene = m_ActivationStack.back();
    // Must precede SetActiveScene, which refuses a scene that is not in the loaded state.
    scene->SetLoadState(kSceneLoaded);
    scene->AddRef();  // kept while it is finished here
    for (size_t i = 0; i < m_LoadingScenes.size(); ++i)
        if (m_LoadingScenes[i] == scene)
        {
            m_LoadingScenes.erase(m_LoadingScenes.begin() + i);
            scene->Release();
            break;
        }
    m_ActivationStack.pop_back();
    // Holds when the earlier scenes were unloaded first. If a scene is still active, as when
    // loading additively, it stays active.
    if (m_ActiveScene == nullptr)
        // A scene that did not finish loading stays inactive.
        (void)SetActiveScene(scene);
    if (GetLoadingServices().sceneLoaded != nullptr)
        GetLoadingServices().sceneLoaded(scene->GetHandle(), loadMode);
    scene->Release();
}

void UnloadScenesAndDestroyRoots()
{
    const auto start = std::chrono::steady_clock::now();
    std::vector<Object*> gameObjects;
    Object::CollectObjectsOfType(TYPEOF(GameObject), gameObjects, true);
    const uint32_t kKeptForLoad = 1u << 15;
    // Ids are collected instead of pointers because destroying one object can delete others in
    // these lists. An id that no longer resolves gives null, which DestroyObjectChecked ignores.
    dynamic_array<int32_t> roots(kMemTempAlloc);
    dynamic_array<int32_t> others(kMemTempAlloc);
    for (Object* object : gameObjects)
    {
        // Persistent objects and those with this flag bit set survive the scene change.
        if (object->IsPersistent() || (object->GetFlagWord() & kKeptForLoad) != 0)
            continue;
        GameObject* go = static_cast<GameObject*>(object);
        Transform* transform = static_cast<Transform*>(go->QueryComponent(TYPEOF(Transform)));
        (transform == nullptr || transform->GetParent() == nullptr ? roots : others).push_back(go->GetInstanceID());
    }
    // Destroying a root takes its children along: look every id up again.
    for (size_t i = 0; i < roots.size(); ++i)
        DestroyObjectChecked(ResolveInstanceID(roots[i]));
    // Most children went with their roots; what remains are those whose root was skipped above,
    // such as an unflagged child under a flagged parent.
    for (size_t i = 0; i < others.size(); ++i)
        DestroyObjectChecked(ResolveInstanceID(others[i]));
    GetSceneManager().UnloadLoadedScenes();
    GetGlobalCallbacks().onAfterSceneUnload.Invoke();
    const float ms = std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (GetLoadingServices().unloadTimeReport != nullptr)
        GetLoadingServices().unloadTimeReport(ms);
    else
        LogPrintf("UnloadTime: %f ms\n", ms);
}

// --- The instance --------------------------------------------------------------------------------------

RuntimeSceneManager& GetSceneManager() { return *gSceneManager; }
// Null while no manager exists, for callers that may run outside its lifetime; GetSceneManager
// needs a live one.
RuntimeSceneManager* GetSceneManagerPtr() { return gSceneManager; }

void CreateSceneManager()
{
    if (gSceneManager != nullptr)
        return;
    // The pointer is set only after the constructor has returned, so the hooks still see no
    // manager while it is being built.
    gSceneManager = VELTO_NEW(RuntimeSceneManager, kMemSceneManager);
}

void DestroySceneManager()
{
    if (gSceneManager == nullptr)
        return;
    // Gone for the hooks before its destruction starts.
    RuntimeSceneManager* manager = gSceneManager;
    gSceneManager = nullptr;
    VELTO_DELETE(manager, kMemSceneManager);
}

// The hooks are plain functions that look the manager up when called, so this can run before the
// manager is created, and the hooks remain callable after it is destroyed.
void FillSceneManagerLayer(TransformServices& transform, ObjectServices& objects)
{
    transform.scene = TransformSceneHooks{&SceneForNewRoot, &ActiveScene, &AddRoot, &RemoveRoot};
    objects.gameObjectSceneHandle = &SceneHandleOfGameObject;
}

