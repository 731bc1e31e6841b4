// PlayerTests.UIControlsScript: works the UI sample's controls as a user would, through SDL's event
// queue (the shell takes the events in before the next frame), one step a frame counted as the
// player's --frames counts them: at frame 4 a left press over the centre of "Button", at frame 5 its
// release; at frame 6 a press over the centre of the slider's "Handle", at frame 7 a move to 75% of
// the slider's track ("Handle Slide Area", as large as the slider) at the same height, at frame 8
// the release there. Each push is logged as "UIControlsScript: <press|move|release> at (x, y)" in
// screen pixels from the bottom left; at the handle's press it logs the track as
// "UIControlsScript: track left L bottom B width W height H" (screen pixels from the bottom left,
// screen W x H). It never quits: the player's --frames ends the run.
#include "Testing/PlayerScripts/UIControlsScript.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Testing/PlayerScripts/PlayerScriptSupport.h"

namespace PlayerTests
{
    namespace
    {
        constexpr const char* kControlsPrefix = "UIControlsScript";

        class UIControlsScript : public VeltoEngine::MonoBehaviour
        {
        public:
            int32_t m_Updates;
        };

        void ControlsLog(const std::string& message) { VeltoEngine::Debug_Log(managed::StringNew(message.c_str())); }

        // The named object's screen rect, logging its absence.
        bool FindLogged(const char* name, ScreenRect& rect)
        {
            if (FindScreenRect(name, rect))
                return true;
            ControlsLog(std::string(kControlsPrefix) + ": no \"" + name + "\" in the scene");
            return false;
        }

        // Every engine frame runs the scripts' Update, the silent start frame too: the n-th Update
        // runs in frame n.
        constexpr int32_t kFirstUpdateFrame = 1;

        void ControlsUpdate(UIControlsScript* self)
        {
            const int32_t frame = kFirstUpdateFrame + self->m_Updates++;
            ScreenRect rect;
            switch (frame)
            {
                case 4:
                case 5:
                    if (FindLogged("Button", rect))
                        PushMouse(kControlsPrefix, frame == 4 ? MouseEvent::Press : MouseEvent::Release, rect.CentreX(), rect.CentreY());
                    break;
                case 6:
                {
                    ScreenRect track;
                    if (!FindLogged("Handle", rect) || !FindLogged("Handle Slide Area", track))
                        break;
                    char line[200];
                    std::snprintf(line, sizeof line, "%s: track left %g bottom %g width %g height %g screen %d x %d", kControlsPrefix, double(track.left),
                                  double(track.bottom), double(track.width), double(track.height), VeltoEngine::Screen_get_width(),
                                  VeltoEngine::Screen_get_height());
                    ControlsLog(line);
                    PushMouse(kControlsPrefix, MouseEvent::Press, rect.CentreX(), rect.CentreY());
                    break;
                }
                case 7:
                case 8:
                    if (FindLogged("Handle Slide Area", rect))
                        PushMouse(kControlsPrefix, frame == 7 ? MouseEvent::Motion : MouseEvent::Release, rect.left + rect.width * 0.75f, rect.CentreY());
                    break;
                default: break;
            }
        }
    }

    void DeclareUIControlsScript(managed::Image* image)
    {
        using namespace managed;
        auto controls = DeclareClass<UIControlsScript>(image, "PlayerTests", "UIControlsScript", ClassOf<VeltoEngine::MonoBehaviour>());
        controls.Field("m_Updates", &UIControlsScript::m_Updates, kFieldPrivate | kFieldNotSerialized);
        controls.InstanceMethod<&ControlsUpdate>("Update", kMethodPrivate);
    }
}
