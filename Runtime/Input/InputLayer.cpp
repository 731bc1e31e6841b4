/*
 * Registers the input layer during static initialisation; installing it adds the input steps to a
 * copy of the current loop services.
 */
#include "Runtime/Input/InputManager.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

void InstallInputLayer()
{
    PlayerLoopServices loop = GetPlayerLoopServices();
    FillInputLayer(loop);
    InstallPlayerLoopServices(loop);
}

namespace
{
    LayerRegistration s_InputLayer({"VeltoInput", &InstallInputLayer, nullptr, nullptr});
}
