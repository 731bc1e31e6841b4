#pragma once
// The managed wrappers of engine objects: binding a wrapper to its engine object, finding or making
// the wrapper of an object or instance id, the engine type behind a managed class, wrappers of plain
// native records kept alive through strong handles (tracked references), and scriptable objects made
// from managed code.
#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

class Object;
struct ScriptingGCHandle;
struct TypeRecord;

// Every wrapper's first field, right after the object header: the engine object it stands for.
constexpr int kScriptingWrapperCachedPtrOffset = 16;

// The cached native pointer; null for a null wrapper.
inline Object* ScriptingObjectGetCachedPointer(ScriptingObjectPtr wrapper)
{
    return wrapper != nullptr ? *reinterpret_cast<Object* const*>(reinterpret_cast<const char*>(wrapper) + kScriptingWrapperCachedPtrOffset) : nullptr;
}
inline void ScriptingObjectSetCachedPointer(ScriptingObjectPtr wrapper, Object* object)
{
    *reinterpret_cast<Object**>(reinterpret_cast<char*>(wrapper) + kScriptingWrapperCachedPtrOffset) = object;
}
// The instance id of the engine object behind the wrapper; 0 for a null wrapper or none behind it.
int32_t ScriptingObjectGetInstanceID(ScriptingObjectPtr wrapper);

// Strong and weak handles of records that hold a managed object (the handle, its kind, the raw
// pointer for kind 2). Kind 1 is weak (the object may be collected; no resurrection tracking), any
// other kind strong. A null object gives handle -1 and no object.
void AcquireScriptingGCHandle(ScriptingGCHandle& record, ScriptingObjectPtr object, int32_t kind);
void AcquireWeakScriptingGCHandle(ScriptingGCHandle& record, ScriptingObjectPtr object);
void AcquireStrongScriptingGCHandle(ScriptingGCHandle& record, ScriptingObjectPtr object);
// The runtime handle for an object's wrapper slot (the object services' hooks).
int64_t NewScriptingGCHandleValue(ScriptingObjectPtr object, int32_t kind);
void FreeScriptingGCHandleValue(int64_t handle);
// Frees the handle and resets the record to (-1, 0, null).
void ReleaseAndClearScriptingGCHandle(ScriptingGCHandle& record);
// The managed object behind a handle, or null.
ScriptingObjectPtr ResolveScriptingGCHandle(int64_t handle);
// The record's object: the raw pointer for kind 2, else the object behind the handle, else null.
ScriptingObjectPtr GetScriptingGCHandleTarget(const ScriptingGCHandle& record);
// The engine object's cached managed object.
ScriptingObjectPtr GetCachedScriptingObject(const Object& object);

// Binds the new wrapper unless the object has one already; answers the wrapper bound to the object.
// Under the object-table lock: two threads wrapping one object end with one wrapper.
ScriptingObjectPtr ConnectScriptingWrapper(ScriptingObjectPtr wrapper, Object& object);
// A new instance of the class (no constructor run) connected to the object, or the wrapper already
// bound; null when the runtime gave no instance.
ScriptingObjectPtr CreateScriptingWrapper(ScriptingClassPtr klass, Object& object);
// The same, then the class's parameterless constructor on the new wrapper; an exception goes to the
// slot.
ScriptingObjectPtr CreateScriptingWrapperAndConstruct(ScriptingClassPtr klass, Object& object, ScriptingObjectPtr* exception);
// The object's wrapper, made when missing from the class of its engine type (or the nearest
// ancestor's); null for null, for script behaviours without an instance and for types without a
// class.
ScriptingObjectPtr GetOrCreateScriptingWrapper(Object* object);
// Null for 0; otherwise the wrapper of the object of the id (loaded when needed).
ScriptingObjectPtr GetScriptingWrapperForInstanceID(int32_t instanceID);
// The wrapper of a native record that begins with a handle: the record's object while it lives,
// else a new instance of the class holding the record's address in its first field, kept by a
// strong handle in the record. Null for a null record.
ScriptingObjectPtr GetOrCreateTrackedReferenceWrapper(ScriptingGCHandle* record, ScriptingClassPtr klass);

// The engine type behind a managed class: MonoBehaviour for script classes (behaviours and
// scriptable objects), the engine type of the class's name (or its nearest base's) for the others;
// null outside the VeltoEngine.Object family.
const TypeRecord* NativeTypeForScriptingClass(ScriptingClassPtr klass);

// A new script object of the class of the System.Type, optionally reset and woken; its managed
// instance, or null.
ScriptingObjectPtr CreateScriptableObjectFromType(ScriptingObjectPtr systemType, bool resetAndAwake);
// From the managed constructor of ScriptableObject: a wrapper without a native side was made with
// new. Warns and makes the native side anyway.
void WarnScriptableObjectCreatedWithNew(ScriptingObjectPtr wrapper);
// Reset, ResetWithContext and, with awake, AwakeAfterLoad(4) (each the object's own override).
void ResetAndAwakeObject(Object& object, bool awake);
