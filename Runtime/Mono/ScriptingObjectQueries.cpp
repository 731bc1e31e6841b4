/*
 * Answers type searches from managed code in two ways. The search over all live objects collects
 * by native type, drops hidden or inactive ones, then checks the wrapper's class. A component
 * query runs through a short-lived run object that picks one matching test, walks the game objects
 * and gathers native component pointers; wrappers for the results are fetched only afterwards.
 * What is known about the type asked for last, with the last script class that failed to match,
 * sits in a one-entry cache in the mono manager: read before the walk, written back after it.
 */
#include "Runtime/Mono/ScriptingObjectQueries.h"

#include <vector>

#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoServices.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    // Decides on the native object alone, so a rejected object never costs a wrapper. The order
    // matters: the hide flag rules an object out under every mode, and the casts below rely on the
    // type tests before them.
    bool IsKeptByFindAllObjectsOfType(Object& object, int mode)
    {
        if ((object.GetHideFlags() & 4) != 0)
            return false;
        if (mode != 1)
            return true;
        if (object.IsPersistent())
            return false;
        if (object.Is(TYPEOF(GameObject)))
            return static_cast<GameObject&>(object).IsActiveInHierarchy();
        // An object that is neither a game object nor a component has no active state to test, so
        // it is kept.
        if (!object.Is(TYPEOF(Component)))
            return true;
        if (object.Is(TYPEOF(MonoBehaviour)))
        {
            // Scriptable objects live without a game object.
            int (*scriptType)(Object&) = GetMonoServices().getScriptType;
            // A scriptable object has to be kept here, because the test below drops whatever has
            // no game object. If the service is not installed, that test alone decides.
            if (scriptType != nullptr && scriptType(object) == 1)
                return true;
        }
        // Activity in the hierarchy counts, not the own flag: a component on an active child of an
        // inactive parent is dropped.
        GameObject* gameObject = static_cast<Component&>(object).GetGameObjectPtr();
        return gameObject != nullptr && gameObject->IsActiveInHierarchy();
    }

    ScriptingArrayPtr MakeWrapperArray(ScriptingClassPtr elementClass, const ScriptingObjectPtr* wrappers, size_t count)
    {
        ScriptingArrayPtr array = ScriptingArrayNew(elementClass, sizeof(ScriptingObjectPtr), count);
        for (size_t i = 0; i < count; ++i)
            ScriptingArraySetRef(array, i, wrappers[i]);
        return array;
    }
}

ScriptingArrayPtr FindAllObjectsOfType(ScriptingObjectPtr systemType, int mode)
{
    ScriptingClassPtr klass = ScriptingClassFromSystemType(systemType);
    if (klass == nullptr)
    {
        PostLogMessage("FindAllObjectsOfType: Invalid Type", 0, __FILE__, __LINE__, kLogModePlainError);
        return nullptr;
    }
    // This may be a wider type than the one asked for. A script class without a native type of its
    // own resolves to a native base such as MonoBehaviour, so script behaviours of other classes
    // are collected too and sorted out below by their managed class.
    const TypeRecord* type = NativeTypeForScriptingClass(klass);
    if (type == nullptr)
    {
        PostLogMessageFormat(__FILE__, __LINE__, kLogModePlainError, 0,
                             "FindAllObjectsOfType: The type has to be derived from VeltoEngine.Object. Type is %s.", ScriptingClassGetName(klass));
        return nullptr;
    }
    std::vector<Object*> objects;
    Object::CollectObjectsOfType(type, objects, true);
    // Filtered before any wrapper is made.
    std::vector<ScriptingObjectPtr> wrappers;
    // Reserved for the largest possible result, so adding wrappers never reallocates.
    wrappers.reserve(objects.size());
    for (Object* object : objects)
    {
        if (!IsKeptByFindAllObjectsOfType(*object, mode))
            continue;
        ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(object);
        // The wrapper is null for a script behaviour that has no managed instance; such an object
        // is left out rather than returned as a null element.
        if (wrapper != nullptr && ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), klass))
            wrappers.push_back(wrapper);
    }
    // Each wrapper has passed the subclass test against this class, so the array can have it as
    // element type.
    return MakeWrapperArray(klass, wrappers.data(), wrappers.size());
}

namespace
{
    // One component query: what matches and where the matches go.
    class ComponentQueryRun
    {
    public:
        // Copies what it needs from the cache entry, so the entry may be overwritten once the run
        // is over. The last mismatch is carried in because it was found for this same asked class.
        ComponentQueryRun(MonoManager* manager, const MonoManager::QueryTypeCache& asked, bool firstOnly, bool includeInactive)
            : m_Class(asked.klass), m_LastMismatch(asked.lastMismatch), m_FirstOnly(firstOnly), m_IncludeInactive(includeInactive),
              m_Matches(kMemTempAlloc)
        {
            m_Manager = manager;
            m_NativeType = asked.nativeType;
            // A native type wins over the interface flag. A class without a native type that is no
            // interface is treated as a script class.
            m_Kind = m_NativeType != nullptr ? kEngineType : asked.isInterface ? kInterface : kScriptClass;
            const TypeRecord* behaviour = TYPEOF(MonoBehaviour);
            // A type and its descendants occupy consecutive runtime type indices, starting at the
            // type's own index. The start and the count are therefore enough to recognise a script
            // behaviour.
            m_BehaviourIndex = behaviour->runtimeTypeIndex;
            m_BehaviourCount = behaviour->descendantCount;
        }

        // Examines the game object's components; true when the query is done.
        bool Visit(const GameObject& gameObject)
        {
            // One loop per kind, so that the kind is not tested for every component.
            switch (m_Kind)
            {
                case kEngineType: return VisitAs<kEngineType>(gameObject);
                case kScriptClass: return VisitAs<kScriptClass>(gameObject);
                case kInterface: return VisitAs<kInterface>(gameObject);
            }
            return false;
        }

        // The query's game object, then each parent; inactive ones contribute only when asked.
        bool VisitParents(GameObject& start)
        {
            // An inactive game object is skipped, but the walk still goes on to its parent. It
            // ends at a transform without a parent, or when a game object has no transform.
            for (GameObject* gameObject = &start; gameObject != nullptr;)
            {
                if ((m_IncludeInactive || gameObject->IsActiveInHierarchy()) && Visit(*gameObject))
                    return true;
                Transform* transform = static_cast<Transform*>(gameObject->GetTransformComponent());
                Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
                gameObject = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
            }
            return false;
        }

        // The game object itself always; then depth first the children whose own flag is set (or all).
        bool VisitChildren(GameObject& gameObject)
        {
            if (Visit(gameObject))
                return true;
            return VisitSubtrees(gameObject);
        }

        Component* GetFirst() const { return m_First; }
        ScriptingClassPtr GetLastMismatch() const { return m_LastMismatch; }
        const dynamic_array<Component*>& GetMatches() const { return m_Matches; }

    private:
        // Leaves out the game object it is given, which the caller has already examined. A true
        // result passes up through every level of the recursion and ends the whole walk.
        bool VisitSubtrees(GameObject& gameObject)
        {
            Transform* transform = static_cast<Transform*>(gameObject.GetTransformComponent());
            if (transform == nullptr)
                return false;
            for (size_t i = 0; i < transform->GetChildCount(); ++i)
            {
                GameObject* child = transform->GetChild(i).GetGameObjectPtr();
                // Skipping a child skips its whole subtree, so active grandchildren below an
                // inactive child are not found unless inactive ones are included.
                if (child == nullptr || !(m_IncludeInactive || child->IsActive()))
                    continue;
                if (Visit(*child) || VisitSubtrees(*child))
                    return true;
            }
            return false;
        }

        // The unsigned subtraction checks both bounds with one comparison. With a start of 40 and
        // a count of 5, index 42 gives 2 and passes, 45 gives 5 and fails, and 39 wraps round to
        // 4294967295 and fails. Signed arithmetic would let 39 through.
        bool IsBehaviourIndex(uint32_t index) const { return index - m_BehaviourIndex < m_BehaviourCount; }

        // A script behaviour's managed instance is of its script class: read from the instance's header
        // when there is one, else asked of the script component.
        ScriptingClassPtr ScriptClassOf(Component* component) const
        {
            // Only a handle of kind 2 stores the object pointer; for other kinds the script
            // component is asked, and without that service the class is null, which matches
            // nothing.
            const ScriptingGCHandle& handle = component->GetCachedScriptingHandle();
            if (handle.kind == 2 && handle.object != nullptr)
                return handle.object->GetClass();
            ScriptingClassPtr (*scriptClassOf)(Object&) = GetMonoServices().getScriptClass;
            return scriptClassOf != nullptr ? scriptClassOf(*component) : nullptr;
        }

        // Behaviours of one script class often sit together: the last class found not to match is
        // remembered.
        bool ScriptClassMatches(ScriptingClassPtr scriptClass) const
        {
            // The remembered class is valid only for the asked class it failed against. It is
            // therefore kept in the cache entry of that type and replaced together with it.
            if (scriptClass == nullptr || scriptClass == m_LastMismatch)
                return false;
            if (ScriptingClassHasParent(scriptClass, m_Class))
                return true;
            m_LastMismatch = scriptClass;
            return false;
        }

        // Selects the test: a type index range for engine types, the parent chain of the script
        // class, or an interface check on the managed class.
        enum Kind
        {
            kEngineType = 0,
            kScriptClass = 1,
            kInterface = 2,
        };

        // True means stop, not found: it is returned after the first match of a first-only query,
        // or when the match array cannot grow. A query for all matches otherwise returns false, so
        // the walk goes on.
        template<Kind kind>
        bool VisitAs(const GameObject& gameObject)
        {
            for (const ComponentPair& pair : gameObject.GetComponentContainer())
            {
                if (!Matches<kind>(pair))
                    continue;
                if (m_FirstOnly)
                {
                    // With first-only the match goes here and the match array stays empty.
                    m_First = pair.component;
                    return true;
                }
                // 10 entries at first, then doubling; out of memory (logged by the allocator) ends the
                // query with the matches so far.
                if (m_Matches.size() == m_Matches.capacity() && !m_Matches.reserve(m_Matches.empty() ? 10 : m_Matches.capacity() * 2))
                    return true;
                m_Matches.push_back(pair.component);
            }
            return false;
        }

        // The engine test needs no managed class at all, just the index range shown for behaviours
        // above. The other two need the component's class, and a null class counts as no match.
        template<Kind kind>
        bool Matches(const ComponentPair& pair) const
        {
            if constexpr (kind == kEngineType)
                return pair.typeIndex - m_NativeType->runtimeTypeIndex < m_NativeType->descendantCount;
            else if constexpr (kind == kScriptClass)
                return IsBehaviourIndex(pair.typeIndex) && ScriptClassMatches(ScriptClassOf(pair.component));
            else
            {
                // Engine components can match an interface as well, so for them the class is
                // looked up by type index. Without a manager only script behaviours can match.
                ScriptingClassPtr klass = IsBehaviourIndex(pair.typeIndex) ? ScriptClassOf(pair.component)
                                          : m_Manager != nullptr               ? m_Manager->GetScriptingClassForRuntimeTypeIndex(pair.typeIndex)
                                                                               : nullptr;
                return klass != nullptr && ScriptingClassIsSubclassOf(klass, m_Class);
            }
        }

        ScriptingClassPtr m_Class;
        // Mutable because the const matching methods update it; it affects speed, not the result.
        mutable ScriptingClassPtr m_LastMismatch = nullptr;
        const TypeRecord* m_NativeType = nullptr;
        MonoManager* m_Manager = nullptr;
        uint32_t m_BehaviourIndex = 0;
        uint32_t m_BehaviourCount = 0;
        Kind m_Kind = kEngineType;
        bool m_FirstOnly;
        bool m_IncludeInactive;
        // Null until a first-only query finds something; the component belongs to its game object,
        // not to the run.
        Component* m_First = nullptr;
        dynamic_array<Component*> m_Matches;
    };

    // The managed List layout: items array, size, version.
    struct ManagedListLayout
    {
        // Stands for the object header before the first field. With 8-byte pointers items lies at
        // offset 16, size at 24 and version at 28; fields must not be added or reordered, as the
        // list is written through this layout.
        char header[16];
        ScriptingArrayPtr items;
        int32_t size;
        int32_t version;
    };
}

ScriptingObjectPtr ExecuteComponentQuery(const ComponentQuery& query)
{
    if (query.type == nullptr)
        RaiseArgumentException("Type cannot be null.");
    // Scripts ask for the same type again and again: what the query needs of it is kept.
    MonoManager* manager = GetMonoManagerPtr();
    MonoManager::QueryTypeCache fresh;
    const bool cached = manager != nullptr && manager->GetQueryTypeCache().systemType == query.type;
    // A reference to either the manager's entry or the local one, which is filled just below on a
    // miss. The local one must therefore be declared at this level and outlive the run's
    // construction.
    const MonoManager::QueryTypeCache& asked = cached ? manager->GetQueryTypeCache() : fresh;
    if (!cached)
    {
        fresh.systemType = query.type;
        fresh.klass = ScriptingClassFromSystemType(query.type);
        fresh.nativeType = manager != nullptr && fresh.klass != nullptr ? manager->FindNativeTypeForClass(fresh.klass) : nullptr;
        fresh.isInterface = fresh.klass != nullptr && ScriptingClassIsInterface(fresh.klass);
    }
    ScriptingClassPtr klass = asked.klass;
    // Returns before the cache is written, so a type without a class never replaces the kept
    // entry. A given result list is left untouched.
    if (klass == nullptr || query.gameObject == nullptr)
        return nullptr;

    ComponentQueryRun run(manager, asked, query.firstOnly != 0, query.includeInactive != 0);
    // Without recursion the game object is examined whether it is active or not.
    if (!query.recursive)
        run.Visit(*query.gameObject);
    else if (query.direction == kQueryTowardsParents)
        run.VisitParents(*query.gameObject);
    else
        run.VisitChildren(*query.gameObject);
    if (manager != nullptr)
    {
        MonoManager::QueryTypeCache& cache = manager->GetQueryTypeCache();
        // There is one entry, so asking for types A, B and A in turn misses each time, while
        // repeating A hits from the second query on.
        if (!cached)
            cache = fresh;
        // Stored after a hit too, since the walk may have met a newer mismatch.
        cache.lastMismatch = run.GetLastMismatch();
    }

    // First-only is handled before the result list is looked at, so a list passed along with it is
    // not filled.
    if (query.firstOnly)
    {
        Component* first = run.GetFirst();
        if (first == nullptr)
            return nullptr;
        // A strong handle keeps the wrapper's pointer: no call for the common case.
        const ScriptingGCHandle& handle = first->GetCachedScriptingHandle();
        return handle.kind == 2 && handle.object != nullptr ? handle.object : GetOrCreateScriptingWrapper(first);
    }

    const dynamic_array<Component*>& matches = run.GetMatches();
    // Without a manager the Component class cannot be had, so the asked class is used.
    ScriptingClassPtr elementClass = query.resultOfAskedClass || manager == nullptr ? klass : manager->GetComponentClass();
    if (query.resultList == nullptr)
    {
        ScriptingArrayPtr array = ScriptingArrayNew(elementClass, sizeof(ScriptingObjectPtr), matches.size());
        for (size_t i = 0; i < matches.size(); ++i)
            ScriptingArraySetRef(array, i, GetOrCreateScriptingWrapper(matches[i]));
        return reinterpret_cast<ScriptingObjectPtr>(array);
    }
    ManagedListLayout* list = reinterpret_cast<ManagedListLayout*>(query.resultList);
    // An items array that is long enough is reused. With 8 slots and 3 matches, slots 0 to 2 are
    // set, 3 to 7 are cleared and the size becomes 3; with 9 matches a new array of exactly 9
    // replaces it.
    if (list->items == nullptr || ScriptingArrayLength(list->items) < matches.size())
        list->items = ScriptingArrayNew(elementClass, sizeof(ScriptingObjectPtr), matches.size());
    for (size_t i = 0; i < matches.size(); ++i)
        ScriptingArraySetRef(list->items, i, GetOrCreateScriptingWrapper(matches[i]));
    // The slots past the matches held the list's earlier elements: cleared, so they keep nothing alive.
    for (size_t i = matches.size(), length = ScriptingArrayLength(list->items); i < length; ++i)
        ScriptingArraySetRef(list->items, i, nullptr);
    list->size = int32_t(matches.size());
    // A managed List compares this number while it is being enumerated, so a running enumeration
    // notices that the content changed.
    ++list->version;
    return nullptr;
}

ScriptingObjectPtr GetComponentFromScript(GameObject& gameObject, ScriptingObjectPtr systemType)
{
    ScriptingClassPtr klass = ScriptingClassFromSystemType(systemType);
    MonoManager* manager = GetMonoManagerPtr();
    // An asked class with a native type of its own skips the query and its cache, and leaves the
    // search to the game object.
    const TypeRecord* type = klass != nullptr && manager != nullptr ? manager->FindNativeTypeForClass(klass) : nullptr;
    if (type != nullptr)
        return GetOrCreateScriptingWrapper(gameObject.QueryComponent(type));
    // Script classes and interfaces end up here, as does any type when there is no manager.
    // Recursion stays off, so only this game object is examined, and the direction and the
    // inactive flag have no influence.
    ComponentQuery query;
    query.gameObject = &gameObject;
    query.type = systemType;
    query.firstOnly = 1;
    query.includeInactive = 1;
    query.direction = kQueryTowardsChildren;
    query.resultOfAskedClass = 1;
    return ExecuteComponentQuery(query);
}
