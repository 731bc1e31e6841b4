#include "Runtime/Export/ScriptingBindings.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <unordered_set>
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

    // The native records managed objects hold. A record goes with its object's finalizer (on the
    // finalizer thread); objects the run holds to its end (statics, caches, a skin's styles) are
    // never finalized, and a leak check at exit, which does not scan the collected heap, finds their
    // records through this list.
    struct HeldNativeRecords
    {
        std::mutex lock;
        std::unordered_set<void*> records;
    };
    HeldNativeRecords& NativeRecordsHeldByManagedObjects()
    {
        static HeldNativeRecords* held = new HeldNativeRecords();  // outlives every finalizer
        return *held;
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

void ScriptingObjectSetNativeRecord(ScriptingObjectPtr self, void* record)
{
    void* previous = ScriptingObjectGetNativeRecord(self);
    ScriptingObjectSetCachedPointer(self, static_cast<Object*>(record));
    if (previous == record || self == nullptr)
        return;
    HeldNativeRecords& held = NativeRecordsHeldByManagedObjects();
    std::lock_guard<std::mutex> guard(held.lock);
    if (previous != nullptr)
        held.records.erase(previous);
    if (record != nullptr)
        held.records.insert(record);
}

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
