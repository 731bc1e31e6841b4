#pragma once
// The type registry: persistent class ids and class names to type records, the runtime numbering
// that makes type tests one subtraction and one comparison, and the per-class callbacks.
#include <cstddef>
#include <vector>
#include "Runtime/Objects/Core/TypeRecord.h"

// An attribute kind: one bit per runtime type index, set for every class that carries the kind.
// Kinds put themselves at the head of one global list from their static initializer.
class TypeAttributeKind
{
public:
    explicit TypeAttributeKind(const char* key);
    bool HasType(const TypeRecord* type) const;
    bool HasRuntimeIndex(uint32_t index) const;
    const char* GetKey() const { return m_Key; }
    const TypeAttributeKind* GetNext() const { return m_Next; }

    void ClearBits();
    void SetBit(uint32_t index);

    static TypeAttributeKind* GetFirst();

private:
    uint64_t m_Bits[kMaxRuntimeTypeCount / 64];
    const char* m_Key;
    TypeAttributeKind* m_Next;
};

// The one attribute kind of this build: references held by objects of the class do not keep the
// referenced objects alive (read by the unused-asset collection).
extern TypeAttributeKind gWeakReferencesAttribute;

struct RuntimeTypeArray
{
    int32_t count;
    const TypeRecord* types[kMaxRuntimeTypeCount];
};

class TypeRegistry
{
public:
    TypeRegistry();
    ~TypeRegistry();
    TypeRegistry(const TypeRegistry&) = delete;
    TypeRegistry& operator=(const TypeRegistry&) = delete;

    void RegisterType(const TypeRegistrationDesc& desc);

    // Assigns runtime indices and descendant counts and fills the runtime table; the process's
    // registry (GetTypeRegistry) also fills the attribute sets.
    void FinalizeTypes();

    const TypeRecord* FindTypeByName(const char* name, bool caseInsensitive = false) const;
    const TypeRecord* FindTypeByPersistentID(int32_t id) const;
    // The placeholder record of an id that no class registered, created on first request.
    const TypeRecord* GetTypeByPersistentID(int32_t id);
    // The reader's form: null for -1, else the registered record, else the placeholder.
    const TypeRecord* FindOrCreatePlaceholderByPersistentID(int32_t id);

    // Appends the type and every type of its subtree in runtime-index order.
    void CollectDerivedTypes(const TypeRecord* type, std::vector<const TypeRecord*>& out, bool onlyInstantiable) const;

    const RuntimeTypeArray& GetRuntimeTypes() const { return *m_RuntimeTypes; }
    const TypeRecord* GetTypeByRuntimeIndex(uint32_t index) const;

    void CallTypeInitCallbacks();
    void CallTypePostInitCallbacks();
    void CallTypeCleanupCallbacks();

    struct Impl;

private:
    Impl* m_Impl;
    RuntimeTypeArray* m_RuntimeTypes;
};

// The one registry, created with the object table.
TypeRegistry& GetTypeRegistry();
bool HasTypeRegistry();
void CreateTypeRegistry();
void DestroyTypeRegistry();

// Free-function forms used across the engine.
void RegisterType(const TypeRegistrationDesc& desc);
const TypeRecord* FindTypeByName(const char* name, bool caseInsensitive = false);
const TypeRecord* FindTypeByPersistentID(int32_t id);
const TypeRecord* GetTypeByPersistentID(int32_t id);
void CollectDerivedTypes(const TypeRecord* type, std::vector<const TypeRecord*>& out, bool onlyInstantiable);
inline bool IsDerivedFrom(const TypeRecord* type, const TypeRecord* base) { return type->IsDerivedFrom(base); }
const TypeRecord* GetTypeByRuntimeIndex(uint32_t index);
