#pragma once
// The engine classes' part of the engine's start, one sequence for the player's engine start, the
// content builder and the object model of test processes: the implementations the process provides,
// every engine class registered and numbered, the engine messages ordered, the manager table built,
// what the process starts before the classes' callbacks, then the type registry's per-type callbacks.
struct EngineClassesStart
{
    void* context = nullptr;  // handed to both steps
    // Before the classes register: the implementations of the classes the process has.
    void (*provideClasses)(void* context) = nullptr;
    // After the message and manager tables, before the per-type callbacks: what they need (modules).
    void (*beforeTypeCallbacks)(void* context) = nullptr;
};
void StartEngineClasses(const EngineClassesStart& start);
