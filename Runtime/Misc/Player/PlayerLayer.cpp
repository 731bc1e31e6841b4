/*
 * Connects the player's life cycle to the scripting layer. InstallPlayerLayer, named in the static
 * registration at the end, puts the adapters here into the player record, then has FillPlayerLayer
 * write into the loading and player-loop records before installing those too. The quit and
 * low-memory adapters first check that scripts are loaded, because the shell may ask before that.
 */
#include "Runtime/Misc/Player/PlayerLifecycle.h"

#include <algorithm>

#include "Runtime/Misc/Player/PlayerServices.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    // Managed code's answers exist once the script manager has loaded the scripts.
    bool IsManagedCodeLoaded() { return GetMonoManagerPtr() != nullptr && GetCoreScriptingClasses() != nullptr; }

    // Without loaded scripts nobody can refuse, so the answer is true and managed code is not
    // entered.
    bool ManagedApplicationWantsToQuit() { return !IsManagedCodeLoaded() || InvokeApplicationWantsToQuit(); }
    void ManagedApplicationQuit()
    {
        if (IsManagedCodeLoaded())
            (void)InvokeApplicationQuit();  // its result is no answer
    }
    void ManagedCallLowMemory()
    {
        if (!IsManagedCodeLoaded())
            return;
        if (ScriptingMethodPtr method = GetCoreScriptingClasses()->application_CallLowMemory)
        {
            ScriptingInvocation invocation(method);
            ScriptingObjectPtr exception = nullptr;
            (void)invocation.Invoke(&exception);  // an exception is logged by the invocation
        }
    }
    void SortBehavioursByExecutionOrder(int32_t* instanceIDs, size_t count)
    {
        // Stable, so behaviours that compare equal keep the order they were passed in.
        std::stable_sort(instanceIDs, instanceIDs + count, &ScriptExecutionOrderTable::CompareInstanceIDs);
    }
    // A behaviour that was disabled got its OnDisable then.
    void CallOnDisableAtShutdown(Object& object)
    {
        // The cast is unchecked: the ID passed on by the shutdown was collected as a
        // MonoBehaviour.
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(object);
        if (behaviour.GetEnabled())
            (void)behaviour.CallOnDisable();  // the object is deleted either way
    }
}

void InstallPlayerLayer()
{
    // A copy of the current record: installing replaces the whole record, so members filled by
    // other layers must be carried along.
    PlayerServices player = GetPlayerServices();
    player.applicationWantsToQuit = &ManagedApplicationWantsToQuit;
    player.applicationQuit = &ManagedApplicationQuit;
    player.callLowMemory = &ManagedCallLowMemory;
    player.sortByExecutionOrder = &SortBehavioursByExecutionOrder;
    player.callOnDisable = &CallOnDisableAtShutdown;
    InstallPlayerServices(player);

    LoadingServices loading = GetLoadingServices();
    PlayerLoopServices loop = GetPlayerLoopServices();
    FillPlayerLayer(loading, loop);
    InstallLoadingServices(loading);
    InstallPlayerLoopServices(loop);
}

namespace
{
    LayerRegistration s_PlayerLayer({"VeltoPlayer", &InstallPlayerLayer, nullptr, nullptr});
}
