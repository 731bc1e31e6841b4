#pragma once
// Global state of the input manager's unit. The player reads none of it: the unit only creates it in
// the runtime initialisation pass and destroys it in the cleanup pass (label "Input").
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

struct InputManagerUnitState
{
    struct NamedEntry
    {
        core::string name;
    };

    InputManagerUnitState();

    uint64_t flags;                       // only its two highest bits set
    dynamic_array<core::string> names;
    dynamic_array<NamedEntry> entries;
};

// The unit's state between the initialisation and cleanup passes, else null.
InputManagerUnitState* GetInputManagerUnitState();
