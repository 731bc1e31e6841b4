// PlayerTests.DirectorRun, on the game bundle's "Driver" (--driver DirectorRun): it keeps its game
// object across loads. On waking it sets the tutorial-done preference, before the launcher's Start
// (the cloud save may end the launcher's wait within its first frame), so the launcher loads the
// menu; in the menu it takes the shortcut to the first run scene ("DirectorRun: shortcut"); once
// that run plays (the director's state 1) it logs what the bundle wired into the director
// ("DirectorRun: wired environments ..."), sets the world speed, holds the fire key (left control),
// steers out of the centre lane (the left arrow for 12 frames), and a second later, once the end
// stretch is laid, makes a "Player"-tagged kinematic body with a box collider in front of the
// level's end and moves it into the end trigger ("DirectorRun: runner into the end"). A card that
// opens over the run ("Screens: opened EnemyCard" or "PowerUpCard") is closed 30 frames later by a
// click on its continue button ("DirectorRun: closing a card"); the continue offer of a runner the
// enemies brought down ("Screens: opened Continue") is taken 30 frames later by a click on its
// continue button ("DirectorRun: taking the offer"). A runner brought down past the offers (the
// clock seeds the run, and now and then its enemies are too many for the hands) gets the defeat
// summary ("Screens: opened Defeat"): 30 frames later its "Again" is clicked ("DirectorRun: playing
// again") and the driver waits for the new run as for the first. When the director's state is
// back to 0 it logs "DirectorRun: run finished" and quits 100 frames later, once the run's score
// report has had its answer; after 9000 frames (two runs and more) it logs "DirectorRun: gave up" and quits.
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "Testing/PlayerScripts/DirectorRunScript.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Game/Flow/MenuShortcuts.h"
#include "GameScripts/Play/Enemies/EnemyCard.h"
#include "ManagedApi/CoreModule/AnimationCurve.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "Testing/PlayerScripts/PlayerScriptSupport.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PlayerTests
{
    namespace
    {
        namespace ve = VeltoEngine;

        class DirectorRun : public ve::MonoBehaviour
        {
        public:
            int32_t m_Frames;
            int32_t m_Step;  // 0 first frame, 1 waiting for the menu, 2 waiting for play, 3 running, 4 moving, 5 waiting to quit, 6 done
            int32_t m_Wait;
            int32_t m_Card;  // frames a card, the continue offer or the defeat summary has been showing (0 while none shows)
            bool m_Again;    // the summary's "Again" was clicked: step 2 waits for the new run to begin
            ve::Transform* m_Runner;
        };

        constexpr int32_t kDirectorRunGiveUp = 9000;
        // The world speed: the level's end comes up after about 1,350 metres, some 27 seconds of
        // the timed run's 50 at this speed.
        constexpr float kDirectorRunSpeed = 50.0f;
        // A card over the run (an enemy's or a power-up's, on its first sighting) stops the game's
        // clock until its continue button is clicked: the driver clicks it this many frames after it
        // shows, at its place in the 750 by 1334 layout.
        constexpr int32_t kDirectorRunCardWait = 30;
        constexpr float kDirectorRunCardButtonX = 375.0f, kDirectorRunCardButtonY = 215.0f;
        // The continue offer's continue button, where a runner standing in the enemies' fire is
        // brought down: the offer is taken as a person takes it.
        constexpr float kDirectorRunContinueX = 220.0f, kDirectorRunContinueY = 560.0f;
        // The defeat summary's "Again", which plays the level once more.
        constexpr float kDirectorRunAgainX = 220.0f, kDirectorRunAgainY = 420.0f;
        // Frames the launch scene may take to load the first scene (the cloud save's wait is 5 s).
        constexpr int32_t kDirectorRunLauncherWait = 600;
        // Frames the driver lets pass between the run's end and its quit: the run's score report
        // goes out as the run ends, and its answer comes back a few frames later.
        constexpr int32_t kDirectorRunAnswerWait = 100;

        void DirectorRunLog(const std::string& line) { ve::Debug_Log(managed::StringNew(line.c_str())); }

        std::string DirectorRunNameOf(ve::Object* object)
        {
            if (!ve::Object_op_Implicit(object))
                return "none";
            char* utf8 = managed::StringToUtf8(ve::Object_get_name(object));
            std::string name = utf8;
            managed::FreeText(utf8);
            return name;
        }

        // What the bundle wired into the run's director: its environments, their world materials and
        // its two curves (the multiplier at one minute of run time, the difficulty at 0.5).
        void DirectorRunLogWiring(GameDirector* director)
        {
            auto value = [](ve::AnimationCurve* curve, float time) {
                if (curve == nullptr)
                    return std::string("none");
                char text[32];
                snprintf(text, sizeof(text), "%.2f", double(ve::AnimationCurve_Evaluate(curve, time)));
                return std::string(text);
            };
            DirectorRunLog("DirectorRun: wired environments " + DirectorRunNameOf(director->environmentA) + " " +
                           DirectorRunNameOf(director->environmentB) + ", materials " + DirectorRunNameOf(director->materialA) + " " +
                           DirectorRunNameOf(director->materialB) + ", multiplier " + value(director->multiplierCurve, 1.0f) +
                           ", difficulty " + value(director->difficultyCurve, 0.5f));
        }

        std::string DirectorRunScene()
        {
            ve::Scene active = ve::SceneManager_GetActiveScene();
            char* utf8 = managed::StringToUtf8(ve::Scene_get_name(&active));
            std::string name(utf8);
            managed::FreeText(utf8);
            return name;
        }

        // What shows over the run, from the screen stack's lines: nothing, a card, the continue offer
        // or the defeat summary.
        enum class DirectorRunOver
        {
            kNothing,
            kCard,
            kOffer,
            kDefeat,
        };
        DirectorRunOver g_DirectorRunOver = DirectorRunOver::kNothing;
        // Whether a run began since the driver last asked for one ("GameDirector: BeginRun").
        bool g_DirectorRunBegun = false;
        managed::Class* g_DirectorRunClass = nullptr;

        void DirectorRunOnLogMessage(managed::String* condition, managed::String*, int32_t)
        {
            char* text = managed::StringToUtf8(condition);
            const char* plain = PlainLine(text);
            if (StartsWith(plain, "Screens: opened "))
            {
                const std::string screen = plain + std::strlen("Screens: opened ");
                if (screen.rfind(GameCards::kCardScreen, 0) == 0 || screen.rfind(GameNames::kPowerUpCardScreen, 0) == 0)
                    g_DirectorRunOver = DirectorRunOver::kCard;
                else if (screen.rfind(GameNames::kContinueScreen, 0) == 0)
                    g_DirectorRunOver = DirectorRunOver::kOffer;
                else if (screen.rfind(GameNames::kDefeatScreen, 0) == 0)
                    g_DirectorRunOver = DirectorRunOver::kDefeat;
                else
                    g_DirectorRunOver = DirectorRunOver::kNothing;
            }
            else if (StartsWith(plain, "GameDirector: BeginRun"))
                g_DirectorRunBegun = true;
            managed::FreeText(text);
        }


        void DirectorRunAwake(DirectorRun* self)
        {
            ve::Object_DontDestroyOnLoad(ve::Component_get_gameObject(self));
            ve::PlayerPrefs_SetInt(managed::StringNew(GameNames::kTutorialDoneKey), 1);
            ve::PlayerPrefs_Save();
            g_DirectorRunOver = DirectorRunOver::kNothing;
            g_DirectorRunBegun = false;
            HearLog(g_DirectorRunClass);
        }

        // The runner: a "Player"-tagged kinematic body with a box collider, three units before the end.
        ve::Transform* DirectorRunMakeRunner(ve::Vector3 end)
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


        // A card, the continue offer or the defeat summary over the run: its button (the card's and
        // the offer's continue, the summary's "Again") is clicked once it has shown a while; after
        // "Again" the driver waits for the new run. Returns whether one shows.
        bool DirectorRunAnswerOver(DirectorRun* self)
        {
            if (g_DirectorRunOver == DirectorRunOver::kNothing)
            {
                self->m_Card = 0;
                return false;
            }
            const DirectorRunOver over = g_DirectorRunOver;
            float x = kDirectorRunCardButtonX, y = kDirectorRunCardButtonY;
            const char* line = "DirectorRun: closing a card";
            if (over == DirectorRunOver::kOffer)
            {
                x = kDirectorRunContinueX;
                y = kDirectorRunContinueY;
                line = "DirectorRun: taking the offer";
            }
            else if (over == DirectorRunOver::kDefeat)
            {
                x = kDirectorRunAgainX;
                y = kDirectorRunAgainY;
                line = "DirectorRun: playing again";
            }
            ++self->m_Card;
            if (self->m_Card == kDirectorRunCardWait)
            {
                DirectorRunLog(line);
                if (over == DirectorRunOver::kDefeat)
                    g_DirectorRunBegun = false;
                PushLayoutMouse("DirectorRun", MouseEvent::Press, x, y);
            }
            else if (self->m_Card == kDirectorRunCardWait + 1)
            {
                PushLayoutMouse("DirectorRun", MouseEvent::Release, x, y);
                if (over == DirectorRunOver::kDefeat)
                {
                    self->m_Step = 2;
                    self->m_Again = true;
                }
            }
            else if (self->m_Card > kDirectorRunCardWait + 60)
                self->m_Card = 0;  // the click missed: again
            return true;
        }

        void DirectorRunUpdate(DirectorRun* self)
        {
            if (self->m_Step == 6)
                return;
            if (self->m_Step == 5)
            {
                if (--self->m_Wait > 0)
                    return;
                self->m_Step = 6;
                ve::Application_Quit();
                return;
            }
            if (++self->m_Frames > kDirectorRunGiveUp)
            {
                DirectorRunLog("DirectorRun: gave up at step " + std::to_string(self->m_Step));
                self->m_Step = 6;
                ve::Application_Quit();
                return;
            }
            GameDirector* director = GameDirector_Find();
            if (self->m_Step >= 3 && DirectorRunAnswerOver(self))
                return;
            switch (self->m_Step)
            {
            case 0:
                self->m_Step = 1;
                return;
            case 1:
            {
                if (DirectorRunScene() == GameNames::kLaunchScene && ++self->m_Wait == kDirectorRunLauncherWait)
                {
                    // A bundle whose launch scene loads nothing: the menu is loaded here.
                    DirectorRunLog("DirectorRun: no first scene loaded, loading the menu");
                    ve::SceneManager_LoadScene(managed::StringNew(GameNames::kMenuScene));
                }
                if (DirectorRunScene() != GameNames::kMenuScene)
                    return;
                ve::GameObject* holder = ve::GameObject_Find(managed::StringNew("Shortcuts"));
                MenuShortcuts* shortcuts = ve::Object_op_Implicit(holder) ? ve::GameObject_GetComponent<MenuShortcuts>(holder) : nullptr;
                if (!ve::Object_op_Implicit(shortcuts))
                    return;
                DirectorRunLog("DirectorRun: shortcut");
                shortcuts->LoadScene1();
                self->m_Step = 2;
                return;
            }
            case 2:
                if (DirectorRunScene() != GameNames::kTimedRunScene || director == nullptr || director->state != 1 ||
                    (self->m_Again && !g_DirectorRunBegun))
                    return;
                self->m_Again = false;
                DirectorRunLogWiring(director);
                director->worldSpeed = kDirectorRunSpeed;
                // The runner's guns fire all along, at what comes ahead, and it steers out of the
                // centre lane, where the turrets stand (the left arrow held for 12 frames).
                PushKey("DirectorRun", SDLK_LCTRL, true, "Left Ctrl");
                PushKey("DirectorRun", SDLK_LEFT, true, "Left");
                self->m_Wait = 60;
                self->m_Step = 3;
                return;
            case 3:
            {
                if (self->m_Wait == 48)
                    PushKey("DirectorRun", SDLK_LEFT, false, "Left");
                if (self->m_Wait > 0 && --self->m_Wait > 0)
                    return;
                // The end stretch is laid once the run's difficulty is high enough.
                ve::GameObject* end = ve::GameObject_Find(managed::StringNew("LevelEnd"));
                if (!ve::Object_op_Implicit(end))
                    return;
                self->m_Runner = DirectorRunMakeRunner(ve::Transform_get_position(ve::GameObject_get_transform(end)));
                DirectorRunLog("DirectorRun: runner into the end");
                self->m_Step = 4;
                return;
            }
            case 4:
                if (director != nullptr && director->state == 0)
                {
                    DirectorRunLog("DirectorRun: run finished");
                    self->m_Wait = kDirectorRunAnswerWait;
                    self->m_Step = 5;
                    return;
                }
                if (ve::Object_op_Implicit(self->m_Runner))
                {
                    ve::Vector3 position = ve::Transform_get_position(self->m_Runner);
                    position.z += 0.25f;
                    ve::Transform_set_position(self->m_Runner, position);
                }
                return;
            default:
                return;
            }
        }
    }

    void DeclareDirectorRunScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<DirectorRun>(image, "PlayerTests", "DirectorRun", ClassOf<ve::MonoBehaviour>());
        constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
        script.Field("m_Frames", &DirectorRun::m_Frames, kState);
        script.Field("m_Step", &DirectorRun::m_Step, kState);
        script.Field("m_Wait", &DirectorRun::m_Wait, kState);
        script.Field("m_Card", &DirectorRun::m_Card, kState);
        script.Field("m_Again", &DirectorRun::m_Again, kState);
        script.Field("m_Runner", &DirectorRun::m_Runner, kState);
        g_DirectorRunClass = script.Get();
        script.Method<&DirectorRunOnLogMessage>("OnLogMessage", kMethodPrivate)
            .Param(2, ClassFromName(ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "LogType"));
        script.InstanceMethod<&DirectorRunAwake>("Awake", kMethodPrivate);
        script.InstanceMethod<&DirectorRunUpdate>("Update", kMethodPrivate);
    }
}
