#pragma once
// Scripting test helpers: a capture of log entries and console prints, and the scripting services
// doubles (an assembly table over the fixture images, the core members by name).
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Scripting/ScriptingAssemblyTable.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingServices.h"
#include "Runtime/Utilities/CoreServices.h"
#include "Testing/Harness/ScopedServices.h"

struct ScriptingLogCapture
{
    struct Entry
    {
        std::string message, stripped, stackTrace, file;
        int mode;
        int line;
        int instanceID;
    };
    static inline ScriptingLogCapture* s_Active = nullptr;
    std::vector<Entry> entries;
    std::vector<std::string> prints;
    CoreServices previous;

    ScriptingLogCapture() : previous(GetCoreServices())
    {
        s_Active = this;
        CoreServices services = previous;
        services.logEntryHandlersInvoker = &Collect;
        services.logPrintHook = &Print;
        InstallCoreServices(services);
    }
    ~ScriptingLogCapture()
    {
        InstallCoreServices(previous);
        s_Active = nullptr;
    }
    static void Collect(const LogEntry& entry, LogType, bool)
    {
        s_Active->entries.push_back({entry.message, entry.strippedStacktrace ? entry.strippedStacktrace : "",
                                     entry.stacktrace ? entry.stacktrace : "", entry.file ? entry.file : "", entry.mode, entry.line,
                                     entry.instanceID});
    }
    static bool Print(int, const char* format, va_list args)
    {
        char buffer[1024];
        std::vsnprintf(buffer, sizeof buffer, format, args);
        s_Active->prints.push_back(buffer);
        return false;
    }
    int Count(const std::string& message) const
    {
        int n = 0;
        for (const Entry& e : entries)
            n += e.message == message;
        return n;
    }
    int PrintCount(const std::string& text) const
    {
        int n = 0;
        for (const std::string& p : prints)
            n += p == text;
        return n;
    }
};

// The script manager's pieces as tests stand them up: an assembly table, a common-classes record
// and the core members, installed as the scripting services while the object lives.
struct ScriptingServicesDouble
{
    static inline ScriptingServicesDouble* s_Active = nullptr;
    ScriptingAssemblyTable table;
    CommonScriptingClasses common{};
    void* members[kCoreScriptingMemberCount] = {};
    ScriptingServices previous;

    ScriptingServicesDouble() : previous(GetScriptingServices())
    {
        s_Active = this;
        ScriptingServices services;
        services.getAssemblyTable = [] { return &s_Active->table; };
        services.getCommonScriptingClasses = [] { return &s_Active->common; };
        services.getCoreMember = [](CoreScriptingMember member) { return s_Active->members[member]; };
        InstallScriptingServices(services);
    }
    ~ScriptingServicesDouble()
    {
        InstallScriptingServices(previous);
        s_Active = nullptr;
    }
    // The fixture assemblies as the script manager lists them.
    void LoadFixtureAssemblies()
    {
        table.assemblyNames = {"VeltoEngine.CoreModule.dll", "VeltoEngine.dll", "ScriptFixtures.dll"};
        table.LoadAssemblies();
    }
};
