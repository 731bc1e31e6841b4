/*
 * Keeps the web base of the bundle being written, maps a services child's name to its data class
 * and builds that class's component. The base must be set before GameDataScript is called, which
 * takes its own copy then.
 */
#include "Testing/ContentBuilder/Game/GameContentData.h"

#include <cstring>

#include "GameScripts/Game/Data/DataCloudSync.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/MonoBehaviour.h"

namespace contentbuilder
{
    namespace
    {
        std::string g_GameDataWebBase;
    }

    void SetGameDataWebBase(const std::string& base) { g_GameDataWebBase = base; }
    const std::string& GameDataWebBase() { return g_GameDataWebBase; }

    const char* GameDataManagerOf(const std::string& childName)
    {
        static const std::pair<const char*, const char*> kChildren[] = {
            {"DataStore", "DataStore"}, {"CloudSave", "DataCloudSync"}, {"WebTransfer", "TransferHost"}, {"Analytics", "AnalyticsFacade"}};
        for (const auto& [child, className] : kChildren)
            if (childName == child)
                return className;
        return nullptr;
    }

    GameScript GameDataScript(MonoScript* script, const std::string& className)
    {
        GameScript component{script, {}};
        // With no base the component goes out without a fields function, so the addresses are left
        // alone.
        if (className == "DataCloudSync" && !g_GameDataWebBase.empty())
        {
            // The local copy is what the lambda keeps, so a later SetGameDataWebBase does not
            // change components already described.
            const std::string base = g_GameDataWebBase;
            component.fields = [base](MonoBehaviour& behaviour) {
                auto* cloud = static_cast<DataCloudSync*>(behaviour.GetInstance());
                // Both paths begin with a slash, so the base should end without one.
                cloud->versionUrl = managed::StringNew((base + kGameDataVersionPath).c_str());
                cloud->definitionsUrl = managed::StringNew((base + kGameDataDefinitionsPath).c_str());
            };
        }
        return component;
    }
}
