#include "GameScripts/StandardAssets/StandardAssets.h"

#include "GameScripts/StandardAssets/ActivationUtilities.h"
#include "GameScripts/StandardAssets/CameraUtilities.h"
#include "GameScripts/StandardAssets/MotionUtilities.h"
#include "GameScripts/StandardAssets/RouteTracking.h"
#include "GameScripts/StandardAssets/TouchControls.h"
#include "GameScripts/StandardAssets/VirtualInput.h"
#include "GameScripts/StandardAssets/WaterSurface.h"
#include "ManagedApi/AnimationModule/AnimationModule.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/ParticleSystemModule/ParticleSystemModule.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "ManagedApi/UI/UIToolkit.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    void StandardAssetsDeclareClasses(managed::Image* image)
    {
        DeclareVirtualInputClasses(image);
        DeclareTouchControlClasses(image);
        DeclareCameraUtilityClasses(image);
        DeclareMotionUtilityClasses(image);
        DeclareActivationUtilityClasses(image);
        DeclareRouteTrackingClasses(image);
        DeclareWaterClasses(image);
    }
}

void RegisterStandardAssetsScripts()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterCoreModuleImage();  // the base classes are declared first
    RegisterUIToolkitImage();   // the event system and the image the touch controls use
    RegisterPhysicsModuleImage();  // the ray hits of the view tools
    RegisterParticleSystemModuleImage();  // the particle group destroyer
    RegisterAnimationModuleImage();       // the trigger activator's animation
    RegisterTextRenderingModuleImage();   // the activator menu's label
    managed::RegisterImageContents("Assembly-CSharp.dll", &StandardAssetsDeclareClasses);
}
