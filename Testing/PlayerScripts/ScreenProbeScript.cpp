// PlayerTests.ScreenProbe, on the game bundle's "Driver" (--driver ScreenProbe): it keeps its game
// object across loads and moves through the menu as a user does, by clicks on the words the screen
// shows (the middle of the visible UI text, pressed in one frame and released in the next) and by
// Escape, through SDL's event queue. On a fresh home's first start, whose launch opens the tutorial,
// it clicks the tutorial's skip button (logging "ScreenProbe: skipping the tutorial"), which leads
// to "Menu". Each of its steps waits for its frame (or the first frame after it that shows the words
// it clicks); the frames hold each screen far beyond its 0.2 s fade. It logs
// "Screens: history <names>, open <names>" (the stack's history and the shown screens, each list
// space-separated) before each click on the lobby and the page, in the room and back in the lobby,
// and "Screens: <what> clicked at frame <n>" or "Screens: back at frame <n>" for each click and
// Escape:
// - the first visit: "Stats" on the lobby (statistics), "Trophies" on the statistics page
//   (trophies); at kScreenProbeRoomLogFrame the history line and "Screens: achievement cards <n>,
//   level cards <n>" (the trophy room's cards); a frame saved before kScreenProbeBackFrame shows the
//   room's card piles; Escape takes the room back to the page, Escape again the page to the lobby;
// - a run left back to the lobby, the way the game loads "Menu" again: "PLAY" on the lobby (play),
//   "Pause" on the run's HUD (pause), "Menu" on the pause (menu). Before the pause click (in the
//   run's scene) and two frames into the new menu it logs "Screens: roots <n>, the first <kept|
//   gone>" (the live screen stacks, and whether the one registered is the first menu's), and in the
//   new menu the history line;
// - the second visit as the first (from kScreenProbeSecondFrame), and back to the lobby by two
//   Escapes; it logs the history line a last time, holds still until kScreenProbeQuitFrame (a frame
//   saved in between shows the lobby again) and quits.
// Without a stack in the menu it logs "ScreenProbe: no screen stack in Menu" and quits; when a step
// waits past kScreenProbeGiveUpFrames it logs "ScreenProbe: gave up in step <n>" and quits.
#include "Testing/PlayerScripts/ScreenProbeScript.h"

#include <SDL2/SDL_keycode.h>
#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/UI/Achievements/AchievementScreen.h"
#include "GameScripts/UI/Screens/UIScreen.h"
#include "GameScripts/UI/Screens/UIScreenStack.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/UI/VisibleTexts.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/SceneLoading/RuntimeSceneManager.h"
#include "Testing/PlayerScripts/PlayerScriptSupport.h"

namespace PlayerTests
{
    namespace
    {
        namespace ve = VeltoEngine;

        class ScreenProbe : public ve::MonoBehaviour
        {
        public:
            int32_t m_Frames;      // frames since the probe woke
            int32_t m_StepFrames;  // frames in the current step
            int32_t m_Step;        // the step under way (kScreenProbeSteps)
            int32_t m_MenuHandle;  // the first menu's scene handle
            int32_t m_FirstStack;  // the instance of the first menu's screen stack
            int32_t m_Skip;        // the tutorial's skip button: 0 not clicked, 1 pressed, 2 released
            int32_t m_Release;     // what went down last frame and comes up now: 0 nothing, 1 the button, 2 Escape
            float m_PressX, m_PressY;
        };

        // Player frames (the engine's frame count): the first frame each step may act in.
        constexpr int32_t kScreenProbeGiveUpFrames = 1800;
        constexpr int32_t kScreenProbeStatisticsFrame = 200;
        constexpr int32_t kScreenProbeTrophiesFrame = 260;
        constexpr int32_t kScreenProbeRoomLogFrame = 360;
        constexpr int32_t kScreenProbeBackFrame = 400;
        constexpr int32_t kScreenProbePageBackFrame = 460;
        constexpr int32_t kScreenProbePlayFrame = 520;
        constexpr int32_t kScreenProbePauseFrame = 800;
        constexpr int32_t kScreenProbeMenuFrame = 860;
        constexpr int32_t kScreenProbeSecondFrame = 1100;
        // The second visit's steps, each this far after the same step of the first.
        constexpr int32_t kScreenProbeSecondVisit = kScreenProbeSecondFrame - kScreenProbeStatisticsFrame;
        constexpr int32_t kScreenProbeLobbyLogFrame = kScreenProbePlayFrame + kScreenProbeSecondVisit;
        constexpr int32_t kScreenProbeQuitFrame = kScreenProbeLobbyLogFrame + 40;

        // The words of the buttons it clicks.
        constexpr const char* kScreenProbeStatistics = "Stats";
        constexpr const char* kScreenProbeTrophies = "Trophies";
        constexpr const char* kScreenProbePlay = "PLAY";
        constexpr const char* kScreenProbePause = "Pause";
        constexpr const char* kScreenProbeMenu = "Menu";

        // What each step waits for and does.
        enum ScreenProbeStep : int32_t
        {
            kStepLobby,       // the first menu: click "Stats"
            kStepTrophies,    // click "Trophies"
            kStepRoom,        // log the room's cards
            kStepBack,        // Escape: the room back to the page
            kStepPageBack,    // Escape: the page back to the lobby
            kStepPlay,        // click "PLAY"
            kStepPause,       // click "Pause" on the run's HUD
            kStepMenu,        // click "Menu" on the pause
            kStepNewMenu,     // the menu loaded again: log the roots
            kStepLobbyAgain,  // click "Stats"
            kStepTrophiesAgain,
            kStepRoomAgain,
            kStepBackAgain,
            kStepPageBackAgain,
            kStepLobbyLog,  // log the lobby's history
            kStepQuit,
        };

        void ScreenProbeLog(const std::string& line) { ve::Debug_Log(managed::StringNew(line.c_str())); }

        std::string ScreenProbeText(managed::String* text)
        {
            if (text == nullptr)
                return "";
            char* utf8 = managed::StringToUtf8(text);
            std::string result = utf8;
            managed::FreeText(utf8);
            return result;
        }

        void ScreenProbeLogState(UIScreenStack* stack)
        {
            std::string line = "Screens: history";
            managed::ListOf<managed::String*> history(stack->history);
            for (int32_t i = 0; i < history.Count(); ++i)
                line += " " + ScreenProbeText(history[i]);
            line += ", open";
            managed::ListOf<UIScreen*> screens(stack->screens);
            for (int32_t i = 0; i < screens.Count(); ++i)
                if (ve::Object_op_Implicit(screens[i]) && screens[i]->isShown)
                    line += " " + ScreenProbeText(screens[i]->screenName);
            ScreenProbeLog(line);
        }

        // The live screen stacks, and whether the registered one is the first menu's.
        void ScreenProbeLogRoots(ScreenProbe* self, UIScreenStack* stack)
        {
            managed::Array* stacks = ve::Object_FindObjectsOfType<UIScreenStack>();
            const bool kept = ve::Object_op_Implicit(stack) && ve::Object_GetInstanceID(stack) == self->m_FirstStack;
            ScreenProbeLog("Screens: roots " + std::to_string(stacks == nullptr ? 0 : managed::ArrayGetLength(stacks)) + ", the first " +
                           (kept ? "kept" : "gone"));
        }

        // The trophy room's cards, built when the screen showed.
        void ScreenProbeLogRoom()
        {
            AchievementScreen* room = AchievementScreen::GetInstance();
            if (!ve::Object_op_Implicit(room))
            {
                ScreenProbeLog("Screens: no achievement screen");
                return;
            }
            ScreenProbeLog("Screens: achievement cards " + std::to_string(managed::ListOf<ve::RectTransform*>(room->achievementCards).Count()) +
                           ", level cards " + std::to_string(managed::ListOf<ve::RectTransform*>(room->levelCards).Count()));
        }

        // Where the visible text whose words are these stands: the middle of its rectangle in
        // screen pixels from the bottom left; false while no such text shows.
        bool ScreenProbeFind(ScreenProbe* self, const char* words)
        {
            for (const VisibleUIText& text : CollectVisibleUITexts())
            {
                if (text.words != words)
                    continue;
                // The listing's rectangles are fractions of the screen from its top left.
                self->m_PressX = (text.x + text.width * 0.5f) * float(ve::Screen_get_width());
                self->m_PressY = (1.0f - (text.y + text.height * 0.5f)) * float(ve::Screen_get_height());
                return true;
            }
            return false;
        }

        // Presses the left button where ScreenProbeFind found the words (the release follows in the
        // next frame) and logs "Screens: <what> clicked at frame <n>".
        void ScreenProbePress(ScreenProbe* self, const char* what, int32_t frame)
        {
            PushMouse("ScreenProbe", MouseEvent::Press, self->m_PressX, self->m_PressY);
            ScreenProbeLog(std::string("Screens: ") + what + " clicked at frame " + std::to_string(frame));
            self->m_Release = 1;
        }

        void ScreenProbeEscape(ScreenProbe* self, int32_t frame)
        {
            PushKey("ScreenProbe", SDLK_ESCAPE, true, "Escape");
            ScreenProbeLog("Screens: back at frame " + std::to_string(frame));
            self->m_Release = 2;
        }

        void ScreenProbeAwake(ScreenProbe* self)
        {
            self->m_Frames = 0;
            self->m_StepFrames = 0;
            self->m_Step = kStepLobby;
            self->m_MenuHandle = -1;
            self->m_FirstStack = 0;
            self->m_Skip = 0;
            self->m_Release = 0;
            self->m_PressX = self->m_PressY = 0;
            ve::Object_DontDestroyOnLoad(ve::Component_get_gameObject(self));
        }

        void ScreenProbeUpdate(ScreenProbe* self)
        {
            ++self->m_Frames;
            if (self->m_Frames >= kScreenProbeGiveUpFrames)
            {
                ScreenProbeLog("ScreenProbe: gave up in step " + std::to_string(self->m_Step));
                ve::Application_Quit();
                return;
            }
            if (self->m_Release != 0)
            {
                if (self->m_Release == 2)
                    PushKey("ScreenProbe", SDLK_ESCAPE, false, "Escape");
                else
                    PushMouse("ScreenProbe", MouseEvent::Release, self->m_PressX, self->m_PressY);
                self->m_Release = 0;
                return;
            }
            RuntimeScene* scene = GetSceneManager().GetActiveScene();
            const bool inMenu = scene != nullptr && scene->GetName() == GameNames::kMenuScene;
            UIScreenStack* stack = UIScreenStack::GetInstance();
            const int32_t frame = ve::Time_get_frameCount();
            const int32_t second = self->m_Step >= kStepLobbyAgain ? kScreenProbeSecondVisit : 0;
            auto next = [self](int32_t step) {
                self->m_Step = step;
                self->m_StepFrames = 0;
            };
            switch (self->m_Step)
            {
                case kStepLobby:
                    if (SkipTheTutorial("ScreenProbe", self->m_Skip) || !inMenu)
                        return;
                    if (++self->m_StepFrames < 2 || frame < kScreenProbeStatisticsFrame)
                        return;
                    if (!ve::Object_op_Implicit(stack))
                    {
                        ScreenProbeLog("ScreenProbe: no screen stack in Menu");
                        ve::Application_Quit();
                        return;
                    }
                    self->m_MenuHandle = scene->GetHandle();
                    self->m_FirstStack = ve::Object_GetInstanceID(stack);
                    [[fallthrough]];
                case kStepLobbyAgain:
                    if (frame < kScreenProbeStatisticsFrame + second || !ScreenProbeFind(self, kScreenProbeStatistics))
                        return;
                    ScreenProbeLogState(stack);
                    ScreenProbePress(self, "statistics", frame);
                    next(self->m_Step == kStepLobby ? kStepTrophies : kStepTrophiesAgain);
                    return;
                case kStepTrophies:
                case kStepTrophiesAgain:
                    if (frame < kScreenProbeTrophiesFrame + second || !ScreenProbeFind(self, kScreenProbeTrophies))
                        return;
                    ScreenProbeLogState(stack);
                    ScreenProbePress(self, "trophies", frame);
                    next(self->m_Step + 1);
                    return;
                case kStepRoom:
                case kStepRoomAgain:
                    if (frame < kScreenProbeRoomLogFrame + second)
                        return;
                    ScreenProbeLogState(stack);
                    ScreenProbeLogRoom();
                    next(self->m_Step + 1);
                    return;
                case kStepBack:
                case kStepBackAgain:
                    if (frame < kScreenProbeBackFrame + second)
                        return;
                    ScreenProbeEscape(self, frame);
                    next(self->m_Step + 1);
                    return;
                case kStepPageBack:
                case kStepPageBackAgain:
                    if (frame < kScreenProbePageBackFrame + second)
                        return;
                    ScreenProbeLogState(stack);
                    ScreenProbeEscape(self, frame);
                    next(self->m_Step + 1);
                    return;
                case kStepPlay:
                    if (frame < kScreenProbePlayFrame || !ScreenProbeFind(self, kScreenProbePlay))
                        return;
                    ScreenProbeLogState(stack);
                    ScreenProbePress(self, "play", frame);
                    next(kStepPause);
                    return;
                case kStepPause:
                    if (frame < kScreenProbePauseFrame || !ScreenProbeFind(self, kScreenProbePause))
                        return;
                    ScreenProbeLogRoots(self, stack);
                    ScreenProbePress(self, "pause", frame);
                    next(kStepMenu);
                    return;
                case kStepMenu:
                    if (frame < kScreenProbeMenuFrame || !ScreenProbeFind(self, kScreenProbeMenu))
                        return;
                    ScreenProbePress(self, "menu", frame);
                    next(kStepNewMenu);
                    return;
                case kStepNewMenu:
                    if (!inMenu || scene->GetHandle() == self->m_MenuHandle)
                        return;
                    if (++self->m_StepFrames < 2)
                        return;
                    ScreenProbeLogRoots(self, stack);
                    if (!ve::Object_op_Implicit(stack))
                    {
                        ve::Application_Quit();
                        return;
                    }
                    ScreenProbeLogState(stack);
                    next(kStepLobbyAgain);
                    return;
                case kStepLobbyLog:
                    if (frame < kScreenProbeLobbyLogFrame)
                        return;
                    ScreenProbeLogState(stack);
                    next(kStepQuit);
                    return;
                default:
                    if (frame >= kScreenProbeQuitFrame)
                        ve::Application_Quit();
                    return;
            }
        }
    }

    void DeclareScreenProbeScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<ScreenProbe>(image, "PlayerTests", "ScreenProbe", ClassOf<ve::MonoBehaviour>());
        script.Field("m_Frames", &ScreenProbe::m_Frames, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_StepFrames", &ScreenProbe::m_StepFrames, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Step", &ScreenProbe::m_Step, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_MenuHandle", &ScreenProbe::m_MenuHandle, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_FirstStack", &ScreenProbe::m_FirstStack, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Skip", &ScreenProbe::m_Skip, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Release", &ScreenProbe::m_Release, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_PressX", &ScreenProbe::m_PressX, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_PressY", &ScreenProbe::m_PressY, kFieldPrivate | kFieldNotSerialized);
        script.InstanceMethod<&ScreenProbeAwake>("Awake", kMethodPrivate);
        script.InstanceMethod<&ScreenProbeUpdate>("Update", kMethodPrivate);
    }
}
