// The video module's entry in the engine's module registry: an empty class table and a callback
// that does nothing in each phase list (the module needs no start-up work of its own).
#include "Modules/Video/VideoModule.h"

#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Utilities/ModuleRegistry.h"

void VideoModulePhase() {}

void RegisterVideoModule()
{
    ModuleRegistry& registry = ModuleRegistry::Get();
    if (registry.initialize.IsRegistered(&VideoModulePhase))
        return;
    registry.classTables.push_back(ModuleClassTable{nullptr, 0});
    (void)registry.initialize.Register(&VideoModulePhase);
    (void)registry.secondPhase.Register(&VideoModulePhase);
    (void)registry.cleanup.Register(&VideoModulePhase);
}

namespace
{
    struct VideoModuleRegistration
    {
        VideoModuleRegistration() { AddStaticModuleRegistration(&RegisterVideoModule); }
    } s_VideoModuleRegistration;
}
