#pragma once
// The online managers in the game's bundle: the services root's online child carries the leaderboard
// facade (Game Center by index, the default board's id for it), the social profile and the push
// scheduler.
#include <functional>

#include "Testing/ContentBuilder/Game/GameScene.h"

class MonoScript;

namespace contentbuilder
{
    // The board id the default board has on Game Center.
    inline constexpr const char* kOnlineGameCenterBoardId = "velto.best";
    // The script classes the online child carries.
    inline constexpr const char* kOnlineSceneScripts[] = {"AuthSocial", "SocialProfile", "PushScheduler"};

    // Adds the managers' scripts to the online child; scriptOf gives the script asset of a class.
    void AddOnlineManagers(GameSceneObject& online, const std::function<MonoScript*(const char*)>& scriptOf);
}
