/*
 * Registers one declaration callback for each group of classes, guarded by a flag so that a second
 * call does nothing. The tracker image gets four callbacks under one name, with the value classes
 * first because payload and trackers are built from them.
 */
#include "ManagedApi/AnalyticsTracker/AnalyticsTrackerImages.h"

#include "ManagedApi/AnalyticsTracker/AnalyticsEventTracker.h"

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/VeltoConnectModule/AnalyticsApi.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    bool g_AnalyticsTrackerImagesRegistered = false;
}

void RegisterAnalyticsTrackerImages()
{
    using namespace VeltoEngine::Analytics;
    if (g_AnalyticsTrackerImagesRegistered)
        return;
    // Set before the registrations, so that a call arriving while they run would return at once.
    g_AnalyticsTrackerImagesRegistered = true;
    RegisterCoreModuleImage();
    // Both images call into the connect module's Analytics class; it is declared first.
    RegisterVeltoConnectModuleImage();
    managed::RegisterImageContents(kStandardEventsImageName, &DeclareStandardEventsClasses);
    managed::RegisterImageContents(kAnalyticsTrackerImageName, &DeclareTrackedValueClasses);
    managed::RegisterImageContents(kAnalyticsTrackerImageName, &DeclareTrackerPayloadClasses);
    managed::RegisterImageContents(kAnalyticsTrackerImageName, &DeclareAnalyticsTrackerClasses);
    managed::RegisterImageContents(kAnalyticsTrackerImageName, &DeclareAnalyticsEventTrackerClasses);
}
