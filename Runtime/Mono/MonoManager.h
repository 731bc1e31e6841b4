#pragma once
// The script manager (class 116, manager slot 5): the project's script assets, the script assemblies
// (names, kinds, opened images, the name map), the common core-library classes, the managed class that
// stands for each engine type and the way back from a managed class to its engine type, and the shared
// per-class script caches.
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Scripting/ScriptingAssemblyTable.h"
#include "Runtime/Scripting/ScriptingLookup.h"

class MonoScriptCache;

// One script asset in the manager's list: stored as a "PPtr<MonoScript>" (the script asset class
// belongs to the script component).
struct ScriptAssetReference
{
    int32_t instanceID = 0;

    static const char* GetTypeString() { return "PPtr<MonoScript>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    bool operator==(const ScriptAssetReference& other) const { return instanceID == other.instanceID; }
};

// The manager's script list; stored as a "set".
struct ScriptAssetSet : std::vector<ScriptAssetReference>
{
};

// A managed class with the engine type it stands for.
struct ScriptingClassTypePair
{
    ScriptingClassPtr klass;
    const TypeRecord* type;
};

// Holds all of the script manager's data; never created by itself.
class ScriptingManager : public GlobalGameManager
{
public:
    ScriptingManager(MemLabelId label, ObjectCreationMode mode);
    ~ScriptingManager() override;

    // "m_Scripts", "m_AssemblyNames", "m_AssemblyTypes" (class version 3).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    ScriptAssetSet& GetScripts() { return m_Scripts; }
    ScriptingAssemblyTable& GetAssemblies() { return m_Assemblies; }
    const ScriptingAssemblyTable& GetAssemblies() const { return m_Assemblies; }
    CommonScriptingClasses& GetCommonClasses() { return m_CommonClasses; }

    // The class standing for the engine type (its own or its nearest ancestor's); null when none.
    ScriptingClassPtr GetScriptingClassForNativeType(const TypeRecord* type) const
    {
        const uint32_t index = type->runtimeTypeIndex;
        return index < m_ClassByEngineType.size() ? m_ClassByEngineType[index] : nullptr;
    }
    // The same by runtime type index (the index of an object's flag word).
    ScriptingClassPtr GetScriptingClassForRuntimeTypeIndex(uint32_t index) const
    {
        return index < m_ClassByEngineType.size() ? m_ClassByEngineType[index] : nullptr;
    }
    // The engine type of a managed class (one binary search); null when the class stands for none.
    const TypeRecord* FindNativeTypeForClass(ScriptingClassPtr klass) const;
    const std::vector<ScriptingClassTypePair>& GetClassTypePairs() const { return m_ClassTypePairs; }

    // The managed classes of the engine's object family, found with the table (null when missing).
    ScriptingClassPtr GetEngineObjectClass() const { return m_EngineObjectClass; }
    ScriptingClassPtr GetComponentClass() const { return m_ComponentClass; }
    ScriptingClassPtr GetMonoBehaviourClass() const { return m_MonoBehaviourClass; }
    ScriptingClassPtr GetScriptableObjectClass() const { return m_ScriptableObjectClass; }

    // Rebuilds the engine-type-to-class table and the class-to-type pairs from the registered engine
    // types (abstract ones included) and the loaded assemblies.
    void BuildNativeTypeClassTable();
    // The same with the own class of each engine type given by the caller (FindModuleClass for the
    // build above); objectClass is VeltoEngine.Object.
    typedef ScriptingClassPtr (*OwnClassFinder)(const TypeRecord* type);
    void BuildNativeTypeClassTable(OwnClassFinder findOwnClass, ScriptingClassPtr objectClass);

    // The System.Type a component query asked last, with its class, engine type and whether it is an
    // interface, and the last class found not to derive from it (main thread only; emptied with every
    // table build). System.Type objects live as long as their class.
    struct QueryTypeCache
    {
        ScriptingObjectPtr systemType = nullptr;
        ScriptingClassPtr klass = nullptr;
        const TypeRecord* nativeType = nullptr;
        bool isInterface = false;
        ScriptingClassPtr lastMismatch = nullptr;
    };
    QueryTypeCache& GetQueryTypeCache() { return m_QueryTypeCache; }

    // The per-class script caches under the bitwise complement of the class pointer.
    MonoScriptCache* FindScriptCache(uint64_t key) const;
    // Puts the cache under the key when the key is absent or holds null; answers the entry's cache.
    MonoScriptCache* RegisterScriptCache(uint64_t key, MonoScriptCache* cache);
    // When the cache under the key is referenced at most once (by this manager), removes it and hands
    // it to its release (the script component's, through the mono services).
    void ReleaseScriptCacheIfLast(uint64_t key);
    size_t GetScriptCacheCount() const { return m_ScriptCaches.size(); }

protected:
    ScriptAssetSet m_Scripts;
    CommonScriptingClasses m_CommonClasses;
    std::vector<ScriptingClassPtr> m_ClassByEngineType;
    std::map<uint64_t, MonoScriptCache*> m_ScriptCaches;
    std::vector<ScriptingClassTypePair> m_ClassTypePairs;
    ScriptingAssemblyTable m_Assemblies;
    ScriptingClassPtr m_EngineObjectClass = nullptr;
    ScriptingClassPtr m_ComponentClass = nullptr;
    ScriptingClassPtr m_MonoBehaviourClass = nullptr;
    ScriptingClassPtr m_ScriptableObjectClass = nullptr;
    QueryTypeCache m_QueryTypeCache;
};

class MonoManager : public ScriptingManager
{
public:
    MonoManager(MemLabelId label, ObjectCreationMode mode);
    ~MonoManager() override;

    const TypeRecord* GetType() const override { return TYPEOF(MonoManager); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(MonoManager); }

    // Wires the managed side: assemblies, common classes, the engine-type table, the log's
    // stack-trace provider.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    VELTO_DECLARE_OBJECT_TRANSFERS()

    // A copy of the assembly name at the index when that assembly opened; else empty.
    core::string GetAssemblyName(size_t index) const { return m_Assemblies.GetAssemblyName(index); }
};

// The manager in slot 5.
MonoManager& GetMonoManager();
MonoManager* GetMonoManagerPtr();

ScriptingClassPtr FindClassInLoadedAssemblies(const char* assembly, const char* nameSpace, const char* name);
// Null without a script manager.
ScriptingClassPtr GetScriptingClassForNativeType(const TypeRecord* type);

void ProvideMonoManagerClassImplementation();
