#include "Modules/XR/XRLayer.h"

#include "Modules/XR/XREngineCallbacks.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    LayerRegistration s_XRLayer({"VeltoXR", &InstallXRLayer, nullptr, nullptr});
}

void InstallXRLayer()
{
    // Runtime initialisation made the callbacks already; an engine started without that pass gets
    // them here.
    (void)GetXREngineCallbacks();
}
