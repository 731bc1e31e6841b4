/*
 * Ties native objects to their managed wrappers in both directions: the wrapper holds the native
 * pointer, and the object holds a handle record leading back to the wrapper. Lookups try that
 * record first and create a wrapper only when it yields nothing; binding happens under the object
 * table lock, so an object ends up with one wrapper. Script objects take another path, where the
 * native behaviour is made first and the script service binds class and instance. A class walk
 * translates managed classes back to native types.
 */
#include "Runtime/Mono/ScriptingWrappers.h"

#include <cstring>

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoServices.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingLookup.h"

// Gives 0 for a wrapper with no native object behind it.
int32_t ScriptingObjectGetInstanceID(ScriptingObjectPtr wrapper)
{
    Object* object = ScriptingObjectGetCachedPointer(wrapper);
    return object != nullptr ? object->GetInstanceID() : 0;
}

// Kind 1 makes a weak handle, and any other kind a strong one. The value -1 stands for no handle,
// and the functions below test for it before using a handle.
int64_t NewScriptingGCHandleValue(ScriptingObjectPtr object, int32_t kind)
{
    if (object == nullptr)
        return -1;
    return int64_t(uint64_t(kind == 1 ? managed::GCHandleNewWeak(object) : managed::GCHandleNew(object, true)));
}

// Takes the value by copy, so the caller's variable still holds the freed handle afterwards and
// has to be reset, as the record version below does.
void FreeScriptingGCHandleValue(int64_t handle)
{
    if (handle != -1)
        managed::GCHandleFree(managed::GCHandle(handle));
}

// Overwrites the record without freeing what it held, so a record in use must be released first or
// its old handle stays allocated.
void AcquireScriptingGCHandle(ScriptingGCHandle& record, ScriptingObjectPtr object, int32_t kind)
{
    record.kind = kind;
    record.handle = NewScriptingGCHandleValue(object, kind);
    // The direct pointer is kept only where the handle keeps the object alive. Behind a weak
    // handle the object may be collected, and a stored pointer would then dangle.
    record.object = object != nullptr && kind != 1 ? object : nullptr;
}

void AcquireWeakScriptingGCHandle(ScriptingGCHandle& record, ScriptingObjectPtr object) { AcquireScriptingGCHandle(record, object, 1); }
void AcquireStrongScriptingGCHandle(ScriptingGCHandle& record, ScriptingObjectPtr object) { AcquireScriptingGCHandle(record, object, 2); }

void ReleaseAndClearScriptingGCHandle(ScriptingGCHandle& record)
{
    FreeScriptingGCHandleValue(record.handle);
    record = ScriptingGCHandle();
}

ScriptingObjectPtr ResolveScriptingGCHandle(int64_t handle)
{
    return handle != -1 ? managed::GCHandleGetTarget(managed::GCHandle(handle)) : nullptr;
}

// A strong record answers from its stored pointer without a runtime call. A weak one must ask the
// handle, which yields null once the target has been collected.
ScriptingObjectPtr GetScriptingGCHandleTarget(const ScriptingGCHandle& record)
{
    if (record.kind == 2)
        return record.object;
    return ResolveScriptingGCHandle(record.handle);
}

ScriptingObjectPtr GetCachedScriptingObject(const Object& object) { return GetScriptingGCHandleTarget(object.GetCachedScriptingHandle()); }

// The check and the binding form one step under the lock. If two threads each bring a wrapper for
// the same object, the first is bound and both get that one back, so callers must go on with the
// result and not with the wrapper they passed in.
ScriptingObjectPtr ConnectScriptingWrapper(ScriptingObjectPtr wrapper, Object& object)
{
    LockObjectTable();
    ScriptingObjectPtr bound = GetCachedScriptingObject(object);
    if (bound == nullptr)
    {
        ScriptingObjectSetCachedPointer(wrapper, &object);
        object.SetCachedScriptingObject(wrapper);
        bound = wrapper;
    }
    UnlockObjectTable();
    return bound;
}

// The instance is allocated before the lock is taken. If another wrapper was bound in the
// meantime, this one is dropped without ever getting a native pointer.
ScriptingObjectPtr CreateScriptingWrapper(ScriptingClassPtr klass, Object& object)
{
    ScriptingObjectPtr instance = ScriptingObjectNewIfClass(klass);
    return instance != nullptr ? ConnectScriptingWrapper(instance, object) : nullptr;
}

ScriptingObjectPtr CreateScriptingWrapperAndConstruct(ScriptingClassPtr klass, Object& object, ScriptingObjectPtr* exception)
{
    ScriptingObjectPtr instance = ScriptingObjectNewIfClass(klass);
    if (instance == nullptr)
        return nullptr;
    ScriptingObjectPtr bound = ConnectScriptingWrapper(instance, object);
    // Only the wrapper made here is constructed; one bound before keeps its state.
    if (bound == instance)
        if (ScriptingMethodPtr constructor = ScriptingFindMethodFiltered(klass, ".ctor", 0, kScriptingMethodInstanceOnly | kScriptingMethodDontSearchBases))
        {
            ScriptingObjectPtr thrown = nullptr;
            managed::RuntimeInvoke(constructor, instance, nullptr, &thrown);
            // Set to null when the constructor succeeds. When it throws, the wrapper stays bound
            // and is still returned, so a caller that cares must look at the exception.
            if (exception != nullptr)
                *exception = thrown;
        }
    return bound;
}

ScriptingObjectPtr GetOrCreateScriptingWrapper(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (ScriptingObjectPtr cached = GetCachedScriptingObject(*object))
        return cached;
    // Script behaviours get their instance from the script machinery.
    if (object->IsScriptInstance())
        return nullptr;
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr)
        return nullptr;
    ScriptingClassPtr klass = manager->GetScriptingClassForRuntimeTypeIndex(object->GetRuntimeTypeIndex());
    // If the index lookup finds no class, the native type and then its bases are asked, nearest
    // first. A type without a managed class thus gets the wrapper class of its closest base that
    // has one; the walk stops short of Object, and then the result is null.
    for (const TypeRecord* type = object->GetType(); klass == nullptr && type != nullptr && type != TYPEOF(Object); type = type->base)
        klass = manager->GetScriptingClassForNativeType(type);
    return klass != nullptr ? CreateScriptingWrapper(klass, *object) : nullptr;
}

// Id 0 means no object, and an id that resolves to nothing also gives null.
ScriptingObjectPtr GetScriptingWrapperForInstanceID(int32_t instanceID)
{
    return instanceID != 0 ? GetOrCreateScriptingWrapper(ResolveInstanceID(instanceID)) : nullptr;
}

// Here the wrapper's native pointer leads to the handle record itself rather than to an Object.
// The record must therefore stay at its address for as long as the wrapper may be used.
ScriptingObjectPtr GetOrCreateTrackedReferenceWrapper(ScriptingGCHandle* record, ScriptingClassPtr klass)
{
    if (record == nullptr)
        return nullptr;
    if (record->handle != -1)
    {
        if (ScriptingObjectPtr alive = GetScriptingGCHandleTarget(*record))
            return alive;
        // The handle exists but its target is gone, so it is freed before a new one is acquired
        // over it.
        ReleaseAndClearScriptingGCHandle(*record);
    }
    ScriptingObjectPtr instance = ScriptingObjectNewIfClass(klass);
    if (instance == nullptr)
        return nullptr;
    // The strong handle keeps the wrapper alive until the record is released, so later calls
    // return the same one.
    AcquireStrongScriptingGCHandle(*record, instance);
    *reinterpret_cast<void**>(reinterpret_cast<char*>(instance) + kScriptingWrapperCachedPtrOffset) = record;
    return instance;
}

// Walks from the class towards its bases and returns the first native type that fits by name. Null
// means the class lies outside the engine's object class, no base fitted, or the manager is not
// ready.
const TypeRecord* NativeTypeForScriptingClass(ScriptingClassPtr klass)
{
    MonoManager* manager = GetMonoManagerPtr();
    ScriptingClassPtr objectClass = manager != nullptr ? manager->GetEngineObjectClass() : nullptr;
    if (objectClass == nullptr)
        return nullptr;
    ScriptingClassPtr monoBehaviourClass = manager->GetMonoBehaviourClass();
    ScriptingClassPtr scriptableObjectClass = manager->GetScriptableObjectClass();
    for (ScriptingClassPtr current = klass; current != nullptr && ScriptingClassHasParent(current, objectClass);
         current = ScriptingClassGetParent(current))
    {
        const char* name = ScriptingClassGetName(current);
        // Scriptable objects are MonoBehaviour objects on the native side, so the name is swapped
        // before the lookup. The namespace check keeps a user's class of the same name from being
        // swapped.
        if (std::strcmp(name, "ScriptableObject") == 0 && std::strcmp(ScriptingClassGetNamespace(current), "VeltoEngine") == 0)
            name = "MonoBehaviour";
        const TypeRecord* type = FindTypeByName(name);
        const bool isScriptClass = (monoBehaviourClass != nullptr && ScriptingClassHasParent(current, monoBehaviourClass)) ||
                                   (scriptableObjectClass != nullptr && ScriptingClassHasParent(current, scriptableObjectClass));
        // A name alone is not enough, both sides must agree on being script or engine. If a script
        // class is called Camera and an engine type has that name, the engine type is refused and
        // the walk goes on to the base class.
        if (type != nullptr && type->IsDerivedFrom(TYPEOF(MonoBehaviour)) == isScriptClass)
            return type;
    }
    return nullptr;
}

// Both resets come before the awake call, so the object wakes with its default state in place.
void ResetAndAwakeObject(Object& object, bool awake)
{
    object.Reset();
    object.ResetWithContext();
    if (awake)
        object.AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

namespace
{
    // A new script behaviour (label "BaseObject", a new instance id) bound to the class and the
    // instance (a new one for null).
    Object* CreateScriptObjectNativeSide(ScriptingClassPtr klass, ScriptingObjectPtr instance, bool resetAndAwake)
    {
        Object* behaviour = ProduceObjectFromType(TYPEOF(MonoBehaviour), TYPEOF(MonoBehaviour), 0, kMemBaseObject, kCreateObjectDefault);
        if (behaviour == nullptr)
            return nullptr;
        // Bound before the reset and awake below, so that these run on a behaviour that already
        // has its class and instance.
        if (void (*setScriptClass)(Object&, ScriptingClassPtr, ScriptingObjectPtr) = GetMonoServices().setScriptClass)
            setScriptClass(*behaviour, klass, instance);
        if (resetAndAwake)
            ResetAndAwakeObject(*behaviour, true);
        return behaviour;
    }
}

ScriptingObjectPtr CreateScriptableObjectFromType(ScriptingObjectPtr systemType, bool resetAndAwake)
{
    ScriptingClassPtr klass = ScriptingClassFromSystemType(systemType);
    if (klass == nullptr)
        return nullptr;
    Object* behaviour = CreateScriptObjectNativeSide(klass, nullptr, resetAndAwake);
    // The managed instance is read back from the new behaviour; it is null when nothing was bound
    // to it.
    return behaviour != nullptr ? GetCachedScriptingObject(*behaviour) : nullptr;
}

void WarnScriptableObjectCreatedWithNew(ScriptingObjectPtr wrapper)
{
    // A wrapper that already has a native object was created the proper way and gets neither a
    // warning nor a second object.
    if (wrapper == nullptr || ScriptingObjectGetCachedPointer(wrapper) != nullptr)
        return;
    ScriptingClassPtr klass = ScriptingObjectGetClass(wrapper);
    const char* nameSpace = ScriptingClassGetNamespace(klass);
    const char* name = ScriptingClassGetName(klass);
    // The dot appears only with a namespace: "Game" and "Item" give "Game.Item", an empty
    // namespace gives plain "Item".
    PostLogMessageFormat(__FILE__, __LINE__, kLogModeWarning, 0,
                         "%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.", nameSpace,
                         nameSpace[0] != '\0' ? "." : "", name, name);
    // After the warning the existing wrapper still gets a native side, reset and awake included.
    // The result is not needed, as the link is made through the wrapper.
    CreateScriptObjectNativeSide(klass, wrapper, true);
}
