// This layer's one wiring call: the scripting layer's registries and core members, and the hooks of
// the player loop, scene loading and rect transforms that reach core-table classes and methods, and
// the rect transforms' frame step.
#include <cstring>

#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ClassTables/ScriptingClassAccessors.h"
#include "Runtime/Scripting/ClassTables/ScriptingClassTable.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingServices.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/TransformServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    void* GetCoreTableMember(CoreScriptingMember member)
    {
        const CoreScriptingClasses& core = *GetCoreScriptingClasses();
        switch (member)
        {
            case kCoreEngineObjectClass: return core.object;
            case kCoreExtractStringFromExceptionInternal: return core.stackTraceUtility_ExtractStringFromExceptionInternal;
            case kCorePostprocessStacktrace: return core.stackTraceUtility_PostprocessStacktrace;
            case kCoreSetProjectFolder: return core.stackTraceUtility_SetProjectFolder;
            case kCoreInitializeSynchronizationContext: return core.veltoSynchronizationContext_InitializeSynchronizationContext;
            case kCoreInvokeOnBeforeRender: return core.application_InvokeOnBeforeRender;
            case kCoreDoSendMouseEvents: return core.sendMouseEvents_DoSendMouseEvents;
            case kCoreGetParentTypeDisallowingMultipleInclusion: return core.attributeHelperEngine_GetParentTypeDisallowingMultipleInclusion;
            case kCoreGetRequiredComponents: return core.attributeHelperEngine_GetRequiredComponents;
            case kCoreGetDefaultExecutionOrderFor: return core.attributeHelperEngine_GetDefaultExecutionOrderFor;
            case kCoreScriptingMemberCount: break;
        }
        return nullptr;
    }

    void* FindPlayerLoopClassInCoreTable(const char* nestedName)
    {
        return FindCorePlayerLoopClass(nestedName);
    }

    // The loop's managed calls, through a core table already built: before the managed classes exist
    // (no runtime, or the core module lacks the method) the step calls nothing and says nothing.
    void InvokeCorePlayerLoopMethod(PlayerLoopManagedCall call)
    {
        const CoreScriptingClasses* core = static_cast<const CoreScriptingClasses*>(PeekScriptingClassTable(kScriptingTableCore));
        if (core == nullptr)
            return;
        ScriptingMethodPtr method = nullptr;
        switch (call)
        {
            case PlayerLoopManagedCall::InvokeOnBeforeRender: method = core->application_InvokeOnBeforeRender; break;
            case PlayerLoopManagedCall::ExecuteSynchronizationContextTasks: method = core->veltoSynchronizationContext_ExecuteTasks; break;
            case PlayerLoopManagedCall::SendMouseEvents: method = core->sendMouseEvents_DoSendMouseEvents; break;
        }
        if (method == nullptr)
            return;
        ScriptingInvocation invocation(method);
        if (call == PlayerLoopManagedCall::SendMouseEvents)
            invocation.arguments.AddInt(1);
        ScriptingObjectPtr exception = nullptr;
        (void)invocation.Invoke(&exception);  // a raised exception is logged by the invocation
    }

    // Engine calls that other threads (finalizers releasing coroutines and operations) deferred to
    // the main thread, once a frame.
    void RunManagedMainThreadCalls() { (void)RunScriptingMainThreadCalls(); }

    void SceneLoadedEvent(int sceneHandle, int loadMode) { InvokeSceneLoaded(sceneHandle, loadMode); }
    void SceneUnloadedEvent(int sceneHandle) { InvokeSceneUnloaded(sceneHandle); }
    void ActiveSceneChangedEvent(int previousHandle, int newHandle) { InvokeActiveSceneChanged(previousHandle, newHandle); }

    // RectTransform.SendReapplyDrivenProperties with the transform's managed wrapper (the script
    // manager's, made when missing; without it the one already cached).
    void ReapplyDrivenPropertiesThroughCoreTable(RectTransform& rect)
    {
        void* (*getOrCreate)(Object&) = GetClassTableServices().getOrCreateWrapper;
        void* wrapper = getOrCreate != nullptr ? getOrCreate(rect) : rect.GetCachedScriptingObject();
        if (wrapper != nullptr)
            InvokeSendReapplyDrivenProperties(static_cast<ScriptingObjectPtr>(wrapper));
    }
}

void InstallScriptingClassesLayer()
{
    ScriptingServices scripting = GetScriptingServices();
    scripting.getCoreMember = &GetCoreTableMember;
    scripting.buildClassTables = &RebuildScriptingClassTables;
    scripting.clearClassTables = &ClearScriptingClassTables;
    scripting.lookupAccessors = &LookupScriptingClassAccessors;
    scripting.clearAccessors = &ClearScriptingClassAccessors;
    InstallScriptingServices(scripting);

    PlayerLoopServices playerLoop = GetPlayerLoopServices();
    playerLoop.findPlayerLoopClass = &FindPlayerLoopClassInCoreTable;
    playerLoop.invokeManaged = &InvokeCorePlayerLoopMethod;
    // A second owner is reported by the registration.
    (void)RegisterPlayerLoopService(playerLoop, PlayerLoopService::RunManagedMainThreadCalls, "VeltoScriptingClasses", &RunManagedMainThreadCalls);
    InstallPlayerLoopServices(playerLoop);

    LoadingServices loading = GetLoadingServices();
    loading.sceneLoaded = &SceneLoadedEvent;
    loading.sceneUnloaded = &SceneUnloadedEvent;
    loading.activeSceneChanged = &ActiveSceneChangedEvent;
    InstallLoadingServices(loading);

    TransformServices transform = GetTransformServices();
    transform.rectTransform.reapplyDrivenProperties = &ReapplyDrivenPropertiesThroughCoreTable;
    InstallTransformServices(transform);

    // Rect transforms changed by other code during the frame are brought up to date once, late in it.
    for (int step = 0; step < kPlayerLoopStepCount; ++step)
        if (std::strcmp(GetPlayerLoopStepName(step), "UpdateRectTransform") == 0 &&
            std::strcmp(GetPlayerLoopPhaseName(GetPlayerLoopStepPhase(step)), "PostLateUpdate") == 0)
            GetPlayerLoopCallbacks().steps[step] = &RectTransform::UpdateRectTransforms;
}

namespace
{
    LayerRegistration s_ScriptingClassesLayer({"VeltoScriptingClasses", &InstallScriptingClassesLayer, nullptr, nullptr});
}
