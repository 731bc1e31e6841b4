#include "Modules/TextRendering/TextRenderingLayer.h"

#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/Utilities/LayerRegistry.h"

void InstallTextRenderingLayer()
{
    InstallTextModuleHooks();
}

namespace
{
    LayerRegistration s_TextRenderingLayer({"VeltoTextRendering", &InstallTextRenderingLayer, nullptr, nullptr});
}
