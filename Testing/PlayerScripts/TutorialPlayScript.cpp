// PlayerTests.TutorialPlay, on the game bundle's "Driver" (--driver TutorialPlay): a new player's
// hands through the whole tutorial and nothing more. It keeps its game object across loads, reads
// the log as it comes (Application's log callback) and pushes SDL events as a person at a desktop
// would (the game's keyboard scheme); it calls nothing of the game and reads none of its state.
// What it does follows the tutorial's step lines ("TutorialDirector: step <n>"), each step's hands
// again and again until the next step's line comes:
//   1: Right held 30 frames, then Left 30;        2: Up held 60 frames, then Down 60;
//   18: Z (a side jump) every 60 frames;          19: X (a jump) every 60 frames;
//   3: left control tapped every 30 frames;       4: left control held 800 frames, let go 300;
//   5: left shift tapped every 60 frames;         6: left control held 500 frames, let go 100, the
//   runner swept from side to side;               8, 10: left control tapped, the runner kept near
//   the middle (the pick-ups come down it);       20: 1 (the first item) every 60 frames;
//   11, 13, 14, 15, 21, 17 (the lobby's steps): 40 frames after the step's line a click on its
//   marker's button (the reference screen's (375, 700); the last step's (375, 984)).
// After the last step's click the first level runs: left control held, X every 45 frames (a jump
// costs health) until the continue offer ("Screens: opened Continue"), whose decline it clicks;
// on the summary ("GameOver: run share ") 200 frames later a click on its menu button; in the lobby ("GameOver:
// back in the lobby") 30 frames later a click on its play button; once that run begins
// ("GameDirector: BeginRun") "TutorialPlay: the lobby's play started a run" and it quits 30 frames
// later. A card over the play ("Screens: opened EnemyCard" or "Screens: opened PowerUpCard") holds
// the hands where they are: 30 frames later a click on its continue button (375, 215), then they go
// on. Each push is logged ("TutorialPlay: <key> down|up", "TutorialPlay: press|release at (x,
// y)"); after 30000 updates it logs the step it stands at and quits. With
// VELTO_TUTORIAL_PLAY_HANDS=stick (and the touch controls) the steering step is done by the HUD's
// stick, dragged by the mouse ((620, 500) pressed and dragged 100 to the left, held, let go, again
// every 120 frames); when the next step's line comes "TutorialPlay: the stick steered" and it quits.
#include "Testing/PlayerScripts/TutorialPlayScript.h"

#include <SDL2/SDL.h>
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
    namespace tutorial_play
    {
        namespace ve = VeltoEngine;

        // The layout's points (Testing/ContentBuilder/Game: a lobby step marker's button, the
        // continue offer's decline, the summary's menu, the lobby's play).
        constexpr float kMarkerButtonX = 375, kMarkerButtonY = 700;
        // The lobby's own steps' marker stands over the level's picture, the last step's higher, over
        // the run's setup screen.
        constexpr float kLobbyMarkerButtonY = 820, kLastMarkerButtonY = 984;
        constexpr float kDeclineX = 530, kDeclineY = 560;
        constexpr float kMenuX = 530, kMenuY = 420;
        constexpr float kPlayX = 375, kPlayY = 400;

        // The HUD's stick (the floating stick's area, lower right).
        constexpr float kStickX = 620, kStickY = 500;

        constexpr int32_t kGiveUpAfter = 30000;
        // Frames the summary shows before its menu button is clicked.
        constexpr int32_t kSummaryWait = 200;

        // VELTO_TUTORIAL_PLAY_HANDS=stick: the steering step by the touch controls' stick, dragged
        // with the mouse, then quit once the next step begins.
        bool g_StickHands = false;

        enum Phase : int32_t
        {
            kTutorial = 0,  // the steps' hands
            kLevel,         // the first level after the tutorial
            kOffered,
            kSummary,
            kLobby,
            kWaitRun,
            kQuit,
            kDone,
        };

        // What the log said since the last update.
        struct Heard
        {
            int32_t step = 0;  // the last step line's number, 0 before
            bool stepChanged = false, offered = false, summary = false, lobby = false, begun = false;
        };
        Heard g_Heard;
        managed::Class* g_Class = nullptr;
        // Frames since a card came up; -1 without one.
        int32_t g_CardFrames = -1;
        constexpr float kCardButtonX = 375, kCardButtonY = 215;

        class TutorialPlay : public ve::MonoBehaviour
        {
        public:
            int32_t m_Updates;
            int32_t m_Phase;
            int32_t m_Since;  // updates since the step or the phase began
            int32_t m_Step;   // the step the hands play
            bool m_Clicked;   // the lobby step's button was clicked
        };

        void OnLogMessage(managed::String* condition, managed::String*, int32_t)
        {
            char* text = managed::StringToUtf8(condition);
            const char* plain = PlainLine(text);
            constexpr const char* kStep = "TutorialDirector: step ";
            if (StartsWith(plain, kStep))
            {
                g_Heard.step = std::atoi(plain + std::strlen(kStep));
                g_Heard.stepChanged = true;
            }
            if (StartsWith(plain, "Screens: opened Continue"))
                g_Heard.offered = true;
            if (StartsWith(plain, "Screens: opened EnemyCard") || StartsWith(plain, "Screens: opened PowerUpCard"))
                g_CardFrames = 0;
            if (StartsWith(plain, "GameOver: run share "))
                g_Heard.summary = true;
            if (StartsWith(plain, "GameOver: back in the lobby"))
                g_Heard.lobby = true;
            if (StartsWith(plain, "GameDirector: BeginRun"))
                g_Heard.begun = true;
            managed::FreeText(text);
        }

        struct HeldKey
        {
            SDL_Keycode key;
            const char* name;
            bool down;
        };
        HeldKey g_Keys[] = {{SDLK_LEFT, "left arrow", false}, {SDLK_RIGHT, "right arrow", false}, {SDLK_UP, "up arrow", false},
                            {SDLK_DOWN, "down arrow", false}, {SDLK_LCTRL, "left control", false}, {SDLK_LSHIFT, "left shift", false},
                            {SDLK_z, "z", false},         {SDLK_x, "x", false},           {SDLK_1, "1", false}};

        // Pushes the key's change (nothing when it stands so already).
        void Key(SDL_Keycode key, bool down)
        {
            for (HeldKey& held : g_Keys)
            {
                if (held.key != key || held.down == down)
                    continue;
                held.down = down;
                PushKey("TutorialPlay", key, down, held.name);
            }
        }

        void LetGo()
        {
            for (const HeldKey& held : g_Keys)
                Key(held.key, false);
        }

        // A tap: down on the frame, up on the next.
        void Tap(SDL_Keycode key, int32_t frame, int32_t every)
        {
            if (frame % every == 0)
                Key(key, true);
            else if (frame % every == 1)
                Key(key, false);
        }

        // Held for `on` frames of every on + off.
        void Hold(SDL_Keycode key, int32_t frame, int32_t on, int32_t off) { Key(key, frame % (on + off) < on); }

        // A click at a layout point over two frames (press on the first, release on the second).
        void Click(int32_t frame, int32_t at, float x, float y)
        {
            if (frame == at)
                PushLayoutMouse("TutorialPlay", MouseEvent::Press, x, y);
            else if (frame == at + 1)
                PushLayoutMouse("TutorialPlay", MouseEvent::Release, x, y);
        }

        void Next(TutorialPlay* self, int32_t phase)
        {
            self->m_Phase = phase;
            self->m_Since = 0;
        }

        void PlayAwake(TutorialPlay* self)
        {
            ve::Object_DontDestroyOnLoad(ve::Component_get_gameObject(self));
            g_Heard = Heard{};
            g_CardFrames = -1;
            const char* hands = std::getenv("VELTO_TUTORIAL_PLAY_HANDS");
            g_StickHands = hands != nullptr && std::strcmp(hands, "stick") == 0;
            for (HeldKey& held : g_Keys)
                held.down = false;
            HearLog(g_Class);
        }

        // The runner swept from one side to the other and back over 240 frames.
        void Sweep(int32_t frame)
        {
            const int32_t at = frame % 240;
            Key(SDLK_LEFT, (at >= 20 && at < 50) || (at >= 170 && at < 200));
            Key(SDLK_RIGHT, at >= 80 && at < 140);
        }

        // The stick dragged to the left and held there, let go and pressed again every 120 frames.
        void StickHands(int32_t frame)
        {
            const int32_t at = frame % 120;
            if (at == 10)
                PushLayoutMouse("TutorialPlay", MouseEvent::Press, kStickX, kStickY);
            else if (at > 10 && at <= 20)
                PushLayoutMouse("TutorialPlay", MouseEvent::Motion, kStickX - 10.0f * float(at - 10), kStickY);
            else if (at == 110)
                PushLayoutMouse("TutorialPlay", MouseEvent::Release, kStickX - 100.0f, kStickY);
        }

        // One frame of the step's hands.
        void StepHands(TutorialPlay* self, int32_t frame)
        {
            switch (self->m_Step)
            {
                case 1:
                    if (g_StickHands)
                    {
                        StickHands(frame);
                        return;
                    }
                    Key(SDLK_RIGHT, frame % 60 < 30);
                    Key(SDLK_LEFT, frame % 60 >= 30);
                    return;
                case 2:
                    Key(SDLK_UP, frame % 120 < 60);
                    Key(SDLK_DOWN, frame % 120 >= 60);
                    return;
                case 18:
                    Tap(SDLK_z, frame, 60);
                    return;
                case 19:
                    Tap(SDLK_x, frame + 20, 60);
                    return;
                case 3:
                    Tap(SDLK_LCTRL, frame, 30);
                    return;
                case 4:
                    Hold(SDLK_LCTRL, frame, 800, 300);
                    return;
                case 5:
                    Tap(SDLK_LSHIFT, frame, 60);
                    return;
                case 6:
                    Hold(SDLK_LCTRL, frame, 500, 100);
                    Sweep(frame);
                    return;
                case 8:
                case 10:
                    Tap(SDLK_LCTRL, frame, 30);
                    return;
                case 20:
                    Tap(SDLK_1, frame, 60);
                    return;
                case 11:
                case 13:
                case 14:
                case 15:
                case 21:
                case 17:
                    if (!self->m_Clicked)
                    {
                        Click(frame, 40, kMarkerButtonX,
                              self->m_Step == 17 ? kLastMarkerButtonY : (self->m_Step == 11 || self->m_Step == 21 ? kLobbyMarkerButtonY : kMarkerButtonY));
                        if (frame == 41)
                        {
                            self->m_Clicked = true;
                            if (self->m_Step == 17)
                            {
                                g_Heard.begun = false;
                                Next(self, kLevel);
                            }
                        }
                    }
                    return;
                default:
                    return;
            }
        }

        void PlayUpdate(TutorialPlay* self)
        {
            if (self->m_Phase == kDone)
                return;
            if (++self->m_Updates == kGiveUpAfter)
            {
                LogAndQuit("TutorialPlay: gave up at step " + std::to_string(self->m_Step) + " phase " + std::to_string(self->m_Phase));
                self->m_Phase = kDone;
                return;
            }
            if (g_CardFrames >= 0)
            {
                if (g_CardFrames == 30)
                    PushLayoutMouse("TutorialPlay", MouseEvent::Press, kCardButtonX, kCardButtonY);
                else if (g_CardFrames == 31)
                    PushLayoutMouse("TutorialPlay", MouseEvent::Release, kCardButtonX, kCardButtonY);
                g_CardFrames = g_CardFrames >= 31 ? -1 : g_CardFrames + 1;
                return;
            }
            const int32_t since = self->m_Since++;
            switch (self->m_Phase)
            {
                case kTutorial:
                    if (g_Heard.stepChanged)
                    {
                        g_Heard.stepChanged = false;
                        LetGo();
                        self->m_Step = g_Heard.step;
                        self->m_Since = 0;
                        self->m_Clicked = false;
                        if (g_StickHands && self->m_Step != 1)
                        {
                            ScriptLog("TutorialPlay: the stick steered");
                            Next(self, kQuit);
                        }
                        return;
                    }
                    if (self->m_Step != 0)
                        StepHands(self, since);
                    return;
                case kLevel:
                    // The first level: the guns held, a jump every 45 frames until the runner is spent.
                    if (g_Heard.offered)
                    {
                        g_Heard.offered = false;
                        LetGo();
                        Next(self, kOffered);
                        return;
                    }
                    if (g_Heard.summary)
                    {
                        g_Heard.summary = false;
                        LetGo();
                        Next(self, kSummary);
                        return;
                    }
                    if (!g_Heard.begun)
                        return;
                    Key(SDLK_LCTRL, true);
                    Tap(SDLK_x, since, 45);
                    return;
                case kOffered:
                    Click(since, 40, kDeclineX, kDeclineY);
                    if (since == 41)
                        Next(self, kLevel);
                    return;
                case kSummary:
                    Click(since, kSummaryWait, kMenuX, kMenuY);
                    if (since == kSummaryWait + 1)
                    {
                        g_Heard.lobby = false;
                        Next(self, kLobby);
                    }
                    return;
                case kLobby:
                    if (!g_Heard.lobby)
                    {
                        self->m_Since = 0;
                        return;
                    }
                    Click(since, 30, kPlayX, kPlayY);
                    if (since == 31)
                    {
                        g_Heard.begun = false;
                        Next(self, kWaitRun);
                    }
                    return;
                case kWaitRun:
                    if (g_Heard.begun)
                    {
                        ScriptLog("TutorialPlay: the lobby's play started a run");
                        Next(self, kQuit);
                    }
                    return;
                case kQuit:
                    if (since == 30)
                    {
                        LogAndQuit("TutorialPlay: done");
                        self->m_Phase = kDone;
                    }
                    return;
                default:
                    return;
            }
        }
    }

    void DeclareTutorialPlayScript(managed::Image* image)
    {
        using namespace managed;
        namespace ve = VeltoEngine;
        auto play = DeclareClass<tutorial_play::TutorialPlay>(image, "PlayerTests", "TutorialPlay", ClassOf<ve::MonoBehaviour>());
        tutorial_play::g_Class = play.Get();
        play.Field("m_Updates", &tutorial_play::TutorialPlay::m_Updates, kFieldPrivate | kFieldNotSerialized);
        play.Field("m_Phase", &tutorial_play::TutorialPlay::m_Phase, kFieldPrivate | kFieldNotSerialized);
        play.Field("m_Since", &tutorial_play::TutorialPlay::m_Since, kFieldPrivate | kFieldNotSerialized);
        play.Field("m_Step", &tutorial_play::TutorialPlay::m_Step, kFieldPrivate | kFieldNotSerialized);
        play.Field("m_Clicked", &tutorial_play::TutorialPlay::m_Clicked, kFieldPrivate | kFieldNotSerialized);
        play.InstanceMethod<&tutorial_play::PlayAwake>("Awake", kMethodPrivate);
        play.InstanceMethod<&tutorial_play::PlayUpdate>("Update", kMethodPrivate);
        play.Method<&tutorial_play::OnLogMessage>("OnLogMessage", kMethodPrivate).Param(2, ClassFromName(ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "LogType"));
    }
}
