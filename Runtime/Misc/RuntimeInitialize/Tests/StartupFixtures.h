#pragma once
// The managed side of the start-up method tests: the scripting runtime with two fixture assemblies,
// "VeltoEngine.dll" (class VeltoEngine.EngineStartup) and "Assembly-CSharp.dll" (classes Game.Boot,
// Game.DerivedBoot and the global Loose), whose static methods record their names when called;
// "Game.Boot.Throws" raises "start-up failed". No managed type appears here, so that the object-model
// tests can include it.
#include <string>
#include <vector>

namespace startup_fixtures
{
    // The methods called, in call order.
    std::vector<std::string>& Calls();

    // Once per process.
    [[nodiscard]] bool StartRuntime();
    void StopRuntime();

    // The script manager's assembly table over the two assemblies, as the scripting services give it,
    // and back to no table.
    void InstallAssemblies();
    void RemoveAssemblies();
}
