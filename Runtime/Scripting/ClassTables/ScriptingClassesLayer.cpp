// This layer's one wiring call: the scripting layer's registries and core members, and the hooks of
// the player loop, scene loading and rect transforms that reach core-table classes and methods.
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ClassTables/ScriptingClassAccessors.h"
#include "Runtime/Scripting/ClassTables/ScriptingClassTable.h"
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
    InstallPlayerLoopServices(playerLoop);

    LoadingServices loading = GetLoadingServices();
    loading.sceneLoaded = &SceneLoadedEvent;
    loading.sceneUnloaded = &SceneUnloadedEvent;
    loading.activeSceneChanged = &ActiveSceneChangedEvent;
    InstallLoadingServices(loading);

    TransformServices transform = GetTransformServices();
    transform.rectTransform.reapplyDrivenProperties = &ReapplyDrivenPropertiesThroughCoreTable;
    InstallTransformServices(transform);
}

namespace
{
    LayerRegistration s_ScriptingClassesLayer({"VeltoScriptingClasses", &InstallScriptingClassesLayer, nullptr, nullptr});
}
