#pragma once
// The player-loop types of the core module: the phases and steps of the default player loop as
// empty nested types of "VeltoEngine.Experimental.PlayerLoop" (the engine reads them as the loop
// nodes' managed types), and the loop description records of "VeltoEngine.Experimental.LowLevel"
// with their update delegate. No member reads or sets a player loop; the records never cross to
// native code by conversion.
#include <cstdint>

#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace managed
{
    struct Image;
}

namespace VeltoEngine
{
    struct PlayerLoopSystem
    {
        managed::Object* type;
        managed::Array* subSystemList;
        managed::Object* updateDelegate;
        intptr_t updateFunction;
        intptr_t loopConditionFunction;
    };

    struct PlayerLoopSystemInternal
    {
        managed::Object* type;
        managed::Object* updateDelegate;
        intptr_t updateFunction;
        intptr_t loopConditionFunction;
        int32_t numSubSystems;
    };

    // The nested names of the player-loop types, "Phase" or "Phase/Step", in the core table's order.
    constexpr int kPlayerLoopTypeNameCount = 125;
    extern const char* const kPlayerLoopTypeNames[kPlayerLoopTypeNameCount];
}

// Adds the player-loop types and records to "VeltoEngine.CoreModule.dll" (run by
// RegisterCoreModuleImage).
void DeclarePlayerLoopTypes(managed::Image* image);
