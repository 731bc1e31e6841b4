// The video module's entry in the engine's module registry: an empty class table and a callback
// that does nothing in each phase list (the module needs no start-up work of its own).
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Utilities/ModuleRegistry.h"

namespace
{
    void VideoModuleNothing() {}

    void RegisterVideoModule()
    {
        ModuleRegistry& registry = ModuleRegistry::Get();
        registry.classTables.push_back(ModuleClassTable{nullptr, 0});
        (void)registry.initialize.Register(&VideoModuleNothing);
        (void)registry.secondPhase.Register(&VideoModuleNothing);
        (void)registry.cleanup.Register(&VideoModuleNothing);
    }

    struct VideoModuleRegistration
    {
        VideoModuleRegistration() { AddStaticModuleRegistration(&RegisterVideoModule); }
    } s_VideoModuleRegistration;
}
