// PlayerTests.ScreenProbe, on the game bundle's "Driver" (--driver ScreenProbe): it keeps its game
// object across loads. On a fresh home's first start, whose launch opens the tutorial, it clicks the
// tutorial's skip button as a user would (logging "ScreenProbe: skipping the tutorial"), which leads
// to "Menu". At frame kScreenProbeOpenFrame (or in the first menu frame after it) it logs
// "Screens: history <names>, open <names>" (the stack's history and the shown screens, each list
// space-separated), opens the achievement screen by name and logs
// "Screens: achievement screen opened at frame <n>". It holds still until kScreenProbeRoomLogFrame,
// logs the history line again and "Screens: achievement cards <n>, level cards <n>" (the trophy
// room's cards), holds still until kScreenProbeReloadFrame and loads "Menu" once more; a frame
// saved in between shows the room's card piles. Two frames into the new menu it logs
// "Screens: roots <n>" (the live screen stacks) and the history line a third time. At
// kScreenProbeBackFrame (or as soon as the new menu runs after it) it presses and releases Escape,
// through SDL's event queue, which takes the trophy room back, and logs "Screens: back at frame <n>";
// at kScreenProbeLobbyLogFrame it logs the history line a last time, holds still until
// kScreenProbeQuitFrame (a frame saved in between shows the lobby again) and quits. Without a stack in
// the menu it logs "ScreenProbe: no screen stack in Menu" and quits.
// Two steps are no user's: the game's menu has no button that opens the trophy room (the statistics
// page's link to it has no button on the page), so the probe opens it by name; and nothing a user
// does loads "Menu" while the trophy room shows, so the probe loads it itself, to see the persistent
// root keep its stack and history across the load.
#include "Testing/PlayerScripts/ScreenProbeScript.h"

#include <SDL2/SDL_keycode.h>
#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/UI/Achievements/AchievementScreen.h"
#include "GameScripts/UI/Screens/UIScreen.h"
#include "GameScripts/UI/Screens/UIScreenStack.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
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
            int32_t m_Step;        // 0 waiting for the menu, 1 opened, 2 room logged, 3 reloading, 4 back, 5 Escape pressed, 6 released, 7 lobby logged
            int32_t m_MenuHandle;  // the first menu's scene handle
            int32_t m_Skip;        // the tutorial's skip button: 0 not clicked, 1 pressed, 2 released
        };

        constexpr int32_t kScreenProbeGiveUpFrames = 1200;
        // Player frames (the engine's frame count); each hold outlasts a screen's 0.2 s fade by far.
        constexpr int32_t kScreenProbeOpenFrame = 200;
        constexpr int32_t kScreenProbeRoomLogFrame = 360;
        constexpr int32_t kScreenProbeReloadFrame = 400;
        constexpr int32_t kScreenProbeBackFrame = 600;
        constexpr int32_t kScreenProbeLobbyLogFrame = 760;
        constexpr int32_t kScreenProbeQuitFrame = 800;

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

        // The trophy room's cards, built when the screen first showed.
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

        void ScreenProbeAwake(ScreenProbe* self)
        {
            self->m_Frames = 0;
            self->m_StepFrames = 0;
            self->m_Step = 0;
            self->m_MenuHandle = -1;
            self->m_Skip = 0;
            ve::Object_DontDestroyOnLoad(ve::Component_get_gameObject(self));
        }

        void ScreenProbeLoadMenu()
        {
            (void)ve::SceneManager_LoadSceneAsyncNameIndexInternal(managed::StringNew(GameNames::kMenuScene), -1, false, true);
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
            RuntimeScene* scene = GetSceneManager().GetActiveScene();
            const bool inMenu = scene != nullptr && scene->GetName() == GameNames::kMenuScene;
            UIScreenStack* stack = UIScreenStack::GetInstance();
            const int32_t frame = ve::Time_get_frameCount();
            switch (self->m_Step)
            {
                case 0:
                    if (SkipTheTutorial("ScreenProbe", self->m_Skip) || !inMenu)
                        return;
                    if (++self->m_StepFrames < 2 || frame < kScreenProbeOpenFrame)
                        return;
                    if (!ve::Object_op_Implicit(stack))
                    {
                        ScreenProbeLog("ScreenProbe: no screen stack in Menu");
                        ve::Application_Quit();
                        return;
                    }
                    ScreenProbeLogState(stack);
                    UIScreenStack_OpenScreen(stack, managed::StringNew(GameNames::kAchievementScreen));
                    ScreenProbeLog("Screens: achievement screen opened at frame " + std::to_string(frame));
                    self->m_MenuHandle = scene->GetHandle();
                    self->m_Step = 1;
                    return;
                case 1:
                    if (frame < kScreenProbeRoomLogFrame)
                        return;
                    ScreenProbeLogState(stack);
                    ScreenProbeLogRoom();
                    self->m_Step = 2;
                    return;
                case 2:
                    if (frame < kScreenProbeReloadFrame)
                        return;
                    ScreenProbeLoadMenu();
                    self->m_Step = 3;
                    self->m_StepFrames = 0;
                    return;
                case 3:
                    if (!inMenu || scene->GetHandle() == self->m_MenuHandle)
                        return;
                    if (++self->m_StepFrames < 2)
                        return;
                    {
                        managed::Array* stacks = ve::Object_FindObjectsOfType<UIScreenStack>();
                        ScreenProbeLog("Screens: roots " + std::to_string(stacks == nullptr ? 0 : managed::ArrayGetLength(stacks)));
                    }
                    if (!ve::Object_op_Implicit(stack))
                    {
                        ve::Application_Quit();
                        return;
                    }
                    ScreenProbeLogState(stack);
                    self->m_Step = 4;
                    return;
                case 4:
                    if (frame < kScreenProbeBackFrame)
                        return;
                    PushKey("ScreenProbe", SDLK_ESCAPE, true, "Escape");
                    ScreenProbeLog("Screens: back at frame " + std::to_string(frame));
                    self->m_Step = 5;
                    return;
                case 5:
                    PushKey("ScreenProbe", SDLK_ESCAPE, false, "Escape");
                    self->m_Step = 6;
                    return;
                case 6:
                    if (frame < kScreenProbeLobbyLogFrame)
                        return;
                    ScreenProbeLogState(stack);
                    self->m_Step = 7;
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
        script.Field("m_Skip", &ScreenProbe::m_Skip, kFieldPrivate | kFieldNotSerialized);
        script.InstanceMethod<&ScreenProbeAwake>("Awake", kMethodPrivate);
        script.InstanceMethod<&ScreenProbeUpdate>("Update", kMethodPrivate);
    }
}
