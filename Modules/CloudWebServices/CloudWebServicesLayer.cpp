#include "Modules/CloudWebServices/CloudWebServicesLayer.h"

#include "Modules/CloudWebServices/CloudWebServicesManager.h"
#include "Runtime/Utilities/LayerRegistry.h"

void InstallCloudWebServicesLayer()
{
}

void CloudWebServicesModuleCleanup()
{
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr())
        manager->StopStartedHandlers();
}

namespace
{
    // The module's registration. The services manager comes with the game managers: its creation
    // serves the frame step "EarlyUpdate/CloudWebServicesUpdate", and its destruction releases every
    // service. Clean-up stops every started service, so that their queued events reach the archive
    // and are sent on a later run.
    LayerRegistration s_CloudWebServicesLayer({"VeltoCloudWebServices", &InstallCloudWebServicesLayer, nullptr, &CloudWebServicesModuleCleanup});
}
