// PlayerTests.UIClickScript: clicks the UI sample's "Image" as a user would, through SDL's event
// queue (the shell takes the events in before the next frame), one step a frame: a left press over
// the image's centre, its release, then, once the image's two lines ("SampleImage: pressed" and
// "SampleImage: click at ...") have shown in the log, a press and a release over empty space; five
// frames later it logs "UIClickScript: done" and quits. After 120 updates without getting there it
// logs that it gave up and quits. Each push is logged as "UIClickScript: <press|release> at (x, y)"
// in screen pixels from the bottom left. The player's start runs its first frames back to back,
// without taking input between them, so the steps begin at the fifth Update.
#include "Testing/PlayerScripts/UIClickScript.h"

#include <SDL2/SDL.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "Testing/PlayerScripts/PlayerScriptSupport.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PlayerTests
{
    namespace
    {
        void ClickLog(const std::string& message) { VeltoEngine::Debug_Log(managed::StringNew(message.c_str())); }

        class UIClickScript : public VeltoEngine::MonoBehaviour
        {
        public:
            int32_t m_Updates;
            int32_t m_Step;
            int32_t m_QuitAt;
        };

        managed::Class* g_ClickClass = nullptr;
        bool g_Pressed = false;
        bool g_Clicked = false;

        // Application.logMessageReceived: watches for the image's two lines.
        void OnLogMessage(managed::String* condition, managed::String*, int32_t)
        {
            char* text = managed::StringToUtf8(condition);
            if (std::strncmp(text, "SampleImage: pressed", 20) == 0)
                g_Pressed = true;
            if (std::strncmp(text, "SampleImage: click at", 21) == 0)
                g_Clicked = true;
            managed::FreeText(text);
        }

        void PushButton(uint32_t type, float pixelX, float pixelY)
        {
            PushMouse("UIClickScript", type == SDL_MOUSEBUTTONDOWN ? MouseEvent::Press : MouseEvent::Release, pixelX, pixelY);
        }

        // The centre of the "Image" object's rect in screen pixels; false when there is no such object.
        bool ImageCentre(float& x, float& y)
        {
            ScreenRect rect;
            if (!FindScreenRect("Image", rect))
                return false;
            x = rect.CentreX();
            y = rect.CentreY();
            return true;
        }

        void ClickAwake(UIClickScript*)
        {
            g_Pressed = g_Clicked = false;
            VeltoEngine::Application_add_logMessageReceived(managed::DelegateNew(VeltoEngine::Application_LogCallbackClass(), nullptr,
                                                                                 managed::ClassGetMethodFromName(g_ClickClass, "OnLogMessage", 3)));
        }

        void ClickUpdate(UIClickScript* self)
        {
            constexpr int32_t kFirstStepUpdate = 5;
            constexpr int32_t kGiveUpAfter = 120;
            const int32_t update = ++self->m_Updates;
            if (update < kFirstStepUpdate)
                return;
            float x = 0, y = 0;
            switch (self->m_Step)
            {
                case 0:
                    if (!ImageCentre(x, y))
                    {
                        ClickLog("UIClickScript: no \"Image\" in the scene");
                        self->m_Step = 99;
                        VeltoEngine::Application_Quit();
                        return;
                    }
                    PushButton(SDL_MOUSEBUTTONDOWN, x, y);
                    ++self->m_Step;
                    break;
                case 1:
                    (void)ImageCentre(x, y);
                    PushButton(SDL_MOUSEBUTTONUP, x, y);
                    ++self->m_Step;
                    break;
                case 2:
                    if (g_Pressed && g_Clicked)
                    {
                        // Empty space: the top right corner, away from the image.
                        PushButton(SDL_MOUSEBUTTONDOWN, float(VeltoEngine::Screen_get_width()) - 20.0f, float(VeltoEngine::Screen_get_height()) - 20.0f);
                        ++self->m_Step;
                    }
                    break;
                case 3:
                    PushButton(SDL_MOUSEBUTTONUP, float(VeltoEngine::Screen_get_width()) - 20.0f, float(VeltoEngine::Screen_get_height()) - 20.0f);
                    self->m_QuitAt = update + 5;
                    ++self->m_Step;
                    break;
                case 4:
                    if (update >= self->m_QuitAt)
                    {
                        ClickLog("UIClickScript: done");
                        VeltoEngine::Application_Quit();
                        ++self->m_Step;
                    }
                    break;
                default: break;
            }
            if (update == kGiveUpAfter && self->m_Step <= 4)
            {
                ClickLog("UIClickScript: gave up at step " + std::to_string(self->m_Step) + (g_Pressed ? " (pressed seen)" : "") +
                         (g_Clicked ? " (click seen)" : ""));
                VeltoEngine::Application_Quit();
            }
        }
    }

    void DeclareUIClickScript(managed::Image* image)
    {
        using namespace managed;
        auto click = DeclareClass<UIClickScript>(image, "PlayerTests", "UIClickScript", ClassOf<VeltoEngine::MonoBehaviour>());
        g_ClickClass = click.Get();
        click.Field("m_Updates", &UIClickScript::m_Updates, kFieldPrivate | kFieldNotSerialized);
        click.Field("m_Step", &UIClickScript::m_Step, kFieldPrivate | kFieldNotSerialized);
        click.Field("m_QuitAt", &UIClickScript::m_QuitAt, kFieldPrivate | kFieldNotSerialized);
        click.Method<&OnLogMessage>("OnLogMessage", kMethodPrivate).Param(2, ClassFromName(ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "LogType"));
        click.InstanceMethod<&ClickAwake>("Awake", kMethodPrivate);
        click.InstanceMethod<&ClickUpdate>("Update", kMethodPrivate);
    }
}
