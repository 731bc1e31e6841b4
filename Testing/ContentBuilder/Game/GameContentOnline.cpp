/*
 * Puts three scripts on a scene object the caller already has; only the first, AuthSocial, gets
 * field values, written by a callback that is stored with the script and handed its behaviour.
 */
#include "Testing/ContentBuilder/Game/GameContentOnline.h"

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Online/AuthSocial.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Runtime/Mono/MonoBehaviour.h"

namespace contentbuilder
{
    void AddOnlineManagers(GameSceneObject& online, const std::function<MonoScript*(const char*)>& scriptOf)
    {
        GameScript facade{scriptOf("AuthSocial"), [](MonoBehaviour& behaviour) {
                              auto* auth = static_cast<AuthSocial*>(behaviour.GetInstance());
                              // Without a managed instance there are no fields to fill, so the
                              // callback leaves the behaviour as it is.
                              if (auth == nullptr)
                                  return;
                              auth->platformIndex = 1;  // Game Center: the game-centre bridge's service
                              // The pair's 1 repeats platformIndex above, so the two change
                              // together.
                              managed::ListOf<BoardIdEntry*>(auth->boardIds).Add(
                                  NewBoardIdEntry(GameNames::kDefaultBoardName, {{1, kOnlineGameCenterBoardId}}));
                          }};
        online.scripts.push_back(facade);
        online.scripts.push_back(GameScript{scriptOf("SocialProfile"), {}});
        online.scripts.push_back(GameScript{scriptOf("PushScheduler"), {}});
    }
}
