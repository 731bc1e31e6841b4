// PlayerTests.SoundPanelInput, on the game bundle's "Driver" of the "LogViewerTest" play-test scene
// (--driver SoundPanelInput): a person's mouse on the sound test panel and nothing more. It keeps its
// game object across loads and pushes SDL mouse events; it calls nothing of the game.
//   - Frame 20: a click on the log viewer test's "SoundTest" button (its immediate-mode button, the
//     third of the column in the screen's middle), which loads the "SoundTest" scene.
//   - Once the panel's sliders are on the screen: a press at the left end of "MusicVolumeSlider"
//     (the music silent); then, as VELTO_SOUND_PANEL_HANDS says, nothing more ("tone"), a press at
//     the left end of "EffectsVolumeSlider" ("mute": the effects silent) or at the right end of
//     "EffectsPitchSlider" ("pitch": the effects at twice their pitch); then a click on
//     "PlayTestClip" (none for "listen").
//   - From the click on, at least 90 frames and three seconds of the clock (the sound output
//     runs on the clock, not on the frames), then "SoundPanelInput: done" and it quits.
// Each push is logged ("SoundPanelInput: press|release at (x, y)"); after 3000 updates it logs the
// step it stands at and quits.
#include "Testing/PlayerScripts/SoundPanelInputScript.h"

#include <SDL2/SDL.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Testing/PlayerScripts/PlayerScriptSupport.h"

namespace PlayerTests
{
    namespace sound_panel_input
    {
        namespace ve = VeltoEngine;

        constexpr int32_t kGiveUpAfter = 3000;
        constexpr int32_t kSceneButtonFrame = 20;
        constexpr int32_t kHoldFrames = 90;
        constexpr uint32_t kHoldMilliseconds = 3000;

        enum Step : int32_t
        {
            kOpenScene = 0,
            kWaitPanel,
            kMusic,
            kEffects,
            kPlay,
            kHold,
            kDone,
        };

        class SoundPanelInput : public ve::MonoBehaviour
        {
        public:
            int32_t m_Updates;
            int32_t m_Step;
            int32_t m_Since;
            uint32_t m_PlayedAt;
        };

        void Next(SoundPanelInput* self, int32_t step)
        {
            self->m_Step = step;
            self->m_Since = 0;
        }

        // A press on the frame the step began and its release on the next; true once released.
        bool Click(SoundPanelInput* self, float x, float y)
        {
            if (self->m_Since == 1)
                PushMouse("SoundPanelInput", MouseEvent::Press, x, y);
            else if (self->m_Since == 2)
            {
                PushMouse("SoundPanelInput", MouseEvent::Release, x, y);
                return true;
            }
            return false;
        }

        // A click near one end of the named slider's track; false (and a line) when it is not there.
        bool ClickSliderEnd(SoundPanelInput* self, const char* slider, bool right, bool& released)
        {
            ScreenRect rect;
            if (!FindScreenRect(slider, rect))
            {
                ScriptLog(std::string("SoundPanelInput: no ") + slider + " on the screen");
                return false;
            }
            const float x = right ? rect.left + rect.width - 2 : rect.left + 2;
            released = Click(self, x, rect.CentreY());
            return true;
        }

        std::string Hands()
        {
            const char* hands = std::getenv("VELTO_SOUND_PANEL_HANDS");
            return hands != nullptr ? hands : "tone";
        }

        void InputAwake(SoundPanelInput* self) { ve::Object_DontDestroyOnLoad(ve::Component_get_gameObject(self)); }

        void Quit(SoundPanelInput* self, const std::string& line)
        {
            LogAndQuit(line);
            self->m_Step = kDone;
        }

        void InputUpdate(SoundPanelInput* self)
        {
            if (self->m_Step == kDone)
                return;
            if (++self->m_Updates == kGiveUpAfter)
                return Quit(self, "SoundPanelInput: gave up at step " + std::to_string(self->m_Step));
            ++self->m_Since;
            bool released = false;
            switch (self->m_Step)
            {
                case kOpenScene:
                {
                    // The immediate-mode button's rectangle is placed from the top left.
                    const float width = float(ve::Screen_get_width()), height = float(ve::Screen_get_height());
                    if (self->m_Updates < kSceneButtonFrame)
                        self->m_Since = 0;
                    else if (Click(self, width * 0.5f, height - (height * 0.5f + 75.0f)))
                        Next(self, kWaitPanel);
                    return;
                }
                case kWaitPanel:
                {
                    ScreenRect rect;
                    if (FindScreenRect("PlayTestClip", rect))
                        Next(self, kMusic);
                    return;
                }
                case kMusic:
                    if (!ClickSliderEnd(self, "MusicVolumeSlider", false, released))
                        return Quit(self, "SoundPanelInput: the panel is gone");
                    if (released)
                        Next(self, kEffects);
                    return;
                case kEffects:
                {
                    const std::string hands = Hands();
                    if (hands == "mute" || hands == "pitch")
                    {
                        const bool pitch = hands == "pitch";
                        if (!ClickSliderEnd(self, pitch ? "EffectsPitchSlider" : "EffectsVolumeSlider", pitch, released))
                            return Quit(self, "SoundPanelInput: the panel is gone");
                    }
                    else
                        released = true;
                    if (released)
                        Next(self, kPlay);
                    return;
                }
                case kPlay:
                {
                    ScreenRect rect;
                    if (!FindScreenRect("PlayTestClip", rect))
                        return Quit(self, "SoundPanelInput: the panel is gone");
                    const std::string hands = Hands();
                    const bool listen = hands == "listen";
                    if (listen || Click(self, rect.CentreX(), rect.CentreY()))
                    {
                        ScriptLog("SoundPanelInput: " + std::string(listen ? "listening" : "played") + " (" + hands + ")");
                        self->m_PlayedAt = SDL_GetTicks();
                        Next(self, kHold);
                    }
                    return;
                }
                case kHold:
                    if (self->m_Since >= kHoldFrames && SDL_GetTicks() - self->m_PlayedAt >= kHoldMilliseconds)
                        Quit(self, "SoundPanelInput: done");
                    return;
                default:
                    return;
            }
        }
    }

    void DeclareSoundPanelInputScript(managed::Image* image)
    {
        using namespace managed;
        namespace ve = VeltoEngine;
        using sound_panel_input::SoundPanelInput;
        auto input = DeclareClass<SoundPanelInput>(image, "PlayerTests", "SoundPanelInput", ClassOf<ve::MonoBehaviour>());
        input.Field("m_Updates", &SoundPanelInput::m_Updates, kFieldPrivate | kFieldNotSerialized);
        input.Field("m_Step", &SoundPanelInput::m_Step, kFieldPrivate | kFieldNotSerialized);
        input.Field("m_Since", &SoundPanelInput::m_Since, kFieldPrivate | kFieldNotSerialized);
        input.Field("m_PlayedAt", &SoundPanelInput::m_PlayedAt, kFieldPrivate | kFieldNotSerialized);
        input.InstanceMethod<&sound_panel_input::InputAwake>("Awake", kMethodPrivate);
        input.InstanceMethod<&sound_panel_input::InputUpdate>("Update", kMethodPrivate);
    }
}
