#pragma once
// The scenes of the running player: the scenes loaded from the build's scene list, the scenes still
// loading, the active scene (the one new root objects go to) and the scene "DontDestroyOnLoad" that
// survives every single-scene load. Each scene keeps its root transforms and its four level managers.
// Main thread only; the loading thread reads a scene's shared-assets path and label, which never
// change after its load is queued.
#include <cstdint>

#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/ThreadSharedObject.h"
#include "Runtime/Utilities/dynamic_array.h"

class AwakeFromLoadQueue;
class LoadSceneOperation;

enum SceneLoadState
{
    kSceneNotLoaded = 0,
    kSceneLoading = 1,
    kSceneLoaded = 2,
    kSceneUnloading = 3,
};

// Load modes of a scene load.
enum SceneLoadMode
{
    kLoadSceneSingle = 0,
    kLoadSceneAdditive = 1,
    kLoadSceneFirst = 2,
    kOpenSceneEditor = 3,
    kOpenSceneEditorPlayMode = 4,
    kOpenSceneAdditiveEditor = 5,
};

enum { kLevelManagerCount = 4, kFirstLevelManagerSlot = kOcclusionCullingSettingsSlot };

class RuntimeScene : public ThreadSharedObject<RuntimeScene>
{
public:
    // Created with one reference and a fresh handle. The record is allocated and freed under label.
    static RuntimeScene* Create(MemLabelId label, const core::string& path, const core::string& sharedAssetsPath, int buildIndex);
    RuntimeScene(MemLabelId label, const core::string& path, const core::string& sharedAssetsPath, int buildIndex);
    ~RuntimeScene();

    int GetHandle() const { return m_Handle; }
    const core::string& GetPath() const { return m_Path; }
    const core::string& GetName() const { return m_Name; }
    const core::string& GetSharedAssetsPath() const { return m_SharedAssetsPath; }
    const uint8_t* GetGUID() const { return m_GUID; }
    int GetBuildIndex() const { return m_BuildIndex; }
    int GetLoadState() const { return m_LoadState; }
    void SetLoadState(int state) { m_LoadState = state; }
    bool IsLoaded() const { return m_LoadState == kSceneLoaded; }

    // --- Root transforms -----------------------------------------------------------------------
    // Appends the transform unless it is in a root list already, points it at this scene and raises
    // the root-entered event with its game object.
    void AddRootTransform(Transform& transform);
    // Unlinks the transform from the list it is in and clears its scene.
    static void RemoveRootTransform(Transform& transform);
    size_t GetRootCount() const;
    Transform* GetFirstRoot() const;
    // The roots in list order.
    void GetRoots(dynamic_array<Transform*>& out) const;
    // Unlinks every root (the transforms stay).
    void ClearRoots();
    // Moves every root to the end of the destination's list.
    void MoveRootsTo(RuntimeScene& destination);

    // --- Level managers ------------------------------------------------------------------------
    int32_t GetLevelManagerID(int index) const { return m_LevelManagers[index]; }
    void SetLevelManagerID(int index, int32_t id) { m_LevelManagers[index] = id; }
    // The scene's level manager of slot 24 to 27, resolved from its id; null when it does not resolve.
    GameManager* GetLevelManager(int slot) const;
    // Finds the scene's level managers among the game managers of the awake queue (null: an empty
    // queue) and produces a default one for each class that has none.
    static void CollectLevelManagers(RuntimeScene& scene, AwakeFromLoadQueue* queue);
    // Puts every level manager that resolves into its slot of the manager table.
    static void InstallLevelManagers(RuntimeScene& scene);
    // Destroys the four level managers and clears their ids.
    void DestroyLevelManagers();

private:
    int32_t m_Handle;
    core::string m_Path;
    core::string m_Name;
    core::string m_SharedAssetsPath;
    uint8_t m_GUID[16];
    int32_t m_BuildIndex;
    int32_t m_LoadState;
    int32_t m_LevelManagers[kLevelManagerCount];
    Transform::SceneRootLink m_Roots;  // circular list head
};

class RuntimeSceneManager
{
public:
    RuntimeSceneManager();
    virtual ~RuntimeSceneManager();
    RuntimeSceneManager(const RuntimeSceneManager&) = delete;
    RuntimeSceneManager& operator=(const RuntimeSceneManager&) = delete;

    // The scene of scenes with that handle, the DontDestroyOnLoad scene for its handle, else null.
    virtual RuntimeScene* GetSceneByHandle(int handle);
    // Moves the source's roots into the destination, then unloads the (now empty) source.
    virtual void MergeSceneInto(RuntimeScene* source, RuntimeScene* destination);

    // Resolves a scene by name (build index -1) or build index and queues its load; logs and answers
    // null when the build settings do not have it. The caller owns one reference to the operation.
    [[nodiscard]] LoadSceneOperation* LoadSceneAsyncByNameOrIndex(const core::string& name, int buildIndex, bool additive, bool mustCompleteNextFrame);
    // Creates the scene record and its operation and queues it (an unused-asset unload follows single
    // loads). The caller owns one reference to the operation; outScene (when given) gets the scene.
    [[nodiscard]] LoadSceneOperation* LoadSceneAsync(const core::string& path, const core::string& sceneFilePath, const core::string& sharedAssetsPath,
                                                     const uint8_t* guid, int buildIndex, int loadMode, bool mustCompleteNextFrame,
                                                     RuntimeScene** outScene = nullptr);
    // LoadSceneAsync that must complete, then waits for every pending operation.
    [[nodiscard]] RuntimeScene* LoadScene(const core::string& path, const core::string& sceneFilePath, const core::string& sharedAssetsPath,
                                          const uint8_t* guid, int buildIndex, int loadMode);

    // The active scene; during an activation without one, the scene being activated; else null.
    RuntimeScene* GetActiveScene() const;
    // Only a loaded scene that is not active already; installs its level managers and raises the
    // active-scene change. Answers whether the active scene changed.
    [[nodiscard]] bool SetActiveScene(RuntimeScene* scene);
    // The scenes whose state is not "not loaded".
    void GetLoadedScenes(dynamic_array<RuntimeScene*>& out) const;
    size_t GetSceneCount() const { return m_Scenes.size(); }
    RuntimeScene* GetSceneAt(size_t index) const { return m_Scenes[index]; }
    size_t GetLoadingSceneCount() const { return m_LoadingScenes.size(); }
    RuntimeScene& GetDontDestroyOnLoadScene() { return *m_DontDestroyOnLoadScene; }

    // Moves a root game object (or the game object of a component) into the DontDestroyOnLoad scene.
    [[nodiscard]] bool DontDestroyOnLoad(Object* object);
    [[nodiscard]] bool UnloadScene(RuntimeScene* scene);
    // The untitled scene of start-up: loaded, with default level managers, active.
    RuntimeScene* CreateEmptySceneAndActivate();
    // The scene part of a single load's unloading: loaded scenes lose their level managers and roots
    // and leave; loading scenes stay; no scene is active afterwards.
    void UnloadLoadedScenes();
    // Player quit: removes every scene still loading.
    void UnloadLoadingScenes();

    // --- Activation of a loaded scene ------------------------------------------------------------
    void PushActivatingScene(RuntimeScene* scene);
    RuntimeScene* GetActivatingScene() const { return m_ActivationStack.empty() ? nullptr : m_ActivationStack.back(); }
    // The scene on top of the activation stack becomes loaded, leaves the loading list and the stack,
    // becomes active when none is, and the scripts are told.
    void FinishSceneLoad(int loadMode);
    // The scene a transform that becomes a root joins: the scene being activated, else the active one.
    RuntimeScene* GetSceneForNewRoot() const;

private:
    void UnloadSceneContents(RuntimeScene* scene);
    void RemoveFromScenes(RuntimeScene* scene);

    dynamic_array<RuntimeScene*> m_Scenes;
    dynamic_array<RuntimeScene*> m_LoadingScenes;
    RuntimeScene* m_ActiveScene;
    dynamic_array<RuntimeScene*> m_ActivationStack;
    RuntimeScene* m_DontDestroyOnLoadScene;
};

// Created by the runtime initialisation pass and destroyed by the cleanup pass.
RuntimeSceneManager& GetSceneManager();
RuntimeSceneManager* GetSceneManagerPtr();
void CreateSceneManager();
void DestroySceneManager();

// What the scene manager answers the layers below, filled once by the scene-loading layer's
// installer (SceneLoadingLayer.cpp): the transforms' scene hooks (the scene for a new root, the
// active scene, linking and unlinking a root) and a game object's scene handle. Each reaches the
// scene manager of the moment; while none exists each answers as the empty member does (no scene,
// roots neither linked nor unlinked, handle -1).
struct TransformServices;
struct ObjectServices;
void FillSceneManagerLayer(TransformServices& transform, ObjectServices& objects);

// The files of a scene given by name (build index -1) or build index: its path, its player data file
// and its shared-assets file ("sharedassets%d.assets"). False when the build settings lack it.
bool GetSceneLoadPaths(const char* name, int buildIndex, core::string& path, core::string& sceneFilePath,
                       core::string& sharedAssetsPath, int& outBuildIndex);

// The player's unloading of a single load: destroys every game object that is neither persistent nor
// kept for the load (hide flag bit 15), roots first, then drops the loaded scenes.
void UnloadScenesAndDestroyRoots();
// Destroys an object through the player's destruction when installed.
void DestroyObjectChecked(Object* object);
