// The custom render textures' part of the engine: the player loop's "UpdateCustomRenderTextures"
// step, and the manager made with the engine's start and destroyed with its clean-up.
#include "Runtime/Graphics/CustomRenderTexture/CustomRenderTextureManager.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

void InstallCustomRenderTextureLayer()
{
    PlayerLoopServices loop = GetPlayerLoopServices();
    (void)RegisterPlayerLoopService(loop, PlayerLoopService::UpdateCustomRenderTextures, "VeltoCustomRenderTexture", &UpdateCustomRenderTexturesForFrame);
    InstallPlayerLoopServices(loop);
}

namespace
{
    LayerRegistration s_CustomRenderTextureLayer(
        {"VeltoCustomRenderTexture", &InstallCustomRenderTextureLayer, &CreateCustomRenderTextureManager, &DestroyCustomRenderTextureManager});
}
