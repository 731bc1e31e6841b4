#include "Modules/TextRendering/TextRenderingLayer.h"

#include "Runtime/Utilities/LayerRegistry.h"

void InstallTextRenderingLayer()
{
}

namespace
{
    LayerRegistration s_TextRenderingLayer({"VeltoTextRendering", &InstallTextRenderingLayer, nullptr, nullptr});
}
