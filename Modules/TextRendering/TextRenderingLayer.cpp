#include "Modules/TextRendering/TextRenderingLayer.h"

#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"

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
    RegisterTextRenderingModuleImage();
    InstallTextModuleHooks();
}

namespace
{
    LayerRegistration s_TextRenderingLayer({"VeltoTextRendering", &InstallTextRenderingLayer, nullptr, nullptr});
}
