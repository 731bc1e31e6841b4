/*
 * Connects the script component code to the function-pointer tables through which other layers ask
 * about scripts, wrappers and handles. The functions in the unnamed namespace are mostly thin
 * targets for those tables: they take a plain object or class, find the behaviour or manager
 * behind it and forward the call. InstallMonoLayer writes them into six service tables, then
 * creates the execution order table, hooks the method cache to class invalidation and binds one
 * internal call. The registration object at the end hands that installer to the layer registry.
 */
#include "Runtime/Mono/MonoLayer.h"

#include "Runtime/GameCode/GameCodeServices.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/MonoServices.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Scripting/ClassTables/ScriptingClassTable.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingServices.h"
#include "Runtime/Serialize/SerializeServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    // The manager is looked up on every call instead of being stored at install time, so this can
    // be installed while no manager exists. Callers get null in that case.
    ScriptingAssemblyTable* MonoLayerAssemblyTable()
    {
        MonoManager* manager = GetMonoManagerPtr();
        return manager != nullptr ? &manager->GetAssemblies() : nullptr;
    }
    CommonScriptingClasses* MonoLayerCommonClasses()
    {
        MonoManager* manager = GetMonoManagerPtr();
        return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
    }
    // Without a manager the request is dropped, not queued for later.
    void MonoLayerBuildNativeTypeClassTable()
    {
        if (MonoManager* manager = GetMonoManagerPtr())
            manager->BuildNativeTypeClassTable();
    }
    void* MonoLayerGetOrCreateWrapper(Object& object) { return GetOrCreateScriptingWrapper(&object); }
    // Cuts the wrapper's link to its native object but does not release the wrapper, which scripts
    // may still reference.
    void MonoLayerClearNativePointer(ScriptingObjectPtr wrapper)
    {
        if (wrapper != nullptr)
            ScriptingObjectSetCachedPointer(wrapper, nullptr);
    }

    // The script component's answers to the layers below.
    MonoBehaviour& AsBehaviour(Object& object) { return static_cast<MonoBehaviour&>(object); }
    // AsBehaviour is an unchecked static_cast, so the object must already be known to be a
    // MonoBehaviour. The same holds for the other forwards that do not test the type themselves.
    ScriptingClassPtr ScriptComponentClass(Object& behaviour) { return AsBehaviour(behaviour).GetClass(); }
    int ScriptComponentType(Object& behaviour) { return AsBehaviour(behaviour).GetScriptType(); }
    void ScriptComponentSetClass(Object& behaviour, ScriptingClassPtr klass, ScriptingObjectPtr instance)
    {
        AsBehaviour(behaviour).SetScriptClass(klass, instance);
    }
    // Looks for an existing asset first, so repeated calls for one class do not create a second
    // script.
    void ScriptComponentFindOrCreateScript(ScriptingClassPtr klass)
    {
        if (FindMonoScriptForClass(klass) == nullptr)
            (void)CreateMonoScriptForClass(klass);  // the new asset is in the script manager's list
    }
    void ScriptComponentCallAndStart(Object& behaviour, ScriptingMethodPtr method, ScriptingObjectPtr argument)
    {
        (void)AsBehaviour(behaviour).CallMethodAndStartCoroutine(method, argument);  // a started coroutine belongs to the behaviour
    }
    bool ScriptComponentInvokeByName(Object& behaviour, const char* name) { return AsBehaviour(behaviour).CallMethodByName(name); }
    void ScriptComponentBindScript(Object& behaviour, int32_t scriptInstanceID, Object* script, ScriptingObjectPtr wrapper)
    {
        AsBehaviour(behaviour).SetScriptWhileLoading(scriptInstanceID, script, wrapper);
    }
    // False has two cases: for an object of another type outName is left untouched, while for a
    // behaviour with neither script nor class it is overwritten with an empty string.
    bool ScriptComponentClassName(Object& behaviour, core::string& outName)
    {
        if (!behaviour.Is(TYPEOF(MonoBehaviour)))
            return false;
        outName = GetScriptFullClassNameForObject(AsBehaviour(behaviour));
        return !outName.empty();
    }
    // Both types are tested before the casts; if either is not a MonoBehaviour the clone is left
    // as it is.
    void ScriptComponentCopyScript(Object& source, Object& clone)
    {
        if (source.Is(TYPEOF(MonoBehaviour)) && clone.Is(TYPEOF(MonoBehaviour)))
            AsBehaviour(clone).SetScriptFromSourceBehaviour(AsBehaviour(source));
    }
    int ScriptExecutionAwakeQueue(const TypeRecord* type)
    {
        const ScriptExecutionOrderTable* table = GetScriptExecutionOrderTable();
        // Without a table every type gets the same queue, 18, so the type makes no difference.
        return table != nullptr ? table->GetAwakeQueue(type) : 18;
    }
    int ScriptExecutionOrderForInstanceID(int32_t instanceID, const TypeRecord* type)
    {
        const ScriptExecutionOrderTable* table = GetScriptExecutionOrderTable();
        return table != nullptr ? table->GetExecutionOrderForInstanceID(instanceID, type) : 0;
    }
    void ReleaseCoroutineFromScript(void* coroutine) { Coroutine::CleanupFromScript(coroutine); }
}

// Each table is copied, changed and installed again, so entries set earlier by other layers
// survive. Assigning a fresh struct instead would wipe them.
void InstallMonoLayer()
{
    ScriptingServices scripting = GetScriptingServices();
    scripting.getAssemblyTable = &MonoLayerAssemblyTable;
    scripting.getCommonScriptingClasses = &MonoLayerCommonClasses;
    scripting.buildNativeTypeClassTable = &MonoLayerBuildNativeTypeClassTable;
    scripting.freeScriptHeldRecords = &Coroutine::FreeRecordsHeldOnlyByScripts;
    InstallScriptingServices(scripting);

    ClassTableServices classTables = GetClassTableServices();
    classTables.getOrCreateWrapper = &MonoLayerGetOrCreateWrapper;
    InstallClassTableServices(classTables);

    ObjectServices objects = GetObjectServices();
    objects.clearNativePointer = &MonoLayerClearNativePointer;
    // Acquire and release belong together: a handle value made by the first is freed by the
    // second, so replace them only as a pair.
    objects.acquireScriptingHandle = &NewScriptingGCHandleValue;
    objects.releaseScriptingHandle = &FreeScriptingGCHandleValue;
    InstallObjectServices(objects);

    MonoServices mono = GetMonoServices();
    mono.getScriptClass = &ScriptComponentClass;
    mono.getScriptType = &ScriptComponentType;
    mono.setScriptClass = &ScriptComponentSetClass;
    mono.findOrCreateMonoScriptForClass = &ScriptComponentFindOrCreateScript;
    mono.findMethodCached = &FindMethodCached;
    mono.callMethodAndStartCoroutine = &ScriptComponentCallAndStart;
    mono.invokeMethodByName = &ScriptComponentInvokeByName;
    mono.scriptCacheReferenceCount = &GetMonoScriptCacheReferenceCount;
    mono.releaseScriptCache = &FreeMonoScriptCache;
    InstallMonoServices(mono);

    SerializeServices serialize = GetSerializeServices();
    serialize.behaviourScriptBinder = &ScriptComponentBindScript;
    serialize.scriptClassName = &ScriptComponentClassName;
    serialize.awakeQueueForType = &ScriptExecutionAwakeQueue;
    serialize.executionOrderForInstanceID = &ScriptExecutionOrderForInstanceID;
    InstallSerializeServices(serialize);

    GameCodeServices gameCode = GetGameCodeServices();
    gameCode.copyScript = &ScriptComponentCopyScript;
    InstallGameCodeServices(gameCode);

    // The two execution order queries are already installed at this point; until a table exists
    // they answer 18 and 0.
    ScriptExecutionOrderTable::Create();
    // Cached methods go with the classes they belong to.
    CallbackArray<>& invalidated = GetGlobalCallbacks().onManagedClassesInvalidated;
    // The check keeps a repeated install from registering the callback twice; the table entries
    // above are simply overwritten.
    if (!invalidated.IsRegistered(&ClearMethodCache))
        (void)invalidated.Register(&ClearMethodCache);  // the list has room for every wiring
    // The cast drops the signature, so the compiler cannot check the name or the single pointer
    // parameter against the managed declaration. Change both sides together.
    AddInternalCall("VeltoEngine.Coroutine::ReleaseCoroutine", reinterpret_cast<const void*>(&ReleaseCoroutineFromScript));
}

namespace
{
    // The constructor runs during static initialization, when globals of other source files may
    // not exist yet, so only the installer's address is passed here.
    LayerRegistration s_MonoLayer({"VeltoMono", &InstallMonoLayer, nullptr, nullptr});
}
