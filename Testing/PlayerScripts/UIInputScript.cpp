// PlayerTests.UIInputScript: types into the UI sample's "Input Field" as a user would, through SDL's
// event queue (the shell takes the events in before the next frame and hands text and keys to its
// keyboard): at the fourth Update a left press over the field's centre, at the fifth its release, at
// the sixth the text input "Velto", at the eighth a key press and release of Return. Each push is
// logged as "UIInputScript: <what>". Without a field it logs "UIInputScript: no \"Input Field\" in
// the scene" and quits; otherwise the run ends by its frame limit.
#include "Testing/PlayerScripts/UIInputScript.h"

#include <SDL2/SDL.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PlayerTests
{
    namespace
    {
        constexpr const char* kFieldName = "Input Field";
        constexpr const char* kTyped = "Velto";

        void InputLog(const std::string& message) { VeltoEngine::Debug_Log(managed::StringNew(message.c_str())); }

        class UIInputScript : public VeltoEngine::MonoBehaviour
        {
        public:
            int32_t m_Updates;
        };

        // Screen pixels per window point: the window's content scale, 1 without a window.
        float InputPixelsPerPoint()
        {
            for (uint32_t id = 1; id < 8; ++id)
                if (SDL_Window* window = SDL_GetWindowFromID(id))
                {
                    int width = 0, height = 0;
                    SDL_GetWindowSize(window, &width, &height);
                    if (width > 0)
                        return float(VeltoEngine::Screen_get_width()) / float(width);
                }
            return 1.0f;
        }

        void PushInputEvent(SDL_Event& event, const std::string& what)
        {
            InputLog("UIInputScript: " + what);
            if (SDL_PushEvent(&event) != 1)
                InputLog(std::string("UIInputScript: cannot push an event: ") + SDL_GetError());
        }

        void PushInputButton(uint32_t type, float pixelX, float pixelY)
        {
            const float scale = InputPixelsPerPoint();
            SDL_Event event{};
            event.type = type;
            event.button.button = SDL_BUTTON_LEFT;
            event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.button.clicks = 1;
            event.button.x = int(std::lround(pixelX / scale));
            event.button.y = int(std::lround((float(VeltoEngine::Screen_get_height()) - pixelY) / scale));
            char line[128];
            std::snprintf(line, sizeof line, "%s at (%g, %g)", type == SDL_MOUSEBUTTONDOWN ? "press" : "release", double(pixelX), double(pixelY));
            PushInputEvent(event, line);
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

        // The centre of the field's rect in screen pixels (its world corners on an overlay canvas).
        bool FieldCentre(float& x, float& y)
        {
            using namespace VeltoEngine;
            GameObject* field = GameObject_Find(managed::StringNew(kFieldName));
            auto* rect = field != nullptr ? CastAs<RectTransform>(GameObject_get_transform(field)) : nullptr;
            if (rect == nullptr)
                return false;
            managed::Array* corners = managed::ArrayNew(managed::ClassOf<Vector3>(), 4);
            RectTransform_GetWorldCorners(rect, corners);
            const auto* points = static_cast<const Vector3*>(managed::ArrayElementAddress(corners, sizeof(Vector3), 0));
            x = (points[0].x + points[2].x) * 0.5f;
            y = (points[0].y + points[2].y) * 0.5f;
            return true;
        }

        void InputUpdate(UIInputScript* self)
        {
            const int32_t update = ++self->m_Updates;
            float x = 0, y = 0;
            switch (update)
            {
                case 4:
                case 5:
                    if (!FieldCentre(x, y))
                    {
                        InputLog(std::string("UIInputScript: no \"") + kFieldName + "\" in the scene");
                        VeltoEngine::Application_Quit();
                        return;
                    }
                    PushInputButton(update == 4 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP, x, y);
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
