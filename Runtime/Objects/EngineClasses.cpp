/*
 * Defines the static type record of each engine class and builtin type and hands these records,
 * filled in, to the type registry. Registering a class looks up its factory, size and callbacks by
 * persistent id, first among the implementations the process provided, then among those of the
 * object model, and otherwise falls back to ProduceNothing. Provided implementations therefore
 * have to be in place before RegisterEngineClasses runs. Object has a registration call of its
 * own, which RegisterEngineClasses does not make. Static modules are a separate step: the core
 * module's requirements go first, then the queued functions run.
 */
#include "Runtime/Objects/EngineClasses.h"

#include <iterator>
#include <unordered_map>
#include <vector>

#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Utilities/ModuleRegistry.h"

// Every class storage starts out as a placeholder; registration fills it.
#define VELTO_ENGINE_CLASS(Name, id, Base, ns, module, isAbstract, isSealed, weakRefs) TypeRecord gTypeStorage_##Name = VELTO_PLACEHOLDER_TYPE_RECORD;
#include "Runtime/Objects/EngineClassList.h"
#undef VELTO_ENGINE_CLASS
TypeRecord gTypeStorage_Object = VELTO_PLACEHOLDER_TYPE_RECORD;

#define VELTO_DEFINE_BUILTIN(ident, id, name) TypeRecord gTypeStorage_Builtin_##ident = VELTO_PLACEHOLDER_TYPE_RECORD;
VELTO_BUILTIN_TYPE_LIST(VELTO_DEFINE_BUILTIN)
#undef VELTO_DEFINE_BUILTIN

static const TypeAttribute kWeakReferencesAttributes[] = {{&gWeakReferencesAttribute, nullptr}};

// The map is built on the first call, so code that runs during static initialization can already
// add to it, whatever order the source files are initialized in.
static std::unordered_map<int32_t, EngineClassImplementation>& ProvidedImplementations()
{
    static std::unordered_map<int32_t, EngineClassImplementation> provided;
    return provided;
}

// A second call for the same id replaces the first. The map is read while a class registers, so a
// call after that does not reach the class's record.
void ProvideEngineClassImplementation(int32_t persistentID, const EngineClassImplementation& implementation)
{
    ProvidedImplementations()[persistentID] = implementation;
}

// RegisterEngineClass copies the values out of the map, so clearing it does not change classes
// registered earlier.
void ResetProvidedEngineClassImplementations() { ProvidedImplementations().clear(); }

template<class T>
static EngineClassImplementation Concrete(TypeCallback init = nullptr, TypeCallback cleanup = nullptr)
{
    EngineClassImplementation impl;
    impl.factory = &ProduceEngineObject<T>;
    impl.size = int32_t(sizeof(T));
    impl.initCallback = init;
    impl.cleanupCallback = cleanup;
    return impl;
}

// sizeof also works on a class that cannot be instantiated, so the size is recorded here too.
// ProduceEngineObject<T> is not named, so no code that would construct a T is asked for.
template<class T>
static EngineClassImplementation Abstract(TypeCallback init = nullptr, TypeCallback cleanup = nullptr)
{
    EngineClassImplementation impl;
    impl.factory = &ProduceNothing;
    impl.size = int32_t(sizeof(T));
    impl.initCallback = init;
    impl.cleanupCallback = cleanup;
    return impl;
}

// The classes whose code is part of the object model itself.
static bool GetObjectModelImplementation(int32_t persistentID, EngineClassImplementation& out)
{
    switch (persistentID)
    {
        case 1: out = Concrete<GameObject>(&GameObject::InitializeClass, &GameObject::CleanupClass); return true;
        case 2: out = Concrete<Component>(); return true;
        case 3: out = Abstract<LevelGameManager>(); return true;
        case 6: out = Abstract<GlobalGameManager>(); return true;
        case 8: out = Abstract<Behaviour>(&Behaviour::InitializeClass, &Behaviour::CleanupClass); return true;
        case 9: out = Abstract<GameManager>(); return true;
        case 18: out = Abstract<EditorExtension>(); return true;
        case 78: out = Concrete<TagManager>(); return true;
        case 98: out = Concrete<DelayedCallManager>(); return true;
        case 130: out = Abstract<NamedObject>(); return true;
        // Leaves out untouched, so the caller's ProduceNothing factory stays in effect for an id
        // that has no implementation.
        default: return false;
    }
}

static void RegisterEngineClass(TypeRecord* storage, int32_t id, const TypeRecord* base, const char* name,
                                const char* classNamespace, const char* module, bool isAbstract, bool isSealed,
                                bool weakReferences)
{
    EngineClassImplementation impl;
    impl.factory = &ProduceNothing;
    // A provided implementation wins even for an id the object model knows, such as 1 for
    // GameObject. The two are not merged, so a provided one has to bring its own callbacks.
    auto provided = ProvidedImplementations().find(id);
    if (provided != ProvidedImplementations().end())
        impl = provided->second;
    else
        GetObjectModelImplementation(id, impl);

    TypeRegistrationDesc desc;
    desc.init = TypeRecord VELTO_PLACEHOLDER_TYPE_RECORD;
    // Only the address is taken here, so it does not matter whether the base's record has been
    // filled yet.
    desc.init.base = base;
    desc.init.factory = impl.factory != nullptr ? impl.factory : &ProduceNothing;
    desc.init.className = name;
    desc.init.classNamespace = classNamespace;
    desc.init.module = module;
    desc.init.persistentTypeID = id;
    desc.init.size = impl.size;
    desc.init.isAbstract = isAbstract;
    desc.init.isSealed = isSealed;
    // The description carries a pointer to the array, which is why the array is static and shared
    // by the flagged classes; the count must match its length.
    if (weakReferences)
    {
        desc.init.attributes = kWeakReferencesAttributes;
        desc.init.attributeCount = 1;
    }
    desc.type = storage;
    desc.initCallback = impl.initCallback;
    desc.postInitCallback = impl.postInitCallback;
    desc.cleanupCallback = impl.cleanupCallback;
    RegisterType(desc);
}

void RegisterObjectType()
{
    TypeRegistrationDesc desc;
    desc.init = TypeRecord VELTO_PLACEHOLDER_TYPE_RECORD;
    desc.init.className = "Object";
    desc.init.module = "Core";
    desc.init.persistentTypeID = 0;
    desc.init.size = int32_t(sizeof(Object));
    desc.init.isAbstract = true;
    desc.type = &gTypeStorage_Object;
    desc.initCallback = desc.postInitCallback = desc.cleanupCallback = nullptr;
    RegisterType(desc);
}

void RegisterBuiltinTypes()
{
// The braces give each expansion its own desc, so nothing set for one type carries over to the
// next. Fields not assigned here keep the placeholder's values.
#define VELTO_REGISTER_BUILTIN(ident, id, name)                       \
    {                                                                  \
        TypeRegistrationDesc desc;                                     \
        desc.init = TypeRecord VELTO_PLACEHOLDER_TYPE_RECORD;          \
        desc.init.className = name;                                    \
        desc.init.persistentTypeID = id;                               \
        desc.init.size = 0;                                            \
        desc.type = &gTypeStorage_Builtin_##ident;                     \
        desc.initCallback = desc.postInitCallback = desc.cleanupCallback = nullptr; \
        RegisterType(desc);                                            \
    }
    VELTO_BUILTIN_TYPE_LIST(VELTO_REGISTER_BUILTIN)
#undef VELTO_REGISTER_BUILTIN
}

void RegisterEngineClasses()
{
    RegisterBuiltinTypes();
// The Base column is pasted into a storage name, so it must name a class that has a storage above
// or Object; otherwise this does not compile.
#define VELTO_ENGINE_CLASS(Name, id, Base, ns, module, isAbstract, isSealed, weakRefs) \
    RegisterEngineClass(&gTypeStorage_##Name, id, &gTypeStorage_##Base, #Name, ns, module, isAbstract, isSealed, weakRefs);
#include "Runtime/Objects/EngineClassList.h"
#undef VELTO_ENGINE_CLASS
}

// ---------------------------------------------------------------------------------------------
// Static modules

// The core module's component requirements: (component class, class that must be on the same game
// object).
static const ModuleTypePair kCoreModuleRequirements[] = {
    {&gTypeStorage_MeshRenderer, &gTypeStorage_Transform},
    {&gTypeStorage_SkinnedMeshRenderer, &gTypeStorage_Transform},
    {&gTypeStorage_LineRenderer, &gTypeStorage_Transform},
    {&gTypeStorage_TrailRenderer, &gTypeStorage_Transform},
    {&gTypeStorage_SpriteRenderer, &gTypeStorage_Transform},
    {&gTypeStorage_Camera, &gTypeStorage_Transform},
    {&gTypeStorage_Light, &gTypeStorage_Transform},
    {&gTypeStorage_MeshFilter, &gTypeStorage_Transform},
    {&gTypeStorage_FlareLayer, &gTypeStorage_Camera},
    {&gTypeStorage_GUILayer, &gTypeStorage_Camera},
};

static std::vector<StaticModuleRegistrationFunction>& StaticModuleRegistrations()
{
    static std::vector<StaticModuleRegistrationFunction> functions;
    return functions;
}

// Nothing filters duplicates: a function added twice runs twice. The order of adding is the order
// of running.
void AddStaticModuleRegistration(StaticModuleRegistrationFunction function)
{
    StaticModuleRegistrations().push_back(function);
}

void RegisterStaticModules()
{
    // Requirements are listed one step at a time: GUILayer names Camera, and Camera in turn names
    // Transform.
    RegisterStaticModuleCore(ModuleClassTable{kCoreModuleRequirements, uint32_t(std::size(kCoreModuleRequirements))});
    // A function called here must not add another registration, because push_back can move the
    // vector's storage under this loop.
    for (StaticModuleRegistrationFunction function : StaticModuleRegistrations())
        function();
}
