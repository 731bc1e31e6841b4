// PlayerTests.TutorialRun, on the game bundle's "Driver" (--driver TutorialRun): it keeps its game
// object across loads and only watches two starts of the player on one home, which the test's hands
// (the player's input script) play. It sets nothing, loads nothing and pushes no input.
// The first start (no tutorial-done flag stored) logs "TutorialRun: first run"; once "Tutorial"'s
// director plays (the intro ran) it logs "TutorialRun: the tutorial plays"; when a run of
// "TimedRun" that played has finished it logs the coins ("TutorialRun: run finished, coins <n>");
// ten frames into "Menu" after that it logs "TutorialRun: back in the menu" and the stored progress.
// The second (the flag stored) logs "TutorialRun: second run"; once the data store has read the
// stored progress it logs it ("TutorialRun: progress games <n> timed goals <a> <b> <c> coins <n>"),
// and in "Menu" it logs "TutorialRun: menu reached".
#include "Testing/PlayerScripts/TutorialRunScript.h"

#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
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
            int32_t m_Step;
            int32_t m_Wait;
        };

        // What the driver waits to see.
        enum : int32_t
        {
            kTrWaitTutorial = 0,
            kTrWaitRun = 1,
            kTrRunning = 2,
            kTrWaitMenu = 3,
            kTrSecondRun = 4,
            kTrDone = 5,
        };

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
            const bool second = ve::PlayerPrefs_GetInt(managed::StringNew(GameNames::kTutorialDoneKey), 0) == 1;
            self->m_Step = second ? kTrSecondRun : kTrWaitTutorial;
            self->m_Wait = 0;
            ScriptLog(second ? "TutorialRun: second run" : "TutorialRun: first run");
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
                      (timed != nullptr ? flag(timed->mark1) + " " + flag(timed->mark2) + " " + flag(timed->mark3) : std::string("none")) +
                      " coins " + std::to_string(store->save->coins));
        }

        void TrUpdate(TutorialRun* self)
        {
            GameDirector* director = GameDirector_Find();
            const std::string scene = TrScene();
            const bool playing = director != nullptr && director->state == GameFlow::kStatePlaying;
            switch (self->m_Step)
            {
            case kTrWaitTutorial:
                if (scene != GameNames::kTutorialScene || !playing)
                    return;
                ScriptLog("TutorialRun: the tutorial plays");
                self->m_Step = kTrWaitRun;
                return;
            case kTrWaitRun:
                if (scene == GameNames::kTimedRunScene && playing)
                    self->m_Step = kTrRunning;
                return;
            case kTrRunning:
            {
                if (director != nullptr && director->state != GameFlow::kStateNotPlaying)
                    return;
                DataStore* store = DataStore::GetInstance();
                ScriptLog("TutorialRun: run finished, coins " +
                          std::to_string(ve::Object_op_Implicit(store) && store->save != nullptr ? store->save->coins : -1));
                self->m_Step = kTrWaitMenu;
                return;
            }
            case kTrWaitMenu:
                if (scene != GameNames::kMenuScene || ++self->m_Wait < 10)
                    return;
                ScriptLog("TutorialRun: back in the menu");
                TrLogProgress();
                self->m_Step = kTrDone;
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
                ScriptLog("TutorialRun: menu reached");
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
        script.Field("m_Step", &TutorialRun::m_Step, kState);
        script.Field("m_Wait", &TutorialRun::m_Wait, kState);
        script.InstanceMethod<&TrAwake>("Awake", kMethodPrivate);
        script.InstanceMethod<&TrUpdate>("Update", kMethodPrivate);
    }
}
