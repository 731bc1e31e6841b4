#include "PlatformDependent/rAziduZarezo/ScreenManagerIPhone.h"
#include "PlatformDependent/rAziduZarezo/VeltoEngineEntry.h"
#include "PlatformDependent/rAziduZarezo/VeltoScreen.h"

#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

void InstallEngineEntryLayer()
{
    PlayerLoopServices loop = GetPlayerLoopServices();
    FillEngineEntryLayer(loop);
    InstallPlayerLoopServices(loop);
    SettingsServices settings = GetSettingsServices();
    FillScreenSettingsServices(settings);
    InstallSettingsServices(settings);
}

namespace
{
    LayerRegistration s_EngineEntryLayer({"VeltoEngineEntry", &InstallEngineEntryLayer, &CreateIPhoneScreenManager, &ReleaseScreenManager});
}
