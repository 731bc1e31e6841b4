#include "Runtime/Misc/Settings/SettingsLayer.h"

#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"

namespace
{
    bool BuildSettingsUsesMouseEvents()
    {
        const BuildSettings* build = GetBuildSettingsPtr();
        return build != nullptr && build->UsesOnMouseEvents();
    }
}

void ProvideSettingsClassImplementations()
{
    ProvideEngineClassImplementation(ClassID::BuildSettings, ConcreteClassImplementation<BuildSettings>());
}

void InstallSettingsLayerServices()
{
    PlayerLoopServices loop = GetPlayerLoopServices();
    loop.usesMouseEvents = &BuildSettingsUsesMouseEvents;
    InstallPlayerLoopServices(loop);
}
