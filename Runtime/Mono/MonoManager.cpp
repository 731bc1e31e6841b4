/*
 * Links engine types with managed classes in two forms: a table indexed by runtime type index, and
 * a list of pairs sorted by class pointer for the way back. BuildNativeTypeClassTable fills both
 * from the registered types and the loaded assemblies, so until it has run the type lookups answer
 * null. The manager also keeps the map of script caches shared by scripts of the same class and
 * drops an entry once nobody else refers to it. The free functions near the end reach the manager
 * through its slot, and the two class lookups also work without one.
 */
#include "Runtime/Mono/MonoManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoServices.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Serialize/ObjectTransfer.h"

// The script list is stored as a "set" of script references.
template<>
struct SerializeTraits<ScriptAssetSet> : SerializeTraitsArray<ScriptAssetSet>
{
    static const char* GetTypeString(const ScriptAssetSet&) { return "set"; }
};

template<class TransferFunction>
void ScriptAssetReference::Transfer(TransferFunction& transfer)
{
    transfer.TransferPPtr(instanceID, kMetaFlagHidden | kMetaFlagPPtrField);
}

ScriptingManager::ScriptingManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode), m_CommonClasses{}
{
    // The slot is taken during construction, so GetMonoManagerPtr can answer a manager whose
    // assemblies and class tables are still empty.
    SetManagerInSlot(kMonoManagerSlot, this);
}

ScriptingManager::~ScriptingManager() {}

template<class TransferFunction>
void ScriptingManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Scripts, "m_Scripts");
    transfer.Transfer(m_Assemblies.assemblyNames, "m_AssemblyNames");
    transfer.Align();
    transfer.Transfer(m_Assemblies.assemblyTypes, "m_AssemblyTypes");
    transfer.Align();
}

// The binary search relies on the order left by the last table build. Both use std::less, which
// gives unrelated pointers a total order where a plain < would not.
const TypeRecord* ScriptingManager::FindNativeTypeForClass(ScriptingClassPtr klass) const
{
    auto found = std::lower_bound(m_ClassTypePairs.begin(), m_ClassTypePairs.end(), klass,
                                  [](const ScriptingClassTypePair& pair, ScriptingClassPtr wanted) { return std::less<>()(pair.klass, wanted); });
    return found != m_ClassTypePairs.end() && found->klass == klass ? found->type : nullptr;
}

namespace
{
    ScriptingClassPtr FindOwnModuleClass(const TypeRecord* type) { return FindModuleClass(type->className, type->module); }
}

void ScriptingManager::BuildNativeTypeClassTable()
{
    BuildNativeTypeClassTable(&FindOwnModuleClass, GetScriptingClassByAssemblyAndName("VeltoEngine.dll", "VeltoEngine", "Object"));
}

void ScriptingManager::BuildNativeTypeClassTable(OwnClassFinder findOwnClass, ScriptingClassPtr objectClass)
{
    // Abstract engine types are collected too: without their pairs a component query for Behaviour,
    // Renderer or Collider would not be an engine-type query and would miss every such component.
    std::vector<const TypeRecord*> types;
    CollectDerivedTypes(TYPEOF(Object), types, false);
    const size_t typeCount = size_t(GetTypeRegistry().GetRuntimeTypes().count);
    // Everything from an earlier build is dropped here, including the query cache, which holds
    // class and type pointers taken from the old tables.
    m_ClassByEngineType.assign(typeCount, nullptr);
    m_ClassTypePairs.clear();
    m_QueryTypeCache = QueryTypeCache();

    // Own classes by runtime index, found once each (ancestors are often abstract and not collected).
    std::vector<ScriptingClassPtr> ownClasses(typeCount, nullptr);
    std::vector<bool> searched(typeCount, false);
    // Remembers failed searches as well: the searched flag tells "looked up and missing" from "not
    // looked up yet", so a classless ancestor is searched once and not again for each of its
    // descendants.
    auto ownClassOf = [&](const TypeRecord* type) -> ScriptingClassPtr {
        const uint32_t index = type->runtimeTypeIndex;
        if (index >= typeCount)
            return nullptr;
        if (!searched[index])
        {
            searched[index] = true;
            ScriptingClassPtr klass = objectClass != nullptr ? findOwnClass(type) : nullptr;
            // A class that merely has the right name is refused unless it descends from
            // objectClass. With a null objectClass no engine type gets a class at all.
            ownClasses[index] = klass != nullptr && ScriptingClassHasParent(klass, objectClass) ? klass : nullptr;
        }
        return ownClasses[index];
    };

    for (const TypeRecord* type : types)
    {
        // A type without a class of its own borrows the nearest ancestor's. If B derives from A
        // and only A has a class, both table entries hold A's class, but only the pair (A's class,
        // A) is added, so the way back from that class gives A and not B.
        ScriptingClassPtr own = ownClassOf(type);
        ScriptingClassPtr standing = own;
        for (const TypeRecord* ancestor = type->base; standing == nullptr && ancestor != nullptr; ancestor = ancestor->base)
            standing = ownClassOf(ancestor);
        if (type->runtimeTypeIndex < typeCount)
            m_ClassByEngineType[type->runtimeTypeIndex] = standing;
        if (own != nullptr)
            m_ClassTypePairs.push_back({own, type});
    }

    m_EngineObjectClass = objectClass;
    // Read from the table just filled, so this has to follow the loop, and it may be an ancestor's
    // class. The MonoBehaviour class below is the type's own class or null.
    m_ComponentClass = GetScriptingClassForNativeType(TYPEOF(Component));
    m_MonoBehaviourClass = ownClassOf(TYPEOF(MonoBehaviour));
    ScriptingClassPtr scriptableObject = objectClass != nullptr ? FindModuleClass("ScriptableObject", "Core") : nullptr;
    m_ScriptableObjectClass = scriptableObject != nullptr && ScriptingClassHasParent(scriptableObject, objectClass) ? scriptableObject : nullptr;

    // Adds classes outside the engine's object family, which the loop above cannot find; a pair
    // with either side missing is left out.
    auto addPair = [&](ScriptingClassPtr klass, const char* typeName) {
        const TypeRecord* type = FindTypeByName(typeName);
        if (klass != nullptr && type != nullptr)
            m_ClassTypePairs.push_back({klass, type});
    };
    addPair(FindModuleClass("Collision", "Physics"), "Collision");
    addPair(FindModuleClass("Collision2D", "Physics2D"), "Collision2D");
    addPair(ScriptingClassFromName(ScriptingGetCorlib(), "System", "Boolean"), "bool");
    addPair(ScriptingClassFromName(ScriptingGetCorlib(), "System", "Int32"), "int");
    addPair(ScriptingClassFromName(ScriptingGetCorlib(), "System", "Single"), "float");

    // The stable sort keeps equal classes in the order they were added and unique keeps the first,
    // so a pair from the type loop wins over one added by addPair.
    std::stable_sort(m_ClassTypePairs.begin(), m_ClassTypePairs.end(),
                     [](const ScriptingClassTypePair& a, const ScriptingClassTypePair& b) { return std::less<>()(a.klass, b.klass); });
    m_ClassTypePairs.erase(std::unique(m_ClassTypePairs.begin(), m_ClassTypePairs.end(),
                                       [](const ScriptingClassTypePair& a, const ScriptingClassTypePair& b) { return a.klass == b.klass; }),
                           m_ClassTypePairs.end());
}

MonoScriptCache* ScriptingManager::FindScriptCache(uint64_t key) const
{
    auto found = m_ScriptCaches.find(key);
    return found != m_ScriptCaches.end() ? found->second : nullptr;
}

MonoScriptCache* ScriptingManager::RegisterScriptCache(uint64_t key, MonoScriptCache* cache)
{
    MonoScriptCache*& entry = m_ScriptCaches[key];
    if (entry == nullptr)
        entry = cache;
    return entry;
}

void ScriptingManager::ReleaseScriptCacheIfLast(uint64_t key)
{
    auto found = m_ScriptCaches.find(key);
    if (found == m_ScriptCaches.end())
        return;
    MonoScriptCache* cache = found->second;
    const MonoServices& services = GetMonoServices();
    // The map's own reference counts as one: 2 means a script still uses the cache and the entry
    // stays, 1 means only the map is left. A null cache, or no counting hook, is treated as 1.
    const int references = cache != nullptr && services.scriptCacheReferenceCount != nullptr ? services.scriptCacheReferenceCount(cache) : 1;
    if (references > 1)
        return;
    // The entry goes before the release, because the release may delete the cache and the map must
    // not keep a pointer to it.
    m_ScriptCaches.erase(found);
    if (cache != nullptr && services.releaseScriptCache != nullptr)
        services.releaseScriptCache(cache);
}

MonoManager::MonoManager(MemLabelId label, ObjectCreationMode mode) : ScriptingManager(label, mode) {}

MonoManager::~MonoManager()
{
    SetStackTraceProvider(nullptr);
    ClearCommonScriptingClasses(m_CommonClasses);
}

void MonoManager::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    ScriptingManager::AwakeAfterLoad(mode);
    ScriptingAwakeFromLoad(m_Assemblies);
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(MonoManager)

MonoManager* GetMonoManagerPtr() { return static_cast<MonoManager*>(GetManagerInSlot(kMonoManagerSlot)); }
// Needs a manager in the slot; where there may be none, use GetMonoManagerPtr and test the result.
MonoManager& GetMonoManager() { return *GetMonoManagerPtr(); }

ScriptingClassPtr FindClassInLoadedAssemblies(const char* assembly, const char* nameSpace, const char* name)
{
    if (MonoManager* manager = GetMonoManagerPtr())
        return manager->GetAssemblies().FindClassInLoadedAssemblies(assembly, nameSpace, name);
    // Without a manager only the core library can be searched, so "mscorlib.dll" still resolves
    // and any other assembly name gives null.
    return std::strcmp(assembly, "mscorlib.dll") == 0 ? ScriptingClassFromName(ScriptingGetCorlib(), nameSpace, name) : nullptr;
}

ScriptingClassPtr GetScriptingClassForNativeType(const TypeRecord* type)
{
    MonoManager* manager = GetMonoManagerPtr();
    // The member function reads the type's index without a check, so a null type is caught here.
    return manager != nullptr && type != nullptr ? manager->GetScriptingClassForNativeType(type) : nullptr;
}

void ProvideMonoManagerClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::MonoManager, ConcreteClassImplementation<MonoManager>());
}
