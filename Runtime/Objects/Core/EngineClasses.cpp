#include "Runtime/Objects/Core/EngineClasses.h"

#include <iterator>
#include <vector>

#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Utilities/ModuleRegistry.h"

// Every class storage starts out as a placeholder; registration fills it.
#define VELTO_ENGINE_CLASS(Name, id, Base, ns, module, isAbstract, isSealed, weakRefs) TypeRecord gTypeStorage_##Name = VELTO_PLACEHOLDER_TYPE_RECORD;
#include "Runtime/Objects/Core/EngineClassList.h"
#include "Runtime/Utilities/LayerRegistry.h"
#undef VELTO_ENGINE_CLASS
TypeRecord gTypeStorage_Object = VELTO_PLACEHOLDER_TYPE_RECORD;

#define VELTO_DEFINE_BUILTIN(ident, id, name) TypeRecord gTypeStorage_Builtin_##ident = VELTO_PLACEHOLDER_TYPE_RECORD;
VELTO_BUILTIN_TYPE_LIST(VELTO_DEFINE_BUILTIN)
#undef VELTO_DEFINE_BUILTIN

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

// ---------------------------------------------------------------------------------------------
// Static modules

// The core module's component requirements: (component class, class that must be on the same game
// object), in the core module's order. Rows whose class this build does not have stand as null and
// are skipped with every other unregistered pair when the relation tables are built; the two
// repeated rows stay repeated.
static const ModuleTypePair kCoreModuleRequirements[] = {
    {nullptr, &gTypeStorage_Transform},  // the class the LOD cross-fade check tests for
    {&gTypeStorage_Camera, &gTypeStorage_Transform},
    {&gTypeStorage_FlareLayer, &gTypeStorage_Camera},
    {&gTypeStorage_GUIElement, &gTypeStorage_Transform},
    {nullptr, &gTypeStorage_Transform},  // the class registered beside GUIElement
    {&gTypeStorage_GUILayer, &gTypeStorage_Camera},
    {&gTypeStorage_Light, &gTypeStorage_Transform},
    {&gTypeStorage_Light, &gTypeStorage_Transform},
    {&gTypeStorage_SpriteRenderer, &gTypeStorage_Transform},
    {&gTypeStorage_SpriteRenderer, &gTypeStorage_Transform},
    {&gTypeStorage_TrailRenderer, &gTypeStorage_Transform},
    {&gTypeStorage_LineRenderer, &gTypeStorage_Transform},
    {&gTypeStorage_Renderer, &gTypeStorage_Transform},
    {&gTypeStorage_MeshFilter, &gTypeStorage_Transform},
    {nullptr, &gTypeStorage_Transform},  // the class the render settings' read and remap refer to
    {&gTypeStorage_SkinnedMeshRenderer, &gTypeStorage_Transform},
    {&gTypeStorage_MeshRenderer, &gTypeStorage_Transform},
    {nullptr, &gTypeStorage_Transform},  // SortingGroup: not a class of this build
};

static std::vector<StaticModuleRegistrationFunction>& StaticModuleRegistrations()
{
    static std::vector<StaticModuleRegistrationFunction> functions;
    return functions;
}

void AddStaticModuleRegistration(StaticModuleRegistrationFunction function)
{
    StaticModuleRegistrations().push_back(function);
}

void RegisterStaticModules()
{
    RegisterStaticModuleCore(ModuleClassTable{kCoreModuleRequirements, uint32_t(std::size(kCoreModuleRequirements))});
    for (StaticModuleRegistrationFunction function : StaticModuleRegistrations())
        function();
    // The registered libraries' and modules' own start-ups and clean-ups, in layer order; a second
    // registration adds nothing.
    ModuleRegistry& registry = ModuleRegistry::Get();
    for (size_t i = 0; i < GetRegisteredLayerCount(); ++i)
    {
        const LayerRecord& record = GetRegisteredLayer(i);
        if (record.startup != nullptr && !registry.initialize.IsRegistered(record.startup))
            (void)registry.initialize.Register(record.startup);
        if (record.cleanup != nullptr && !registry.cleanup.IsRegistered(record.cleanup))
            (void)registry.cleanup.Register(record.cleanup);
    }
}
