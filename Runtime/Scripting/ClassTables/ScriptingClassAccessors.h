#pragma once
// Per-class accessors: a cached class handle for each managed engine class that native bindings
// name, registered by name ("::Scripting::" + namespace and class with "::" separators) in the
// accessor registry at start-up, looked up at each domain set-up and cleared at each tear-down. The
// `Object` accessor also caches the managed field "m_CachedPtr" (the engine object's address in
// every wrapper) and its byte offset.
#include <cstddef>
#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

struct ScriptingClassAccessor
{
    const char* assembly;
    const char* nameSpace;
    const char* className;
    const char* registryName;
    ScriptingClassPtr klass;  // null until looked up and after a clear
};

// The `Object` accessor's field record.
struct ScriptingClassAccessorField
{
    int32_t offset;       // byte offset in the managed object; -1 until looked up
    const char* name;     // "CachedPtr"
    ScriptingFieldPtr field;
};

// VeltoEngine.Object of "VeltoEngine.CoreModule.dll" and its "m_CachedPtr" field.
const ScriptingClassAccessor& GetObjectClassAccessor();
const ScriptingClassAccessorField& GetObjectCachedPtrField();

// Every accessor this layer defines, module by module (269).
size_t GetScriptingClassAccessorCount();
const ScriptingClassAccessor& GetScriptingClassAccessor(size_t index);

// The registry: records in registration order.
struct ScriptingClassAccessorRecord
{
    const char* name;  // not copied
    void (*lookup)(ScriptingClassAccessor& accessor);
    void (*clear)(ScriptingClassAccessor& accessor);
    ScriptingClassAccessor* accessor;
};
class ScriptingClassAccessorRegistry;
// Null before the start-up callback that creates it (order -1) and after its cleanup.
ScriptingClassAccessorRegistry* GetScriptingClassAccessorRegistry();
// Appends a record; no check for duplicates.
void RegisterScriptingClassAccessor(ScriptingClassAccessorRegistry* registry, const char* name,
                                    void (*lookup)(ScriptingClassAccessor&), void (*clear)(ScriptingClassAccessor&),
                                    ScriptingClassAccessor* accessor);
size_t GetScriptingClassAccessorRecordCount(const ScriptingClassAccessorRegistry* registry);
const ScriptingClassAccessorRecord& GetScriptingClassAccessorRecord(const ScriptingClassAccessorRegistry* registry, size_t index);
// Every record's lookup (domain set-up) or clear (tear-down), in registration order; nothing
// without a registry.
void LookupScriptingClassAccessors();
void ClearScriptingClassAccessors();
// By registry name; null when not registered.
const ScriptingClassAccessor* FindScriptingClassAccessor(const char* registryName);
