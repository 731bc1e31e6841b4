#pragma once
// What the load operations and the scene manager need from the layers and modules above them and
// beside them: the persistent manager's loading entry points and its awake-from-load queue, the build
// settings' scene lists, the scripting runtime, the texture upload, the player's object services and a
// few modules. Each provider fills its members once at start-up (copy the current record, set the
// members, install it). Without a provider the loading code carries on without that service, as each
// entry says.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Serialize/Persistent/LoadProgress.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;
class AwakeFromLoadQueue;
namespace managed { class Object; }
typedef managed::Object* ScriptingObjectPtr;
struct BuildSettingsScenes;
class GenericSlowGarbageCollector;
struct TypeRecord;
struct MessageDescriptor;
struct MessageData;

// The persistent manager's loading entry points as the load operations use them, and the
// awake-from-load queue that scene activation fills and wakes.
class LoadingPersistence
{
public:
    virtual ~LoadingPersistence() = default;

    // Loading thread: reads the objects of the ids into the activation queue (sorted by file and
    // local id when asked), advancing the progress and calling its callbacks for each loaded object.
    virtual void LoadObjects(const int32_t* instanceIDs, size_t count, LoadProgress& progress, bool sort) = 0;
    // Loading thread: reads the listed local ids of a file (count -1: every object of it). With flag
    // bit 0 the objects get one contiguous block of instance ids and are not persistent; the ids
    // are written to instanceIDs (when given). The caller holds the main lock. False when the file
    // cannot be opened.
    [[nodiscard]] virtual bool LoadFile(const char* path, const int64_t* localIDs, int32_t* instanceIDs, int count, int flags,
                                        LoadProgress& progress) = 0;
    // The instance id of every object waiting in the activation queue, list by list in awake order.
    virtual void CollectQueuedInstanceIDs(dynamic_array<int32_t>& out) = 0;
    // Moves the listed objects from the activation queue into an awake queue (not registered yet).
    virtual void IntegrateObjects(const int32_t* instanceIDs, size_t count, AwakeFromLoadQueue& queue) = 0;

    // Main thread, time-sliced integration: a non-blocking attempt on the integration lock, and the
    // registration and wake of one read object, which releases that lock.
    [[nodiscard]] virtual bool TryLockIntegration() = 0;
    virtual void IntegrateObjectAndUnlock(int32_t instanceID) = 0;

    // Files.
    virtual void UnloadUnusedSerializedFiles() = 0;
    virtual int32_t GetInstanceIDFromPathAndLocalID(const char* path, int64_t localID) = 0;
    virtual Object* LoadObjectThreaded(int32_t instanceID) = 0;
    // The message for the last failure to open the file; empty when it opened.
    virtual core::string GetLoadError(const char* path) = 0;
    virtual void LockMain() = 0;
    virtual void UnlockMain() = 0;
    // Every object of the file as (local id, type record or null), in ascending local-id order.
    virtual void ListObjectsInFile(const char* path, dynamic_array<int64_t>& localIDs, dynamic_array<const TypeRecord*>& types) = 0;
    // Opens the file when needed and writes the label into its second label word.
    virtual void SetSerializedFileLabel(const char* path, MemLabelId label) = 0;
    virtual void UnloadStream(const char* path, bool freeDestroyedList) = 0;
    virtual bool IsPathKeptOpen(const char* path) = 0;

    // The awake-from-load queue: 18 lists by awake priority.
    virtual AwakeFromLoadQueue* CreateAwakeQueue(MemLabelId label) = 0;
    virtual void DestroyAwakeQueue(AwakeFromLoadQueue* queue) = 0;
    virtual void ClearAwakeQueue(AwakeFromLoadQueue& queue) = 0;
    virtual void RegisterObjectTypes(AwakeFromLoadQueue& queue) = 0;
    virtual void AwakeFromLoadAll(AwakeFromLoadQueue& queue) = 0;
    // The objects of one list, in list order.
    virtual void GetAwakeQueueList(AwakeFromLoadQueue& queue, int listIndex, dynamic_array<Object*>& out) = 0;
};

// The realtime global-illumination manager, when its module is present.
class SceneRealtimeGI
{
public:
    virtual ~SceneRealtimeGI() = default;
    virtual void SceneLoadBegan() = 0;
    // Re-registers its systems and resets its cached indices.
    virtual void RefreshSystems() = 0;
    // The time-sliced step of a loading scene; true when finished.
    virtual bool IntegrationStep(int milliseconds, int sceneHandle, Object* lightingSettings, int loadMode) = 0;
    virtual void SceneLoaded(int sceneHandle, int loadMode) = 0;
};

struct LoadingServices
{
    // --- Persistent manager (InstallSceneLoadingLayer) ----------------------------------
    // Null: nothing can be loaded; loads finish without objects.
    // Filled by VeltoSceneLoading.
    LoadingPersistence* persistence = nullptr;

    // --- Build settings ------------------------------------------------------------------------
    // The scene lists of the build settings manager of the moment (owned by it), null while there is
    // none. Null member: no scene can be found by name or build index.
    // Filled by VeltoSettings.
    const BuildSettingsScenes* (*getBuildSettingsScenes)() = nullptr;

    // --- Scripting runtime ---------------------------------------------------------------------
    // Filled by VeltoScripting.
    void* (*getRootDomain)() = nullptr;
    // Filled by VeltoScripting.
    void* (*threadAttach)(void* domain) = nullptr;   // the attached thread's handle
    // Filled by VeltoScripting.
    void (*threadDetach)(void* thread) = nullptr;
    // Invokes "InvokeCompletionEvent" on an operation's managed wrapper (the operation releases the
    // wrapper's handle afterwards). Null: no event.
    // Filled by VeltoAssets.
    void (*invokeCompletionEvent)(ScriptingObjectPtr wrapper) = nullptr;
    // Filled by VeltoScriptingClasses.
    void (*sceneLoaded)(int sceneHandle, int loadMode) = nullptr;        // "Internal_SceneLoaded"
    // Filled by VeltoScriptingClasses.
    void (*sceneUnloaded)(int sceneHandle) = nullptr;                    // "Internal_SceneUnloaded"
    // Filled by VeltoScriptingClasses.
    void (*activeSceneChanged)(int previousHandle, int newHandle) = nullptr;  // "Internal_ActiveSceneChanged"

    // --- Texture upload ------------------------------------------------------------------------
    // Filled by VeltoTextures.
    void (*runAsyncUploadStep)() = nullptr;
    // For a texture whose pixels went to the asynchronous upload: its fence and the value at
    // hand-over (non-zero); false for anything else.
    // Filled by VeltoTextures.
    bool (*getUploadFence)(Object* object, const std::atomic<uint64_t>** fence, uint64_t* value) = nullptr;

    // --- Memory (InstallSceneLoadingLayer) -------------------------------------------
    // The frame maintenance of the calling thread's temporary allocator; the loading thread runs it
    // after every wake. Null: skipped.
    // Filled by VeltoSceneLoading.
    void (*threadTempAllocatorFrameMaintenance)() = nullptr;

    // --- Player --------------------------------------------------------------------------------
    // The unused-asset collection on the main thread (flag of the operation).
    // Filled by VeltoAssets.
    void (*collectUnusedAssets)(int flag) = nullptr;
    // Marks an instance id as used for the running unused-asset collection.
    // Filled by VeltoAssets.
    void (*markInstanceIDUsed)(int32_t instanceID, GenericSlowGarbageCollector& collector) = nullptr;
    // Destroys a component or game object with the engine's rules. Without it a game object and its
    // components are deleted plainly.
    // Filled by VeltoComponentRules.
    void (*destroyObject)(Object* object) = nullptr;
    // Sends an engine message to every game object active in the hierarchy. Without it the message
    // goes to the active game objects found in the object table.
    // Filled by VeltoComponentRules.
    void (*sendMessageToAllActiveGameObjects)(const MessageDescriptor& message, MessageData& data) = nullptr;
    // The player's part of the clean-up after a single load: graphics state reset, the physics
    // manager's after-load hook, quality settings re-applied.
    // Filled by VeltoPlayer.
    void (*afterSceneLoadCleanup)() = nullptr;
    // The time manager: the next frame counts as the first.
    // Filled by VeltoPlayerLoop.
    void (*markFirstFrame)() = nullptr;
    // True while the player's clock advances a fixed time per frame: the main thread's loading work
    // then goes by whole operations instead of by the wall clock, so a load takes the same frames on
    // any machine. Null: the wall clock.
    // Filled by VeltoPlayerLoop.
    bool (*isFrameTimeFixed)() = nullptr;
    // The managed methods registered for after the scene load.
    // Filled by VeltoRuntimeInitialize.
    void (*runAfterSceneLoadInitializers)() = nullptr;
    // "UnloadTime: %f ms" goes through this when set (else the log).
    // Empty in the player: the player reports the unload time in the log.
    void (*unloadTimeReport)(float milliseconds) = nullptr;

    // --- Modules -------------------------------------------------------------------------------
    // Filled by VeltoAppShell.
    void (*keyboardLostFocus)() = nullptr;
    // Filled by VeltoAudio.
    void (*audioSceneChange)() = nullptr;                 // null when there is no audio module
    // Lighting settings: single and first-scene loads apply the new scene's lightmaps, additive loads
    // append the loaded scene's.
    // Filled by VeltoLighting.
    void (*applySceneLightmaps)(AwakeFromLoadQueue& queue, int loadMode) = nullptr;
    // Filled by VeltoGI.
    bool (*isRealtimeGIEnabled)() = nullptr;
    // Filled by VeltoGI.
    SceneRealtimeGI* (*getRealtimeGI)() = nullptr;        // null, or answering null, without the module
};

const LoadingServices& GetLoadingServices();
// Replaces the whole record.
void InstallLoadingServices(const LoadingServices& services);
// Back to the defaults (all null).
void ResetLoadingServices();
