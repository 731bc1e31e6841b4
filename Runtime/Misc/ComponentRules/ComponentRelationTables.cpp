/*
 * Answers, for a component type, which components it requires, which it conflicts with and whether
 * an object may hold several of it. Start-up allocates an empty table set, the first query fills
 * it from the module registry's pairs and the fixed lists below, and clean-up frees it. While
 * filling, each pair is copied down to the concrete derived types, so a query is a single lookup
 * that never climbs base types. Invalidation only clears a flag; the old lists stay until the next
 * query rebuilds them.
 */
#include "Runtime/Misc/ComponentRules/ComponentRelationTables.h"

#include <algorithm>
#include <map>
#include <vector>

#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Utilities/ModuleRegistry.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    // Filled in one go by BuildComponentRelationTables; `built` tells an allocated but empty set
    // from a filled one.
    struct RelationTables
    {
        std::map<const TypeRecord*, ComponentTypeList> required;
        std::map<const TypeRecord*, ComponentTypeList> conflicting;
        ComponentTypeList multipleInclusion{kMemResource};
        bool built = false;
    };

    // Null before initialisation and again after clean-up, so code reaches it through BuiltTables
    // or tests it first.
    RelationTables* s_RelationTables = nullptr;

    void InitializeRelationTables(void*) { s_RelationTables = VELTO_NEW(RelationTables, kMemResource); }

    void CleanupRelationTables(void*)
    {
        VELTO_DELETE(s_RelationTables, kMemResource);
        s_RelationTables = nullptr;
    }

    RegisterRuntimeInitializeAndCleanup s_RelationTablesRegistration(&InitializeRelationTables, &CleanupRelationTables,
                                                                      kRuntimeInitOrderDefault);

    // Keeps the list ordered by address, which the binary search in IsMultipleInclusionAllowed
    // relies on. A type already present is left alone, so a requirement that arrives both from a
    // type's own pair and from its base's pair is stored once.
    void InsertSorted(ComponentTypeList& list, const TypeRecord* type)
    {
        const TypeRecord** at = std::lower_bound(list.begin(), list.end(), type);
        if (at == list.end() || *at != type)
            list.insert(at, type);
    }

    bool IsRegisteredType(const TypeRecord* type) { return type != nullptr && type->runtimeTypeIndex != kRuntimeTypeIndexUnassigned; }

    // The list is constructed with its memory label only when the key is new; an existing entry
    // comes back untouched.
    ComponentTypeList& EntryOf(std::map<const TypeRecord*, ComponentTypeList>& map, const TypeRecord* type)
    {
        return map.try_emplace(type, kMemResource).first->second;
    }

    // Every concrete type derived from `type`, then `type` itself, gets `related` in the map.
    void InsertForTypeAndDescendants(std::map<const TypeRecord*, ComponentTypeList>& map, const TypeRecord* type, const TypeRecord* related)
    {
        std::vector<const TypeRecord*> derived;
        GetTypeRegistry().CollectDerivedTypes(type, derived, true);
        for (const TypeRecord* each : derived)
            InsertSorted(EntryOf(map, each), related);
        // Inserted separately because the collection above asks for concrete types; an abstract
        // `type` gets its entry here.
        InsertSorted(EntryOf(map, type), related);
    }

    // The modules other than the core, listed before those modules exist: the pairs of classes of
    // this build.
    const ModuleTypePair kPhysicsRequirements[] = {
        {TYPEOF(Rigidbody), TYPEOF(Transform)},      {TYPEOF(Joint), TYPEOF(Rigidbody)},
        {TYPEOF(SpringJoint), TYPEOF(Rigidbody)},    {TYPEOF(Collider), TYPEOF(Transform)},
        {TYPEOF(BoxCollider), TYPEOF(Transform)},    {TYPEOF(SphereCollider), TYPEOF(Transform)},
        {TYPEOF(MeshCollider), TYPEOF(Transform)},   {TYPEOF(CapsuleCollider), TYPEOF(Transform)},
    };
    const ModuleTypePair kParticleRequirements[] = {
        {TYPEOF(ParticleSystem), TYPEOF(Transform)},
        {TYPEOF(ParticleSystemRenderer), TYPEOF(Transform)},
    };
    const ModuleTypePair kCanvasRequirements[] = {{TYPEOF(Canvas), TYPEOF(RectTransform)}};
    const ModuleTypePair kTextRequirements[] = {
        {TYPEOF(GUIText), TYPEOF(Transform)},
        {TYPEOF(TextMesh), TYPEOF(Transform)},
        {TYPEOF(TextMesh), TYPEOF(MeshRenderer)},
    };

    // The registered records refer to the arrays above instead of copying them, which works
    // because those arrays live as long as the program.
    void RegisterModuleRequirementTables()
    {
        dynamic_array<ModuleClassTable>& tables = ModuleRegistry::Get().classTables;
        tables.push_back(ModuleClassTable{kPhysicsRequirements, uint32_t(std::size(kPhysicsRequirements))});
        tables.push_back(ModuleClassTable{kParticleRequirements, uint32_t(std::size(kParticleRequirements))});
        tables.push_back(ModuleClassTable{kCanvasRequirements, uint32_t(std::size(kCanvasRequirements))});
        tables.push_back(ModuleClassTable{kTextRequirements, uint32_t(std::size(kTextRequirements))});
    }

    // The constructor runs during static initialisation and only hands over the function; the
    // tables are added when the module registry calls it.
    struct ModuleRequirementRegistration
    {
        ModuleRequirementRegistration() { AddStaticModuleRegistration(&RegisterModuleRequirementTables); }
    } s_ModuleRequirementRegistration;

    struct TypePair
    {
        const TypeRecord* type;
        const TypeRecord* other;
    };

    // A lookup starts from the type being added, so each conflict is listed in both directions.
    // With only {MeshFilter, TextMesh}, a TextMesh could still be added next to a MeshFilter.
    const TypePair kConflicts[] = {
        {TYPEOF(MeshFilter), TYPEOF(TextMesh)},         {TYPEOF(TextMesh), TYPEOF(MeshFilter)},
        {TYPEOF(MeshFilter), TYPEOF(SpriteRenderer)},   {TYPEOF(MeshRenderer), TYPEOF(SpriteRenderer)},
        {TYPEOF(SpriteRenderer), TYPEOF(MeshFilter)},   {TYPEOF(SpriteRenderer), TYPEOF(MeshRenderer)},
    };

    // Not spread to derived types, unlike the pairs above: a derived type that may repeat needs
    // its own entry.
    const TypeRecord* const kMultipleInclusion[] = {
        TYPEOF(SpringJoint),   TYPEOF(AudioSource),    TYPEOF(Skybox),          TYPEOF(MonoBehaviour),
        TYPEOF(BoxCollider),   TYPEOF(SphereCollider), TYPEOF(CapsuleCollider), TYPEOF(MeshCollider),
    };

    // Clearing first lets the same set be rebuilt after an invalidation. It also destroys the
    // lists handed out earlier, so a reference from a query must not be kept across a rebuild.
    void BuildComponentRelationTables(RelationTables& tables)
    {
        tables.built = true;
        tables.required.clear();
        tables.conflicting.clear();
        tables.multipleInclusion.clear();

        // The registry is read at this moment; class tables added after the build count only once
        // the tables are invalidated.
        for (const ModuleClassTable& table : ModuleRegistry::Get().classTables)
            for (uint32_t i = 0; i < table.count; ++i)
                if (IsRegisteredType(table.pairs[i].type) && IsRegisteredType(table.pairs[i].base))
                    InsertForTypeAndDescendants(tables.required, table.pairs[i].type, table.pairs[i].base);

        for (const TypePair& pair : kConflicts)
            if (IsRegisteredType(pair.type) && IsRegisteredType(pair.other))
                InsertForTypeAndDescendants(tables.conflicting, pair.type, pair.other);

        for (const TypeRecord* type : kMultipleInclusion)
            InsertSorted(tables.multipleInclusion, type);
    }

    RelationTables& BuiltTables()
    {
        if (s_RelationTables == nullptr)
            InitializeRelationTables(nullptr);  // queried outside the runtime's start-up
        if (!s_RelationTables->built)
            BuildComponentRelationTables(*s_RelationTables);
        return *s_RelationTables;
    }
}

// The reference stays good while other types gain entries, because std::map does not move its
// nodes.
const ComponentTypeList& GetRequiredComponents(const TypeRecord* type) { return EntryOf(BuiltTables().required, type); }

const ComponentTypeList& GetConflictingComponents(const TypeRecord* type) { return EntryOf(BuiltTables().conflicting, type); }

bool IsMultipleInclusionAllowed(const TypeRecord* type)
{
    const ComponentTypeList& set = BuiltTables().multipleInclusion;
    return std::binary_search(set.begin(), set.end(), type);
}

void InvalidateComponentRelationTables()
{
    if (s_RelationTables != nullptr)
        s_RelationTables->built = false;
}
