#pragma once
// What every internal call of the engine's managed API shares: registration by full name
// ("Ns.Class::Name", no parameter list; a later registration of a name replaces the earlier one),
// receiving the object a call acts on, optional object arguments, and the records that managed
// objects own. Each family of calls adds its registration function with a static
// InternalCallRegistration; the export layer's wiring runs them all when the runtime starts.
#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

class Object;

// Adds the function under the full name to the runtime's internal-call table.
void RegisterInternalCall(const char* fullName, const void* function);
template<class Function>
void RegisterInternalCallFunction(const char* fullName, Function* function)
{
    RegisterInternalCall(fullName, reinterpret_cast<const void*>(function));
}

// A family's registration function, put on the export layer's list at static initialisation.
struct InternalCallRegistration
{
    explicit InternalCallRegistration(void (*registerCalls)());
};
// Runs every family's registration function, in the order they joined the list.
void RegisterExportInternalCalls();

// The shader property-name id of a managed string, registering the name when new; -1 for null.
// Shader.PropertyToID and ComputeShader.FindKernel take their ids here.
int32_t ShaderPropertyIDFromScriptingString(ScriptingStringPtr name);

// Value types travel by address, untyped, so that managed and native sides agree on one function
// type; these give them the engine's type (the layouts are the same bit for bit).
template<class T>
const T& ValueIn(const void* address)
{
    return *static_cast<const T*>(address);
}
template<class T>
T& ValueOut(void* address)
{
    return *static_cast<T*>(address);
}

// The engine object behind a managed engine object; raises System.NullReferenceException with an
// empty message when the reference or its native pointer is null (a destroyed object has none).
Object& ScriptingObjectToNativeOrThrow(ScriptingObjectPtr self);
template<class T>
T& ScriptingObjectToNativeOrThrow(ScriptingObjectPtr self)
{
    return static_cast<T&>(ScriptingObjectToNativeOrThrow(self));
}
// The engine object behind an optional argument: null for a null or destroyed object.
Object* ScriptingObjectGetCachedPtr(ScriptingObjectPtr argument);
template<class T>
T* ScriptingObjectGetCachedPtr(ScriptingObjectPtr argument)
{
    return static_cast<T*>(ScriptingObjectGetCachedPtr(argument));
}

// Managed objects that own a native record keep its address in their first field (where engine
// objects keep their native pointer). The record; raises System.NullReferenceException "GetRef"
// when the managed object or the record is null.
void* ScriptingObjectGetNativeRecordOrThrow(ScriptingObjectPtr self);
template<class T>
T& ScriptingObjectGetNativeRecordOrThrow(ScriptingObjectPtr self)
{
    return *static_cast<T*>(ScriptingObjectGetNativeRecordOrThrow(self));
}
// The record behind the receiver of a module's instance call; raises System.ArgumentNullException
// naming "_velto_self" when the managed object or the record is null.
void* ScriptingObjectGetSelfRecordOrThrow(ScriptingObjectPtr self);
template<class T>
T& ScriptingObjectGetSelfRecordOrThrow(ScriptingObjectPtr self)
{
    return *static_cast<T*>(ScriptingObjectGetSelfRecordOrThrow(self));
}
// The record or null (calls that quietly do nothing on a released record).
void* ScriptingObjectGetNativeRecord(ScriptingObjectPtr self);
void ScriptingObjectSetNativeRecord(ScriptingObjectPtr self, void* record);
// Takes the record out of the managed object, leaving null in its place (the finalisers' release);
// null when the managed object or the record is null.
void* ScriptingObjectTakeNativeRecord(ScriptingObjectPtr self);

// The byte offset of the instance id inside an engine object (managed code reads it directly).
int32_t GetInstanceIDOffsetInNativeObject();
