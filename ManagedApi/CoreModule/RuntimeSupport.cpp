/*
 * Implements the small support types of the core module: text formatting, the engine's exception,
 * references compared by native pointer, two clock values, a stack with a preset capacity and
 * checked creation of delegates. Most functions lean on the managed runtime's own class library,
 * looking up its classes and methods by name and invoking them. The thunks near the end adapt the
 * delegate functions to the form in which they are registered. The last function registers
 * everything; it expects VeltoException to be in the image already and just adds its constructors.
 */
#include "ManagedApi/CoreModule/RuntimeSupport.h"

#include <string>

#include "ManagedApi/CoreModule/Mathf.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        // DateTime ticks of 100 nanoseconds from 0001-01-01 to 1970-01-01: 719162 days times
        // 864000000000 ticks a day gives 621355968000000000.
        constexpr int64_t kUnixEpochTicks = 621355968000000000;
        constexpr uint64_t kDateTimeKindUtc = 1;
        constexpr int32_t kObjectStackCapacity = 16;

        // A DateTime packs its ticks in the low 62 bits and its kind in the top two. Kind 1
        // shifted by 62 sets 0x4000000000000000, which no tick count reaches, so the OR leaves the
        // ticks intact.
        uint64_t InitializeEpoch() { return uint64_t(kUnixEpochTicks) | (kDateTimeKindUtc << 62); }

        // Running the managed static constructor just forces the cached value in
        // EpochClock_get_epoch; calling that getter first gives the same result.
        void EpochClockStaticInitializer() { (void)EpochClock_get_epoch(); }

        // Parameter i of a method and of a delegate's Invoke agree in class and in being by-ref.
        bool SameType(managed::Type* a, managed::Type* b)
        {
            // The match is exact, with no allowance for inheritance: a method returning String
            // does not fit an Invoke that returns Object.
            return managed::ClassFromType(a) == managed::ClassFromType(b) && managed::TypeIsByRef(a) == managed::TypeIsByRef(b);
        }

        // Shared by both CreateDelegate forms. The checks run from the type, through the method,
        // to the signature, so the first unmet one decides which exception is raised; the code
        // after each raise relies on it not returning.
        managed::Object* CreateDelegateChecked(managed::Object* delegateType, managed::Object* target, managed::Method* method)
        {
            managed::Class* klass = managed::ClassFromSystemType(delegateType);
            if (klass == nullptr)
                managed::RaiseArgumentNull("type");
            if (method == nullptr)
                managed::RaiseArgumentNull("method");
            managed::Class* delegateClass = managed::GetCoreClass("System", "Delegate");
            // The count of -1 leaves the number of parameters open, as it is not known until
            // Invoke has been found.
            managed::Method* invoke = managed::ClassGetMethodFromName(klass, "Invoke", -1);
            // Both tests are needed: System.Delegate itself belongs to the delegate family but has
            // no Invoke to compare with.
            if (!managed::ClassHasParent(klass, delegateClass) || invoke == nullptr)
                managed::RaiseException(managed::ExceptionNewArgument("Type must derive from Delegate.", "type"));
            const int count = managed::MethodGetParamCount(invoke);
            // The counts are compared first, so the loop below never asks for a parameter the
            // method lacks. With an Invoke of two parameters and a method of one, fits is false at
            // once and the loop body does not run.
            bool fits = managed::MethodGetParamCount(method) == count && SameType(managed::MethodGetReturnType(method), managed::MethodGetReturnType(invoke));
            for (int i = 0; fits && i < count; ++i)
                fits = SameType(managed::MethodGetParamType(method, i), managed::MethodGetParamType(invoke, i));
            if (!fits)
                managed::RaiseException(
                    managed::ExceptionNewArgument("Cannot bind to the target method because its signature differs from that of the delegate type.", nullptr));
            return managed::DelegateNew(klass, target, method);
        }

        // System.Collections.Stack's construction with a capacity, found once.
        managed::Method* StackCapacityConstructor()
        {
            managed::Class* stack = managed::GetCoreClass("System.Collections", "Stack");
            for (int i = 0; i < managed::ClassGetMethodCount(stack); ++i)
            {
                managed::Method* method = managed::ClassGetMethod(stack, i);
                // Wrapping the name in std::string compares the characters; comparing the raw name
                // with the literal would compare addresses.
                if (std::string(managed::MethodGetName(method)) == ".ctor" && managed::MethodGetParamCount(method) == 1)
                    return method;
            }
            return nullptr;
        }
    }

    managed::String* VeltoString_Format(managed::String* format, managed::Array* args)
    {
        // A null array is formatted like an empty one, with no arguments.
        const int32_t count = args != nullptr ? int32_t(managed::ArrayGetLength(args)) : 0;
        // The address of element 0 is taken just when there is one; otherwise the formatter gets a
        // null pointer with a count of 0.
        return managed::StringFormat(format, count > 0 ? &args->Elements<managed::Object*>()[0] : nullptr, count);
    }

    void VeltoException_ctor(managed::Object* self)
    {
        // The fields are written directly, without running a base constructor, so both
        // constructors must set the message and the error code themselves.
        auto* exception = static_cast<managed::Exception*>(self);
        exception->m_Message = managed::StringNew("An engine error occurred.");
        exception->m_HResult = kVeltoExceptionHResult;
    }
    void VeltoException_ctorMessage(managed::Object* self, managed::String* message)
    {
        auto* exception = static_cast<managed::Exception*>(self);
        // The message is stored as given, including null; the default text belongs to the
        // constructor without parameters.
        exception->m_Message = message;
        exception->m_HResult = kVeltoExceptionHResult;
    }

    // A reference whose nativePointer is null equals a null reference, so managed code can compare
    // with null to learn whether an engine object is attached. Two separate managed objects are
    // equal when they hold the same pointer.
    bool TrackedReference_op_Equality(TrackedReference* a, TrackedReference* b)
    {
        if (a == nullptr && b == nullptr)
            return true;
        if (a == nullptr)
            return b->nativePointer == nullptr;
        if (b == nullptr)
            return a->nativePointer == nullptr;
        return a->nativePointer == b->nativePointer;
    }
    bool TrackedReference_op_Inequality(TrackedReference* a, TrackedReference* b) { return !TrackedReference_op_Equality(a, b); }
    bool TrackedReference_Equals(TrackedReference* self, managed::Object* other)
    {
        // An object of another class is turned into null here and then compared by the operator's
        // null rule.
        TrackedReference* reference =
            other != nullptr && managed::ObjectIsInstanceOf(other, managed::ClassOf<TrackedReference>()) ? static_cast<TrackedReference*>(other) : nullptr;
        return TrackedReference_op_Equality(self, reference);
    }
    // Keeps the low 32 bits of the pointer: 0x0000000212345678 hashes to 0x12345678. Equal
    // pointers give equal hashes, as Equals requires.
    int32_t TrackedReference_GetHashCode(TrackedReference* self) { return int32_t(reinterpret_cast<uintptr_t>(self->nativePointer)); }

    uint64_t EpochClock_get_epoch()
    {
        // C++ initialises a function-local static once, even when several threads arrive together.
        static const uint64_t epoch = InitializeEpoch();
        return epoch;
    }
    uint64_t EpochClock_get_currentTime()
    {
        // get_Now is static and takes no arguments, so it is invoked below with neither an object
        // nor an argument list.
        static managed::Method* now = managed::ClassGetMethodFromName(managed::GetCoreClass("System", "DateTime"), "get_Now", 0);
        managed::Object* boxed = managed::RuntimeInvoke(now, nullptr, nullptr, nullptr);
        uint64_t value;
        // A DateTime is one 64-bit word, copied whole with its kind bits. This time is local while
        // the epoch is UTC, so the two raw words must not be subtracted as plain numbers.
        std::memcpy(&value, managed::ObjectUnbox(boxed), sizeof value);
        return value;
    }

    void ObjectStack_ctor(managed::Object* self)
    {
        static managed::Method* construct = StackCapacityConstructor();
        int32_t capacity = kObjectStackCapacity;
        void* args[] = {&capacity};
        // Runs the base Stack constructor on the object already allocated. Arguments go as an
        // array of addresses, so the capacity needs a local that outlives the call.
        managed::RuntimeInvoke(construct, self, args, nullptr);
    }

    managed::Object* DelegateUtility_CreateDelegate(managed::Object* delegateType, managed::Object* target, managed::Method* method)
    {
        return CreateDelegateChecked(delegateType, target, method);
    }
    managed::Object* DelegateUtility_CreateStaticDelegate(managed::Object* delegateType, managed::Method* method)
    {
        // A static method has no receiver, hence the null target; every other check is the same.
        return CreateDelegateChecked(delegateType, nullptr, method);
    }
    managed::Method* DelegateUtility_GetMethodInfo(managed::Object* delegate)
    {
        if (delegate == nullptr)
            managed::RaiseNullReference("Object reference not set to an instance of an object.");
        return static_cast<managed::Delegate*>(delegate)->m_Method;
    }

    namespace
    {
        // The method handle travels as void* in the registered signatures and is cast back to
        // managed::Method* here.
        managed::Object* CreateDelegateThunk(managed::Object* delegateType, managed::Object* target, void* method)
        {
            return DelegateUtility_CreateDelegate(delegateType, target, static_cast<managed::Method*>(method));
        }
        managed::Object* CreateStaticDelegateThunk(managed::Object* delegateType, void* method)
        {
            return DelegateUtility_CreateStaticDelegate(delegateType, static_cast<managed::Method*>(method));
        }
        void* GetMethodInfoThunk(managed::Object* delegate) { return DelegateUtility_GetMethodInfo(delegate); }
        void TrackedReferenceConstruct(TrackedReference*) {}
    }
}

void DeclareRuntimeSupportClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    Class* systemObject = GetCoreClass("System", "Object");
    Class* type = GetCoreClass("System", "Type");
    Class* delegateClass = GetCoreClass("System", "Delegate");
    Class* dateTime = GetCoreClass("System", "DateTime");
    // Sealed together with abstract is how the metadata expresses a static class: it can be
    // neither derived from nor instantiated.
    const uint32_t kStaticClass = kClassSealed | kClassAbstract;

    auto veltoString = DeclareDerivedClass(image, "VeltoEngine", "VeltoString", systemObject, kStaticClass);
    veltoString.Method<&VeltoString_Format>("Format").Param(1, ArrayOf(systemObject));

    // The class is looked up by name instead of declared, so it has to be in the image before this
    // runs.
    ClassBuilder<void> exception(ClassFromName(image, "VeltoEngine", "VeltoException"));
    exception.InstanceMethod<&VeltoException_ctor>(".ctor");
    // The second .ctor is an overload, told apart from the first by its message parameter.
    exception.InstanceMethod<&VeltoException_ctorMessage>(".ctor");

    auto tracked = DeclareClass<TrackedReference>(image, "VeltoEngine", "TrackedReference", systemObject, kClassPublic | kClassAbstract);
    tracked.Field("nativePointer", &TrackedReference::nativePointer, kFieldPrivate);
    tracked.InstanceMethod<&TrackedReferenceConstruct>(".ctor", kMethodPrivate);
    tracked.Method<&TrackedReference_op_Equality>("op_Equality");
    tracked.Method<&TrackedReference_op_Inequality>("op_Inequality");
    // Equals and GetHashCode are virtual to take the place of System.Object's; they have to change
    // together, since equal references must hash alike.
    tracked.InstanceMethod<&TrackedReference_Equals>("Equals", kMethodPublic | kMethodVirtual);
    tracked.InstanceMethod<&TrackedReference_GetHashCode>("GetHashCode", kMethodPublic | kMethodVirtual);

    auto epochClock = DeclareDerivedClass(image, "VeltoEngine", "EpochClock", systemObject, kStaticClass);
    epochClock.Method<&EpochClockStaticInitializer>(".cctor", kMethodPrivate | kMethodStatic);
    // The C++ function returns a bare uint64_t; Returns makes the managed signature say DateTime,
    // which has the same eight bytes.
    epochClock.Method<&EpochClock_get_epoch>("get_epoch").Returns(dateTime);
    epochClock.Method<&EpochClock_get_currentTime>("get_currentTime").Returns(dateTime);

    auto objectStack = DeclareDerivedClass(image, "VeltoEngine", "ObjectStack", GetCoreClass("System.Collections", "Stack"));
    objectStack.InstanceMethod<&ObjectStack_ctor>(".ctor");

    auto delegates = DeclareDerivedClass(image, "VeltoEngine", "DelegateUtility", systemObject, kStaticClass);
    delegates.Method<&CreateDelegateThunk>("CreateDelegate").Param(0, type).Returns(delegateClass);
    // Registered under the same name as the form above; the missing target parameter distinguishes
    // the two.
    delegates.Method<&CreateStaticDelegateThunk>("CreateDelegate").Param(0, type).Returns(delegateClass);
    delegates.Method<&GetMethodInfoThunk>("GetMethodInfo").Param(0, delegateClass);
}
