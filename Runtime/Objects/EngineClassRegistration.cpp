// The build's registration list: every engine class of the build with its module, and the code that
// implements it (the object model's own classes here, the others as their libraries provide them).
#include "Runtime/Objects/Core/EngineClasses.h"

#include <unordered_map>

#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/EngineClassesStart.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Core/TypeRegistry.h"

// Type records store a pointer to this array, so it needs static storage to outlive them.
static const TypeAttribute kWeakReferencesAttributes[] = {{&gWeakReferencesAttribute, nullptr}};

// A function-local static is constructed on first use, so implementations can be provided even
// from static initializers in other source files.
static std::unordered_map<int32_t, EngineClassImplementation>& ProvidedImplementations()
{
    static std::unordered_map<int32_t, EngineClassImplementation> provided;
    return provided;
}

// A later call for the same id replaces the earlier one. It has effect only before
// RegisterEngineClasses, which copies the values into the records.
void ProvideEngineClassImplementation(int32_t persistentID, const EngineClassImplementation& implementation)
{
    ProvidedImplementations()[persistentID] = implementation;
}

// Leaves out untouched when it returns false.
bool GetProvidedEngineClassImplementation(int32_t persistentID, EngineClassImplementation& out)
{
    auto provided = ProvidedImplementations().find(persistentID);
    if (provided == ProvidedImplementations().end())
        return false;
    out = provided->second;
    return true;
}

// Classes already registered keep their factory and callbacks, which were copied at registration.
void ResetProvidedEngineClassImplementations() { ProvidedImplementations().clear(); }

// The counterpart of ConcreteClassImplementation for classes that cannot be produced: the size is
// still that of T, but the factory is ProduceNothing.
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
        case ClassID::GameObject: out = ConcreteClassImplementation<GameObject>(&GameObject::InitializeClass, &GameObject::CleanupClass); return true;
        // The factory chosen here is separate from the isAbstract flag, which comes from the class
        // list.
        case ClassID::Component: out = ConcreteClassImplementation<Component>(); return true;
        case ClassID::LevelGameManager: out = Abstract<LevelGameManager>(); return true;
        case ClassID::GlobalGameManager: out = Abstract<GlobalGameManager>(); return true;
        case ClassID::Behaviour: out = Abstract<Behaviour>(&Behaviour::InitializeClass, &Behaviour::CleanupClass); return true;
        case ClassID::GameManager: out = Abstract<GameManager>(); return true;
        case ClassID::EditorExtension: out = Abstract<EditorExtension>(); return true;
        case ClassID::TagManager: out = ConcreteClassImplementation<TagManager>(); return true;
        case ClassID::DelayedCallManager: out = ConcreteClassImplementation<DelayedCallManager>(); return true;
        case ClassID::NamedObject: out = Abstract<NamedObject>(); return true;
        default: return false;
    }
}

// Picks the code for one class and registers its record. A provided implementation wins over the
// object model's own.
static void RegisterEngineClass(TypeRecord* storage, int32_t id, const TypeRecord* base, const char* name,
                                const char* classNamespace, const char* module, bool isAbstract, bool isSealed,
                                bool weakReferences)
{
    EngineClassImplementation impl;
    // Stays in place when neither source knows the id, because GetObjectModelImplementation then
    // returns false without writing to impl.
    impl.factory = &ProduceNothing;
    auto provided = ProvidedImplementations().find(id);
    if (provided != ProvidedImplementations().end())
        impl = provided->second;
    else
        GetObjectModelImplementation(id, impl);

    TypeRegistrationDesc desc;
    // Starts from the placeholder values, so fields not set below are still defined.
    desc.init = TypeRecord VELTO_PLACEHOLDER_TYPE_RECORD;
    desc.init.base = base;
    desc.init.factory = impl.factory != nullptr ? impl.factory : &ProduceNothing;
    desc.init.className = name;
    desc.init.classNamespace = classNamespace;
    desc.init.module = module;
    desc.init.persistentTypeID = id;
    desc.init.size = impl.size;
    desc.init.isAbstract = isAbstract;
    desc.init.isSealed = isSealed;
    // FinalizeTypes turns this attribute into a bit at the class's runtime index.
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

void RegisterEngineClasses()
{
    RegisterBuiltinTypes();
// Each list entry becomes one registration call. Bases are passed as storage addresses, so an
// entry may precede its base; the base only has to be filled in before FinalizeTypes follows the
// links.
#define VELTO_ENGINE_CLASS(Name, id, Base, ns, module, isAbstract, isSealed, weakRefs) \
    RegisterEngineClass(&gTypeStorage_##Name, id, &gTypeStorage_##Base, #Name, ns, module, isAbstract, isSealed, weakRefs);
#include "Runtime/Objects/Core/EngineClassList.h"
#undef VELTO_ENGINE_CLASS
}

// The order matters: implementations must be provided before registration reads them, and all
// classes registered before FinalizeTypes numbers them. The tables built next and both callback
// stages can then rely on runtime indices. The registry itself must already exist, and post-init
// callbacks are not run here.
void StartEngineClasses(const EngineClassesStart& start)
{
    if (start.provideClasses != nullptr)
        start.provideClasses(start.context);
    RegisterEngineClasses();
    GetTypeRegistry().FinalizeTypes();
    GetMessageHandlerTable().Initialize(TYPEOF(Object));
    BuildManagerTypeTable();
    if (start.beforeTypeCallbacks != nullptr)
        start.beforeTypeCallbacks(start.context);
    GetTypeRegistry().CallTypeInitCallbacks();
}
