/*
 * Builds two small managed assemblies out of native functions and records which of them are
 * called. StartRuntime registers the functions that declare the classes and then starts the
 * scripting runtime, once for the process. Around each test, InstallAssemblies publishes an
 * assembly table through the scripting services and RemoveAssemblies takes it away. The calls all
 * land in the one list that Calls returns, which the tests clear themselves.
 */
#include "Runtime/Misc/RuntimeInitialize/Tests/StartupFixtures.h"

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Runtime/Scripting/ScriptingAssemblyTable.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingServices.h"

namespace startup_fixtures
{
    // The declared classes. Plain storage, not destroyed at exit (the runtime's image table is): the
    // leak check at exit finds the fixture metadata through these.
    managed::Class* g_StartupFixtureClasses[4];

    // A function-local static is created at the first call, so the list exists whenever a method
    // records into it.
    std::vector<std::string>& Calls()
    {
        static std::vector<std::string> calls;
        return calls;
    }

    namespace
    {
        // Each name gives a separate function without parameters, so a method can record which one
        // it is without being passed anything.
        template<const char* Name>
        void Record()
        {
            Calls().push_back(Name);
        }
        void RecordThenThrow()
        {
            // Recorded before the raise, because nothing after the raise would run.
            Calls().push_back("Game.Boot.Throws");
            managed::RaiseByName("System", "InvalidOperationException", "start-up failed");
        }

        // Named arrays, because a string literal cannot be a template argument while an array with
        // static storage can.
        constexpr char kEngineFirst[] = "VeltoEngine.EngineStartup.First";
        constexpr char kEngineSecond[] = "VeltoEngine.EngineStartup.Second";
        constexpr char kEngineAfter[] = "VeltoEngine.EngineStartup.After";
        constexpr char kGameFirst[] = "Game.Boot.First";
        constexpr char kGameSecond[] = "Game.Boot.Second";
        constexpr char kGameAfter[] = "Game.Boot.After";
        constexpr char kInherited[] = "Game.Boot.Inherited";
        constexpr char kLoose[] = "Loose.Run";

        void DeclareEngineImage(managed::Image* image)
        {
            using namespace managed;
            // The image, namespace, class and method names must match what the manager's tables
            // ask for, as the lookup goes by name alone.
            auto startup = DeclareDerivedClass(image, "VeltoEngine", "EngineStartup", GetCoreClass("System", "Object"));
            startup.Method<&Record<kEngineFirst>>("First");
            startup.Method<&Record<kEngineSecond>>("Second");
            startup.Method<&Record<kEngineAfter>>("After");
            g_StartupFixtureClasses[0] = startup.Get();
        }

        void DeclareGameImage(managed::Image* image)
        {
            using namespace managed;
            auto boot = DeclareDerivedClass(image, "Game", "Boot", GetCoreClass("System", "Object"));
            boot.Method<&Record<kGameFirst>>("First");
            boot.Method<&Record<kGameSecond>>("Second");
            boot.Method<&Record<kGameAfter>>("After");
            // Declared on Boot and not on DerivedBoot, so a lookup through DerivedBoot succeeds
            // just when bases are searched.
            boot.Method<&Record<kInherited>>("Inherited");
            boot.Method<&RecordThenThrow>("Throws");
            g_StartupFixtureClasses[1] = boot.Get();
            // Needs boot.Get() as its parent, so Boot has to be declared first. It adds no methods
            // of its own.
            g_StartupFixtureClasses[2] = DeclareDerivedClass(image, "Game", "DerivedBoot", boot.Get()).Get();
            auto loose = DeclareDerivedClass(image, "", "Loose", GetCoreClass("System", "Object"));
            loose.Method<&Record<kLoose>>("Run");
            g_StartupFixtureClasses[3] = loose.Get();
        }

        // Held here because the services take a plain function pointer, and FixtureTable needs
        // somewhere to find the table.
        ScriptingAssemblyTable* s_Table = nullptr;
        ScriptingAssemblyTable* FixtureTable() { return s_Table; }
    }

    bool StartRuntime()
    {
        // The file names are the keys: they must equal the entries of assemblyNames in
        // InstallAssemblies. Registration comes before the runtime starts.
        managed::RegisterImageContents("VeltoEngine.dll", &DeclareEngineImage);
        managed::RegisterImageContents("Assembly-CSharp.dll", &DeclareGameImage);
        const char* arguments[] = {"VeltoRuntimeInitializeTests"};
        const bool started = InitializeScriptingRuntime("Data/Managed", "Data/Managed", 1, arguments);
        // Runs whether or not the start succeeded, so the tests begin from reset services until
        // InstallAssemblies sets its own.
        ResetScriptingServices();
        return started;
    }

    void StopRuntime() { ShutdownScriptingRuntime(); }

    void InstallAssemblies()
    {
        s_Table = new ScriptingAssemblyTable();
        s_Table->assemblyNames = {"VeltoEngine.dll", "Assembly-CSharp.dll"};
        // The names must be in the table before this call, which loads the assemblies they list.
        s_Table->LoadAssemblies();
        ScriptingServices services = GetScriptingServices();
        services.getAssemblyTable = &FixtureTable;
        InstallScriptingServices(services);
    }

    void RemoveAssemblies()
    {
        // The services are reset before the table is deleted, so no caller can get the old table
        // through them.
        ResetScriptingServices();
        delete s_Table;
        s_Table = nullptr;
    }
}
