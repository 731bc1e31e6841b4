#pragma once
// The engine's managed API, "VeltoEngine.CoreModule.dll": the object family the script component
// binds to (Object, Component, Behaviour, MonoBehaviour, ScriptableObject), the coroutine handle and
// yield instructions, the helpers the engine invokes (SetupCoroutine, AttributeHelperEngine) and the
// DefaultExecutionOrder attribute. Code of managed classes includes this header.
#include <cstdint>

#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    // Every engine object's first field: its native object.
    class Object : public managed::Object
    {
    public:
        void* m_CachedPtr;
    };
    class Component : public Object
    {
    };
    class Behaviour : public Component
    {
    };
    class MonoBehaviour : public Behaviour
    {
    };
    class ScriptableObject : public Object
    {
    };

    // A handle to a running coroutine; its finaliser releases the native record.
    class Coroutine : public managed::Object
    {
    public:
        void* m_Ptr;
    };
    class YieldInstruction : public managed::Object
    {
    };
    class WaitForSeconds : public YieldInstruction
    {
    public:
        float seconds;
    };
    class WaitForFixedUpdate : public YieldInstruction
    {
    };
    class WaitForEndOfFrame : public YieldInstruction
    {
    };

    class DefaultExecutionOrder : public managed::Object
    {
    public:
        int32_t m_Order;
    };

    // New yield instructions (constructor run) for native code that makes them.
    WaitForSeconds* NewWaitForSeconds(float seconds);
    managed::Object* NewWaitForFixedUpdate();
    managed::Object* NewWaitForEndOfFrame();
    // The DefaultExecutionOrder attribute class (null before the image is declared).
    managed::Class* DefaultExecutionOrderClass();
}

// Compiles "VeltoEngine.CoreModule.dll" in, and the engine assembly "VeltoEngine.dll" (no classes
// of its own), before or after the runtime starts. Once per process: later calls do nothing, so an
// assembly whose classes derive from the core module's registers it first, and its contents then
// run after the core module's.
void RegisterCoreModuleImage();
