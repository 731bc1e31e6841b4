#include "Runtime/Export/ScriptingBindings.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace
{
    // Filled during static initialisation (one entry per family of calls), read at runtime start.
    // A growing list, so that no family is ever dropped however many register.
    std::vector<void (*)()>& InternalCallFamilies()
    {
        static std::vector<void (*)()> list;
        return list;
    }
}

void RegisterInternalCall(const char* fullName, const void* function) { AddInternalCall(fullName, function); }

InternalCallRegistration::InternalCallRegistration(void (*registerCalls)())
{
    std::vector<void (*)()>& list = InternalCallFamilies();
    if (std::find(list.begin(), list.end(), registerCalls) == list.end())
        list.push_back(registerCalls);
}

void RegisterExportInternalCalls()
{
    for (size_t i = 0; i < InternalCallFamilies().size(); ++i)
        InternalCallFamilies()[i]();
}

Object& ScriptingObjectToNativeOrThrow(ScriptingObjectPtr self)
{
    Object* object = ScriptingObjectGetCachedPointer(self);
    if (object == nullptr)
        RaiseNullReferenceExceptionObject();
    return *object;
}

Object* ScriptingObjectGetCachedPtr(ScriptingObjectPtr argument) { return ScriptingObjectGetCachedPointer(argument); }

// The record shares the wrappers' cached-pointer slot; the pointer only passes through it unchanged.
void* ScriptingObjectGetNativeRecord(ScriptingObjectPtr self) { return ScriptingObjectGetCachedPointer(self); }

void ScriptingObjectSetNativeRecord(ScriptingObjectPtr self, void* record) { ScriptingObjectSetCachedPointer(self, static_cast<Object*>(record)); }

void* ScriptingObjectTakeNativeRecord(ScriptingObjectPtr self)
{
    void* record = ScriptingObjectGetNativeRecord(self);
    if (record != nullptr)
        ScriptingObjectSetNativeRecord(self, nullptr);
    return record;
}

void* ScriptingObjectGetNativeRecordOrThrow(ScriptingObjectPtr self)
{
    void* record = ScriptingObjectGetNativeRecord(self);
    if (record == nullptr)
        RaiseNullReferenceException("GetRef");
    return record;
}

void* ScriptingObjectGetSelfRecordOrThrow(ScriptingObjectPtr self)
{
    void* record = self != nullptr ? ScriptingObjectGetNativeRecord(self) : nullptr;
    if (record == nullptr)
        RaiseArgumentNullException("_velto_self");
    return record;
}

int32_t GetInstanceIDOffsetInNativeObject()
{
    // The id is the first field, right after the vtable pointer (the tests check it on a live object).
    return int32_t(sizeof(void*));
}
