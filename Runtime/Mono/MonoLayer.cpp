#include "Runtime/Mono/MonoLayer.h"

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Scripting/ClassTables/ScriptingClassTable.h"
#include "Runtime/Scripting/ScriptingServices.h"

namespace
{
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
    void MonoLayerBuildNativeTypeClassTable()
    {
        if (MonoManager* manager = GetMonoManagerPtr())
            manager->BuildNativeTypeClassTable();
    }
    void* MonoLayerGetOrCreateWrapper(Object& object) { return GetOrCreateScriptingWrapper(&object); }
    void MonoLayerClearNativePointer(ScriptingObjectPtr wrapper)
    {
        if (wrapper != nullptr)
            ScriptingObjectSetCachedPointer(wrapper, nullptr);
    }
}

void InstallMonoLayerServices()
{
    ScriptingServices scripting = GetScriptingServices();
    scripting.getAssemblyTable = &MonoLayerAssemblyTable;
    scripting.getCommonScriptingClasses = &MonoLayerCommonClasses;
    scripting.buildNativeTypeClassTable = &MonoLayerBuildNativeTypeClassTable;
    InstallScriptingServices(scripting);

    ClassTableServices classTables = GetClassTableServices();
    classTables.getOrCreateWrapper = &MonoLayerGetOrCreateWrapper;
    InstallClassTableServices(classTables);

    ObjectServices objects = GetObjectServices();
    objects.clearNativePointer = &MonoLayerClearNativePointer;
    InstallObjectServices(objects);
}
