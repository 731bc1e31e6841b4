#pragma once
// The static record that describes one engine class (or one of the built-in non-object types that
// engine messages carry). Type tests compare runtime type indices: X derives from Y when
// (X.index - Y.index) < Y.descendantCount, compared unsigned.
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

class Object;

// How a factory is asked to create an object (see ProduceObjectFromType).
enum ObjectCreationMode
{
    kCreateObjectDefault = 0,        // register under the object-table lock
    kCreateObjectFromNonMainThread = 1, // created on the loading thread: registered when integrated
    kCreateObjectDefaultNoLock = 2,  // register without taking the lock: the caller holds it
};

typedef Object* (*ObjectFactoryFunction)(MemLabelId label, ObjectCreationMode mode);
typedef void (*TypeCallback)();

// One (attribute kind, value) pair of a class's attribute array.
struct TypeAttribute
{
    const void* kind;
    const void* value;
};

enum : uint32_t
{
    kRuntimeTypeIndexUnassigned = 0x80000000u,
    kMaxRuntimeTypeCount = 1024,
};

struct TypeRecord
{
    const TypeRecord* base;
    ObjectFactoryFunction factory;
    const char* className;
    const char* classNamespace;
    const char* module;
    int32_t persistentTypeID;
    int32_t size;
    uint32_t runtimeTypeIndex;
    uint32_t descendantCount;
    bool isAbstract;
    bool isSealed;
    bool isEditorOnly;
    bool isStripped;
    const TypeAttribute* attributes;
    uint64_t attributeCount;

    bool IsDerivedFrom(const TypeRecord* other) const
    {
        return runtimeTypeIndex - other->runtimeTypeIndex < other->descendantCount;
    }
    bool IsBaseOf(const TypeRecord* other) const { return other->IsDerivedFrom(this); }
    const char* GetName() const { return className; }
    const TypeRecord* GetBaseClass() const { return base; }
    int32_t GetPersistentTypeID() const { return persistentTypeID; }
};

// The state of a class storage before its class is registered.
#define VELTO_PLACEHOLDER_TYPE_RECORD \
    { nullptr, nullptr, "[UNREGISTERED]", "", "undefined", -1, -1, kRuntimeTypeIndexUnassigned, 0, \
      false, false, false, false, nullptr, 0 }

// What a class's registration function fills and hands to RegisterType.
struct TypeRegistrationDesc
{
    TypeRecord init;
    TypeRecord* type;                 // the class's static storage
    TypeCallback initCallback;        // after all classes are registered
    TypeCallback postInitCallback;    // after graphics start-up
    TypeCallback cleanupCallback;     // at shutdown
};
