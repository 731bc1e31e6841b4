#pragma once
// Starting and stopping the managed runtime for the process, the wiring of the managed side once the
// script manager has loaded, and the attachment of threads the engine did not create.
#include <cstddef>

#include "Runtime/Scripting/ScriptingTypes.h"

class ScriptingAssemblyTable;

// Registers the engine's internal calls, then starts the runtime with its folders, the arguments and
// the root domain "AOTRUN Root Domain". Always true.
bool InitializeScriptingRuntime(const char* dataFolder, const char* configurationFolder, int argumentCount, const char* const* arguments);
// Runs the engine calls that the finalizers of a last collection defer to the main thread, removes the
// log's stack-trace provider, stops the runtime and frees the profiler state.
void ShutdownScriptingRuntime();
// Runs the engine calls other threads (finalizers releasing engine records) deferred to the main
// thread, in order; answers how many ran (0 while the runtime is not running).
size_t RunScriptingMainThreadCalls();

// The script manager's wiring after load: its assemblies, the synchronization context, the
// unhandled-exception catcher, the project folder, the engine-type table, the log's stack-trace
// provider, managed serialization and the announcement that scripting classes are ready.
void ScriptingAwakeFromLoad(ScriptingAssemblyTable& assemblies);
// Opens the assemblies, then starts the synchronization context and registers the catcher.
void ScriptingLoadAssemblies(ScriptingAssemblyTable& assemblies);
void InvokeInitializeSynchronizationContext();
void RegisterUnhandledExceptionCatcher();
// ClassLibraryInitializer.Init: the console writes to the engine's log.
void InvokeClassLibraryInitializer();
// Rebuilds the common classes and hands the managed stack-trace utility the current directory.
void InvokeSetProjectFolder();

// The process-wide profiler record: exists between start-up and shutdown.
void CreateManagedProfilerState();
void DestroyManagedProfilerState();
bool HasManagedProfilerState();

// Attaches a foreign thread (not the main thread, not yet known to the runtime) to the domain. The
// thread stays attached after the scope.
class ScopedThreadAttach
{
public:
    explicit ScopedThreadAttach(ScriptingDomainPtr domain);
    ~ScopedThreadAttach() = default;
    ScopedThreadAttach(const ScopedThreadAttach&) = delete;
    ScopedThreadAttach& operator=(const ScopedThreadAttach&) = delete;
};

// Fills the loading services' thread attach and detach and root domain from the runtime.
void InstallScriptingLayer();
// What InstallScriptingLayer writes into the records of the layers below (ScriptingLayer.cpp writes them).
struct LoadingServices;
void FillScriptingLayer(LoadingServices& services);
