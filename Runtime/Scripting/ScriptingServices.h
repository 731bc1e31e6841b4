#pragma once
// What the scripting layer needs from the layers above it: the script manager's assembly table and
// common-classes record, members of the core module class table, the class-table and accessor
// registries, the engine-type table build and managed serialization. Each provider fills its members
// once at start-up (copy the current record, set the members, install it). Without a provider the
// scripting code carries on as each entry says.
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreStringFwd.h"

class ScriptingAssemblyTable;
struct CommonScriptingClasses;

// Members of the core module class table that this layer calls.
enum CoreScriptingMember
{
    kCoreEngineObjectClass,                    // class VeltoEngine.Object
    kCoreExtractStringFromExceptionInternal,   // StackTraceUtility.ExtractStringFromExceptionInternal
    kCorePostprocessStacktrace,                // StackTraceUtility.PostprocessStacktrace
    kCoreSetProjectFolder,                     // StackTraceUtility.SetProjectFolder
    kCoreInitializeSynchronizationContext,     // VeltoSynchronizationContext.InitializeSynchronizationContext
    kCoreInvokeOnBeforeRender,                 // Application.InvokeOnBeforeRender
    kCoreDoSendMouseEvents,                    // SendMouseEvents.DoSendMouseEvents
    kCoreGetParentTypeDisallowingMultipleInclusion,  // AttributeHelperEngine.GetParentTypeDisallowingMultipleInclusion
    kCoreGetRequiredComponents,                // AttributeHelperEngine.GetRequiredComponents
    kCoreGetDefaultExecutionOrderFor,          // AttributeHelperEngine.GetDefaultExecutionOrderFor
    kCoreScriptingMemberCount
};

struct ScriptingServices
{
    // The engine's internal-call registration list, run by the runtime start-up before the runtime
    // itself starts. Null: no internal calls.
    // Filled by VeltoExport.
    void (*registerInternalCalls)() = nullptr;
    // The script manager's assembly table. Null: no assembly is loaded; class lookups by assembly
    // find only the core library's classes.
    // Filled by VeltoMono.
    ScriptingAssemblyTable* (*getAssemblyTable)() = nullptr;
    // The script manager's common-classes record. Null: GetCommonScriptingClasses answers null.
    // Filled by VeltoMono.
    CommonScriptingClasses* (*getCommonScriptingClasses)() = nullptr;
    // A member of the core module class table: the class for kCoreEngineObjectClass, the method for
    // the others. Null (or a null answer): the member is missing.
    // Filled by VeltoScriptingClasses.
    void* (*getCoreMember)(CoreScriptingMember member) = nullptr;
    // The registries of the module class tables and class accessors, run by the common-classes
    // rebuild and clear. Null: skipped.
    // Filled by VeltoScriptingClasses.
    void (*buildClassTables)() = nullptr;
    // Filled by VeltoScriptingClasses.
    void (*clearClassTables)() = nullptr;
    // Filled by VeltoScriptingClasses.
    void (*lookupAccessors)() = nullptr;
    // Filled by VeltoScriptingClasses.
    void (*clearAccessors)() = nullptr;
    // The script manager's engine-type-to-class table. Null: skipped.
    // Filled by VeltoMono.
    void (*buildNativeTypeClassTable)() = nullptr;
    // Managed serialization start. Null: skipped.
    // Filled by VeltoManagedSerialization.
    void (*initializeManagedSerialization)() = nullptr;
    // The process's current directory (for the managed stack-trace utility). Null: the file
    // system's.
    // Empty in the player: the file system's current directory is the player's.
    core::string (*getCurrentDirectory)() = nullptr;
    // Frees the engine records that only managed handles still held, once the runtime has stopped
    // and no finaliser will run. Null: skipped.
    // Filled by VeltoMono.
    void (*freeScriptHeldRecords)() = nullptr;
};

const ScriptingServices& GetScriptingServices();
// Replaces the whole record.
void InstallScriptingServices(const ScriptingServices& services);
// Back to the defaults (all null).
void ResetScriptingServices();

// The core module member, null when the table or the member is missing.
ScriptingMethodPtr GetCoreScriptingMethod(CoreScriptingMember member);
ScriptingClassPtr GetCoreScriptingClass(CoreScriptingMember member);
