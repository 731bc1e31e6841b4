#pragma once
// The game data's part of the bundle: the data managers on the "Services" roots' children (the data
// store on "DataStore", the cloud save on "CloudSave", the transfer host on "WebTransfer", the
// analytics facade on "Analytics", its own object because a later copy removes its whole object)
// and the launch scene's launcher. The shipped bundle has no version or definitions server: the
// cloud save's two addresses stay empty unless a web base is given (--web-base URL), then they are
// "<base>/version.txt" and "<base>/definitions.json".
#include <string>

#include "Testing/ContentBuilder/Game/GameScene.h"

class MonoScript;

namespace contentbuilder
{
    // The game's data classes whose components the scenes carry.
    inline constexpr const char* kGameDataScripts[] = {"DataStore", "DataCloudSync", "TransferHost", "AnalyticsFacade", "Launcher"};
    inline constexpr const char* kGameDataVersionPath = "/version.txt";
    inline constexpr const char* kGameDataDefinitionsPath = "/definitions.json";

    // The web base of the bundle being written ("" for none).
    void SetGameDataWebBase(const std::string& base);
    const std::string& GameDataWebBase();
    // The data class a services child of that name carries, null for another child.
    const char* GameDataManagerOf(const std::string& childName);
    // The component of the class with its fields (the cloud save's addresses).
    GameScript GameDataScript(MonoScript* script, const std::string& className);
}
