#pragma once
// The resource manager (class 147, manager slot 12): the objects under the project's resources
// folders by lower-case path (several objects may share a path, in the order the build wrote them),
// and per object the objects it depends on, so that loading a resource first loads what it needs.
// Main thread only.
#include <utility>

#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

struct ResourceContainerEntry
{
    core::string first;
    PPtr<Object> second;

    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

struct ResourceManager_Dependency
{
    PPtr<Object> m_Object;
    dynamic_array<PPtr<Object>> m_Dependencies;

    static const char* GetTypeString() { return "ResourceManager_Dependency"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Object, "m_Object");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Align();
    }
};

class ResourceManager : public GlobalGameManager
{
public:
    ResourceManager(MemLabelId label, ObjectCreationMode mode);
    ~ResourceManager() override;

    const TypeRecord* GetType() const override { return TYPEOF(ResourceManager); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(ResourceManager); }
    bool AnswersBaseQuery() const override { return true; }
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    typedef std::pair<const ResourceContainerEntry*, const ResourceContainerEntry*> Range;
    // The entries whose key equals the path lower-cased (ASCII), in file order; empty when unknown.
    Range FindResource(const core::string& path) const;
    // Loads the object's transitive dependencies: first the scripts among them, then all of them.
    // The object itself is not loaded.
    void PreloadDependencies(int32_t instanceID);

    // Test and build support: replaces the tables (the container keeps its order for equal keys; the
    // dependencies are sorted as after a read).
    void SetTables(const dynamic_array<ResourceContainerEntry>& container, const dynamic_array<ResourceManager_Dependency>& dependencies);
    const dynamic_array<ResourceContainerEntry>& GetContainer() const { return m_Container; }
    const dynamic_array<ResourceManager_Dependency>& GetDependentAssets() const { return m_DependentAssets; }

private:
    void SortTables();

    dynamic_array<ResourceContainerEntry> m_Container;          // sorted by key, equal keys in file order
    dynamic_array<ResourceManager_Dependency> m_DependentAssets;  // sorted by the object's instance id
};

// The manager in slot 12; null before the managers load.
ResourceManager* GetResourceManager();
// Registers the class's implementation (before the engine classes register).
void ProvideResourceManagerClassImplementation();
