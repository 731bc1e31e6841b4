#include "Runtime/Misc/Player/PlayerLifecycle.h"

#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

void InstallPlayerLayer()
{
    LoadingServices loading = GetLoadingServices();
    PlayerLoopServices loop = GetPlayerLoopServices();
    FillPlayerLayer(loading, loop);
    InstallLoadingServices(loading);
    InstallPlayerLoopServices(loop);
}

namespace
{
    LayerRegistration s_PlayerLayer({"VeltoPlayer", &InstallPlayerLayer, nullptr, nullptr});
}
