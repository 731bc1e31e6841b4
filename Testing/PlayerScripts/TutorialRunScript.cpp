// PlayerTests.TutorialRun, on the game bundle's "Driver" (--driver TutorialRun): it keeps its game
// object across loads and plays two runs of the player on one home.
// The first (no tutorial-done flag stored): it waits for "Tutorial" and for its director's run to
// play (the intro ran), then clicks the tutorial's skip button with pushed mouse events; in "Menu" it
// takes the first shortcut; once "TimedRun" plays it holds the fire key (left control), steers out
// of the centre lane (the left arrow for 12 frames) and moves a
// "Player"-tagged kinematic body into the level's end. While the run plays, a card over it (its
// "EnemyCardClose" or "PowerUpCardClose" button shown) and the continue offer of a runner the
// enemies brought down ("ContinueAccept") are answered 20 frames after they show by a click on that
// button. When the run has finished it logs the coins ("TutorialRun: run finished, coins
// <n>"), opens the level-end screen (again every 30 frames while a screen switch drops the request)
// and, half a second after its menu button shows, clicks it; back in "Menu" it logs "TutorialRun: back in the
// menu" and quits.
// The second (the flag stored): once the data store has read the stored progress it logs it
// ("TutorialRun: progress games <n> timed goals <a> <b> <c> coins <n>"), and in "Menu" it logs
// "TutorialRun: menu reached" and quits. After 4000 frames it logs "TutorialRun:
// gave up at step <n>" and quits.
#include "Testing/PlayerScripts/TutorialRunScript.h"

#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/ScreenRequest.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Game/Flow/MenuShortcuts.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Testing/PlayerScripts/PlayerScriptSupport.h"

namespace PlayerTests
{
    namespace
    {
        namespace ve = VeltoEngine;

        class TutorialRun : public ve::MonoBehaviour
        {
        public:
            int32_t m_Frames;
            int32_t m_Step;
            int32_t m_Wait;
            bool m_SecondRun;
            bool m_Firing;
            int32_t m_Answer;  // frames a card or the continue offer has shown; its click's frame after
            int32_t m_Steer;   // frames the left arrow stays held
            ve::Transform* m_Runner;
        };

        // Steps of the first run.
        enum : int32_t
        {
            kTrWaitTutorial = 0,
            kTrClickSkip = 1,
            kTrWaitMenu = 2,
            kTrWaitPlay = 3,
            kTrRunning = 4,
            kTrWaitLevelEnd = 5,
            kTrClickMenu = 6,
            kTrWaitMenuAgain = 7,
            kTrDone = 8,
            kTrSecondRun = 9,
        };
        constexpr int32_t kTutorialRunGiveUp = 4000;
        // The world speed: the end stretch is laid at about 1,900 metres, some 40 seconds at it.
        constexpr float kTutorialRunSpeed = 50.0f;
        // The buttons over the run the driver answers, as a person would: the cards' and the offer's.
        constexpr const char* kTrOverButtons[] = {"EnemyCardClose", "PowerUpCardClose", "ContinueAccept"};
        constexpr int32_t kTrAnswerWait = 20;

        std::string TrScene()
        {
            ve::Scene active = ve::SceneManager_GetActiveScene();
            char* utf8 = managed::StringToUtf8(ve::Scene_get_name(&active));
            std::string name(utf8);
            managed::FreeText(utf8);
            return name;
        }

        void TrAwake(TutorialRun* self)
        {
            ve::Object_DontDestroyOnLoad(ve::Component_get_gameObject(self));
            self->m_SecondRun = ve::PlayerPrefs_GetInt(managed::StringNew(GameNames::kTutorialDoneKey), 0) == 1;
            self->m_Step = self->m_SecondRun ? kTrSecondRun : kTrWaitTutorial;
            ScriptLog(self->m_SecondRun ? "TutorialRun: second run" : "TutorialRun: first run");
        }

        ve::Transform* TrMakeRunner(ve::Vector3 end)
        {
            auto* runner = static_cast<ve::GameObject*>(managed::ObjectNew(managed::ClassOf<ve::GameObject>()));
            ve::GameObject_ctor(runner, managed::StringNew("Runner"));
            ve::GameObject_set_tag(runner, managed::StringNew(GameNames::kPlayerTag));
            (void)ve::GameObject_AddComponent<ve::BoxCollider>(runner);
            ve::Rigidbody* body = ve::GameObject_AddComponent<ve::Rigidbody>(runner);
            ve::Rigidbody_set_isKinematic(body, true);
            ve::Transform* transform = ve::GameObject_get_transform(runner);
            ve::Transform_set_position(transform, ve::Vector3{end.x, end.y, end.z - 3.0f});
            return transform;
        }

        // A click at the object's centre over three frames (move, press, release); true once done.
        bool TrClick(TutorialRun* self, const char* object)
        {
            ScreenRect rect;
            if (!FindScreenRect(object, rect))
                return false;
            const std::string prefix = std::string("TutorialRun: ") + object;
            switch (self->m_Wait++)
            {
            case 0: PushMouse(prefix, MouseEvent::Motion, rect.CentreX(), rect.CentreY()); return false;
            case 1: PushMouse(prefix, MouseEvent::Press, rect.CentreX(), rect.CentreY()); return false;
            case 2: PushMouse(prefix, MouseEvent::Release, rect.CentreX(), rect.CentreY()); return false;
            default: self->m_Wait = 0; return true;
            }
        }

        // A card or the continue offer over the run: its button is clicked once it has shown a while
        // (press and release, a frame each). True while one shows.
        bool TrAnswerOver(TutorialRun* self)
        {
            for (const char* button : kTrOverButtons)
            {
                ScreenRect rect;
                if (!FindScreenRect(button, rect))
                    continue;
                const std::string prefix = std::string("TutorialRun: ") + button;
                const int32_t at = ++self->m_Answer;
                if (at == kTrAnswerWait)
                    PushMouse(prefix, MouseEvent::Press, rect.CentreX(), rect.CentreY());
                else if (at == kTrAnswerWait + 1)
                    PushMouse(prefix, MouseEvent::Release, rect.CentreX(), rect.CentreY());
                else if (at > kTrAnswerWait + 60)
                    self->m_Answer = 0;  // the click missed: again
                return true;
            }
            self->m_Answer = 0;
            return false;
        }

        void TrLogProgress()
        {
            DataStore* store = DataStore::GetInstance();
            if (!ve::Object_op_Implicit(store) || store->save == nullptr)
            {
                ScriptLog("TutorialRun: no progress");
                return;
            }
            LevelUnlock* timed = DataStore_FindLevelUnlock(managed::StringNew(GameNames::kTimedLevel));
            const auto flag = [](bool on) { return on ? std::string("1") : std::string("0"); };
            ScriptLog("TutorialRun: progress games " + std::to_string(store->save->overallStats->gamesPlayed) + " timed goals " +
                  (timed != nullptr ? flag(timed->mark1) + " " + flag(timed->mark2) + " " + flag(timed->mark3) : std::string("none")) + " coins " +
                  std::to_string(store->save->coins));
        }

        void TrUpdate(TutorialRun* self)
        {
            if (self->m_Step == kTrDone)
                return;
            if (++self->m_Frames > kTutorialRunGiveUp)
            {
                LogAndQuit("TutorialRun: gave up at step " + std::to_string(self->m_Step));
                self->m_Step = kTrDone;
                return;
            }
            GameDirector* director = GameDirector_Find();
            const std::string scene = TrScene();
            if ((self->m_Step == kTrWaitPlay || self->m_Step == kTrRunning) && scene == GameNames::kTimedRunScene && TrAnswerOver(self))
                return;
            switch (self->m_Step)
            {
            case kTrWaitTutorial:
                if (scene != GameNames::kTutorialScene || director == nullptr || director->state != GameFlow::kStatePlaying)
                    return;
                ScriptLog("TutorialRun: the tutorial plays");
                self->m_Step = kTrClickSkip;
                return;
            case kTrClickSkip:
                if (TrClick(self, "TutorialSkipButton"))
                    self->m_Step = kTrWaitMenu;
                return;
            case kTrWaitMenu:
            {
                if (scene != GameNames::kMenuScene)
                    return;
                ve::GameObject* holder = ve::GameObject_Find(managed::StringNew("Shortcuts"));
                MenuShortcuts* shortcuts = ve::Object_op_Implicit(holder) ? ve::GameObject_GetComponent<MenuShortcuts>(holder) : nullptr;
                if (!ve::Object_op_Implicit(shortcuts))
                    return;
                ScriptLog("TutorialRun: shortcut");
                shortcuts->LoadScene1();
                self->m_Step = kTrWaitPlay;
                return;
            }
            case kTrWaitPlay:
                if (scene != GameNames::kTimedRunScene || director == nullptr || director->state != GameFlow::kStatePlaying)
                    return;
                director->worldSpeed = kTutorialRunSpeed;
                if (!self->m_Firing)
                {
                    // The guns fire all along, and the runner steers out of the centre lane, where
                    // the turrets stand (the left arrow held for 12 frames).
                    PushKey("TutorialRun", SDLK_LCTRL, true, "Left Ctrl");
                    PushKey("TutorialRun", SDLK_LEFT, true, "Left");
                    self->m_Firing = true;
                    self->m_Steer = 12;
                }
                if (self->m_Steer > 0 && --self->m_Steer == 0)
                    PushKey("TutorialRun", SDLK_LEFT, false, "Left");
                if (ve::GameObject* end = ve::GameObject_Find(managed::StringNew("LevelEnd")); ve::Object_op_Implicit(end))
                {
                    self->m_Runner = TrMakeRunner(ve::Transform_get_position(ve::GameObject_get_transform(end)));
                    ScriptLog("TutorialRun: runner into the end");
                    self->m_Step = kTrRunning;
                }
                return;
            case kTrRunning:
                if (director != nullptr && director->state == GameFlow::kStateNotPlaying)
                {
                    PushKey("TutorialRun", SDLK_LCTRL, false, "Left Ctrl");
                    self->m_Firing = false;
                    DataStore* store = DataStore::GetInstance();
                    ScriptLog("TutorialRun: run finished, coins " +
                          std::to_string(ve::Object_op_Implicit(store) && store->save != nullptr ? store->save->coins : -1));
                    self->m_Wait = 0;
                    self->m_Step = kTrWaitLevelEnd;
                    return;
                }
                if (ve::Object_op_Implicit(self->m_Runner))
                {
                    ve::Vector3 position = ve::Transform_get_position(self->m_Runner);
                    position.z += 0.25f;
                    ve::Transform_set_position(self->m_Runner, position);
                }
                return;
            case kTrWaitLevelEnd:
            {
                ScreenRect rect;
                if (!FindScreenRect("LevelEndMenuButton", rect))
                {
                    // A screen switch that runs (the result screen's) drops the request: asked again.
                    if (self->m_Wait++ % 30 == 0)
                    {
                        ScriptLog("TutorialRun: opening the level end");
                        UIScreenStack_OpenScreen(managed::StringNew(GameNames::kLevelEndScreen));
                    }
                    return;
                }
                if (self->m_Wait < 1000)
                    self->m_Wait = 1000;
                if (++self->m_Wait < 1030)
                    return;
                self->m_Wait = 0;
                self->m_Step = kTrClickMenu;
                return;
            }
            case kTrClickMenu:
                if (TrClick(self, "LevelEndMenuButton"))
                    self->m_Step = kTrWaitMenuAgain;
                return;
            case kTrWaitMenuAgain:
                if (scene != GameNames::kMenuScene)
                    return;
                if (++self->m_Wait < 10)
                    return;
                ScriptLog("TutorialRun: back in the menu");
                TrLogProgress();
                self->m_Step = kTrDone;
                ve::Application_Quit();
                return;
            case kTrSecondRun:
            {
                // The stored progress as the data store read it, before the menu's pages change it
                // (the lobby's shop grants its starter character there).
                DataStore* store = DataStore::GetInstance();
                if (self->m_Wait == 0 && ve::Object_op_Implicit(store) && store->loaded && store->save != nullptr)
                {
                    TrLogProgress();
                    self->m_Wait = 1;
                }
                if (self->m_Wait == 0 || scene != GameNames::kMenuScene)
                    return;
                LogAndQuit("TutorialRun: menu reached");
                self->m_Step = kTrDone;
                return;
            }
            default:
                return;
            }
        }
    }

    void DeclareTutorialRunScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<TutorialRun>(image, "PlayerTests", "TutorialRun", ClassOf<ve::MonoBehaviour>());
        constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
        script.Field("m_Frames", &TutorialRun::m_Frames, kState);
        script.Field("m_Step", &TutorialRun::m_Step, kState);
        script.Field("m_Wait", &TutorialRun::m_Wait, kState);
        script.Field("m_SecondRun", &TutorialRun::m_SecondRun, kState);
        script.Field("m_Firing", &TutorialRun::m_Firing, kState);
        script.Field("m_Answer", &TutorialRun::m_Answer, kState);
        script.Field("m_Steer", &TutorialRun::m_Steer, kState);
        script.Field("m_Runner", &TutorialRun::m_Runner, kState);
        script.InstanceMethod<&TrAwake>("Awake", kMethodPrivate);
        script.InstanceMethod<&TrUpdate>("Update", kMethodPrivate);
    }
}
