#include "GameScripts/Effects/Post/DepthTemporalComponents.h"

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

void DeclareDepthTemporalComponentClasses(managed::Image* image)
{
    using namespace managed;
    using namespace PostProcessing;
    const char* ns = "";
    Class* base = ClassFromName(image, ns, "PostProcessingComponentBase");
    DeclareClass<BuiltinDebugViewsComponent>(image, ns, "BuiltinDebugViewsComponent", base, kClassPublic | kClassSealed);
    DeclareClass<AmbientOcclusionComponent>(image, ns, "AmbientOcclusionComponent", base, kClassPublic | kClassSealed);
    DeclareClass<ScreenSpaceReflectionComponent>(image, ns, "ScreenSpaceReflectionComponent", base, kClassPublic | kClassSealed);
    DeclareClass<FogComponent>(image, ns, "FogComponent", base, kClassPublic | kClassSealed);
    DeclareClass<MotionBlurComponent>(image, ns, "MotionBlurComponent", base, kClassPublic | kClassSealed);
    DeclareClass<TaaComponent>(image, ns, "TaaComponent", base, kClassPublic | kClassSealed);
    DeclareClass<EyeAdaptationComponent>(image, ns, "EyeAdaptationComponent", base, kClassPublic | kClassSealed);
    DeclareClass<DepthOfFieldComponent>(image, ns, "DepthOfFieldComponent", base, kClassPublic | kClassSealed);
}
