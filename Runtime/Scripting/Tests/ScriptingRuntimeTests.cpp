/*
 * These tests check the runtime that the test environment starts once per process, and the steps
 * that make it usable for scripts. The assembly table loads images by name and resolves classes
 * through them, and ScriptingAwakeFromLoad runs the wiring on top of such a table. Hooks in the
 * services record count the wiring steps through file-level counters, while the managed side
 * reports through State(). The last tests attach native threads, first directly and then through
 * the loading services.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/Tests/ScriptingFixtures.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"
#include "Runtime/Utilities/CoreString.h"

using scripting_fixtures::Classes;
using scripting_fixtures::State;

// Both are set by the test environment. The flag starts as true there, so it reads false only if
// the registration callback really ran while the runtime was down.
extern bool g_ScriptingRuntimeRanAtRegistration;
extern int g_ScriptingRegistrationCount;

TEST(ScriptingRuntime, StartsAfterTheInternalCallsWithTheRootDomainAndConfiguration)
{
    EXPECT_EQ(g_ScriptingRegistrationCount, 1);
    EXPECT_FALSE(g_ScriptingRuntimeRanAtRegistration);
    EXPECT_TRUE(managed::IsRunning());
    EXPECT_STREQ(managed::DomainGetName(ScriptingGetRootDomain()), "AOTRUN Root Domain");
    EXPECT_STREQ(managed::GetApplicationConfigurationName(), "unused_application_configuration");
    // The folder and the single argument are those the environment passed at start-up.
    EXPECT_STREQ(managed::GetDataFolder(), "Data/Managed");
    EXPECT_EQ(managed::GetArgumentCount(), 1);
    EXPECT_TRUE(HasManagedProfilerState());
}

// Every loaded image is entered under its full listed name and under its bare name without folder
// and extension. Entries that load nothing get no key.
TEST(ScriptingRuntime, AssembliesAreFoundUnderTheirWholeAndBareNames)
{
    ScriptingAssemblyTable table;
    // Entries that cannot be loaded keep their position, so indexes in the names, the images and
    // the map stay aligned. Two entries share a bare name on purpose.
    table.assemblyNames = {"Managed/ScriptFixtures.dll", "", "Missing.dll", "VeltoEngine.dll", "Other/ScriptFixtures.dll"};
    table.LoadAssemblies();
    ASSERT_EQ(table.images.size(), 5u);
    EXPECT_EQ(table.images[0], managed::ImageFromName("ScriptFixtures.dll"));
    EXPECT_EQ(table.images[1], nullptr);
    EXPECT_EQ(table.images[2], nullptr);
    EXPECT_EQ(table.nameMap.at("Managed/ScriptFixtures.dll"), 0);
    EXPECT_EQ(table.nameMap.at("ScriptFixtures"), 0);  // the first index keeps the key
    EXPECT_EQ(table.nameMap.at("Other/ScriptFixtures.dll"), 4);
    EXPECT_EQ(table.nameMap.at("VeltoEngine"), 3);
    EXPECT_EQ(table.nameMap.count(""), 0u);
    EXPECT_EQ(table.nameMap.count("Missing.dll"), 0u);
    EXPECT_EQ(table.nameMap.count("Missing"), 0u);
    // Three entries load, which would make six keys, but both ScriptFixtures entries share one
    // bare name, so five remain.
    EXPECT_EQ(table.nameMap.size(), 5u);
    EXPECT_EQ(table.FindClassInLoadedAssemblies("ScriptFixtures", "ScriptTests", "Outer"), Classes().outer);
    EXPECT_EQ(table.FindClassInLoadedAssemblies("Missing.dll", "ScriptTests", "Outer"), nullptr);
    EXPECT_EQ(table.GetAssemblyName(0), "Managed/ScriptFixtures.dll");
    // The name at index 2 is stored but its image did not load, so it is answered like index 9,
    // which lies outside the table.
    EXPECT_EQ(table.GetAssemblyName(2), "");
    EXPECT_EQ(table.GetAssemblyName(9), "");
}

TEST(ScriptingRuntime, AMissInTheFirstAssemblyContinuesThroughMarkedOnes)
{
    ScriptingAssemblyTable table;
    table.assemblyNames = {"VeltoEngine.dll", "ScriptFixtures.dll"};
    // The types run parallel to the names, one for each index.
    table.assemblyTypes = {0, 0};
    table.LoadAssemblies();
    // With type 0 on the second assembly, the miss is final even though that assembly has the
    // class.
    EXPECT_EQ(table.FindClassInLoadedAssemblies("VeltoEngine.dll", "ScriptTests", "Outer"), nullptr);
    table.assemblyTypes[1] = 2;
    EXPECT_EQ(table.FindClassInLoadedAssemblies("VeltoEngine.dll", "ScriptTests", "Outer"), Classes().outer);
    // A miss in a later assembly does not continue.
    EXPECT_EQ(table.FindClassInLoadedAssemblies("ScriptFixtures.dll", "VeltoEngine", "StackTraceUtility"), nullptr);
}

namespace
{
    // The service hooks and the global callback are plain function pointers without captures, so
    // they report through these file-level variables.
    int s_ScriptingReadyCount = 0;
    int s_NativeTableBuilds = 0;
    int s_SerializationStarts = 0;
    std::string s_ScriptingCurrentDirectory;

    // Prepares one wiring run: a services double with four table entries, a log capture and hooks
    // that count. The table is filled but not loaded, since that is left to
    // ScriptingAwakeFromLoad.
    struct WiringRun
    {
        ScriptingServicesDouble services;
        ScriptingLogCapture log;
        explicit WiringRun(bool withSetProjectFolder, const char* currentDirectory)
        {
            services.table.assemblyNames = {"Managed/VeltoEngine.CoreModule.dll", "VeltoEngine.dll", "", "ScriptFixtures.dll"};
            services.members[kCoreEngineObjectClass] = Classes().engineObject;
            services.members[kCoreInitializeSynchronizationContext] = Classes().initializeSynchronizationContext;
            // Leaving this member out gives the case in which the managed side has no such method.
            if (withSetProjectFolder)
                services.members[kCoreSetProjectFolder] = Classes().setProjectFolder;
            s_ScriptingCurrentDirectory = currentDirectory;
            // The record is read after the double has been constructed and only three hooks are
            // changed, so its other services stay in place.
            ScriptingServices record = GetScriptingServices();
            record.getCurrentDirectory = [] { return core::string(s_ScriptingCurrentDirectory.c_str()); };
            record.buildNativeTypeClassTable = [] { ++s_NativeTableBuilds; };
            record.initializeManagedSerialization = [] { ++s_SerializationStarts; };
            InstallScriptingServices(record);
            // Fixture state and counters outlive a run, so both start from zero here. Without
            // that, the exact counts in the tests would depend on which tests ran before.
            State() = scripting_fixtures::FixtureState();
            s_ScriptingReadyCount = s_NativeTableBuilds = s_SerializationStarts = 0;
        }
    };

    void CountScriptingReady() { ++s_ScriptingReadyCount; }
}

// Each step of the wiring leaves a count or a pointer behind, and the test expects every count to
// be exactly 1.
TEST(ScriptingRuntime, TheWiringRunsEveryStepInOrder)
{
    WiringRun run(true, "/game/root");
    // The callback has to be registered before the wiring runs, and it is removed afterwards so
    // that later runs are not counted through it.
    GetGlobalCallbacks().onScriptManagerLoaded.Register(&CountScriptingReady);
    // This has to be null first, or the check after the run could not show that the wiring set the
    // provider.
    EXPECT_EQ(GetCoreServices().stackTraceProvider, nullptr);
    ScriptingAwakeFromLoad(run.services.table);
    GetGlobalCallbacks().onScriptManagerLoaded.Unregister(&CountScriptingReady);

    EXPECT_EQ(run.services.table.nameMap.at("VeltoEngine.CoreModule"), 0);
    // The entry at index 2 gives no image, and the wiring carries on without logging an error.
    EXPECT_EQ(run.services.table.images[2], nullptr);
    EXPECT_EQ(State().synchronizationContextStarts, 1);
    EXPECT_EQ(State().catcherRegistrations, 1);
    EXPECT_EQ(State().setProjectFolderCalls, 1);
    // The directory was given without a closing slash; the managed side receives it with one.
    EXPECT_EQ(State().projectFolder, "/game/root/");
    EXPECT_EQ(run.services.common.engineCoreImage, managed::ImageFromName("VeltoEngine.CoreModule.dll"));
    EXPECT_NE(run.services.common.string, nullptr);
    EXPECT_EQ(s_NativeTableBuilds, 1);
    EXPECT_EQ(s_SerializationStarts, 1);
    EXPECT_EQ(s_ScriptingReadyCount, 1);
    EXPECT_EQ(GetCoreServices().stackTraceProvider, &ExtractStackTraceForLog);
    EXPECT_TRUE(run.log.entries.empty());
}

TEST(ScriptingRuntime, TheProjectFolderIsSkippedWhenMissingAndEmptyStaysEmpty)
{
    {
        WiringRun run(false, "/game/root");
        ScriptingAwakeFromLoad(run.services.table);
        EXPECT_EQ(State().setProjectFolderCalls, 0);
        // Without the project folder method only that call is left out, and serialization is still
        // initialised once.
        EXPECT_EQ(s_SerializationStarts, 1);
    }
    {
        WiringRun run(true, "");
        ScriptingAwakeFromLoad(run.services.table);
        EXPECT_EQ(State().setProjectFolderCalls, 1);
        EXPECT_EQ(State().projectFolder, "");
    }
}

// Attaching is scoped but does nothing on a thread that is already attached. A new thread has no
// managed thread until its first scope, and the second scope sees the same one.
TEST(ScriptingRuntime, ForeignThreadsAttachOnceAndTheMainThreadNever)
{
    ScriptingThreadPtr mainBefore = ScriptingThreadCurrent();
    {
        ScopedThreadAttach attach(ScriptingGetRootDomain());
    }
    EXPECT_EQ(ScriptingThreadCurrent(), mainBefore);

    // This starts as a non-null dummy, so the null found later must have been read on the new
    // thread.
    ScriptingThreadPtr first = nullptr, second = nullptr, before = reinterpret_cast<ScriptingThreadPtr>(1);
    std::thread thread([&] {
        before = ScriptingThreadCurrent();
        {
            ScopedThreadAttach attach(ScriptingGetRootDomain());
            first = ScriptingThreadCurrent();
        }
        {
            ScopedThreadAttach again(ScriptingGetRootDomain());
            second = ScriptingThreadCurrent();
        }
        // The test detaches the thread itself, before the native thread ends.
        ScriptingThreadDetach(second);
    });
    // The locals are written on the other thread, so they may be read only after the join.
    thread.join();
    EXPECT_EQ(before, nullptr);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, second);
}

TEST(ScriptingRuntime, LoadingServicesAttachThroughTheRuntime)
{
    // This is a copy by value, so installing the scripting layer does not change it and it can be
    // put back at the end.
    LoadingServices previous = GetLoadingServices();
    InstallScriptingLayer();
    const LoadingServices& services = GetLoadingServices();
    ASSERT_NE(services.threadAttach, nullptr);
    EXPECT_EQ(services.getRootDomain(), ScriptingGetRootDomain());
    bool attached = false;
    std::thread thread([&] {
        void* t = services.threadAttach(services.getRootDomain());
        // The comparison has to happen on the attached thread, because the current managed thread
        // is looked up per native thread.
        attached = t != nullptr && ScriptingThreadCurrent() == t;
        services.threadDetach(t);
    });
    thread.join();
    EXPECT_TRUE(attached);
    InstallLoadingServices(previous);
}
