#pragma once
// The core module's support types: VeltoString.Format behind every value type's text, the
// engine's exception VeltoException, TrackedReference (engine-owned objects compared by native
// pointer), FloatLimits (Mathf.h), EpochClock, ObjectStack and DelegateUtility.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace managed
{
    class Array;
    class String;
    class Delegate;
    struct Method;
}

namespace VeltoEngine
{
    // The error code of VeltoEngine.VeltoException.
    constexpr int32_t kVeltoExceptionHResult = managed::kVeltoExceptionHResult;

    // The class library's composite formatting; its format and argument exceptions pass through.
    managed::String* VeltoString_Format(managed::String* format, managed::Array* args);

    void VeltoException_ctor(managed::Object* self);
    void VeltoException_ctorMessage(managed::Object* self, managed::String* message);

    class TrackedReference : public managed::Object
    {
    public:
        void* nativePointer;  // the engine object it stands for (the engine sets it)
    };
    bool TrackedReference_op_Equality(TrackedReference* a, TrackedReference* b);
    bool TrackedReference_op_Inequality(TrackedReference* a, TrackedReference* b);
    bool TrackedReference_Equals(TrackedReference* self, managed::Object* other);
    int32_t TrackedReference_GetHashCode(TrackedReference* self);

    // EpochClock: 1970-01-01 00:00:00 UTC, and the current local time, as System.DateTime values.
    uint64_t EpochClock_get_epoch();
    uint64_t EpochClock_get_currentTime();

    // ObjectStack: a System.Collections.Stack that starts with room for 16 objects.
    void ObjectStack_ctor(managed::Object* self);

    // A delegate of the delegate class bound to target and method; raises System.ArgumentException
    // when the method's parameters or result do not fit the class's Invoke.
    managed::Object* DelegateUtility_CreateDelegate(managed::Object* delegateType, managed::Object* target, managed::Method* method);
    managed::Object* DelegateUtility_CreateStaticDelegate(managed::Object* delegateType, managed::Method* method);
    // The delegate's method; a null delegate raises System.NullReferenceException.
    managed::Method* DelegateUtility_GetMethodInfo(managed::Object* delegate);
}

void DeclareRuntimeSupportClasses(managed::Image* image);
