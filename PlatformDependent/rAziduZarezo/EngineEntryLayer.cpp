#include "PlatformDependent/rAziduZarezo/VeltoEngineEntry.h"

#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

void InstallEngineEntryLayer()
{
    PlayerLoopServices loop = GetPlayerLoopServices();
    FillEngineEntryLayer(loop);
    InstallPlayerLoopServices(loop);
}

namespace
{
    LayerRegistration s_EngineEntryLayer({"VeltoEngineEntry", &InstallEngineEntryLayer, nullptr, nullptr});
}
