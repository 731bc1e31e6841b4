// The table methods that engine code calls as plain functions: each prepares an invocation of the
// static method in its slot, appends the arguments in order and invokes it. A caller's exception slot
// turns the logging off and receives the exception; without one a local slot is used and the
// invocation logs what was raised. A method the installed assembly lacks (its slot is null; the
// table's build reported it) is not called: the answer is null (false) with no exception.
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ClassTables/ScriptingClassTable.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
    // Lives for one call: construct it with the slot's method, append the arguments, then call
    // Invoke or InvokeBool once. The method handle is read from the table for each call, so a
    // handle from an earlier domain is not kept here.
    struct TableInvocation
    {
        ScriptingInvocation invocation;
        ScriptingObjectPtr localException = nullptr;
        // May point at localException inside this same object, so a copy would still refer to the
        // original's member; use the object where it was constructed.
        ScriptingObjectPtr* slot;

        TableInvocation(ScriptingMethodPtr method, ScriptingObjectPtr* exception) : invocation(method), slot(exception != nullptr ? exception : &localException)
        {
            invocation.logException = exception == nullptr;
        }
        // Clears the slot before the method check, so a value left from an earlier call cannot
        // pass for a new exception, even when the method is missing and nothing runs.
        ScriptingObjectPtr Invoke()
        {
            *slot = nullptr;
            return invocation.method != nullptr ? invocation.Invoke(slot) : nullptr;
        }
        // A missing method and a managed answer of false look the same to the caller: false, with
        // the slot null.
        bool InvokeBool()
        {
            *slot = nullptr;
            return invocation.method != nullptr && invocation.InvokeBool(slot);
        }
        // Gives the invocation's own list; arguments are matched by position, so append them in
        // the managed method's parameter order.
        ScriptingArguments& Arguments() { return invocation.arguments; }
    };
}

// The temporary lasts until the end of the full expression, so its local exception slot is still
// there while the managed method runs.
bool InvokeApplicationWantsToQuit(ScriptingObjectPtr* exception)
{
    return TableInvocation(GetCoreScriptingClasses()->application_Internal_ApplicationWantsToQuit, exception).InvokeBool();
}

// Goes through the building getter, so a call made before the core table exists builds it first,
// unlike the player loop's managed calls, which peek and skip.
ScriptingObjectPtr InvokeApplicationQuit(ScriptingObjectPtr* exception)
{
    return TableInvocation(GetCoreScriptingClasses()->application_Internal_ApplicationQuit, exception).Invoke();
}

ScriptingObjectPtr InvokeIsLightmapBakeTypeSupportedByRef(int32_t bakeType, void* answer, ScriptingObjectPtr* exception)
{
    TableInvocation call(GetCoreScriptingClasses()->supportedRenderingFeatures_IsLightmapBakeTypeSupportedByRef, exception);
    call.Arguments().AddEnum(bakeType);
    // Passed as a bare address: the memory must stay valid until the call returns. When the method
    // is missing nothing is written through it, so the caller's initial value remains.
    call.Arguments().AddNativePointer(answer);
    return call.Invoke();
}

ScriptingObjectPtr InvokeSceneLoaded(int32_t sceneHandle, int32_t loadMode, ScriptingObjectPtr* exception)
{
    TableInvocation call(GetCoreScriptingClasses()->sceneManager_Internal_SceneLoaded, exception);
    call.Arguments().AddInt(sceneHandle);
    // The mode is appended as an enum, while the scene handle before it is a plain integer.
    call.Arguments().AddEnum(loadMode);
    return call.Invoke();
}

ScriptingObjectPtr InvokeSceneUnloaded(int32_t sceneHandle, ScriptingObjectPtr* exception)
{
    TableInvocation call(GetCoreScriptingClasses()->sceneManager_Internal_SceneUnloaded, exception);
    call.Arguments().AddInt(sceneHandle);
    return call.Invoke();
}

// Both handles are plain integers, so swapping them would raise no type mismatch. A change from
// scene 3 to scene 5 appends 3, then 5.
ScriptingObjectPtr InvokeActiveSceneChanged(int32_t previousHandle, int32_t newHandle, ScriptingObjectPtr* exception)
{
    TableInvocation call(GetCoreScriptingClasses()->sceneManager_Internal_ActiveSceneChanged, exception);
    call.Arguments().AddInt(previousHandle);
    call.Arguments().AddInt(newHandle);
    return call.Invoke();
}

// Takes the managed wrapper, not the engine's RectTransform; the rect transform hook obtains the
// wrapper and skips the call when there is none.
ScriptingObjectPtr InvokeSendReapplyDrivenProperties(ScriptingObjectPtr rectTransform, ScriptingObjectPtr* exception)
{
    TableInvocation call(GetCoreScriptingClasses()->rectTransform_SendReapplyDrivenProperties, exception);
    call.Arguments().AddObject(rectTransform);
    return call.Invoke();
}

// Uses the audio table, so the first audio call in a domain may also build that table and register
// its module.
ScriptingObjectPtr InvokeAudioSettingsOnAudioConfigurationChanged(bool deviceWasChanged, ScriptingObjectPtr* exception)
{
    TableInvocation call(GetAudioScriptingClasses()->audioSettings_InvokeOnAudioConfigurationChanged, exception);
    call.Arguments().AddBoolean(deviceWasChanged);
    return call.Invoke();
}

ScriptingObjectPtr InvokeAudioSettingsOnAudioManagerUpdate(ScriptingObjectPtr* exception)
{
    return TableInvocation(GetAudioScriptingClasses()->audioSettings_InvokeOnAudioManagerUpdate, exception).Invoke();
}

// The source is a managed object handle and is appended as an object, not as a native pointer.
ScriptingObjectPtr InvokeAudioSettingsOnAudioSourcePlay(ScriptingObjectPtr source, ScriptingObjectPtr* exception)
{
    TableInvocation call(GetAudioScriptingClasses()->audioSettings_InvokeOnAudioSourcePlay, exception);
    call.Arguments().AddObject(source);
    return call.Invoke();
}

ScriptingObjectPtr InvokeEventMakeMasterEventCurrent(int32_t displayIndex, ScriptingObjectPtr* exception)
{
    TableInvocation call(GetIMGUIScriptingClasses()->event_Internal_MakeMasterEventCurrent, exception);
    call.Arguments().AddInt(displayIndex);
    return call.Invoke();
}

// Eight arguments in a fixed order. The neighbouring id and instanceID are both integers, as width
// and height are both floats, so a swap within a pair would go unnoticed.
ScriptingObjectPtr InvokeGUICallWindowDelegate(ScriptingObjectPtr callback, int32_t id, int32_t instanceID, ScriptingObjectPtr skin,
                                               int32_t forceRect, float width, float height, ScriptingObjectPtr style,
                                               ScriptingObjectPtr* exception)
{
    TableInvocation call(GetIMGUIScriptingClasses()->gui_CallWindowDelegate, exception);
    ScriptingArguments& arguments = call.Arguments();
    arguments.AddObject(callback);
    arguments.AddInt(id);
    arguments.AddInt(instanceID);
    arguments.AddObject(skin);
    // Travels as an integer although it reads like a flag; AddBoolean would append a different
    // argument type.
    arguments.AddInt(forceRect);
    arguments.AddFloat(width);
    arguments.AddFloat(height);
    arguments.AddObject(style);
    return call.Invoke();
}

// Two exceptions are involved: raised is the one handed to the managed method as its argument,
// while exception receives one that the method itself throws.
bool InvokeGUIUtilityEndGUIFromException(ScriptingObjectPtr raised, ScriptingObjectPtr* exception)
{
    TableInvocation call(GetIMGUIScriptingClasses()->guiUtility_EndGUIFromException, exception);
    call.Arguments().AddObject(raised);
    return call.InvokeBool();
}

ScriptingObjectPtr InvokeGUIUtilityBeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout, ScriptingObjectPtr* exception)
{
    TableInvocation call(GetIMGUIScriptingClasses()->guiUtility_BeginGUI, exception);
    call.Arguments().AddInt(skinMode);
    call.Arguments().AddInt(instanceID);
    // Appended as an integer like the two before it, not as a boolean.
    call.Arguments().AddInt(useGUILayout);
    return call.Invoke();
}

ScriptingObjectPtr InvokeGUIUtilityEndGUI(int32_t layoutType, ScriptingObjectPtr* exception)
{
    TableInvocation call(GetIMGUIScriptingClasses()->guiUtility_EndGUI, exception);
    call.Arguments().AddInt(layoutType);
    return call.Invoke();
}

// Without arguments the invocation needs no name: it is constructed, invoked and destroyed in one
// expression.
ScriptingObjectPtr InvokeGUIUtilityRemoveCapture(ScriptingObjectPtr* exception)
{
    return TableInvocation(GetIMGUIScriptingClasses()->guiUtility_RemoveCapture, exception).Invoke();
}

ScriptingObjectPtr InvokeGUIUtilityTakeCapture(ScriptingObjectPtr* exception)
{
    return TableInvocation(GetIMGUIScriptingClasses()->guiUtility_TakeCapture, exception).Invoke();
}

ScriptingObjectPtr InvokeAnalyticsSessionStateChanged(int32_t sessionState, int64_t sessionId, int64_t sessionElapsedTime, bool sessionChanged,
                                                      ScriptingObjectPtr* exception)
{
    TableInvocation call(GetVeltoConnectScriptingClasses()->analyticsSessionInfo_CallSessionStateChanged, exception);
    call.Arguments().AddEnum(sessionState);
    // The id and the elapsed time need the 64-bit form: a value such as 5,000,000,000 does not fit
    // in 32 bits.
    call.Arguments().AddInt64(sessionId);
    call.Arguments().AddInt64(sessionElapsedTime);
    call.Arguments().AddBoolean(sessionChanged);
    return call.Invoke();
}

ScriptingObjectPtr InvokeRemoteSettingsBeforeFetchFromServer(ScriptingObjectPtr* exception)
{
    return TableInvocation(GetVeltoConnectScriptingClasses()->remoteSettings_RemoteSettingsBeforeFetchFromServer, exception).Invoke();
}

ScriptingObjectPtr InvokeRemoteSettingsUpdateCompleted(bool wasUpdatedFromServer, bool settingsChanged, int32_t serverResponse,
                                                       ScriptingObjectPtr* exception)
{
    TableInvocation call(GetVeltoConnectScriptingClasses()->remoteSettings_RemoteSettingsUpdateCompleted, exception);
    // Two booleans in a row: where the data came from goes first, whether it changed second.
    call.Arguments().AddBoolean(wasUpdatedFromServer);
    call.Arguments().AddBoolean(settingsChanged);
    call.Arguments().AddInt(serverResponse);
    return call.Invoke();
}

ScriptingObjectPtr InvokeRemoteSettingsUpdated(bool wasLastUpdatedFromServer, ScriptingObjectPtr* exception)
{
    TableInvocation call(GetVeltoConnectScriptingClasses()->remoteSettings_RemoteSettingsUpdated, exception);
    call.Arguments().AddBoolean(wasLastUpdatedFromServer);
    return call.Invoke();
}

// Uses the XR table and, like the instance call below, takes no arguments.
ScriptingObjectPtr InvokeClearManagedSubsystemDescriptors(ScriptingObjectPtr* exception)
{
    return TableInvocation(GetXRScriptingClasses()->internal_SubsystemDescriptors_Internal_ClearManagedDescriptors, exception).Invoke();
}

ScriptingObjectPtr InvokeClearManagedSubsystemInstances(ScriptingObjectPtr* exception)
{
    return TableInvocation(GetXRScriptingClasses()->internal_SubsystemInstances_Internal_ClearManagedInstances, exception).Invoke();
}


ScriptingObjectPtr InvokeCullingGroupSendEvents(ScriptingObjectPtr group, const void* events, int32_t count, ScriptingObjectPtr* exception)
{
    TableInvocation call(GetCoreScriptingClasses()->cullingGroup_SendEvents, exception);
    call.Arguments().AddObject(group);
    // The cast is there because the argument list takes a non-const pointer; nothing here writes
    // to the events. The address alone is passed, so the buffer must outlive the call, and count
    // must match what it holds.
    call.Arguments().AddNativePointer(const_cast<void*>(events));
    call.Arguments().AddInt(count);
    return call.Invoke();
}

namespace
{
    // Shared by the three camera callbacks, which differ in their table slot alone. A null method
    // is allowed and gives a null answer.
    ScriptingObjectPtr InvokeWithCamera(ScriptingMethodPtr method, ScriptingObjectPtr camera, ScriptingObjectPtr* exception)
    {
        TableInvocation call(method, exception);
        call.Arguments().AddObject(camera);
        return call.Invoke();
    }
}

ScriptingObjectPtr InvokeCameraFireOnPreCull(ScriptingObjectPtr camera, ScriptingObjectPtr* exception)
{
    // The handle is read from the current core table at each call, which keeps it valid after a
    // domain's tables were rebuilt.
    return InvokeWithCamera(GetCoreScriptingClasses()->camera_FireOnPreCull, camera, exception);
}

ScriptingObjectPtr InvokeCameraFireOnPreRender(ScriptingObjectPtr camera, ScriptingObjectPtr* exception)
{
    return InvokeWithCamera(GetCoreScriptingClasses()->camera_FireOnPreRender, camera, exception);
}

ScriptingObjectPtr InvokeCameraFireOnPostRender(ScriptingObjectPtr camera, ScriptingObjectPtr* exception)
{
    return InvokeWithCamera(GetCoreScriptingClasses()->camera_FireOnPostRender, camera, exception);
}
