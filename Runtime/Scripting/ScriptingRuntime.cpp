/*
 * Starts and stops the managed runtime and runs the engine's first calls into managed code.
 * Startup registers internal calls, starts the runtime and installs the scripting layer;
 * ScriptingAwakeFromLoad then loads the assemblies, runs their initializers, rebuilds the class
 * tables and announces that scripts are ready. Shutdown drains finalizer work while the runtime
 * still runs, then stops it and frees what is left. The managed entry points are optional: one
 * that can't be found is skipped, and exceptions from those calls are logged, not passed on.
 */
#include "Runtime/Scripting/ScriptingRuntime.h"

#include <cstdint>
#include <unordered_map>

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingAssemblyTable.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingServices.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
    struct ManagedProfilerState
    {
        uint64_t values[2] = {0, 0};
        Semaphore semaphores[2];
        std::unordered_map<uint64_t, uint64_t> entries;
        int32_t deepProfiling = 0;
    };

    ManagedProfilerState* s_ManagedProfilerState = nullptr;

    void InvokeLoggingExceptions(ScriptingInvocation& invocation)
    {
        // Invoke writes to the slot unconditionally, so one must be supplied even though its
        // content is dropped. The logging comes from logException, which a new invocation sets to
        // true.
        ScriptingObjectPtr exception = nullptr;
        invocation.Invoke(&exception);
    }
}

void CreateManagedProfilerState()
{
    // A second call keeps the existing state, so deepProfiling reflects the command line as read
    // at the first creation.
    if (s_ManagedProfilerState != nullptr)
        return;
    s_ManagedProfilerState = VELTO_NEW(ManagedProfilerState, kMemProfiler);
    if (s_ManagedProfilerState != nullptr)
        s_ManagedProfilerState->deepProfiling = HasARGV("deepprofiling") ? 1 : 0;
}

void DestroyManagedProfilerState()
{
    if (s_ManagedProfilerState == nullptr)
        return;
    VELTO_DELETE(s_ManagedProfilerState, kMemProfiler);
    s_ManagedProfilerState = nullptr;
}

bool HasManagedProfilerState() { return s_ManagedProfilerState != nullptr; }

bool InitializeScriptingRuntime(const char* dataFolder, const char* configurationFolder, int argumentCount, const char* const* arguments)
{
    // Internal calls are registered before the runtime starts.
    if (void (*registerInternalCalls)() = GetScriptingServices().registerInternalCalls)
        registerInternalCalls();
    managed::StartupOptions options;
    options.argumentCount = argumentCount;
    options.arguments = arguments;
    options.dataFolder = dataFolder;
    options.configurationFolder = configurationFolder;
    options.debuggerAgent = "";
    options.rootDomainName = "AOTRUN Root Domain";
    // A runtime that is already running is only noted in the log; the steps below still run and
    // the function still answers true.
    if (!managed::Startup(options))
        LogPrintf("The managed runtime was already running\n");
    managed::SetApplicationConfigurationName("unused_application_configuration");
    CreateManagedProfilerState();
    // Loading threads attach to the runtime now that it runs.
    InstallScriptingLayer();
    return true;
}

void ShutdownScriptingRuntime()
{
    // Engine records that only unreachable managed objects still hold (coroutines, asynchronous
    // operations) are released by those objects' finalizers through calls deferred to the main
    // thread: one last collection, and those calls run before the runtime stops.
    if (managed::IsRunning())
    {
        managed::GCCollect();
        // The wait has to come before the calls are run: a finalizer still at work could otherwise
        // queue a call after the queue was drained.
        managed::GCWaitForPendingFinalizers();
        (void)managed::RunMainThreadCalls();
    }
    // Log entries from here on no longer ask ExtractStackTraceForLog, which ScriptingAwakeFromLoad
    // installed, for a trace while the runtime goes down.
    SetStackTraceProvider(nullptr);
    managed::Shutdown();
    // A handle the last collection still found (conservatively, through a stale word) is never
    // finalised now: its record goes with the runtime.
    if (void (*freeHeld)() = GetScriptingServices().freeScriptHeldRecords)
        freeHeld();
    DestroyManagedProfilerState();
}

size_t RunScriptingMainThreadCalls()
{
    // Answers 0 before startup and after shutdown, so the caller needs no check of its own.
    return managed::IsRunning() ? managed::RunMainThreadCalls() : 0;
}

void InvokeInitializeSynchronizationContext()
{
    ScriptingMethodPtr method = GetCoreScriptingMethod(kCoreInitializeSynchronizationContext);
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    InvokeLoggingExceptions(invocation);
}

void RegisterUnhandledExceptionCatcher()
{
    ScriptingInvocation invocation;
    invocation.InitWithNames("VeltoEngine.dll", "VeltoEngine", "UnhandledExceptionHandler", "RegisterUECatcher");
    if (invocation.method == nullptr)
        return;
    InvokeLoggingExceptions(invocation);
}

// The class library's start: the console's output goes to the engine's log from now on.
void InvokeClassLibraryInitializer()
{
    ScriptingInvocation invocation;
    invocation.InitWithNames("VeltoEngine.dll", "VeltoEngine", "ClassLibraryInitializer", "Init");
    if (invocation.method == nullptr)
        return;
    InvokeLoggingExceptions(invocation);
}

void ScriptingLoadAssemblies(ScriptingAssemblyTable& assemblies)
{
    // Loading comes first because the three calls after it look up their methods in these
    // assemblies.
    assemblies.LoadAssemblies();
    InvokeInitializeSynchronizationContext();
    RegisterUnhandledExceptionCatcher();
    InvokeClassLibraryInitializer();
}

void InvokeSetProjectFolder()
{
    // The tables are refreshed before the method below is looked up. Without a script manager's
    // record the rebuild is skipped and the lookup is still tried.
    if (CommonScriptingClasses* common = GetCommonScriptingClasses())
        RebuildCommonScriptingClasses(*common);
    ScriptingMethodPtr method = GetCoreScriptingMethod(kCoreSetProjectFolder);
    if (method == nullptr)
        return;
    core::string (*getCurrentDirectory)() = GetScriptingServices().getCurrentDirectory;
    core::string folder = getCurrentDirectory != nullptr ? getCurrentDirectory() : GetCurrentDirectory();
    // "/work/game" becomes "/work/game/". An empty folder stays empty, since adding the slash
    // would turn it into the file system's root.
    if (!folder.empty())
        folder += "/";
    ScriptingInvocation invocation(method);
    invocation.arguments.AddString(folder.c_str());
    InvokeLoggingExceptions(invocation);
}

void ScriptingAwakeFromLoad(ScriptingAssemblyTable& assemblies)
{
    ScriptingLoadAssemblies(assemblies);
    InvokeSetProjectFolder();
    const ScriptingServices& services = GetScriptingServices();
    if (services.buildNativeTypeClassTable != nullptr)
        services.buildNativeTypeClassTable();
    SetStackTraceProvider(&ExtractStackTraceForLog);
    if (services.initializeManagedSerialization != nullptr)
        services.initializeManagedSerialization();
    // Raised last, so that subscribers find the assemblies, class tables, stack traces and
    // serialization already set up.
    GetGlobalCallbacks().onScriptManagerLoaded.Invoke();
}

ScopedThreadAttach::ScopedThreadAttach(ScriptingDomainPtr domain)
{
    // The main thread is left alone, and so is a thread the runtime already knows; only an unknown
    // worker thread is attached.
    if (!CurrentThreadIsMainThread() && managed::ThreadCurrent() == nullptr)
        managed::ThreadAttach(domain);
}

namespace
{
    // These adapters trade the runtime's types for void*, so the loading services can hold them as
    // plain function pointers. The pointer given to LoadingThreadDetach must be one that
    // LoadingThreadAttach returned, as the cast back is unchecked.
    void* LoadingRootDomain() { return managed::GetRootDomain(); }
    void* LoadingThreadAttach(void* domain) { return managed::ThreadAttach(static_cast<managed::Domain*>(domain)); }
    void LoadingThreadDetach(void* thread) { managed::ThreadDetach(static_cast<managed::Thread*>(thread)); }
}

void FillScriptingLayer(LoadingServices& services)
{
    // Sets just these three entries; the caller has to install the table afterwards for them to
    // take effect.
    services.getRootDomain = &LoadingRootDomain;
    services.threadAttach = &LoadingThreadAttach;
    services.threadDetach = &LoadingThreadDetach;
}
