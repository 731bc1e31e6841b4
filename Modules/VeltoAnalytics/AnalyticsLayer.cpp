#include "Modules/VeltoAnalytics/AnalyticsLayer.h"

#include "Runtime/Utilities/LayerRegistry.h"

void InstallAnalyticsLayer()
{
}

namespace
{
    // The module's registration. The analytics manager comes with the game managers; the service
    // itself is created when the first analytics session starts.
    LayerRegistration s_AnalyticsLayer({"VeltoAnalytics", &InstallAnalyticsLayer, nullptr, nullptr});
}
