/*
 * Turns property names into integer ids and back. A name in the built-in tables gets its kind mask
 * combined with its slot; other names get consecutive ids from a registry that is created at
 * start-up and deleted at cleanup. Objects set up earlier are queued with the address of their
 * index and receive their ids when the registry starts. The lock guards the registry's contents,
 * not its creation or deletion, so those two need a moment when no other thread uses names.
 */
#include "Runtime/Shaders/FastPropertyName.h"

#include <atomic>
#include <cstring>
#include <map>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Threads/SpinLockWord.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    const char kNonInitName[] = "<noninit>";

    struct PropertyNameLess
    {
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
    };

    struct PropertyNameRegistry
    {
        std::map<const char*, int, PropertyNameLess> byName;  // every name registered, built-in ones too
        // The position is the id, so the size equals nextId. It shares its strings with byName,
        // through which they are freed.
        std::vector<const char*> byId;                          // registered ids only
        int nextId = 0;
    };

    SpinLockWord s_RegistryLock;
    PropertyNameRegistry* s_Registry = nullptr;
    std::atomic<uint32_t> s_Generation{0};

    struct PendingPropertyName
    {
        int* location;
        char* name;  // a copy: the caller's characters may be gone by start-up
    };
    // A plain array and a counter need no constructor, so static objects in other files can queue
    // names before this file's own are constructed.
    PendingPropertyName s_Pending[kMaxPendingPropertyNames];
    int s_PendingCount = 0;

    int RegisterPropertyName(const char* name)
    {
        // The text GetName gives for an unset id maps back to -1 instead of becoming a property.
        if (std::strcmp(name, kNonInitName) == 0)
            return -1;
        {
            ScopedReadSpinLock lock(s_RegistryLock);
            auto found = s_Registry->byName.find(name);
            if (found != s_Registry->byName.end())
                return found->second;
        }

        int id = -1;
        int builtin = 0;
        // Instance matrices are not consulted: velto_ObjectToWorld gets a plain id, while
        // velto_MatrixV, also in the matrix table, becomes a built-in one.
        if (FindBuiltinVectorParam(name, &builtin))
            id = kShaderPropBuiltinVectorMask | builtin;
        else if (FindBuiltinMatrixParam(name, &builtin))
            id = kShaderPropBuiltinMatrixMask | builtin;
        else if (FindBuiltinTextureParam(name, &builtin))
            id = kShaderPropBuiltinTextureMask | builtin;

        // Copied before the lock is taken, to keep the allocation out of it.
        size_t length = std::strlen(name);
        char* copy = static_cast<char*>(VELTO_MALLOC(kMemShader, length + 1));
        std::memcpy(copy, name, length + 1);

        ScopedSpinLock lock(s_RegistryLock);
        bool registered = id == -1;
        if (registered)
            id = s_Registry->nextId;
        auto inserted = s_Registry->byName.emplace(copy, id);
        if (!inserted.second)
        {
            // Another thread registered the name between the look-up and the lock.
            VELTO_FREE(kMemShader, copy);
            return inserted.first->second;
        }
        if (registered)
        {
            // Advanced only after a successful insert, so a lost race leaves no gap in the ids.
            s_Registry->nextId++;
            s_Registry->byId.push_back(copy);
        }
        return id;
    }

    void InitializeShaderPropertyNamesCallback(void*) { InitializeShaderPropertyNames(); }
    void CleanupShaderPropertyNamesCallback(void*) { CleanupShaderPropertyNames(); }

    RegisterRuntimeInitializeAndCleanup s_ShaderPropertyNamesRegistration(&InitializeShaderPropertyNamesCallback, &CleanupShaderPropertyNamesCallback, kRuntimeInitOrderDefault);
}

// Before start-up the object must stay at its address until the registry starts, because its id is
// written through &index then.
void FastPropertyName::Init(const char* name)
{
    if (s_Registry == nullptr)
    {
        if (s_PendingCount >= kMaxPendingPropertyNames)
        {
            ErrorStringFormat("Too many shader property names registered before start-up (limit %d); \"%s\" is not registered", (int)kMaxPendingPropertyNames, name);
            return;
        }
        const size_t length = std::strlen(name);
        char* copy = static_cast<char*>(VELTO_MALLOC(kMemShader, length + 1));
        std::memcpy(copy, name, length + 1);
        s_Pending[s_PendingCount++] = {&index, copy};
        return;
    }
    index = RegisterPropertyName(name);
}

const char* FastPropertyName::GetName() const
{
    // -1 has all bits set, kind bits included, so it must be caught before the switch.
    if (index == -1)
        return kNonInitName;
    switch (index & kShaderPropBuiltinKindMask)
    {
        // An alias comes back as the main name: _World2Shadow gives velto_WorldToShadow0.
        case kShaderPropBuiltinVectorMask: return GetBuiltinVectorParamName(BuiltinIndex());
        case kShaderPropBuiltinMatrixMask: return GetBuiltinMatrixParamName(BuiltinIndex());
        case kShaderPropBuiltinTextureMask: return GetBuiltinTextureParamName(BuiltinIndex());
        default: break;
    }
    if (s_Registry == nullptr)
        return kNonInitName;
    ScopedReadSpinLock lock(s_RegistryLock);
    if ((size_t)index >= s_Registry->byId.size())
        return kNonInitName;
    // The pointer outlives the lock: a growing vector moves only pointers, and the text stays
    // until cleanup.
    return s_Registry->byId[index];
}

int FastPropertyName::FindByNameHash(uint32_t hash)
{
    if (s_Registry == nullptr)
        return -1;
    ScopedReadSpinLock lock(s_RegistryLock);
    int result = -1;
    // Hashes every registered name on each call. If several share the hash, the last in strcmp
    // order wins; a built-in name is found only once it has been registered.
    for (const auto& entry : s_Registry->byName)
        if (ComputePropertyNameHash(entry.first) == hash)
            result = entry.second;
    return result;
}

int ShaderPropertyNameToID(const char* name)
{
    // A plain id has no lasting place the start-up could fill in later: it cannot wait in the
    // pending list.
    if (s_Registry == nullptr)
    {
        ErrorStringFormat("Shader property name \"%s\" asked for before the property names started", name);
        return -1;
    }
    FastPropertyName property;
    property.Init(name);
    return property.index;
}

uint32_t ComputePropertyNameHash(const char* name)
{
    // The top four bits are cleared, so a full 32-bit CRC will not generally compare equal.
    return CRCDone(CRCFeed(CRCBegin(), name, std::strlen(name))) & 0x0FFFFFFFu;
}

void InitializeShaderPropertyNames()
{
    if (s_Registry != nullptr)
        return;
    // Must come first: without the tables, built-in names would be registered under plain ids and
    // keep them.
    InitBuiltinShaderParamNames();
    s_Registry = new PropertyNameRegistry();
    // Ids start from 0 again in each registry, so an id kept from an earlier one may now mean
    // another name; a changed generation shows this.
    s_Generation.fetch_add(1, std::memory_order_release);
    // Runs before the queue, so this id does not depend on which names were waiting.
    RegisterPropertyName("");
    int pendingCount = s_PendingCount;
    s_PendingCount = 0;
    for (int i = 0; i < pendingCount; ++i)
    {
        *s_Pending[i].location = RegisterPropertyName(s_Pending[i].name);
        // Registration made its own copy, so the queued one can go.
        VELTO_FREE(kMemShader, s_Pending[i].name);
        s_Pending[i].name = nullptr;
    }
}

void CleanupShaderPropertyNames()
{
    if (s_Registry == nullptr)
        return;
    // Pointers that GetName returned for registered names become invalid here; built-in names are
    // literals and stay valid.
    for (const auto& entry : s_Registry->byName)
        VELTO_FREE(kMemShader, const_cast<char*>(entry.first));
    delete s_Registry;
    s_Registry = nullptr;
}

bool IsShaderPropertyNameRegistryCreated() { return s_Registry != nullptr; }

uint32_t GetShaderPropertyNameGeneration() { return s_Generation.load(std::memory_order_acquire); }

int GetRegisteredShaderPropertyNameCount()
{
    if (s_Registry == nullptr)
        return 0;
    ScopedReadSpinLock lock(s_RegistryLock);
    return s_Registry->nextId;
}
