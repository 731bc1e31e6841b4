#include "Modules/JSONSerialize/JSONSerializeModule.h"

#include "Modules/JSONSerialize/JSONScriptFields.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Utilities/LayerRegistry.h"
#include "Runtime/Utilities/ModuleRegistry.h"

namespace jsonmodule
{
    void SecondPhase() {}
}

void RegisterJSONSerializeModule()
{
    ModuleRegistry& registry = ModuleRegistry::Get();
    // The module's record: it requires no components of its own (the JSON utility's internal calls
    // register with the engine's other internal calls).
    registry.classTables.push_back(ModuleClassTable{nullptr, 0});
    registry.initialize.Register(&JSONSerializeModuleInitialize);
    registry.secondPhase.Register(&jsonmodule::SecondPhase);
    registry.cleanup.Register(&JSONSerializeModuleCleanup);
}

void JSONSerializeModuleInitialize()
{
    GetGlobalCallbacks().onScriptManagerLoaded.Register(&CreateJSONTransferCallbackTables);
    RegisterSerializationCommandListBuilder(&AddJSONSerializationCommandLists);
}

void JSONSerializeModuleCleanup()
{
    GetGlobalCallbacks().onScriptManagerLoaded.Unregister(&CreateJSONTransferCallbackTables);
    UnregisterSerializationCommandListBuilder(&AddJSONSerializationCommandLists);
}

namespace
{
    // The module's registration record: its initialise and clean-up join the module registry's
    // lists at engine start; it fills no service record.
    LayerRegistration s_JSONSerializeLayer({"VeltoJSONSerialize", nullptr, &JSONSerializeModuleInitialize, &JSONSerializeModuleCleanup});
}
