#include "Modules/VeltoAnalytics/AnalyticsLayer.h"

#include "ManagedApi/AnalyticsTracker/AnalyticsTrackerImages.h"
#include "Modules/VeltoAnalytics/PerformanceReportingManager.h"
#include "Runtime/Utilities/LayerRegistry.h"

void InstallAnalyticsLayer()
{
    // The event-tracker package and the standard-events sender come with the module.
    RegisterAnalyticsTrackerImages();
}

namespace
{
    // The module's registration. The analytics manager comes with the game managers (its class is
    // provided with the player's classes); the service itself is made when the first analytics
    // session starts. The internal calls join the export layer's list (AnalyticsBindings.cpp). The
    // start-up keeps the time of "graphics initialised", raised before the performance reporting
    // manager loads with the game managers.
    LayerRegistration s_AnalyticsLayer({"VeltoAnalytics", &InstallAnalyticsLayer, &StartPerformanceMilestoneRecorder, &StopPerformanceMilestoneRecorder});
}
