// PlayerTests.PostMotionDriver, on the "PostMotion" scene's "Driver" (--driver PostMotionDriver): at
// Awake it puts the post-processing stack on the main camera with a profile of its own whose only
// enabled model is motion blur with shutter angle 0 and frame blending 0.5, so the moving square
// leaves a fading trail of its last frames.
#include "Testing/PlayerScripts/PostMotionDriverScript.h"

#include <cstdio>

#include "GameScripts/Effects/Post/PostProcessingBehaviour.h"
#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PlayerTests
{
    namespace
    {
        namespace ve = VeltoEngine;
        constexpr float kFrameBlending = 0.5f;

        class PostMotionDriver : public ve::MonoBehaviour
        {
        };

        void PostMotionDriverAwake(PostMotionDriver*)
        {
            ve::Camera* camera = ve::Camera_get_main();
            if (camera == nullptr)
            {
                ve::Debug_LogError(managed::StringNew("PostMotionDriver: no main camera"));
                return;
            }
            PostProcessing::PostProcessingProfile* profile = PostProcessing::NewPostProcessingProfile();
            PostProcessing::MotionBlurModel* motionBlur = profile->motionBlur;
            motionBlur->m_Settings.shutterAngle = 0.0f;
            motionBlur->m_Settings.frameBlending = kFrameBlending;
            PostProcessing::PostProcessingModel_set_enabled(motionBlur, true);
            auto* stack = ve::GameObject_AddComponent<PostProcessing::PostProcessingBehaviour>(ve::Component_get_gameObject(camera));
            if (stack == nullptr)
            {
                ve::Debug_LogError(managed::StringNew("PostMotionDriver: the stack could not be added"));
                return;
            }
            stack->profile = profile;
            char line[96];
            std::snprintf(line, sizeof(line), "%s%.1f", kPostMotionDriverPrefix, double(kFrameBlending));
            ve::Debug_Log(managed::StringNew(line));
        }
    }

    void DeclarePostMotionDriverScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<PostMotionDriver>(image, "PlayerTests", "PostMotionDriver", ClassOf<VeltoEngine::MonoBehaviour>());
        script.InstanceMethod<&PostMotionDriverAwake>("Awake", kMethodPrivate);
    }
}
