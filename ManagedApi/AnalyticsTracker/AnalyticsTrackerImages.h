#pragma once
// The analytics event-tracker package and the standard-events sender: two managed images declared
// in C++, "VeltoEngine.Analytics.dll" (namespace VeltoEngine.Analytics: tracked values, parameters,
// payload, the trackers) and "VeltoEngine.StandardEvents.dll" beside it (the StandardEvents static
// class). Both send through Analytics.CustomEvent of "VeltoEngine.VeltoConnectModule.dll".
namespace managed
{
    struct Image;
}

namespace VeltoEngine::Analytics
{
    inline constexpr const char* kAnalyticsTrackerImageName = "VeltoEngine.Analytics.dll";
    inline constexpr const char* kStandardEventsImageName = "VeltoEngine.StandardEvents.dll";
    // The package's assembly as type names qualify it.
    inline constexpr const char* kAnalyticsTrackerAssemblyName = "VeltoEngine.Analytics, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
    inline constexpr const char* kAnalyticsTrackerNamespace = "VeltoEngine.Analytics";

    // The declarations, in the order the images need them (values before the parameters that hold
    // them, parameters before the payload); each registered by RegisterAnalyticsTrackerImages.
    void DeclareStandardEventsClasses(managed::Image* image);
    void DeclareTrackedValueClasses(managed::Image* image);
    void DeclareTrackerPayloadClasses(managed::Image* image);
    void DeclareAnalyticsTrackerClasses(managed::Image* image);
}

// Declares both images at the managed runtime's start (or at once after it), after the connect
// module's image (which it registers too); once. Declarations of further classes of the package
// that build on the value and payload classes register after these, here.
void RegisterAnalyticsTrackerImages();
