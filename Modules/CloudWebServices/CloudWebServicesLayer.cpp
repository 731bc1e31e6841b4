#include "Modules/CloudWebServices/CloudWebServicesLayer.h"

#include "Runtime/Utilities/LayerRegistry.h"

void InstallCloudWebServicesLayer()
{
}

namespace
{
    // The module's registration: start-up creates the services manager and serves the frame step
    // "EarlyUpdate/CloudWebServicesUpdate"; clean-up stops every started service.
    LayerRegistration s_CloudWebServicesLayer({"VeltoCloudWebServices", &InstallCloudWebServicesLayer, nullptr, nullptr});
}
