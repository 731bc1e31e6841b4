// PlayerTests.LegacyAnimationScript: on "Slider" of the legacy animation bundle. Its Start plays the
// Animation's default clip and logs "LegacyAnimationScript: Play True" (or False), the number of
// states it enumerates ("LegacyAnimationScript: states N") and where the clip's two ends land on the
// screen ("LegacyAnimationScript: left at X,Y" for (-1, 0, 0), "right at X,Y" for (1, 0, 0), through
// Camera.main.WorldToScreenPoint); it then holds "SlideRight" at its start (speed 0), so that the
// first frames show the slider at (-1, 0, 0) however long the machine takes for them. Its fifth
// Update sets "SlideRight" to time 0.4 and speed 50, so that the next frames pass the clip's event
// and clamp at its end. OnSlideEvent(string) logs
// "LegacyAnimationScript: OnSlideEvent(<text>)".
#include "Testing/PlayerScripts/LegacyAnimationScript.h"

#include <cmath>
#include <string>

#include "ManagedApi/AnimationModule/AnimationModule.h"
#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PlayerTests
{
    namespace
    {
        using namespace VeltoEngine;

        class LegacyAnimationScript : public VeltoEngine::MonoBehaviour
        {
        public:
            int32_t updates;
        };

        void LogSlider(const std::string& text) { Debug_Log(managed::StringNew(("LegacyAnimationScript: " + text).c_str())); }

        void LogScreenPoint(const char* name, Vector3 world)
        {
            Camera* camera = Camera_get_main();
            if (camera == nullptr)
                return;
            const Vector3 screen = Camera_WorldToScreenPoint(camera, world);
            LogSlider(std::string(name) + " at " + std::to_string(int(std::lround(screen.x))) + "," + std::to_string(int(std::lround(screen.y))));
        }

        void Start(LegacyAnimationScript* self)
        {
            Animation* animation = Component_GetComponent<Animation>(self);
            if (animation == nullptr)
            {
                Debug_LogError(managed::StringNew("LegacyAnimationScript: no Animation"));
                return;
            }
            LogSlider(std::string("Play ") + (Animation_Play(animation) ? "True" : "False"));
            AnimationStateEnumerator* states = Animation_GetEnumerator(animation);
            int count = 0;
            while (AnimationStateEnumerator_MoveNext(states))
                if (AnimationStateEnumerator_get_Current(states) != nullptr)
                    ++count;
            LogSlider("states " + std::to_string(count));
            LogScreenPoint("left", Vector3{-1.0f, 0.0f, 0.0f});
            LogScreenPoint("right", Vector3{1.0f, 0.0f, 0.0f});
            if (AnimationState* state = Animation_get_Item(animation, managed::StringNew("SlideRight")))
                AnimationState_set_speed(state, 0.0f);
        }

        void Update(LegacyAnimationScript* self)
        {
            if (++self->updates != 5)
                return;
            Animation* animation = Component_GetComponent<Animation>(self);
            AnimationState* state = animation != nullptr ? Animation_get_Item(animation, managed::StringNew("SlideRight")) : nullptr;
            if (state == nullptr)
            {
                Debug_LogError(managed::StringNew("LegacyAnimationScript: no SlideRight state"));
                return;
            }
            AnimationState_set_time(state, 0.4f);
            AnimationState_set_speed(state, 50.0f);
        }

        void OnSlideEvent(LegacyAnimationScript*, managed::String* text)
        {
            char* utf8 = managed::StringToUtf8(text);
            LogSlider(std::string("OnSlideEvent(") + utf8 + ")");
            managed::FreeText(utf8);
        }
    }

    void DeclareLegacyAnimationScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<LegacyAnimationScript>(image, "PlayerTests", "LegacyAnimationScript", ClassOf<VeltoEngine::MonoBehaviour>());
        script.Field("updates", &LegacyAnimationScript::updates, kFieldPrivate);
        script.InstanceMethod<&Start>("Start", kMethodPrivate);
        script.InstanceMethod<&Update>("Update", kMethodPrivate);
        script.InstanceMethod<&OnSlideEvent>("OnSlideEvent", kMethodPrivate);
    }
}
