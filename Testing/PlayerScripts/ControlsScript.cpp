// The controls bundle's two test scripts:
//   PlayerTests.ControlsScript (on "Driver", --driver): drags the "Joystick" as a user would, through
//     SDL's event queue, one step a frame counted as the player's --frames counts them: at frame 5 a
//     left press over the joystick's centre, at frames 6 and 7 moves 150 and 151 pixels to the right
//     of it at the same height, at frame 12 the release there; at frame 16 it logs
//     "ControlsScript: done" and quits. Each push is logged as "ControlsScript: <press|move|release>
//     at (x, y)" in screen pixels from the bottom left.
//   PlayerTests.ControlsCubeScript (on "Cube"): at Start switches the virtual input to the touch
//     backend and shows the controls (the root hid them when it was enabled: shown now, they register
//     their axes with the touch backend); each frame moves the cube by the virtual axes "Horizontal"
//     and "Vertical" at 2 units a second, and whenever either axis changes logs
//     "ControlsCubeScript: horizontal <h> vertical <v> cube x <x>" with the cube's x before the move.
#include "Testing/PlayerScripts/ControlsScript.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "GameScripts/StandardAssets/TouchControls.h"
#include "GameScripts/StandardAssets/VirtualInput.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Testing/PlayerScripts/PlayerScriptSupport.h"

namespace PlayerTests
{
    namespace
    {
        constexpr const char* kJoystickPrefix = "ControlsScript";
        constexpr float kJoystickDragPixels = 150.0f;
        constexpr float kCubeSpeed = 2.0f;

        void ControlsScriptLog(const std::string& message) { VeltoEngine::Debug_Log(managed::StringNew(message.c_str())); }

        class ControlsScript : public VeltoEngine::MonoBehaviour
        {
        public:
            int32_t m_Updates;
            float m_PressX;
            float m_PressY;
        };

        class ControlsCubeScript : public VeltoEngine::MonoBehaviour
        {
        public:
            float m_LastHorizontal;
            float m_LastVertical;
        };

        // Every engine frame runs the scripts' Update, the silent start frame too: the n-th Update
        // runs in frame n.
        void JoystickDriverUpdate(ControlsScript* self)
        {
            const int32_t frame = 1 + self->m_Updates++;
            switch (frame)
            {
                case 5:
                {
                    ScreenRect rect;
                    if (!FindScreenRect("Joystick", rect))
                    {
                        ControlsScriptLog(std::string(kJoystickPrefix) + ": no \"Joystick\" in the scene");
                        VeltoEngine::Application_Quit();
                        return;
                    }
                    self->m_PressX = rect.CentreX();
                    self->m_PressY = rect.CentreY();
                    PushMouse(kJoystickPrefix, MouseEvent::Press, self->m_PressX, self->m_PressY);
                    break;
                }
                case 6:
                case 7:
                    PushMouse(kJoystickPrefix, MouseEvent::Motion, self->m_PressX + kJoystickDragPixels + float(frame - 6), self->m_PressY);
                    break;
                case 12: PushMouse(kJoystickPrefix, MouseEvent::Release, self->m_PressX + kJoystickDragPixels + 1.0f, self->m_PressY); break;
                case 16:
                    ControlsScriptLog(std::string(kJoystickPrefix) + ": done");
                    VeltoEngine::Application_Quit();
                    break;
                default: break;
            }
        }

        void CubeStart(ControlsCubeScript* self)
        {
            VirtualInputManager_SwitchInputMethod(InputMethod::TouchInput);
            TouchControlsRoot* root = VeltoEngine::Object_FindObjectOfType<TouchControlsRoot>();
            if (!VeltoEngine::Object_op_Implicit(root))
            {
                ControlsScriptLog("ControlsCubeScript: no controls in the scene");
                return;
            }
            TouchControlsRoot_EnableControls(root, true);
            self->m_LastHorizontal = self->m_LastVertical = 0.0f;
            ControlsScriptLog("ControlsCubeScript: controls shown");
        }

        void CubeUpdate(ControlsCubeScript* self)
        {
            const float h = VirtualInputManager_GetAxis(managed::StringNew(StandardAssets::kHorizontalAxisName));
            const float v = VirtualInputManager_GetAxis(managed::StringNew(StandardAssets::kVerticalAxisName));
            VeltoEngine::Transform* cube = VeltoEngine::Component_get_transform(self);
            if (h != self->m_LastHorizontal || v != self->m_LastVertical)
            {
                char line[160];
                std::snprintf(line, sizeof line, "ControlsCubeScript: horizontal %.2f vertical %.2f cube x %.3f", double(h), double(v),
                              double(VeltoEngine::Transform_get_position(cube).x));
                ControlsScriptLog(line);
                self->m_LastHorizontal = h;
                self->m_LastVertical = v;
            }
            const float step = kCubeSpeed * VeltoEngine::Time_get_deltaTime();
            VeltoEngine::Transform_Translate(cube, VeltoEngine::Vector3{h * step, v * step, 0.0f});
        }
    }

    void DeclareControlsScripts(managed::Image* image)
    {
        using namespace managed;
        constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
        auto driver = DeclareClass<ControlsScript>(image, "PlayerTests", "ControlsScript", ClassOf<VeltoEngine::MonoBehaviour>());
        driver.Field("m_Updates", &ControlsScript::m_Updates, kState);
        driver.Field("m_PressX", &ControlsScript::m_PressX, kState);
        driver.Field("m_PressY", &ControlsScript::m_PressY, kState);
        driver.InstanceMethod<&JoystickDriverUpdate>("Update", kMethodPrivate);

        auto cube = DeclareClass<ControlsCubeScript>(image, "PlayerTests", "ControlsCubeScript", ClassOf<VeltoEngine::MonoBehaviour>());
        cube.Field("m_LastHorizontal", &ControlsCubeScript::m_LastHorizontal, kState);
        cube.Field("m_LastVertical", &ControlsCubeScript::m_LastVertical, kState);
        cube.InstanceMethod<&CubeStart>("Start", kMethodPrivate);
        cube.InstanceMethod<&CubeUpdate>("Update", kMethodPrivate);
    }
}
