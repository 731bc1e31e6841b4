/*
 * Names the layer in a static registration with its install function, while a separate function
 * provides the line class first and the trail class after it.
 */
#include "Runtime/Graphics/LineRenderer/LineRenderersLayer.h"

#include "Runtime/Graphics/LineRenderer/LineRenderer.h"
#include "Runtime/Graphics/LineRenderer/TrailRenderer.h"
#include "Runtime/Utilities/LayerRegistry.h"

void InstallLineRenderersLayer()
{
}

namespace
{
    LayerRegistration s_LineRenderersLayer({"VeltoLineRenderers", &InstallLineRenderersLayer, nullptr, nullptr});
}

void ProvideLineRendererClassImplementations()
{
    ProvideLineRendererClassImplementation();
    ProvideTrailRendererClassImplementation();
}
