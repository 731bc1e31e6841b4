// PlayerTests.GUIScript: its OnGUI draws a box and the button "Press" in the skin at fixed rectangles
// (GUIScript.h) and logs "GUIScript: clicked <n>" each time the button reports a click. Its first
// Update logs "GUIScript: screen <width> x <height>", the screen the GUI counts pixels in. Its Update
// clicks the button as a user would, through SDL's event queue: from the fifth Update (the player's
// start runs its first frames back to back) a left press at the button's centre, its release the
// Update after; once the click has shown it quits five Updates later. After 120 Updates without a
// click it logs that it gave up and quits.
#include "Testing/PlayerScripts/GUIScript.h"

#include <cstdint>
#include <string>

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/IMGUIModule/GUI.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Testing/PlayerScripts/PlayerScriptSupport.h"

namespace PlayerTests
{
    namespace
    {
        void GUIScriptLog(const std::string& message) { VeltoEngine::Debug_Log(managed::StringNew(message.c_str())); }

        class GUIScript : public VeltoEngine::MonoBehaviour
        {
        public:
            int32_t m_Updates;
            int32_t m_Step;
            int32_t m_Clicks;
            int32_t m_QuitAt;
        };

        VeltoEngine::Rect GUIScriptRect(const float (&r)[4]) { return VeltoEngine::Rect{r[0], r[1], r[2], r[3]}; }

        void GUIScriptOnGUI(GUIScript* self)
        {
            VeltoEngine::GUI_Box(GUIScriptRect(kGUIScriptBox), managed::StringEmpty());
            if (VeltoEngine::GUI_Button(GUIScriptRect(kGUIScriptButton), managed::StringNew("Press")))
                GUIScriptLog("GUIScript: clicked " + std::to_string(++self->m_Clicks));
        }

        // The button's centre in screen pixels from the bottom left, as PushMouse takes it.
        void GUIScriptPush(MouseEvent kind)
        {
            const float x = kGUIScriptButton[0] + kGUIScriptButton[2] * 0.5f;
            const float y = kGUIScriptButton[1] + kGUIScriptButton[3] * 0.5f;
            PushMouse("GUIScript", kind, x, float(VeltoEngine::Screen_get_height()) - y);
        }

        void GUIScriptUpdate(GUIScript* self)
        {
            constexpr int32_t kFirstStepUpdate = 5;
            constexpr int32_t kGiveUpAfter = 120;
            const int32_t update = ++self->m_Updates;
            // The screen the GUI's pixels are counted in, for the test that finds them in a picture.
            if (update == 1)
                GUIScriptLog("GUIScript: screen " + std::to_string(VeltoEngine::Screen_get_width()) + " x " +
                             std::to_string(VeltoEngine::Screen_get_height()));
            if (update < kFirstStepUpdate)
                return;
            switch (self->m_Step)
            {
                case 0:
                    GUIScriptPush(MouseEvent::Press);
                    ++self->m_Step;
                    break;
                case 1:
                    GUIScriptPush(MouseEvent::Release);
                    ++self->m_Step;
                    break;
                case 2:
                    if (self->m_Clicks > 0)
                    {
                        self->m_QuitAt = update + 5;
                        ++self->m_Step;
                    }
                    break;
                case 3:
                    if (update >= self->m_QuitAt)
                    {
                        GUIScriptLog("GUIScript: done");
                        VeltoEngine::Application_Quit();
                        ++self->m_Step;
                    }
                    break;
                default: break;
            }
            if (update == kGiveUpAfter && self->m_Step <= 2)
            {
                GUIScriptLog("GUIScript: gave up at step " + std::to_string(self->m_Step));
                VeltoEngine::Application_Quit();
            }
        }
    }

    void DeclareGUIScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<GUIScript>(image, "PlayerTests", "GUIScript", ClassOf<VeltoEngine::MonoBehaviour>());
        script.Field("m_Updates", &GUIScript::m_Updates, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Step", &GUIScript::m_Step, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Clicks", &GUIScript::m_Clicks, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_QuitAt", &GUIScript::m_QuitAt, kFieldPrivate | kFieldNotSerialized);
        script.InstanceMethod<&GUIScriptOnGUI>("OnGUI", kMethodPrivate);
        script.InstanceMethod<&GUIScriptUpdate>("Update", kMethodPrivate);
    }
}
