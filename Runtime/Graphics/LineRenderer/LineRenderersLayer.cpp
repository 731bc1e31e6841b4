#include "Runtime/Graphics/LineRenderer/LineRenderersLayer.h"

#include "Runtime/Utilities/LayerRegistry.h"

void InstallLineRenderersLayer()
{
}

namespace
{
    LayerRegistration s_LineRenderersLayer({"VeltoLineRenderers", &InstallLineRenderersLayer, nullptr, nullptr});
}
