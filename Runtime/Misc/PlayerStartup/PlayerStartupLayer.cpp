#include "Runtime/Misc/PlayerStartup/PlayerStartup.h"

#include "Runtime/Misc/Assets/AssetsServices.h"
#include "Runtime/Misc/Player/PlayerServices.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/Mono/MonoServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

void InstallPlayerStartupLayer()
{
    SettingsServices settings = GetSettingsServices();
    MonoServices mono = GetMonoServices();
    AssetsServices assets = GetAssetsServices();
    PlayerServices player = GetPlayerServices();
    FillPlayerStartupLayer(settings, mono, assets, player);
    InstallSettingsServices(settings);
    InstallMonoServices(mono);
    InstallAssetsServices(assets);
    InstallPlayerServices(player);
}

namespace
{
    LayerRegistration s_PlayerStartupLayer({"VeltoPlayerStartup", &InstallPlayerStartupLayer, nullptr, nullptr});
}
