// PlayerTests.DirectorRun, on the game bundle's "Driver" (--driver DirectorRun): it keeps its game
// object across loads and only watches. The test's hands (the player's input script) play the
// game; the driver reads the run's director and logs what it finds. Each time a run of "TimedRun"
// begins ("GameDirector: BeginRun") and its director plays (its state 1), it logs what the bundle
// wired into the director ("DirectorRun: wired environments ..."); when that run's director is back
// to state 0 it logs "DirectorRun: run finished". It sets nothing, loads nothing and pushes no input.
#include "Testing/PlayerScripts/DirectorRunScript.h"

#include <cstdio>
#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "ManagedApi/CoreModule/AnimationCurve.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Testing/PlayerScripts/PlayerScriptSupport.h"

namespace PlayerTests
{
    namespace
    {
        namespace ve = VeltoEngine;

        class DirectorRun : public ve::MonoBehaviour
        {
        public:
            int32_t m_Step;  // 0 waiting for a run to play, 1 a run plays
        };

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
            ScriptLog("DirectorRun: wired environments " + DirectorRunNameOf(director->environmentA) + " " +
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

        // Whether a run began since the driver last logged one ("GameDirector: BeginRun").
        bool g_DirectorRunBegun = false;
        managed::Class* g_DirectorRunClass = nullptr;

        void DirectorRunOnLogMessage(managed::String* condition, managed::String*, int32_t)
        {
            char* text = managed::StringToUtf8(condition);
            if (StartsWith(PlainLine(text), "GameDirector: BeginRun"))
                g_DirectorRunBegun = true;
            managed::FreeText(text);
        }

        void DirectorRunAwake(DirectorRun* self)
        {
            ve::Object_DontDestroyOnLoad(ve::Component_get_gameObject(self));
            self->m_Step = 0;
            g_DirectorRunBegun = false;
            HearLog(g_DirectorRunClass);
        }

        void DirectorRunUpdate(DirectorRun* self)
        {
            GameDirector* director = GameDirector_Find();
            if (self->m_Step == 0)
            {
                if (DirectorRunScene() != GameNames::kTimedRunScene)
                    g_DirectorRunBegun = false;  // the tutorial's run, before the timed one
                if (!g_DirectorRunBegun || DirectorRunScene() != GameNames::kTimedRunScene || director == nullptr || director->state != 1)
                    return;
                g_DirectorRunBegun = false;
                DirectorRunLogWiring(director);
                self->m_Step = 1;
                return;
            }
            if (director == nullptr || director->state == 0)
            {
                ScriptLog("DirectorRun: run finished");
                self->m_Step = 0;
            }
        }
    }

    void DeclareDirectorRunScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<DirectorRun>(image, "PlayerTests", "DirectorRun", ClassOf<ve::MonoBehaviour>());
        constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
        script.Field("m_Step", &DirectorRun::m_Step, kState);
        g_DirectorRunClass = script.Get();
        script.Method<&DirectorRunOnLogMessage>("OnLogMessage", kMethodPrivate)
            .Param(2, ClassFromName(ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "LogType"));
        script.InstanceMethod<&DirectorRunAwake>("Awake", kMethodPrivate);
        script.InstanceMethod<&DirectorRunUpdate>("Update", kMethodPrivate);
    }
}
