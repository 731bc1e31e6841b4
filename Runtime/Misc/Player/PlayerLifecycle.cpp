/*
 * Carries out pause, focus, quit and teardown through optional function pointers in the
 * PlayerServices record, engine messages and global callbacks. PlayerCleanup drives the end:
 * PrepareApplicationQuit settles whether the quit goes ahead, CleanupEngine then destroys the
 * objects and releases what modules own, and the engine services go last. Pause and focus are kept
 * in two file-level variables. FillPlayerLayer hands the scene loader and the player loop the
 * steps they run from here.
 */
#include "Runtime/Misc/Player/PlayerLifecycle.h"

#include <vector>

#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ComponentRules/BatchDelete.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/Player/PlayerServices.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/Core/ObjectPersistence.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Runtime/Utilities/ModuleRegistry.h"

namespace
{
    enum : int
    {
        kCursorSuspendedByPause = 1,
        kCursorSuspendedByFocus = 4,
        kHideFlagDontSave = 4,
    };

    PlayerPauseState s_PlayerPauseState = kPlayerRunning;
    // Starts false, so the first report of focus counts as a change and is sent to the game
    // objects.
    bool s_PlayerHasFocus = false;

    bool IsBuildSettingsLoaded() { return GetBuildSettingsPtr() != nullptr; }

    void ChangeCursorLockSuspension(int reason, bool add)
    {
        if (void (*change)(int, bool) = GetPlayerServices().changeCursorLockSuspension)
            change(reason, add);
    }

    void Call(void (*function)())
    {
        if (function != nullptr)
            function();
    }

    // A null value sends the message without data, as the quit message does.
    void SendToAllActiveGameObjects(const MessageDescriptor& message, bool* value)
    {
        MessageData data;
        if (value != nullptr)
            data.SetData(*value, TYPEOF_BUILTIN(bool));
        SendEngineMessageToAllActiveGameObjects(message, data);
    }

    // An object without a transform has no parent to take it along, so it counts as a root.
    bool IsRootOrWithoutTransform(const GameObject& gameObject)
    {
        const Transform* transform = static_cast<const Transform*>(gameObject.QueryComponent(TYPEOF(Transform)));
        return transform == nullptr || transform->GetParent() == nullptr;
    }

    // IDs instead of pointers: destroying one object can take others with it, and looking up a
    // stale ID gives null where a stored pointer would dangle.
    std::vector<int32_t> LiveInstanceIDs(const TypeRecord* type)
    {
        std::vector<int32_t> ids;
        Object::CollectInstanceIDsOfType(type, ids, true);
        return ids;
    }

    bool IsGameManager(const Object& object) { return object.Is(TYPEOF(GameManager)); }

    // A game object goes with its components, last to first (its transform, the first, last), and
    // then itself: a component's clean-up may still reach its object and the object's transform, so
    // none of them may be gone before it.
    void DeleteGameObjectWithComponents(GameObject& gameObject)
    {
        // Counts down without the unsigned index passing below zero in the body: three components
        // give 2, 1, 0. Lower indices also stay valid if a deletion shortens the list.
        for (size_t i = gameObject.GetComponentCount(); i-- > 0;)
            if (Component* component = gameObject.GetComponentPtrAtIndex(i))
                DeleteEngineObject(component);
        DeleteEngineObject(&gameObject);
    }

    // Deletes every live object the filter accepts. A component on a game object goes with that
    // object (when the filter accepts the object).
    template<class Filter>
    void DeleteLiveObjects(Filter accept)
    {
        // The list is taken once, so objects created by a clean-up during the loop are left for a
        // later pass.
        for (int32_t id : LiveInstanceIDs(TYPEOF(Object)))
        {
            Object* object = FindRegisteredObject(id);
            if (object == nullptr || !accept(*object))
                continue;
            if (object->Is(TYPEOF(GameObject)))
                DeleteGameObjectWithComponents(*static_cast<GameObject*>(object));
            else if (!object->Is(TYPEOF(Component)) || static_cast<Component*>(object)->GetGameObjectPtr() == nullptr)
                DeleteEngineObject(object);
        }
    }
}

// The services are told before the new state is stored, so one that calls GetPlayerPauseState
// meanwhile still reads the old state; the onPauseChanged callbacks run after the store and read
// the new one.
void SetPlayerPauseState(PlayerPauseState state, bool notify)
{
    if (state == s_PlayerPauseState || !IsBuildSettingsLoaded())
        return;
    const bool paused = state != kPlayerRunning;
    const PlayerServices& services = GetPlayerServices();
    if (services.setAudioPaused != nullptr)
        services.setAudioPaused(paused);
    if (services.setPlayablesPaused != nullptr)
        services.setPlayablesPaused(paused);
    if (TimeManager* time = GetTimeManagerPtr())
        time->ResetDeltaAfterPause();
    if (state == kPlayerPaused)
    {
        if (services.releaseCursor != nullptr)
            services.releaseCursor(false);
        ChangeCursorLockSuspension(kCursorSuspendedByPause, true);
    }
    s_PlayerPauseState = state;
    if (notify)
        GetGlobalCallbacks().onPauseChanged.Invoke(state == kPlayerPaused);
}

PlayerPauseState GetPlayerPauseState() { return s_PlayerPauseState; }

void SetPlayerFocus(bool focused)
{
    ChangeCursorLockSuspension(kCursorSuspendedByFocus, !focused);
    // A report that arrives before the build settings are loaded is not stored. If focus is gained
    // that early, the value stays false, and repeating the report after loading still sends the
    // message.
    if (!IsBuildSettingsLoaded() || focused == s_PlayerHasFocus)
        return;
    s_PlayerHasFocus = focused;
    SendToAllActiveGameObjects(kOnApplicationFocusMessage, &focused);
}

void SendApplicationPauseMessage(bool paused) { SendToAllActiveGameObjects(kOnApplicationPauseMessage, &paused); }

void HandleLowMemory()
{
    GetGlobalCallbacks().onLowMemory.Invoke();
    Call(GetPlayerServices().callLowMemory);
}

bool PrepareApplicationQuit(bool forced)
{
    // Without player settings there is nobody to ask, so the quit is granted with no message sent
    // and none of the steps below run.
    if (GetManagerInSlot(kPlayerSettingsSlot) == nullptr)
        return true;
    InputManager* input = GetInputManagerPtr();
    if (input != nullptr)
        input->RequestQuitAndStop();
    // Sent after the request is set and before the flags are read again below, so a handler that
    // cancels the request stops an unforced quit.
    SendToAllActiveGameObjects(kOnApplicationQuitMessage, nullptr);

    const PlayerServices& services = GetPlayerServices();
    const bool wantsToQuit = services.applicationWantsToQuit == nullptr || services.applicationWantsToQuit();
    // A refusal clears the request only when the quit is not forced; a forced one leaves it
    // standing.
    if (!wantsToQuit && !forced && input != nullptr)
        input->CancelQuitAndStop();
    // With an input manager its flags decide, without one the managed answer does. Unforced and
    // refused: the request has just been cancelled, both flags read false and the function returns
    // false. Forced: the result is not consulted.
    const bool stillRequested = input != nullptr ? (input->IsQuitRequested() || input->IsStopRequested()) : wantsToQuit;
    if (!forced && !stillRequested)
        return false;

    // From here on the quit is final: no later step can return false.
    Call(services.applicationQuit);
    Call(services.stopAudio);
    for (int slot : {int(kNetworkManagerSlot), int(kMasterServerInterfaceSlot)})
        if (GameManager* manager = GetManagerInSlot(slot))
            manager->NetworkOnApplicationQuit();
    // The cursor is shown, released and unlocked, and the pause suspension added, so that no lock
    // requested by the game holds it during the teardown.
    if (services.setCursorVisible != nullptr)
        services.setCursorVisible(true);
    if (services.releaseCursor != nullptr)
        services.releaseCursor(false);
    if (services.setRequestedCursorLock != nullptr)
        services.setRequestedCursorLock(0);
    ChangeCursorLockSuspension(kCursorSuspendedByPause, true);
    // Must come before the objects are destroyed: DestroyAllObjectsAtShutdown relies on the
    // loading thread having stopped.
    Call(services.stopPreloadManager);
    Call(services.releaseSceneRecords);
    return true;
}

bool PlayerCleanup(bool forced)
{
    // Set directly: shutting down is not a pause the services hear about.
    s_PlayerPauseState = kPlayerPaused;
    if (!PrepareApplicationQuit(forced))
    {
        s_PlayerPauseState = kPlayerRunning;
        return false;
    }
    GetGlobalCallbacks().onPlayerShutdown.Invoke();
    const PlayerServices& services = GetPlayerServices();
    // Written after the quit handlers and shutdown callbacks have run, so preferences they set are
    // still included, and before the teardown begins.
    Call(services.writePlayerPrefs);
    CleanupEngine();
    Call(services.releaseTouches);
    // Last, because deleting objects and cleaning up modules still use the persistent manager, the
    // managed runtime and the job system that this entry shuts down.
    Call(services.shutdownEngineServices);
    return true;
}

void CleanupEngine()
{
    const PlayerServices& services = GetPlayerServices();
    // Comes first so that geometry jobs have ended before the objects they may read are deleted.
    Call(services.finishGraphics);
    // Threads the teardown does not end (a script's own) may still log while the objects go; their
    // entries must no longer reach the scripting tables or the handlers destroyed below.
    CloseLogToOtherThreads();
    DestroyAllObjectsAtShutdown();
    // The modules' clean-ups run while the managed runtime and the job system still run: work a
    // module has in flight there can still be aborted.
    ModuleRegistry::Get().cleanup.Invoke();
    Call(services.destroyRenderBufferManager);
    Call(services.unloadBuiltinResources);
    // Stopped after the object and module clean-ups, so any batch deletion they hand over still
    // finds the thread running.
    ShutdownBatchDeleteThread();
    Call(services.destroyScreenManager);
}

// Goes from the objects that depend on others to those depended on: root game objects through the
// regular destroy path, OnDisable for the remaining behaviours, then direct deletion of ordinary
// objects, of those flagged not to be saved, and of the managers. Each pass collects its IDs
// afresh, because the one before it has changed what is alive.
void DestroyAllObjectsAtShutdown()
{
    const PlayerServices& services = GetPlayerServices();
    GetGlobalCallbacks().onBeforeDestroyAllObjects.Invoke();

    // Root game objects take their children along.
    for (int32_t id : LiveInstanceIDs(TYPEOF(GameObject)))
        if (GameObject* gameObject = static_cast<GameObject*>(FindRegisteredObject(id)))
            if (!gameObject->IsPersistent() && (gameObject->GetHideFlags() & kHideFlagDontSave) == 0 && IsRootOrWithoutTransform(*gameObject))
                (void)DestroyObjectChecked(gameObject, false);  // refusals are logged
    // The second pass no longer spares objects with the don't-save flag, so they outlive the
    // ordinary hierarchies. It does require a transform; persistent objects and those without one
    // are left to the direct deletions below.
    for (int32_t id : LiveInstanceIDs(TYPEOF(GameObject)))
        if (GameObject* gameObject = static_cast<GameObject*>(FindRegisteredObject(id)))
            if (!gameObject->IsPersistent() && gameObject->QueryComponent(TYPEOF(Transform)) != nullptr && IsRootOrWithoutTransform(*gameObject))
                (void)DestroyObjectChecked(gameObject, false);  // refusals are logged

    // Holds just the behaviours that outlived both passes. Their OnDisable runs while the managers
    // and the other remaining objects still exist, and each ID is looked up again because an
    // earlier OnDisable may have removed that behaviour.
    std::vector<int32_t> behaviours = LiveInstanceIDs(TYPEOF(MonoBehaviour));
    if (services.sortByExecutionOrder != nullptr && !behaviours.empty())
        services.sortByExecutionOrder(behaviours.data(), behaviours.size());
    if (services.callOnDisable != nullptr)
        for (int32_t id : behaviours)
            if (Object* behaviour = FindRegisteredObject(id))
                services.callOnDisable(*behaviour);

    // The deletions below are not wrapped in the object-table lock: each takes it while its object
    // leaves the tables, and a persistent object first leaves its file in the persistent manager,
    // whose locks are taken before the table's (so is a reference an object's clean-up resolves).
    // Only the main thread runs now; the loading thread has stopped.
    Call(services.releaseTextCaches);
    Call(services.releaseTemporaryRenderTextures);
    // Game managers are held back here and in the next deletion, since the clean-up of other
    // objects may still ask them. Objects with the don't-save flag also stay, and are still alive
    // when onAfterDestroyGameObjects is raised.
    DeleteLiveObjects([](const Object& object) { return (object.GetHideFlags() & kHideFlagDontSave) == 0 && !IsGameManager(object); });
    GetGlobalCallbacks().onAfterDestroyGameObjects.Invoke();
    DeleteLiveObjects([](const Object& object) { return !IsGameManager(object); });
    // Runs from the highest slot down, so a manager goes before those in lower slots. Slot 0 is
    // not visited; a manager there is left to the final deletion, which accepts everything.
    for (int slot = kManagerCount - 1; slot >= 1; --slot)
    {
        GameManager* manager = GetManagerInSlot(slot);
        if (manager == nullptr)
            continue;
        if (ObjectPersistenceInterface* persistence = GetObjectPersistence())
            persistence->MakeObjectUnpersistent(manager->GetInstanceID(), 1);
        DeleteEngineObject(manager);
        // Cleared after the deletion: the slot still holds the manager during its own clean-up,
        // and is null for the managers deleted after it.
        SetManagerInSlot(slot, nullptr);
    }
    // Picks up what is left, such as game managers that sit in no slot or objects created by the
    // clean-ups above.
    DeleteLiveObjects([](const Object&) { return true; });
    Call(services.clearMaterialPropertySheets);
    GetGlobalCallbacks().onAfterDestroyAllObjects.Invoke();
}

namespace
{
    // Kept apart from BeforeSceneUnloadCleanup so that the scene loader, which raises
    // onBeforeSceneUnload itself, can run the same steps without raising it twice.
    void CleanupForSceneUnload()
    {
        const PlayerServices& services = GetPlayerServices();
        Call(services.releaseUnusedTemporaryRenderTextures);
        Call(services.invalidateGraphicsState);
        // Once cleared, a once-only message can be logged again after the scene change.
        if (LoggedOnceMessagesExist())
            ClearLoggedOnceMessages();
        Call(services.collectManagedGarbage);
        Call(services.updateRenderersAndLights);
        if (IsManagerInSlot(kPhysicsManagerSlot) && services.resetPhysicsManager != nullptr)
            services.resetPhysicsManager(0);
        if (QualitySettings* quality = GetQualitySettingsPtr())
            quality->ApplySettings(quality->GetCurrentIndex(), false);
    }
}

void BeforeSceneUnloadCleanup()
{
    GetGlobalCallbacks().onBeforeSceneUnload.Invoke();
    CleanupForSceneUnload();
}

namespace
{
    const char kPlayerOwner[] = "VeltoPlayer";

    // The loop's behaviour steps run the behaviour managers.
    void RunFixedBehaviourStep() { GetFixedBehaviourManager().Update(); }
    void RunBehaviourStep() { GetBehaviourManager().Update(); }
    void RunLateBehaviourStep() { GetLateBehaviourManager().Update(); }

    void RunPlayerDelayedCalls(int modeMask)
    {
        // The slot may be empty, in which case this pass runs no delayed calls.
        if (DelayedCallManager* delayed = static_cast<DelayedCallManager*>(GetManagerInSlot(kDelayedCallManagerSlot)))
            delayed->Update(modeMask);
    }
}

// Both records are the caller's copies and take effect when the caller installs them. The clean-up
// and the delayed calls are plain assignments that replace an earlier value; the behaviour steps
// are registered under an owner name, which lets a conflict be noticed.
void FillPlayerLayer(LoadingServices& loading, PlayerLoopServices& loop)
{
    loading.afterSceneLoadCleanup = &CleanupForSceneUnload;

    // A second owner is reported by the registration.
    (void)RegisterPlayerLoopService(loop, PlayerLoopService::RunFixedBehaviourUpdate, kPlayerOwner, &RunFixedBehaviourStep);
    (void)RegisterPlayerLoopService(loop, PlayerLoopService::RunBehaviourUpdate, kPlayerOwner, &RunBehaviourStep);
    (void)RegisterPlayerLoopService(loop, PlayerLoopService::RunLateBehaviourUpdate, kPlayerOwner, &RunLateBehaviourStep);
    loop.runDelayedCalls = &RunPlayerDelayedCalls;
}

// Assigns the variables directly, so no service, message or callback hears of the change.
void ResetPlayerLifecycleState()
{
    s_PlayerPauseState = kPlayerRunning;
    s_PlayerHasFocus = false;
}
