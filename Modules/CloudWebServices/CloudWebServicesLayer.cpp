#include "Modules/CloudWebServices/CloudWebServicesLayer.h"

#include "Runtime/Utilities/LayerRegistry.h"

void InstallCloudWebServicesLayer()
{
}

namespace
{
    // The module's registration. The services manager comes with the game managers: its creation
    // serves the frame step "EarlyUpdate/CloudWebServicesUpdate", and its destruction releases
    // (and so stops) every service.
    LayerRegistration s_CloudWebServicesLayer({"VeltoCloudWebServices", &InstallCloudWebServicesLayer, nullptr, nullptr});
}
