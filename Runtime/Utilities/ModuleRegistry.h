#pragma once
// The registry of the statically linked engine modules: the modules' initialise, second-phase and
// clean-up callbacks, run once for all modules at engine start or shutdown, and the class tables
// (pairs of type record and base or required type record) that the modules hand in.
#include <cstdint>
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/dynamic_array.h"

struct TypeRecord;

struct ModuleTypePair
{
    const TypeRecord* type;
    const TypeRecord* base;
};

struct ModuleClassTable
{
    const ModuleTypePair* pairs;
    uint32_t count;
};

class ModuleRegistry
{
public:
    ModuleRegistry() : classTables(kMemDynamicArray) {}
    ModuleRegistry(const ModuleRegistry&) = delete;
    ModuleRegistry& operator=(const ModuleRegistry&) = delete;

    // Created on first access (label "Manager"); destroyed by the cleanup pass.
    static ModuleRegistry& Get();

    CallbackArray<> initialize;
    CallbackArray<> secondPhase;
    CallbackArray<> cleanup;
    CallbackArray<> lateInitialize;  // no module of this system uses it
    dynamic_array<ModuleClassTable> classTables;
};

// The core module's static-module hook, called once by the generated module registration at
// start-up with the core module's class table: appends the table and registers a callback that does
// nothing in each of the initialise, second-phase and clean-up lists.
void RegisterStaticModuleCore(const ModuleClassTable& coreTable);
