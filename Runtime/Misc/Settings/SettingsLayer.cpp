/*
 * Connects the settings managers to the systems that read from them. Four small readers look up
 * their manager on each call instead of keeping a pointer, so they follow a manager that is
 * replaced and give a neutral answer when there is none. One function hands the settings classes
 * to the class registration; the other places the readers in the math, player loop and scene
 * loading records. The static registration at the end passes that installer on by address.
 */
#include "Runtime/Misc/Settings/SettingsLayer.h"

#include "Runtime/Math/MathServices.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Misc/Settings/PlayerSettings.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    bool ReadPlayerSettingsColorSpace(int32_t* outColorSpace)
    {
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        // On false the output is left unwritten, so a caller must test the result before using the
        // value.
        if (settings == nullptr)
            return false;
        *outColorSpace = settings->GetActiveColorSpace();
        return true;
    }

    bool BuildSettingsUsesMouseEvents()
    {
        const BuildSettings* build = GetBuildSettingsPtr();
        return build != nullptr && build->UsesOnMouseEvents();
    }

    const BuildSettingsScenes* BuildSettingsScenesOfTheMoment()
    {
        const BuildSettings* build = GetBuildSettingsPtr();
        return build != nullptr ? &build->GetScenes() : nullptr;
    }

    int QualityVSyncCount()
    {
        const QualitySettings* quality = GetQualitySettingsPtr();
        // The level count is tested first because GetCurrent indexes the list without a check of
        // its own.
        return quality != nullptr && quality->GetLevelCount() > 0 ? quality->GetCurrent().vSyncCount : 0;
    }
}

void ProvideSettingsClassImplementations()
{
    EngineClassImplementation player = ConcreteClassImplementation<PlayerSettings>(&PlayerSettings::InitializeClass);
    player.postInitCallback = &PlayerSettings::PostInitializeClass;
    ProvideEngineClassImplementation(ClassID::PlayerSettings, player);
    ProvideEngineClassImplementation(ClassID::BuildSettings, ConcreteClassImplementation<BuildSettings>());
    ProvideEngineClassImplementation(ClassID::QualitySettings, ConcreteClassImplementation<QualitySettings>());
    ProvideEngineClassImplementation(ClassID::GraphicsSettings,
                                     ConcreteClassImplementation<GraphicsSettings>(&GraphicsSettings::InitializeClass, &GraphicsSettings::CleanupClass));
}

void InstallSettingsLayer()
{
    // Each record is copied, changed and installed again, so members set earlier by others are
    // carried over.
    MathServices math = GetMathServices();
    math.activeColorSpaceReader = &ReadPlayerSettingsColorSpace;
    InstallMathServices(math);

    PlayerLoopServices loop = GetPlayerLoopServices();
    loop.usesMouseEvents = &BuildSettingsUsesMouseEvents;
    loop.getVSyncCount = &QualityVSyncCount;
    InstallPlayerLoopServices(loop);

    LoadingServices loading = GetLoadingServices();
    loading.getBuildSettingsScenes = &BuildSettingsScenesOfTheMoment;
    InstallLoadingServices(loading);
}

namespace
{
    LayerRegistration s_SettingsLayer({"VeltoSettings", &InstallSettingsLayer, nullptr, nullptr});
}
