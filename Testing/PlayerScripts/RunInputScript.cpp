// PlayerTests.RunInput, on the game bundle's "Driver" (--driver RunInput): a player's hands and nothing
// more. It keeps its game object across loads, reads the log as it comes (Application's log
// callback) and pushes SDL events as a person at a desktop would (the game's keyboard scheme:
// the arrows steer, left control fires); it calls nothing of the game and reads none of its state.
// Positions are the bundle's layout points (a 750 x 1334 reference screen, from the bottom left).
//   - The tutorial's first step ("TutorialDirector: step 1"): 20 frames later a click on the
//     tutorial's skip button.
//   - The lobby ("Lobby: selected level "): 90 frames later a click on its play button.
//   - The run's start ("GameDirector: BeginRun"): left control held (the guns fire), released and
//     pressed again every 12 frames; the left arrow held from frame 40 to 52 of the run, the right
//     arrow from 70 to 82 (out of the lane and back); once an enemy was killed ("Enemy: killed ") and
//     a pick-up taken ("HealthPickup: taken" or "ExtraLifePickup: taken"), X (the jump, which costs
//     health) every 45 frames, so that the spent runner falls.
//   - The continue offer ("Screens: opened Continue"): the keys are let go; 40 frames later a click
//     on its continue button the first time, on its decline button the second time. After the
//     continue, once the HUD shows again ("Screens: opened Hud"), the hands go on, the jumps 120
//     frames later.
//   - The run's end, the defeat's summary ("GameOver: run share ") or the finished level's screen
//     ("Screens: opened LevelEnd"): the keys are let go; 60 frames later a click on its restart
//     button ("Again") the first time (a new run in place, played as the first), on the summary's
//     menu button the second time.
//   - The lobby again ("GameOver: back in the lobby"): "RunInput: lobby again", and 30 frames later
//     it quits.
//   - A card over the run ("Screens: opened EnemyCard" or "Screens: opened PowerUpCard"), in any
//     hands: 30 frames later a click on its continue button; once the countdown has resumed the run
//     ("ResumeCountdown: resumed") the hands go on from the frame they stood at (held keys stay held).
// VELTO_RUN_INPUT_HANDS in the environment plays one short stretch of the run instead, then quits
// ("RunInput: done"), frames counted from the run's start:
//   - "keys" (the keyboard scheme): the left arrow held from frame 10 to 160 and the right arrow from
//     180 to 330 (each 3 seconds), left control from 350 to 360, left Alt from 380 to 385, the left
//     arrow again from 400 to 410, P (the pause) at 450; it quits at 650, the pause screen shown the
//     last 200 frames.
//   - "stick" (the touch scheme): the stick's knob pressed at frame 20 and dragged left by 100 over
//     ten frames, let go at 120; the fire button pressed from 140 to 150, the special button clicked
//     at 170; a drag from (375, 950) to (120, 950), where no control is, from 200 to 203; it quits at
//     260.
//   - "menu" (the menus by the keyboard): in the lobby, 90 frames after its line, a click on its shop
//     button, 60 frames later Escape (back), 60 later the down arrow, 20 later Return (the pre-run
//     screen), 60 later Return again (its play button); it quits 30 frames into the run.
// Each push is logged ("RunInput: <key> down|up", "RunInput: press|release at (x, y)"); after 12000
// updates it logs the step it stands at and quits.
#include "Testing/PlayerScripts/RunInputScript.h"

#include <SDL2/SDL.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Testing/PlayerScripts/PlayerScriptSupport.h"

namespace PlayerTests
{
    namespace run_input
    {
        namespace ve = VeltoEngine;

        // The layout's points (Testing/ContentBuilder/Game: the tutorial's skip button, the lobby's
        // play button, the game-over summary's menu button).
        constexpr float kSkipX = 650, kSkipY = 1250;
        constexpr float kPlayX = 375, kPlayY = 400;
        constexpr float kShopX = 100, kShopY = 1250;
        // Frames in the lobby before its play button is clicked (the frame the lobby shows lasts).
        constexpr int32_t kLobbyWait = 90;
        constexpr float kMenuX = 530, kMenuY = 420;
        constexpr float kRestartX = 220, kRestartY = 420;
        constexpr float kLevelEndRestartX = 500, kLevelEndRestartY = 300;
        constexpr float kContinueX = 220, kDeclineX = 530, kContinueY = 560;
        constexpr float kCardButtonX = 375, kCardButtonY = 215;

        // The touch controls (Testing/ContentBuilder/Game/GameContentHud.h): the stick at rest, the
        // fire and special buttons, and a stretch of the screen that no control covers.
        constexpr float kStickX = 620, kStickY = 500;
        constexpr float kFireX = 130, kFireY = 340, kSpecialX = 130, kSpecialY = 660;
        constexpr float kOpenY = 950, kOpenFromX = 375, kOpenToX = 120;

        constexpr int32_t kGiveUpAfter = 12000;

        // The hands of VELTO_RUN_INPUT_HANDS.
        enum Hands : int32_t
        {
            kWholeGame = 0,
            kKeysStretch,
            kStickStretch,
            kMenuKeys,
        };
        int32_t g_Hands = kWholeGame;

        enum Step : int32_t
        {
            kWaitStart = 0,  // the tutorial or the lobby
            kSkipTutorial,
            kWaitLobby,
            kPlay,
            kWaitRun,
            kRunning,
            kOffered,
            kRevived,
            kEnded,
            kCard,
            kWaitLobbyAgain,
            kQuit,
            kDone,
        };

        // What the log said since the last update.
        struct Heard
        {
            bool tutorial = false, lobby = false, begun = false, ended = false, levelEnd = false, lobbyAgain = false, kill = false, pickup = false;
            bool offered = false, hud = false, card = false, resumed = false;
        };
        Heard g_Heard;
        managed::Class* g_Class = nullptr;

        class RunInput : public ve::MonoBehaviour
        {
        public:
            int32_t m_Updates;
            int32_t m_Step;
            int32_t m_Since;      // updates since the step began
            int32_t m_JumpsFrom;  // the run's frame of the first jump, -1 before
            int32_t m_Offers;     // continue offers answered
            int32_t m_Summaries;  // summaries answered
            int32_t m_Calm;       // frames of the run without jumps (after a revival)
            int32_t m_Resume;     // the run's frame at which a card came up
        };

        void OnLogMessage(managed::String* condition, managed::String*, int32_t)
        {
            char* text = managed::StringToUtf8(condition);
            const char* plain = PlainLine(text);
            if (StartsWith(plain, "TutorialDirector: step 1"))
                g_Heard.tutorial = true;
            if (StartsWith(plain, "Lobby: selected level "))
                g_Heard.lobby = true;
            if (StartsWith(plain, "GameDirector: BeginRun"))
                g_Heard.begun = true;
            if (StartsWith(plain, "GameOver: run share "))
                g_Heard.ended = true;
            if (StartsWith(plain, "Screens: opened LevelEnd"))
                g_Heard.ended = g_Heard.levelEnd = true;
            if (StartsWith(plain, "Enemy: killed "))
                g_Heard.kill = true;
            if (StartsWith(plain, "HealthPickup: taken") || StartsWith(plain, "ExtraLifePickup: taken"))
                g_Heard.pickup = true;
            if (StartsWith(plain, "Screens: opened Continue"))
                g_Heard.offered = true;
            if (StartsWith(plain, "Screens: opened Hud"))
                g_Heard.hud = true;
            if (StartsWith(plain, "ResumeCountdown: resumed"))
                g_Heard.resumed = true;
            if (StartsWith(plain, "Screens: opened EnemyCard") || StartsWith(plain, "Screens: opened PowerUpCard"))
                g_Heard.card = true;
            if (StartsWith(plain, "GameOver: back in the lobby"))
                g_Heard.lobbyAgain = true;
            managed::FreeText(text);
        }

        void Key(SDL_Keycode key, bool down, const char* name) { PushKey("RunInput", key, down, name); }

        // A key's press or release at a frame of a stretch.
        struct KeyPush
        {
            int32_t frame;
            SDL_Keycode key;
            bool down;
            const char* name;
        };
        template <size_t N>
        void KeysAt(const KeyPush (&pushes)[N], int32_t frame)
        {
            for (const KeyPush& push : pushes)
                if (push.frame == frame)
                    Key(push.key, push.down, push.name);
        }

        // A layout point on this screen.
        void Mouse(MouseEvent kind, float x, float y) { PushLayoutMouse("RunInput", kind, x, y); }

        void Next(RunInput* self, int32_t step)
        {
            self->m_Step = step;
            self->m_Since = 0;
        }

        void InputAwake(RunInput* self)
        {
            ve::Object_DontDestroyOnLoad(ve::Component_get_gameObject(self));
            g_Heard = Heard{};
            const char* hands = std::getenv("VELTO_RUN_INPUT_HANDS");
            g_Hands = hands == nullptr                   ? kWholeGame
                      : std::strcmp(hands, "keys") == 0  ? kKeysStretch
                      : std::strcmp(hands, "stick") == 0 ? kStickStretch
                      : std::strcmp(hands, "menu") == 0  ? kMenuKeys
                                                         : kWholeGame;
            HearLog(g_Class);
        }

        // The lobby by the keyboard (after the shop's button clicked): Escape back from the shop, the
        // down arrow and Return (the pre-run screen), Return again (its play button), then the run.
        void MenuKeys(RunInput* self, int32_t frame)
        {
            static const KeyPush pushes[] = {
                {kLobbyWait + 60, SDLK_ESCAPE, true, "escape"}, {kLobbyWait + 61, SDLK_ESCAPE, false, "escape"},
                {kLobbyWait + 120, SDLK_DOWN, true, "down arrow"}, {kLobbyWait + 121, SDLK_DOWN, false, "down arrow"},
                {kLobbyWait + 140, SDLK_RETURN, true, "return"},  {kLobbyWait + 141, SDLK_RETURN, false, "return"},
                {kLobbyWait + 200, SDLK_RETURN, true, "return"},  {kLobbyWait + 201, SDLK_RETURN, false, "return"},
            };
            if (frame == kLobbyWait)
                Mouse(MouseEvent::Press, kShopX, kShopY);
            else if (frame == kLobbyWait + 1)
                Mouse(MouseEvent::Release, kShopX, kShopY);
            KeysAt(pushes, frame);
            if (frame == kLobbyWait + 201)
            {
                g_Heard.begun = false;
                Next(self, kWaitRun);
            }
        }

        // The run's hands: fire held and tapped again, a step out of the lane and back; once a kill
        // and a pick-up were heard, a jump every 45 frames (each costs health) until the runner
        // is spent.
        void RunHands(RunInput* self, int32_t frame)
        {
            if (g_Heard.kill && g_Heard.pickup && frame >= self->m_Calm)
            {
                if (self->m_JumpsFrom < 0)
                    self->m_JumpsFrom = frame;
                const int32_t jump = frame - self->m_JumpsFrom;
                if (jump % 45 == 0)
                    Key(SDLK_x, true, "x");
                else if (jump % 45 == 1)
                    Key(SDLK_x, false, "x");
            }
            if (frame == 0)
                Key(SDLK_LCTRL, true, "left control");
            else if (frame % 12 == 0)
                Key(SDLK_LCTRL, true, "left control");
            else if (frame % 12 == 10)
                Key(SDLK_LCTRL, false, "left control");
            if (frame == 40)
                Key(SDLK_LEFT, true, "left arrow");
            if (frame == 52)
                Key(SDLK_LEFT, false, "left arrow");
            if (frame == 70)
                Key(SDLK_RIGHT, true, "right arrow");
            if (frame == 82)
                Key(SDLK_RIGHT, false, "right arrow");
        }

        // One short stretch of the run by the keys or by the touch controls; true once it is over.
        bool StretchHands(int32_t frame)
        {
            if (g_Hands == kMenuKeys)
                return frame >= 30;
            if (g_Hands == kKeysStretch)
            {
                static const KeyPush pushes[] = {
                    {10, SDLK_LEFT, true, "left arrow"},     {160, SDLK_LEFT, false, "left arrow"},   {180, SDLK_RIGHT, true, "right arrow"},
                    {330, SDLK_RIGHT, false, "right arrow"}, {350, SDLK_LCTRL, true, "left control"}, {360, SDLK_LCTRL, false, "left control"},
                    {380, SDLK_LALT, true, "left alt"},      {385, SDLK_LALT, false, "left alt"},     {400, SDLK_LEFT, true, "left arrow"},
                    {410, SDLK_LEFT, false, "left arrow"},   {450, SDLK_p, true, "p"},                {452, SDLK_p, false, "p"},
                };
                KeysAt(pushes, frame);
                return frame >= 650;
            }
            if (frame == 20)
                Mouse(MouseEvent::Press, kStickX, kStickY);
            else if (frame > 20 && frame <= 30)
                Mouse(MouseEvent::Motion, kStickX - 10.0f * float(frame - 20), kStickY);
            else if (frame == 120)
                Mouse(MouseEvent::Release, kStickX - 100.0f, kStickY);
            else if (frame == 140)
                Mouse(MouseEvent::Press, kFireX, kFireY);
            else if (frame == 150)
                Mouse(MouseEvent::Release, kFireX, kFireY);
            else if (frame == 170)
                Mouse(MouseEvent::Press, kSpecialX, kSpecialY);
            else if (frame == 171)
                Mouse(MouseEvent::Release, kSpecialX, kSpecialY);
            else if (frame == 200)
                Mouse(MouseEvent::Press, kOpenFromX, kOpenY);
            else if (frame == 201 || frame == 202)
                Mouse(MouseEvent::Motion, kOpenFromX + (kOpenToX - kOpenFromX) * float(frame - 200) / 3.0f, kOpenY);
            else if (frame == 203)
                Mouse(MouseEvent::Release, kOpenToX, kOpenY);
            return frame >= 260;
        }

        void InputUpdate(RunInput* self)
        {
            if (self->m_Step == kDone)
                return;
            if (++self->m_Updates == kGiveUpAfter)
            {
                LogAndQuit("RunInput: gave up at step " + std::to_string(self->m_Step));
                self->m_Step = kDone;
                return;
            }
            const int32_t since = self->m_Since++;
            switch (self->m_Step)
            {
                case kWaitStart:
                    if (g_Heard.tutorial)
                        Next(self, kSkipTutorial);
                    else if (g_Heard.lobby)
                        Next(self, kPlay);
                    return;
                case kSkipTutorial:
                    if (since == 20)
                        Mouse(MouseEvent::Press, kSkipX, kSkipY);
                    else if (since == 21)
                    {
                        Mouse(MouseEvent::Release, kSkipX, kSkipY);
                        g_Heard.lobby = false;
                        Next(self, kWaitLobby);
                    }
                    return;
                case kWaitLobby:
                    if (g_Heard.lobby)
                        Next(self, kPlay);
                    return;
                case kPlay:
                    if (g_Hands == kMenuKeys)
                    {
                        MenuKeys(self, since);
                        return;
                    }
                    if (since == kLobbyWait)
                        Mouse(MouseEvent::Press, kPlayX, kPlayY);
                    else if (since == kLobbyWait + 1)
                    {
                        Mouse(MouseEvent::Release, kPlayX, kPlayY);
                        g_Heard.begun = false;
                        Next(self, kWaitRun);
                    }
                    return;
                case kWaitRun:
                    if (g_Heard.begun)
                    {
                        g_Heard.ended = g_Heard.levelEnd = g_Heard.kill = g_Heard.pickup = g_Heard.offered = false;
                        self->m_JumpsFrom = -1;
                        self->m_Calm = 0;
                        Next(self, kRunning);
                    }
                    return;
                case kRunning:
                    if (g_Heard.card)
                    {
                        g_Heard.card = false;
                        self->m_Resume = since;
                        Next(self, kCard);
                        return;
                    }
                    if (g_Hands != kWholeGame)
                    {
                        if (StretchHands(since))
                        {
                            LogAndQuit("RunInput: done");
                            self->m_Step = kDone;
                        }
                        return;
                    }
                    if (g_Heard.ended)
                    {
                        Key(SDLK_LCTRL, false, "left control");
                        Next(self, kEnded);
                        return;
                    }
                    if (g_Heard.offered)
                    {
                        Key(SDLK_LCTRL, false, "left control");
                        g_Heard.offered = false;
                        Next(self, kOffered);
                        return;
                    }
                    RunHands(self, since);
                    return;
                case kOffered:
                {
                    const float x = self->m_Offers == 0 ? kContinueX : kDeclineX;
                    if (since == 40)
                        Mouse(MouseEvent::Press, x, kContinueY);
                    else if (since == 41)
                    {
                        Mouse(MouseEvent::Release, x, kContinueY);
                        g_Heard.hud = false;
                        Next(self, ++self->m_Offers == 1 ? kRevived : kRunning);
                    }
                    return;
                }
                case kRevived:
                    // The same run goes on: its hands from where they were, the jumps a while later.
                    if (g_Heard.hud)
                    {
                        self->m_JumpsFrom = -1;
                        self->m_Calm = 120;
                        Next(self, kRunning);
                    }
                    return;
                case kEnded:
                {
                    const bool restart = self->m_Summaries == 0;
                    float x = restart ? kRestartX : kMenuX, y = restart ? kRestartY : kMenuY;
                    if (restart && g_Heard.levelEnd)
                    {
                        x = kLevelEndRestartX;
                        y = kLevelEndRestartY;
                    }
                    if (since == 60)
                        Mouse(MouseEvent::Press, x, y);
                    else if (since == 61)
                    {
                        Mouse(MouseEvent::Release, x, y);
                        ++self->m_Summaries;
                        g_Heard.begun = false;
                        Next(self, restart ? kWaitRun : kWaitLobbyAgain);
                    }
                    return;
                }
                case kCard:
                    if (since == 30)
                        Mouse(MouseEvent::Press, kCardButtonX, kCardButtonY);
                    else if (since == 31)
                    {
                        Mouse(MouseEvent::Release, kCardButtonX, kCardButtonY);
                        g_Heard.resumed = false;
                    }
                    else if (since > 31 && g_Heard.resumed)
                    {
                        // The run's frames count again once the countdown has let the clock go: the
                        // HUD shows from its start, while the clock still stands.
                        Next(self, kRunning);
                        self->m_Since = self->m_Resume + 1;
                    }
                    return;
                case kWaitLobbyAgain:
                    if (g_Heard.lobbyAgain)
                    {
                        ScriptLog("RunInput: lobby again");
                        Next(self, kQuit);
                    }
                    return;
                case kQuit:
                    if (since == 30)
                    {
                        LogAndQuit("RunInput: done");
                        self->m_Step = kDone;
                    }
                    return;
                default:
                    return;
            }
        }
    }

    void DeclareRunInputScript(managed::Image* image)
    {
        using namespace managed;
        namespace ve = VeltoEngine;
        auto input = DeclareClass<run_input::RunInput>(image, "PlayerTests", "RunInput", ClassOf<ve::MonoBehaviour>());
        run_input::g_Class = input.Get();
        input.Field("m_Updates", &run_input::RunInput::m_Updates, kFieldPrivate | kFieldNotSerialized);
        input.Field("m_Step", &run_input::RunInput::m_Step, kFieldPrivate | kFieldNotSerialized);
        input.Field("m_Since", &run_input::RunInput::m_Since, kFieldPrivate | kFieldNotSerialized);
        input.Field("m_JumpsFrom", &run_input::RunInput::m_JumpsFrom, kFieldPrivate | kFieldNotSerialized);
        input.Field("m_Offers", &run_input::RunInput::m_Offers, kFieldPrivate | kFieldNotSerialized);
        input.Field("m_Summaries", &run_input::RunInput::m_Summaries, kFieldPrivate | kFieldNotSerialized);
        input.Field("m_Calm", &run_input::RunInput::m_Calm, kFieldPrivate | kFieldNotSerialized);
        input.Field("m_Resume", &run_input::RunInput::m_Resume, kFieldPrivate | kFieldNotSerialized);
        input.InstanceMethod<&run_input::InputAwake>("Awake", kMethodPrivate);
        input.InstanceMethod<&run_input::InputUpdate>("Update", kMethodPrivate);
        input.Method<&run_input::OnLogMessage>("OnLogMessage", kMethodPrivate).Param(2, ClassFromName(ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "LogType"));
    }
}
