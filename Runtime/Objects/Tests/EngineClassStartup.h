#pragma once
// Test start-up of the engine classes, in the order the player's start without graphics runs it:
// register the classes (with whatever implementations the test provided before), number them, order
// the engine messages, build the manager table and run the type callbacks. Handler registrations
// and the parameter-type check follow in the caller.
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/Core/TypeRegistry.h"

inline void StartEngineClassesForTests()
{
    RegisterEngineClasses();
    GetTypeRegistry().FinalizeTypes();
    GetMessageHandlerTable().Initialize(TYPEOF(Object));
    BuildManagerTypeTable();
    GetTypeRegistry().CallTypeInitCallbacks();
}
