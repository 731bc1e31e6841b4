#include "Runtime/Misc/Settings/SettingsLayer.h"

#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"

namespace
{
    bool BuildSettingsUsesMouseEvents()
    {
        const BuildSettings* build = GetBuildSettingsPtr();
        return build != nullptr && build->UsesOnMouseEvents();
    }

    int QualityVSyncCount()
    {
        const QualitySettings* quality = GetQualitySettingsPtr();
        return quality != nullptr && quality->GetLevelCount() > 0 ? quality->GetCurrent().vSyncCount : 0;
    }
}

void ProvideSettingsClassImplementations()
{
    ProvideEngineClassImplementation(ClassID::BuildSettings, ConcreteClassImplementation<BuildSettings>());
    ProvideEngineClassImplementation(ClassID::QualitySettings, ConcreteClassImplementation<QualitySettings>());
    ProvideEngineClassImplementation(ClassID::GraphicsSettings,
                                     ConcreteClassImplementation<GraphicsSettings>(&GraphicsSettings::InitializeClass, &GraphicsSettings::CleanupClass));
}

void InstallSettingsLayerServices()
{
    PlayerLoopServices loop = GetPlayerLoopServices();
    loop.usesMouseEvents = &BuildSettingsUsesMouseEvents;
    loop.getVSyncCount = &QualityVSyncCount;
    InstallPlayerLoopServices(loop);
}
