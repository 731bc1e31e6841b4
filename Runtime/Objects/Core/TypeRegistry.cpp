/*
 * Keeps type records reachable by persistent id, by class name and by runtime index. Records
 * arrive through RegisterType; FinalizeTypes then numbers the inheritance tree depth first, so
 * that a type and its descendants occupy one contiguous index range, which CollectDerivedTypes
 * walks. Until that step the runtime table is empty and index lookups return null. The free
 * functions at the end forward to one process-wide registry, which CreateTypeRegistry must have
 * made first. Ids without a registered class can get placeholder records, held apart from the
 * registered ones under their own lock.
 */
#include "Runtime/Objects/Core/TypeRegistry.h"

#include <cstring>
#include <map>
#include <unordered_map>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Utilities/hash_map.h"

// ---------------------------------------------------------------------------------------------
// Attribute kinds

static TypeAttributeKind* gFirstAttributeKind = nullptr;

// Takes the old head as its successor before becoming the head itself. The head pointer is
// constant-initialised, so it is already null when the first static kind is constructed, whichever
// source file that kind lives in.
TypeAttributeKind::TypeAttributeKind(const char* key)
    : m_Key(key), m_Next(gFirstAttributeKind)
{
    ClearBits();
    gFirstAttributeKind = this;
}

void TypeAttributeKind::ClearBits() { std::memset(m_Bits, 0, sizeof(m_Bits)); }

// One bit per runtime index in 64-bit words: index 70 lands in word 1, bit 6. Indices past the
// table are ignored here and read as unset in HasRuntimeIndex, so types beyond the limit carry no
// attributes.
void TypeAttributeKind::SetBit(uint32_t index)
{
    if (index < kMaxRuntimeTypeCount)
        m_Bits[index / 64] |= uint64_t(1) << (index % 64);
}

bool TypeAttributeKind::HasRuntimeIndex(uint32_t index) const
{
    return index < kMaxRuntimeTypeCount && (m_Bits[index / 64] & (uint64_t(1) << (index % 64))) != 0;
}

bool TypeAttributeKind::HasType(const TypeRecord* type) const { return HasRuntimeIndex(type->runtimeTypeIndex); }

TypeAttributeKind* TypeAttributeKind::GetFirst() { return gFirstAttributeKind; }

TypeAttributeKind gWeakReferencesAttribute("WeakReferences");

// The process's registry, made by CreateTypeRegistry.
static TypeRegistry* gTypeRegistry = nullptr;

// ---------------------------------------------------------------------------------------------
// Registry

namespace
{
    struct Fnv1aHash
    {
        // Hashes the characters, not the pointer, to agree with CStringEqual: equal names at
        // different addresses must meet in the same bucket.
        uint32_t operator()(const char* s) const { return hash_map_detail::HashBytes(s, std::strlen(s)); }
    };
    struct CStringEqual
    {
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) == 0; }
    };

    struct TypeCallbacks
    {
        TypeCallback init;
        TypeCallback postInit;
        TypeCallback cleanup;
    };

    // Folds only A to Z, independent of the locale; other bytes must match exactly. The end test
    // follows the inequality test, so a zero there means both strings ended: "Ab" against "abc"
    // already fails at the third character, 0 against 'c'.
    bool EqualsIgnoringAsciiCase(const char* a, const char* b)
    {
        for (;; ++a, ++b)
        {
            char ca = *a, cb = *b;
            if (ca >= 'A' && ca <= 'Z') ca = char(ca - 'A' + 'a');
            if (cb >= 'A' && cb <= 'Z') cb = char(cb - 'A' + 'a');
            if (ca != cb)
                return false;
            if (ca == 0)
                return true;
        }
    }
}

struct TypeRegistry::Impl
{
    Impl() : byName(kMemBaseObject), byID(kMemBaseObject), registrationOrder(kMemBaseObject), placeholders(kMemBaseObject) {}

    // Ordered by persistent id, which fixes the callback order: init and post-init run in
    // ascending id, clean-up in descending.
    std::map<int32_t, TypeCallbacks> callbacks;
    // The keys are the records' own className pointers, so those strings must stay alive and
    // unchanged as long as the registry does. Stripped types are not entered here, though they are
    // found by id.
    hash_map<const char*, TypeRecord*, Fnv1aHash, CStringEqual> byName;
    hash_map<int32_t, TypeRecord*> byID;
    dynamic_array<TypeRecord*> registrationOrder;  // the id map's iteration order for finalisation
    hash_map<int32_t, TypeRecord*> placeholders;
    // Taken only around placeholders. The other containers are used without a lock, so
    // registration and finalisation must not overlap with lookups on other threads.
    ReadWriteLock placeholderLock;
};

TypeRegistry::TypeRegistry()
{
    m_Impl = VELTO_NEW(Impl, kMemBaseObject);
    m_RuntimeTypes = VELTO_NEW(RuntimeTypeArray, kMemBaseObject);
    m_RuntimeTypes->count = 0;
    std::memset(m_RuntimeTypes->types, 0, sizeof(m_RuntimeTypes->types));
}

// Placeholders were allocated by the registry and end with it. Registered records live in storage
// handed in by the caller and are left alone.
TypeRegistry::~TypeRegistry()
{
    for (auto& entry : m_Impl->placeholders)
        VELTO_DELETE(entry.second, kMemBaseObject);
    VELTO_DELETE(m_Impl, kMemBaseObject);
    VELTO_DELETE(m_RuntimeTypes, kMemBaseObject);
}

void TypeRegistry::RegisterType(const TypeRegistrationDesc& desc)
{
    // The iterator is used again below to replace the entry, so nothing may be inserted into byID
    // between here and that point.
    auto existing = m_Impl->byID.find(desc.init.persistentTypeID);
    if (existing != m_Impl->byID.end())
    {
        // Reported before the record is copied into its storage: if both registrations share one
        // storage, the copy would overwrite the earlier class name. Registration then goes on, and
        // the newer record takes over the id.
        ErrorStringFormat("ClassID %d (%s) conflicts with that of another class (%s). Please resolve the conflict.",
                          desc.init.persistentTypeID, desc.init.className, existing->second->className);
    }

    TypeRecord* storage = desc.type;
    *storage = desc.init;

    if (existing != m_Impl->byID.end())
    {
        // The new record inherits the old one's position, so finalisation meets the id once and in
        // its original place.
        for (auto& r : m_Impl->registrationOrder)
            if (r == existing->second)
                r = storage;
        existing->second = storage;
    }
    else
    {
        m_Impl->byID.insert(storage->persistentTypeID, storage);
        m_Impl->registrationOrder.push_back(storage);
    }

    if (desc.initCallback || desc.postInitCallback || desc.cleanupCallback)
        m_Impl->callbacks[storage->persistentTypeID] = TypeCallbacks{desc.initCallback, desc.postInitCallback, desc.cleanupCallback};

    if (!storage->isStripped)
        m_Impl->byName.insert(storage->className, storage);
}

namespace
{
    struct FinalizeNode
    {
        TypeRecord* record;
        int firstChild;
        int nextSibling;
    };

    // Builds the inheritance tree in a flat vector whose links are indices, -1 meaning none.
    // Indices stay valid when the vector grows, which pointers to nodes would not.
    struct FinalizeState
    {
        std::vector<FinalizeNode> nodes;
        std::unordered_map<const TypeRecord*, int> indexOf;

        // Adds a record after its chain of bases and returns its node; a record already present is
        // returned as it is, so shared bases appear once. A stripped base of a kept class still
        // gets a node this way.
        int Add(TypeRecord* record)
        {
            auto found = indexOf.find(record);
            if (found != indexOf.end())
                return found->second;
            int baseNode = -1;
            if (record->base != nullptr)
                baseNode = Add(const_cast<TypeRecord*>(record->base));

            // Read only after the recursion, which may have appended bases.
            int self = int(nodes.size());
            nodes.push_back(FinalizeNode{record, -1, -1});
            indexOf.emplace(record, self);
            if (baseNode >= 0)
            {
                // Children are kept sorted by class name, byte-wise.
                int* link = &nodes[baseNode].firstChild;
                // This pointer goes into the vector, so it is taken after push_back, which could
                // have moved the nodes. Sorting by name makes sibling order independent of
                // registration order.
                while (*link != -1 && std::strcmp(nodes[*link].record->className, record->className) < 0)
                    link = &nodes[*link].nextSibling;
                nodes[self].nextSibling = *link;
                *link = self;
            }
            return self;
        }

        // Pre-order numbering: a type takes its index before its children, and its count includes
        // itself. With root R, children A and B, and A1 under A, the indices are R 0, A 1, A1 2, B
        // 3 and the counts 4, 2, 1, 1.
        uint32_t Number(int node, uint32_t& counter)
        {
            TypeRecord* record = nodes[node].record;
            record->runtimeTypeIndex = counter++;
            uint32_t total = 1;
            for (int child = nodes[node].firstChild; child != -1; child = nodes[child].nextSibling)
                total += Number(child, counter);
            record->descendantCount = total;
            return total;
        }
    };
}

void TypeRegistry::FinalizeTypes()
{
    FinalizeState state;
    state.nodes.reserve(m_Impl->registrationOrder.size());

    // Id 0 goes in first, even if stripped, so its root is the first to be numbered.
    auto objectEntry = m_Impl->byID.find(0);
    if (objectEntry != m_Impl->byID.end())
        state.Add(objectEntry->second);
    for (TypeRecord* record : m_Impl->registrationOrder)
        if (!record->isStripped)
            state.Add(record);

    uint32_t counter = 0;
    for (int i = 0; i < int(state.nodes.size()); ++i)
        if (state.nodes[i].record->base == nullptr)
            state.Number(i, counter);

    // Types numbered past the limit keep their index but get no table slot; the stored count is
    // clamped so that lookups stay inside the array.
    if (counter > kMaxRuntimeTypeCount)
    {
        ErrorStringFormat("Too many engine types: %u (at most %u)", counter, unsigned(kMaxRuntimeTypeCount));
        counter = kMaxRuntimeTypeCount;
    }
    m_RuntimeTypes->count = int32_t(counter);
    for (const FinalizeNode& node : state.nodes)
        if (node.record->runtimeTypeIndex < kMaxRuntimeTypeCount)
            m_RuntimeTypes->types[node.record->runtimeTypeIndex] = node.record;

    // The attribute sets hold the process's runtime indices: a registry of its own numbers its types
    // apart and leaves them as the process's registry filled them.
    if (this != gTypeRegistry)
        return;
    // Cleared first, since bits from an earlier finalisation would refer to the old numbering.
    for (TypeAttributeKind* kind = TypeAttributeKind::GetFirst(); kind; kind = const_cast<TypeAttributeKind*>(kind->GetNext()))
        kind->ClearBits();
    for (const FinalizeNode& node : state.nodes)
    {
        const TypeRecord* record = node.record;
        for (uint64_t a = 0; a < record->attributeCount; ++a)
            for (TypeAttributeKind* kind = TypeAttributeKind::GetFirst(); kind; kind = const_cast<TypeAttributeKind*>(kind->GetNext()))
                if (kind == record->attributes[a].kind)
                    kind->SetBit(record->runtimeTypeIndex);
    }
}

const TypeRecord* TypeRegistry::FindTypeByName(const char* name, bool caseInsensitive) const
{
    if (name == nullptr)
        return nullptr;
    auto found = m_Impl->byName.find(name);
    if (found != m_Impl->byName.end())
        return found->second;
    // The exact lookup above wins; this fallback scans every entry and returns the first match in
    // the map's iteration order.
    if (caseInsensitive)
    {
        for (const auto& entry : m_Impl->byName)
            if (EqualsIgnoringAsciiCase(entry.first, name))
                return entry.second;
    }
    return nullptr;
}

const TypeRecord* TypeRegistry::FindTypeByPersistentID(int32_t id) const
{
    auto found = m_Impl->byID.find(id);
    return found != m_Impl->byID.end() ? found->second : nullptr;
}

const TypeRecord* TypeRegistry::GetTypeByPersistentID(int32_t id)
{
    m_Impl->placeholderLock.ReadLock();
    auto found = m_Impl->placeholders.find(id);
    TypeRecord* existing = found != m_Impl->placeholders.end() ? found->second : nullptr;
    m_Impl->placeholderLock.ReadUnlock();
    if (existing != nullptr)
        return existing;

    // Built outside the write lock, so another thread may insert the same id first. The insert
    // then reports false, the surplus record is deleted and both callers get the same pointer.
    TypeRecord* record = VELTO_NEW(TypeRecord, kMemBaseObject);
    *record = TypeRecord VELTO_PLACEHOLDER_TYPE_RECORD;
    record->persistentTypeID = id;

    m_Impl->placeholderLock.WriteLock();
    auto inserted = m_Impl->placeholders.insert(id, record);
    TypeRecord* stored = inserted.first->second;
    m_Impl->placeholderLock.WriteUnlock();
    if (!inserted.second)
        VELTO_DELETE(record, kMemBaseObject);  // another thread inserted one meanwhile
    return stored;
}

const TypeRecord* TypeRegistry::FindOrCreatePlaceholderByPersistentID(int32_t id)
{
    if (id == -1)
        return nullptr;
    if (const TypeRecord* registered = FindTypeByPersistentID(id))
        return registered;
    return GetTypeByPersistentID(id);
}

// Appends without clearing out. With index 1 and count 2 it visits 1 and 2, the type itself first;
// the second bound stops at the end of a clamped table.
void TypeRegistry::CollectDerivedTypes(const TypeRecord* type, std::vector<const TypeRecord*>& out, bool onlyInstantiable) const
{
    if (type == nullptr || type->runtimeTypeIndex >= kMaxRuntimeTypeCount)
        return;
    uint32_t end = type->runtimeTypeIndex + type->descendantCount;
    for (uint32_t i = type->runtimeTypeIndex; i < end && i < uint32_t(m_RuntimeTypes->count); ++i)
    {
        const TypeRecord* t = m_RuntimeTypes->types[i];
        if (t == nullptr || (onlyInstantiable && t->isAbstract))
            continue;
        out.push_back(t);
    }
}

const TypeRecord* TypeRegistry::GetTypeByRuntimeIndex(uint32_t index) const
{
    return index < uint32_t(m_RuntimeTypes->count) ? m_RuntimeTypes->types[index] : nullptr;
}

void TypeRegistry::CallTypeInitCallbacks()
{
    for (auto& entry : m_Impl->callbacks)
        if (entry.second.init)
            entry.second.init();
}

void TypeRegistry::CallTypePostInitCallbacks()
{
    for (auto& entry : m_Impl->callbacks)
        if (entry.second.postInit)
            entry.second.postInit();
}

void TypeRegistry::CallTypeCleanupCallbacks()
{
    // Reverse id order, so classes are torn down opposite to how they were initialised.
    for (auto it = m_Impl->callbacks.rbegin(); it != m_Impl->callbacks.rend(); ++it)
        if (it->second.cleanup)
            it->second.cleanup();
}

// ---------------------------------------------------------------------------------------------


TypeRegistry& GetTypeRegistry() { return *gTypeRegistry; }
bool HasTypeRegistry() { return gTypeRegistry != nullptr; }

void CreateTypeRegistry()
{
    if (gTypeRegistry == nullptr)
        gTypeRegistry = VELTO_NEW(TypeRegistry, kMemBaseObject);
}

void DestroyTypeRegistry()
{
    VELTO_DELETE(gTypeRegistry, kMemBaseObject);
    gTypeRegistry = nullptr;
}

void RegisterType(const TypeRegistrationDesc& desc) { gTypeRegistry->RegisterType(desc); }
const TypeRecord* FindTypeByName(const char* name, bool caseInsensitive) { return gTypeRegistry->FindTypeByName(name, caseInsensitive); }
const TypeRecord* FindTypeByPersistentID(int32_t id) { return gTypeRegistry->FindTypeByPersistentID(id); }
const TypeRecord* GetTypeByPersistentID(int32_t id) { return gTypeRegistry->GetTypeByPersistentID(id); }
void CollectDerivedTypes(const TypeRecord* type, std::vector<const TypeRecord*>& out, bool onlyInstantiable)
{
    gTypeRegistry->CollectDerivedTypes(type, out, onlyInstantiable);
}
const TypeRecord* GetTypeByRuntimeIndex(uint32_t index) { return gTypeRegistry->GetTypeByRuntimeIndex(index); }
