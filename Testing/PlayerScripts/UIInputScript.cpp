// PlayerTests.UIInputScript: types into the UI sample's "Input Field" as a user would, through SDL's
// event queue (the shell takes the events in before the next frame and hands text and keys to its
// keyboard): at the fourth Update a left press over the field's centre, at the fifth its release, at
// the sixth the text input "Velto", at the eighth a key press and release of Return. Each push is
// logged as "UIInputScript: <what>". Without a field it logs "UIInputScript: no \"Input Field\" in
// the scene" and quits; otherwise the run ends by its frame limit.
#include "Testing/PlayerScripts/UIInputScript.h"

#include "Testing/PlayerScripts/PlayerScriptSupport.h"

#include <SDL2/SDL.h>
#include <cstdint>
#include <cstdio>
#include <string>

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PlayerTests
{
    namespace
    {
        constexpr const char* kFieldName = "Input Field";
        constexpr const char* kTyped = "Velto";
        constexpr const char* kInputPrefix = "UIInputScript";

        void InputLog(const std::string& message) { VeltoEngine::Debug_Log(managed::StringNew(message.c_str())); }

        class UIInputScript : public VeltoEngine::MonoBehaviour
        {
        public:
            int32_t m_Updates;
        };

        void PushInputEvent(SDL_Event& event, const std::string& what)
        {
            InputLog(std::string(kInputPrefix) + ": " + what);
            if (SDL_PushEvent(&event) != 1)
                InputLog(std::string(kInputPrefix) + ": cannot push an event: " + SDL_GetError());
        }

        void PushInputText(const char* text)
        {
            SDL_Event event{};
            event.type = SDL_TEXTINPUT;
            std::snprintf(event.text.text, sizeof event.text.text, "%s", text);
            PushInputEvent(event, std::string("text ") + text);
        }

        void PushInputReturn(uint32_t type)
        {
            SDL_Event event{};
            event.type = type;
            event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.sym = SDLK_RETURN;
            event.key.keysym.scancode = SDL_SCANCODE_RETURN;
            PushInputEvent(event, type == SDL_KEYDOWN ? "Return down" : "Return up");
        }

        void InputUpdate(UIInputScript* self)
        {
            const int32_t update = ++self->m_Updates;
            ScreenRect field;
            switch (update)
            {
                case 4:
                case 5:
                    if (!FindScreenRect(kFieldName, field))
                    {
                        InputLog(std::string(kInputPrefix) + ": no \"" + kFieldName + "\" in the scene");
                        VeltoEngine::Application_Quit();
                        return;
                    }
                    PushMouse(kInputPrefix, update == 4 ? MouseEvent::Press : MouseEvent::Release, field.CentreX(), field.CentreY());
                    break;
                case 6: PushInputText(kTyped); break;
                case 8:
                    PushInputReturn(SDL_KEYDOWN);
                    PushInputReturn(SDL_KEYUP);
                    break;
                default: break;
            }
        }
    }

    void DeclareUIInputScript(managed::Image* image)
    {
        using namespace managed;
        auto input = DeclareClass<UIInputScript>(image, "PlayerTests", "UIInputScript", ClassOf<VeltoEngine::MonoBehaviour>());
        input.Field("m_Updates", &UIInputScript::m_Updates, kFieldPrivate | kFieldNotSerialized);
        input.InstanceMethod<&InputUpdate>("Update", kMethodPrivate);
    }
}
