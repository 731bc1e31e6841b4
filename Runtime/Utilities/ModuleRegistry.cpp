/*
 * Owns the process's single ModuleRegistry, created when Get is first called, and enters the core
 * module's class table and callbacks in it.
 */
#include "Runtime/Utilities/ModuleRegistry.h"
#include "Runtime/Utilities/StaticInstanceHolder.h"

namespace
{
    StaticInstanceHolder<ModuleRegistry> s_ModuleRegistry(kMemManager, alignof(ModuleRegistry), "", "",
                                                          kStaticInstanceCreatedOnFirstAccess, 0);

    void CoreModuleNothing() {}
}

ModuleRegistry& ModuleRegistry::Get()
{
    return *s_ModuleRegistry.Get();
}

void RegisterStaticModuleCore(const ModuleClassTable& coreTable)
{
    ModuleRegistry& registry = ModuleRegistry::Get();
    // Copies only the pointer and count, so the pairs must outlive their use through the registry.
    registry.classTables.push_back(coreTable);
    registry.initialize.Register(&CoreModuleNothing);
    registry.secondPhase.Register(&CoreModuleNothing);
    registry.cleanup.Register(&CoreModuleNothing);
}
