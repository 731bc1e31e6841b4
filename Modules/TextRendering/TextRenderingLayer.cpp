#include "Modules/TextRendering/TextRenderingLayer.h"

#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Runtime/Misc/Player/PlayerServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

// The player's clean-up releases the cached generators (and their meshes) before it deletes objects.
static void InstallTextModuleHooks()
{
    PlayerServices player = GetPlayerServices();
    player.releaseTextCaches = &ClearTextMeshGeneratorCache;
    InstallPlayerServices(player);
}

void InstallTextRenderingLayer()
{
    InstallTextModuleHooks();
}

namespace
{
    LayerRegistration s_TextRenderingLayer({"VeltoTextRendering", &InstallTextRenderingLayer, nullptr, nullptr});
}
