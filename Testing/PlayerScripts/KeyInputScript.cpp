// PlayerTests.KeyScript: drives the keyboard and the mouse as a user would, through SDL's event queue
// (the shell takes the events in before the next frame), and logs in every step what scripts read.
// The player's start runs its first frames back to back, without taking input between them, so the
// steps begin at the fifth Update:
//   step 1 pushes "w" down; 4 pushes "w" up; 5 pushes space down and up (one frame); 6 pushes the
//   right mouse button down, 7 up; 8 pushes a left click (down and up) at (100, 50) in window points;
//   9 pushes the typed text "hé"; 11 quits.
// Each line: "KeyScript: step <n> w=<s> space=<s> mouse0=<s> mouse1=<s> anyKey=<0|1> text=\"<t>\"",
// where <s> lists "down", "up", "held" (GetKeyDown, GetKeyUp, GetKey; GetMouseButton* for the
// buttons) or is "-"; anyKey is whether any key code 1 to 669 is held or went down (as Input.anyKey
// is), and the text is the input manager's typed text of the frame.
#include "Testing/PlayerScripts/KeyInputScript.h"

#include <SDL2/SDL.h>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/InputApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Input/InputManager.h"

namespace PlayerTests
{
    namespace
    {
        void KeyLog(const std::string& message) { VeltoEngine::Debug_Log(managed::StringNew(message.c_str())); }

        class KeyScript : public VeltoEngine::MonoBehaviour
        {
        public:
            int32_t m_Updates;
        };

        void Push(SDL_Event& event)
        {
            if (SDL_PushEvent(&event) != 1)
                KeyLog(std::string("KeyScript: cannot push an event: ") + SDL_GetError());
        }

        void PushKey(uint32_t type, SDL_Keycode key)
        {
            SDL_Event event{};
            event.type = type;
            event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.sym = key;
            Push(event);
        }

        void PushButton(uint32_t type, uint8_t button)
        {
            SDL_Event event{};
            event.type = type;
            event.button.button = button;
            event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.button.clicks = 1;
            event.button.x = 100;
            event.button.y = 50;
            Push(event);
        }

        void PushText(const char* utf8)
        {
            SDL_Event event{};
            event.type = SDL_TEXTINPUT;
            SDL_strlcpy(event.text.text, utf8, sizeof event.text.text);
            Push(event);
        }

        std::string State(bool down, bool up, bool held)
        {
            const std::pair<bool, const char*> parts[] = {{down, "down"}, {up, "up"}, {held, "held"}};
            std::string state;
            for (const auto& [set, word] : parts)
                if (set)
                    state += state.empty() ? word : std::string(" ") + word;
            return state.empty() ? "-" : state;
        }

        std::string KeyState(int32_t code)
        {
            using namespace VeltoEngine;
            return State(Input_GetKeyDown(code), Input_GetKeyUp(code), Input_GetKey(code));
        }

        std::string ButtonState(int32_t button)
        {
            using namespace VeltoEngine;
            return State(Input_GetMouseButtonDown(button), Input_GetMouseButtonUp(button), Input_GetMouseButton(button));
        }

        bool AnyKey()
        {
            for (int32_t code = 1; code < 670; ++code)
                if (VeltoEngine::Input_GetKey(code))
                    return true;
            return false;
        }

        void KeyUpdate(KeyScript* self)
        {
            constexpr int32_t kW = 119;
            constexpr int32_t kSpace = 32;
            constexpr int32_t kFirstStepUpdate = 5;
            const int32_t step = ++self->m_Updates - kFirstStepUpdate + 1;
            if (step < 1)
                return;
            InputManager* input = GetInputManagerPtr();
            char line[256];
            std::snprintf(line, sizeof line, "KeyScript: step %d w=%s space=%s mouse0=%s mouse1=%s anyKey=%d text=\"%s\"", step,
                          KeyState(kW).c_str(), KeyState(kSpace).c_str(), ButtonState(0).c_str(), ButtonState(1).c_str(), AnyKey() ? 1 : 0,
                          input != nullptr ? input->GetInputString().c_str() : "(no input manager)");
            KeyLog(line);
            switch (step)
            {
                case 1: PushKey(SDL_KEYDOWN, SDLK_w); break;
                case 4: PushKey(SDL_KEYUP, SDLK_w); break;
                case 5:
                    PushKey(SDL_KEYDOWN, SDLK_SPACE);
                    PushKey(SDL_KEYUP, SDLK_SPACE);
                    break;
                case 6: PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT); break;
                case 7: PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT); break;
                case 8:
                    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
                    PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
                    break;
                case 9: PushText("h\xC3\xA9"); break;
                case 11:
                    KeyLog("KeyScript: done");
                    VeltoEngine::Application_Quit();
                    break;
                default: break;
            }
        }
    }

    void DeclareKeyInputScripts(managed::Image* image)
    {
        using namespace managed;
        auto keys = DeclareClass<KeyScript>(image, "PlayerTests", "KeyScript", ClassOf<VeltoEngine::MonoBehaviour>());
        keys.Field("m_Updates", &KeyScript::m_Updates, kFieldPrivate);
        keys.InstanceMethod<&KeyUpdate>("Update", kMethodPrivate);
    }
}
