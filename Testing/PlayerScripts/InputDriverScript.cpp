// PlayerTests.InputDriverScript: on the game bundle's "Driver" root (--driver InputDriverScript),
// plays a fixed timeline of SDL events through the shell's input and logs what the game's input hub
// raises. Once the hub has a scheme it subscribes to the scheme's twelve events (again whenever a
// refresh replaced the scheme: "InputDriver: subscribed to <class>", and the timeline starts again) and
// logs each raise:
// "InputDriver: horizontal <v>", "InputDriver: vertical <v>", "InputDriver: primary press", …,
// "InputDriver: item slot <n>", "InputDriver: swipe left|right|up", "InputDriver: pause".
// Frames count from the first subscription:
//   desktop schemes (the hub's mode 3): frame 5 RightArrow down, frame 15 up (held ten frames);
//     then one tap (down and up in one frame) every other frame: LeftControl, Z, X, C, P, 1;
//   touch schemes: three left-button drags from the screen's centre (press, move, release two frames
//     apart): 300 points to the right, up by a quarter of the screen's height, down by as much.
// Then "InputDriver: done" and it quits; without a hub after 600 updates it logs that and quits.
#include "Testing/PlayerScripts/InputDriverScript.h"

#include <SDL2/SDL.h>
#include <cstdint>
#include <cstdio>
#include <string>

#include "GameScripts/Play/Input/InputHub.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Testing/PlayerScripts/PlayerScriptSupport.h"

namespace PlayerTests
{
    namespace
    {
        void DriverLog(const std::string& message) { VeltoEngine::Debug_Log(managed::StringNew(message.c_str())); }

        const char* const kDriverEventNames[] = {"horizontal", "vertical", "primary press", "primary release", "secondary press",
                                                 "secondary release", "tertiary press", "item slot 1", "item slot 2", "item slot 3",
                                                 "swipe left", "swipe right", "swipe up", "pause"};

        class InputDriverScript : public VeltoEngine::MonoBehaviour
        {
        public:
            ControlScheme* m_Subscribed;
            int32_t m_Updates;
            int32_t m_Frames;
        };

        // One listener: logs its event's name (with the value of an axis).
        class InputDriverListener : public managed::Object
        {
        public:
            int32_t tag;
        };
        void ListenerOnAxis(InputDriverListener* self, float value)
        {
            char line[96];
            std::snprintf(line, sizeof line, "InputDriver: %s %g", kDriverEventNames[self->tag], double(value));
            DriverLog(line);
        }
        void ListenerOnEvent(InputDriverListener* self) { DriverLog(std::string("InputDriver: ") + kDriverEventNames[self->tag]); }

        InputDriverListener* NewListener(int32_t tag)
        {
            auto* listener = static_cast<InputDriverListener*>(managed::ObjectNew(managed::ClassOf<InputDriverListener>()));
            listener->tag = tag;
            return listener;
        }
        void ListenAxis(AxisEvent* event, int32_t tag)
        {
            managed::Class* single = managed::GetCoreClass("System", "Single");
            managed::Class* action = managed::ClassInflate(VeltoEngine::Events::VeltoAction1Definition(), &single, 1);
            managed::Method* method = managed::ClassGetMethodFromName(managed::ClassOf<InputDriverListener>(), "OnAxis", 1);
            VeltoEngine::Events::VeltoEvent1_AddListener(event, managed::DelegateNew(action, NewListener(tag), method));
        }
        void Listen(VeltoEngine::Events::VeltoEvent* event, int32_t tag)
        {
            managed::Method* method = managed::ClassGetMethodFromName(managed::ClassOf<InputDriverListener>(), "OnEvent", 0);
            VeltoEngine::Events::VeltoEvent_AddListener(event, managed::DelegateNew(VeltoEngine::Events::VeltoActionClass(), NewListener(tag), method));
        }

        void Subscribe(ControlScheme* scheme)
        {
            ListenAxis(ControlScheme_GetHorizontalAxisEvent(scheme), 0);
            ListenAxis(ControlScheme_GetVerticalAxisEvent(scheme), 1);
            Listen(ControlScheme_GetPrimaryPressEvent(scheme), 2);
            Listen(ControlScheme_GetPrimaryReleaseEvent(scheme), 3);
            Listen(ControlScheme_GetSecondaryPressEvent(scheme), 4);
            Listen(ControlScheme_GetSecondaryReleaseEvent(scheme), 5);
            Listen(ControlScheme_GetTertiaryPressEvent(scheme), 6);
            for (int32_t slot = 0; slot < GameInput::kItemSlotCount; ++slot)
                Listen(ControlScheme_GetItemEvent(scheme, slot), 7 + slot);
            Listen(ControlScheme_GetSwipeLeftEvent(scheme), 10);
            Listen(ControlScheme_GetSwipeRightEvent(scheme), 11);
            Listen(ControlScheme_GetSwipeUpEvent(scheme), 12);
            Listen(ControlScheme_GetPauseEvent(scheme), 13);
            DriverLog(std::string("InputDriver: subscribed to ") + managed::ClassGetName(managed::ObjectGetClass(scheme)));
        }

        void DriverPushKey(uint32_t type, SDL_Keycode key)
        {
            SDL_Event event{};
            event.type = type;
            event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.sym = key;
            if (SDL_PushEvent(&event) != 1)
                DriverLog(std::string("InputDriver: cannot push an event: ") + SDL_GetError());
        }
        void DriverTap(SDL_Keycode key)
        {
            DriverPushKey(SDL_KEYDOWN, key);
            DriverPushKey(SDL_KEYUP, key);
        }

        // The desktop timeline; true once it is over.
        bool KeyboardStep(int32_t frame)
        {
            const SDL_Keycode taps[] = {SDLK_LCTRL, SDLK_z, SDLK_x, SDLK_c, SDLK_p, SDLK_1};
            if (frame == 5)
                DriverPushKey(SDL_KEYDOWN, SDLK_RIGHT);
            else if (frame == 15)
                DriverPushKey(SDL_KEYUP, SDLK_RIGHT);
            for (int32_t i = 0; i < int32_t(sizeof taps / sizeof taps[0]); ++i)
                if (frame == 18 + 2 * i)
                    DriverTap(taps[i]);
            return frame >= 34;
        }

        // The touch timeline: three drags from the centre; true once it is over.
        bool DragStep(int32_t frame)
        {
            const float width = float(VeltoEngine::Screen_get_width());
            const float height = float(VeltoEngine::Screen_get_height());
            const float x = width / 2, y = height / 2;
            struct Drag
            {
                float dx, dy;
            };
            const Drag drags[] = {{300.0f, 0.0f}, {0.0f, height / 4}, {0.0f, -height / 4}};
            for (int32_t i = 0; i < 3; ++i)
            {
                const int32_t start = 5 + 8 * i;
                if (frame == start)
                    PushMouse("InputDriver", MouseEvent::Press, x, y);
                else if (frame == start + 2)
                    PushMouse("InputDriver", MouseEvent::Motion, x + drags[i].dx, y + drags[i].dy);
                else if (frame == start + 4)
                    PushMouse("InputDriver", MouseEvent::Release, x + drags[i].dx, y + drags[i].dy);
            }
            return frame >= 5 + 8 * 3 + 4;
        }

        void DriverUpdate(InputDriverScript* self)
        {
            ++self->m_Updates;
            InputHub* hub = InputHub::GetInstance();
            if (!VeltoEngine::Object_op_Implicit(hub) || hub->scheme == nullptr)
            {
                if (self->m_Updates == 600)
                {
                    DriverLog("InputDriver: no input hub");
                    VeltoEngine::Application_Quit();
                }
                return;
            }
            if (hub->scheme != self->m_Subscribed)
            {
                // A refresh (a run's start) replaced the scheme: subscribe again and play the timeline
                // from its start on the new scheme, first letting go of what the last one held.
                if (self->m_Subscribed != nullptr)
                {
                    if (hub->mode == int32_t(ControlMode::Mouse))
                        DriverPushKey(SDL_KEYUP, SDLK_RIGHT);
                    else
                        PushMouse("InputDriver", MouseEvent::Release, float(VeltoEngine::Screen_get_width()) / 2,
                                  float(VeltoEngine::Screen_get_height()) / 2);
                }
                Subscribe(hub->scheme);
                self->m_Subscribed = hub->scheme;
                self->m_Frames = 0;
            }
            const int32_t frame = ++self->m_Frames;
            const bool over = hub->mode == int32_t(ControlMode::Mouse) ? KeyboardStep(frame) : DragStep(frame);
            if (over)
            {
                DriverLog("InputDriver: done");
                VeltoEngine::Application_Quit();
                self->m_Frames = -1000000;  // nothing more while the player stops
            }
        }
    }

    void DeclareInputDriverScripts(managed::Image* image)
    {
        using namespace managed;
        auto listener = DeclareClass<InputDriverListener>(image, "PlayerTests", "InputDriverListener", nullptr, kClassPublic);
        listener.Field("tag", &InputDriverListener::tag);
        listener.InstanceMethod<&ListenerOnAxis>("OnAxis");
        listener.InstanceMethod<&ListenerOnEvent>("OnEvent");
        auto driver = DeclareClass<InputDriverScript>(image, "PlayerTests", "InputDriverScript", ClassOf<VeltoEngine::MonoBehaviour>());
        driver.FieldOf("m_Subscribed", &InputDriverScript::m_Subscribed, TypeRef{GetCoreClass("System", "Object")}, kFieldPrivate | kFieldNotSerialized);
        driver.Field("m_Updates", &InputDriverScript::m_Updates, kFieldPrivate);
        driver.Field("m_Frames", &InputDriverScript::m_Frames, kFieldPrivate);
        driver.InstanceMethod<&DriverUpdate>("Update", kMethodPrivate);
    }
}
