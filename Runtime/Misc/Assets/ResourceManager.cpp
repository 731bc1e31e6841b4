/*
 * Answers two questions from tables read with the project: which objects lie under a resource
 * path, and which objects must be loaded before a given one. Both tables are searched by
 * bisection, so reading and SetTables end in SortTables. PreloadDependencies follows the
 * dependency table recursively, once for scripts and once for everything.
 */
#include "Runtime/Misc/Assets/ResourceManager.h"

#include <algorithm>
#include <unordered_set>

#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

namespace
{
    // Only the bytes A to Z change, so "UI/Button" becomes "ui/button" while non-ASCII letters
    // stay as they are.
    core::string ToLowerASCII(const core::string& path)
    {
        core::string lower(path);
        for (size_t i = 0; i < lower.size(); ++i)
        {
            const char c = lower[i];
            if (c >= 'A' && c <= 'Z')
                lower[i] = char(c - 'A' + 'a');
        }
        return lower;
    }

    bool ContainerKeyLess(const ResourceContainerEntry& a, const ResourceContainerEntry& b) { return a.first < b.first; }

    bool DependencyLess(const ResourceManager_Dependency& a, const ResourceManager_Dependency& b)
    {
        return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID();
    }

    // The type of a dependency: the loaded object's, else the class its file records.
    const TypeRecord* TypeOfDependency(int32_t instanceID)
    {
        if (Object* loaded = FindRegisteredObject(instanceID))
            return loaded->GetType();
        PersistentManager* persistent = GetPersistentManager();
        // Reading the type from the file lets the script pass tell scripts from other assets
        // without loading them. An unknown type is null and counts as no script.
        return persistent != nullptr ? persistent->GetTypeOfInstanceID(instanceID) : nullptr;
    }

    // One depth-first pass over the dependency table. visited belongs to the pass, so each
    // object's dependency list is gone through at most once.
    struct DependencyWalk
    {
        const dynamic_array<ResourceManager_Dependency>& table;
        bool scriptsOnly;
        std::unordered_set<int32_t> visited;

        void Walk(int32_t instanceID)
        {
            if (visited.count(instanceID) != 0)
                return;
            ResourceManager_Dependency key;
            key.m_Object.SetInstanceID(instanceID);
            auto found = std::lower_bound(table.begin(), table.end(), key, &DependencyLess);
            // An object without a row has no recorded dependencies, so the branch ends here.
            if (found == table.end() || found->m_Object.GetInstanceID() != instanceID)
                return;
            // Marked before the recursion, so that objects depending on each other do not recurse
            // forever.
            visited.insert(instanceID);
            for (const PPtr<Object>& dependency : found->m_Dependencies)
            {
                const int32_t id = dependency.GetInstanceID();
                if (!scriptsOnly || TypeOfDependency(id) == TYPEOF(MonoScript))
                    (void)ResolveInstanceID(id);  // loading is the point; a missing object is skipped
                // Followed even when the object was not loaded, because a script may sit behind an
                // asset that the script pass skips.
                Walk(id);
            }
        }
    };
}

ResourceManager::ResourceManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_Container(kMemResource)
    , m_DependentAssets(kMemResource)
{
}

ResourceManager::~ResourceManager() {}

template<class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.TransferWithTypeString(m_Container, "m_Container", "map");
    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    if (transfer.IsReading())
        SortTables();
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(ResourceManager)

void ResourceManager::SortTables()
{
    // Stable, so that objects sharing a path keep their order from the file.
    std::stable_sort(m_Container.begin(), m_Container.end(), &ContainerKeyLess);
    std::sort(m_DependentAssets.begin(), m_DependentAssets.end(), &DependencyLess);
}

void ResourceManager::SetTables(const dynamic_array<ResourceContainerEntry>& container, const dynamic_array<ResourceManager_Dependency>& dependencies)
{
    m_Container = container;
    m_DependentAssets = dependencies;
    SortTables();
}

ResourceManager::Range ResourceManager::FindResource(const core::string& path) const
{
    ResourceContainerEntry key;
    // Only the requested path is lower-cased; the stored keys must already be in lower case to be
    // found.
    key.first = ToLowerASCII(path);
    auto range = std::equal_range(m_Container.begin(), m_Container.end(), key, &ContainerKeyLess);
    // The range points into the container and is valid only until the tables are replaced or read
    // again.
    return Range(range.first, range.second);
}

void ResourceManager::PreloadDependencies(int32_t instanceID)
{
    DependencyWalk scripts{m_DependentAssets, true, {}};
    scripts.Walk(instanceID);
    // A fresh walk is needed, since the first has already marked the objects it passed. If A needs
    // B and B needs script S, the first pass loads only S and the second resolves B, then S again.
    DependencyWalk everything{m_DependentAssets, false, {}};
    everything.Walk(instanceID);
}

ResourceManager* GetResourceManager() { return static_cast<ResourceManager*>(GetManagerInSlot(kResourceManagerSlot)); }

void ProvideResourceManagerClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::ResourceManager, ConcreteClassImplementation<ResourceManager>());
}
