// PlayerTests.DataRun, on the game bundle's "Driver" (--driver DataRun): it keeps its game object
// across loads and watches the data store, writing nothing of the game's. In its first frame it logs
// "DataRun: coins read <n>" (the data store's coins as loaded); when the first real scene ("Tutorial"
// or "Menu") is active it logs "DataRun: scene <name>", and on "Tutorial" clicks the tutorial's skip
// button as a user would (the game stores the tutorial done and opens "Menu"). Each time "Menu" is
// active again after a run of the game's scenes it logs "DataRun: coins now <n>" (the save's coins,
// the run's credited). The test's input script plays and quits. Without a data store it logs
// "DataRun: no data store" and quits.
#include "Testing/PlayerScripts/DataRunScript.h"

#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/DataText.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Testing/PlayerScripts/PlayerScriptSupport.h"

namespace PlayerTests
{
    namespace
    {
        namespace ve = VeltoEngine;

        class DataRun : public ve::MonoBehaviour
        {
        public:
            bool m_Added;
            bool m_Done;       // the first real scene logged
            int32_t m_Skip;    // the tutorial's skip button: 0 not clicked, 1 pressed, 2 released
            bool m_Away;       // a scene other than "Menu" and "Tutorial" (a run's) was active
            bool m_Quitting;   // no data store: asked to quit
        };

        void DataRunLog(const std::string& line) { ve::Debug_Log(managed::StringNew(line.c_str())); }

        void DataRunAwake(DataRun* self) { ve::Object_DontDestroyOnLoad(ve::Component_get_gameObject(self)); }

        void DataRunUpdate(DataRun* self)
        {
            if (self->m_Quitting)
                return;
            if (!self->m_Added)
            {
                self->m_Added = true;
                DataStore* store = DataStore::GetInstance();
                if (!ve::Object_op_Implicit(store) || store->save == nullptr)
                {
                    DataRunLog("DataRun: no data store");
                    self->m_Quitting = true;
                    ve::Application_Quit();
                    return;
                }
                DataRunLog("DataRun: coins read " + std::to_string(SaveData_GetCoins(store->save)));
                return;
            }
            ve::Scene active = ve::SceneManager_GetActiveScene();
            const std::string name = GameData::TextOf(ve::Scene_get_name(&active));
            const bool real = name == GameNames::kTutorialScene || name == GameNames::kMenuScene;
            if (!self->m_Done)
            {
                if (!real)
                    return;
                self->m_Done = true;
                DataRunLog("DataRun: scene " + name);
            }
            if (name == GameNames::kTutorialScene && SkipTheTutorial("DataRun", self->m_Skip))
                return;
            if (!real && !name.empty())
                self->m_Away = true;
            if (self->m_Away && name == GameNames::kMenuScene)
            {
                self->m_Away = false;
                DataStore* store = DataStore::GetInstance();
                if (ve::Object_op_Implicit(store) && store->save != nullptr)
                    DataRunLog("DataRun: coins now " + std::to_string(SaveData_GetCoins(store->save)));
            }
        }
    }

    void DeclareDataRunScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<DataRun>(image, "PlayerTests", "DataRun", ClassOf<ve::MonoBehaviour>());
        script.Field("m_Added", &DataRun::m_Added, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Done", &DataRun::m_Done, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Skip", &DataRun::m_Skip, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Away", &DataRun::m_Away, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Quitting", &DataRun::m_Quitting, kFieldPrivate | kFieldNotSerialized);
        script.InstanceMethod<&DataRunAwake>("Awake", kMethodPrivate);
        script.InstanceMethod<&DataRunUpdate>("Update", kMethodPrivate);
    }
}
