/*
 * Answers the pooled world's questions about the run by looking up the director or the data store
 * afresh on each call, so no reference is kept between calls. A missing or destroyed singleton
 * gives a neutral answer: speed 0, a null player, both effect flags false, a report that goes
 * nowhere.
 */
#include "GameScripts/Play/Pool/PlayWorld.h"

#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"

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
    // The player is tested as well as the director, because a destroyed engine object can still
    // have a non-null pointer.
    return director != nullptr && playmanaged::Exists(director->player) ? director->player : nullptr;
}

PlayWorldEffects PlayWorldEffectsOption()
{
    PlayWorldEffects option;
    DataStore* store = DataStore::GetInstance();
    if (!playmanaged::Exists(store))
        return option;
    // Set before the save is read, so a store without a save gives storeExists true and detailed
    // false.
    option.storeExists = true;
    option.detailed = store->save != nullptr && store->save->altVisuals;
    return option;
}

// The player fires its shared reaction trigger on all its animators.
void PlayWorldTriggerPlayerReaction(VeltoEngine::MonoBehaviour* player)
{
    if (PlayerController* controller = VeltoEngine::CastAs<PlayerController>(player); playmanaged::Exists(controller))
        PlayerController_TriggerAllAnimators(controller);
}

void PlayWorldReportPassed(managed::String* passKey)
{
    if (GameDirector* director = PlayWorldDirector())
        director->OnActorPassed(passKey);
}
