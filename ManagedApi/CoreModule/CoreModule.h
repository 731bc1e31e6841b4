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

    class YieldInstruction : public managed::Object
    {
    };
    // A handle to a running coroutine; its finaliser releases the native record.
    class Coroutine : public YieldInstruction
    {
    public:
        void* m_Ptr;
    };
    // A wait that scripts define: a coroutine that yields it waits while get_keepWaiting (abstract,
    // overridden by the script class) answers true. An IEnumerator whose Current is always null.
    class CustomYieldInstruction : public managed::Object
    {
    };
    bool CustomYieldInstruction_MoveNext(CustomYieldInstruction* self);
    managed::Object* CustomYieldInstruction_get_Current(CustomYieldInstruction* self);
    void CustomYieldInstruction_Reset(CustomYieldInstruction* self);
    // Waits until the real time since start-up reaches the instant fixed at construction.
    class WaitForSecondsRealtime : public CustomYieldInstruction
    {
    public:
        float resumeAt;
    };
    void WaitForSecondsRealtime_ctor(WaitForSecondsRealtime* self, float time);
    bool WaitForSecondsRealtime_get_keepWaiting(WaitForSecondsRealtime* self);
    // new WaitForSecondsRealtime(time) from C++.
    WaitForSecondsRealtime* NewWaitForSecondsRealtime(float time);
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

    // New yield instructions (constructor run) for native code that makes them. The end-of-frame
    // wait, which holds nothing, is one kept instance.
    WaitForSeconds* NewWaitForSeconds(float seconds);
    managed::Object* NewWaitForFixedUpdate();
    managed::Object* NewWaitForEndOfFrame();
    // The DefaultExecutionOrder attribute class (null before the image is declared).
    managed::Class* DefaultExecutionOrderClass();
    // AttributeHelperEngine.FindAttributeOfType: the first attribute of the class on the type or a
    // base class, built as an object; null when there is none.
    managed::Object* AttributeHelperEngine_FindAttributeOfType(managed::Object* type, managed::Class* attributeClass);
}

// Compiles "VeltoEngine.CoreModule.dll" in, and the engine assembly "VeltoEngine.dll" (no classes
// of its own), before or after the runtime starts. Once per process: later calls do nothing, so an
// assembly whose classes derive from the core module's registers it first, and its contents then
// run after the core module's.
void RegisterCoreModuleImage();
