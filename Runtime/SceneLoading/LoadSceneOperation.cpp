/*
 * Loads one scene in two stages. The loading thread reads the assets the scene needs and then the
 * scene's own objects, handing instance ids to the integration queues and the objects to be woken
 * to the awake queue. The main thread drains the integration queues in IntegrateStep, and
 * FinishOnMainThread then activates the scene according to the load mode and wakes the awake
 * queue's objects. Progress stops at 0.9 after the first stage and reaches 1 when activation is
 * over.
 */
#include "Runtime/SceneLoading/LoadSceneOperation.h"

#include "Runtime/Files/DataDamage.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Misc/GlobalCallbacks.h"

namespace
{
    const uint32_t kKeptForLoadHideFlag = 4;  // bit 15 of the object flag word

    CallbackArray<const SceneLoadTimes&, const char*> gSceneLoadTimingCallbacks;

    SceneRealtimeGI* GetRealtimeGI()
    {
        const LoadingServices& services = GetLoadingServices();
        return services.getRealtimeGI != nullptr ? services.getRealtimeGI() : nullptr;
    }

    // Classes whose scene objects are finished with the assets rather than woken with the scene.
    bool IsAssetClassFinishedEarly(const TypeRecord* type)
    {
        // Derived classes count too. These objects are loaded with the scene file but left out of
        // its awake list, so they reach the main thread through the object queue alone.
        return type->IsDerivedFrom(TYPEOF(Material)) || type->IsDerivedFrom(TYPEOF(Sprite)) || type->IsDerivedFrom(TYPEOF(AnimationClip)) ||
               type->IsDerivedFrom(TYPEOF(Texture)) || type->IsDerivedFrom(TYPEOF(AudioClip)) || type->IsDerivedFrom(TYPEOF(Mesh));
    }

    // Uses the installed service when there is one; otherwise it gathers the active game objects
    // itself. Instance ids are kept instead of pointers because a receiver may destroy objects
    // that are still to be visited.
    void SendToAllActiveGameObjects(const MessageDescriptor& message, MessageData& data)
    {
        if (GetLoadingServices().sendMessageToAllActiveGameObjects != nullptr)
        {
            GetLoadingServices().sendMessageToAllActiveGameObjects(message, data);
            return;
        }
        std::vector<Object*> gameObjects;
        Object::CollectObjectsOfType(TYPEOF(GameObject), gameObjects, true);
        dynamic_array<int32_t> ids(kMemTempAlloc);
        for (Object* object : gameObjects)
            if (static_cast<GameObject*>(object)->IsActiveInHierarchy())
                ids.push_back(object->GetInstanceID());
        // A receiver may destroy others: look each one up again.
        for (size_t i = 0; i < ids.size(); ++i)
            if (GameObject* go = dynamic_engine_cast<GameObject>(ResolveInstanceID(ids[i])))
                if (go->IsActiveInHierarchy())
                    go->SendEngineMessage(message, data);
    }
}

CallbackArray<const SceneLoadTimes&, const char*>& GetSceneLoadTimingCallbacks() { return gSceneLoadTimingCallbacks; }

LoadSceneOperation::LoadSceneOperation(MemLabelId label)
    : LoadOperation(label)
    , m_Scene(nullptr)
    , m_ScenePath(label)
    , m_AwakeQueue(nullptr)
    , m_LoadMode(kLoadSceneSingle)
    , m_AllowSceneActivation(true)
    , m_IntegrationDelayed(false)
    , m_MustCompleteNextFrame(false)
{
    // Without a persistence service the awake queue stays null, so later uses of it test for null
    // first.
    if (LoadingPersistence* persistence = GetLoadingServices().persistence)
        m_AwakeQueue = persistence->CreateAwakeQueue(label);
}

LoadSceneOperation::~LoadSceneOperation()
{
    if (m_Scene != nullptr)
        m_Scene->Release();
    if (m_AwakeQueue != nullptr && GetLoadingServices().persistence != nullptr)
        GetLoadingServices().persistence->DestroyAwakeQueue(m_AwakeQueue);
}

void LoadSceneOperation::SetScene(RuntimeScene* scene)
{
    // The new scene is referenced before the old one is released, so setting the same scene again
    // cannot drop its last reference in between.
    if (scene != nullptr)
        scene->AddRef();
    if (m_Scene != nullptr)
        m_Scene->Release();
    m_Scene = scene;
}

void LoadSceneOperation::ReportLoadTimes(float loadMs, float finishMs, float integrateMs, float totalMs)
{
    // Without a scene the times are reported with build index -1 and an empty name.
    SceneLoadTimes times = { m_Scene != nullptr ? m_Scene->GetBuildIndex() : -1, loadMs, finishMs, integrateMs, totalMs };
    gSceneLoadTimingCallbacks.Invoke(times, m_Scene != nullptr ? m_Scene->GetName().c_str() : "");
}

// --- Loading thread --------------------------------------------------------------------------------

void LoadSceneOperation::LoadOnPreloadThread()
{
    LoadingPersistence* persistence = GetLoadingServices().persistence;
    SceneRealtimeGI* gi = GetRealtimeGI();
    if (gi != nullptr)
        gi->SceneLoadBegan();
    if (persistence == nullptr || m_Scene == nullptr)
    {
        // Nothing can be read, but progress still moves to the value that a normal load reaches
        // here; FinishOnMainThread adds the last tenth.
        SetProgress(0.9f);
        return;
    }
    // The scenes loaded are those the build settings list: a listed scene whose file the data
    // lacks would load as an empty scene.
    if (!m_ScenePath.empty() && !IsFileCreated(m_ScenePath))
        NoteDamagedDataFile(PathToAbsolutePath(m_ScenePath).c_str(), "The scene's file is not in the player data, though the build settings list it");
    const core::string& sharedAssetsPath = m_Scene->GetSharedAssetsPath();
    // Each scene of the build is written with the file of the assets it uses: without it the scene
    // would load without them.
    if (!sharedAssetsPath.empty() && !IsFileCreated(sharedAssetsPath))
        NoteDamagedDataFile(PathToAbsolutePath(sharedAssetsPath).c_str(), "The scene's shared-assets file is not in the player data");

    // The assets the scene needs first.
    dynamic_array<int32_t> preload(kMemTempAlloc);
    if (!sharedAssetsPath.empty())
    {
        const int32_t preloadDataID = persistence->GetInstanceIDFromPathAndLocalID(sharedAssetsPath.c_str(), 1);
        Object* object = ResolveInstanceIDThreadSafe(preloadDataID, true);
        if (object == nullptr)
        {
            // An object handed out by the threaded load is empty until a batch load reads it: read
            // it first (it waits in the activation queue with the shared assets), then take it.
            LoadProgress readOnly;
            // This read gets a progress record of its own, so it is not reported to the
            // operation's progress field or to OnObjectLoaded.
            persistence->LoadObjects(&preloadDataID, 1, readOnly, false);
            object = persistence->LoadObjectThreaded(preloadDataID);
        }
        // An object that is missing or of another type leaves the preload list empty, and the
        // scene's own objects are loaded all the same.
        if (PreloadData* preloadData = dynamic_engine_cast<PreloadData>(object))
            for (size_t i = 0; i < preloadData->GetAssets().size(); ++i)
                preload.push_back(preloadData->GetAssets()[i].GetInstanceID());
    }

    const core::string error = persistence->GetLoadError(m_ScenePath.c_str());
    // The error is logged and the load goes on, so the operation still runs to its end.
    if (!error.empty())
        ErrorString(error.c_str());

    // The scene file's objects: all but global game managers are loaded; those of known classes
    // other than the early-finished asset classes are woken with the scene.
    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    dynamic_array<const TypeRecord*> types(kMemTempAlloc);
    dynamic_array<int64_t> loadList(kMemTempAlloc);
    dynamic_array<size_t> awakePositions(kMemTempAlloc);
    persistence->LockMain();
    persistence->ListObjectsInFile(m_ScenePath.c_str(), localIDs, types);
    persistence->UnlockMain();
    // Builds the load list and, beside it, the positions of the objects to wake. For a file
    // holding a global game manager, a GameObject, a Texture and a Transform, the load list gets
    // the last three and awakePositions gets 0 and 2. An object of unknown type is loaded but not
    // woken.
    for (size_t i = 0; i < localIDs.size(); ++i)
    {
        const TypeRecord* type = types[i];
        if (type != nullptr && type->IsDerivedFrom(TYPEOF(GlobalGameManager)))
            continue;
        // The position is taken before the push below, so it is the index this object is about to
        // get in loadList and therefore in instanceIDs.
        if (type != nullptr && !IsAssetClassFinishedEarly(type))
            awakePositions.push_back(loadList.size());
        loadList.push_back(localIDs[i]);
    }

    LoadProgress progress;
    progress.progress = &GetProgressField();
    progress.weight = 0.9f;
    // Both batches share this record, so the total covers both: 20 preloaded assets and 80 scene
    // objects make 100.
    progress.total = float(preload.size() + loadList.size());
    progress.callbacks.push_back(LoadProgress::Callback{ &LoadOperation::OnObjectLoaded, &GetIntegrationQueues() });

    if (!preload.empty())
        persistence->LoadObjects(preload.data(), preload.size(), progress, false);
    // The ids have been counted and loaded, so the temporary memory is given back before the scene
    // file is read.
    preload.clear_dealloc();

    persistence->SetSerializedFileLabel(m_ScenePath.c_str(), m_Scene->GetMemoryLabel());

    dynamic_array<int32_t> queued(kMemTempAlloc);
    if (!sharedAssetsPath.empty())
    {
        persistence->LockMain();
        // A shared-assets file that cannot be opened queues nothing; the scene loads without it.
        (void)persistence->LoadFile(sharedAssetsPath.c_str(), nullptr, nullptr, -1, 0, progress);
        persistence->UnlockMain();
        persistence->CollectQueuedInstanceIDs(queued);
        for (size_t i = 0; i < queued.size(); ++i)
            GetIntegrationQueues().PushObject(queued[i]);
    }

    persistence->LockMain();
    persistence->SetSerializedFileLabel(m_ScenePath.c_str(), m_Scene->GetMemoryLabel());
    // Runs parallel to loadList and starts at 0, which marks an entry that got no object.
    dynamic_array<int32_t> instanceIDs(loadList.size(), 0, kMemTempAlloc);
    if (!loadList.empty())
        // A scene file that cannot be opened was reported above; its ids stay 0 and are skipped.
        (void)persistence->LoadFile(m_ScenePath.c_str(), loadList.data(), instanceIDs.data(), int(loadList.size()), 1, progress);
    // Translates positions into instance ids and drops the zeros: positions 0 and 2 with instance
    // ids 12, 0 and 14 give the awake list 12, 14.
    dynamic_array<int32_t> awakeList(kMemTempAlloc);
    for (size_t i = 0; i < awakePositions.size(); ++i)
        if (instanceIDs[awakePositions[i]] != 0)
            awakeList.push_back(instanceIDs[awakePositions[i]]);
    if (m_AwakeQueue != nullptr)
        persistence->IntegrateObjects(awakeList.data(), awakeList.size(), *m_AwakeQueue);
    // Emptied before it is used again, so that the shared assets' ids pushed above are not pushed
    // twice.
    queued.clear();
    persistence->CollectQueuedInstanceIDs(queued);
    for (size_t i = 0; i < queued.size(); ++i)
        GetIntegrationQueues().PushObject(queued[i]);
    persistence->UnlockMain();

    if (gi != nullptr && GetLoadingServices().isRealtimeGIEnabled != nullptr && GetLoadingServices().isRealtimeGIEnabled())
        gi->RefreshSystems();

    // Streams are closed only after both files have been read, and a path marked as kept open is
    // left alone.
    if (!persistence->IsPathKeptOpen(m_ScenePath.c_str()))
        persistence->UnloadStream(m_ScenePath.c_str(), true);
    if (!sharedAssetsPath.empty() && !persistence->IsPathKeptOpen(sharedAssetsPath.c_str()))
        persistence->UnloadStream(sharedAssetsPath.c_str(), true);
    SetProgress(0.9f);
}

// --- Main thread -----------------------------------------------------------------------------------

Object* LoadSceneOperation::FindInFirstAwakeList(const TypeRecord* type)
{
    LoadingPersistence* persistence = GetLoadingServices().persistence;
    if (persistence == nullptr || m_AwakeQueue == nullptr || type == nullptr)
        return nullptr;
    // Looks through list 0 of the awake queue for an object of exactly this type; a derived type
    // does not match. The first match is returned, or null when there is none.
    dynamic_array<Object*> managers(kMemTempAlloc);
    persistence->GetAwakeQueueList(*m_AwakeQueue, 0, managers);
    for (size_t i = 0; i < managers.size(); ++i)
        if (managers[i] != nullptr && managers[i]->GetType() == type)
            return managers[i];
    return nullptr;
}

bool LoadSceneOperation::IntegrateStep(int milliseconds)
{
    // Answers true once the scene may be activated. While the queues still hold work, the steps
    // below are not reached.
    if (!IntegrateQueues(milliseconds))
        return false;
    // A loaded scene is activated one step after its last asset was finished.
    if (GetPreloadState() == kLoaded && !m_IntegrationDelayed)
    {
        // The flag makes the delay happen once: the first step that finds the queues drained in
        // the loaded state answers false, and the next one passes this test.
        m_IntegrationDelayed = true;
        return false;
    }
    if (SceneRealtimeGI* gi = GetRealtimeGI())
    {
        Object* lightingSettings = FindInFirstAwakeList(GetManagerTable().expectedTypes[kLightmapSettingsSlot]);
        // With lighting settings in the scene, the lighting integration decides when the step is
        // done and may ask for more steps; without them there is nothing to wait for.
        if (lightingSettings != nullptr)
            return gi->IntegrationStep(milliseconds, m_Scene != nullptr ? m_Scene->GetHandle() : 0, lightingSettings, m_LoadMode);
    }
    return true;
}

void LoadSceneOperation::AwakeSceneObjects(bool installLevelManagers)
{
    // Needs a scene, since m_Scene is dereferenced unchecked. The level managers are collected,
    // and for a single load installed, before any object is woken, so that objects waking up find
    // the managers in place.
    LoadingPersistence* persistence = GetLoadingServices().persistence;
    if (persistence != nullptr && m_AwakeQueue != nullptr)
        persistence->RegisterObjectTypes(*m_AwakeQueue);
    RuntimeScene::CollectLevelManagers(*m_Scene, m_AwakeQueue);
    if (installLevelManagers)
        RuntimeScene::InstallLevelManagers(*m_Scene);
    if (persistence == nullptr || m_AwakeQueue == nullptr)
        return;
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.onBeforeSceneAwake.Invoke(m_Scene->GetHandle(), *m_AwakeQueue, m_LoadMode);
    persistence->AwakeFromLoadAll(*m_AwakeQueue);
    callbacks.onAfterSceneAwake.Invoke(m_Scene->GetHandle(), *m_AwakeQueue, m_LoadMode);
}

void LoadSceneOperation::ActivateSingle()
{
    // Replaces the open scenes with the loaded one. The order matters: kept objects are marked
    // before the unloading, unmarked after it, and the new scene's objects are woken only once the
    // old scenes are gone.
    const LoadingServices& services = GetLoadingServices();
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    if (services.keyboardLostFocus != nullptr)
        services.keyboardLostFocus();

    // Everything the DontDestroyOnLoad roots keep alive through strong references (their
    // hierarchies, and whatever their components hold on to) survives the unloading.
    dynamic_array<Transform*> keptRoots(kMemTempAlloc);
    GetSceneManager().GetDontDestroyOnLoadScene().GetRoots(keptRoots);
    // A set of instance ids, so an object reached from several roots is handled once.
    std::set<int32_t> reachable;
    for (size_t i = 0; i < keptRoots.size(); ++i)
        if (GameObject* go = keptRoots[i]->GetGameObjectPtr())
            CollectReferencedObjects(*go, reachable);
    dynamic_array<int32_t> marked(kMemTempAlloc);
    for (int32_t id : reachable)
    {
        Object* object = ResolveInstanceID(id);
        // An object that already carries the flag is not added to the marked list, so the loop
        // after the unloading clears the flag only where it was set here.
        if (object == nullptr || (object->GetHideFlags() & kKeptForLoadHideFlag) != 0)
            continue;
        // The qualified call runs Object's own SetHideFlags and bypasses any override in a derived
        // class, so just the flag word is meant to change.
        object->Object::SetHideFlags(object->GetHideFlags() | kKeptForLoadHideFlag);
        marked.push_back(object->GetInstanceID());
    }

    callbacks.onLoadingStateChanged.Invoke(true);
    if (services.audioSceneChange != nullptr)
        services.audioSceneChange();

    UnloadScenesAndDestroyRoots();

    // Each id is resolved again because an object may have been destroyed during the unloading;
    // those that are gone are skipped.
    for (size_t i = 0; i < marked.size(); ++i)
        if (Object* object = ResolveInstanceID(marked[i]))
            object->Object::SetHideFlags(object->GetHideFlags() & ~int(kKeptForLoadHideFlag));

    AwakeSceneObjects(true);

    // The clean-up after a single load.
    callbacks.onBeforeSceneUnload.Invoke();
    if (services.afterSceneLoadCleanup != nullptr)
        services.afterSceneLoadCleanup();
    if (IsManagerInSlot(kDelayedCallManagerSlot))
        static_cast<DelayedCallManager*>(GetManagerInSlot(kDelayedCallManagerSlot))->Update(kAfterSceneLoad);

    callbacks.onLoadingStateChanged.Invoke(true);
    // The first scene sends no level-loaded message; for the other modes that come here, the
    // message carries the scene's build index as an int.
    if (m_LoadMode != kLoadSceneFirst)
    {
        MessageData data;
        data.SetData(m_Scene->GetBuildIndex(), TYPEOF_BUILTIN(int));
        SendToAllActiveGameObjects(kOnLevelWasLoadedMessage, data);
    }
    callbacks.onSingleSceneLoaded.Invoke();
    if (services.markFirstFrame != nullptr)
        services.markFirstFrame();
}

void LoadSceneOperation::ActivateAdditive()
{
    // Nothing is unloaded, and the new scene's level managers are collected but not installed, so
    // those of the scenes already open stay in use.
    AwakeSceneObjects(false);
    GetGlobalCallbacks().onLoadingStateChanged.Invoke(true);
}

void LoadSceneOperation::FinishOnMainThread()
{
    // An operation without a scene has nothing to activate, yet it must still give up its queues
    // and reach progress 1 to count as complete.
    if (m_Scene == nullptr)
    {
        FreeQueues();
        SetProgress(1.0f);
        return;
    }
    RuntimeSceneManager& manager = GetSceneManager();
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    const LoadingServices& services = GetLoadingServices();

    // The scene is registered as activating before any callback or awake call runs, so that code
    // called from them can already find it with the manager.
    manager.PushActivatingScene(m_Scene);
    FreeQueues();
    callbacks.onLoadingStateChanged.Invoke(true);

    switch (m_LoadMode)
    {
        case kLoadSceneSingle:
            ActivateSingle();
            break;
        // The first scene is activated like a single load, and afterwards the physics manager, if
        // there is one, gets its own awake call.
        case kLoadSceneFirst:
            ActivateSingle();
            callbacks.onLoadingStateChanged.Invoke(true);
            if (GameManager* physics = GetManagerInSlot(kPhysicsManagerSlot))
                physics->AwakeAfterLoad(kDefaultAwakeFromLoad);
            break;
        case kLoadSceneAdditive:
        case kOpenSceneAdditiveEditor:
            ActivateAdditive();
            break;
        // A mode not listed above activates nothing here but still goes through the steps after
        // the switch.
        default:
            break;
    }
    callbacks.onLoadingStateChanged.Invoke(true);

    const bool lightmapsApply = m_LoadMode == kLoadSceneSingle || m_LoadMode == kLoadSceneFirst || m_LoadMode == kLoadSceneAdditive ||
                                m_LoadMode == kOpenSceneAdditiveEditor;
    // Reads the awake queue, so it must run before the queue is cleared further down.
    if (lightmapsApply && services.applySceneLightmaps != nullptr && m_AwakeQueue != nullptr)
        services.applySceneLightmaps(*m_AwakeQueue, m_LoadMode);
    if (SceneRealtimeGI* gi = GetRealtimeGI())
        gi->SceneLoaded(m_Scene->GetHandle(), m_LoadMode);

    manager.FinishSceneLoad(m_LoadMode);

    // These initializers run after FinishSceneLoad, so they see the scene load as finished by the
    // manager.
    if ((m_LoadMode == kLoadSceneFirst || m_LoadMode == kOpenSceneEditorPlayMode) && services.runAfterSceneLoadInitializers != nullptr)
        services.runAfterSceneLoadInitializers();

    // Cleared this late because the awake callbacks and the lightmap step were handed the same
    // queue.
    if (m_AwakeQueue != nullptr && GetLoadingServices().persistence != nullptr)
        GetLoadingServices().persistence->ClearAwakeQueue(*m_AwakeQueue);
    FreeQueues();
    // Set last, so anyone who sees progress 1 can rely on the activation steps above having run.
    SetProgress(1.0f);
}
