#include "GameScripts/Play/Pool/PlayWorld.h"

#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Play/Pool/PlayManaged.h"

namespace
{
    GameDirector* PlayWorldDirector()
    {
        GameDirector* director = GameDirector::GetInstance();
        return playmanaged::Exists(director) ? director : nullptr;
    }
}

float PlayWorldSpeed()
{
    GameDirector* director = PlayWorldDirector();
    return director != nullptr ? director->worldSpeed : 0.0f;
}

VeltoEngine::MonoBehaviour* PlayWorldPlayer()
{
    GameDirector* director = PlayWorldDirector();
    return director != nullptr && playmanaged::Exists(director->player) ? director->player : nullptr;
}

PlayWorldEffects PlayWorldEffectsOption()
{
    PlayWorldEffects option;
    DataStore* store = DataStore::GetInstance();
    if (!playmanaged::Exists(store))
        return option;
    option.storeExists = true;
    option.detailed = store->save != nullptr && store->save->altVisuals;
    return option;
}

// The player's animators belong to the player controller, which is not built yet: its reaction
// trigger has nothing to fire.
void PlayWorldTriggerPlayerReaction(VeltoEngine::MonoBehaviour* player) { (void)player; }

void PlayWorldReportPassed(managed::String* passKey)
{
    if (GameDirector* director = PlayWorldDirector())
        director->OnActorPassed(passKey);
}
