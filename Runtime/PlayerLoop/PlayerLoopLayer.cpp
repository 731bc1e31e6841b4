/*
 * Wires the player loop at start-up: its own services go into the loop's record, and the time
 * manager's functions go into the object and loading records.
 */
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"

#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

void InstallTimeManagerServices()
{
    ObjectServices objects = GetObjectServices();
    LoadingServices loading = GetLoadingServices();
    FillTimeManagerServices(objects, loading);
    InstallObjectServices(objects);
    InstallLoadingServices(loading);
}

void InstallPlayerLoopLayer()
{
    // Starts from the installed record, not an empty one, so entries registered earlier go back
    // in.
    PlayerLoopServices loop = GetPlayerLoopServices();
    FillPlayerLoopLayer(loop);
    InstallPlayerLoopServices(loop);
    InstallTimeManagerServices();
}

namespace
{
    LayerRegistration s_PlayerLoopLayer({"VeltoPlayerLoop", &InstallPlayerLoopLayer, nullptr, nullptr});
}
