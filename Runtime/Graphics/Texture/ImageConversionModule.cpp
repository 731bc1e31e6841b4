// The image conversion module's record in the module registry: no classes of its own and nothing
// to do at initialisation, second phase or clean-up (its internal calls register with the engine's
// other internal calls).
#include "Runtime/Graphics/Texture/ImageConversionModule.h"

#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Utilities/ModuleRegistry.h"

namespace
{
    void ImageConversionNothing() {}

    struct ImageConversionModuleRegistration
    {
        ImageConversionModuleRegistration() { AddStaticModuleRegistration(&RegisterImageConversionModule); }
    };
    const ImageConversionModuleRegistration s_Registration;
}

void RegisterImageConversionModule()
{
    ModuleRegistry& registry = ModuleRegistry::Get();
    registry.classTables.push_back(ModuleClassTable{nullptr, 0});
    registry.initialize.Register(&ImageConversionNothing);
    registry.secondPhase.Register(&ImageConversionNothing);
    registry.cleanup.Register(&ImageConversionNothing);
}
