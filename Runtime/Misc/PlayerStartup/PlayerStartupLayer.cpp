#include "Runtime/Misc/PlayerStartup/PlayerStartup.h"

#include "Runtime/Export/System/ExportSystemServices.h"
#include "Runtime/Misc/Assets/AssetsServices.h"
#include "Runtime/Misc/Player/PlayerServices.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/Mono/MonoServices.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

void InstallPlayerStartupLayer()
{
    SettingsServices settings = GetSettingsServices();
    MonoServices mono = GetMonoServices();
    AssetsServices assets = GetAssetsServices();
    PlayerServices player = GetPlayerServices();
    FillPlayerStartupLayer(settings, mono, assets, player);
    PlayerLoopServices loop = GetPlayerLoopServices();
    ExportSystemServices exports = GetExportSystemServices();
    FillScreenAndFrameServices(loop, player, exports);
    InstallPlayerLoopServices(loop);
    InstallExportSystemServices(exports);
    InstallSettingsServices(settings);
    InstallMonoServices(mono);
    InstallAssetsServices(assets);
    InstallPlayerServices(player);
}

namespace
{
    LayerRegistration s_PlayerStartupLayer({"VeltoPlayerStartup", &InstallPlayerStartupLayer, nullptr, nullptr});
}
