// PlayerTests.DataRun, on the game bundle's "Driver" (--driver DataRun): it keeps its game object
// across loads; in its first frame it logs "DataRun: coins read <n>" (the data store's coins as
// loaded), adds 7 coins and saves; when the first real scene ("Tutorial" or "Menu") is active it logs
// "DataRun: scene <name>", sets the tutorial-done preference to 1, writes the preferences and quits.
// Without a data store it logs "DataRun: no data store" and quits.
#include "Testing/PlayerScripts/DataRunScript.h"

#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/DataText.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PlayerTests
{
    namespace
    {
        namespace ve = VeltoEngine;

        class DataRun : public ve::MonoBehaviour
        {
        public:
            bool m_Added;
            bool m_Done;
        };

        constexpr int32_t kDataRunCoins = 7;

        void DataRunLog(const std::string& line) { ve::Debug_Log(managed::StringNew(line.c_str())); }

        void DataRunAwake(DataRun* self) { ve::Object_DontDestroyOnLoad(ve::Component_get_gameObject(self)); }

        void DataRunUpdate(DataRun* self)
        {
            if (self->m_Done)
                return;
            if (!self->m_Added)
            {
                self->m_Added = true;
                DataStore* store = DataStore::GetInstance();
                if (!ve::Object_op_Implicit(store) || store->save == nullptr)
                {
                    DataRunLog("DataRun: no data store");
                    self->m_Done = true;
                    ve::Application_Quit();
                    return;
                }
                DataRunLog("DataRun: coins read " + std::to_string(SaveData_GetCoins(store->save)));
                SaveData_SetCoins(store->save, SaveData_GetCoins(store->save) + kDataRunCoins);
                DataStore_Save();
                return;
            }
            ve::Scene active = ve::SceneManager_GetActiveScene();
            const std::string name = GameData::TextOf(ve::Scene_get_name(&active));
            if (name != GameNames::kTutorialScene && name != GameNames::kMenuScene)
                return;
            self->m_Done = true;
            DataRunLog("DataRun: scene " + name);
            ve::PlayerPrefs_SetInt(managed::StringNew(GameNames::kTutorialDoneKey), 1);
            ve::PlayerPrefs_Save();
            ve::Application_Quit();
        }
    }

    void DeclareDataRunScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<DataRun>(image, "PlayerTests", "DataRun", ClassOf<ve::MonoBehaviour>());
        script.Field("m_Added", &DataRun::m_Added, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Done", &DataRun::m_Done, kFieldPrivate | kFieldNotSerialized);
        script.InstanceMethod<&DataRunAwake>("Awake", kMethodPrivate);
        script.InstanceMethod<&DataRunUpdate>("Update", kMethodPrivate);
    }
}
